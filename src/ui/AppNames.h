/*
 * Holds fixed texts as inline constants of one struct, so including files share a single
 * definition and no source file has to define them. The texts are matched by exact value: code
 * that stores a default or posts a notification and code that reads it meet through the same
 * constant.
 */
#pragma once

#include <QString>

// The user-defaults keys, notification names and screen names the shell and
// the features share. The application delegate reads them as its own.
struct AppNames
{
    // These texts are the keys themselves: after an edit, a value stored under the old text is no
    // longer found.
    static inline const QString kVersionKey = QStringLiteral("ILVersionKey");
    static inline const QString kAutomaticLoginKey = QStringLiteral("AutomaticLogin");
    static inline const QString kMessageNoDisturbKey = QStringLiteral("MessageNoDisturb");
    static inline const QString kAllowPushMessageKey = QStringLiteral("AllowPushMessage");
    static inline const QString kAlertWhenPlayVideoInWifiKey = QStringLiteral("AlertWhenPlayVideoInWifi");
    // Caches folder of the downloaded short-video clips.
    static inline const QString kVideoCacheFolder = QStringLiteral("LQSmall2BigCache");
    // Documents folder of the lesson player's downloads.
    static inline const QString kPlayerDownloadFolder = QStringLiteral("QPCache");
    static inline const QString kPlayTeacherMessageSoundKey = QStringLiteral("PlayTeacherMessageSound");
    static inline const QString kKindOfAlertSoundKey = QStringLiteral("KindOfAlertSound");
    static inline const QString kAllowVibrateKey = QStringLiteral("AllowVibrate");
    static inline const QString kSchoolIdKey = QStringLiteral("schoolId");
    static inline const QString kClassIdKey = QStringLiteral("classId");
    static inline const QString kIsDirectorKey = QStringLiteral("isDirector");
    // The spelling inside the literal is part of the key, so it has to stay as it is.
    static inline const QString kRepiceTypeKey = QStringLiteral("LQRepiceType");
    // A class name held as text, which the compiler does not check against any type.
    static inline const QString kLoginScreenClass = QStringLiteral("LQNewLoginViewController");
    static inline const QString kClassChangeNotification = QStringLiteral("orbitcamps.class.change");
    static inline const QString kLoginChangeNotification = QStringLiteral("orbitcamps.login.change");
    static inline const QString kReceiveLocalNotification = QStringLiteral("orbitcamps.receive.localnotification");
    // Begins differently from the three names above, so a match on their shared prefix would not
    // find it.
    static inline const QString kPushCounterNotification =
        QStringLiteral("orbitcampus.receiveremoternitification.inopen");
    static inline const QString kRecipeTypeAction = QStringLiteral("cycleRecipesRel_findBySchoolId.action");
};
