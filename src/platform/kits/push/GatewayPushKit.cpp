/*
 * Keeps one device registered with the push gateway and one long stream open to it. A token or a
 * change of tags leads to registerDevice(); its success opens the stream, whose bytes go through
 * the parser and leave as signals or a posted notification. Failures and drops pass through
 * retryLater(), which waits longer each time. m_registration and m_stream name the requests that
 * count: a callback compares its own task with them and does nothing once it has been replaced.
 * stop() ends all this but keeps token, alias and tags for a later start.
 */
#include "platform/kits/push/GatewayPushKit.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HttpClient.h"

#include <QRandomGenerator>
#include <QUrlQuery>

namespace platform {

namespace {

const QString kDeviceTokenKey = QStringLiteral("push.deviceToken");
constexpr int kReconnectDelayMs = 1000;
constexpr int kMaxReconnectDelayMs = 60000;

// Ends a request whose answer no longer matters: its completion, which
// cancel() runs at once, finds it is no longer the kit's.
void abandon(HttpClient::Task &task)
{
    HttpClient::cancel(std::exchange(task, nullptr));
}

} // namespace

GatewayPushKit::GatewayPushKit(const QUrl &gateway, QObject *parent)
    : PushKit(parent)
    , m_gateway(gateway)
{
}

GatewayPushKit::~GatewayPushKit()
{
    stop();
}

QByteArray GatewayPushKit::deviceTokenOfThisInstall()
{
    auto &defaults = UserDefaults::standard();
    auto token = defaults.string(kDeviceTokenKey).toLatin1();
    // The first run makes 16 random bytes, 32 hex digits as text, and saves them; later runs
    // return the saved token, so the gateway sees the same device.
    if (token.isEmpty()) {
        QByteArray bytes(16, Qt::Uninitialized);
        for (auto &byte : bytes)
            byte = char(QRandomGenerator::system()->bounded(256));
        token = bytes.toHex();
        defaults.setString(kDeviceTokenKey, QString::fromLatin1(token));
    }
    return token;
}

void GatewayPushKit::registerForRemoteNotificationTypes(int)
{
    // The platform answers later, as it would after asking the user.
    const auto token = deviceTokenOfThisInstall();
    after(0, this, [this, token] { emit deviceTokenReceived(token); });
}

void GatewayPushKit::setupWithOption(const QVariantMap &)
{
}

void GatewayPushKit::registerDeviceToken(const QByteArray &token)
{
    if (token.isEmpty())
        return;
    const bool changed = token != m_token;
    m_token = token;
    m_wanted = true;
    // The same token again is ignored while a stream or a registration exists. After stop() both
    // are gone, so handing in the unchanged token starts the kit again.
    if (changed || (!m_stream && !m_registration))
        registerDevice();
}

QString GatewayPushKit::tagsText() const
{
    // A QSet has no fixed order; sorting gives the same tags the same text, so {"b", "a"} becomes
    // "a,b".
    auto list = m_tags.values();
    list.sort();
    return list.join(QLatin1Char(','));
}

void GatewayPushKit::registerDevice()
{
    // One registration at a time, so an older one never lands after a newer.
    if (m_registration) {
        // Several changes during one request lead to a single further registration, which reads
        // the token, alias and tags as they are by then.
        m_registerAgain = true;
        return;
    }
    const QUrl url = gatewayUrl(QStringLiteral("/push/register"), deviceQuery());
    // The completion needs its own task to compare, but the task exists only after the call
    // returns. The shared holder is captured empty and filled afterwards.
    const auto task = std::make_shared<HttpClient::Task>();
    *task = postWithSession(url, [this, task](const HttpResponse &response) {
        if (!*task || *task != m_registration)
            return;
        m_registration = nullptr;
        // The answer, good or bad, was for older data, so the new registration goes out before any
        // stream is opened.
        if (m_registerAgain) {
            m_registerAgain = false;
            registerDevice();
            return;
        }
        if (!response.error) {
            // A stream already open stays open, so changed tags are registered without a
            // reconnect.
            if (!m_stream)
                connectStream();
        } else if (!m_stream) {
            retryLater(true);
        }
    });
    m_registration = *task;
    if (!m_registration)
        retryLater(true); // there is no network to send it on
}

void GatewayPushKit::retryLater(bool registerFirst)
{
    if (!m_wanted)
        return;
    // The delay doubles between the two limits: from 0 it becomes 1000, then 2000, 4000 and so on
    // up to 32000, and then stays at 60000. It falls back to 0 when the gateway confirms the
    // stream.
    m_retryDelayMs = qBound(kReconnectDelayMs, m_retryDelayMs * 2, kMaxReconnectDelayMs);
    // stop() and connectStream() raise the generation, so a retry scheduled before either of them
    // finds another number and does nothing.
    const int generation = m_generation;
    after(m_retryDelayMs, this, [this, generation, registerFirst] {
        if (!m_wanted || generation != m_generation || m_stream || m_registration)
            return;
        if (registerFirst)
            registerDevice();
        else
            connectStream();
    });
}

void GatewayPushKit::connectStream()
{
    abandon(m_stream);
    // Half a line left from the old stream would otherwise be joined to the first line of the new
    // one.
    m_parser.clear();
    // The drop is reported here because the abandoned stream's completion returns before its own
    // report. The kit counts as connected again only with a Registered event.
    if (m_connected) {
        m_connected = false;
        emit connectedChanged(false);
    }
    const QUrl url = gatewayUrl(QStringLiteral("/push/connect"), deviceQuery());
    const auto task = std::make_shared<HttpClient::Task>();
    *task = HttpClient::shared().stream(url, this, [this, task](const HttpResponse &response) {
        if (!*task || *task != m_stream)
            return;
        m_stream = nullptr;
        if (m_connected) {
            m_connected = false;
            emit connectedChanged(false);
        }
        // A refusal means the gateway no longer knows the token's session
        // (it restarted, say): register again before reconnecting.
        retryLater(response.httpStatus == 403);
    });
    m_stream = *task;
    // Raised before the retry below is scheduled, so that retry carries the current number.
    ++m_generation;
    if (!m_stream) {
        retryLater(false);
        return;
    }
    connect(m_stream.data(), &QIODevice::readyRead, this, [this, task] {
        // Late data from a replaced stream must not reach the parser, which now holds the new
        // stream's bytes.
        if (*task && *task == m_stream)
            readLines();
    });
}

void GatewayPushKit::readLines()
{
    // feed() returns a finished list, so a slot that reconnects and clears the parser does not
    // disturb this loop.
    for (const auto &event : m_parser.feed(m_stream->readAll())) {
        switch (event.kind) {
        case PushStreamParser::Kind::Registered:
            m_retryDelayMs = 0;
            if (!m_connected) {
                m_connected = true;
                emit connectedChanged(true);
            }
            break;
        case PushStreamParser::Kind::Remote:
            emit remoteNotificationReceived(event.payload);
            break;
        case PushStreamParser::Kind::Message:
            NotificationCenter::defaultCenter().post(kNetworkDidReceiveMessageNotification, {}, event.payload);
            break;
        }
        // A slot above may have stopped or replaced the stream.
        if (!m_stream)
            return;
    }
}

HttpClient::Task GatewayPushKit::postWithSession(const QUrl &url, HttpClient::Completion completion)
{
    // The gateway knows the device by the school server's session that registered it.
    auto &http = HttpClient::shared();
    HttpOptions options;
    // Without a valid session server, or without cookies for it, the request goes out with no
    // Cookie header.
    if (m_sessionServer.isValid()) {
        const auto cookies = http.cookieHeader(m_sessionServer);
        if (!cookies.isEmpty())
            options.headers.append({QByteArrayLiteral("Cookie"), cookies});
    }
    return http.postRaw(url, QByteArray(), QByteArrayLiteral("application/octet-stream"), this, std::move(completion),
                        {}, options);
}

void GatewayPushKit::post(const QString &path, const QList<QPair<QString, QString>> &items)
{
    // Nothing waits for the answer, and the task is not kept, so stop() does not cancel such a
    // request.
    postWithSession(gatewayUrl(path, items), {});
}

QUrl GatewayPushKit::gatewayUrl(const QString &path, const QList<QPair<QString, QString>> &items) const
{
    QUrl url = m_gateway;
    // A path or query in the configured gateway URL is replaced, not extended.
    url.setPath(path);
    QUrlQuery query;
    for (const auto &item : items)
        query.addQueryItem(item.first, item.second);
    url.setQuery(query);
    return url;
}

QList<QPair<QString, QString>> GatewayPushKit::deviceQuery() const
{
    return {{QStringLiteral("token"), QString::fromLatin1(m_token)},
            {QStringLiteral("alias"), m_alias},
            {QStringLiteral("tags"), tagsText()}};
}

void GatewayPushKit::setTags(const QSet<QString> &tags, const QString &alias, TagsAliasCallback callback)
{
    m_tags = tags;
    m_alias = alias;
    // Before a token is registered the tags and alias are only stored; the first registration then
    // carries them.
    if (m_wanted)
        registerDevice();
    // The callback gets code 0 and the values passed in, without waiting for the gateway's answer.
    if (callback)
        after(0, this, [callback, tags, alias] { callback(0, tags, alias); });
}

void GatewayPushKit::handleRemoteNotification(const QVariantMap &)
{
}

void GatewayPushKit::setBadge(int value)
{
    // The gateway keeps no negative badge; a lowering below zero is zero.
    m_badge = qMax(0, value);
    if (!m_token.isEmpty())
        post(QStringLiteral("/push/badge"), {{QStringLiteral("token"), QString::fromLatin1(m_token)},
                                             {QStringLiteral("badge"), QString::number(m_badge)}});
}

void GatewayPushKit::resetBadge()
{
    setBadge(0);
}

void GatewayPushKit::stop()
{
    // Both flags are cleared before the requests are abandoned, so nothing that runs during the
    // cancelling can register again or schedule a retry.
    m_wanted = false;
    m_registerAgain = false;
    ++m_generation;
    abandon(m_registration);
    abandon(m_stream);
    if (m_connected) {
        m_connected = false;
        emit connectedChanged(false);
    }
}

} // namespace platform
