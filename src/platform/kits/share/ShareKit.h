#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

namespace platform {

// The social share kit: app key, WeChat and QQ handlers, hiding the
// platforms whose apps are not installed, and the open-URL hand-back. On this
// machine e-mail and SMS exist (handed to the desktop); WeChat, QQ and Qzone
// do not, so they are hidden once asked. Main thread only.
class ShareKit final
{
public:
    static inline const QString kPlatformQQ = QStringLiteral("qq");
    static inline const QString kPlatformQzone = QStringLiteral("qzone");
    static inline const QString kPlatformWechatSession = QStringLiteral("wxsession");
    static inline const QString kPlatformWechatTimeline = QStringLiteral("wxtimeline");
    static inline const QString kPlatformEmail = QStringLiteral("email");
    static inline const QString kPlatformSms = QStringLiteral("sms");

    static ShareKit &shared();

    void setAppKey(const QString &appKey) { m_appKey = appKey; }
    void setWXAppId(const QString &appId, const QString &appSecret, const QString &url);
    void setQQWithAppId(const QString &appId, const QString &appKey, const QString &url);
    // Of `platforms`, those whose apps are not on this machine stop being offered.
    void hideSpecifiedPlatformsIfNotInstalled(const QStringList &platforms);

    [[nodiscard]] bool isInstalled(const QString &platformName) const;
    // What a share sheet offers now, in a fixed order.
    [[nodiscard]] QStringList availablePlatforms() const;
    [[nodiscard]] bool isConfigured() const { return !m_appKey.isEmpty(); }
    [[nodiscard]] QString shareUrl() const { return m_shareUrl; }

    // A URL coming back from a share app; true when it was one of ours.
    bool handleOpenURL(const QUrl &url) const;

    // Hands text and a link to an installed platform (the desktop's mail or
    // SMS handler); false when the platform is not offered.
    bool share(const QString &platformName, const QString &text, const QUrl &link) const;

private:
    ShareKit() = default;

    QString m_appKey;
    QString m_wxAppId;
    QString m_wxAppSecret;
    QString m_qqAppId;
    QString m_qqAppKey;
    QString m_shareUrl;
    QStringList m_hidden;
};

} // namespace platform
