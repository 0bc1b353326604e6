/*
 * Holds the settings of one process-wide share kit and hands text to the desktop's mail or SMS
 * handler. share() accepts only what availablePlatforms() offers: the installed platforms less the
 * hidden ones.
 */
#include "platform/kits/share/ShareKit.h"

#include <QDesktopServices>
#include <QUrlQuery>

namespace platform {

ShareKit &ShareKit::shared()
{
    static ShareKit kit;
    return kit;
}

void ShareKit::setWXAppId(const QString &appId, const QString &appSecret, const QString &url)
{
    m_wxAppId = appId;
    m_wxAppSecret = appSecret;
    m_shareUrl = url;
}

void ShareKit::setQQWithAppId(const QString &appId, const QString &appKey, const QString &url)
{
    m_qqAppId = appId;
    m_qqAppKey = appKey;
    // Both setters write the same share URL, so the later call decides it.
    m_shareUrl = url;
}

void ShareKit::hideSpecifiedPlatformsIfNotInstalled(const QStringList &platforms)
{
    for (const auto &name : platforms) {
        if (!isInstalled(name) && !m_hidden.contains(name))
            m_hidden.append(name);
    }
}

bool ShareKit::isInstalled(const QString &platformName) const
{
    // Only the desktop's own handlers exist here; no messenger app is installed.
    return platformName == kPlatformEmail || platformName == kPlatformSms;
}

QStringList ShareKit::availablePlatforms() const
{
    QStringList result;
    for (const auto &name : {kPlatformWechatSession, kPlatformWechatTimeline, kPlatformQQ, kPlatformQzone,
                             kPlatformEmail, kPlatformSms}) {
        if (!m_hidden.contains(name) && isInstalled(name))
            result.append(name);
    }
    return result;
}

bool ShareKit::handleOpenURL(const QUrl &url) const
{
    // A share app comes back through its own scheme: "wx<appid>://" or "tencent<appid>://".
    const auto scheme = url.scheme();
    // The empty checks come first, or a URL without a scheme would match an unset WeChat id. That
    // id is compared whole, so it must include its prefix; for QQ, id "123" matches the scheme
    // "tencent123".
    return (!m_wxAppId.isEmpty() && scheme == m_wxAppId)
        || (!m_qqAppId.isEmpty() && scheme == QStringLiteral("tencent") + m_qqAppId);
}

bool ShareKit::share(const QString &platformName, const QString &text, const QUrl &link) const
{
    if (!availablePlatforms().contains(platformName))
        return false;
    // An invalid link is left out and the text goes alone; a valid one follows on a line of its
    // own.
    const auto body = link.isValid() ? text + QLatin1Char('\n') + link.toString() : text;
    QUrl target;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("body"), body);
    if (platformName == kPlatformEmail)
        target = QUrl(QStringLiteral("mailto:"));
    else
        target = QUrl(QStringLiteral("sms:"));
    target.setQuery(query);
    return QDesktopServices::openUrl(target);
}

} // namespace platform
