#include "account/LoginShell.h"

#include "account/LQNewLoginViewController.h"
#include "app/AppDelegate.h"
#include "app/ScreenRegistry.h"
#include "platform/ui/PhoneWindow.h"
#include "service/LQHttpDownload.h"

// The shell, the chat cache and the unread counters are built beside this
// folder; each step runs once its owner is in the tree.
#if __has_include("app/TabbarViewController.h")
#include "app/TabbarViewController.h"
#define ORBIT_HAS_TABBAR 1
#endif
#if __has_include("app/StartAdvertInforModel.h")
#include "app/StartAdvertInforModel.h"
#define ORBIT_HAS_ADVERT 1
#endif
#if __has_include("app/VersionCheck.h")
#include "app/VersionCheck.h"
#define ORBIT_HAS_VERSION_CHECK 1
#endif
#if __has_include("chat/LQChatwelliCache.h")
#include "chat/LQChatwelliCache.h"
#define ORBIT_HAS_CHAT_CACHE 1
#endif
#if __has_include("notices/LQGetInformNum.h")
#include "notices/LQGetInformNum.h"
#define ORBIT_HAS_INFORM_NUM 1
#endif

namespace LoginShell {

platform::PhoneWindow *window()
{
    if (auto *delegate = AppDelegate::shared(); delegate && delegate->window())
        return delegate->window();
    return platform::PhoneWindow::keyWindow();
}

void makeLoginScreenRoot()
{
    if (auto *target = window())
        target->setRootViewController(new LQNewLoginViewController);
}

void showMainTabBar()
{
    auto *target = window();
    if (!target)
        return;
#ifdef ORBIT_HAS_TABBAR
    if (auto *delegate = AppDelegate::shared()) {
        delegate->setMainViewController(nullptr);
        target->setRootViewController(delegate->mainViewController());
        return;
    }
#endif
    target->setRootViewController(ScreenRegistry::make(QStringLiteral("TabbarViewController")));
}

void setIsLogout(bool value)
{
    if (auto *delegate = AppDelegate::shared())
        delegate->setIsLogout(value);
}

void resetChatCache()
{
#ifdef ORBIT_HAS_CHAT_CACHE
    LQChatwelliCache::shareCache()->resetCache();
#endif
}

void resetAllInformNum()
{
#ifdef ORBIT_HAS_INFORM_NUM
    LQGetInformNum::resetAllInformNum();
#endif
}

void fetchLaunchAdvert()
{
#ifdef ORBIT_HAS_ADVERT
    StartAdvertInforModel::getCurrentStartAdvertInfo({}, {});
#endif
}

void checkVersion()
{
#ifdef ORBIT_HAS_VERSION_CHECK
    VersionCheck::sharedInstance()->checkVersion();
#endif
}

} // namespace LoginShell
