#pragma once

#include "platform/foundation/Error.h"
#include "store/HSTable.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The school information of one messaging user (role 1 parent, 2 teacher,
// 3 head of the kindergarten), kept in the user's database by school login
// name.
struct LQChatwelliBuddy : HSTable<LQChatwelliBuddy>
{
    Q_GADGET
    Q_PROPERTY(QString nick MEMBER nick)
    Q_PROPERTY(QString picturePath MEMBER picturePath)
    Q_PROPERTY(qint64 roleId MEMBER roleId)
    Q_PROPERTY(QString userId MEMBER userId)
    Q_PROPERTY(QString userName MEMBER userName)
    Q_PROPERTY(QString chatUserName MEMBER chatUserName)

public:
    QString nick;
    QString picturePath;
    qint64 roleId = 0;
    QString userId; // the server's number as text, as the table keeps it
    QString userName;
    QString chatUserName;

    static QString hs_primaryKey() { return QStringLiteral("userName"); }

    // Records, whether they came from the table, and the failure.
    using Completion = std::function<void(const std::optional<QList<LQChatwelliBuddy>> &buddies, bool fromTable,
                                          const std::optional<platform::Error> &error)>;

    // School information for messaging names, answered on the main thread
    // from the table (read off the main thread) unless the server's records
    // came first, and from "user_findByEmchatNames.action", whose records are stored.
    static void fetchBuddyByEmchatNames(const QStringList &names, Completion completion);
};
