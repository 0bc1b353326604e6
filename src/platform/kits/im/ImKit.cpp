// The kit itself: its making, its server, its listeners, and the requests
// it sends and the replies it takes.
#include "platform/kits/im/ImKitPrivate.h"

#include "platform/foundation/Arguments.h"
#include "platform/foundation/Dispatch.h"

#include <QCoreApplication>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>

namespace platform {

// Not guessable: anyone on the server can send us a reply with an id of their choosing.
QString ImKit::Private::newId(const char *prefix)
{
    // The prefix only makes ids readable, while the 64 random bits from the system generator, in
    // hexadecimal, make them hard to predict. A draw of 255 with prefix "iq" gives "iq-ff".
    return QStringLiteral("%1-%2").arg(QLatin1String(prefix),
                                       QString::number(QRandomGenerator::system()->generate64(), 16));
}

// Sends a request and registers its handler under a fresh id, which replaces any id already on the
// node. The handler gets either a reply or an error made here, and a reply can itself be a
// refusal, which iqError() detects.
void ImKit::Private::sendIq(XmlNode iq, std::function<void(const XmlNode &, const std::optional<Error> &)> handler)
{
    const QString id = newId("iq");
    iq.attributes.insert(QStringLiteral("id"), id);
    if (!connection->isOpen()) {
        // The failure goes through dispatchMain with a guarded pointer, so if the kit is destroyed
        // before it runs, the handler is dropped.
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
    // The entry is stored before sending so that a reply always finds it. It also keeps the
    // address asked, which isAnswerFrom() compares with the sender.
    pendingIqs.insert(id, PendingIq{std::move(handler), timer, iq.attribute(QStringLiteral("to"))});
    connection->send(iq);
}

// A reply counts only from the address the request went to. The account's
// own server answers for the account (no "to") and for itself, with its
// own address, the account's bare address or no "from" at all.
bool ImKit::Private::isAnswerFrom(const QString &target, const QString &from) const
{
    // For account ann on domain example.org, a request without "to" accepts a reply from nobody,
    // from the bare address of ann, or from example.org. A request to a room accepts only that
    // room's address, ignoring case.
    const QString own = jidOf(username).toLower();
    const auto isServer = [&](const QString &jid) {
        const QString j = jid.toLower();
        return j.isEmpty() || j == own || j == server.domain.toLower();
    };
    if (isServer(target))
        return isServer(from);
    return from.compare(target, Qt::CaseInsensitive) == 0;
}

void ImKit::Private::onIqReply(const XmlNode &reply)
{
    const QString id = reply.attribute(QStringLiteral("id"));
    const auto pending = pendingIqs.constFind(id);
    // A reply with an unknown id or the wrong sender is ignored and the entry stays, so the real
    // answer or the timeout can still finish the request.
    if (pending == pendingIqs.cend() || !isAnswerFrom(pending->to, reply.attribute(QStringLiteral("from"))))
        return;
    finishIq(id, reply, std::nullopt);
}

void ImKit::Private::finishIq(const QString &id, const XmlNode &reply, const std::optional<Error> &error)
{
    // Taking the entry out before calling the handler ensures it runs at most once, whether reply,
    // timeout or lost connection comes first. An unknown id yields an empty entry, whose missing
    // handler ends the call here.
    auto pending = pendingIqs.take(id);
    if (!pending.handler)
        return;
    // deleteLater is needed because this may be running inside that very timer's timeout signal.
    pending.timer->deleteLater();
    pending.handler(reply, error);
}

void ImKit::Private::failAllIqs()
{
    // The ids are copied first, because finishIq() removes entries and a handler may add new
    // requests during the loop. Requests added that way are not failed here.
    const auto ids = pendingIqs.keys();
    for (const auto &id : ids)
        finishIq(id, XmlNode(), kitError(ImErrorCode::kServerNotReachable, QStringLiteral("connection lost")));
}

// Turns a reply of type "error" into a kit error, and returns nullopt for any other type.
// Conditions that are not recognised, or a missing error child, become the general failure.
std::optional<Error> ImKit::Private::iqError(const XmlNode &reply)
{
    if (reply.attribute(QStringLiteral("type")) != QLatin1String("error"))
        return std::nullopt;
    const auto *error = reply.child(QStringLiteral("error"));
    if (error && (error->child(QStringLiteral("item-not-found")) || error->child(QStringLiteral("recipient-unavailable"))
                  || error->child(QStringLiteral("service-unavailable"))))
        return kitError(ImErrorCode::kNotFound, QStringLiteral("not found"));
    // Refused access shares its code with a missing target, so callers can tell the two apart only
    // by the text.
    if (error && (error->child(QStringLiteral("forbidden")) || error->child(QStringLiteral("not-allowed"))
                  || error->child(QStringLiteral("registration-required"))))
        return kitError(ImErrorCode::kNotFound, QStringLiteral("not a member"));
    return kitError(ImErrorCode::kFailure, QStringLiteral("refused by the server"));
}

XmlNode ImKit::Private::iq(const QString &type, const QString &to)
{
    XmlNode node(QStringLiteral("iq"), {{QStringLiteral("type"), type}});
    if (!to.isEmpty())
        node.attributes.insert(QStringLiteral("to"), to);
    return node;
}

void ImKit::Private::onStanza(const XmlNode &stanza)
{
    if (stanza.name == QLatin1String("iq")) {
        const QString type = stanza.attribute(QStringLiteral("type"));
        // Results and errors are never answered, even when they match no request; replying to them
        // could make two sides answer each other endlessly.
        if (type == QLatin1String("result") || type == QLatin1String("error")) {
            onIqReply(stanza);
        } else if (type == QLatin1String("set") && stanza.child(QStringLiteral("query"), kNsRoster)) {
            onRosterPush(stanza);
        } else {
            // What remains still gets an answer: a ping of type "get" gets an empty result,
            // anything else an error saying the service is unavailable.
            XmlNode reply = iq(type == QLatin1String("get") && stanza.child(QStringLiteral("ping"), kNsPing)
                                   ? QStringLiteral("result")
                                   : QStringLiteral("error"),
                               stanza.attribute(QStringLiteral("from")));
            // The asker matches the answer by its own id, so that id is sent back unchanged.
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

ImConversationPtr ImKit::Private::makeConversation(const QString &chatter, int type)
{
    QPointer<ImKit> self(q);
    // The type is clamped to the enum's range before the cast: -1 becomes Chat and 7 becomes
    // ChatRoom. The callback holds a guarded pointer because a conversation is shared and can
    // outlive the kit.
    return std::make_shared<ImConversation>(store, chatter, ImConversationType(qBound(0, type, 2)), [self, chatter] {
        dispatchMain([self, chatter] { // may be called on another thread
            if (self)
                self->d->unreadCountChanged(chatter);
        });
    });
}

ImKit::ImKit(const QString &rootFolder, QObject *parent) : QObject(parent), d(std::make_unique<Private>())
{
    d->q = this;
    d->rootFolder = rootFolder.isEmpty() ? QDir(Sandbox::library()).filePath(QStringLiteral("imkit")) : rootFolder;
    // The connection and both timers are children of the kit, which therefore owns them through
    // QObject.
    d->connection = new XmppConnection(this);
    d->reconnectTimer = new QTimer(this);
    d->reconnectTimer->setSingleShot(true);
    d->loginTimer = new QTimer(this);
    d->loginTimer->setSingleShot(true);
    connect(d->connection, &XmppConnection::opened, this, [this](const QString &jid) { d->onOpened(jid); });
    connect(d->connection, &XmppConnection::ended, this, [this](XmppConnection::End end) { d->onEnded(end); });
    connect(d->connection, &XmppConnection::received, this, [this](const XmlNode &stanza) { d->onStanza(stanza); });
    // Durable before acknowledged: the server lets go of a line only once it is in the store's file.
    d->connection->setKeptWhen([this](std::function<void()> then) { d->whenKept(std::move(then)); });
    connect(d->connection, &XmppConnection::confirmed, this, [this](const QStringList &ids) { d->onConfirmed(ids); });
    connect(d->reconnectTimer, &QTimer::timeout, this, [this] {
        // A retry is dropped if the user has signed out or the stream has come back since the
        // timer was started.
        if (d->state != Private::State::LoggedIn || d->connected)
            return;
        d->openStream();
        // A server that takes the connection but never answers must not stall the retries.
        d->reconnectTimer->start(kAttemptTimeoutMs);
    });
    connect(d->loginTimer, &QTimer::timeout, this, [this] {
        // The state check keeps a late timeout from failing a login that has already ended.
        if (d->state == Private::State::LoggingIn)
            d->completeLogin(kitError(ImErrorCode::kServerTimeout, QStringLiteral("no answer from the server")));
    });
}

ImKit::~ImKit()
{
    d->delegates.clear();
    // Open requests are discarded without calling their handlers, so their callers hear nothing
    // more.
    d->pendingIqs.clear();
}

ImKit &ImKit::shared()
{
    // The kit is built on the first call and parented to the application object. That object must
    // exist by then, and the reference must not be used once it is gone.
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
        // The command line wins over the environment, which is read only when takeOption returns
        // null. It works on a copy, so the caller's list stays intact.
        const QString value = takeOption(args, QLatin1String(option));
        return value.isNull() ? qEnvironmentVariable(variable) : value;
    };
    if (const auto host = pick("--im-host", "ORBIT_IM_HOST"); !host.isEmpty())
        server.host = host;
    // Text that is not a number converts to 0, so "abc" and 70000 both leave the default 5222 in
    // place.
    if (const auto port = pick("--im-port", "ORBIT_IM_PORT").toInt(); port > 0 && port < 65536)
        server.port = port;
    if (const auto domain = pick("--im-domain", "ORBIT_IM_DOMAIN"); !domain.isEmpty())
        server.domain = domain;
    return server;
}

void ImKit::setServer(const Server &server)
{
    d->server = server;
    // The stored file origins are cleared with the old server so they do not carry over to the new
    // one. An open connection is not touched here.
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

void ImKit::addDelegate(ImChatManagerDelegate *delegate)
{
    // Null and repeated listeners are ignored, so adding one twice does not make it hear
    // everything twice, and a single removal is enough.
    if (delegate && !d->delegates.contains(delegate))
        d->delegates.append(delegate);
}

void ImKit::removeDelegate(ImChatManagerDelegate *delegate)
{
    d->delegates.removeAll(delegate);
}

} // namespace platform
