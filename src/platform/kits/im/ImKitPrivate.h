#pragma once

// The inside of the messaging kit, shared by its sources, one for each part
// of the work: ImKit.cpp (the kit itself, requests and replies),
// ImKitSession.cpp (connection, sign-in, settings kept on the server),
// ImKitRoster.cpp (buddies), ImKitMessages.cpp (one-to-one messages and
// conversations), ImKitGroups.cpp (family groups), ImKitChatrooms.cpp (open
// chat rooms) and ImKitAttachments.cpp (uploads and downloads). Nothing
// outside the kit includes it.
#include "platform/foundation/Sandbox.h"
#include "platform/kits/im/ImKit.h"
#include "platform/kits/im/XmlNode.h"
#include "platform/kits/im/XmppConnection.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <limits>
#include <memory>
#include <optional>

class QTimer;
class QUrl;

namespace platform {

class ImStore;

namespace imkit {

inline const QString kNsPayload = QStringLiteral("urn:orbitcampus:im:0");
inline const QString kNsGroups = QStringLiteral("urn:orbitcampus:im:groups");
inline const QString kNsSettings = QStringLiteral("urn:orbitcampus:im:settings");
inline const QString kNsPrivate = QStringLiteral("jabber:iq:private");
inline const QString kNsRoster = QStringLiteral("jabber:iq:roster");
inline const QString kNsPing = QStringLiteral("urn:xmpp:ping");
inline const QString kNsMuc = QStringLiteral("http://jabber.org/protocol/muc");
inline const QString kNsMucUser = QStringLiteral("http://jabber.org/protocol/muc#user");
inline const QString kNsMucAdmin = QStringLiteral("http://jabber.org/protocol/muc#admin");
inline const QString kNsDiscoInfo = QStringLiteral("http://jabber.org/protocol/disco#info");
inline const QString kNsUpload = QStringLiteral("urn:xmpp:http:upload:0");
inline const QString kNsDelay = QStringLiteral("urn:xmpp:delay");
inline const QString kNsArchive = QStringLiteral("urn:xmpp:mam:2");
inline const QString kNsPaging = QStringLiteral("http://jabber.org/protocol/rsm");
inline const QString kNsForward = QStringLiteral("urn:xmpp:forward:0");
inline const QString kNsStanzaId = QStringLiteral("urn:xmpp:sid:0");
inline const QString kNsTime = QStringLiteral("urn:xmpp:time");
inline const QString kResource = QStringLiteral("orbitcampus");
inline const QString kAutoLoginService = QStringLiteral("orbitcampus.imkit.autologin");
inline const QString kAutoLoginAccount = QStringLiteral("last");

inline constexpr int kIqTimeoutMs = 15000;
inline constexpr int kLoginTimeoutMs = 15000;
inline constexpr int kReconnectFirstMs = 500;
inline constexpr int kReconnectMaxMs = 2000;
inline constexpr qint64 kMaxAttachmentBytes = 20 * 1024 * 1024;
// Under the 256 KiB a server takes in one stanza from a client (Prosody's
// default), with room for what it adds on the way.
inline constexpr qint64 kMaxStanzaBytes = 240 * 1024;
inline constexpr int kThumbnailSide = 200;
inline constexpr int kProbeTimeoutMs = 3000;
inline constexpr int kCloseTimeoutMs = 3000;
inline constexpr int kAttemptTimeoutMs = 5000;
inline constexpr int kGroupJoinWaitMs = 3000;
// What the server hands over in one page of an archive at most.
inline constexpr int kArchivePage = 50;
// The pages one catching up reads at most: the rest waits for the next
// sign-in, which goes on from where this one stopped.
inline constexpr int kArchiveMaxPages = 100;
// How far before the newest one-to-one line held a store without a mark in
// the account's archive starts catching up: the phone's idea of the
// server's time may be that much off; what comes twice is kept once.
inline constexpr qint64 kOwnArchiveSlackMs = 10 * 60 * 1000;
// The lines of a room shown on first joining it.
inline constexpr int kFirstLines = 20;

inline Error kitError(int code, const QString &text)
{
    return Error{text, code, {}};
}

inline QString nodeOf(const QString &jid)
{
    const int at = jid.indexOf(QLatin1Char('@'));
    return at < 0 ? QString() : jid.left(at);
}

inline QString bareOf(const QString &jid)
{
    const int slash = jid.indexOf(QLatin1Char('/'));
    return slash < 0 ? jid : jid.left(slash);
}

inline QString resourceOf(const QString &jid)
{
    const int slash = jid.indexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : jid.mid(slash + 1);
}

// Account names and group ids are case-insensitive on the server; the kit
// keeps them in lower case.
inline QString normalized(const QString &name)
{
    return name.trimmed().toLower();
}

// What an account name or group id may hold: it becomes part of an address
// and of a folder name.
inline bool isSafeName(const QString &name)
{
    if (name.isEmpty() || name.size() > 64)
        return false;
    for (const QChar c : name) {
        if (!(c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-') || c == QLatin1Char('.')))
            return false;
    }
    return name != QLatin1String(".") && name != QLatin1String("..");
}

inline QString summaryOf(const ImMessageBody &body)
{
    switch (body.type) {
    case ImBodyType::Text: return body.text;
    case ImBodyType::Image: return QStringLiteral("[image]");
    case ImBodyType::Voice: return QStringLiteral("[voice]");
    case ImBodyType::Location: return QStringLiteral("[location]");
    case ImBodyType::Video: return QStringLiteral("[video]");
    case ImBodyType::File: return QStringLiteral("[file]");
    case ImBodyType::Command: return QString();
    }
    return {};
}

inline QString extensionOf(ImBodyType type)
{
    switch (type) {
    case ImBodyType::Image: return QStringLiteral("jpg");
    case ImBodyType::Voice: return QStringLiteral("amr");
    case ImBodyType::Video: return QStringLiteral("mp4");
    default: return QStringLiteral("bin");
    }
}

inline QString contentTypeOf(ImBodyType type)
{
    switch (type) {
    case ImBodyType::Image: return QStringLiteral("image/jpeg");
    case ImBodyType::Voice: return QStringLiteral("audio/amr");
    case ImBodyType::Video: return QStringLiteral("video/mp4");
    default: return QStringLiteral("application/octet-stream");
    }
}

inline int conversationTypeOf(ImMessageType type)
{
    return int(type); // the same numbers: 0 chat, 1 group, 2 chat room
}

} // namespace imkit

using namespace imkit;

struct ImKit::Private
{
    enum class State { LoggedOut, LoggingIn, LoggedIn };

    struct PendingIq
    {
        std::function<void(const XmlNode &, const std::optional<Error> &)> handler;
        QTimer *timer = nullptr;
        QString to; // only this address (or, for the account's own server, the server) may answer
    };

    struct Room
    {
        bool isChatroom = false;
        bool joined = false;
        QString affiliation;
        QHash<QString, QString> realNameByNick; // what the server told about each occupant
        QSet<QString> present;                  // the others in the room now, by nick
        Completion joinCompletion;
        Completion leaveCompletion;
        QList<ImMessagePtr> waiting; // sent before the join was answered
        bool catchingUp = false;     // paging through the archive: live lines do not move the mark
    };

    ImKit *q = nullptr;
    QString rootFolder;
    Server server;
    QString appKey;
    QString apnsCertName;
    bool autoLogin = false;
    bool awaitingKeychain = false;
    bool autoFetchBuddyList = false;
    QByteArray deviceToken;

    XmppConnection *connection = nullptr;
    State state = State::LoggedOut;
    bool connected = false;
    bool reconnecting = false;
    int reconnectDelay = kReconnectFirstMs;
    QTimer *reconnectTimer = nullptr;
    QTimer *loginTimer = nullptr;
    QString username;
    QString password; // in memory only, for reconnecting
    QString boundJid;
    LoginCompletion loginCompletion;
    bool loginIsAuto = false;
    std::function<void()> afterClose; // a log-off waiting for the server to close the stream

    std::shared_ptr<ImStore> store;
    QList<ImChatManagerDelegate *> delegates;
    QHash<QString, PendingIq> pendingIqs;
    QSet<QString> fileOrigins;                       // where the upload service's files are fetched
    QList<std::function<void()>> waitingForFileService; // downloads waiting to learn that
    QHash<QString, ImMessagePtr> inFlight;   // sent, not yet confirmed by the server
    QSet<QString> sentCommandIds;            // commands echo back from rooms
    QHash<QString, Room> rooms;
    struct ArchiveQuery
    {
        QString key; // a room's id, or the account's own archive (ownArchiveKey)
        int lines = 0; // taken from this page so far
    };
    QHash<QString, ArchiveQuery> archiveQueries; // each archive query under way, by the query's id
    // Paging through the account's own archive (one-to-one lines): live
    // lines do not move its mark meanwhile. Set from the sign-in on, until
    // the server has said whether it keeps one.
    bool ownCatchingUp = false;
    QList<ImBuddy> buddies;
    QSet<QString> blockedGroups;
    QSet<QString> ignoredGroups;
    PushOptions pushOptions;
    bool collectingOffline = false;
    QList<ImMessagePtr> offlineMessages;
    bool unreadChangeQueued = false; // told on the next turn
    bool unreadChangeTimed = false;  // told when the frame is over
    QElapsedTimer unreadTold;        // since the listeners were last told
    QStringList unreadChangedChatters; // in the order they changed, each once

    // A line the store could not keep yet: offered again until it is, and
    // told to nobody before. A room's archive mark waits for its lines.
    struct Unstored
    {
        ImMessagePtr message;
        QString sentId;
        QString roomKey;
        bool stampedByServer = false;
    };
    QList<Unstored> unstored;
    // What the server handed over after a line that waits is handled only
    // once that line is kept: run then, in order.
    QList<std::function<void()>> afterUnstored;
    bool storeFull = false; // its commits fail: nothing more is kept until they succeed
    QHash<QString, QString> heldMarks; // by room: the mark its unstored lines hold back
    // How far the server's clock is ahead of the phone's (ms), as far as its
    // answers and stamps tell: at least the first, at most the second.
    qint64 serverAheadAtLeast = std::numeric_limits<qint64>::min();
    qint64 serverAheadAtMost = std::numeric_limits<qint64>::max();
    QHash<QString, qint64> newestTime; // by conversation: the latest time of a line it took this session
    bool unstoredRetryQueued = false;
    int unstoredRetryMs = 0;

    // --- plumbing -----------------------------------------------------------
    static QString newId(const char *prefix);
    QString jidOf(const QString &name) const { return name + QLatin1Char('@') + server.domain; }
    QString roomJidOf(const QString &id) const { return id + QStringLiteral("@conference.") + server.domain; }
    QString conferenceDomain() const { return QStringLiteral("conference.") + server.domain; }
    QString uploadDomain() const { return QStringLiteral("upload.") + server.domain; }
    QString accountFolder() const { return QDir(rootFolder).filePath(Sandbox::safeFileName(username)); }
    QString filesFolder() const { return QDir(accountFolder()).filePath(QStringLiteral("files")); }

    template <typename Fn>
    void notify(Fn fn)
    {
        // A delegate may remove itself (or another) while being told.
        const auto snapshot = delegates;
        for (auto *delegate : snapshot) {
            if (delegates.contains(delegate))
                fn(delegate);
        }
    }

    void sendIq(XmlNode iq, std::function<void(const XmlNode &, const std::optional<Error> &)> handler);
    bool isAnswerFrom(const QString &target, const QString &from) const;
    void onIqReply(const XmlNode &reply);
    void finishIq(const QString &id, const XmlNode &reply, const std::optional<Error> &error);
    void failAllIqs();
    static std::optional<Error> iqError(const XmlNode &reply);
    static XmlNode iq(const QString &type, const QString &to = {});

    // --- session ------------------------------------------------------------
    void openStream();
    void completeLogin(const std::optional<Error> &error);
    QVariantMap loginInfo() const;
    void onOpened(const QString &jid);
    void onEnded(XmppConnection::End end);
    void scheduleReconnect();
    void endSession();
    void failInFlight();
    void announcePresence();
    void rememberForAutoLogin();

    // --- settings kept on the server (private storage) ----------------------
    void fetchSettings(Completion done);
    void saveSettings(Completion done, bool withDevice = true);

    // --- buddies ------------------------------------------------------------
    void fetchRoster(std::function<void(const QList<ImBuddy> &, const std::optional<Error> &)> completion);
    void onRosterPush(const XmlNode &stanza);

    // --- groups and rooms ---------------------------------------------------
    void fetchGroups(std::function<void(const QList<ImGroup> &, const std::optional<Error> &)> completion);
    void joinMyGroups(std::function<void()> done);
    void sendJoin(const QString &id);
    void onRoomPresence(const XmlNode &stanza, const QString &roomId, const QString &nick);
    void fetchAffiliations(const QString &groupId, QStringList affiliations, QStringList collected, QString owner,
                           std::function<void(const QStringList &, const QString &, const std::optional<Error> &)> done);
    void setGroupBlocked(const QString &id, bool blocked, GroupCompletion completion);

    // --- chat rooms ---------------------------------------------------------
    void joinChatroom(const QString &id, Completion completion);
    // Everything an archive (a room's, or the account's own one-to-one
    // lines') holds after `after`, page by page; all it holds for an empty
    // `after` (from `start` on, where given); its last few lines for one
    // never read (none).
    void fetchArchive(const QString &key, const std::optional<QString> &after, const QDateTime &start = {},
                      int page = 0);
    void onArchived(const XmlNode &stanza, const XmlNode &result);
    static QString archiveIdOf(const XmlNode &stanza, const QString &roomJid);
    // The account's own archive keeps its mark beside the rooms': no room's
    // id holds an '@'.
    QString ownArchiveKey() const { return jidOf(username); }
    QString archiveJidOf(const QString &key) const { return key == ownArchiveKey() ? key : roomJidOf(key); }
    bool *catchingUpIn(const QString &key);
    // One-to-one lines the phone did not keep, from the account's archive
    // where the server keeps one.
    void catchUpOwnArchive();
    void onOwnArchived(const XmlNode &line, const XmlNode &forwarded, const QString &archiveId);
    XmlNode restamped(const XmlNode &line, const XmlNode &forwarded, const QString &by, const QString &archiveId) const;

    // --- messages -----------------------------------------------------------
    void finishSend(const ImMessagePtr &message, const std::optional<Error> &error);
    void finishSendLater(const ImMessagePtr &message, const Error &error);
    XmlNode messageStanza(const ImMessage &message) const;
    void transmit(const ImMessagePtr &message);
    void onConfirmed(const QStringList &ids);
    // Listeners recount once after the turn, however many messages it
    // brought, told which conversations changed. While messages keep
    // arriving (`arrival`), once a frame at most: a burst brings a turn's
    // worth every millisecond or two, and each recount laid the list and the
    // badge out again, far more often than a screen shows them.
    void unreadCountChanged(const QString &chatter, bool arrival = false);
    void tellUnreadChanged(bool timed);

    // --- attachments --------------------------------------------------------
    void uploadAttachments(const ImMessagePtr &message, int index, bool thumbnailDone);
    bool prepareAttachment(ImMessage &message, int index);
    void requestSlot(const QString &fileName, qint64 size, const QString &contentType,
                     std::function<void(const XmlNode *, const XmlNode *, const std::optional<Error> &)> done);
    static bool isWebAddress(const QUrl &url);
    static QString originOf(const QUrl &url);
    void withFileService(std::function<void()> then);
    void upload(const QString &path, const QString &contentType,
                std::function<void(const QString &, const std::optional<Error> &)> done);
    void download(const ImMessagePtr &message, bool thumbnail, Completion completion);
    void fetchAttachment(const ImMessagePtr &message, bool thumbnail, const QUrl &url, Completion completion);

    // --- the server's clock -------------------------------------------------
    void askServerTime();
    // A stamp the server put on something it kept, taken at the phone's `phoneMs`.
    void learnServerStamp(qint64 stampMs, qint64 phoneMs);
    // Now by the server's clock as far as the phone knows it.
    [[nodiscard]] qint64 serverNow() const;
    // The time of a line the server stamped `stampMs`: its stamps count
    // whole seconds, and a line it stamped was said before any line taken
    // live later in that second, yet after those taken live before it came.
    [[nodiscard]] qint64 stampedTime(const QString &chatter, qint64 stampMs);
    // The time of a line that comes or goes now in `chatter`: never before
    // the lines it already took, which came or went before it.
    qint64 placeNow(const QString &chatter);
    void tookLineAt(const QString &chatter, qint64 ms);

    // --- what arrives -------------------------------------------------------
    static const XmlNode *delayFromServer(const XmlNode &stanza, const QString &stamper);
    // `vouchedSender`: the account the server named for a room's line it kept.
    void onMessage(const XmlNode &stanza, const QString &vouchedSender = {});
    void takeMessage(const XmlNode &stanza, const QString &vouchedSender);
    // Stores a line that came and tells the listeners once it is in the store's file.
    void keep(const Unstored &line);
    bool tryToStore(const Unstored &line);
    // Runs `then` once every line taken so far is in the store's file: what
    // lets the server count a stanza as handled.
    void whenKept(std::function<void()> then);
    void keepUnstoredLater();
    // Where the next catching up of a room starts, once nothing before it waits to be stored.
    void advanceMark(const QString &roomId, const QString &archiveId);
    void onPresence(const XmlNode &stanza);
    void onStanza(const XmlNode &stanza);
    ImConversationPtr makeConversation(const QString &chatter, int type);
};

} // namespace platform
