#include "platform/kits/im/XmppConnection.h"

#include <QHostAddress>
#include <QMetaObject>
#include <QPointer>

#include <strophe.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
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

// What goes out is always well-formed, whatever a caller put in.
xmpp_stanza_t *toStanza(xmpp_ctx_t *ctx, const XmlNode &node)
{
    xmpp_stanza_t *stanza = xmpp_stanza_new(ctx);
    xmpp_stanza_set_name(stanza, node.name.toUtf8().constData());
    for (auto it = node.attributes.begin(); it != node.attributes.end(); ++it)
        xmpp_stanza_set_attribute(stanza, it.key().toUtf8().constData(),
                                  XmppConnection::xmlSafe(it.value()).toUtf8().constData());
    if (!node.text.isEmpty()) {
        xmpp_stanza_t *text = xmpp_stanza_new(ctx);
        xmpp_stanza_set_text(text, XmppConnection::xmlSafe(node.text).toUtf8().constData());
        xmpp_stanza_add_child(stanza, text);
        xmpp_stanza_release(text);
    }
    for (const auto &child : node.children) {
        xmpp_stanza_t *c = toStanza(ctx, child);
        xmpp_stanza_add_child(stanza, c);
        xmpp_stanza_release(c);
    }
    return stanza;
}

} // namespace

struct XmppConnection::Worker
{
    QPointer<XmppConnection> owner;
    xmpp_ctx_t *ctx = nullptr;
    xmpp_conn_t *conn = nullptr;
    bool connected = false;
    bool closing = false;
    bool releaseConn = false;
    quint64 generation = 0;

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> commands;
    std::atomic<bool> stopping{false};
    std::thread thread;
    int wakeFd = -1; // written when a command is queued, so the wait ends at once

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
    }

    void toMain(std::function<void(XmppConnection *)> event)
    {
        const quint64 g = generation;
        QPointer<XmppConnection> target = owner;
        if (!target)
            return;
        QMetaObject::invokeMethod(
            target.data(),
            [target, g, event = std::move(event)] {
                if (target && target->m_generation == g)
                    event(target.data());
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
            if (conn)
                step(!batch.empty());
            if (releaseConn && conn) {
                xmpp_conn_release(conn);
                conn = nullptr;
                releaseConn = false;
            }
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
        XmlNode node;
        if (!fromStanza(stanza, node))
            return 1; // dropped whole: a part of it cannot be trusted to mean what it says
        self->toMain([node = std::move(node)](XmppConnection *c) { emit c->received(node); });
        return 1;
    }

    static void onConnection(xmpp_conn_t *conn, xmpp_conn_event_t status, int error,
                             xmpp_stream_error_t *streamError, void *userdata)
    {
        auto *self = static_cast<Worker *>(userdata);
        if (status == XMPP_CONN_CONNECT) {
            self->connected = true;
            xmpp_handler_add(conn, onStanza, nullptr, nullptr, nullptr, self);
            const char *bound = xmpp_conn_get_bound_jid(conn);
            const QString jid = bound ? QString::fromUtf8(bound) : QString();
            self->toMain([jid](XmppConnection *c) {
                c->m_open = true;
                emit c->opened(jid);
            });
            return;
        }
        t_socket = -1;
        End end = End::Lost;
        if (self->closing)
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
    m_generation = ~quint64(0);
    m_worker.reset();
}

void XmppConnection::open(const QString &host, int port, const QString &jid, const QString &password)
{
    const quint64 generation = ++m_generation;
    m_open = false;
    const QHostAddress address(host);
    const bool loopback = host == QLatin1String("localhost") || (!address.isNull() && address.isLoopback());
    auto *worker = m_worker.get();
    m_worker->post([worker, generation, loopback, host = host.toUtf8(), port, jid = jid.toUtf8(),
                    password = password.toUtf8()] {
        if (worker->conn) {
            // A stream still open is dropped without a word: its events belong to an earlier generation.
            xmpp_handler_delete(worker->conn, Worker::onStanza);
            xmpp_conn_release(worker->conn);
            worker->conn = nullptr;
        }
        worker->generation = generation;
        worker->connected = false;
        worker->closing = false;
        worker->releaseConn = false;
        worker->ensureContext();
        worker->conn = xmpp_conn_new(worker->ctx);
        // The loopback server has no certificate; anywhere else the password
        // never travels in the clear. Stanza acknowledgement is the kit's own.
        xmpp_conn_set_flags(worker->conn, (loopback ? XMPP_CONN_FLAG_DISABLE_TLS : XMPP_CONN_FLAG_MANDATORY_TLS)
                                              | XMPP_CONN_FLAG_DISABLE_SM);
        xmpp_conn_set_sockopt_callback(worker->conn, socketOptions);
        xmpp_conn_set_jid(worker->conn, jid.constData());
        xmpp_conn_set_pass(worker->conn, password.constData());
        if (xmpp_connect_client(worker->conn, host.constData(), static_cast<unsigned short>(port),
                                Worker::onConnection, worker)
            != XMPP_EOK) {
            worker->releaseConn = true;
            worker->toMain([](XmppConnection *c) { emit c->ended(End::Unreachable); });
        }
    });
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

qint64 XmppConnection::serializedSize(const XmlNode &stanza)
{
    const auto escaped = [](const QString &text, bool attribute) {
        const QString safe = xmlSafe(text);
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
    qint64 size = 2 * qint64(stanza.name.toUtf8().size()) + 5; // <name ...></name>
    for (auto it = stanza.attributes.begin(); it != stanza.attributes.end(); ++it)
        size += it.key().toUtf8().size() + escaped(it.value(), true) + 4; // space, =, quotes
    size += escaped(stanza.text, false);
    for (const auto &child : stanza.children)
        size += serializedSize(child);
    return size;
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

void XmppConnection::close()
{
    auto *worker = m_worker.get();
    m_worker->post([worker] {
        if (worker->conn) {
            worker->closing = true;
            xmpp_disconnect(worker->conn);
        }
    });
}

void XmppConnection::send(const XmlNode &stanza)
{
    auto *worker = m_worker.get();
    m_worker->post([worker, stanza] {
        if (!worker->conn || !worker->connected)
            return;
        xmpp_stanza_t *s = toStanza(worker->ctx, stanza);
        xmpp_send(worker->conn, s);
        xmpp_stanza_release(s);
    });
}

} // namespace platform
