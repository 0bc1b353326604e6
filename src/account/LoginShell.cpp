#include "account/LoginShell.h"

#include "account/LQNewLoginViewController.h"
#include "app/AppDelegate.h"
#include "app/StartAdvertInforModel.h"
#include "app/TabbarViewController.h"
#include "app/VersionCheck.h"
#include "platform/ui/PhoneWindow.h"

// The chat contact cache and the unread counters are built beside this
// folder; each step runs once its owner is in the tree.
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
    auto *delegate = AppDelegate::shared();
    auto *target = window();
    if (!delegate || !target)
        return;
    delegate->setMainViewController(nullptr);
    target->setRootViewController(delegate->mainViewController());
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
    StartAdvertInforModel::getCurrentStartAdvertInfo([](const StartAdvertInforModel &) {}, [](const platform::Error &) {});
}

void checkVersion()
{
    VersionCheck::sharedInstance()->checkVersion();
}

} // namespace LoginShell
