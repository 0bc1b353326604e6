#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/RecordMapper.h"
#include "service/SchoolAddress.h"

#include <QImage>
#include <QList>
#include <QMetaType>
#include <QString>

#include <functional>
#include <optional>

// The signed-in user's profile as the school server gives it, kept in one
// archive for whoever is signed in. Main thread only; every callback runs there.
struct UserModel
{
    Q_GADGET
    Q_CLASSINFO("RecordMapperSkip", "localPicturePath,localBackgroundPath")
    Q_PROPERTY(QString nick MEMBER nick)
    Q_PROPERTY(QString sex MEMBER sex)
    Q_PROPERTY(QString sign MEMBER sign)
    Q_PROPERTY(QString praiseCount MEMBER praiseCount)
    Q_PROPERTY(QString picturePath MEMBER picturePath)
    Q_PROPERTY(QString backgroundPath MEMBER backgroundPath)
    Q_PROPERTY(QString addressId MEMBER addressId)
    Q_PROPERTY(QString schoolId MEMBER schoolId)
    Q_PROPERTY(QList<SchoolAddress> stuSchoolAdrIdList MEMBER stuSchoolAdrIdList)
    Q_PROPERTY(QString localPicturePath MEMBER localPicturePath)
    Q_PROPERTY(QString localBackgroundPath MEMBER localBackgroundPath)

public:
    QString nick;
    QString sex;
    QString sign;
    QString praiseCount;
    QString picturePath;
    QString backgroundPath;
    QString addressId;
    QString schoolId;
    QList<SchoolAddress> stuSchoolAdrIdList;
    // Kept for the archive's shape; never filled from a reply.
    QString localPicturePath;
    QString localBackgroundPath;

    [[nodiscard]] bool operator==(const UserModel &other) const = default;

    using Success = std::function<void(const UserModel &)>;
    using Failure = std::function<void(const platform::Error &)>;
    using ImageSuccess = std::function<void(const QImage &)>; // null image when the download failed

    static UserModel &currUser();
    static bool saveMyself();
    [[nodiscard]] static std::optional<UserModel> restoreMyself();
    [[nodiscard]] static bool isExistMyself();
    static void deleteSaveMyself();
    [[nodiscard]] static QString archivePath();
    void copyToObject(UserModel &target) const { target = *this; }

    // "user_getInfo.action"; the archive is rewritten only when `success` is given.
    static void getCurrentUserInfo(Success success, Failure failure);

    // "user_setInfo.action" with "nick", "sex", "addressId" and "sign"; a
    // null one of them fails at once (-1) and nothing is sent. Only status 1
    // saves `user` as the current record and archives it (when `success` is given).
    static void setCurrentUserInfo(const UserModel &user, Success success, Failure failure);
    // "user_getOtherInfo.action"; `success` only on status 1.
    static void getOtherUserInfo(const QString &userId, Success success, Failure failure);

    // Upload to the image server, then "user_setInfo.action" with the address.
    static void setCurrentUserHeadImage(const QImage &image, Success success, Failure failure);
    static void setUserCurrentBackground(const QImage &image, Success success, Failure failure);

    // From the "HeadPhoto" cache or downloaded; the head photo never fails.
    static void getCurrentUserHeadImage(ImageSuccess success, Failure failure = {});
    static void getCurrentBackground(ImageSuccess success, Failure failure);

    // Empties the "HeadPhoto" cache (files only) off the main thread;
    // `completion` runs on the main thread.
    static void removeAllCacheImages(std::function<void()> completion);

    // The cache file of a stored photo path (MD5 of the path as stored).
    [[nodiscard]] static QString photoCachePath(const QString &storedPath);

    static inline const QString kUserInfoChangeNotification = QStringLiteral("orbitcamps.userinfo.change");
    static constexpr int kNoBackgroundCode = -100001;
};

Q_DECLARE_METATYPE(UserModel)

// The school list is a nested record: known to the mapper before any
// UserModel is filled or archived, wherever that happens first.
inline const bool kUserModelNestedRecordsRegistered = [] {
    platform::RecordMapper::registerRecord<SchoolAddress>();
    return true;
}();
