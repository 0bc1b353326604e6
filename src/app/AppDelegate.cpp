#include "app/AppDelegate.h"

#include "app/ShellConfig.h"
#include "app/StartAdvertInforModel.h"
#include "app/TAdLaunchImageView.h"
#include "app/TabbarViewController.h"
#include "app/VersionCheck.h"
#include "service/ServiceConfig.h"
#include "ui/ScreenRegistry.h"
#include "platform/kits/push/GatewayPushKit.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"

namespace {
QPointer<AppDelegate> s_shared;

// Her alerts and sheets go without a word to their delegates: nobody chose
// anything, and what they asked belongs to a sign-in that has ended.
void closeHerAlertsAndSheets()
{
    const auto close = [](const auto &overlays) {
        for (auto *overlay : overlays) {
            overlay->setDelegate(nullptr);
            overlay->dismissWithClickedButtonIndex(overlay->cancelButtonIndex(), false);
        }
    };
    close(platform::AlertView::visibleAlerts());
    close(platform::ActionSheet::visibleSheets());
}

// What the features ask of the delegate; each reads the delegate of the
// moment, so that none outlives it.
void installDelegateHooks()
{
    ShellHooks::installDelegate({
        .window = []() -> platform::PhoneWindow * {
            auto *delegate = AppDelegate::shared();
            return delegate ? delegate->window() : nullptr;
        },
        .showMainTabBar =
            [] {
                auto *delegate = AppDelegate::shared();
                auto *target = ShellHooks::window();
                if (!delegate || !target)
                    return;
                delegate->setMainViewController(nullptr);
                target->setRootViewController(delegate->mainViewController());
            },
        .setIsLogout =
            [](bool value) {
                if (auto *delegate = AppDelegate::shared())
                    delegate->setIsLogout(value);
            },
        .logoutService =
            [] {
                if (auto *delegate = AppDelegate::shared())
                    delegate->logoutService();
            },
        .fetchLaunchAdvert =
            [] {
                StartAdvertInforModel::getCurrentStartAdvertInfo([](const StartAdvertInforModel &) {},
                                                                 [](const platform::Error &) {});
            },
        .checkVersion = [] { VersionCheck::sharedInstance()->checkVersion(); },
        .chatwellConnectionState =
            [] {
                auto *delegate = AppDelegate::shared();
                return delegate ? int(delegate->connectionState()) : 0;
            },
        .isLoginFromOtherDevice =
            [] {
                auto *delegate = AppDelegate::shared();
                return delegate && delegate->isLoginFromOtherDevice();
            },
        .setIsLoginFromOtherDevice =
            [](bool value) {
                if (auto *delegate = AppDelegate::shared())
                    delegate->setIsLoginFromOtherDevice(value);
            },
        .reloginChatwelliServer =
            [] {
                if (auto *delegate = AppDelegate::shared())
                    delegate->reloginChatwelliServer();
            },
        .loginChatwell =
            [](const QString &username, const QString &password) {
                if (auto *delegate = AppDelegate::shared())
                    delegate->loginWithUsername(username, password);
            },
    });
}
} // namespace

AppDelegate::AppDelegate(QObject *parent)
    : QObject(parent)
{
    s_shared = this;
    installDelegateHooks();
}

AppDelegate::~AppDelegate()
{
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    if (m_mainViewController && !m_mainViewController->parent())
        delete m_mainViewController;
}

AppDelegate *AppDelegate::shared()
{
    return s_shared;
}

TabbarViewController *AppDelegate::mainViewController()
{
    if (!m_mainViewController) {
        m_mainViewController = new TabbarViewController;
        // The tabs exist from the first read, so the tab in front is known at once.
        m_mainViewController->loadViewIfNeeded();
    }
    return m_mainViewController;
}

void AppDelegate::setMainViewController(TabbarViewController *controller)
{
    if (m_mainViewController == controller)
        return;
    auto *old = m_mainViewController.data();
    m_mainViewController = controller;
    // An emptied tab bar that no window shows would live for ever.
    if (old && (!m_window || m_window->rootViewController() != old) && !old->parent())
        old->deleteLater();
}

platform::PushKit *AppDelegate::pushKit()
{
    if (!m_pushKit) {
        auto *kit = new platform::GatewayPushKit(ShellConfig::pushGateway(), this);
        // The gateway takes the alias and tags only with the school session.
        kit->setSessionServer(QUrl(ServiceConfig::mainBase()));
        m_pushKit = kit;
    }
    return m_pushKit;
}

void AppDelegate::setPushKit(platform::PushKit *kit)
{
    if (m_pushKit == kit)
        return;
    if (m_pushKit && m_pushKit->parent() == this)
        m_pushKit->deleteLater();
    m_pushKit = kit;
}

void AppDelegate::showLoginScreen()
{
    auto *window = m_window ? m_window.data() : platform::PhoneWindow::keyWindow();
    if (!window)
        return;
    // Every road out of a sign-in ends here (sign-out, a server that ends
    // it, a refused automatic login): nothing the signed-in teacher had open
    // may stay over the sign-in screen or act for her after it. Her alerts
    // (a push's "确定" would open its notice on a tab bar nobody shows) and
    // the screens presented over her tabs go now; what the end itself has
    // to say is shown after this.
    closeHerAlertsAndSheets();
    if (auto *root = window->rootViewController()) {
        for (auto *presented = root->presentedViewController(); presented; presented = presented->presentedViewController())
            presented->hide();
    }
    window->setRootViewController(ScreenRegistry::make(kLoginScreenClass, {}, QStringLiteral("登录")));
}
