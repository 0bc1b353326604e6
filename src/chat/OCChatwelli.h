#pragma once

#include "platform/foundation/Error.h"
#include "store/HSTable.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// One messaging user's school information as one signed-in teacher
// (foreignUserId, their login name as a number) sees it, in "orbitCamps.sqlite".
// One record per (teacher, messaging name): a new answer updates it.
struct CDChatwelliUserModel : HSTable<CDChatwelliUserModel>
{
    Q_GADGET
    Q_PROPERTY(qint64 foreignUserId MEMBER foreignUserId)
    Q_PROPERTY(QString nick MEMBER nick)
    Q_PROPERTY(QString picturePath MEMBER picturePath)
    Q_PROPERTY(qint64 roleId MEMBER roleId)
    Q_PROPERTY(qint64 userId MEMBER userId)
    Q_PROPERTY(QString userName MEMBER userName)
    Q_PROPERTY(QString chatwelliUserId MEMBER chatwelliUserId)

public:
    qint64 foreignUserId = 0;
    QString nick;
    QString picturePath;
    qint64 roleId = 0;
    qint64 userId = 0;
    QString userName;
    QString chatwelliUserId;

    static QStringList hs_compositeKeys()
    {
        return {QStringLiteral("foreignUserId"), QStringLiteral("chatwelliUserId")};
    }
    static QString hs_databaseName() { return QStringLiteral("orbitCamps.sqlite"); }
};

// The school information of messaging users, kept across launches. The map
// is built from the store on first read, for the signed-in teacher only.
class OCChatwelliCache final
{
public:
    static OCChatwelliCache &defaultCache();

    // Null (nullopt) while the store holds no record of the signed-in teacher.
    [[nodiscard]] std::optional<QHash<QString, CDChatwelliUserModel>> &userModelDict();
    void setUserModelDict(std::optional<QHash<QString, CDChatwelliUserModel>> dict);
    // Empties the map; the stored records stay.
    void clearCache();

private:
    std::optional<QHash<QString, CDChatwelliUserModel>> m_userModelDict;
};

// The teacher's messaging account and other messaging users' school records,
// from the school server. Completions run on the main thread.
class OCChatwelli final
{
public:
    OCChatwelli() = delete;

    static inline const QString kCredentialsAction = QStringLiteral("emchatUser_getEmchatUserAndPassword.action");
    static inline const QString kUserInfoAction = QStringLiteral("user_findByEmchatUserNames.action");
    static inline const QString kBuddyInfoChangeNotification = QStringLiteral("orbitcamps.buddy.info.change");

    static void requestCurrentUserEmchatUserAndPassword(
        std::function<void(const QString &username, const QString &password)> success,
        std::function<void(const platform::Error &)> failure);
    static void requestOtherUserInfo(const QStringList &names,
                                     std::function<void(const QHash<QString, CDChatwelliUserModel> &)> success,
                                     std::function<void(const platform::Error &)> failure);

    // The signed-in login name as the records' owner number.
    [[nodiscard]] static qint64 foreignUserId();
};
