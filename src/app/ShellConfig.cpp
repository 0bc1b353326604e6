/*
 * Looks up each deployment value at the moment it is asked for and caches no result. Getters hand
 * an environment variable name and a default to value(), and setters store under the same name
 * through setValue(), so the two meet only while both spell the name alike. A setter's change
 * shows from the next call on; a caller that kept an earlier result keeps the old value.
 */
#include "app/ShellConfig.h"

#include <QHash>

namespace {

// Built on first use, so the map exists whatever order static objects start up in.
QHash<QString, QString> &overrides()
{
    static QHash<QString, QString> values;
    return values;
}

// An empty string counts as not set at either level: after setBuildVersion() with an empty string,
// buildVersion() reads ORBIT_BUILD_VERSION and, if that is empty too, gives 3.0.2.1.
QString value(const char *environment, const QString &fallback)
{
    const auto name = QString::fromLatin1(environment);
    const auto set = overrides().constFind(name);
    if (set != overrides().constEnd() && !set->isEmpty())
        return *set;
    const auto fromEnvironment = qEnvironmentVariable(environment);
    return fromEnvironment.isEmpty() ? fallback : fromEnvironment;
}

void setValue(const char *environment, const QString &v)
{
    overrides().insert(QString::fromLatin1(environment), v);
}

} // namespace

QString ShellConfig::buildVersion()
{
    return value("ORBIT_BUILD_VERSION", QStringLiteral("3.0.2.1"));
}

void ShellConfig::setBuildVersion(const QString &version)
{
    setValue("ORBIT_BUILD_VERSION", version);
}

QString ShellConfig::bundleIdentifier()
{
    return value("ORBIT_BUNDLE_ID", kStoreBundleIdentifier);
}

void ShellConfig::setBundleIdentifier(const QString &identifier)
{
    setValue("ORBIT_BUNDLE_ID", identifier);
}

QString ShellConfig::mapKey()
{
    // Compares the identifier in effect, so setBundleIdentifier() or ORBIT_BUNDLE_ID also switches
    // which variable and default supply the key.
    if (bundleIdentifier() == kStoreBundleIdentifier)
        return value("ORBIT_MAP_KEY_STORE", QStringLiteral("0rb1tCampusStoreMapKey24"));
    return value("ORBIT_MAP_KEY_OTHER", QStringLiteral("0rb1tCampusOtherMapKey24"));
}

QString ShellConfig::shareAppKey()
{
    return value("ORBIT_SHARE_APP_KEY", QStringLiteral("0123456789abcdef01234567"));
}

QString ShellConfig::wechatAppId()
{
    return value("ORBIT_WECHAT_APP_ID", QStringLiteral("wx0123456789abcdef"));
}

QString ShellConfig::wechatAppSecret()
{
    return value("ORBIT_WECHAT_APP_SECRET", QStringLiteral("0123456789abcdef0123456789abcdef"));
}

QString ShellConfig::qqAppId()
{
    return value("ORBIT_QQ_APP_ID", QStringLiteral("1100000000"));
}

QString ShellConfig::qqAppKey()
{
    return value("ORBIT_QQ_APP_KEY", QStringLiteral("0ry8rHidsglXGAiy"));
}

QString ShellConfig::shareUrl()
{
    return value("ORBIT_SHARE_URL", QStringLiteral("http://www.morvelacast.example/"));
}

QString ShellConfig::analyticsAppKey()
{
    return value("ORBIT_ANALYTICS_APP_KEY", QStringLiteral("89abcdef0123456789abcdef"));
}

QUrl ShellConfig::pushGateway()
{
    return QUrl(value("ORBIT_PUSH_BASE", QStringLiteral("http://127.0.0.1:9004")));
}

void ShellConfig::setPushGateway(const QString &base)
{
    setValue("ORBIT_PUSH_BASE", base);
}

QUrl ShellConfig::storeBase()
{
    return QUrl(value("ORBIT_STORE_BASE", QStringLiteral("http://127.0.0.1:9003")));
}

void ShellConfig::setStoreBase(const QString &base)
{
    setValue("ORBIT_STORE_BASE", base);
}

QString ShellConfig::storePageHost()
{
    return value("ORBIT_STORE_PAGE_HOST", QStringLiteral("apps.apple.com"));
}
