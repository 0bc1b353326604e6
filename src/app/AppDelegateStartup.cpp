// Start-up, root choice and the application's state events.
#include "app/AppDelegate.h"

#include "app/GuideViewController.h"
#include "app/ShellConfig.h"
#include "app/StartAdvertInforModel.h"
#include "app/TAdLaunchImageView.h"
#include "app/TabbarViewController.h"
#include "ui/ShellHooks.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kits/analytics/Analytics.h"
#include "platform/kits/crash/CrashReporter.h"
#include "platform/kits/map/MapManager.h"
#include "platform/kits/push/PushKit.h"
#include "platform/kits/share/ShareKit.h"
#include "platform/ui/ImageNamed.h"
#include "store/HSDatabase.h"

#include <memory>
#include <utility>

bool AppDelegate::didFinishLaunchingWithOptions(const QVariantMap &launchOptions)
{
    m_launchOptions = launchOptions;
    setIsLoginFromOtherDevice(false);

    if (!m_window)
        m_window = new platform::PhoneWindow;

    if (!m_mapManager)
        m_mapManager = new platform::MapManager(this);
    m_mapManager->start(ShellConfig::mapKey());

    shareSetupApplication(launchOptions);
    extendtoolApplication(launchOptions);
    chatwellApplication(launchOptions);

    // A due advert covers the first frame: what its launch image shows is
    // read on a worker while the root screen is built, not after.
    const bool advertDue = adoptLaunchAdvert();
    if (advertDue)
        TAdLaunchImageView::prepareLaunchImage();
    configRootViewController(advertDue);
    m_window->makeKeyAndVisible();

    auto &center = platform::NotificationCenter::defaultCenter();
    center.addObserver(this, kClassChangeNotification, [this](const platform::Notification &) {
        registerRemoteNotif();
    });
    center.addObserver(this, platform::PushKit::kNetworkDidReceiveMessageNotification,
                       [this](const platform::Notification &notification) { networkDidReceiveMessage(notification); });
    connect(pushKit(), &platform::PushKit::remoteNotificationReceived, this,
            &AppDelegate::didReceiveRemoteNotification, Qt::UniqueConnection);
    connect(pushKit(), &platform::PushKit::deviceTokenReceived, this,
            &AppDelegate::didRegisterForRemoteNotificationsWithDeviceToken, Qt::UniqueConnection);

    if (advertDue) {
        showAdvertLaunchView();
        // No advert came after all: nothing covers the home.
        if (!m_advertView)
            m_window->revealRoot();
    }
    return true;
}

void AppDelegate::shareSetupApplication(const QVariantMap &)
{
    auto &share = platform::ShareKit::shared();
    share.setAppKey(ShellConfig::shareAppKey());
    share.setWXAppId(ShellConfig::wechatAppId(), ShellConfig::wechatAppSecret(), ShellConfig::shareUrl());
    share.setQQWithAppId(ShellConfig::qqAppId(), ShellConfig::qqAppKey(), ShellConfig::shareUrl());
    share.hideSpecifiedPlatformsIfNotInstalled({platform::ShareKit::kPlatformQQ, platform::ShareKit::kPlatformQzone,
                                                platform::ShareKit::kPlatformWechatSession,
                                                platform::ShareKit::kPlatformWechatTimeline});
    platform::Analytics::setLogEnabled(true);
    platform::Analytics::startWithConfigure({ShellConfig::analyticsAppKey(), ShellConfig::kAppVersion});
}

void AppDelegate::extendtoolApplication(const QVariantMap &)
{
    platform::CrashReporter::startWithModules({platform::CrashReporter::kCrashModule});
}

void AppDelegate::configRootViewController(bool covered)
{
    auto &defaults = platform::UserDefaults::standard();
    const auto build = ShellConfig::buildVersion();
    if (defaults.string(kVersionKey) != build) {
        // One write for the eight: the first start is also the slowest.
        defaults.setValues({{kAutomaticLoginKey, true},
                            {kMessageNoDisturbKey, false},
                            {kAllowPushMessageKey, true},
                            {kAlertWhenPlayVideoInWifiKey, true},
                            {kPlayTeacherMessageSoundKey, true},
                            {kKindOfAlertSoundKey, true},
                            {kAllowVibrateKey, true},
                            {kVersionKey, build}});
        m_window->setRootViewController(new GuideViewController);
        return;
    }
    if (defaults.boolForKey(kAutomaticLoginKey, false)) {
        // The home comes next: its pictures are drawn beside the building.
        platform::prefetchImages(TabbarViewController::picturesFor(m_window->size()));
        // It is the first frame too, also while a keychain on the session
        // bus is still being read: never an empty window. A keychain that
        // never answers, or no password, brings the sign-in screen instead.
        ShellHooks::resetChatCache();
        m_window->setRootViewController(mainViewController());
        // Under the advert the home is shown, laid out and told it appears
        // once the advert covers the window (showAdvertLaunchView): the
        // advert shows without waiting for it.
        if (covered)
            m_window->holdRoot();
        autoLoginOnceTheKeychainAnswers();
        return;
    }
    showLoginScreen();
}

void AppDelegate::autoLoginOnceTheKeychainAnswers()
{
    if (platform::Keychain::knowsEveryItem()) {
        autoLogin();
        return;
    }
    // The keychain reads its items off this thread. A desktop asking the user
    // to unlock it may keep it silent for long: the sign-in screen then
    // comes instead, and the remembered password fills it once known.
    auto decided = std::make_shared<bool>(false);
    platform::Keychain::whenSettled(this, [this, decided] {
        if (!std::exchange(*decided, true))
            autoLogin();
    });
    platform::after(kKeychainPatienceMs, this, [this, decided] {
        if (std::exchange(*decided, true))
            return;
        showLoginScreen();
        emit automaticLoginEnded(false);
    });
}

bool AppDelegate::handleOpenURL(const QUrl &url)
{
    return platform::ShareKit::shared().handleOpenURL(url);
}

void AppDelegate::applicationDidEnterBackground()
{
    if (ShellHooks::getAllInformNum() == 0)
        pushKit()->resetBadge();
}

void AppDelegate::applicationWillEnterForeground()
{
    checkLaunchAdvert();
}

void AppDelegate::applicationWillTerminate()
{
    if (ShellHooks::getAllInformNum() == 0)
        pushKit()->resetBadge();
    // The local store's clean-up: queued writes finish and the files close
    // before the process goes.
    HSDatabase::stopService();
}

void AppDelegate::checkLaunchAdvert()
{
    if (adoptLaunchAdvert())
        showAdvertLaunchView();
}

bool AppDelegate::adoptLaunchAdvert()
{
    const auto record = StartAdvertInforModel::restoreStartAdvert();
    if (!record) {
        m_advert.reset();
        return false;
    }
    m_advert = std::make_shared<StartAdvertInforModel>(*record);
    return m_advert->isCurrent() && StartAdvertInforModel::hasStartAdvertImage();
}
