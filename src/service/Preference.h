#pragma once

#include <QString>

// The signed-in user's identity, credentials and switches. Plain values live
// in user defaults, passwords and the device id only in the keychain. Values
// are held in memory once read; main thread only (the instance itself is made
// under a once-only guard).
class Preference final
{
public:
    static Preference &defaultPreference();

    [[nodiscard]] QString userId();
    void setUserId(const QString &value); // memory only
    [[nodiscard]] QString userNick() const;
    void setUserNick(const QString &value);
    [[nodiscard]] bool isMaster() const;
    void setIsMaster(bool value);

    [[nodiscard]] QString orbitCampusUserId();
    void setOrbitCampusUserId(const QString &value); // memory only
    [[nodiscard]] QString orbitCampusPassword();
    void setOrbitCampusPassword(const QString &value); // memory only

    // The deployment's camera-cloud account, used as name and password; the
    // setters are kept for callers but the getters ignore them.
    [[nodiscard]] QString talvernUserId() const;
    void setTalvernUserId(const QString &value);
    [[nodiscard]] QString talvernPassword() const;
    void setTalvernPassword(const QString &value);

    [[nodiscard]] QString chatwelliUserId();
    void setChatwelliUserId(const QString &value);
    [[nodiscard]] QString chatwelliPassword();
    void setChatwelliPassword(const QString &value);

    [[nodiscard]] bool isTeacherMessagePlaySound() const;
    void setIsTeacherMessagePlaySound(bool value);
    [[nodiscard]] bool isTeacherMessageAllowVibrate() const;
    void setIsTeacherMessageAllowVibrate(bool value);
    [[nodiscard]] bool isTeacherGroupExpand() const;
    void setIsTeacherGroupExpand(bool value);
    [[nodiscard]] bool isParentGroupExpand() const;
    void setIsParentGroupExpand(bool value);

    [[nodiscard]] QString imageServerUrl();
    void setImageServerUrl(const QString &value);

    [[nodiscard]] bool newIconMyschoolFlag() const;
    void setNewIconMyschoolFlag(bool value);
    [[nodiscard]] bool newIconAssignmentFlag() const;
    void setNewIconAssignmentFlag(bool value);

    // Made once per device and kept in the keychain; survives sign-outs.
    [[nodiscard]] QString appUUID() const;

    // The sign-out's reset: memory only, the stores stay as they are.
    void clearPreference();

    static inline const QString kUserIdKey = QStringLiteral("LQUserIdKey");
    static inline const QString kLoginUserNameKey = QStringLiteral("LQLoginUserNameKey");
    static inline const QString kLoginServiceName = QStringLiteral("LQLoginServiceName");
    static inline const QString kChatwelliUserNameKey = QStringLiteral("chatwelli.username");
    static inline const QString kChatwelliKeychainService = QStringLiteral("chatwelli.keychain.server");
    static inline const QString kPlaySoundKey = QStringLiteral("teachermessage.playsound");
    static inline const QString kAllowVibrateKey = QStringLiteral("teachermessage.allowvibrate");
    static inline const QString kTeacherExpandKey = QStringLiteral("friendlist.teacher.expand");
    static inline const QString kParentExpandKey = QStringLiteral("friendlist.parent.expand");
    static inline const QString kImageServerUrlKey = QStringLiteral("imageserver.url");
    static inline const QString kNewIconMyschoolKey = QStringLiteral("newicon.flg.myschool");
    static inline const QString kNewIconAssignmentKey = QStringLiteral("newicon.flg.assignment");
    static inline const QString kUUIDService = QStringLiteral("com.talvern.service");
    static inline const QString kUUIDAccount = QStringLiteral("appuuid");

private:
    Preference() = default;

    QString m_userId;
    QString m_userNick;
    bool m_isMaster = false;
    QString m_orbitCampusUserId;
    QString m_orbitCampusPassword;
    QString m_talvernUserId;
    QString m_talvernPassword;
    QString m_chatwelliUserId;
    QString m_chatwelliPassword;
    QString m_imageServerUrl;
    mutable QString m_unsavedUUID;
};
