#include "app/AppStartup.h"

#include "app/AppDelegate.h"
#include "app/ShellConfig.h"
#include "app/ShellScreens.h"
#include "platform/foundation/Arguments.h"
#include "platform/foundation/Sandbox.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/PhoneWindow.h"
#include "service/LQHttpDownload.h"
#include "service/ServiceConfig.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QTextStream>
#include <QTimer>

namespace {

void installRequestHooks()
{
    LQHttpDownload::Hooks hooks;
    hooks.isLogout = [] {
        auto *delegate = AppDelegate::shared();
        return delegate && delegate->isLogout();
    };
    hooks.setIsLogout = [](bool value) {
        if (auto *delegate = AppDelegate::shared())
            delegate->setIsLogout(value);
    };
    hooks.showLoginScreen = [] {
        // The ended session's cookies go too, on both bases.
        auto &http = platform::HttpClient::shared();
        http.clearCookies(QUrl(ServiceConfig::mainBase()));
        http.clearCookies(QUrl(ServiceConfig::liveBase()));
        if (auto *delegate = AppDelegate::shared())
            delegate->showLoginScreen();
    };
    hooks.logoutService = [] {
        if (auto *delegate = AppDelegate::shared())
            delegate->logoutService();
    };
    LQHttpDownload::setHooks(std::move(hooks));
}

void followApplicationState(AppDelegate *delegate)
{
    auto *app = qApp;
    auto wasActive = std::make_shared<bool>(true);
    QObject::connect(app, &QGuiApplication::applicationStateChanged, delegate,
                     [delegate, wasActive](Qt::ApplicationState state) {
        const bool active = state == Qt::ApplicationActive;
        if (!active && *wasActive)
            delegate->applicationDidEnterBackground();
        else if (active && !*wasActive)
            delegate->applicationWillEnterForeground();
        *wasActive = active;
    });
    QObject::connect(app, &QCoreApplication::aboutToQuit, delegate, [delegate] { delegate->applicationWillTerminate(); });
}

} // namespace

AppStartup::Options AppStartup::configureFromArguments(QStringList &arguments)
{
    platform::Sandbox::configureFromArguments(arguments);
    const struct {
        const char *option;
        void (*apply)(const QString &);
    } options[] = {
        {"--main-base", &ServiceConfig::setMainBase},
        {"--live-base", &ServiceConfig::setLiveBase},
        {"--video-base", &ServiceConfig::setVideoFileBase},
        {"--image-upload-url", &ServiceConfig::setImageUploadUrl},
        {"--push-base", &ShellConfig::setPushGateway},
        {"--store-base", &ShellConfig::setStoreBase},
    };
    for (const auto &option : options) {
        const auto value = platform::takeOption(arguments, QLatin1String(option.option));
        if (!value.isNull())
            option.apply(value);
    }
    Options result;
    result.screen = platform::parseScreenSize(arguments);
    return result;
}

AppDelegate *AppStartup::launch(const Options &options)
{
    registerShellScreens();
    installRequestHooks();
    auto *delegate = new AppDelegate(qApp);
    auto *window = new platform::PhoneWindow(options.screen.isValid() ? options.screen : platform::PhoneWindow::kDefaultSize);
    window->setWindowTitle(QStringLiteral("OrbitCampus"));
    window->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, window, [window] { window->deleteLater(); });
    delegate->setWindow(window);
    followApplicationState(delegate);
    delegate->didFinishLaunchingWithOptions(options.launchOptions);
    return delegate;
}

void AppStartup::scheduleOffscreenPictures(AppDelegate *delegate)
{
    const auto folder = QDir(platform::Sandbox::tmp()).filePath(QStringLiteral("screens"));
    QDir().mkpath(folder);
    struct Shot { int atMs; const char *name; };
    static const Shot shots[] = {{1500, "first-screen.png"}, {6000, "after-start.png"}};
    for (const auto &shot : shots) {
        const auto path = QDir(folder).filePath(QString::fromLatin1(shot.name));
        QTimer::singleShot(shot.atMs, delegate, [delegate, path] {
            if (auto *window = delegate->window())
                window->grab().save(path);
            QTextStream(stdout) << "offscreen: screen picture written to " << path << Qt::endl;
        });
    }
    QTimer::singleShot(6500, delegate, [] { QApplication::quit(); });
}
