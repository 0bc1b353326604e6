// Run by hand or by `make bench`: build/bench/im/bench_im_send
//
// 1,000 text messages from one kit to another through a private Prosody on
// loopback. A kit round starts with the first send and ends when the
// receiving kit has every message and the sending kit has told every one
// sent (the server confirmed it has it). The baseline is plain libstrophe:
// one client sends the same 1,000 stanzas, byte for byte the kit's wire form,
// to another, ending when the last has arrived. Rounds alternate; the medians
// of both, their ratio and a BENCH line are printed; exits 1 when the kit
// takes more than 1.3 times the baseline.
#include "support/ProsodyProcess.h"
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
#include <vector>

using namespace platform;

namespace {

constexpr int kMessages = 1000;
constexpr int kRounds = 9;
constexpr double kLimit = 1.3;
constexpr int kRoundTimeoutMs = 120000; // a lost message fails the run, never hangs it
const QString kText = QStringLiteral("明天上午九点在操场集合，记得带水壶和帽子。");

ProsodyProcess *g_server = nullptr;
QTemporaryDir *g_folders = nullptr;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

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

// Two plain libstrophe clients on a thread of their own, as the kit's stream is.
class PlainPair
{
public:
    PlainPair()
    {
        xmpp_initialize();
        m_ctx = xmpp_ctx_new(nullptr, nullptr);
        m_sender = open("plain-sender");
        m_receiver = open("plain-receiver");
        xmpp_handler_add(m_receiver, onMessage, nullptr, "message", nullptr, this);
        m_thread = std::thread([this] {
            while (!m_stopping)
                xmpp_run_once(m_ctx, 1);
        });
    }
    ~PlainPair()
    {
        m_stopping = true;
        m_thread.join();
        xmpp_conn_release(m_sender);
        xmpp_conn_release(m_receiver);
        xmpp_ctx_free(m_ctx);
    }

    [[nodiscard]] bool waitConnected() const
    {
        QElapsedTimer clock;
        clock.start();
        while (m_connected < 2 && clock.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return m_connected == 2;
    }

    // Milliseconds from the first send to the last arrival, or negative when one went missing.
    double round()
    {
        std::vector<QByteArray> stanzas;
        stanzas.reserve(kMessages);
        const QString to = QStringLiteral("plain-receiver@") + g_server->domain();
        for (int i = 0; i < kMessages; ++i)
            stanzas.push_back(wireMessage(to, QUuid::createUuid().toString(QUuid::WithoutBraces)));
        QEventLoop loop;
        m_loop = &loop;
        m_arrived = 0;
        QTimer::singleShot(kRoundTimeoutMs, &loop, &QEventLoop::quit);
        QElapsedTimer clock;
        clock.start();
        // Handed to the client's thread as the kit hands its stanzas to its own.
        for (const auto &stanza : stanzas) {
            const std::lock_guard lock(m_mutex);
            m_outbox.push_back(stanza);
        }
        loop.exec();
        m_loop = nullptr;
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        return m_arrived == kMessages ? ms : -1;
    }

private:
    xmpp_conn_t *open(const char *name)
    {
        xmpp_conn_t *conn = xmpp_conn_new(m_ctx);
        xmpp_conn_set_flags(conn, XMPP_CONN_FLAG_DISABLE_TLS);
        const QByteArray jid = QByteArray(name) + '@' + g_server->domain().toUtf8() + "/bench";
        const QByteArray password = QByteArray(name) + "-pw";
        xmpp_conn_set_jid(conn, jid.constData());
        xmpp_conn_set_pass(conn, password.constData());
        xmpp_connect_client(conn, "127.0.0.1", static_cast<unsigned short>(g_server->port()), onConnection, this);
        return conn;
    }

    static void onConnection(xmpp_conn_t *conn, xmpp_conn_event_t status, int, xmpp_stream_error_t *, void *userdata)
    {
        auto *self = static_cast<PlainPair *>(userdata);
        if (status != XMPP_CONN_CONNECT)
            return;
        xmpp_send_raw_string(conn, "<presence/>");
        ++self->m_connected;
        if (conn == self->m_sender)
            xmpp_timed_handler_add(conn, onTick, 1, self);
    }

    // Sends what the main thread queued, on the client's own thread.
    static int onTick(xmpp_conn_t *conn, void *userdata)
    {
        auto *self = static_cast<PlainPair *>(userdata);
        std::vector<QByteArray> batch;
        {
            const std::lock_guard lock(self->m_mutex);
            batch.swap(self->m_outbox);
        }
        for (const auto &stanza : batch)
            xmpp_send_raw(conn, stanza.constData(), size_t(stanza.size()));
        return 1;
    }

    static int onMessage(xmpp_conn_t *, xmpp_stanza_t *, void *userdata)
    {
        auto *self = static_cast<PlainPair *>(userdata);
        if (++self->m_arrived == kMessages) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self] {
                    if (self->m_loop)
                        self->m_loop->quit();
                },
                Qt::QueuedConnection);
        }
        return 1;
    }

    xmpp_ctx_t *m_ctx = nullptr;
    xmpp_conn_t *m_sender = nullptr;
    xmpp_conn_t *m_receiver = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_connected{0};
    std::atomic<int> m_arrived{0};
    std::mutex m_mutex;
    std::vector<QByteArray> m_outbox;
    QEventLoop *m_loop = nullptr;
};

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
    // One round of each first, unmeasured: connections, caches and the store warm.
    if (kitRound(*sender, watch) < 0 || plain.round() < 0) {
        std::fprintf(stderr, "bench_im_send: messages went missing in the warm-up\n");
        return 2;
    }
    for (int round = 0; round < kRounds; ++round) {
        const double k = kitRound(*sender, watch);
        const double p = plain.round();
        if (k < 0 || p < 0) {
            std::fprintf(stderr, "bench_im_send: messages went missing (kit %d arrived, %d sent, %d failed)\n",
                         watch.arrived, watch.sent, watch.failed);
            return 2;
        }
        kit.push_back(k);
        baseline.push_back(p);
    }
    sender->removeDelegate(&watch);
    receiver->removeDelegate(&watch);

    const double k = median(kit), p = median(baseline);
    const double ratio = p > 0 ? k / p : 0;
    const bool met = p > 0 && ratio <= kLimit;
    std::printf("%d text messages kit to kit through Prosody, each arrived and confirmed sent: median %.1f ms\n",
                kMessages, k);
    std::printf("the same stanzas, plain libstrophe client to client, each arrived:        median %.1f ms\n", p);
    std::printf("ratio kit / plain: %.2fx over %d interleaved rounds (goal at most %.1fx): %s\n", ratio, kRounds,
                kLimit, met ? "OK" : "TOO SLOW");
    std::printf("BENCH chat.send-1000 figure=%.1f baseline=%.1f unit=ms limit=%.1f\n", k, p, kLimit);
    return met ? 0 : 1;
}
