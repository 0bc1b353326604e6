// Run by hand or by `make bench`: build/bench/chat/bench_chat_burst
//
// The teacher's message tab (the conversation list and the tab's unread
// badge) is on screen, signed in to a private Prosody, while a parent on a
// standard XMPP client (slixmpp, its own process) sends her a burst of text
// messages. A round lasts from handing the burst to the parent's client until
// the teacher's kit has told the last message; the figure is the longest
// stretch the main thread went without running its timers in that time.
// Rounds of 2,000 messages alternate with rounds of 20, the baseline: the
// goal is a gap within 2x of the small burst's and under 100 ms. Between
// rounds the teacher reads the conversation, as the unread rows would
// otherwise pile up round after round. Medians of both and a BENCH line are
// printed; exits 1 when a goal is missed.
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
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kBurst = 2000;
constexpr int kSmallBurst = 20;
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

// The longest gap of the main thread, in ms, while `count` messages arrive;
// a negative value when they did not all arrive.
double longestGapDuringBurst(StandardClient &parent, Arrivals &arrivals, int count, int round)
{
    QEventLoop loop;
    arrivals.received = 0;
    arrivals.expected = count;
    arrivals.loop = &loop;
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
    QTimer::singleShot(kRoundTimeoutMs, &loop, &QEventLoop::quit);
    clock.start();
    probe.start();
    parent.post({{QStringLiteral("cmd"), QStringLiteral("burst")},
                 {QStringLiteral("to"), kTeacher + QStringLiteral("@localhost")},
                 {QStringLiteral("type"), QStringLiteral("chat")},
                 {QStringLiteral("prefix"), QStringLiteral("第%1轮第").arg(round)},
                 {QStringLiteral("count"), count}});
    loop.exec();
    longest = std::max(longest, clock.nsecsElapsed() - last);
    probe.stop();
    arrivals.loop = nullptr;
    return arrivals.received == count ? double(longest) / 1e6 : -1;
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

    platform::PhoneWindow window;
    auto *tab = new LQPrivateMessageViewController;
    window.setRootViewController(new LQNavigationController(tab));
    window.makeKeyAndVisible();
    Arrivals arrivals;
    kit.addDelegate(&arrivals);

    std::vector<double> big, small;
    // The first round opens the conversation and warms the fonts: not counted.
    if (longestGapDuringBurst(parent, arrivals, kSmallBurst, 0) < 0) {
        std::fprintf(stderr, "bench_chat_burst: the first burst did not arrive\n");
        return 2;
    }
    readEverything();
    for (int round = 1; round <= kRounds; ++round) {
        const bool bigFirst = round % 2 == 0;
        for (const bool isBig : {bigFirst, !bigFirst}) {
            const double gap = longestGapDuringBurst(parent, arrivals, isBig ? kBurst : kSmallBurst, round);
            if (gap < 0) {
                std::fprintf(stderr, "bench_chat_burst: a burst of %d did not all arrive\n", isBig ? kBurst : kSmallBurst);
                return 2;
            }
            (isBig ? big : small).push_back(gap);
            readEverything();
        }
    }
    kit.removeDelegate(&arrivals);
    std::printf("longest main-thread gap while a parent's burst arrives with the message tab on screen, "
                "median of %d interleaved rounds\n", kRounds);
    std::printf("  burst of %d: %.2f ms; burst of %d: %.2f ms\n", kBurst, bench::median(big), kSmallBurst,
                bench::median(small));
    bench::Figure figure;
    figure.name = "chat.burst-gap";
    figure.label = "longest gap, 2,000-message burst";
    figure.figure = bench::median(big);
    figure.baseline = bench::median(small);
    figure.unit = "ms";
    figure.limit = kRatioLimit;
    figure.budget = kBudgetMs;
    const bool met = bench::report(figure);
    (void)kit.logoff(false);
    return met ? 0 : 1;
}
