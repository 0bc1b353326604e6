// orbit-app-tour: the real app, signed in against a private emulator, walked
// to every stop and pictured.
//   orbit-app-tour [--out DIR] [--screen WxH] [--list] [--memory] [--cycle N] [name ...]
// --memory: this process's resident and private memory after each stop, and
//   what the image cache holds in memory.
// --cycle N: each stop named (all of them without names) is opened and closed
//   once to load what it needs on first use, then N times more; its resident
//   memory (the median over the first five closes and over the last five) and
//   live widgets after the first close and after the last are told.
// At the end the process's peak resident memory is told, and (without
// --cycle) its private memory at that peak and at its own.
#include "AppTour.h"
#include "ResidentMemory.h"
#include "TourOptions.h"

#include "app/AppDelegate.h"
#include "app/AppStartup.h"
#include "app/ShellConfig.h"
#include "app/OrbitCampusViewController.h"
#include "ui/ShellSignIn.h"
#include "app/TabbarViewController.h"
#include "platform/foundation/MemoryUse.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "platform/net/ImageCache.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/FontWarmup.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PhoneWindow.h"
#include "platform/ui/ProgressHUD.h"
#include "service/Preference.h"
#include "service/ServiceConfig.h"
#include "support/EmulatorProcess.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <optional>
#include <vector>

void registerAppScreens(); // src/main.cpp

namespace {

const char kUsage[] =
    "usage: orbit-app-tour [--out DIR] [--screen WxH] [--list] [--memory] [--cycle N] [stop ...]\n"
    "  Signs the real app in against a private emulator, walks to each stop (all of them\n"
    "  without names) and writes <stop>.png.\n"
    "  --out DIR      folder of the pictures (default ./tour-app)\n"
    "  --screen WxH   the phone's screen in points (default 375x667), e.g. 320x568\n"
    "  --list         names the stops and exits\n"
    "  --memory       tells this process's resident and private memory after each stop\n"
    "  --cycle N      opens and closes each stop once, then N times more, and tells its\n"
    "                 resident memory and live widgets after the first close and the last\n"
    "  --help         this text\n";

const QString kDemoPassword = QStringLiteral("123456");

// Runs the event loop until `done` answers true or the time is up.
bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() >= timeoutMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(30, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

class Runner
{
public:
    Runner(EmulatorProcess &emulator, AppDelegate *app) : m_emulator(emulator), m_app(app) {}

    bool signedIn() const { return !m_account.isEmpty(); }

    bool signOut()
    {
        if (!signedIn())
            return true;
        m_app->logoutService();
        m_account.clear();
        settle(300);
        platform::StatusHUD::dismiss();
        return true;
    }

    bool signIn(const QString &account, QString *error)
    {
        if (m_account == account)
            return true;
        signOut();
        bool finished = false;
        std::optional<QString> failure;
        ShellSignIn::signIn(account, kDemoPassword, [&](const std::optional<QString> &result) {
            failure = result;
            finished = true;
        });
        if (!waitUntil([&] { return finished; }, 10000) || failure) {
            *error = failure.value_or(QStringLiteral("no login reply"));
            return false;
        }
        m_account = account;
        // The profile and classes arrive after the login reply.
        waitUntil([] { return !platform::UserDefaults::standard().string(Preference::kUserIdKey).isEmpty(); }, 3000);
        settle(800);
        return true;
    }

    void resetToHome()
    {
        for (auto *alert : platform::AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(-1, false);
        platform::StatusHUD::dismiss();
        if (auto *advert = m_app->advertView())
            advert->skipBtnClick();
        auto *tabs = m_app->mainViewController();
        if (tabs->presentedViewController())
            tabs->dismissViewController(false);
        if (m_app->window()->rootViewController() != tabs)
            m_app->window()->setRootViewController(tabs);
        tabs->setSelectedIndex(0);
        if (auto *home = tabs->schoolVC())
            home->scrollToPage(0);
        for (auto *controller : tabs->viewControllers()) {
            if (auto *nav = qobject_cast<platform::NavigationController *>(controller)) {
                nav->popToRootViewController(false);
                nav->finishTransition();
            }
        }
        if (auto *nav = qobject_cast<platform::NavigationController *>(tabs->selectedViewController()))
            m_app->setSelectedNavViewController(nav);
        settle(200);
    }

    bool sendPush(const QJsonObject &payload)
    {
        const auto alias = QStringLiteral("user%1").arg(platform::UserDefaults::standard().string(Preference::kUserIdKey));
        QUrl url(QStringLiteral("http://127.0.0.1:%1/push/send").arg(m_emulator.port(QStringLiteral("push"))));
        const auto body = QJsonDocument(QJsonObject{{QStringLiteral("alias"), alias},
                                                    {QStringLiteral("payload"), payload}}).toJson();
        // The device's stream may still be registering its alias: try again for a while.
        for (int attempt = 0; attempt < 30; ++attempt) {
            int delivered = -1;
            platform::HttpClient::shared().postRaw(url, body, "application/json", nullptr,
                                                   [&delivered](const platform::HttpResponse &response) {
                delivered = QJsonDocument::fromJson(response.body).object().value(QStringLiteral("delivered")).toInt(0);
            });
            waitUntil([&] { return delivered >= 0; }, 3000);
            if (delivered > 0)
                return true;
            settle(300);
        }
        return false;
    }

private:
    EmulatorProcess &m_emulator;
    AppDelegate *m_app;
    QString m_account;
};


} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    platform::matchFontsForChinese(); // as the app does
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    platform::drawTextUnhinted(); // as the app does
    QTextStream out(stdout);
    QTextStream err(stderr);

    auto arguments = QApplication::arguments();
    arguments.removeFirst();
    if (arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h"))) {
        out << kUsage;
        return 0;
    }
    const bool memory = arguments.removeAll(QStringLiteral("--memory")) > 0;
    const auto cycleOption = platform::takeOption(arguments, QStringLiteral("--cycle"));
    const int cycles = cycleOption.isNull() ? 0 : cycleOption.toInt();
    if (!cycleOption.isNull() && cycles <= 0) {
        err << "orbit-app-tour: --cycle takes a count above 0" << Qt::endl;
        return 2;
    }
    const auto tour = TourOptions::parse(arguments, QStringLiteral("tour-app"));
    if (!tour.error.isEmpty()) {
        err << "orbit-app-tour: " << tour.error << "\n\n" << kUsage;
        err.flush();
        return 2;
    }
    std::optional<ResidentMemory::PeakWatch> watch;
    if (cycles == 0 && !tour.list)
        watch.emplace();

    auto stops = AppTour::stops();
    std::sort(stops.begin(), stops.end(), [](const AppTour::Stop &a, const AppTour::Stop &b) {
        return a.order != b.order ? a.order < b.order : a.name < b.name;
    });
    if (tour.list) {
        for (const auto &stop : stops)
            out << stop.name << Qt::endl;
        return 0;
    }
    // A misspelt stop or option would otherwise picture nothing and pass.
    for (const auto &name : tour.names) {
        const bool known = std::any_of(stops.begin(), stops.end(), [&name](const AppTour::Stop &stop) { return stop.name == name; });
        if (!known) {
            err << "orbit-app-tour: no stop or option " << name << " (--list names the stops)\n\n" << kUsage;
            err.flush();
            return 2;
        }
    }

    QTemporaryDir home;
    if (!home.isValid()) {
        err << "orbit-app-tour: cannot make a temporary home" << Qt::endl;
        return 2;
    }
    platform::Sandbox::setRoot(home.filePath(QStringLiteral("app")));
    EmulatorProcess emulator;
    QString error;
    if (!emulator.start(&error)) {
        err << "orbit-app-tour: " << error << Qt::endl;
        return 2;
    }
    ServiceConfig::setMainBase(emulator.mainBase());
    ServiceConfig::setLiveBase(emulator.liveBase());
    ServiceConfig::setVideoFileBase(emulator.filesBase());
    ShellConfig::setPushGateway(QStringLiteral("http://127.0.0.1:%1").arg(emulator.port(QStringLiteral("push"))));
    ShellConfig::setStoreBase(QStringLiteral("http://127.0.0.1:%1").arg(emulator.port(QStringLiteral("store"))));
    qputenv("ORBIT_CAMERA_HOSTS", "127.0.0.1");
    qputenv("ORBIT_CAMERA_PORT", QByteArray::number(emulator.port(QStringLiteral("camera_discovery"))));

    registerAppScreens();
    AppStartup::Options options;
    options.screen = tour.screen;
    auto *delegate = AppStartup::launch(options);
    Runner runner(emulator, delegate);
    AppTour::setPushSender([&runner](const QJsonObject &payload) { return runner.sendPush(payload); });
    AppTour::setRoomTicketSource(
        [&emulator](const QString &room, const QString &phone) { return emulator.liveRoomTicket(room, phone); });

    QDir().mkpath(tour.folder);
    int failures = 0;
    // Walks to the stop and waits for it; false when it cannot be reached.
    // Rounds of --cycle wait for the stop to be ready, not for a picture to settle.
    constexpr int kCycleSettleMs = 300;
    constexpr std::size_t kCycleSamples = 5;
    const auto open = [&](const AppTour::Stop &stop) {
        const int settleMs = cycles > 0 ? std::min(stop.settleMs, kCycleSettleMs) : stop.settleMs;
        if (stop.account.isEmpty()) {
            runner.signOut();
        } else if (!runner.signIn(stop.account, &error)) {
            err << stop.name << ": cannot sign in as " << stop.account << ": " << error << Qt::endl;
            return false;
        } else {
            runner.resetToHome();
        }
        if (stop.go)
            stop.go();
        if (stop.ready) {
            if (!waitUntil(stop.ready, stop.timeoutMs))
                err << stop.name << ": not ready after " << stop.timeoutMs << " ms, pictured as it is" << Qt::endl;
        }
        settle(settleMs);
        return true;
    };
    // Back to the tab bar with every screen the stop opened deleted, and the
    // players' workers (ended on the thread pool) gone.
    // Then the memory the closed screens freed is handed back (the app does
    // that itself once a screen is deleted), so what is measured is what stays.
    const auto close = [&] {
        const int releases = platform::MemoryUse::releases();
        runner.resetToHome();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        waitUntil([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }, 5000);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        waitUntil([releases] { return platform::MemoryUse::releases() > releases; }, 5000);
    };
    for (const auto &stop : stops) {
        if (!tour.names.isEmpty() && !tour.names.contains(stop.name))
            continue;
        if (cycles > 0) {
            if (!open(stop)) {
                ++failures;
                continue;
            }
            close();
            const auto startWidgets = QApplication::allWidgets().size();
            const auto startThreads = ResidentMemory::threads();
            // Resident memory after each close; the allocator's free lists
            // make one reading swing by megabytes, so the start and the end
            // are each the median of a few closes.
            std::vector<qint64> afterClose{ResidentMemory::current()};
            for (int round = 0; round < cycles; ++round) {
                if (!open(stop))
                    break;
                close();
                afterClose.push_back(ResidentMemory::current());
            }
            const auto medianOf = [](std::vector<qint64> values) {
                std::sort(values.begin(), values.end());
                return values.at(values.size() / 2);
            };
            const std::size_t sampled = std::min<std::size_t>(kCycleSamples, afterClose.size());
            const qint64 startBytes = medianOf({afterClose.begin(), afterClose.begin() + qsizetype(sampled)});
            const qint64 endBytes = medianOf({afterClose.end() - qsizetype(sampled), afterClose.end()});
            out << "cycle " << stop.name << " rounds=" << afterClose.size() - 1 << " start=" << startBytes
                << " end=" << endBytes << " widgets-start=" << startWidgets
                << " widgets-end=" << QApplication::allWidgets().size() << " threads-start=" << startThreads
                << " threads-end=" << ResidentMemory::threads() << Qt::endl;
            continue;
        }
        if (!open(stop)) {
            ++failures;
            continue;
        }
        const auto path = QDir(tour.folder).filePath(stop.name + QStringLiteral(".png"));
        if (AppTour::picture(delegate->window()).save(path)) {
            out << path << Qt::endl;
        } else {
            err << stop.name << ": cannot write " << path << Qt::endl;
            ++failures;
        }
        if (memory)
            out << "resident " << stop.name << " " << ResidentMemory::current() << " peak " << ResidentMemory::peak()
                << " private " << ResidentMemory::privateMemory() << " images "
                << platform::ImageCache::shared().memoryBytes() << Qt::endl;
    }
    runner.signOut();
    AppTour::setPushSender({});
    AppTour::setRoomTicketSource({});
    if (cycles == 0)
        out << "orbit-app-tour: pictures in " << tour.folder << Qt::endl;
    // The web engine's renderer and the servers the tour starts run in
    // processes of their own and are not counted here.
    out << "orbit-app-tour: peak resident " << ResidentMemory::peak() << " bytes" << Qt::endl;
    if (watch)
        out << "orbit-app-tour: private at the peak " << watch->privateAtPeak() << " bytes, highest "
            << watch->privatePeak() << " bytes" << Qt::endl;
    return failures == 0 ? 0 : 1;
}
