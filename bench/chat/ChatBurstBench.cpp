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
// (a longer window has a longer longest gap with nothing to do). The goal is
// a gap within 2x of the quiet window's and under 100 ms. Between rounds the
// teacher reads the conversation, as the unread rows would otherwise pile up
// round after round.
//
// A phone receives a burst at the server's and the network's pace, whatever
// else it does: the server and the parent's client stand in for machines of
// their own, on cores of their own (CPU affinity), at full priority, the app
// on the other cores. Each round also sends the same burst to a second
// standard client that does nothing but receive: the burst at full speed. A
// round whose burst reached the app in more than 1.5x that time measured a
// trickle, not a burst, and fails the run (chat.burst-arrival: the slowest
// round's arrival against the mean of the full-speed bursts sent just before
// and just after it). Not one twin alone: a full-speed burst moved by up to
// 1.5x between two rounds a few seconds apart on a shared host (1,393 against
// 2,109 ms in one run), so one twin made a steady burst to the app (1,965 to
// 2,393 ms in that run) look like a trickle. Each round's arrival rates and
// ratio are printed. Medians and BENCH lines are printed; exits 1 when a goal
// is missed.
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
#include <QFile>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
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
// The most a burst may take to reach the app against its full-speed twin.
constexpr double kArrivalLimit = 1.5;
constexpr int kRoundTimeoutMs = 120000; // a stuck round fails the run, never hangs it
const QString kTeacher = QStringLiteral("burst-teacher");
const QString kParent = QStringLiteral("burst-parent");
const QString kListener = QStringLiteral("burst-listener");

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

// The cores of the app and of the machines the server and the parent's phone
// stand in for. On one machine, a wake-up of the app's main thread landing on
// a core where Prosody or the client ran waited out their turn, up to 4 ms
// with nothing of the app's running (seen with perf sched); given cores of
// their own they neither wait for the app nor make it wait, and the burst
// comes at their full speed. Each has a core of its own (each is one busy
// thread in a burst), the same one for the whole run: this host's cores differ
// in speed by up to 1.4x, and a server that moved to a slower core between
// the full-speed burst and the app's made the app's look a trickle (1.51x).
// The listening client stands for another phone, so it has a core of its
// own too, neither the parent's nor the app's. With fewer cores they share:
// the parent and the listener first, then all three.
struct Cores
{
    cpu_set_t app {};
    cpu_set_t server {};
    cpu_set_t parent {};
    cpu_set_t listener {};
    bool split = false;
    QString told;
};

Cores splitCores()
{
    Cores cores;
    const auto ids = bench::allowedCpus();
    if (ids.size() < 2) {
        cores.told = QStringLiteral("one core: the app, the server and the client share it");
        return cores;
    }
    // The server, the parent and the listener, in that order, on the first
    // cores; the app keeps at least half of them.
    const size_t helpers = std::min<size_t>(3, ids.size() / 2);
    const auto helper = [&](size_t i) { return ids[std::min(i, helpers - 1)]; };
    CPU_SET(helper(0), &cores.server);
    CPU_SET(helper(1), &cores.parent);
    CPU_SET(helper(2), &cores.listener);
    QStringList appIds;
    for (size_t i = helpers; i < ids.size(); ++i) {
        CPU_SET(ids[i], &cores.app);
        appIds << QString::number(ids[i]);
    }
    cores.split = true;
    cores.told = QStringLiteral("the app on cores %1, the server on %2, the parent on %3, the listener on %4")
                     .arg(appIds.join(QLatin1Char(',')))
                     .arg(helper(0))
                     .arg(helper(1))
                     .arg(helper(2));
    return cores;
}

// Moves every thread of `pid`, and of the processes it started, to `cores`.
bool pinProcess(qint64 pid, const cpu_set_t &cores)
{
    const QString task = QStringLiteral("/proc/%1/task").arg(pid);
    const auto threads = QDir(task).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    bool all = !threads.isEmpty();
    for (const auto &thread : threads) {
        all = sched_setaffinity(pid_t(thread.toLongLong()), sizeof cores, &cores) == 0 && all;
        QFile children(task + QLatin1Char('/') + thread + QStringLiteral("/children"));
        if (children.open(QIODevice::ReadOnly))
            for (const auto &child : children.readAll().split(' '))
                if (!child.trimmed().isEmpty())
                    all = pinProcess(child.trimmed().toLongLong(), cores) && all;
    }
    return all;
}

// The same burst sent to the listening client, from handing it to the parent
// until the listener has it all: its full speed, in milliseconds; negative
// when it did not all arrive.
double fullSpeedBurst(StandardClient &parent, StandardClient &listener, int count, int round)
{
    QEventLoop loop;
    const auto until = listener.messages().size() + count;
    listener.setOnMessage([&] {
        if (listener.messages().size() >= until)
            loop.quit();
    });
    QTimer::singleShot(kRoundTimeoutMs, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    parent.post({{QStringLiteral("cmd"), QStringLiteral("burst")},
                 {QStringLiteral("to"), kListener + QStringLiteral("@localhost")},
                 {QStringLiteral("type"), QStringLiteral("chat")},
                 {QStringLiteral("prefix"), QStringLiteral("第%1轮第").arg(round)},
                 {QStringLiteral("count"), count}});
    loop.exec();
    const double ms = clock.nsecsElapsed() / 1e6;
    listener.setOnMessage({});
    return listener.messages().size() >= until ? ms : -1;
}

double linesPerSecond(int count, double ms)
{
    return ms > 0 ? count * 1000.0 / ms : 0;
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
    // The app's cores before its first thread: every thread it starts keeps to them.
    const Cores cores = splitCores();
    if (cores.split && sched_setaffinity(0, sizeof cores.app, &cores.app) != 0) {
        std::fprintf(stderr, "bench_chat_burst: cannot keep the app to its cores\n");
        return 2;
    }
    QApplication app(argc, argv);
    QTemporaryDir home;
    platform::Sandbox::setRoot(home.path());
    initChatResources();

    ProsodyProcess server;
    QString error;
    QJsonArray accounts;
    for (const auto &name : {kTeacher, kParent, kListener})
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
    StandardClient listener(server, kListener);
    if (!signedIn || !parent.waitReady() || !listener.waitReady()) {
        std::fprintf(stderr, "bench_chat_burst: cannot sign in\n");
        return 2;
    }
    if (cores.split
        && (!pinProcess(server.processId(), cores.server) || !pinProcess(parent.processId(), cores.parent)
            || !pinProcess(listener.processId(), cores.listener))) {
        std::fprintf(stderr, "bench_chat_burst: cannot move the server and the clients to their cores\n");
        return 2;
    }
    std::printf("%s\n", qPrintable(cores.told));

    platform::PhoneWindow window;
    auto *tab = new LQPrivateMessageViewController;
    window.setRootViewController(new LQNavigationController(tab));
    window.makeKeyAndVisible();
    Arrivals arrivals;
    kit.addDelegate(&arrivals);

    std::vector<double> burst, quiet;
    std::vector<double> lengths, brackets;
    // The first round opens the conversation and warms the fonts: not counted.
    if (longestGap(parent, arrivals, kFirstBurst, 0).longestGapMs < 0
        || fullSpeedBurst(parent, listener, kFirstBurst, 0) < 0) {
        std::fprintf(stderr, "bench_chat_burst: the first burst did not arrive\n");
        return 2;
    }
    readEverything();
    // Every burst to the app is bracketed by a full-speed burst just before
    // and one just after (which opens the next round), and is judged against
    // their mean: the host's pace drifts over a run, and one twin alone met
    // a quick or slow moment of it.
    const auto fullSpeedFailed = [] {
        std::fprintf(stderr, "bench_chat_burst: the full-speed burst did not all arrive\n");
        return 2;
    };
    double fullBefore = fullSpeedBurst(parent, listener, kBurst, 0);
    if (fullBefore < 0)
        return fullSpeedFailed();
    for (int round = 1; round <= kRounds; ++round) {
        // The quiet window is as long as the burst's round, so it comes
        // right after it.
        const auto loud = longestGap(parent, arrivals, kBurst, round);
        if (loud.longestGapMs < 0) {
            std::fprintf(stderr, "bench_chat_burst: %d of a burst of %d arrived\n", arrivals.received, kBurst);
            return 2;
        }
        readEverything();
        const auto still = longestGap(parent, arrivals, 0, round, loud.lengthMs);
        const double fullAfter = fullSpeedBurst(parent, listener, kBurst, round);
        if (fullAfter < 0)
            return fullSpeedFailed();
        const double fullMs = (fullBefore + fullAfter) / 2;
        burst.push_back(loud.longestGapMs);
        quiet.push_back(still.longestGapMs);
        lengths.push_back(double(loud.lengthMs));
        brackets.push_back(fullMs);
        std::printf("round %d: the burst reached the app in %lld ms (%.0f lines/s), at full speed in %.0f and "
                    "%.0f ms just before and after (%.0f lines/s): %.2fx%s; longest gap %.2f ms, quiet %.2f ms\n",
                    round, qlonglong(loud.lengthMs), linesPerSecond(kBurst, double(loud.lengthMs)), fullBefore,
                    fullAfter, linesPerSecond(kBurst, fullMs), double(loud.lengthMs) / fullMs,
                    double(loud.lengthMs) > kArrivalLimit * fullMs ? " TRICKLED" : "", loud.longestGapMs,
                    still.longestGapMs);
        fullBefore = fullAfter;
    }
    // The slowest round's arrival against its full-speed bracket.
    size_t slowest = 0;
    for (size_t i = 1; i < lengths.size(); ++i)
        if (lengths[i] / brackets[i] > lengths[slowest] / brackets[slowest])
            slowest = i;
    const double slowestMs = lengths[slowest];
    const double fullSpeedMs = brackets[slowest];
    kit.removeDelegate(&arrivals);
    std::printf("longest main-thread gap while a parent's burst arrives with the message tab on screen, "
                "median of %d interleaved rounds\n", kRounds);
    std::printf("  burst of %d: %.2f ms; quiet window of the same length (median %.0f ms): %.2f ms\n", kBurst,
                bench::median(burst), bench::median(lengths), bench::median(quiet));
    std::printf("  arrival: median %.0f lines/s at the app, %.0f lines/s at full speed\n",
                linesPerSecond(kBurst, bench::median(lengths)), linesPerSecond(kBurst, bench::median(brackets)));
    bench::Figure arrival;
    arrival.name = "chat.burst-arrival";
    arrival.label = "slowest burst to reach the app / the same burst at full speed around it";
    arrival.figure = slowestMs;
    arrival.baseline = fullSpeedMs;
    arrival.unit = "ms";
    arrival.limit = kArrivalLimit;
    arrival.decimals = 0;
    char rates[96];
    std::snprintf(rates, sizeof rates, "lines=%d app-lines/s=%.0f full-speed-lines/s=%.0f", kBurst,
                  linesPerSecond(kBurst, slowestMs), linesPerSecond(kBurst, fullSpeedMs));
    arrival.extra = rates;
    const bool arrived = bench::report(arrival);
    bench::Figure figure;
    figure.name = "chat.burst-gap";
    figure.label = "longest gap, 2,000-message burst against a quiet window as long";
    figure.figure = bench::median(burst);
    figure.baseline = bench::median(quiet);
    figure.unit = "ms";
    figure.limit = kRatioLimit;
    figure.budget = kBudgetMs;
    char gapExtra[64];
    std::snprintf(gapExtra, sizeof gapExtra, "lines=%d app-lines/s=%.0f", kBurst,
                  linesPerSecond(kBurst, bench::median(lengths)));
    figure.extra = gapExtra;
    const bool met = bench::report(figure) && arrived;
    (void)kit.logoff(false);
    return met ? 0 : 1;
}
