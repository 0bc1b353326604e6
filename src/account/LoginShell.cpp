#include "account/LoginShell.h"

#include "account/LQNewLoginViewController.h"
#include "app/AppDelegate.h"
#include "app/StartAdvertInforModel.h"
#include "app/TabbarViewController.h"
#include "app/VersionCheck.h"
#include "platform/ui/PhoneWindow.h"

#include "notices/LQGetInformNum.h"

// The chat contact cache is built beside this folder; its reset runs once
// its owner is in the tree.
#if __has_include("chat/LQChatwelliCache.h")
#include "chat/LQChatwelliCache.h"
#define ORBIT_HAS_CHAT_CACHE 1
#endif

namespace {

// The cache's accessor may hand out a pointer or a reference.
template<typename T>
[[maybe_unused]] T &sharedObject(T &object)
{
    return object;
}
template<typename T>
[[maybe_unused]] T &sharedObject(T *object)
{
    return *object;
}

} // namespace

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
    sharedObject(LQChatwelliCache::shareCache()).resetCache();
#endif
}

void resetAllInformNum()
{
    LQGetInformNum::resetAllInformNum();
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
