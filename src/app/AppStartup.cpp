#include "app/AppStartup.h"

#include "app/AppDelegate.h"
#include "app/ShellConfig.h"
#include "app/ShellScreens.h"
#include "app/TAdLaunchImageView.h"
#include "platform/foundation/Arguments.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/MemoryUse.h"
#include "platform/foundation/Sandbox.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/FirstFrame.h"
#include "platform/ui/PhoneWindow.h"
#include "service/LQHttpDownload.h"
#include "service/ServiceConfig.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QPointer>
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
    hooks.signedInAgain = [] {
        if (auto *delegate = AppDelegate::shared())
            delegate->setPushTags();
    };
    LQHttpDownload::setHooks(std::move(hooks));
}

// The phone's application states on a desktop. Focus leaving the app (the
// inactive state) is only "resign active", which the delegate ignores: a
// focus change is no trip to the background. The app goes to the background
// when its window is hidden or minimised, or when the platform reports it
// hidden or suspended, and comes back to the foreground when that ends.
class ApplicationStateFollower final : public QObject
{
public:
    ApplicationStateFollower(AppDelegate *delegate, QWidget *window)
        : QObject(delegate)
        , m_delegate(delegate)
        , m_window(window)
    {
        window->installEventFilter(this);
        connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended)
                m_platformAway = true;
            else if (state == Qt::ApplicationActive)
                m_platformAway = false;
            follow();
        });
        connect(qApp, &QCoreApplication::aboutToQuit, delegate, [delegate] { delegate->applicationWillTerminate(); });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && (event->type() == QEvent::Show || event->type() == QEvent::Hide
                                    || event->type() == QEvent::WindowStateChange)) {
            m_windowAway = !m_window->isVisible() || m_window->isMinimized();
            follow();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void follow()
    {
        const bool away = m_platformAway || m_windowAway;
        if (away == m_inBackground)
            return;
        m_inBackground = away;
        if (away)
            m_delegate->applicationDidEnterBackground();
        else
            m_delegate->applicationWillEnterForeground();
    }

    AppDelegate *const m_delegate;
    QPointer<QWidget> m_window;
    bool m_platformAway = false;
    bool m_windowAway = false;
    bool m_inBackground = false; // the launch is in the foreground
};

// The screen a window shows, by its class name: "(none)" for an empty window.
QString shownScreen(const platform::PhoneWindow *window)
{
    const auto *root = window ? window->rootViewController() : nullptr;
    return root ? QString::fromLatin1(root->metaObject()->className()) : QStringLiteral("(none)");
}

// The screen in front, by its class name: the top-most visible widget that
// covers the whole window (the launch advert over a home kept under it),
// or, when that is the window's own stack of screens, the one it shows in
// front; "(none)" when nothing covers the window.
QString frontScreen(const platform::PhoneWindow *window)
{
    if (!window)
        return QStringLiteral("(none)");
    const auto children = window->children();
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        const auto *widget = qobject_cast<const QWidget *>(*it);
        if (!widget || widget->isWindow() || !widget->isVisible() || !widget->geometry().contains(window->rect()))
            continue;
        if (qobject_cast<const platform::ViewController *>(widget)) {
            const auto *front = window->topViewController();
            return QString::fromLatin1((front ? front : widget)->metaObject()->className());
        }
        return QString::fromLatin1(widget->metaObject()->className());
    }
    return QStringLiteral("(none)");
}

// For the start-up benchmark: tells on stdout the moment the window painted
// its first frame, and which screen that frame showed in front and at its
// root. ORBIT_QUIT_AFTER_FIRST_FRAME says how long the process then stays:
// "signed-in" until the automatic login has ended, telling where it landed;
// "advert-picture" until the launch advert's picture is drawn whole (its
// fade-in ended), telling that frame too; anything else not at all. With ORBIT_FIRST_FRAME_PICTURE the
// frame that ends the process is also written there as a picture (after it
// is told), for the benchmark to check what it showed.
class QuitAfterFirstFrame final : public QObject
{
public:
    enum class Until { FirstFrame, SignedIn, AdvertPicture };

    QuitAfterFirstFrame(AppDelegate *delegate, platform::PhoneWindow *window, Until until)
        : QObject(window)
        , m_delegate(delegate)
        , m_window(window)
        , m_until(until)
        , m_picturePath(qEnvironmentVariable("ORBIT_FIRST_FRAME_PICTURE"))
    {
        if (until == Until::SignedIn) {
            connect(delegate, &AppDelegate::automaticLoginEnded, this, [this](bool signedIn) {
                QTextStream(stdout) << "landed " << (signedIn ? "signed-in" : "not-signed-in")
                                    << " root=" << shownScreen(m_window) << Qt::endl;
                QApplication::exit(0);
            });
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint)
            return QObject::eventFilter(watched, event);
        // Any widget of the window painting is the window's frame being drawn.
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!m_seen && widget && widget->window() == m_window) {
            m_seen = true;
            // Told the moment the frame is drawn.
            const QString line = QStringLiteral("first-frame front=%1 root=%2")
                                     .arg(frontScreen(m_window), shownScreen(m_window));
            tell(line, m_until == Until::FirstFrame);
        }
        if (m_until == Until::AdvertPicture && !m_pictureSeen && widget && widget->window() == m_window
            && advertPictureWhole()) {
            m_pictureSeen = true;
            tell(QStringLiteral("advert-picture front=%1").arg(frontScreen(m_window)), true);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // The advert's picture stands whole: faded in to the end (the fade's
    // last step, to exactly 1, is drawn without painting the picture itself
    // again, so within a quarter of a grey level counts), not a trace of it
    // over the white launch image.
    bool advertPictureWhole() const
    {
        const auto *advert = m_delegate ? m_delegate->advertView() : nullptr;
        if (!advert || !advert->isVisible() || advert->adImageView()->pixmap().isNull())
            return false;
        const auto *fade = qobject_cast<const QGraphicsOpacityEffect *>(advert->adImageView()->graphicsEffect());
        return !fade || fade->opacity() > 0.999;
    }

    void tell(const QString &line, bool thenQuit)
    {
        QPointer<platform::PhoneWindow> window = m_window;
        const QString picturePath = m_picturePath;
        QTimer::singleShot(0, qApp, [line, thenQuit, window, picturePath] {
            QTextStream(stdout) << line << Qt::endl;
            if (!thenQuit)
                return;
            if (window && !picturePath.isEmpty())
                window->grab().save(picturePath, "PNG");
            QApplication::exit(0);
        });
    }

    QPointer<AppDelegate> m_delegate;
    QPointer<platform::PhoneWindow> m_window;
    const Until m_until;
    const QString m_picturePath;
    bool m_seen = false;
    bool m_pictureSeen = false;
};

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
        {"--video-salt", &ServiceConfig::setVideoSigningSalt},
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
    platform::MemoryUse::tuneAllocator();
    registerShellScreens();
    installRequestHooks();
    auto *delegate = new AppDelegate(qApp);
    auto *window = new platform::PhoneWindow(options.screen.isValid() ? options.screen : platform::PhoneWindow::kDefaultSize);
    window->setWindowTitle(QStringLiteral("OrbitCampus"));
    window->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, window, [window] { window->deleteLater(); });
    delegate->setWindow(window);
    new ApplicationStateFollower(delegate, window);
    // The saved sign-in's password is not on the first frame (the home
    // shows while it is read), and opening the session bus and the secret
    // service's session took the processor from that frame for several
    // milliseconds: the keychain meets its service once the frame is drawn.
    platform::Keychain::holdService();
    platform::afterFirstFrame(window, [] { platform::Keychain::releaseService(); });
    QObject::connect(window, &QObject::destroyed, [] { platform::Keychain::releaseService(); });
    delegate->didFinishLaunchingWithOptions(options.launchOptions);
    // Installed last so it hears the first paint first: the frame is told
    // before the work start-up left for after it (the filter installed last
    // runs first, and so does its queued call).
    if (qEnvironmentVariableIsSet("ORBIT_QUIT_AFTER_FIRST_FRAME")) {
        const auto until = qEnvironmentVariable("ORBIT_QUIT_AFTER_FIRST_FRAME");
        qApp->installEventFilter(new QuitAfterFirstFrame(
            delegate, window,
            until == QLatin1String("signed-in")        ? QuitAfterFirstFrame::Until::SignedIn
                : until == QLatin1String("advert-picture") ? QuitAfterFirstFrame::Until::AdvertPicture
                                                           : QuitAfterFirstFrame::Until::FirstFrame));
    }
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
