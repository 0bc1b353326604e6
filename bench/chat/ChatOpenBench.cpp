// Run by hand or by `make bench`: build/bench/chat/bench_chat
//
// One conversation holds 1,000 messages, sent through the kit and each
// confirmed sent before anything is measured; another holds 100,000, written
// into the kit's store beforehand. Before each opening the newest 20 of each
// are unread again, as if they had just come. One side opens the chat screen
// in a phone window and stops when its first page of rows is built and the
// window has painted it. Two figures: the chat of 1,000 against its budget
// (at most 150 ms), and the chat of 100,000 against the chat of 1,000 (at most
// 1.5x: opening costs what is shown and what is unread, not what is stored).
// Beside them, for scale, the same page of 20 messages read from the kit's
// store as one word-wrapped label a message in a window of the same size,
// shown and painted: it does far less than the screen (no bubbles, no head
// images, no navigation), so it is no baseline for a ratio.
// Rounds alternate, and which side goes first alternates too; the medians and
// BENCH lines are printed; exits 1 when a goal is missed, 2 when a chat does
// not hold the messages it is named for or an opening shows other rows than
// its newest page.
#include "BenchFigures.h"

#include "support/ProsodyProcess.h"

#include "chat/ChatScreens.h"
#include "chat/ChatViewController.h"

#include "platform/foundation/Sandbox.h"
#include "platform/kits/im/ImChatManagerDelegate.h"
#include "platform/kits/im/ImKit.h"
#include "platform/kits/im/ImStore.h"
#include "platform/ui/PhoneWindow.h"
#include "ui/LQNavigationController.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <utility>
#include <vector>

namespace {

constexpr int kStored = 1000;
constexpr int kLongStored = 100000;
constexpr int kNewlyCome = 20;
constexpr int kRounds = 21;
constexpr double kGoalMs = 150;
constexpr double kLongLimit = 1.5;
constexpr int kSendTimeoutMs = 120000; // a stuck send fails the run, never hangs it
const QString kTeacher = QStringLiteral("bench-teacher");
const QString kParent = QStringLiteral("bench-parent");
const QString kLongParent = QStringLiteral("bench-parent-long");

// The text of the `index`th message of a conversation, as it was written.
QString textOf(int index)
{
    return QStringLiteral("第%1条消息：明天上午九点在操场集合，记得带水壶。").arg(index);
}

QString storePath()
{
    return QDir(platform::Sandbox::library()).filePath(QStringLiteral("imkit/%1/im.sqlite").arg(kTeacher));
}

// The long conversation, written beside the kit through a store of its own.
bool storeLongConversation()
{
    QCoreApplication::processEvents(); // the kit's writes of the last turn, committed
    platform::ImStore side;
    if (!side.open(storePath()))
        return false;
    const qint64 start = QDateTime::currentMSecsSinceEpoch() - kLongStored * 1000LL;
    for (int i = 0; i < kLongStored; ++i) {
        platform::ImMessage message(kTeacher, platform::ImMessageBody::textBody(textOf(i)));
        message.messageId = QStringLiteral("long-%1").arg(i);
        message.conversationChatter = kLongParent;
        message.from = kLongParent;
        message.timestamp = start + i * 1000LL;
        message.isRead = true;
        message.deliveryState = platform::ImDeliveryState::Delivered;
        side.save(message, 0);
        // Stored as a phone stores them, over many turns of the event loop,
        // each ending with its commit and letting the log of writes be folded.
        // In one turn the rows made a single transaction whose spilled pages
        // left a log of 1.26 GB, which every read of the rounds then searched.
        if (i % 1000 == 999)
            QCoreApplication::processEvents();
    }
    side.close();
    return true;
}

// The newest few of a conversation unread again, as if they had just come.
void makeNewestUnread(const QString &chatter)
{
    QCoreApplication::processEvents(); // the kit's writes of the last turn, committed
    const auto newest = platform::ImKit::shared()
                            .conversationForChatter(chatter, platform::ImConversationType::Chat)
                            ->loadMessageCopies(kNewlyCome, QDateTime::currentMSecsSinceEpoch() + 1);
    platform::ImStore side;
    if (!side.open(storePath()))
        return;
    for (const auto &message : newest)
        side.markRead(chatter, message->messageId, false);
    side.close();
}

// How many messages the store holds for `chatter`, read through a store of its own.
qsizetype storedIn(const QString &chatter)
{
    QCoreApplication::processEvents(); // the kit's writes of the last turn, committed
    platform::ImStore side;
    if (!side.open(storePath()))
        return -1;
    return side.messageCopiesBefore(chatter, kLongStored + 1, std::numeric_limits<qint64>::max()).size();
}

// The rows the last opening showed: its page of the newest messages, oldest first.
QStringList g_shown;

// Opens the chat and returns the milliseconds to its first painted page.
double openChat(const QString &chatter)
{
    makeNewestUnread(chatter);
    platform::PhoneWindow window;
    QElapsedTimer clock;
    clock.start();
    auto *chat = new ChatViewController;
    chat->setChatter(chatter);
    auto *nav = new LQNavigationController(chat);
    window.setRootViewController(nav);
    window.makeKeyAndVisible();
    QEventLoop loop;
    QObject::connect(chat, &ChatViewController::rowsChanged, &loop, &QEventLoop::quit);
    if (chat->finishedLoads() == 0)
        loop.exec();
    window.repaint(); // the first screen with the rows, painted
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    g_shown.clear();
    for (const auto &row : chat->dataSource())
        if (row->message())
            g_shown.append(row->message()->content);
    return ms;
}

// Whether the last opening showed the newest page of a chat of `stored`.
bool showedNewestPageOf(int stored)
{
    QStringList expected;
    for (int i = stored - ChatViewController::kPageSize; i < stored; ++i)
        expected.append(textOf(i));
    if (g_shown == expected)
        return true;
    std::fprintf(stderr, "bench_chat: the chat of %d showed %lld rows, from \"%s\" to \"%s\"\n", stored,
                 qlonglong(g_shown.size()), qPrintable(g_shown.value(0)), qPrintable(g_shown.value(g_shown.size() - 1)));
    return false;
}

// The plainest chat window: the same page from the kit's store, one label a
// message, shown and painted.
double plainPage()
{
    QWidget window; // made before the clock starts, as the phone window is
    window.resize(platform::PhoneWindow::kDefaultSize);
    QElapsedTimer clock;
    clock.start();
    auto *rows = new QVBoxLayout(&window);
    const auto conversation =
        platform::ImKit::shared().conversationForChatter(kParent, platform::ImConversationType::Chat);
    const auto page = conversation->loadMessageCopies(ChatViewController::kPageSize,
                                                      QDateTime::currentMSecsSinceEpoch() + 1);
    for (const auto &message : page) {
        auto *row = new QLabel(&window);
        row->setTextFormat(Qt::PlainText);
        row->setWordWrap(true);
        if (const auto *body = message->firstBody())
            row->setText(body->text);
        rows->addWidget(row);
    }
    window.show();
    window.repaint();
    benchmark::DoNotOptimize(page.size());
    return double(clock.nsecsElapsed()) / 1e6;
}

// Counts the kit's word on each send; the loop ends when all have been told.
struct SendWatch final : platform::ImChatManagerDelegate
{
    int sent = 0;
    int failed = 0;
    int expected = 0;
    QEventLoop *loop = nullptr;

    void didSendMessage(const platform::ImMessagePtr &, const std::optional<platform::Error> &error) override
    {
        ++(error ? failed : sent);
        if (sent + failed == expected && loop)
            loop->quit();
    }
};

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
    if (!server.start(&error)
        || !server.provision({{QStringLiteral("accounts"),
                               QJsonArray{QJsonObject{{QStringLiteral("name"), kTeacher}, {QStringLiteral("password"), QStringLiteral("pw")}},
                                          QJsonObject{{QStringLiteral("name"), kParent}, {QStringLiteral("password"), QStringLiteral("pw")}}}}},
                             &error)) {
        std::fprintf(stderr, "bench_chat: %s\n", qPrintable(error));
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
        kit.asyncLogin(kTeacher, QStringLiteral("pw"), [&](const QVariantMap &, const std::optional<platform::Error> &e) {
            signedIn = !e;
            loop.quit();
        });
        loop.exec();
    }
    if (!signedIn) {
        std::fprintf(stderr, "bench_chat: cannot sign in\n");
        return 2;
    }
    // 1,000 stored messages: the kit stores each one as it is sent, and
    // tells each send's end.
    SendWatch watch;
    watch.expected = kStored;
    kit.addDelegate(&watch);
    {
        QEventLoop loop;
        watch.loop = &loop;
        QTimer::singleShot(kSendTimeoutMs, &loop, &QEventLoop::quit);
        for (int i = 0; i < kStored; ++i)
            kit.asyncSendMessage(std::make_shared<platform::ImMessage>(kParent, platform::ImMessageBody::textBody(textOf(i))));
        if (watch.sent + watch.failed < kStored)
            loop.exec();
        watch.loop = nullptr;
    }
    kit.removeDelegate(&watch);
    if (watch.sent != kStored) {
        std::fprintf(stderr, "bench_chat: %d of %d messages sent, %d failed\n", watch.sent, kStored, watch.failed);
        return 2;
    }

    if (!storeLongConversation()) {
        std::fprintf(stderr, "bench_chat: cannot write the long conversation\n");
        return 2;
    }

    // Each chat holds what it is named for, and each opening shows its newest page.
    for (const auto &[chatter, count] : {std::pair{kParent, kStored}, std::pair{kLongParent, kLongStored}}) {
        if (const auto held = storedIn(chatter); held != count) {
            std::fprintf(stderr, "bench_chat: the chat of %d holds %lld messages\n", count, qlonglong(held));
            return 2;
        }
    }
    std::vector<double> screen, longScreen, plain;
    bool shownRight = true;
    const auto open = [&](std::vector<double> &figures, const QString &chatter, int stored) {
        figures.push_back(openChat(chatter));
        shownRight = showedNewestPageOf(stored) && shownRight;
    };
    (void)openChat(kParent); // warm the fonts and pictures
    (void)openChat(kLongParent);
    (void)plainPage();
    for (int round = 0; round < kRounds; ++round) {
        if (round % 2 == 0) {
            open(screen, kParent, kStored);
            open(longScreen, kLongParent, kLongStored);
            plain.push_back(plainPage());
        } else {
            plain.push_back(plainPage());
            open(longScreen, kLongParent, kLongStored);
            open(screen, kParent, kStored);
        }
    }
    if (!shownRight)
        return 2;
    std::printf("open chat to its first painted page, %d newest unread, median of %d interleaved rounds\n",
                kNewlyCome, kRounds);
    std::printf("  %d stored: %.2f ms; %d stored: %.2f ms\n", kStored, bench::median(screen), kLongStored,
                bench::median(longScreen));
    std::printf("  for scale, a plain window of the same %d messages as labels, painted: %.2f ms\n",
                ChatViewController::kPageSize, bench::median(plain));
    bench::Figure figure;
    figure.name = "chat.open-1000";
    figure.label = "chat screen, first painted page";
    figure.figure = bench::median(screen);
    figure.unit = "ms";
    figure.budget = kGoalMs;
    bool met = bench::report(figure);
    met = bench::reportMedians("chat.open-100000", "chat of 100,000 against one of 1,000", longScreen, screen, "ms",
                               kLongLimit, 2)
        && met;
    (void)kit.logoff(false);
    return met ? 0 : 1;
}
