#include "platform/kits/im/ImKit.h"

#include "platform/foundation/Arguments.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/Sandbox.h"
#include "platform/kits/im/ImStore.h"
#include "platform/kits/im/XmppConnection.h"
#include "platform/net/HttpClient.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRandomGenerator>
#include <QSet>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUuid>

namespace platform {

namespace {

const QString kNsPayload = QStringLiteral("urn:orbitcampus:im:0");
const QString kNsGroups = QStringLiteral("urn:orbitcampus:im:groups");
const QString kNsSettings = QStringLiteral("urn:orbitcampus:im:settings");
const QString kNsPrivate = QStringLiteral("jabber:iq:private");
const QString kNsRoster = QStringLiteral("jabber:iq:roster");
const QString kNsPing = QStringLiteral("urn:xmpp:ping");
const QString kNsMuc = QStringLiteral("http://jabber.org/protocol/muc");
const QString kNsMucUser = QStringLiteral("http://jabber.org/protocol/muc#user");
const QString kNsMucAdmin = QStringLiteral("http://jabber.org/protocol/muc#admin");
const QString kNsDiscoInfo = QStringLiteral("http://jabber.org/protocol/disco#info");
const QString kNsUpload = QStringLiteral("urn:xmpp:http:upload:0");
const QString kNsDelay = QStringLiteral("urn:xmpp:delay");
const QString kResource = QStringLiteral("orbitcampus");
const QString kAutoLoginService = QStringLiteral("orbitcampus.imkit.autologin");
const QString kAutoLoginAccount = QStringLiteral("last");

constexpr int kIqTimeoutMs = 15000;
constexpr int kLoginTimeoutMs = 15000;
constexpr int kReconnectFirstMs = 500;
constexpr int kReconnectMaxMs = 2000;
constexpr qint64 kMaxAttachmentBytes = 20 * 1024 * 1024;
// Under the 256 KiB a server takes in one stanza from a client (Prosody's
// default), with room for what it adds on the way.
constexpr qint64 kMaxStanzaBytes = 240 * 1024;
constexpr int kThumbnailSide = 200;
constexpr int kProbeTimeoutMs = 3000;
constexpr int kCloseTimeoutMs = 3000;
constexpr int kAttemptTimeoutMs = 5000;
constexpr int kGroupJoinWaitMs = 3000;

Error kitError(int code, const QString &text)
{
    return Error{text, code, {}};
}

QString nodeOf(const QString &jid)
{
    const int at = jid.indexOf(QLatin1Char('@'));
    return at < 0 ? QString() : jid.left(at);
}

QString bareOf(const QString &jid)
{
    const int slash = jid.indexOf(QLatin1Char('/'));
    return slash < 0 ? jid : jid.left(slash);
}

QString resourceOf(const QString &jid)
{
    const int slash = jid.indexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : jid.mid(slash + 1);
}

// Account names and group ids are case-insensitive on the server; the kit
// keeps them in lower case.
QString normalized(const QString &name)
{
    return name.trimmed().toLower();
}

// What an account name or group id may hold: it becomes part of an address
// and of a folder name.
bool isSafeName(const QString &name)
{
    if (name.isEmpty() || name.size() > 64)
        return false;
    for (const QChar c : name) {
        if (!(c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-') || c == QLatin1Char('.')))
            return false;
    }
    return name != QLatin1String(".") && name != QLatin1String("..");
}

QString summaryOf(const ImMessageBody &body)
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

QString extensionOf(ImBodyType type)
{
    switch (type) {
    case ImBodyType::Image: return QStringLiteral("jpg");
    case ImBodyType::Voice: return QStringLiteral("amr");
    case ImBodyType::Video: return QStringLiteral("mp4");
    default: return QStringLiteral("bin");
    }
}

QString contentTypeOf(ImBodyType type)
{
    switch (type) {
    case ImBodyType::Image: return QStringLiteral("image/jpeg");
    case ImBodyType::Voice: return QStringLiteral("audio/amr");
    case ImBodyType::Video: return QStringLiteral("video/mp4");
    default: return QStringLiteral("application/octet-stream");
    }
}

int conversationTypeOf(ImMessageType type)
{
    return int(type); // the same numbers: 0 chat, 1 group, 2 chat room
}

} // namespace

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
    };

    ImKit *q = nullptr;
    QString rootFolder;
    Server server;
    QString appKey;
    QString apnsCertName;
    bool autoLogin = false;
    bool autoFetchBuddyList = false;
    QByteArray deviceToken;

    XmppConnection *connection = nullptr;
    QNetworkAccessManager *network = nullptr;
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
    QList<ImBuddy> buddies;
    QSet<QString> blockedGroups;
    QSet<QString> ignoredGroups;
    PushOptions pushOptions;
    bool collectingOffline = false;
    QList<ImMessagePtr> offlineMessages;

    // --- plumbing -----------------------------------------------------------

    // Not guessable: anyone on the server can send us a reply with an id of their choosing.
    static QString newId(const char *prefix)
    {
        return QStringLiteral("%1-%2").arg(QLatin1String(prefix),
                                           QString::number(QRandomGenerator::system()->generate64(), 16));
    }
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

    void sendIq(XmlNode iq, std::function<void(const XmlNode &, const std::optional<Error> &)> handler)
    {
        const QString id = newId("iq");
        iq.attributes.insert(QStringLiteral("id"), id);
        if (!connection->isOpen()) {
            QPointer<ImKit> self(q);
            dispatchMain([self, handler] {
                if (self)
                    handler(XmlNode(), kitError(ImErrorCode::kNotLoggedIn, QStringLiteral("not connected")));
            });
            return;
        }
        auto *timer = new QTimer(q);
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, q, [this, id] {
            finishIq(id, XmlNode(), kitError(ImErrorCode::kServerTimeout, QStringLiteral("no answer")));
        });
        timer->start(kIqTimeoutMs);
        pendingIqs.insert(id, PendingIq{std::move(handler), timer, iq.attribute(QStringLiteral("to"))});
        connection->send(iq);
    }

    // A reply counts only from the address the request went to. The account's
    // own server answers for the account (no "to") and for itself, with its
    // own address, the account's bare address or no "from" at all.
    bool isAnswerFrom(const QString &target, const QString &from) const
    {
        const QString own = jidOf(username).toLower();
        const auto isServer = [&](const QString &jid) {
            const QString j = jid.toLower();
            return j.isEmpty() || j == own || j == server.domain.toLower();
        };
        if (isServer(target))
            return isServer(from);
        return from.compare(target, Qt::CaseInsensitive) == 0;
    }

    void onIqReply(const XmlNode &reply)
    {
        const QString id = reply.attribute(QStringLiteral("id"));
        const auto pending = pendingIqs.constFind(id);
        if (pending == pendingIqs.cend() || !isAnswerFrom(pending->to, reply.attribute(QStringLiteral("from"))))
            return;
        finishIq(id, reply, std::nullopt);
    }

    void finishIq(const QString &id, const XmlNode &reply, const std::optional<Error> &error)
    {
        auto pending = pendingIqs.take(id);
        if (!pending.handler)
            return;
        pending.timer->deleteLater();
        pending.handler(reply, error);
    }

    void failAllIqs()
    {
        const auto ids = pendingIqs.keys();
        for (const auto &id : ids)
            finishIq(id, XmlNode(), kitError(ImErrorCode::kServerNotReachable, QStringLiteral("connection lost")));
    }

    static std::optional<Error> iqError(const XmlNode &reply)
    {
        if (reply.attribute(QStringLiteral("type")) != QLatin1String("error"))
            return std::nullopt;
        const auto *error = reply.child(QStringLiteral("error"));
        if (error && (error->child(QStringLiteral("item-not-found")) || error->child(QStringLiteral("recipient-unavailable"))
                      || error->child(QStringLiteral("service-unavailable"))))
            return kitError(ImErrorCode::kNotFound, QStringLiteral("not found"));
        if (error && (error->child(QStringLiteral("forbidden")) || error->child(QStringLiteral("not-allowed"))
                      || error->child(QStringLiteral("registration-required"))))
            return kitError(ImErrorCode::kNotFound, QStringLiteral("not a member"));
        return kitError(ImErrorCode::kFailure, QStringLiteral("refused by the server"));
    }

    static XmlNode iq(const QString &type, const QString &to = {})
    {
        XmlNode node(QStringLiteral("iq"), {{QStringLiteral("type"), type}});
        if (!to.isEmpty())
            node.attributes.insert(QStringLiteral("to"), to);
        return node;
    }

    // --- session ------------------------------------------------------------

    void openStream()
    {
        connection->open(server.host, server.port, jidOf(username) + QLatin1Char('/') + kResource, password);
    }

    void completeLogin(const std::optional<Error> &error)
    {
        if (loginTimer)
            loginTimer->stop();
        auto completion = std::move(loginCompletion);
        loginCompletion = nullptr;
        const QVariantMap info = error ? QVariantMap() : loginInfo();
        const bool isAuto = loginIsAuto;
        loginIsAuto = false;
        if (error) {
            state = State::LoggedOut;
            password.clear();
            if (connection->isOpen())
                connection->close();
        }
        if (completion)
            completion(info, error);
        notify([&](ImChatManagerDelegate *d) {
            if (isAuto)
                d->didAutoLoginWithInfo(info, error);
            else
                d->didLoginWithInfo(info, error);
        });
    }

    QVariantMap loginInfo() const
    {
        if (state != State::LoggedIn)
            return {};
        return {{QStringLiteral("username"), username}, {QStringLiteral("resource"), kResource}};
    }

    void onOpened(const QString &jid)
    {
        boundJid = jid;
        if (state == State::LoggingIn) {
            QDir().mkpath(filesFolder());
            QFile::setPermissions(accountFolder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            auto opened = std::make_shared<ImStore>();
            if (!opened->open(QDir(accountFolder()).filePath(QStringLiteral("im.sqlite")))) {
                completeLogin(kitError(ImErrorCode::kFailure, QStringLiteral("cannot open the message store")));
                return;
            }
            store = opened;
        }
        connected = true;
        reconnectTimer->stop();
        reconnectDelay = kReconnectFirstMs;
        // Settings first: a blocked group must not slip through before they are known.
        fetchSettings([this](const std::optional<Error> &) {
            announcePresence();
            if (autoFetchBuddyList)
                fetchRoster(nullptr);
            if (!deviceToken.isEmpty())
                saveSettings([this](const std::optional<Error> &error) {
                    notify([&](ImChatManagerDelegate *d) { d->didBindDeviceWithError(error); });
                });
            if (state == State::LoggedIn) {
                // Back after a break; the groups are joined again behind it.
                notify([](ImChatManagerDelegate *d) { d->didConnectionStateChanged(0); });
                joinMyGroups([] {});
                return;
            }
            // Signed in means in every group too: nothing said there is missed.
            // A group that does not answer holds the login back for a while only.
            auto finished = std::make_shared<bool>(false);
            const auto finish = [this, finished] {
                if (std::exchange(*finished, true) || state != State::LoggingIn)
                    return;
                state = State::LoggedIn;
                rememberForAutoLogin();
                completeLogin(std::nullopt);
            };
            QTimer::singleShot(kGroupJoinWaitMs, q, finish);
            joinMyGroups(finish);
        });
    }

    void onEnded(XmppConnection::End end)
    {
        if (auto after = std::exchange(afterClose, nullptr))
            after();
        const bool wasConnected = connected;
        connected = false;
        failAllIqs();
        failInFlight();
        const auto lost = kitError(ImErrorCode::kServerNotReachable, QStringLiteral("connection lost"));
        for (auto &room : rooms) {
            room.joined = false;
            room.realNameByNick.clear();
            for (const auto &message : std::exchange(room.waiting, {}))
                finishSend(message, lost);
            if (auto completion = std::exchange(room.joinCompletion, nullptr))
                completion(lost);
        }
        if (state == State::LoggingIn) {
            // The client library reports a refused login and a closed port alike;
            // a plain connection attempt tells them apart.
            auto *probe = new QTcpSocket(q);
            const auto settle = [this, probe](bool reachable) {
                if (probe->property("settled").toBool())
                    return;
                probe->setProperty("settled", true);
                probe->abort();
                probe->deleteLater();
                if (state != State::LoggingIn)
                    return;
                completeLogin(reachable ? kitError(ImErrorCode::kAuthenticationFailure, QStringLiteral("authentication failed"))
                                        : kitError(ImErrorCode::kServerNotReachable, QStringLiteral("server not reachable")));
            };
            QObject::connect(probe, &QTcpSocket::connected, probe, [settle] { settle(true); });
            QObject::connect(probe, &QTcpSocket::errorOccurred, probe, [settle] { settle(false); });
            QTimer::singleShot(kProbeTimeoutMs, probe, [settle] { settle(false); });
            probe->connectToHost(server.host, quint16(server.port));
            return;
        }
        if (state != State::LoggedIn)
            return;
        switch (end) {
        case XmppConnection::End::Closed:
            return;
        case XmppConnection::End::Conflict:
            endSession();
            notify([](ImChatManagerDelegate *d) { d->didConnectionStateChanged(1); });
            notify([](ImChatManagerDelegate *d) { d->didLoginFromOtherDevice(); });
            return;
        case XmppConnection::End::NotAuthorized:
            endSession();
            notify([](ImChatManagerDelegate *d) { d->didConnectionStateChanged(1); });
            notify([](ImChatManagerDelegate *d) { d->didRemovedFromServer(); });
            return;
        default:
            if (wasConnected)
                notify([](ImChatManagerDelegate *d) { d->didConnectionStateChanged(1); });
            scheduleReconnect();
            return;
        }
    }

    void scheduleReconnect()
    {
        reconnectTimer->start(reconnectDelay);
        reconnectDelay = qMin(reconnectDelay * 2, kReconnectMaxMs);
    }

    void endSession()
    {
        reconnectTimer->stop();
        state = State::LoggedOut;
        connected = false;
        password.clear();
        rooms.clear();
        buddies.clear();
        blockedGroups.clear();
        ignoredGroups.clear();
        inFlight.clear();
        if (store)
            store->close();
        store.reset();
    }

    void failInFlight()
    {
        const auto messages = std::exchange(inFlight, {});
        for (const auto &message : messages)
            finishSend(message, kitError(ImErrorCode::kServerNotReachable, QStringLiteral("connection lost")));
    }

    void announcePresence()
    {
        collectingOffline = true;
        offlineMessages.clear();
        notify([](ImChatManagerDelegate *d) { d->willReceiveOfflineMessages(); });
        connection->send(XmlNode(QStringLiteral("presence")));
        // The server hands over stored messages before it answers anything sent after the presence.
        XmlNode ping = iq(QStringLiteral("get"), server.domain);
        ping.add(XmlNode(QStringLiteral("ping"), {{QStringLiteral("xmlns"), kNsPing}}));
        sendIq(ping, [this](const XmlNode &, const std::optional<Error> &) {
            collectingOffline = false;
            const auto messages = std::move(offlineMessages);
            offlineMessages.clear();
            notify([&](ImChatManagerDelegate *d) { d->didFinishedReceiveOfflineMessages(messages); });
        });
    }

    void rememberForAutoLogin()
    {
        if (autoLogin)
            Keychain::setPassword(kAutoLoginService, kAutoLoginAccount, username + QLatin1Char('\n') + password);
        else
            Keychain::deletePassword(kAutoLoginService, kAutoLoginAccount);
    }

    // --- settings kept on the server (private storage) ----------------------

    void fetchSettings(Completion done)
    {
        XmlNode get = iq(QStringLiteral("get"));
        get.add(XmlNode(QStringLiteral("query"), {{QStringLiteral("xmlns"), kNsPrivate}}))
            .add(XmlNode(QStringLiteral("orbit"), {{QStringLiteral("xmlns"), kNsSettings}}));
        sendIq(get, [this, done](const XmlNode &reply, const std::optional<Error> &error) {
            blockedGroups.clear();
            ignoredGroups.clear();
            const auto *query = reply.child(QStringLiteral("query"), kNsPrivate);
            const auto *orbit = query ? query->child(QStringLiteral("orbit"), kNsSettings) : nullptr;
            if (orbit) {
                for (const auto &item : orbit->children) {
                    const QString id = normalized(item.attribute(QStringLiteral("id")));
                    if (item.name == QLatin1String("blocked") && !id.isEmpty())
                        blockedGroups.insert(id);
                    else if (item.name == QLatin1String("ignored") && !id.isEmpty())
                        ignoredGroups.insert(id);
                    else if (item.name == QLatin1String("push"))
                        pushOptions.displayStyle = item.attribute(QStringLiteral("displayStyle")).toInt();
                }
            }
            done(error ? error : iqError(reply));
        });
    }

    void saveSettings(Completion done, bool withDevice = true)
    {
        XmlNode set = iq(QStringLiteral("set"));
        auto &orbit = set.add(XmlNode(QStringLiteral("query"), {{QStringLiteral("xmlns"), kNsPrivate}}))
                          .add(XmlNode(QStringLiteral("orbit"), {{QStringLiteral("xmlns"), kNsSettings}}));
        for (const auto &id : blockedGroups)
            orbit.add(XmlNode(QStringLiteral("blocked"), {{QStringLiteral("id"), id}}));
        for (const auto &id : ignoredGroups)
            orbit.add(XmlNode(QStringLiteral("ignored"), {{QStringLiteral("id"), id}}));
        orbit.add(XmlNode(QStringLiteral("push"),
                          {{QStringLiteral("displayStyle"), QString::number(pushOptions.displayStyle)}}));
        if (withDevice && !deviceToken.isEmpty())
            orbit.add(XmlNode(QStringLiteral("device"), {{QStringLiteral("token"), QString::fromLatin1(deviceToken.toHex())}}));
        sendIq(set, [done](const XmlNode &reply, const std::optional<Error> &error) {
            if (done)
                done(error ? error : iqError(reply));
        });
    }

    // --- buddies ------------------------------------------------------------

    void fetchRoster(std::function<void(const QList<ImBuddy> &, const std::optional<Error> &)> completion)
    {
        XmlNode get = iq(QStringLiteral("get"));
        get.add(XmlNode(QStringLiteral("query"), {{QStringLiteral("xmlns"), kNsRoster}}));
        sendIq(get, [this, completion](const XmlNode &reply, const std::optional<Error> &transport) {
            const auto error = transport ? transport : iqError(reply);
            if (!error) {
                buddies.clear();
                if (const auto *query = reply.child(QStringLiteral("query"), kNsRoster)) {
                    for (const auto &item : query->children) {
                        const QString name = normalized(nodeOf(item.attribute(QStringLiteral("jid"))));
                        if (!name.isEmpty())
                            buddies.append(ImBuddy{name, item.attribute(QStringLiteral("subscription"))});
                    }
                }
            }
            const QList<ImBuddy> result = error ? QList<ImBuddy>() : buddies;
            if (completion)
                completion(result, error);
            notify([&](ImChatManagerDelegate *d) { d->didFetchedBuddyList(result, error); });
        });
    }

    void onRosterPush(const XmlNode &stanza)
    {
        // Only the server itself may change the list.
        const QString from = stanza.attribute(QStringLiteral("from"));
        if (!from.isEmpty() && bareOf(from) != jidOf(username))
            return;
        XmlNode result = iq(QStringLiteral("result"));
        result.attributes.insert(QStringLiteral("id"), stanza.attribute(QStringLiteral("id")));
        connection->send(result);
        QList<ImBuddy> added, removed;
        for (const auto &item : stanza.child(QStringLiteral("query"), kNsRoster)->children) {
            const QString name = normalized(nodeOf(item.attribute(QStringLiteral("jid"))));
            if (name.isEmpty())
                continue;
            const QString subscription = item.attribute(QStringLiteral("subscription"));
            const auto existing = std::find_if(buddies.begin(), buddies.end(),
                                               [&](const ImBuddy &b) { return b.username == name; });
            if (subscription == QLatin1String("remove")) {
                if (existing != buddies.end())
                    buddies.erase(existing);
                removed.append(ImBuddy{name, subscription});
            } else if (existing == buddies.end()) {
                buddies.append(ImBuddy{name, subscription});
                added.append(buddies.last());
            } else {
                existing->subscription = subscription;
            }
        }
        if (!added.isEmpty())
            notify([&](ImChatManagerDelegate *d) { d->didUpdateBuddyList(added, true); });
        if (!removed.isEmpty())
            notify([&](ImChatManagerDelegate *d) { d->didUpdateBuddyList(removed, false); });
    }

    // --- groups and rooms ---------------------------------------------------

    void fetchGroups(std::function<void(const QList<ImGroup> &, const std::optional<Error> &)> completion)
    {
        XmlNode get = iq(QStringLiteral("get"), conferenceDomain());
        get.add(XmlNode(QStringLiteral("query"), {{QStringLiteral("xmlns"), kNsGroups}}));
        sendIq(get, [this, completion](const XmlNode &reply, const std::optional<Error> &transport) {
            const auto error = transport ? transport : iqError(reply);
            QList<ImGroup> groups;
            if (!error) {
                if (const auto *query = reply.child(QStringLiteral("query"), kNsGroups)) {
                    for (const auto &item : query->children) {
                        const QString id = normalized(item.attribute(QStringLiteral("id")));
                        if (!isSafeName(id))
                            continue;
                        ImGroup group;
                        group.groupId = id;
                        group.groupSubject = item.attribute(QStringLiteral("name"));
                        group.isOwner = item.attribute(QStringLiteral("affiliation")) == QLatin1String("owner");
                        group.isBlocked = blockedGroups.contains(id);
                        auto &room = rooms[id];
                        room.affiliation = item.attribute(QStringLiteral("affiliation"));
                        groups.append(group);
                    }
                }
            }
            completion(groups, error);
        });
    }

    void joinMyGroups(std::function<void()> done)
    {
        // Rooms joined before a reconnect are joined again, chat rooms included.
        for (auto it = rooms.begin(); it != rooms.end(); ++it) {
            if (it->isChatroom && !it->joinCompletion)
                sendJoin(it.key());
        }
        fetchGroups([this, done](const QList<ImGroup> &groups, const std::optional<Error> &) {
            auto waiting = std::make_shared<int>(1);
            const auto oneDone = [waiting, done](const std::optional<Error> &) {
                if (--*waiting == 0)
                    done();
            };
            for (const auto &group : groups) {
                auto &room = rooms[group.groupId];
                if (room.joined || room.joinCompletion)
                    continue;
                ++*waiting;
                room.joinCompletion = oneDone;
                sendJoin(group.groupId);
            }
            oneDone(std::nullopt);
        });
    }

    void sendJoin(const QString &id)
    {
        XmlNode presence(QStringLiteral("presence"), {{QStringLiteral("to"), roomJidOf(id) + QLatin1Char('/') + username}});
        auto &x = presence.add(XmlNode(QStringLiteral("x"), {{QStringLiteral("xmlns"), kNsMuc}}));
        // What was said while this client was away, from the newest message it holds.
        qint64 since = 0;
        if (store) {
            if (const auto latest = store->latest(id))
                since = latest->timestamp;
        }
        XmlNode history(QStringLiteral("history"));
        if (since > 0)
            history.attributes.insert(QStringLiteral("since"),
                                      QDateTime::fromMSecsSinceEpoch(since, Qt::UTC).toString(Qt::ISODate));
        else
            history.attributes.insert(QStringLiteral("maxstanzas"), QStringLiteral("20"));
        x.add(history);
        connection->send(presence);
    }

    void onRoomPresence(const XmlNode &stanza, const QString &roomId, const QString &nick)
    {
        auto roomIt = rooms.find(roomId);
        if (roomIt == rooms.end())
            return;
        auto &room = *roomIt;
        const QString type = stanza.attribute(QStringLiteral("type"));
        if (type == QLatin1String("error")) {
            room.joined = false;
            for (const auto &message : std::exchange(room.waiting, {}))
                finishSend(message, kitError(ImErrorCode::kNotFound, QStringLiteral("not in the group")));
            if (auto completion = std::exchange(room.joinCompletion, nullptr))
                completion(iqError(stanza).value_or(kitError(ImErrorCode::kFailure, QStringLiteral("cannot join"))));
            if (room.isChatroom)
                rooms.remove(roomId);
            return;
        }
        const auto *x = stanza.child(QStringLiteral("x"), kNsMucUser);
        bool isSelf = false;
        QString realName;
        if (x) {
            for (const auto &c : x->children) {
                if (c.name == QLatin1String("status") && c.attribute(QStringLiteral("code")) == QLatin1String("110"))
                    isSelf = true;
                if (c.name == QLatin1String("item")) {
                    const QString real = bareOf(c.attribute(QStringLiteral("jid")));
                    if (real.endsWith(QLatin1Char('@') + server.domain))
                        realName = normalized(nodeOf(real));
                    if (isSelf || nick == username)
                        room.affiliation = c.attribute(QStringLiteral("affiliation"));
                }
            }
        }
        const bool other = !isSelf && nick != username;
        if (type == QLatin1String("unavailable")) {
            const QString who = room.realNameByNick.value(nick, nick);
            room.realNameByNick.remove(nick);
            if (other && room.present.remove(nick)) {
                const QString id = roomId;
                notify([&](ImChatManagerDelegate *d) { d->didOccupantLeaveRoom(id, who); });
                roomIt = rooms.find(roomId);
                if (roomIt == rooms.end())
                    return;
            }
            if (isSelf) {
                auto &current = *roomIt;
                current.joined = false;
                current.present.clear();
                if (auto completion = std::exchange(current.leaveCompletion, nullptr))
                    completion(std::nullopt);
                if (current.isChatroom)
                    rooms.remove(roomId);
            }
            return;
        }
        if (!realName.isEmpty())
            room.realNameByNick.insert(nick, realName);
        if (other && !room.present.contains(nick)) {
            room.present.insert(nick);
            const QString id = roomId;
            const QString who = realName.isEmpty() ? nick : realName;
            notify([&](ImChatManagerDelegate *d) { d->didOccupantJoinRoom(id, who); });
            roomIt = rooms.find(roomId);
            if (roomIt == rooms.end())
                return;
        }
        auto &current = *roomIt; // a listener above may have changed the rooms
        if (isSelf && !current.joined) {
            current.joined = true;
            const auto waiting = std::exchange(current.waiting, {});
            if (auto completion = std::exchange(current.joinCompletion, nullptr))
                completion(std::nullopt);
            for (const auto &message : waiting)
                transmit(message);
        }
    }

    void fetchAffiliations(const QString &groupId, QStringList affiliations, QStringList collected, QString owner,
                           std::function<void(const QStringList &, const QString &, const std::optional<Error> &)> done)
    {
        if (affiliations.isEmpty()) {
            done(collected, owner, std::nullopt);
            return;
        }
        const QString affiliation = affiliations.takeFirst();
        XmlNode get = iq(QStringLiteral("get"), roomJidOf(groupId));
        get.add(XmlNode(QStringLiteral("query"), {{QStringLiteral("xmlns"), kNsMucAdmin}}))
            .add(XmlNode(QStringLiteral("item"), {{QStringLiteral("affiliation"), affiliation}}));
        QPointer<ImKit> self(q);
        sendIq(get, [this, self, groupId, affiliations, collected, owner, affiliation,
                     done](const XmlNode &reply, const std::optional<Error> &transport) mutable {
            if (!self)
                return;
            const auto error = transport ? transport : iqError(reply);
            if (error) {
                done({}, {}, error);
                return;
            }
            if (const auto *query = reply.child(QStringLiteral("query"), kNsMucAdmin)) {
                for (const auto &item : query->children) {
                    const QString name = normalized(nodeOf(item.attribute(QStringLiteral("jid"))));
                    if (name.isEmpty() || collected.contains(name))
                        continue;
                    collected.append(name);
                    if (affiliation == QLatin1String("owner") && owner.isEmpty())
                        owner = name;
                }
            }
            fetchAffiliations(groupId, affiliations, collected, owner, done);
        });
    }

    // Blocking is kept with the account's settings on the server; the group's
    // owner may not block it.
    void setGroupBlocked(const QString &id, bool blocked, GroupCompletion completion)
    {
        QPointer<ImKit> self(q);
        fetchGroups([this, self, id, blocked, completion](const QList<ImGroup> &groups, const std::optional<Error> &error) {
            if (!self)
                return;
            if (error) {
                completion({}, error);
                return;
            }
            const auto it = std::find_if(groups.begin(), groups.end(), [&](const ImGroup &g) { return g.groupId == id; });
            if (it == groups.end()) {
                completion({}, kitError(ImErrorCode::kNotFound, QStringLiteral("no such group")));
                return;
            }
            ImGroup group = *it;
            if (group.isOwner) {
                completion(group, kitError(ImErrorCode::kGroupOwnerCannotBlock, QStringLiteral("the owner cannot block")));
                return;
            }
            const bool before = blockedGroups.contains(id);
            const auto apply = [this, id](bool value) {
                if (value)
                    blockedGroups.insert(id);
                else
                    blockedGroups.remove(id);
            };
            apply(blocked);
            saveSettings([this, self, apply, before, blocked, group, completion](const std::optional<Error> &saveError) mutable {
                if (saveError && self)
                    apply(before);
                group.isBlocked = saveError ? before : blocked;
                completion(group, saveError);
            });
        });
    }

    void joinChatroom(const QString &id, Completion completion)
    {
        auto &room = rooms[id];
        if (room.joined || room.joinCompletion) {
            completion(kitError(ImErrorCode::kAlreadyInChatroom, QStringLiteral("already in the room")));
            return;
        }
        room.isChatroom = true;
        room.joinCompletion = std::move(completion);
        sendJoin(id);
    }

    // --- messages -----------------------------------------------------------

    void finishSend(const ImMessagePtr &message, const std::optional<Error> &error)
    {
        message->deliveryState = error ? ImDeliveryState::Failed : ImDeliveryState::Delivered;
        if (store && message->firstBody() && message->firstBody()->type != ImBodyType::Command)
            store->save(*message, conversationTypeOf(message->messageType));
        notify([&](ImChatManagerDelegate *d) { d->didSendMessage(message, error); });
    }

    XmlNode messageStanza(const ImMessage &message) const
    {
        const bool toRoom = message.messageType != ImMessageType::Chat;
        XmlNode stanza(QStringLiteral("message"),
                       {{QStringLiteral("type"), toRoom ? QStringLiteral("groupchat") : QStringLiteral("chat")},
                        {QStringLiteral("to"), toRoom ? roomJidOf(message.to) : jidOf(message.to)},
                        {QStringLiteral("id"), message.messageId}});
        QJsonArray bodies;
        for (const auto &body : message.bodies) {
            auto wire = body.toWire();
            // A text travels once, in the <body> every client reads: twice, the
            // longest text the input takes would pass the server's stanza limit.
            if (bodies.isEmpty() && body.type == ImBodyType::Text)
                wire.remove(QStringLiteral("text"));
            bodies.append(wire);
        }
        QJsonObject payload{{QStringLiteral("bodies"), bodies},
                            {QStringLiteral("mt"), int(message.messageType)},
                            {QStringLiteral("ts"), double(message.timestamp)}};
        if (message.isEncrypted)
            payload.insert(QStringLiteral("enc"), true);
        if (!message.ext.isEmpty())
            payload.insert(QStringLiteral("ext"), QJsonObject::fromVariantMap(message.ext));
        const QString summary = message.firstBody() ? summaryOf(*message.firstBody()) : QString();
        if (!summary.isEmpty()) {
            XmlNode body(QStringLiteral("body"));
            body.text = summary;
            stanza.add(body);
        }
        XmlNode orbit(QStringLiteral("orbit"), {{QStringLiteral("xmlns"), kNsPayload}});
        orbit.text = QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact));
        stanza.add(orbit);
        return stanza;
    }

    void transmit(const ImMessagePtr &message)
    {
        if (!connected) {
            finishSend(message, kitError(ImErrorCode::kServerNotReachable, QStringLiteral("not connected")));
            return;
        }
        if (message->messageType != ImMessageType::Chat) {
            auto room = rooms.find(message->to);
            if (room != rooms.end() && !room->joined && room->joinCompletion) {
                // Said right after signing in: it goes out once the room has let us in.
                room->waiting.append(message);
                return;
            }
        }
        const XmlNode stanza = messageStanza(*message);
        if (XmppConnection::serializedSize(stanza) > kMaxStanzaBytes) {
            // The server would end the whole stream over it: it fails alone.
            finishSend(message, kitError(ImErrorCode::kMessageTooLarge, QStringLiteral("message too large")));
            return;
        }
        inFlight.insert(message->messageId, message);
        // Sent once the server confirms it has taken it; failed if the stream ends first.
        connection->send(stanza, true);
    }

    void onConfirmed(const QStringList &ids)
    {
        for (const auto &id : ids) {
            if (auto message = inFlight.take(id))
                finishSend(message, std::nullopt);
        }
    }

    // Writes and uploads the attachments one after the other, then sends.
    void uploadAttachments(const ImMessagePtr &message, int index, bool thumbnailDone)
    {
        if (index >= message->bodies.size()) {
            transmit(message);
            return;
        }
        auto &body = message->bodies[index];
        if (!body.hasAttachment()) {
            uploadAttachments(message, index + 1, false);
            return;
        }
        if (!prepareAttachment(*message, index)) {
            finishSend(message, kitError(ImErrorCode::kFailure, QStringLiteral("attachment unreadable")));
            return;
        }
        const bool needsThumbnail = body.type == ImBodyType::Image && !thumbnailDone;
        const QString path = needsThumbnail ? body.thumbnailLocalPath : body.localPath;
        upload(path, contentTypeOf(body.type), [this, message, index, needsThumbnail](const QString &url,
                                                                                   const std::optional<Error> &error) {
            if (error) {
                finishSend(message, error);
                return;
            }
            auto &b = message->bodies[index];
            if (needsThumbnail) {
                b.thumbnailRemotePath = url;
                uploadAttachments(message, index, true);
            } else {
                b.remotePath = url;
                uploadAttachments(message, index + 1, false);
            }
        });
    }

    bool prepareAttachment(ImMessage &message, int index)
    {
        auto &body = message.bodies[index];
        const QString base =
            QDir(filesFolder()).filePath(message.messageId + QLatin1Char('-') + QString::number(index + 1));
        if (body.type == ImBodyType::Image && body.pendingImage) {
            const QImage image = *body.pendingImage;
            body.localPath = base + QStringLiteral(".jpg");
            if (!image.save(body.localPath, "JPEG", int(qBound(0.0, body.pendingQuality, 1.0) * 100)))
                return false;
            const QImage thumbnail = image.width() > kThumbnailSide || image.height() > kThumbnailSide
                ? image.scaled(kThumbnailSide, kThumbnailSide, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                : image;
            body.thumbnailLocalPath = base + QStringLiteral("_thumb.jpg");
            if (!thumbnail.save(body.thumbnailLocalPath, "JPEG", 80))
                return false;
            body.size = image.size();
            body.thumbnailSize = thumbnail.size();
            body.pendingImage.reset();
        } else if (!body.localPath.startsWith(filesFolder())) {
            const QString copy = base + QLatin1Char('.') + extensionOf(body.type);
            QFile::remove(copy);
            if (!QFile::copy(body.localPath, copy))
                return false;
            body.localPath = copy;
        }
        body.fileLength = QFileInfo(body.localPath).size();
        body.attachmentDownloadState = ImDownloadState::Successed;
        body.thumbnailDownloadState = ImDownloadState::Successed;
        return body.fileLength > 0 && body.fileLength <= kMaxAttachmentBytes;
    }

    // Asks the upload service for a place for one file; `done` gets the
    // slot's put and get elements, both there unless there is an error.
    void requestSlot(const QString &fileName, qint64 size, const QString &contentType,
                     std::function<void(const XmlNode *, const XmlNode *, const std::optional<Error> &)> done)
    {
        XmlNode request = iq(QStringLiteral("get"), uploadDomain());
        request.add(XmlNode(QStringLiteral("request"), {{QStringLiteral("xmlns"), kNsUpload},
                                                        {QStringLiteral("filename"), fileName},
                                                        {QStringLiteral("size"), QString::number(size)},
                                                        {QStringLiteral("content-type"), contentType}}));
        sendIq(request, [this, done](const XmlNode &reply, const std::optional<Error> &transport) {
            const auto error = transport ? transport : iqError(reply);
            const auto *slot = reply.child(QStringLiteral("slot"), kNsUpload);
            const auto *put = slot ? slot->child(QStringLiteral("put")) : nullptr;
            const auto *get = slot ? slot->child(QStringLiteral("get")) : nullptr;
            if (error || !put || !get) {
                done(nullptr, nullptr, error ? error : kitError(ImErrorCode::kFailure, QStringLiteral("no upload slot")));
                return;
            }
            const QUrl getUrl(get->attribute(QStringLiteral("url")));
            if (isWebAddress(getUrl))
                fileOrigins.insert(originOf(getUrl));
            done(put, get, std::nullopt);
        });
    }

    static bool isWebAddress(const QUrl &url)
    {
        return url.isValid() && !url.host().isEmpty()
               && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
    }

    static QString originOf(const QUrl &url)
    {
        return QStringLiteral("%1://%2:%3")
            .arg(url.scheme(), url.host().toLower())
            .arg(url.port(url.scheme() == QLatin1String("https") ? 443 : 80));
    }

    // Runs `then` once the upload service's address is known: from a slot of
    // our own, or else from one asked for only to learn it (never used).
    void withFileService(std::function<void()> then)
    {
        if (!fileOrigins.isEmpty()) {
            then();
            return;
        }
        waitingForFileService.append(std::move(then));
        if (waitingForFileService.size() > 1)
            return; // already asked
        requestSlot(QStringLiteral("probe"), 1, QStringLiteral("application/octet-stream"),
                    [this](const XmlNode *, const XmlNode *, const std::optional<Error> &) {
                        const auto waiting = std::exchange(waitingForFileService, {});
                        for (const auto &next : waiting)
                            next();
                    });
    }

    void upload(const QString &path, const QString &contentType,
                std::function<void(const QString &, const std::optional<Error> &)> done)
    {
        const QFileInfo info(path);
        requestSlot(info.fileName(), info.size(), contentType, [this, path, contentType, done](
                                                                   const XmlNode *put, const XmlNode *get,
                                                                   const std::optional<Error> &error) {
            if (error) {
                done({}, error);
                return;
            }
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                done({}, kitError(ImErrorCode::kFailure, QStringLiteral("attachment unreadable")));
                return;
            }
            QNetworkRequest httpRequest{QUrl(put->attribute(QStringLiteral("url")))};
            httpRequest.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
            // The slot's own credentials; the protocol allows these three headers only.
            for (const auto &header : put->children) {
                const QString name = header.attribute(QStringLiteral("name"));
                if (header.name == QLatin1String("header")
                    && (name == QLatin1String("Authorization") || name == QLatin1String("Cookie")
                        || name == QLatin1String("Expires")))
                    httpRequest.setRawHeader(name.toLatin1(), header.text.trimmed().toUtf8());
            }
            auto *reply2 = network->put(httpRequest, file.readAll());
            const QString getUrl = get->attribute(QStringLiteral("url"));
            QObject::connect(reply2, &QNetworkReply::finished, q, [reply2, getUrl, done] {
                reply2->deleteLater();
                const int status = reply2->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                if (reply2->error() != QNetworkReply::NoError || status < 200 || status > 299)
                    done({}, kitError(ImErrorCode::kFailure, QStringLiteral("upload failed")));
                else
                    done(getUrl, std::nullopt);
            });
        });
    }

    void download(const ImMessagePtr &message, bool thumbnail, Completion completion)
    {
        if (!message || !message->firstBody() || !message->firstBody()->hasAttachment()) {
            if (completion)
                completion(kitError(ImErrorCode::kFailure, QStringLiteral("no attachment")));
            return;
        }
        auto &body = message->bodies.first();
        const QUrl url(thumbnail ? body.thumbnailRemotePath : body.remotePath);
        const auto setState = [&body, thumbnail](ImDownloadState s) {
            (thumbnail ? body.thumbnailDownloadState : body.attachmentDownloadState) = s;
        };
        if (!isWebAddress(url)) {
            setState(ImDownloadState::Failed);
            if (completion)
                completion(kitError(ImErrorCode::kFailure, QStringLiteral("bad attachment address")));
            return;
        }
        setState(ImDownloadState::Downloading);
        // Only the upload service holds attachments: an address a sender made
        // up is never fetched (it would tell them we read the message, and from where).
        withFileService([this, message, thumbnail, url, completion] {
            if (fileOrigins.contains(originOf(url))) {
                fetchAttachment(message, thumbnail, url, completion);
                return;
            }
            auto &b = message->bodies.first();
            (thumbnail ? b.thumbnailDownloadState : b.attachmentDownloadState) = ImDownloadState::Failed;
            const Error error = kitError(ImErrorCode::kFailure, QStringLiteral("attachment not on the file service"));
            if (store && store->contains(message->messageId))
                store->save(*message, conversationTypeOf(message->messageType));
            if (completion)
                completion(error);
            notify([&](ImChatManagerDelegate *d) { d->didMessageAttachmentsStatusChanged(message, error); });
        });
    }

    void fetchAttachment(const ImMessagePtr &message, bool thumbnail, const QUrl &url, Completion completion)
    {
        const auto &body = message->bodies.first();
        // Our own name for the file: nothing the sender wrote reaches the disk.
        const QString target = QDir(filesFolder()).filePath(
            QUuid::createUuid().toString(QUuid::WithoutBraces)
            + (thumbnail ? QStringLiteral("_thumb.jpg") : QLatin1Char('.') + extensionOf(body.type)));
        auto *reply = network->get(QNetworkRequest(url));
        reply->setReadBufferSize(0);
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
            if (received > kMaxAttachmentBytes)
                reply->abort();
        });
        QObject::connect(reply, &QNetworkReply::finished, q, [this, reply, message, thumbnail, target, completion] {
            reply->deleteLater();
            auto &b = message->bodies.first();
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            std::optional<Error> error;
            const QByteArray data = reply->readAll();
            if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299
                || HttpClient::endedShort(reply, data.size())) {
                error = kitError(ImErrorCode::kFailure, QStringLiteral("download failed"));
            } else {
                QFile file(target);
                if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
                    error = kitError(ImErrorCode::kFailure, QStringLiteral("cannot write the attachment"));
            }
            if (thumbnail) {
                b.thumbnailDownloadState = error ? ImDownloadState::Failed : ImDownloadState::Successed;
                if (!error)
                    b.thumbnailLocalPath = target;
            } else {
                b.attachmentDownloadState = error ? ImDownloadState::Failed : ImDownloadState::Successed;
                if (!error)
                    b.localPath = target;
            }
            if (store)
                store->save(*message, conversationTypeOf(message->messageType));
            if (completion)
                completion(error);
            notify([&](ImChatManagerDelegate *d) { d->didMessageAttachmentsStatusChanged(message, error); });
        });
    }

    // The stamp the server itself put on a message it kept (offline storage,
    // a room's history): the last one naming `stamper`. Anything a sender
    // wrote into its own message says nothing about when it was said.
    static const XmlNode *delayFromServer(const XmlNode &stanza, const QString &stamper)
    {
        const XmlNode *found = nullptr;
        for (const auto &c : stanza.children)
            if (c.name == QLatin1String("delay") && c.xmlns() == kNsDelay
                && c.attribute(QStringLiteral("from")).compare(stamper, Qt::CaseInsensitive) == 0)
                found = &c;
        return found;
    }

    void onMessage(const XmlNode &stanza)
    {
        const QString type = stanza.attribute(QStringLiteral("type"));
        const QString from = stanza.attribute(QStringLiteral("from"));
        const QString id = stanza.attribute(QStringLiteral("id"));
        if (type == QLatin1String("error")) {
            if (auto message = inFlight.take(id))
                finishSend(message, kitError(ImErrorCode::kNotFound, QStringLiteral("not delivered")));
            return;
        }
        const bool fromRoom = type == QLatin1String("groupchat");
        auto message = std::make_shared<ImMessage>();
        message->messageId = id.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : id;
        if (fromRoom) {
            const QString bare = bareOf(from);
            if (!bare.endsWith(QLatin1Char('@') + conferenceDomain()))
                return;
            const QString roomId = normalized(nodeOf(bare));
            const QString nick = resourceOf(from);
            if (nick.isEmpty() || !rooms.contains(roomId) || blockedGroups.contains(roomId))
                return; // the room itself speaking, a room we are not in, or a group we blocked
            const auto &room = rooms[roomId];
            // The sender is who the server says is behind the nick (members may
            // only use their reserved nick); never a name from the message.
            const QString sender = room.realNameByNick.value(nick, normalized(nick));
            if (sender == username
                && (sentCommandIds.remove(message->messageId) || (store && store->contains(message->messageId))))
                return; // our own message coming back from the room
            message->conversationChatter = roomId;
            message->from = sender;
            message->groupSenderName = sender;
            message->to = roomId;
            message->messageType = room.isChatroom ? ImMessageType::ChatRoom : ImMessageType::GroupChat;
        } else {
            const QString bare = bareOf(from);
            const QString sender = normalized(nodeOf(bare));
            if (sender.isEmpty() || !bare.endsWith(QLatin1Char('@') + server.domain))
                return;
            message->conversationChatter = sender;
            message->from = sender;
            message->to = username;
            message->messageType = ImMessageType::Chat;
        }
        const auto *orbit = stanza.child(QStringLiteral("orbit"), kNsPayload);
        qint64 sentAt = 0;
        if (orbit) {
            const auto payload = QJsonDocument::fromJson(orbit->text.toUtf8()).object();
            // Any number may stand here: one no qint64 holds counts as none.
            sentAt = payload.value(QStringLiteral("ts")).toInteger(0);
            for (const auto &b : payload.value(QStringLiteral("bodies")).toArray()) {
                auto body = ImMessageBody::fromJson(b.toObject());
                if (message->bodies.isEmpty() && body.type == ImBodyType::Text
                    && !b.toObject().contains(QStringLiteral("text")))
                    body.text = stanza.childText(QStringLiteral("body"));
                body.localPath.clear();
                body.thumbnailLocalPath.clear();
                body.attachmentDownloadState = ImDownloadState::Pending;
                body.thumbnailDownloadState = ImDownloadState::Pending;
                message->bodies.append(body);
            }
            message->ext = payload.value(QStringLiteral("ext")).toObject().toVariantMap();
            message->isEncrypted = payload.value(QStringLiteral("enc")).toBool();
        } else if (const auto *body = stanza.child(QStringLiteral("body"))) {
            message->bodies.append(ImMessageBody::textBody(body->text));
        }
        if (message->bodies.isEmpty())
            return; // chat states, subjects and the like
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        message->timestamp = now;
        const XmlNode *serverDelay = delayFromServer(stanza, fromRoom ? bareOf(from) : server.domain);
        if (serverDelay) {
            const auto stamp = QDateTime::fromString(serverDelay->attribute(QStringLiteral("stamp")), Qt::ISODateWithMs);
            if (stamp.isValid()) {
                // The server's stamp counts whole seconds; the sender's clock may
                // place the message within that second, never outside it, and
                // nothing said is newer than now.
                const qint64 serverMs = stamp.toMSecsSinceEpoch();
                const qint64 senderMs = sentAt;
                message->timestamp =
                    qMin(now, senderMs >= serverMs && senderMs < serverMs + 1000 ? senderMs : serverMs);
            }
        }
        message->deliveryState = ImDeliveryState::Delivered;
        if (message->firstBody()->type == ImBodyType::Command) {
            notify([&](ImChatManagerDelegate *d) { d->didReceiveCmdMessage(message); });
            return;
        }
        if (!store || store->contains(message->messageId))
            return; // already held: a room replaying what we have
        const bool newConversation = store->conversationType(message->conversationChatter) < 0;
        store->adopt(message);
        store->save(*message, conversationTypeOf(message->messageType));
        if (newConversation)
            notify([](ImChatManagerDelegate *d) { d->didUpdateConversationList(); });
        const auto &body = message->bodies.first();
        if (body.type == ImBodyType::Image)
            download(message, true, nullptr);
        else if (body.type == ImBodyType::Voice)
            download(message, false, nullptr);
        if (collectingOffline && serverDelay)
            offlineMessages.append(message);
        notify([&](ImChatManagerDelegate *d) { d->didReceiveMessage(message); });
        notify([](ImChatManagerDelegate *d) { d->didUnreadMessagesCountChanged(); });
    }

    void onPresence(const XmlNode &stanza)
    {
        const QString from = stanza.attribute(QStringLiteral("from"));
        const QString bare = bareOf(from);
        if (bare.endsWith(QLatin1Char('@') + conferenceDomain())) {
            onRoomPresence(stanza, normalized(nodeOf(bare)), resourceOf(from));
            return;
        }
        const QString name = normalized(nodeOf(bare));
        if (name.isEmpty())
            return;
        const QString type = stanza.attribute(QStringLiteral("type"));
        if (type == QLatin1String("subscribe")) {
            const QString text = stanza.childText(QStringLiteral("status"));
            notify([&](ImChatManagerDelegate *d) { d->didReceiveBuddyRequest(name, text); });
        } else if (type == QLatin1String("subscribed")) {
            notify([&](ImChatManagerDelegate *d) { d->didAcceptedByBuddy(name); });
        } else if (type == QLatin1String("unsubscribed")) {
            // Declined while our request waited, or removed after it was accepted.
            const bool wasBuddy = std::any_of(buddies.cbegin(), buddies.cend(), [&](const ImBuddy &b) {
                return b.username == name && (b.subscription == QLatin1String("both") || b.subscription == QLatin1String("to"));
            });
            if (wasBuddy)
                notify([&](ImChatManagerDelegate *d) { d->didRemovedByBuddy(name); });
            else
                notify([&](ImChatManagerDelegate *d) { d->didRejectedByBuddy(name); });
        }
    }

    void onStanza(const XmlNode &stanza)
    {
        if (stanza.name == QLatin1String("iq")) {
            const QString type = stanza.attribute(QStringLiteral("type"));
            if (type == QLatin1String("result") || type == QLatin1String("error")) {
                onIqReply(stanza);
            } else if (type == QLatin1String("set") && stanza.child(QStringLiteral("query"), kNsRoster)) {
                onRosterPush(stanza);
            } else {
                XmlNode reply = iq(type == QLatin1String("get") && stanza.child(QStringLiteral("ping"), kNsPing)
                                       ? QStringLiteral("result")
                                       : QStringLiteral("error"),
                                   stanza.attribute(QStringLiteral("from")));
                reply.attributes.insert(QStringLiteral("id"), stanza.attribute(QStringLiteral("id")));
                if (reply.attribute(QStringLiteral("type")) == QLatin1String("error"))
                    reply.add(XmlNode(QStringLiteral("error"), {{QStringLiteral("type"), QStringLiteral("cancel")}}))
                        .add(XmlNode(QStringLiteral("service-unavailable"),
                                     {{QStringLiteral("xmlns"), QStringLiteral("urn:ietf:params:xml:ns:xmpp-stanzas")}}));
                connection->send(reply);
            }
        } else if (stanza.name == QLatin1String("message")) {
            onMessage(stanza);
        } else if (stanza.name == QLatin1String("presence")) {
            onPresence(stanza);
        }
    }

    ImConversationPtr makeConversation(const QString &chatter, int type)
    {
        QPointer<ImKit> self(q);
        return std::make_shared<ImConversation>(store, chatter, ImConversationType(qBound(0, type, 2)), [self] {
            dispatchMain([self] {
                if (self)
                    self->d->notify([](ImChatManagerDelegate *d) { d->didUnreadMessagesCountChanged(); });
            });
        });
    }
};

ImKit::ImKit(const QString &rootFolder, QObject *parent) : QObject(parent), d(std::make_unique<Private>())
{
    d->q = this;
    d->rootFolder = rootFolder.isEmpty() ? QDir(Sandbox::library()).filePath(QStringLiteral("imkit")) : rootFolder;
    d->connection = new XmppConnection(this);
    d->network = new QNetworkAccessManager(this);
    d->reconnectTimer = new QTimer(this);
    d->reconnectTimer->setSingleShot(true);
    d->loginTimer = new QTimer(this);
    d->loginTimer->setSingleShot(true);
    connect(d->connection, &XmppConnection::opened, this, [this](const QString &jid) { d->onOpened(jid); });
    connect(d->connection, &XmppConnection::ended, this, [this](XmppConnection::End end) { d->onEnded(end); });
    connect(d->connection, &XmppConnection::received, this, [this](const XmlNode &stanza) { d->onStanza(stanza); });
    connect(d->connection, &XmppConnection::confirmed, this, [this](const QStringList &ids) { d->onConfirmed(ids); });
    connect(d->reconnectTimer, &QTimer::timeout, this, [this] {
        if (d->state != Private::State::LoggedIn || d->connected)
            return;
        d->openStream();
        // A server that takes the connection but never answers must not stall the retries.
        d->reconnectTimer->start(kAttemptTimeoutMs);
    });
    connect(d->loginTimer, &QTimer::timeout, this, [this] {
        if (d->state == Private::State::LoggingIn)
            d->completeLogin(kitError(ImErrorCode::kServerTimeout, QStringLiteral("no answer from the server")));
    });
}

ImKit::~ImKit()
{
    d->delegates.clear();
    d->pendingIqs.clear();
}

ImKit &ImKit::shared()
{
    static ImKit *kit = [] {
        auto *k = new ImKit(QString(), QCoreApplication::instance());
        k->setServer(serverFromArguments(QCoreApplication::arguments()));
        return k;
    }();
    return *kit;
}

ImKit::Server ImKit::serverFromArguments(const QStringList &arguments)
{
    Server server;
    auto args = arguments;
    const auto pick = [&args](const char *option, const char *variable) {
        const QString value = takeOption(args, QLatin1String(option));
        return value.isNull() ? qEnvironmentVariable(variable) : value;
    };
    if (const auto host = pick("--im-host", "ORBIT_IM_HOST"); !host.isEmpty())
        server.host = host;
    if (const auto port = pick("--im-port", "ORBIT_IM_PORT").toInt(); port > 0 && port < 65536)
        server.port = port;
    if (const auto domain = pick("--im-domain", "ORBIT_IM_DOMAIN"); !domain.isEmpty())
        server.domain = domain;
    return server;
}

void ImKit::setServer(const Server &server)
{
    d->server = server;
    d->fileOrigins.clear();
}

ImKit::Server ImKit::server() const
{
    return d->server;
}

void ImKit::registerSdk(const QString &appKey, const QString &apnsCertName, const QVariantMap &)
{
    d->appKey = appKey;
    d->apnsCertName = apnsCertName;
}

QString ImKit::appKey() const
{
    return d->appKey;
}

void ImKit::application(ApplicationEvent event)
{
    if (event != ApplicationEvent::DidFinishLaunching || !d->autoLogin || isLoggedIn())
        return;
    const auto stored = Keychain::password(kAutoLoginService, kAutoLoginAccount);
    if (!stored)
        return;
    const QStringList parts = stored->split(QLatin1Char('\n'));
    if (parts.size() != 2 || parts[0].isEmpty() || parts[1].isEmpty())
        return;
    d->notify([](ImChatManagerDelegate *delegate) { delegate->willAutoLoginWithInfo({}, std::nullopt); });
    d->loginIsAuto = true;
    asyncLogin(parts[0], parts[1], nullptr);
}

void ImKit::bindDeviceToken(const QByteArray &token)
{
    d->deviceToken = token;
}

void ImKit::setIsAutoLoginEnabled(bool enabled)
{
    d->autoLogin = enabled;
    if (!enabled)
        Keychain::deletePassword(kAutoLoginService, kAutoLoginAccount);
}

bool ImKit::isAutoLoginEnabled() const
{
    return d->autoLogin;
}

void ImKit::setIsAutoFetchBuddyList(bool enabled)
{
    d->autoFetchBuddyList = enabled;
}

bool ImKit::isAutoFetchBuddyList() const
{
    return d->autoFetchBuddyList;
}

void ImKit::asyncLogin(const QString &username, const QString &password, LoginCompletion completion)
{
    const QString name = normalized(username);
    const auto failNow = [this, &completion](const Error &error) {
        QPointer<ImKit> self(this);
        const bool isAuto = std::exchange(d->loginIsAuto, false);
        dispatchMain([self, completion, error, isAuto] {
            if (completion)
                completion({}, error);
            if (self)
                self->d->notify([&](ImChatManagerDelegate *delegate) {
                    if (isAuto)
                        delegate->didAutoLoginWithInfo({}, error);
                    else
                        delegate->didLoginWithInfo({}, error);
                });
        });
    };
    if (d->state == Private::State::LoggedIn && name == d->username) {
        const auto info = d->loginInfo();
        dispatchMain([completion, info] {
            if (completion)
                completion(info, std::nullopt);
        });
        return;
    }
    if (d->state != Private::State::LoggedOut) {
        failNow(kitError(ImErrorCode::kFailure, QStringLiteral("another login is under way")));
        return;
    }
    if (!isSafeName(name) || password.isEmpty()) {
        failNow(kitError(ImErrorCode::kAuthenticationFailure, QStringLiteral("authentication failed")));
        return;
    }
    if (Reachability::shared().status() == Reachability::Status::NotReachable) {
        failNow(kitError(ImErrorCode::kNetworkNotConnected, QStringLiteral("network not connected")));
        return;
    }
    d->state = Private::State::LoggingIn;
    d->username = name;
    d->password = password;
    d->loginCompletion = std::move(completion);
    d->reconnectDelay = kReconnectFirstMs;
    d->loginTimer->start(kLoginTimeoutMs);
    d->openStream();
}

void ImKit::asyncLogoff(bool unbindDeviceToken, LoginCompletion completion)
{
    if (d->state != Private::State::LoggedIn) {
        const auto error = kitError(ImErrorCode::kNotLoggedIn, QStringLiteral("not logged in"));
        dispatchMain([completion, error] {
            if (completion)
                completion({}, error);
        });
        return;
    }
    QPointer<ImKit> self(this);
    const auto finish = [self, completion](const std::optional<Error> &) {
        if (!self)
            return;
        // Done once the server has closed the stream: by then it has taken
        // the account off line, and what is sent to it waits for the next login.
        auto done = std::make_shared<bool>(false);
        const auto report = [self, completion, done] {
            if (std::exchange(*done, true) || !self)
                return;
            if (completion)
                completion({}, std::nullopt);
            self->d->notify([](ImChatManagerDelegate *delegate) { delegate->didLogoffWithError(std::nullopt); });
        };
        const bool open = self->d->connection->isOpen();
        if (open) {
            self->d->afterClose = report;
            QTimer::singleShot(kCloseTimeoutMs, self, report);
        }
        self->logoff(false);
        if (!open)
            dispatchMain(report);
    };
    if (unbindDeviceToken && d->connected) {
        // The server forgets the device before the session ends.
        d->saveSettings(finish, false);
        return;
    }
    finish(std::nullopt);
}

std::optional<Error> ImKit::logoff(bool unbindDeviceToken)
{
    if (d->state == Private::State::LoggedOut)
        return kitError(ImErrorCode::kNotLoggedIn, QStringLiteral("not logged in"));
    if (unbindDeviceToken)
        d->deviceToken.clear();
    if (d->connection->isOpen() || d->state == Private::State::LoggingIn) {
        d->connection->send(XmlNode(QStringLiteral("presence"), {{QStringLiteral("type"), QStringLiteral("unavailable")}}));
        d->connection->close();
    }
    if (d->state == Private::State::LoggingIn)
        d->completeLogin(kitError(ImErrorCode::kFailure, QStringLiteral("cancelled")));
    d->failAllIqs();
    d->endSession();
    Keychain::deletePassword(kAutoLoginService, kAutoLoginAccount);
    return std::nullopt;
}

bool ImKit::isLoggedIn() const
{
    return d->state == Private::State::LoggedIn;
}

bool ImKit::isConnected() const
{
    return d->connected;
}

QVariantMap ImKit::loginInfo() const
{
    return d->loginInfo();
}

std::optional<Error> ImKit::importDataToNewDatabase()
{
    return isLoggedIn() ? std::nullopt
                        : std::optional<Error>(kitError(ImErrorCode::kNotLoggedIn, QStringLiteral("not logged in")));
}

std::optional<Error> ImKit::loadDataFromDatabase()
{
    return importDataToNewDatabase();
}

void ImKit::addDelegate(ImChatManagerDelegate *delegate)
{
    if (delegate && !d->delegates.contains(delegate))
        d->delegates.append(delegate);
}

void ImKit::removeDelegate(ImChatManagerDelegate *delegate)
{
    d->delegates.removeAll(delegate);
}

QList<ImConversationPtr> ImKit::conversations() const
{
    QList<ImConversationPtr> list;
    if (!d->store)
        return list;
    for (const auto &[chatter, type] : d->store->conversations())
        list.append(d->makeConversation(chatter, type));
    return list;
}

QList<ImConversationPtr> ImKit::loadAllConversationsFromDatabase()
{
    return conversations();
}

ImConversationPtr ImKit::conversationForChatter(const QString &chatter, ImConversationType type)
{
    if (!d->store)
        return nullptr;
    const QString name = normalized(chatter);
    d->store->ensureConversation(name, int(type));
    return d->makeConversation(name, d->store->conversationType(name));
}

bool ImKit::removeConversationByChatter(const QString &chatter, bool deleteMessages)
{
    return removeConversationsByChatters({chatter}, deleteMessages);
}

bool ImKit::removeConversationsByChatters(const QStringList &chatters, bool deleteMessages)
{
    if (!d->store)
        return false;
    for (const auto &chatter : chatters)
        d->store->removeConversation(normalized(chatter), deleteMessages);
    d->notify([](ImChatManagerDelegate *delegate) { delegate->didUpdateConversationList(); });
    d->notify([](ImChatManagerDelegate *delegate) { delegate->didUnreadMessagesCountChanged(); });
    return true;
}

int ImKit::unreadMessagesCount() const
{
    return d->store ? d->store->totalUnreadCount() : 0;
}

ImMessagePtr ImKit::asyncSendMessage(const ImMessagePtr &message)
{
    if (!message || message->bodies.isEmpty())
        return message;
    message->messageId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    message->conversationChatter = normalized(message->conversationChatter.isEmpty() ? message->to
                                                                                     : message->conversationChatter);
    message->to = message->conversationChatter;
    message->from = d->username;
    message->timestamp = QDateTime::currentMSecsSinceEpoch();
    // What is kept is what the peer gets: nothing XML cannot carry.
    for (auto &body : message->bodies) {
        body.text = XmppConnection::xmlSafe(body.text);
        body.address = XmppConnection::xmlSafe(body.address);
        body.action = XmppConnection::xmlSafe(body.action);
        for (auto &param : body.params)
            param = XmppConnection::xmlSafe(param);
    }
    message->isRead = true;
    message->deliveryState = ImDeliveryState::Delivering;
    if (message->messageType != ImMessageType::Chat)
        message->groupSenderName = d->username;
    if (d->state != Private::State::LoggedIn || !isSafeName(message->to)) {
        QPointer<ImKit> self(this);
        dispatchMain([self, message] {
            if (self)
                self->d->finishSend(message, kitError(ImErrorCode::kNotLoggedIn, QStringLiteral("not logged in")));
        });
        return message;
    }
    const bool isCommand = message->firstBody()->type == ImBodyType::Command;
    if (isCommand) {
        d->sentCommandIds.insert(message->messageId);
    } else {
        d->store->adopt(message);
        d->store->save(*message, conversationTypeOf(message->messageType));
    }
    QPointer<ImKit> self(this);
    dispatchMain([self, message] {
        if (self)
            self->d->uploadAttachments(message, 0, false);
    });
    return message;
}

ImMessagePtr ImKit::asyncResendMessage(const QString &messageId)
{
    const auto message = d->store ? d->store->message(messageId) : nullptr;
    if (!message || message->from != d->username || message->deliveryState != ImDeliveryState::Failed
        || message->bodies.isEmpty())
        return nullptr;
    message->deliveryState = ImDeliveryState::Delivering;
    d->store->save(*message, conversationTypeOf(message->messageType));
    QPointer<ImKit> self(this);
    dispatchMain([self, message] {
        if (!self)
            return;
        if (self->d->state != Private::State::LoggedIn)
            self->d->finishSend(message, kitError(ImErrorCode::kNotLoggedIn, QStringLiteral("not logged in")));
        else
            self->d->uploadAttachments(message, 0, false);
    });
    return message;
}

bool ImKit::updateMessageExtToDB(const ImMessagePtr &message)
{
    if (!d->store || !message || !d->store->contains(message->messageId))
        return false;
    d->store->save(*message, conversationTypeOf(message->messageType));
    return true;
}

void ImKit::asyncFetchMessage(const ImMessagePtr &message, Completion completion)
{
    d->download(message, false, std::move(completion));
}

void ImKit::asyncFetchMessageThumbnail(const ImMessagePtr &message, Completion completion)
{
    d->download(message, true, std::move(completion));
}

bool ImKit::isFileServiceAddress(const QUrl &url) const
{
    return Private::isWebAddress(url) && d->fileOrigins.contains(Private::originOf(url));
}

void ImKit::asyncFetchMyGroupsList(std::function<void(const QList<ImGroup> &, const std::optional<Error> &)> completion)
{
    d->fetchGroups(std::move(completion));
}

void ImKit::asyncFetchOccupantList(const QString &groupId,
                                   std::function<void(const QStringList &, const std::optional<Error> &)> completion)
{
    const QString id = normalized(groupId);
    if (!isSafeName(id)) {
        dispatchMain([completion] { completion({}, kitError(ImErrorCode::kNotFound, QStringLiteral("no such group"))); });
        return;
    }
    d->fetchAffiliations(id, {QStringLiteral("owner"), QStringLiteral("admin"), QStringLiteral("member")}, {}, {},
                         [completion](const QStringList &names, const QString &, const std::optional<Error> &error) {
                             completion(names, error);
                         });
}

void ImKit::asyncFetchGroupInfo(const QString &groupId, GroupCompletion completion)
{
    const QString id = normalized(groupId);
    if (!isSafeName(id)) {
        dispatchMain([completion] { completion({}, kitError(ImErrorCode::kNotFound, QStringLiteral("no such group"))); });
        return;
    }
    XmlNode get = Private::iq(QStringLiteral("get"), d->roomJidOf(id));
    get.add(XmlNode(QStringLiteral("query"), {{QStringLiteral("xmlns"), kNsDiscoInfo}}));
    QPointer<ImKit> self(this);
    d->sendIq(get, [self, id, completion](const XmlNode &reply, const std::optional<Error> &transport) {
        if (!self)
            return;
        const auto error = transport ? transport : Private::iqError(reply);
        if (error) {
            completion({}, error);
            return;
        }
        ImGroup group;
        group.groupId = id;
        if (const auto *query = reply.child(QStringLiteral("query"), kNsDiscoInfo)) {
            if (const auto *identity = query->child(QStringLiteral("identity")))
                group.groupSubject = identity->attribute(QStringLiteral("name"));
        }
        group.isBlocked = self->d->blockedGroups.contains(id);
        group.isOwner = self->d->rooms.value(id).affiliation == QLatin1String("owner");
        self->d->fetchAffiliations(id, {QStringLiteral("owner"), QStringLiteral("admin"), QStringLiteral("member")}, {},
                                   {},
                                   [group, completion](const QStringList &names, const QString &owner,
                                                       const std::optional<Error> &) mutable {
                                       group.occupants = names;
                                       group.owner = owner;
                                       completion(group, std::nullopt);
                                   });
    });
}

void ImKit::asyncBlockGroup(const QString &groupId, GroupCompletion completion)
{
    d->setGroupBlocked(normalized(groupId), true, std::move(completion));
}

void ImKit::asyncUnblockGroup(const QString &groupId, GroupCompletion completion)
{
    d->setGroupBlocked(normalized(groupId), false, std::move(completion));
}

void ImKit::ignoreGroupPushNotification(const QString &groupId, bool ignore)
{
    const QString id = normalized(groupId);
    if (!isSafeName(id))
        return;
    if (ignore)
        d->ignoredGroups.insert(id);
    else
        d->ignoredGroups.remove(id);
    if (d->connected)
        d->saveSettings(nullptr);
}

QStringList ImKit::ignoredGroupIds() const
{
    auto list = d->ignoredGroups.values();
    list.sort();
    return list;
}

ImKit::PushOptions ImKit::pushOptions() const
{
    return d->pushOptions;
}

void ImKit::updatePushOptions(const PushOptions &options)
{
    d->pushOptions = options;
    if (d->connected)
        d->saveSettings(nullptr);
}

void ImKit::asyncJoinChatroom(const QString &chatroomId, Completion completion)
{
    const QString id = normalized(chatroomId);
    if (!isLoggedIn() || !isSafeName(id)) {
        const auto error = !isLoggedIn() ? kitError(ImErrorCode::kNotLoggedIn, QStringLiteral("not logged in"))
                                         : kitError(ImErrorCode::kNotFound, QStringLiteral("no such room"));
        dispatchMain([completion, error] { completion(error); });
        return;
    }
    d->joinChatroom(id, std::move(completion));
}

void ImKit::asyncLeaveChatroom(const QString &chatroomId, Completion completion)
{
    const QString id = normalized(chatroomId);
    auto it = d->rooms.find(id);
    if (it == d->rooms.end() || !it->joined) {
        d->rooms.remove(id);
        dispatchMain([completion] { completion(std::nullopt); });
        return;
    }
    it->leaveCompletion = std::move(completion);
    d->connection->send(XmlNode(QStringLiteral("presence"),
                                {{QStringLiteral("to"), d->roomJidOf(id) + QLatin1Char('/') + d->username},
                                 {QStringLiteral("type"), QStringLiteral("unavailable")}}));
}

void ImKit::asyncFetchBuddyList(std::function<void(const QList<ImBuddy> &, const std::optional<Error> &)> completion)
{
    d->fetchRoster(std::move(completion));
}

QList<ImBuddy> ImKit::buddyList() const
{
    return d->buddies;
}

bool ImKit::acceptBuddyRequest(const QString &username)
{
    const QString name = normalized(username);
    if (d->state != Private::State::LoggedIn || !d->connection || !isSafeName(name))
        return false;
    const QString jid = name + QLatin1Char('@') + d->server.domain;
    d->connection->send(XmlNode(QStringLiteral("presence"),
                                {{QStringLiteral("to"), jid}, {QStringLiteral("type"), QStringLiteral("subscribed")}}));
    d->connection->send(XmlNode(QStringLiteral("presence"),
                                {{QStringLiteral("to"), jid}, {QStringLiteral("type"), QStringLiteral("subscribe")}}));
    QPointer<ImKit> self(this);
    dispatchMain([self, name] {
        if (self)
            self->d->notify([&](ImChatManagerDelegate *delegate) { delegate->didAcceptBuddySucceed(name); });
    });
    return true;
}

bool ImKit::rejectBuddyRequest(const QString &username, const QString &reason)
{
    const QString name = normalized(username);
    if (d->state != Private::State::LoggedIn || !d->connection || !isSafeName(name))
        return false;
    XmlNode presence(QStringLiteral("presence"), {{QStringLiteral("to"), name + QLatin1Char('@') + d->server.domain},
                                                  {QStringLiteral("type"), QStringLiteral("unsubscribed")}});
    if (!reason.isEmpty()) {
        XmlNode status(QStringLiteral("status"));
        status.text = reason;
        presence.add(status);
    }
    d->connection->send(presence);
    return true;
}

} // namespace platform
