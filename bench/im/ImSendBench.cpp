// Run by hand or by `make bench`: build/bench/im/bench_im_send
//
// 1,000 text messages from one kit to another through a private Prosody on
// loopback. A kit round starts with the first send and ends when the
// receiving kit has every message and the sending kit has told every one
// sent (the server confirmed it has it). The baseline is plain libstrophe
// doing the same work the same way on the server: one client sends the same
// 1,000 stanzas, byte for byte the kit's wire form, and asks the server once
// for the whole burst (a ping, answered once all before it is taken, where the
// kit asks for one stream acknowledgement); the other client takes them with
// libstrophe's own stream acknowledgements, as the kit's receiving stream
// does, so that the server keeps for it what it has not acknowledged. A
// baseline round ends when every message has arrived and the ping is
// answered. Both sides run on threads of their own woken by the socket or a
// hand-over, never by a timer. Rounds alternate (which side goes first
// alternates too); the medians of both, their ratio and a BENCH line are
// printed; exits 1 when the kit's median takes more than 1.3 times the
// baseline's.
#include "support/ProsodyProcess.h"
#include "BenchFigures.h"
#include "SignedInKit.h"

#include "platform/foundation/Sandbox.h"
#include "platform/kits/im/ImKit.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <strophe.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

using namespace platform;

namespace {

constexpr int kMessages = 1000;
constexpr int kRounds = 21;
constexpr double kLimit = 1.3;
constexpr int kRoundTimeoutMs = 120000; // a lost message fails the run, never hangs it
const QString kText = QStringLiteral("明天上午九点在操场集合，记得带水壶和帽子。");

ProsodyProcess *g_server = nullptr;
QTemporaryDir *g_folders = nullptr;

// What the kit puts on the wire for a text message (see the kit's message stanza).
QByteArray wireMessage(const QString &to, const QString &id)
{
    auto body = ImMessageBody::textBody(kText).toWire();
    body.remove(QStringLiteral("text")); // the text travels once, in <body>
    const QJsonObject payload{{QStringLiteral("bodies"), QJsonArray{body}},
                              {QStringLiteral("mt"), 0},
                              {QStringLiteral("ts"), double(QDateTime::currentMSecsSinceEpoch())}};
    return "<message type='chat' to='" + to.toUtf8() + "' id='" + id.toUtf8() + "'><body>" + kText.toUtf8()
        + "</body><orbit xmlns='urn:orbitcampus:im:0'>"
        + QJsonDocument(payload).toJson(QJsonDocument::Compact) + "</orbit></message>";
}

// Both ends of a kit round.
struct KitWatch final : ImChatManagerDelegate
{
    QSet<QString> expected;
    int arrived = 0;
    int sent = 0;
    int failed = 0;
    QEventLoop *loop = nullptr;

    void didReceiveMessage(const ImMessagePtr &message) override
    {
        if (expected.contains(message->messageId))
            ++arrived;
        finishIfDone();
    }
    void didSendMessage(const ImMessagePtr &, const std::optional<Error> &error) override
    {
        ++(error ? failed : sent);
        finishIfDone();
    }
    void finishIfDone()
    {
        if (loop && ((arrived == kMessages && sent == kMessages) || failed > 0))
            loop->quit();
    }
};

std::unique_ptr<ImKit> signedIn(const QString &name)
{
    return signedInKit(*g_folders, *g_server, name);
}

// Milliseconds for one kit round, or a negative number when a message went missing.
double kitRound(ImKit &sender, KitWatch &watch)
{
    watch.expected.clear();
    watch.arrived = watch.sent = watch.failed = 0;
    QEventLoop loop;
    watch.loop = &loop;
    QTimer::singleShot(kRoundTimeoutMs, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < kMessages; ++i) {
        const auto message = sender.asyncSendMessage(
            std::make_shared<ImMessage>(QStringLiteral("kit-receiver"), ImMessageBody::textBody(kText)));
        watch.expected.insert(message->messageId);
    }
    loop.exec();
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    watch.loop = nullptr;
    return watch.arrived == kMessages && watch.sent == kMessages ? ms : -1;
}

// Two plain libstrophe clients on a thread of their own, woken as the kit's
// stream thread is: by their sockets or by a burst handed over.
class PlainPair
{
public:
    PlainPair()
    {
        xmpp_initialize();
        m_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        m_ctx = xmpp_ctx_new(nullptr, nullptr);
        m_thread = std::thread([this] {
            // The sender confirms its burst with one ping; the receiver keeps
            // libstrophe's own stream acknowledgements, which the server offers.
            m_sender = open("plain-sender", XMPP_CONN_FLAG_DISABLE_SM);
            m_receiver = open("plain-receiver", 0);
            xmpp_handler_add(m_receiver, onMessage, nullptr, "message", nullptr, this);
            xmpp_handler_add(m_sender, onPong, nullptr, "iq", "result", this);
            run();
        });
    }
    ~PlainPair()
    {
        m_stopping = true;
        wake();
        m_thread.join();
        xmpp_conn_release(m_sender);
        xmpp_conn_release(m_receiver);
        xmpp_ctx_free(m_ctx);
        ::close(m_wakeFd);
    }

    [[nodiscard]] bool waitConnected()
    {
        QEventLoop loop;
        m_loop = &loop;
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        if (m_connected < 2)
            loop.exec();
        m_loop = nullptr;
        return m_connected == 2;
    }

    // Milliseconds from the first send to the last arrival and the answer to
    // the ping, or negative when a message went missing.
    double round()
    {
        std::vector<QByteArray> stanzas;
        stanzas.reserve(kMessages);
        const QString to = QStringLiteral("plain-receiver@") + g_server->domain();
        for (int i = 0; i < kMessages; ++i)
            stanzas.push_back(wireMessage(to, QUuid::createUuid().toString(QUuid::WithoutBraces)));
        m_pingId = "burst-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1();
        const QByteArray ping = "<iq type='get' to='" + g_server->domain().toUtf8() + "' id='" + m_pingId
            + "'><ping xmlns='urn:xmpp:ping'/></iq>";
        QEventLoop loop;
        m_loop = &loop;
        m_arrived = 0;
        m_answered = false;
        QTimer::singleShot(kRoundTimeoutMs, &loop, &QEventLoop::quit);
        QElapsedTimer clock;
        clock.start();
        {
            const std::lock_guard lock(m_mutex);
            m_outbox = std::move(stanzas);
            m_outbox.push_back(ping);
        }
        wake();
        loop.exec();
        m_loop = nullptr;
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        return m_arrived == kMessages && m_answered ? ms : -1;
    }

private:
    xmpp_conn_t *open(const char *name, long flags)
    {
        xmpp_conn_t *conn = xmpp_conn_new(m_ctx);
        xmpp_conn_set_flags(conn, XMPP_CONN_FLAG_DISABLE_TLS | flags);
        xmpp_conn_set_sockopt_callback(conn, onSocket);
        const QByteArray jid = QByteArray(name) + '@' + g_server->domain().toUtf8() + "/bench";
        const QByteArray password = QByteArray(name) + "-pw";
        xmpp_conn_set_jid(conn, jid.constData());
        xmpp_conn_set_pass(conn, password.constData());
        xmpp_connect_client(conn, "127.0.0.1", static_cast<unsigned short>(g_server->port()), onConnection, this);
        return conn;
    }

    void wake() const
    {
        const quint64 one = 1;
        [[maybe_unused]] const auto written = ::write(m_wakeFd, &one, sizeof one);
    }

    // The kit's stream sets the same option on its socket.
    static int onSocket(xmpp_conn_t *conn, void *sock)
    {
        const int fd = *static_cast<int *>(sock);
        t_sockets[conn] = fd;
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        return xmpp_sockopt_cb_keepalive(conn, sock);
    }

    void run()
    {
        while (!m_stopping) {
            std::vector<QByteArray> batch;
            {
                const std::lock_guard lock(m_mutex);
                batch.swap(m_outbox);
            }
            for (const auto &stanza : batch)
                xmpp_send_raw(m_sender, stanza.constData(), size_t(stanza.size()));
            if (m_connected < 2 || t_sockets.size() < 2) {
                xmpp_run_once(m_ctx, 5); // signing in: libstrophe waits itself
                continue;
            }
            std::vector<pollfd> fds;
            for (const auto &[conn, fd] : t_sockets)
                fds.push_back({fd, short(POLLIN | (xmpp_conn_send_queue_len(conn) > 0 ? POLLOUT : 0)), 0});
            fds.push_back({m_wakeFd, POLLIN, 0});
            ::poll(fds.data(), nfds_t(fds.size()), batch.empty() ? 50 : 0);
            quint64 drained = 0;
            [[maybe_unused]] const auto read = ::read(m_wakeFd, &drained, sizeof drained);
            xmpp_run_once(m_ctx, 0);
        }
    }

    static void onConnection(xmpp_conn_t *conn, xmpp_conn_event_t status, int, xmpp_stream_error_t *, void *userdata)
    {
        auto *self = static_cast<PlainPair *>(userdata);
        if (status != XMPP_CONN_CONNECT)
            return;
        xmpp_send_raw_string(conn, "<presence/>");
        if (++self->m_connected == 2)
            self->quitLoop();
    }

    static int onMessage(xmpp_conn_t *, xmpp_stanza_t *, void *userdata)
    {
        auto *self = static_cast<PlainPair *>(userdata);
        if (++self->m_arrived == kMessages && self->m_answered)
            self->quitLoop();
        return 1;
    }

    static int onPong(xmpp_conn_t *, xmpp_stanza_t *stanza, void *userdata)
    {
        auto *self = static_cast<PlainPair *>(userdata);
        const char *id = xmpp_stanza_get_id(stanza);
        if (id && self->m_pingId == id) {
            self->m_answered = true;
            if (self->m_arrived == kMessages)
                self->quitLoop();
        }
        return 1;
    }

    void quitLoop()
    {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this] {
                if (m_loop)
                    m_loop->quit();
            },
            Qt::QueuedConnection);
    }

    static thread_local std::unordered_map<xmpp_conn_t *, int> t_sockets;

    xmpp_ctx_t *m_ctx = nullptr;
    xmpp_conn_t *m_sender = nullptr;
    xmpp_conn_t *m_receiver = nullptr;
    int m_wakeFd = -1;
    std::thread m_thread;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_connected{0};
    std::atomic<int> m_arrived{0};
    std::atomic<bool> m_answered{false};
    QByteArray m_pingId; // written before the burst is handed over
    std::mutex m_mutex;
    std::vector<QByteArray> m_outbox;
    QEventLoop *m_loop = nullptr;
};

thread_local std::unordered_map<xmpp_conn_t *, int> PlainPair::t_sockets;

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folders;
    Sandbox::setRoot(folders.filePath(QStringLiteral("home")));
    ProsodyProcess server;
    QString error;
    QJsonArray accounts;
    for (const auto *name : {"kit-sender", "kit-receiver", "plain-sender", "plain-receiver"})
        accounts.append(QJsonObject{{QStringLiteral("name"), QLatin1String(name)},
                                    {QStringLiteral("password"), QLatin1String(name) + QStringLiteral("-pw")}});
    if (!server.start(&error) || !server.provision(QJsonObject{{QStringLiteral("accounts"), accounts}}, &error)) {
        std::fprintf(stderr, "bench_im_send: %s\n", qPrintable(error));
        return 2;
    }
    g_server = &server;
    g_folders = &folders;

    auto sender = signedIn(QStringLiteral("kit-sender"));
    auto receiver = signedIn(QStringLiteral("kit-receiver"));
    PlainPair plain;
    if (!sender || !receiver || !plain.waitConnected()) {
        std::fprintf(stderr, "bench_im_send: cannot sign in\n");
        return 2;
    }
    KitWatch watch;
    sender->addDelegate(&watch);
    receiver->addDelegate(&watch);

    std::vector<double> kit, baseline;
    // This process's CPU time per round (both kits, or both plain clients),
    // beside the wall clock: the server's share and a loaded machine's
    // waits are not in it.
    std::vector<double> kitCpu, baselineCpu;
    const auto onCpu = [](auto &&work, double *cpuMs) {
        const double before = bench::processCpuMs();
        const double ms = work();
        *cpuMs = bench::processCpuMs() - before;
        return ms;
    };
    // One round of each first, unmeasured: connections, caches and the store warm.
    if (kitRound(*sender, watch) < 0 || plain.round() < 0) {
        std::fprintf(stderr, "bench_im_send: messages went missing in the warm-up\n");
        return 2;
    }
    for (int round = 0; round < kRounds; ++round) {
        // Which side goes first alternates, so neither always meets the
        // server just after the other's burst.
        double k = 0, p = 0, kCpu = 0, pCpu = 0;
        const auto kitSide = [&] { return onCpu([&] { return kitRound(*sender, watch); }, &kCpu); };
        const auto plainSide = [&] { return onCpu([&] { return plain.round(); }, &pCpu); };
        bench::alternate(round, [&] { k = kitSide(); }, [&] { p = plainSide(); });
        if (k < 0 || p < 0) {
            std::fprintf(stderr, "bench_im_send: messages went missing (kit %d arrived, %d sent, %d failed)\n",
                         watch.arrived, watch.sent, watch.failed);
            return 2;
        }
        kit.push_back(k);
        baseline.push_back(p);
        kitCpu.push_back(kCpu);
        baselineCpu.push_back(pCpu);
    }
    sender->removeDelegate(&watch);
    receiver->removeDelegate(&watch);

    std::printf("%d text messages kit to kit through Prosody, median of %d interleaved rounds\n", kMessages, kRounds);
    std::printf("  kit, each arrived and confirmed sent:             %.1f ms\n", bench::median(kit));
    std::printf("  plain libstrophe, each arrived and burst confirmed: %.1f ms\n", bench::median(baseline));
    std::printf("  CPU time of this process: kit %.1f ms, plain libstrophe %.1f ms, ratio %.2f\n",
                bench::median(kitCpu), bench::median(baselineCpu),
                bench::median(baselineCpu) > 0 ? bench::median(kitCpu) / bench::median(baselineCpu) : 0.0);
    return bench::reportMedians("chat.send-1000", "kit / plain libstrophe", kit, baseline, "ms", kLimit, 1) ? 0 : 1;
}
