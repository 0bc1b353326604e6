#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <functional>

namespace platform {

// The push service as the app sees it: registration with the launch options,
// the device token, alias and tags, remote notifications, in-app messages and
// the badge. Main thread only; every signal is emitted there.
class PushKit : public QObject
{
    Q_OBJECT

public:
    // The notification the kit posts on the default centre for an in-app
    // message; its userInfo carries the message ("content", "extras").
    static inline const QString kNetworkDidReceiveMessageNotification =
        QStringLiteral("kNetworkDidReceiveMessageNotification");
    // Remote notification types (badge | sound | alert).
    static constexpr int kTypeBadge = 1;
    static constexpr int kTypeSound = 2;
    static constexpr int kTypeAlert = 4;

    using TagsAliasCallback = std::function<void(int resCode, const QSet<QString> &tags, const QString &alias)>;

    explicit PushKit(QObject *parent = nullptr) : QObject(parent) {}

    // Asks for a device token; it arrives with deviceTokenReceived.
    virtual void registerForRemoteNotificationTypes(int types) = 0;
    virtual void setupWithOption(const QVariantMap &launchOptions) = 0;
    // Hands the platform's token to the kit; the kit then receives pushes.
    virtual void registerDeviceToken(const QByteArray &token) = 0;
    virtual void setTags(const QSet<QString> &tags, const QString &alias, TagsAliasCallback callback) = 0;
    virtual void handleRemoteNotification(const QVariantMap &payload) = 0;
    virtual void setBadge(int value) = 0;
    virtual void resetBadge() = 0;

    // The application icon's badge number (the platform keeps it beside the kit).
    [[nodiscard]] int applicationIconBadgeNumber() const { return m_iconBadge; }
    void setApplicationIconBadgeNumber(int value) { m_iconBadge = value; }

signals:
    // The platform delivered the device token asked for.
    void deviceTokenReceived(const QByteArray &token);
    void registrationFailed(const QString &reason);
    // A remote notification reached the running app.
    void remoteNotificationReceived(const QVariantMap &payload);

private:
    int m_iconBadge = 0;
};

} // namespace platform
