// Run by hand or by `make bench`: build/bench/chat/bench_chat_burst
//
// The teacher's message tab (the conversation list and the tab's unread
// badge) is on screen, signed in to a private Prosody, while a parent on a
// standard XMPP client (slixmpp, its own process) sends her a burst of text
// messages. A round lasts from handing the burst to the parent's client until
// the teacher's kit has told the last message; the figure is the longest
// stretch the main thread went without running its timers in that time.
// Rounds of 2,000 messages alternate with quiet rounds as long as the burst
// round just before, the same screen on and nothing arriving: the baseline
// (a longer window has a longer longest gap with nothing to do). The server
// and the client run as idle work, as on machines of their own. The goal is
// a gap within 2x of the quiet window's and under 100 ms. Between rounds the
// teacher reads the conversation, as the unread rows would otherwise pile up
// round after round. Medians of both and a BENCH line are printed; exits 1
// when a goal is missed.
#include "BenchFigures.h"

#include "support/ProsodyProcess.h"
#include "support/StandardClient.h"

#include "chat/ChatScreens.h"
#include "chat/LQPrivateMessageViewController.h"

#include "platform/foundation/Sandbox.h"
#include "platform/kits/im/ImChatManagerDelegate.h"
#include "platform/kits/im/ImKit.h"
#include "platform/ui/PhoneWindow.h"
#include "ui/LQNavigationController.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <sched.h>

namespace {

constexpr int kBurst = 2000;
constexpr int kFirstBurst = 20;
constexpr int kRounds = 7;
constexpr double kRatioLimit = 2.0;
constexpr double kBudgetMs = 100;
constexpr int kRoundTimeoutMs = 120000; // a stuck round fails the run, never hangs it
const QString kTeacher = QStringLiteral("burst-teacher");
const QString kParent = QStringLiteral("burst-parent");

// Counts what the teacher's kit tells; the loop ends at the expected count.
struct Arrivals final : platform::ImChatManagerDelegate
{
    int received = 0;
    int expected = 0;
    QEventLoop *loop = nullptr;

    void didReceiveMessage(const platform::ImMessagePtr &) override
    {
        if (++received == expected && loop)
            loop->quit();
    }
};

struct Window
{
    double longestGapMs = -1; // negative when the burst did not all arrive
    qint64 lengthMs = 0;
};

// The longest gap of the main thread while `count` messages arrive, or, with
// none, over a quiet window of `quietMs`.
Window longestGap(StandardClient &parent, Arrivals &arrivals, int count, int round, qint64 quietMs = 0)
{
    QEventLoop loop;
    arrivals.received = 0;
    arrivals.expected = count;
    arrivals.loop = count > 0 ? &loop : nullptr;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    // The probe: a timer due every millisecond runs late by as long as the
    // main thread was busy with something else.
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    QTimer::singleShot(count > 0 ? kRoundTimeoutMs : int(quietMs), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    clock.start();
    probe.start();
    if (count > 0) {
        parent.post({{QStringLiteral("cmd"), QStringLiteral("burst")},
                     {QStringLiteral("to"), kTeacher + QStringLiteral("@localhost")},
                     {QStringLiteral("type"), QStringLiteral("chat")},
                     {QStringLiteral("prefix"), QStringLiteral("第%1轮第").arg(round)},
                     {QStringLiteral("count"), count}});
    }
    loop.exec();
    longest = std::max(longest, clock.nsecsElapsed() - last);
    probe.stop();
    arrivals.loop = nullptr;
    Window window;
    window.lengthMs = clock.elapsed();
    window.longestGapMs = arrivals.received == count ? double(longest) / 1e6 : -1;
    return window;
}

// The server and the parent's phone stand in for machines of their own: on
// this one, busy with the burst, they must not hold the core the teacher's
// main thread wakes on. A wake-up landing on the core where Prosody or the
// client was running waited until their turn ran out, up to 4 ms with
// nothing of the app's running (seen with perf sched), whatever their nice
// value. Their threads run as idle work: on any free core as before, and
// giving way at once to a thread of the app's that wakes where they run.
bool yieldToTheApp(qint64 pid)
{
    const auto threads = QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    const sched_param none{};
    bool all = !threads.isEmpty();
    for (const auto &thread : threads)
        all = sched_setscheduler(pid_t(thread.toLongLong()), SCHED_IDLE, &none) == 0 && all;
    return all;
}

// The teacher reads what came, outside the timed rounds.
void readEverything()
{
    auto conversation = platform::ImKit::shared().conversationForChatter(kParent, platform::ImConversationType::Chat);
    conversation->markAllMessagesAsRead(true);
    // The recount it brings, handed on twice through the main thread's queue.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir home;
    platform::Sandbox::setRoot(home.path());
    initChatResources();

    ProsodyProcess server;
    QString error;
    QJsonArray accounts;
    for (const auto &name : {kTeacher, kParent})
        accounts.append(QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("password"), name + QStringLiteral("-pw")}});
    if (!server.start(&error) || !server.provision({{QStringLiteral("accounts"), accounts}}, &error)) {
        std::fprintf(stderr, "bench_chat_burst: %s\n", qPrintable(error));
        return 2;
    }
    auto &kit = platform::ImKit::shared();
    platform::ImKit::Server address;
    address.port = server.port();
    kit.setServer(address);
    bool signedIn = false;
    {
        QEventLoop loop;
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        kit.asyncLogin(kTeacher, kTeacher + QStringLiteral("-pw"),
                       [&](const QVariantMap &, const std::optional<platform::Error> &e) {
                           signedIn = !e;
                           loop.quit();
                       });
        loop.exec();
    }
    StandardClient parent(server, kParent);
    if (!signedIn || !parent.waitReady()) {
        std::fprintf(stderr, "bench_chat_burst: cannot sign in\n");
        return 2;
    }
    if (!yieldToTheApp(server.processId()) || !yieldToTheApp(parent.processId()))
        std::fprintf(stderr, "bench_chat_burst: the server and the client keep their priority, the gaps may count their turns\n");

    platform::PhoneWindow window;
    auto *tab = new LQPrivateMessageViewController;
    window.setRootViewController(new LQNavigationController(tab));
    window.makeKeyAndVisible();
    Arrivals arrivals;
    kit.addDelegate(&arrivals);

    std::vector<double> burst, quiet;
    std::vector<double> lengths;
    // The first round opens the conversation and warms the fonts: not counted.
    if (longestGap(parent, arrivals, kFirstBurst, 0).longestGapMs < 0) {
        std::fprintf(stderr, "bench_chat_burst: the first burst did not arrive\n");
        return 2;
    }
    readEverything();
    for (int round = 1; round <= kRounds; ++round) {
        // The quiet window is as long as the burst's round, so it comes
        // after it; which comes first alternates between the burst's round
        // and the quiet window of the round before.
        const auto loud = longestGap(parent, arrivals, kBurst, round);
        if (loud.longestGapMs < 0) {
            std::fprintf(stderr, "bench_chat_burst: %d of a burst of %d arrived\n", arrivals.received, kBurst);
            return 2;
        }
        readEverything();
        const auto still = longestGap(parent, arrivals, 0, round, loud.lengthMs);
        burst.push_back(loud.longestGapMs);
        quiet.push_back(still.longestGapMs);
        lengths.push_back(double(loud.lengthMs));
    }
    kit.removeDelegate(&arrivals);
    std::printf("longest main-thread gap while a parent's burst arrives with the message tab on screen, "
                "median of %d interleaved rounds\n", kRounds);
    std::printf("  burst of %d: %.2f ms; quiet window of the same length (median %.0f ms): %.2f ms\n", kBurst,
                bench::median(burst), bench::median(lengths), bench::median(quiet));
    bench::Figure figure;
    figure.name = "chat.burst-gap";
    figure.label = "longest gap, 2,000-message burst against a quiet window as long";
    figure.figure = bench::median(burst);
    figure.baseline = bench::median(quiet);
    figure.unit = "ms";
    figure.limit = kRatioLimit;
    figure.budget = kBudgetMs;
    const bool met = bench::report(figure);
    (void)kit.logoff(false);
    return met ? 0 : 1;
}
