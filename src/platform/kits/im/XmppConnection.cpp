#include "platform/kits/im/XmppConnection.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QPointer>
#include <QRandomGenerator>

#include <strophe.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

void initializeLibraryOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { xmpp_initialize(); });
}

// Stanzas are small and answered at once: without this, a message and the
// ping after it wait for each other's acknowledgement (about 40 ms each).
thread_local int t_socket = -1; // the stream's socket, on the worker's own thread

int socketOptions(xmpp_conn_t *conn, void *sock)
{
    const int fd = *static_cast<int *>(sock);
    t_socket = fd;
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return xmpp_sockopt_cb_keepalive(conn, sock);
}

// Far deeper than anything the kit reads (a setting sits four levels down); a
// peer's message nested thousands deep would otherwise exhaust this thread's
// stack while it is converted, and a room replays it at every join.
constexpr int kMaxStanzaDepth = 32;

const QString kNsStreamAcks = QStringLiteral("urn:xmpp:sm:3");
const QString kNsClient = QStringLiteral("jabber:client");
const QString kNsXmppPing = QStringLiteral("urn:xmpp:ping");
// A server that leaves a request for acknowledgement this long unanswered is
// gone: the stream is dropped, and what it did not confirm fails.
constexpr auto kAckTimeout = std::chrono::seconds(15);

// What the server counts: the three kinds of stanza, never the stream's own elements.
bool isStanza(const XmlNode &node)
{
    const QString ns = node.xmlns();
    return (ns.isEmpty() || ns == kNsClient)
        && (node.name == QLatin1String("message") || node.name == QLatin1String("presence")
            || node.name == QLatin1String("iq"));
}

// Converts one element and what it holds; false (and nothing kept) when the
// element nests deeper than the limit, so recursion never goes past it.
bool fromStanza(xmpp_stanza_t *stanza, XmlNode &node, int depth = 1)
{
    if (depth > kMaxStanzaDepth)
        return false;
    if (const char *name = xmpp_stanza_get_name(stanza))
        node.name = QString::fromUtf8(name);
    const int count = xmpp_stanza_get_attribute_count(stanza);
    if (count > 0) {
        std::vector<const char *> pairs(size_t(count) * 2);
        const int filled = xmpp_stanza_get_attributes(stanza, pairs.data(), count * 2);
        for (int i = 0; i + 1 < filled; i += 2)
            node.attributes.insert(QString::fromUtf8(pairs[size_t(i)]), QString::fromUtf8(pairs[size_t(i) + 1]));
    }
    for (xmpp_stanza_t *child = xmpp_stanza_get_children(stanza); child; child = xmpp_stanza_get_next(child)) {
        if (xmpp_stanza_is_text(child)) {
            if (const char *text = xmpp_stanza_get_text_ptr(child))
                node.text += QString::fromUtf8(text);
        } else if (!fromStanza(child, node.add(XmlNode()), depth + 1)) {
            return false;
        }
    }
    return true;
}

// `text` as XML character data (an attribute's value too, quoted with
// apostrophes), without the characters XML cannot carry.
void appendEscaped(QByteArray &out, const QString &text, bool attribute)
{
    const QByteArray utf8 = XmppConnection::xmlSafe(text).toUtf8();
    const char *begin = utf8.constData();
    const char *end = begin + utf8.size();
    const char *plain = begin;
    for (const char *c = begin; c != end; ++c) {
        const char *escape = nullptr;
        switch (*c) {
        case '&': escape = "&amp;"; break;
        case '<': escape = "&lt;"; break;
        case '>': escape = "&gt;"; break;
        case '\'': escape = attribute ? "&apos;" : nullptr; break;
        case '"': escape = attribute ? "&quot;" : nullptr; break;
        default: break;
        }
        if (!escape)
            continue;
        out.append(plain, c - plain);
        out.append(escape);
        plain = c + 1;
    }
    out.append(plain, end - plain);
}

// What goes out is always well-formed, whatever a caller put in. Written
// straight into the bytes the socket takes: a burst of stanzas leaves in one
// write, with none of the library's own objects made on the way.
void appendXml(QByteArray &out, const XmlNode &node)
{
    const QByteArray name = node.name.toUtf8();
    out += '<';
    out += name;
    for (auto it = node.attributes.begin(); it != node.attributes.end(); ++it) {
        out += ' ';
        out += it.key().toUtf8();
        out += "='";
        appendEscaped(out, it.value(), true);
        out += '\'';
    }
    if (node.text.isEmpty() && node.children.isEmpty()) {
        out += "/>";
        return;
    }
    out += '>';
    appendEscaped(out, node.text, false);
    for (const auto &child : node.children)
        appendXml(out, child);
    out += "</";
    out += name;
    out += '>';
}

} // namespace

struct XmppConnection::Worker
{
    using Outgoing = XmppConnection::Outgoing;
    QPointer<XmppConnection> owner;
    xmpp_ctx_t *ctx = nullptr;
    xmpp_conn_t *conn = nullptr;
    bool connected = false;
    bool closing = false;
    bool releaseConn = false;
    quint64 generation = 0;

    // How the server tells what it has taken. Stream acknowledgements are
    // asked for on every stream; a server that refuses them is asked with a
    // ping instead, which it answers only once all before it has been taken.
    enum class Acks { Asked, Stream, Pings };
    struct Params
    {
        QByteArray host;
        unsigned short port = 0;
        QByteArray jid;
        QByteArray password;
        bool loopback = false;
    };
    Params params;
    bool streamAcksRefused = false; // the server does not know them at all: never asked again
    bool reopen = false;
    bool broken = false; // the server broke the acknowledgement rules: the stream counts as lost
    Acks acks = Acks::Asked;
    quint64 sentCount = 0;    // stanzas sent on this stream
    quint64 ackedCount = 0;   // of them, confirmed taken by the server
    // The server counts what it hands over; the count it is told says what
    // is safe with us. A line is safe once the app's store has it in its
    // file: the main thread says when (`handled`), and only that count goes
    // back. A line counted on arrival was lost with the app killed before
    // its commit, the server having let go of it.
    quint64 receivedCount = 0; // stanzas received since the server began counting
    quint64 handledCount = 0;  // of them, those the main thread says are kept
    quint64 answeredCount = 0; // the count last told to the server
    bool answerOwed = false;   // a request was answered short of what had come
    std::deque<std::pair<quint64, QString>> awaiting; // ids to confirm, by their place in the count
    quint64 requestedUpTo = 0; // the count the last request for acknowledgement covers
    std::optional<std::chrono::steady_clock::time_point> ackDeadline;
    QString pingId;

    // Events for the main thread, handed over together once a turn of the
    // loop is done: one wake-up of the main thread for a burst, not one each.
    std::vector<std::pair<quint64, std::function<void(XmppConnection *)>>> events;

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> commands;
    std::atomic<bool> stopping{false};
    std::thread thread;
    int wakeFd = -1; // written when a command is queued, so the wait ends at once
    static constexpr std::chrono::microseconds kShareEvery{250};
    std::chrono::steady_clock::time_point sharedAt; // when the core was last offered

    explicit Worker(XmppConnection *o) : owner(o)
    {
        wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        thread = std::thread([this] { run(); });
    }

    ~Worker()
    {
        post([this] {
            if (conn && connected) {
                closing = true;
                xmpp_disconnect(conn);
            }
        });
        stopping = true;
        wake.notify_all();
        thread.join();
        if (conn)
            xmpp_conn_release(conn);
        if (ctx)
            xmpp_ctx_free(ctx);
        if (wakeFd >= 0)
            ::close(wakeFd);
    }

    // libstrophe is opened with the first connection, on the worker's
    // thread: the kit is made at launch, a connection only after sign-in.
    void ensureContext()
    {
        if (ctx)
            return;
        initializeLibraryOnce();
        ctx = xmpp_ctx_new(nullptr, nullptr);
    }

    void post(std::function<void()> command)
    {
        {
            const std::lock_guard lock(mutex);
            commands.push_back(std::move(command));
        }
        wake.notify_all();
        if (wakeFd >= 0) {
            const quint64 one = 1;
            [[maybe_unused]] const auto written = ::write(wakeFd, &one, sizeof one);
        }
    }

    // Waits for the stream's socket or a queued command, then lets libstrophe
    // work through what is there. Before the socket is known, libstrophe waits itself.
    void step(bool hadCommands)
    {
        if (!connected || t_socket < 0 || wakeFd < 0) {
            xmpp_run_once(ctx, hadCommands ? 1 : 5);
            return;
        }
        pollfd fds[2] = {{t_socket, short(POLLIN | (xmpp_conn_send_queue_len(conn) > 0 ? POLLOUT : 0)), 0},
                         {wakeFd, POLLIN, 0}};
        ::poll(fds, 2, hadCommands ? 0 : 50);
        quint64 drained = 0;
        [[maybe_unused]] const auto read = ::read(wakeFd, &drained, sizeof drained);
        xmpp_run_once(ctx, 0);
        // What the server sent is acknowledged at once rather than with our
        // next write: a server that holds a small write back until its last
        // one is acknowledged (Nagle's rule, Prosody's default) otherwise
        // kept the last message or confirmation of a burst for our delayed
        // acknowledgement, tens of milliseconds, with nothing left for us
        // to write.
        if ((fds[0].revents & POLLIN) && t_socket >= 0) {
            const int one = 1;
            ::setsockopt(t_socket, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
        }
    }

    // A flood the server hands over at once is parsed in one go, for
    // milliseconds: now and then the core is offered to a thread waiting for
    // it, the main thread among them, which otherwise waited out the rest of
    // this thread's turn with its timers and input late by as much.
    void shareTheCore()
    {
        const auto now = std::chrono::steady_clock::now();
        if (now - sharedAt < kShareEvery)
            return;
        sched_yield();
        sharedAt = std::chrono::steady_clock::now();
    }

    void toMain(std::function<void(XmppConnection *)> event)
    {
        events.emplace_back(generation, std::move(event));
    }

    void flushEvents()
    {
        if (events.empty())
            return;
        QPointer<XmppConnection> target = owner;
        if (!target) {
            events.clear();
            return;
        }
        QMetaObject::invokeMethod(
            target.data(),
            [target, batch = std::exchange(events, {})]() mutable {
                if (target)
                    target->takeEvents(std::move(batch));
            },
            Qt::QueuedConnection);
    }

    void run()
    {
        while (true) {
            std::deque<std::function<void()>> batch;
            {
                std::unique_lock lock(mutex);
                if (commands.empty() && !conn && !stopping)
                    wake.wait_for(lock, std::chrono::milliseconds(50));
                batch.swap(commands);
            }
            for (auto &command : batch)
                command();
            // One request covers everything the batch sent.
            requestAcks();
            if (conn)
                step(!batch.empty());
            if (ackDeadline && connected && std::chrono::steady_clock::now() > *ackDeadline)
                breakStream();
            if (releaseConn && conn) {
                xmpp_conn_release(conn);
                conn = nullptr;
                releaseConn = false;
                if (std::exchange(reopen, false))
                    start();
            }
            flushEvents();
            if (stopping) {
                const std::lock_guard lock(mutex);
                if (commands.empty() && (!conn || !connected))
                    break;
            }
        }
    }

    static int onStanza(xmpp_conn_t *, xmpp_stanza_t *stanza, void *userdata)
    {
        auto *self = static_cast<Worker *>(userdata);
        if (self->broken)
            return 1; // a stream dropped for breaking the rules is believed no further, on its way out
        XmlNode node;
        const bool whole = fromStanza(stanza, node);
        const bool counted = self->acks == Acks::Stream && isStanza(node);
        if (counted)
            ++self->receivedCount; // counted even when dropped: the server counts it
        const quint64 number = self->receivedCount;
        if (!whole) {
            // Dropped whole: a part of it cannot be trusted to mean what it
            // says. Handled as soon as all before it is.
            if (counted)
                self->toMain([number](XmppConnection *c) { c->handledOnceKept(number); });
            return 1;
        }
        if (node.xmlns() == kNsStreamAcks) {
            self->onStreamAcks(node);
            return 1;
        }
        if (self->acks == Acks::Pings && !self->pingId.isEmpty() && node.name == QLatin1String("iq")
            && node.attribute(QStringLiteral("id")) == self->pingId) {
            self->pingId.clear();
            self->confirmUpTo(self->requestedUpTo);
            return 1;
        }
        self->toMain([node = std::move(node), number, counted](XmppConnection *c) {
            emit c->received(node);
            if (counted)
                c->handledOnceKept(number);
        });
        self->shareTheCore();
        return 1;
    }

    // Counts what the server counts, and notes the stanzas to confirm.
    void count(const XmlNode &node, bool confirm)
    {
        if (!isStanza(node))
            return;
        ++sentCount;
        if (confirm)
            awaiting.emplace_back(sentCount, node.attribute(QStringLiteral("id")));
    }

    void sendNode(const XmlNode &node, bool confirm = false)
    {
        QByteArray bytes;
        appendXml(bytes, node);
        xmpp_send_raw(conn, bytes.constData(), size_t(bytes.size()));
        count(node, confirm);
    }

    void sendBatch(const std::vector<Outgoing> &batch)
    {
        QByteArray bytes;
        for (const auto &[node, confirm] : batch) {
            appendXml(bytes, node);
            count(node, confirm);
        }
        xmpp_send_raw(conn, bytes.constData(), size_t(bytes.size()));
        requestAcks();
    }

    // Asks the server for what it has taken when something sent since the
    // last request waits for it. Stream acknowledgements are asked for after
    // every batch, answered one by one as the server works through a long
    // burst; a ping is asked once at a time.
    void requestAcks()
    {
        if (!conn || !connected || acks == Acks::Asked || awaiting.empty() || awaiting.back().first <= requestedUpTo
            || (acks == Acks::Pings && ackDeadline))
            return;
        requestedUpTo = sentCount;
        if (!ackDeadline)
            ackDeadline = std::chrono::steady_clock::now() + kAckTimeout;
        if (acks == Acks::Stream) {
            sendNode(XmlNode(QStringLiteral("r"), {{QStringLiteral("xmlns"), kNsStreamAcks}}));
            return;
        }
        const QString jid = QString::fromUtf8(params.jid);
        const QString domain = jid.mid(jid.indexOf(QLatin1Char('@')) + 1).section(QLatin1Char('/'), 0, 0);
        // Not guessable: anyone may send this client a reply with an id of their choosing.
        pingId = QStringLiteral("ack-%1").arg(QRandomGenerator::system()->generate64(), 0, 16);
        XmlNode ping(QStringLiteral("iq"), {{QStringLiteral("type"), QStringLiteral("get")},
                                            {QStringLiteral("to"), domain},
                                            {QStringLiteral("id"), pingId}});
        ping.add(XmlNode(QStringLiteral("ping"), {{QStringLiteral("xmlns"), kNsXmppPing}}));
        sendNode(ping);
    }

    void confirmUpTo(quint64 count)
    {
        const bool advanced = count > ackedCount;
        ackedCount = std::max(ackedCount, count);
        QStringList ids;
        while (!awaiting.empty() && awaiting.front().first <= ackedCount) {
            ids.append(awaiting.front().second);
            awaiting.pop_front();
        }
        // The deadline runs while something asked for is not yet confirmed;
        // a server still taking a long burst is slow, not gone.
        if (awaiting.empty() || awaiting.front().first > requestedUpTo)
            ackDeadline.reset();
        else if (advanced && ackDeadline)
            ackDeadline = std::chrono::steady_clock::now() + kAckTimeout;
        if (!ids.isEmpty())
            toMain([ids](XmppConnection *c) { emit c->confirmed(ids); });
        requestAcks();
    }

    void onStreamAcks(const XmlNode &node)
    {
        if (node.name == QLatin1String("r")) {
            if (acks == Acks::Stream)
                answer();
            return;
        }
        if (acks == Acks::Asked && (node.name == QLatin1String("enabled") || node.name == QLatin1String("failed"))) {
            acks = node.name == QLatin1String("enabled") ? Acks::Stream : Acks::Pings;
            receivedCount = handledCount = answeredCount = 0;
            answerOwed = false;
            announceOpen();
            return;
        }
        if (node.name != QLatin1String("a") || acks != Acks::Stream)
            return;
        // The count wraps at 2^32. Anything beyond what was sent, or behind
        // what was already confirmed, is a server that cannot be believed.
        bool ok = false;
        const quint32 h = node.attribute(QStringLiteral("h")).toUInt(&ok);
        const quint64 advance = quint32(h - quint32(ackedCount));
        if (!ok || advance > sentCount - ackedCount) {
            breakStream();
            return;
        }
        confirmUpTo(ackedCount + advance);
    }

    // Tells the server what is kept. An answer short of what had come is
    // completed unasked once the rest is kept: the server asks again only
    // after handing over more, and would otherwise hold a quiet
    // conversation's last lines as unhandled until then.
    void answer()
    {
        answeredCount = handledCount;
        answerOwed = handledCount < receivedCount;
        sendNode(XmlNode(QStringLiteral("a"), {{QStringLiteral("xmlns"), kNsStreamAcks},
                                               {QStringLiteral("h"), QString::number(quint32(handledCount))}}));
    }

    void handled(quint64 forGeneration, quint64 count)
    {
        if (forGeneration != generation || !conn || !connected || acks != Acks::Stream)
            return;
        handledCount = std::max(handledCount, std::min(count, receivedCount));
        if (answerOwed && handledCount > answeredCount)
            answer();
    }

    void breakStream()
    {
        if (!conn || !connected || broken)
            return;
        broken = true;
        ackDeadline.reset();
        xmpp_disconnect(conn);
    }

    void announceOpen()
    {
        const char *bound = xmpp_conn_get_bound_jid(conn);
        const QString jid = bound ? QString::fromUtf8(bound) : QString();
        toMain([jid](XmppConnection *c) {
            c->m_open = true;
            emit c->opened(jid);
        });
    }

    void start()
    {
        connected = false;
        closing = false;
        broken = false;
        releaseConn = false;
        acks = Acks::Asked;
        sentCount = ackedCount = requestedUpTo = 0;
        receivedCount = handledCount = answeredCount = 0;
        answerOwed = false;
        awaiting.clear();
        ackDeadline.reset();
        pingId.clear();
        ensureContext();
        conn = xmpp_conn_new(ctx);
        // The loopback server has no certificate; anywhere else the password
        // never travels in the clear. Stanza acknowledgement is the kit's own:
        // the library's would not say which stanzas were taken.
        xmpp_conn_set_flags(conn, (params.loopback ? XMPP_CONN_FLAG_DISABLE_TLS : XMPP_CONN_FLAG_MANDATORY_TLS)
                                      | XMPP_CONN_FLAG_DISABLE_SM);
        xmpp_conn_set_sockopt_callback(conn, socketOptions);
        xmpp_conn_set_jid(conn, params.jid.constData());
        xmpp_conn_set_pass(conn, params.password.constData());
        if (xmpp_connect_client(conn, params.host.constData(), params.port, Worker::onConnection, this) != XMPP_EOK) {
            releaseConn = true;
            toMain([](XmppConnection *c) { emit c->ended(End::Unreachable); });
        }
    }

    static void onConnection(xmpp_conn_t *conn, xmpp_conn_event_t status, int error,
                             xmpp_stream_error_t *streamError, void *userdata)
    {
        auto *self = static_cast<Worker *>(userdata);
        if (status == XMPP_CONN_CONNECT) {
            self->connected = true;
            xmpp_handler_add(conn, onStanza, nullptr, nullptr, nullptr, self);
            // Open for the kit once it is known how the server confirms:
            // every stanza the kit sends is then counted.
            if (self->streamAcksRefused) {
                self->acks = Acks::Pings;
                self->announceOpen();
            } else {
                self->sendNode(XmlNode(QStringLiteral("enable"), {{QStringLiteral("xmlns"), kNsStreamAcks}}));
            }
            return;
        }
        t_socket = -1;
        if (self->connected && !self->closing && self->acks == Acks::Asked && streamError
            && streamError->type == XMPP_SE_UNSUPPORTED_STANZA_TYPE) {
            // A server that has never heard of stream acknowledgements ends the
            // stream over the request: open it again without, unseen by the kit.
            self->streamAcksRefused = true;
            self->connected = false;
            self->releaseConn = true;
            self->reopen = true;
            return;
        }
        End end = End::Lost;
        if (self->broken)
            end = End::Lost;
        else if (self->closing)
            end = End::Closed;
        else if (!self->connected)
            // libstrophe reports a refused login as a plain disconnect with no
            // error, and an unreachable server with the socket's error.
            end = error == 0 && !streamError ? End::Refused : End::Unreachable;
        else if (streamError && streamError->type == XMPP_SE_CONFLICT)
            end = End::Conflict;
        else if (streamError && streamError->type == XMPP_SE_NOT_AUTHORIZED)
            end = End::NotAuthorized;
        self->connected = false;
        self->closing = false;
        self->releaseConn = true;
        self->toMain([end](XmppConnection *c) {
            c->m_open = false;
            emit c->ended(end);
        });
    }
};

XmppConnection::XmppConnection(QObject *parent)
    : QObject(parent), m_worker(std::make_unique<Worker>(this))
{
}

XmppConnection::~XmppConnection()
{
    flush(); // what was sent goes out before the stream closes
    m_generation = ~quint64(0);
    m_worker.reset();
}

void XmppConnection::open(const QString &host, int port, const QString &jid, const QString &password)
{
    flush(); // sent before the new stream: goes where it would have gone
    const quint64 generation = ++m_generation;
    m_open = false;
    const bool loopback = isLoopbackHost(host);
    auto *worker = m_worker.get();
    Worker::Params params{host.toUtf8(), static_cast<unsigned short>(port), jid.toUtf8(), password.toUtf8(), loopback};
    m_worker->post([worker, generation, params = std::move(params)] {
        if (worker->conn) {
            // A stream still open is dropped without a word: its events belong to an earlier generation.
            xmpp_handler_delete(worker->conn, Worker::onStanza);
            xmpp_conn_release(worker->conn);
            worker->conn = nullptr;
        }
        if (params.host != worker->params.host || params.port != worker->params.port)
            worker->streamAcksRefused = false; // another server may know them
        worker->generation = generation;
        worker->reopen = false;
        worker->params = params;
        worker->start();
    });
}

bool XmppConnection::isLoopbackHost(const QString &host)
{
    if (host == QLatin1String("localhost"))
        return true;
    const QByteArray text = host.toLatin1();
    in_addr v4{};
    if (inet_pton(AF_INET, text.constData(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, text.constData(), &v6) == 1)
        return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
    return false;
}

QString XmppConnection::xmlSafe(const QString &text)
{
    const auto allowed = [](char32_t c) {
        return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
            || (c >= 0x10000 && c <= 0x10FFFF);
    };
    qsizetype i = 0;
    const qsizetype n = text.size();
    // Most texts are clean: hand them back untouched.
    while (i < n) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            i += 2;
            continue;
        }
        if (c.isSurrogate() || !allowed(c.unicode()))
            break;
        ++i;
    }
    if (i == n)
        return text;
    QString clean = text.left(i);
    clean.reserve(n);
    for (; i < n; ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            clean += c;
            clean += text.at(++i);
        } else if (!c.isSurrogate() && allowed(c.unicode())) {
            clean += c;
        }
    }
    return clean;
}

namespace {

// The bytes `node` takes on the wire, escapes included.
qint64 serializedSize(const XmlNode &node)
{
    const auto escaped = [](const QString &text, bool attribute) {
        const QString safe = XmppConnection::xmlSafe(text);
        qint64 size = safe.toUtf8().size();
        for (const QChar c : safe) {
            if (c == QLatin1Char('&'))
                size += 4; // &amp;
            else if (c == QLatin1Char('<') || c == QLatin1Char('>'))
                size += 3; // &lt; &gt;
            else if (attribute && (c == QLatin1Char('"') || c == QLatin1Char('\'')))
                size += 5; // &quot; &apos;
        }
        return size;
    };
    qint64 size = 2 * qint64(node.name.toUtf8().size()) + 5; // <name ...></name>
    for (auto it = node.attributes.begin(); it != node.attributes.end(); ++it)
        size += it.key().toUtf8().size() + escaped(it.value(), true) + 4; // space, =, quotes
    size += escaped(node.text, false);
    for (const auto &child : node.children)
        size += serializedSize(child);
    return size;
}

// The most bytes `node` can take on the wire: a UTF-16 unit never takes
// more than 6 (an escape such as &quot;; UTF-8 takes at most 3).
qint64 sizeBound(const XmlNode &node)
{
    qint64 size = 6 * (2 * node.name.size() + node.text.size()) + 5;
    for (auto it = node.attributes.begin(); it != node.attributes.end(); ++it)
        size += 6 * (it.key().size() + it.value().size()) + 4;
    for (const auto &child : node.children)
        size += sizeBound(child);
    return size;
}

} // namespace

bool XmppConnection::fitsWithin(const XmlNode &stanza, qint64 limit)
{
    // Counting every byte exactly costs a conversion of each text, twice over
    // for every message sent: only a stanza near the limit is counted.
    return sizeBound(stanza) <= limit || serializedSize(stanza) <= limit;
}

std::optional<XmlNode> XmppConnection::elementFromXml(const QByteArray &xml)
{
    initializeLibraryOnce();
    xmpp_ctx_t *ctx = xmpp_ctx_new(nullptr, nullptr);
    std::optional<XmlNode> node;
    if (xmpp_stanza_t *stanza = xmpp_stanza_new_from_string(ctx, xml.constData())) {
        node.emplace();
        if (!fromStanza(stanza, *node))
            node.reset();
        xmpp_stanza_release(stanza);
    }
    xmpp_ctx_free(ctx);
    return node;
}

void XmppConnection::takeEvents(std::vector<std::pair<quint64, std::function<void(XmppConnection *)>>> batch)
{
    for (auto &event : batch)
        m_inbox.push_back(std::move(event));
    // Handled on a later turn: every batch that waits now is taken in first.
    if (!std::exchange(m_drainQueued, true))
        QMetaObject::invokeMethod(this, &XmppConnection::drainEvents, Qt::QueuedConnection);
}

// A few at a time: a flood the server hands over at once is worked through
// over several turns of the event loop, with the timers, the input and the
// screen's redraws between them.
void XmppConnection::drainEvents()
{
    m_drainQueued = false;
    QPointer<XmppConnection> self(this);
    QElapsedTimer turn;
    turn.start();
    for (size_t handled = 0; handled < kEventsPerTurn && !m_inbox.empty() && turn.nsecsElapsed() < kTurnBudgetNs;
         ++handled) {
        auto [generation, event] = std::move(m_inbox.front());
        m_inbox.pop_front();
        // Each one checked as it comes: one before it may have opened a new stream.
        if (generation == m_generation)
            event(this);
        if (!self)
            return;
    }
    if (!m_inbox.empty() && !std::exchange(m_drainQueued, true))
        QMetaObject::invokeMethod(this, &XmppConnection::drainEvents, Qt::QueuedConnection);
}

void XmppConnection::setKeptWhen(std::function<void(std::function<void()>)> keptWhen)
{
    m_keptWhen = std::move(keptWhen);
}

void XmppConnection::handledOnceKept(quint64 number)
{
    const quint64 generation = m_generation;
    QPointer<XmppConnection> self(this);
    auto tell = [self, generation, number] {
        if (!self || !self->m_worker || generation != self->m_generation)
            return;
        auto *worker = self->m_worker.get();
        worker->post([worker, generation, number] { worker->handled(generation, number); });
    };
    if (m_keptWhen)
        m_keptWhen(std::move(tell));
    else
        tell();
}

void XmppConnection::close()
{
    flush();
    auto *worker = m_worker.get();
    m_worker->post([worker] {
        if (worker->conn) {
            worker->closing = true;
            xmpp_disconnect(worker->conn);
        }
    });
}

void XmppConnection::send(const XmlNode &stanza, bool confirm)
{
    m_outgoing.push_back({stanza, confirm});
    // A long burst goes out in pieces, so that the server starts on it
    // while the rest is still being made.
    if (m_outgoing.size() >= kBatchStanzas) {
        flush();
        return;
    }
    if (!std::exchange(m_flushQueued, true))
        QMetaObject::invokeMethod(this, &XmppConnection::flush, Qt::QueuedConnection);
}

void XmppConnection::flush()
{
    m_flushQueued = false;
    if (m_outgoing.empty() || !m_worker)
        return;
    auto *worker = m_worker.get();
    m_worker->post([worker, batch = std::exchange(m_outgoing, {})] {
        if (!worker->conn || !worker->connected)
            return;
        worker->sendBatch(batch);
    });
}

} // namespace platform
