// Run by hand: build/bench/chat/bench_chat
//
// A conversation holds 1,000 stored messages. One side opens the chat screen
// in a phone window and stops when its first page of rows is built and the
// window has painted it (goal: under 150 ms); the other asks the kit for the
// same page of 20 messages, as the screen's queue does. Rounds alternate; the
// medians of both and their ratio are printed.
#include "support/ProsodyProcess.h"

#include "chat/ChatScreens.h"
#include "chat/ChatViewController.h"

#include "platform/foundation/Sandbox.h"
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

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kStored = 1000;
constexpr int kRounds = 21;
const QString kTeacher = QStringLiteral("bench-teacher");
const QString kParent = QStringLiteral("bench-parent");

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Opens the chat and returns the milliseconds to its first painted page.
double openChat()
{
    platform::PhoneWindow window;
    QElapsedTimer clock;
    clock.start();
    auto *chat = new ChatViewController;
    chat->setChatter(kParent);
    auto *nav = new LQNavigationController(chat);
    window.setRootViewController(nav);
    window.makeKeyAndVisible();
    QEventLoop loop;
    QObject::connect(chat, &ChatViewController::rowsChanged, &loop, &QEventLoop::quit);
    if (chat->finishedLoads() == 0)
        loop.exec();
    window.repaint(); // the first screen with the rows, painted
    return double(clock.nsecsElapsed()) / 1e6;
}

double rawPage()
{
    QElapsedTimer clock;
    clock.start();
    const auto conversation =
        platform::ImKit::shared().conversationForChatter(kParent, platform::ImConversationType::Chat);
    const auto page = conversation->loadMessageCopies(ChatViewController::kPageSize,
                                                      QDateTime::currentMSecsSinceEpoch() + 1);
    benchmark::DoNotOptimize(page.size());
    return double(clock.nsecsElapsed()) / 1e6;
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
    kit.asyncLogin(kTeacher, QStringLiteral("pw"), [&](const QVariantMap &, const std::optional<platform::Error> &e) {
        signedIn = !e;
    });
    if (!waitFor([&] { return signedIn; }, 10000)) {
        std::fprintf(stderr, "bench_chat: cannot sign in\n");
        return 2;
    }
    // 1,000 stored messages: the kit stores each one as it is sent.
    for (int i = 0; i < kStored; ++i)
        kit.asyncSendMessage(std::make_shared<platform::ImMessage>(
            kParent, platform::ImMessageBody::textBody(QStringLiteral("第%1条消息：明天上午九点在操场集合，记得带水壶。").arg(i))));
    waitFor([&] { return false; }, 2000); // let the sends settle

    std::vector<double> screen, raw;
    (void)openChat(); // warm the fonts and pictures
    for (int round = 0; round < kRounds; ++round) {
        screen.push_back(openChat());
        raw.push_back(rawPage());
    }
    const double s = median(screen), r = median(raw);
    std::printf("open chat with %d stored messages to first painted page: median %.2f ms (goal < 150 ms)\n", kStored, s);
    std::printf("kit's raw load of the same page of %d:                  median %.2f ms\n",
                ChatViewController::kPageSize, r);
    std::printf("ratio screen / raw: %.1fx over %d interleaved rounds\n", r > 0 ? s / r : 0.0, kRounds);
    (void)kit.logoff(false);
    return 0;
}
