#pragma once

#include "platform/net/HttpClient.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

namespace platform {

class MediaPlayer;
class VideoView;
class VodDocumentView;

// What a viewer gives to enter a live room.
struct LiveJoinParam
{
    enum ServiceType { Webcast = 0, Training = 1 };

    QString domain;
    int serviceType = Webcast;
    QString roomNumber;
    QString nickName;
    QString watchPassword;
    bool oldVersion = true;
};

// A person in the room as the service names them.
struct LiveUserInfo
{
    QString userId;
    QString name;
    int role = 0;
};

struct LiveChatMessage
{
    LiveUserInfo sender;
    QString text;
    int chatType = 0;
};

// What the room tells its viewer, on the main thread.
class LivePlayerDelegate
{
public:
    virtual ~LivePlayerDelegate() = default;
    // 6 joined, 11 not started, 12 full; anything else is a failure (see below).
    virtual void onJoinResult(int result) {}
    virtual void onWillReconnect() {}
    virtual void onWillBuffer() {}
    virtual void onUserJoin(const LiveUserInfo &user) {}
    virtual void onUserLeave(const LiveUserInfo &user) {}
    virtual void onChatMessage(const LiveChatMessage &message) {}
    virtual void onOnlineNumber(int count) {}
    virtual void onDocumentPage(int index) {}
    // The viewer is out of the room: the lesson ended (kReasonEnded).
    virtual void onSelfLeave(int reason) {}
    // The service dropped lines of the room the viewer fell behind on: how
    // many, or 0 when it gave no believable number.
    virtual void onMessagesDropped(int count) {}
};

// The broadcast service's live player: joins a room of the service (the live
// server's "kestrel_roomJoin.action"), plays the room's broadcast on the
// app's media engine into the video view, shows the document page the
// lecturer turns to in the document view, and passes on the room's events.
// A cut event stream or a failing broadcast makes it rejoin by itself
// (onWillReconnect, then a new join result); a room too full for the
// viewer's stream reports kResultFull and asks again later; so does a
// stream that falls silent (kEventSilenceMs). Rejoins wait
// 1 s, then twice as long each time up to 30 s, until a stream brings a
// line; a rejoin that finds no way through (no answer, a throttle's 429) is
// tried again after the next wait, or after the pause the service asks for
// when that is longer, for as long as the viewer stays in the room. Only a
// rejoin the room refuses for good (no room, wrong password, not on air)
// ends the tries, with its join result. Main thread only.
class LivePlayerManager final : public QObject
{
    Q_OBJECT

public:
    static constexpr int kResultJoined = 6;
    static constexpr int kResultNotStarted = 11;
    static constexpr int kResultFull = 12;
    static constexpr int kResultNoRoom = 0;
    static constexpr int kResultWrongPassword = 4;
    static constexpr int kResultUnreachable = -1; // no answer, or one that could not be read
    static constexpr int kReasonEnded = 1;
    static constexpr int kFirstRejoinDelayMs = 1000;
    static constexpr int kMaxRejoinDelayMs = 30000;
    // The longest pause a service's "Retry-After" is taken at.
    static constexpr int kMaxRetryAfterSeconds = 300;
    // The service writes to every event stream at least every 5 s (a blank
    // keep-alive line in a quiet room); a stream silent this long is dead (a
    // service that hangs, a path dropped without a word) and is rejoined.
    static constexpr int kEventSilenceMs = 15000;

    static inline const QString kJoinAction = QStringLiteral("kestrel_roomJoin.action");
    // Longest text a chat line or a name may carry, in UTF-16 units.
    static constexpr int kMaxChatText = 500;
    static constexpr int kMaxName = 64;

    // Where the service answers (the live server's base); set once at start.
    static void setServiceBase(const QUrl &base);
    [[nodiscard]] static QUrl serviceBase();

    explicit LivePlayerManager(QObject *parent = nullptr);
    ~LivePlayerManager() override;

    // Not owned; cleared by invalidate().
    void setDelegate(LivePlayerDelegate *delegate) { m_delegate = delegate; }
    [[nodiscard]] LivePlayerDelegate *delegate() const { return m_delegate; }
    void setVideoView(VideoView *view);
    void setDocView(VodDocumentView *view);

    void join(const LiveJoinParam &param);
    [[nodiscard]] bool isJoined() const { return !m_token.isEmpty(); }
    [[nodiscard]] LiveUserInfo selfInfo() const { return m_self; }
    void setSelfInfo(const LiveUserInfo &info) { m_self = info; }
    // How a line chatToAll sent fared, once the service answered: nothing
    // when the room took it, else why not (code kChatTooFast when the room
    // wants the viewer to slow down). Main thread; never after the manager
    // is gone or invalidated.
    using ChatSent = std::function<void(const std::optional<Error> &refusal)>;
    static constexpr int kChatTooFast = 429;
    // False when not in a room or the text is empty or too long; the service
    // names the sender itself.
    bool chatToAll(const LiveChatMessage &message, ChatSent sent = {});
    // Leaves the room; true when accepted (always, once invalidated or never joined).
    bool leave();
    // Stops playing and forgets the delegate and the views.
    void invalidate();

    [[nodiscard]] MediaPlayer *media() const { return m_media; }
    [[nodiscard]] QStringList documents() const;
    [[nodiscard]] int currentPage() const { return m_page; }
    // How long the next rejoin waits, in ms.
    [[nodiscard]] int rejoinDelayMs() const { return m_rejoinDelayMs; }

private:
    void sendJoin();
    void joined(const QJsonObject &reply);
    void openEvents();
    void readEvents(int limit);
    void handleEvent(const QJsonObject &event);
    void streamLost();
    // No sooner than `atLeastMs` (a pause the service asked for).
    void rejoinLater(int atLeastMs = 0);
    void closeStream();
    [[nodiscard]] bool isServiceUrl(const QUrl &url) const;

    MediaPlayer *const m_media;
    QPointer<VideoView> m_videoView;
    QPointer<VodDocumentView> m_docView;
    LivePlayerDelegate *m_delegate = nullptr;
    std::optional<LiveJoinParam> m_param;
    LiveUserInfo m_self;
    QString m_token;
    QUrl m_events;
    QUrl m_chat;
    QUrl m_leave;
    QUrl m_video;
    QList<QUrl> m_docs;
    int m_page = -1;
    HttpClient::Task m_stream;
    QByteArray m_pending;
    int m_generation = 0;
    int m_rejoinDelayMs = kFirstRejoinDelayMs;
    bool m_readScheduled = false;
    bool m_rejoining = false; // the room was lost: failures to get back in are tried again
    bool m_invalidated = false;
    bool m_ended = false;
};

} // namespace platform
