#pragma once

#include <QString>
#include <QUrl>

// The shell's deployment values. Each is, in order: what a setter gave
// (tests, command line), the environment, the built-in default. Keys and
// secrets are never logged. Main thread only.
class ShellConfig final
{
public:
    ShellConfig() = delete;

    // The running build ("ILVersionKey" compares against it).
    [[nodiscard]] static QString buildVersion();          // ORBIT_BUILD_VERSION
    static void setBuildVersion(const QString &version);
    [[nodiscard]] static QString bundleIdentifier();      // ORBIT_BUNDLE_ID
    static void setBundleIdentifier(const QString &identifier);

    // Vendor kit keys (the map key depends on the bundle identifier).
    [[nodiscard]] static QString mapKey();                // ORBIT_MAP_KEY_STORE / ORBIT_MAP_KEY_OTHER
    [[nodiscard]] static QString shareAppKey();           // ORBIT_SHARE_APP_KEY
    [[nodiscard]] static QString wechatAppId();           // ORBIT_WECHAT_APP_ID
    [[nodiscard]] static QString wechatAppSecret();       // ORBIT_WECHAT_APP_SECRET
    [[nodiscard]] static QString qqAppId();               // ORBIT_QQ_APP_ID
    [[nodiscard]] static QString qqAppKey();              // ORBIT_QQ_APP_KEY
    [[nodiscard]] static QString shareUrl();              // ORBIT_SHARE_URL
    [[nodiscard]] static QString analyticsAppKey();       // ORBIT_ANALYTICS_APP_KEY

    // The push gateway and the store lookup.
    [[nodiscard]] static QUrl pushGateway();              // ORBIT_PUSH_BASE
    static void setPushGateway(const QString &base);
    [[nodiscard]] static QUrl storeBase();                // ORBIT_STORE_BASE
    static void setStoreBase(const QString &base);
    // The only host whose store pages the app opens.
    [[nodiscard]] static QString storePageHost();         // ORBIT_STORE_PAGE_HOST

    // The app version the analytics kit and the version check use.
    static inline const QString kAppVersion = QStringLiteral("3.0.2");
    // The store build's identifier, which also picks the store build's map key.
    static inline const QString kStoreBundleIdentifier = QStringLiteral("Morvelacast.TlvnSchoolTeacher");
};
