#pragma once

#include "platform/kits/push/PushKit.h"
#include "platform/kits/push/PushStreamParser.h"
#include "platform/net/HttpClient.h"

#include <QUrl>

namespace platform {

// The push kit over the push gateway: one long GET per device that streams
// a JSON object per line. A line with "aps" is a remote notification, one
// with "content" an in-app message. The stream reconnects after a drop.
// The gateway hands out a teacher's pushes only to a device that proves it is
// theirs: the token is registered with the session cookie of the session
// server (the school server the teacher signed in to) before the stream names
// an alias or tags.
class GatewayPushKit final : public PushKit
{
    Q_OBJECT

public:
    // `gateway` is the gateway's root ("http://127.0.0.1:9004").
    explicit GatewayPushKit(const QUrl &gateway, QObject *parent = nullptr);
    ~GatewayPushKit() override;

    // The server whose signed-in session (its cookies in the shared HTTP
    // client) the token is registered with.
    void setSessionServer(const QUrl &server) { m_sessionServer = server; }

    void registerForRemoteNotificationTypes(int types) override;
    void setupWithOption(const QVariantMap &launchOptions) override;
    void registerDeviceToken(const QByteArray &token) override;
    void setTags(const QSet<QString> &tags, const QString &alias, TagsAliasCallback callback) override;
    void handleRemoteNotification(const QVariantMap &payload) override;
    void setBadge(int value) override;
    void resetBadge() override;

    // What the kit holds now (tests and the tour read it).
    [[nodiscard]] QByteArray deviceToken() const { return m_token; }
    [[nodiscard]] QString alias() const { return m_alias; }
    [[nodiscard]] QSet<QString> tags() const { return m_tags; }
    [[nodiscard]] int badge() const { return m_badge; }
    [[nodiscard]] bool isConnected() const { return m_connected; }
    // Stops the stream (sign-out keeps the token; the next login reopens it).
    void stop();

signals:
    void connectedChanged(bool connected);

private:
    void registerDevice();
    void connectStream();
    void retryLater(bool registerFirst);
    void readLines();
    void post(const QString &path, const QList<QPair<QString, QString>> &query);
    HttpClient::Task postWithSession(const QUrl &url, HttpClient::Completion completion);
    [[nodiscard]] QString tagsText() const;
    // The gateway's `path` asked with `items`.
    [[nodiscard]] QUrl gatewayUrl(const QString &path, const QList<QPair<QString, QString>> &items) const;
    // This device as the gateway knows it: its token, alias and tags.
    [[nodiscard]] QList<QPair<QString, QString>> deviceQuery() const;
    static QByteArray deviceTokenOfThisInstall();

    const QUrl m_gateway;
    QUrl m_sessionServer;
    QByteArray m_token;
    QString m_alias;
    QSet<QString> m_tags;
    HttpClient::Task m_stream;
    HttpClient::Task m_registration;
    bool m_registerAgain = false;
    int m_retryDelayMs = 0;
    PushStreamParser m_parser;
    int m_badge = 0;
    int m_generation = 0;
    bool m_connected = false;
    bool m_wanted = false;
};

} // namespace platform
