#include "platform/kits/live/LivePlayerManager.h"

#include "platform/foundation/Dispatch.h"
#include "platform/kits/live/VodDocumentView.h"
#include "platform/media/MediaPlayer.h"
#include "platform/media/VideoView.h"
#include "platform/net/HttpClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <cmath>
#include <limits>

namespace platform {

namespace {

constexpr int kMaxLineBytes = 16 * 1024; // an event line longer than this is not the service talking
constexpr int kMaxDocuments = 200;
// Lines handled in one turn of the event loop: a flooded room leaves the
// screen time to draw, and what waits stays in the socket, not in memory.
constexpr int kLinesPerTurn = 100;
constexpr qint64 kReadBufferBytes = 64 * 1024;

QUrl &liveBase()
{
    static QUrl url;
    return url;
}

// Cut to `units` UTF-16 units without leaving half a surrogate pair.
QString cut(const QString &text, int units)
{
    if (text.size() <= units)
        return text;
    int end = units;
    if (end > 0 && text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end);
}

LiveUserInfo userOf(const QJsonValue &value)
{
    const auto object = value.toObject();
    LiveUserInfo user;
    user.userId = cut(object.value(QStringLiteral("id")).toString(), LivePlayerManager::kMaxName);
    user.name = cut(object.value(QStringLiteral("name")).toString(), LivePlayerManager::kMaxName);
    user.role = object.value(QStringLiteral("role")).toInt();
    return user;
}

bool isWeb(const QUrl &url)
{
    const auto scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// The event stream's only timeout: how long it may go without a byte.
HttpOptions silenceLimit()
{
    HttpOptions options;
    options.timeoutMs = LivePlayerManager::kEventSilenceMs;
    return options;
}

// The pause a refusal asks for ("Retry-After" in seconds), within reason:
// a service that names an hour is asked again sooner.
int retryAfterMs(const HttpResponse &response)
{
    bool ok = false;
    const int seconds = response.header("Retry-After").trimmed().toInt(&ok);
    return ok && seconds > 0 ? qMin(seconds, LivePlayerManager::kMaxRetryAfterSeconds) * 1000 : 0;
}

} // namespace

void LivePlayerManager::setServiceBase(const QUrl &url)
{
    liveBase() = url;
}

QUrl LivePlayerManager::serviceBase()
{
    return liveBase();
}

LivePlayerManager::LivePlayerManager(QObject *parent)
    : QObject(parent)
    , m_media(new MediaPlayer(this))
{
    m_media->setMuted(true);
    // A live room plays on: the broadcast starts again where a recording ends.
    connect(m_media, &MediaPlayer::finished, this, [this] {
        if (isJoined() && m_video.isValid()) {
            m_media->setSource(m_video);
            m_media->play();
        }
    });
    connect(m_media, &MediaPlayer::stateChanged, this, [this](MediaPlayer::State state) {
        if (state == MediaPlayer::State::Paused && isJoined() && !m_invalidated)
            m_media->play();
    });
    connect(m_media, &MediaPlayer::bufferingChanged, this, [this](bool buffering) {
        // Only a stall of a playing broadcast is news; opening it is part of the join.
        if (buffering && m_delegate && isJoined() && m_media->state() == MediaPlayer::State::Playing)
            m_delegate->onWillBuffer();
    });
    connect(m_media, &MediaPlayer::errorOccurred, this, [this](int, const QString &) {
        if (isJoined())
            streamLost();
    });
}

LivePlayerManager::~LivePlayerManager()
{
    closeStream();
}

void LivePlayerManager::setVideoView(VideoView *view)
{
    m_videoView = view;
    if (view)
        view->setPlayer(m_media);
}

void LivePlayerManager::setDocView(VodDocumentView *view)
{
    m_docView = view;
    if (view) {
        view->setPages(m_docs);
        if (m_page >= 0)
            view->showPage(m_page);
    }
}

QStringList LivePlayerManager::documents() const
{
    QStringList list;
    for (const auto &url : m_docs)
        list.append(url.toString());
    return list;
}

void LivePlayerManager::join(const LiveJoinParam &param)
{
    if (m_invalidated)
        return;
    m_param = param;
    m_ended = false;
    m_rejoining = false;
    m_rejoinDelayMs = kFirstRejoinDelayMs;
    sendJoin();
}

void LivePlayerManager::sendJoin()
{
    const int generation = ++m_generation;
    const auto report = [this](int result) {
        if (m_delegate)
            m_delegate->onJoinResult(result);
    };
    QUrl url = liveBase();
    if (!isWeb(url)) {
        dispatchMain([self = QPointer<LivePlayerManager>(this), generation, report] {
            if (self && generation == self->m_generation)
                report(kResultUnreachable);
        });
        return;
    }
    url.setPath(url.path() + QLatin1Char('/') + kJoinAction);
    const QVariantMap form{{QStringLiteral("domain"), m_param->domain},
                           {QStringLiteral("serviceType"),
                            m_param->serviceType == LiveJoinParam::Webcast ? QStringLiteral("webcast")
                                                                           : QStringLiteral("training")},
                           {QStringLiteral("number"), m_param->roomNumber},
                           {QStringLiteral("nickName"), m_param->nickName},
                           {QStringLiteral("password"), m_param->watchPassword},
                           {QStringLiteral("oldVersion"), m_param->oldVersion ? 1 : 0}};
    HttpOptions options;
    options.maxBodyBytes = 256 * 1024;
    HttpClient::shared().postForm(
        url, form, this,
        [this, generation, report](const HttpResponse &response) {
            if (generation != m_generation || m_invalidated)
                return;
            const auto reply = QJsonDocument::fromJson(response.body).object();
            // A refusal that names a result (a wrong password past the
            // guessing limit comes with a 429) is the service's word.
            if (!reply.value(QStringLiteral("result")).isDouble()) {
                // A rejoin meets the network as it is (a link still down, a
                // throttle asking for a pause): it tries again, later.
                if (m_rejoining)
                    rejoinLater(retryAfterMs(response));
                else
                    report(kResultUnreachable);
                return;
            }
            const int result = reply.value(QStringLiteral("result")).toInt();
            if (result == kResultJoined) {
                if (!response.error && !reply.value(QStringLiteral("token")).toString().isEmpty())
                    joined(reply);
                if (!isJoined()) {
                    // No token, or places outside the service: no room to be in.
                    m_rejoining = false;
                    report(kResultUnreachable);
                    return;
                }
            }
            if (result == kResultFull && m_rejoining) {
                report(result);
                rejoinLater(retryAfterMs(response));
                return;
            }
            m_rejoining = false;
            report(result);
        },
        options);
}

void LivePlayerManager::joined(const QJsonObject &reply)
{
    const QUrl events(reply.value(QStringLiteral("events")).toString());
    const QUrl chat(reply.value(QStringLiteral("chat")).toString());
    const QUrl leave(reply.value(QStringLiteral("leave")).toString());
    const QUrl video(reply.value(QStringLiteral("video")).toString());
    // The room's own addresses stay on the service's machine; pictures and
    // the broadcast may come from any web address, nothing else.
    if (!isServiceUrl(events) || !isServiceUrl(chat) || !isServiceUrl(leave))
        return;
    m_token = reply.value(QStringLiteral("token")).toString().left(128);
    m_events = events;
    m_chat = chat;
    m_leave = leave;
    m_self = userOf(reply.value(QStringLiteral("user")));
    QList<QUrl> docs;
    for (const auto &value : reply.value(QStringLiteral("docs")).toArray()) {
        const QUrl url(value.toString());
        if (isWeb(url) && docs.size() < kMaxDocuments)
            docs.append(url);
    }
    if (docs != m_docs) {
        m_docs = docs;
        m_page = -1;
        if (m_docView)
            m_docView->setPages(m_docs);
    }
    const QUrl newVideo = isWeb(video) ? video : QUrl();
    if (newVideo != m_video || m_media->state() == MediaPlayer::State::Failed
        || m_media->state() == MediaPlayer::State::Idle) {
        m_video = newVideo;
        m_media->setSource(m_video);
    }
    openEvents();
}

bool LivePlayerManager::isServiceUrl(const QUrl &url) const
{
    return isWeb(url) && url.host() == liveBase().host();
}

void LivePlayerManager::openEvents()
{
    closeStream();
    const auto task = std::make_shared<HttpClient::Task>();
    *task = HttpClient::shared().stream(m_events, this, [this, task](const HttpResponse &response) {
        if (!*task || *task != m_stream)
            return;
        // Only a stream the service took carries events; a refusal is read at its end.
        if (response.httpStatus == 200) {
            readEvents(std::numeric_limits<int>::max()); // what came before the end still counts
            if (*task != m_stream)
                return; // those lines ended it themselves
        }
        const auto refusal = QJsonDocument::fromJson(m_stream->read(4096)).object();
        m_stream = nullptr;
        // A full room answers the stream as it answers a join; the viewer hears
        // it and the kit asks again later, not at once.
        if (response.httpStatus == 503 && refusal.value(QStringLiteral("result")).toInt(-1) == kResultFull) {
            m_token.clear();
            if (m_delegate)
                m_delegate->onJoinResult(kResultFull);
            rejoinLater(retryAfterMs(response));
            return;
        }
        streamLost();
    }, kReadBufferBytes, silenceLimit());
    m_stream = *task;
    m_pending.clear();
    if (m_stream) {
        connect(m_stream.data(), &QIODevice::readyRead, this, [this, task] {
            if (*task == m_stream && HttpClient::httpStatus(m_stream) == 200)
                readEvents(kLinesPerTurn);
        });
    }
}

void LivePlayerManager::readEvents(int limit)
{
    int handled = 0;
    while (m_stream && handled < limit) {
        const int newline = m_pending.indexOf('\n');
        if ((newline < 0 ? m_pending.size() : newline) > kMaxLineBytes) {
            // Not the service's lines: start over with a fresh connection.
            closeStream();
            streamLost();
            return;
        }
        if (newline < 0) {
            const QByteArray more = m_stream->read(kMaxLineBytes);
            if (more.isEmpty())
                return;
            m_pending += more;
            continue;
        }
        const QByteArray line = m_pending.left(newline).trimmed();
        m_pending.remove(0, newline + 1);
        // The stream works: a later loss starts the waits before a rejoin over.
        m_rejoinDelayMs = kFirstRejoinDelayMs;
        if (line.isEmpty())
            continue;
        ++handled;
        const auto document = QJsonDocument::fromJson(line);
        if (document.isObject())
            handleEvent(document.object());
    }
    if (m_stream && !m_readScheduled) {
        m_readScheduled = true;
        dispatchMain([self = QPointer<LivePlayerManager>(this)] {
            if (!self)
                return;
            self->m_readScheduled = false;
            if (self->m_stream)
                self->readEvents(kLinesPerTurn);
        });
    }
}

void LivePlayerManager::handleEvent(const QJsonObject &event)
{
    const QString kind = event.value(QStringLiteral("event")).toString();
    if (kind == QLatin1String("chat")) {
        LiveChatMessage message;
        message.sender = userOf(event.value(QStringLiteral("user")));
        message.text = cut(event.value(QStringLiteral("text")).toString(), kMaxChatText);
        if (!message.text.isEmpty() && m_delegate)
            m_delegate->onChatMessage(message);
    } else if (kind == QLatin1String("join")) {
        if (m_delegate)
            m_delegate->onUserJoin(userOf(event.value(QStringLiteral("user"))));
    } else if (kind == QLatin1String("leave")) {
        if (m_delegate)
            m_delegate->onUserLeave(userOf(event.value(QStringLiteral("user"))));
    } else if (kind == QLatin1String("online")) {
        if (m_delegate)
            m_delegate->onOnlineNumber(qMax(0, event.value(QStringLiteral("count")).toInt()));
    } else if (kind == QLatin1String("page")) {
        const int index = event.value(QStringLiteral("index")).toInt(-1);
        if (index < 0 || index >= m_docs.size())
            return;
        m_page = index;
        if (m_docView)
            m_docView->showPage(index);
        if (m_delegate)
            m_delegate->onDocumentPage(index);
    } else if (kind == QLatin1String("dropped")) {
        // Whatever the count says, lines were lost; a count that is not a
        // whole number a stream could have carried is not repeated.
        const double count = event.value(QStringLiteral("count")).toDouble(-1);
        if (count == 0 || !m_delegate)
            return;
        const bool believable = count >= 1 && count <= std::numeric_limits<int>::max() && count == std::floor(count);
        m_delegate->onMessagesDropped(believable ? int(count) : 0);
    } else if (kind == QLatin1String("end")) {
        m_ended = true;
        m_token.clear();
        closeStream();
        m_media->stop();
        if (m_delegate)
            m_delegate->onSelfLeave(kReasonEnded);
    }
}

void LivePlayerManager::streamLost()
{
    if (m_invalidated || m_ended || !isJoined() || !m_param)
        return;
    m_token.clear();
    closeStream();
    if (m_delegate)
        m_delegate->onWillReconnect();
    rejoinLater();
}

void LivePlayerManager::rejoinLater(int atLeastMs)
{
    const int generation = ++m_generation;
    m_rejoining = true;
    const int delay = qMax(m_rejoinDelayMs, atLeastMs);
    m_rejoinDelayMs = qMin(m_rejoinDelayMs * 2, kMaxRejoinDelayMs);
    // A precise timer: a coarse one may fire a little early, before the
    // pause a throttle asked for has passed, and meet the throttle again.
    QTimer::singleShot(delay, Qt::PreciseTimer, this, [this, generation] {
        if (generation == m_generation && !m_invalidated && m_param)
            sendJoin();
    });
}

void LivePlayerManager::closeStream()
{
    HttpClient::cancel(std::exchange(m_stream, nullptr));
    m_pending.clear();
}

bool LivePlayerManager::chatToAll(const LiveChatMessage &message, ChatSent sent)
{
    if (!isJoined() || message.text.isEmpty() || message.text.size() > kMaxChatText)
        return false;
    HttpClient::shared().postForm(
        m_chat, {{QStringLiteral("token"), m_token}, {QStringLiteral("text"), message.text}}, this,
        [this, sent = std::move(sent)](const HttpResponse &response) {
            if (!sent || m_invalidated)
                return;
            if (!response.error) {
                sent(std::nullopt);
                return;
            }
            auto refusal = *response.error;
            if (response.httpStatus == kChatTooFast)
                refusal.code = kChatTooFast;
            sent(refusal);
        });
    return true;
}

bool LivePlayerManager::leave()
{
    ++m_generation; // no rejoin or join answer after this
    if (isJoined())
        HttpClient::shared().postForm(m_leave, {{QStringLiteral("token"), m_token}}, nullptr,
                                      [](const HttpResponse &) {});
    m_token.clear();
    m_param.reset();
    m_rejoining = false;
    closeStream();
    m_media->stop();
    return true;
}

void LivePlayerManager::invalidate()
{
    if (isJoined())
        leave();
    m_invalidated = true;
    ++m_generation;
    m_delegate = nullptr;
    closeStream();
    m_media->stop();
    if (m_videoView)
        m_videoView->setPlayer(nullptr);
    m_videoView = nullptr;
    m_docView = nullptr;
}

} // namespace platform
