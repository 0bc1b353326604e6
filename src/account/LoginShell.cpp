/*
 * Passes the account screens' requests on to ShellHooks and LQGetInformNum, so that those screens
 * depend on this small interface only. The sign-in screen is the one thing made here.
 */
#include "account/LoginShell.h"

#include "account/LQNewLoginViewController.h"
#include "notices/LQGetInformNum.h"
#include "platform/ui/PhoneWindow.h"
#include "ui/ShellHooks.h"

namespace LoginShell {

platform::PhoneWindow *window()
{
    return ShellHooks::window();
}

void makeLoginScreenRoot()
{
    // The screen is created only once a window is known to exist; with none the call does nothing.
    if (auto *target = window())
        target->setRootViewController(new LQNewLoginViewController);
}

void showMainTabBar()
{
    ShellHooks::showMainTabBar();
}

void setIsLogout(bool value)
{
    ShellHooks::setIsLogout(value);
}

void resetChatCache()
{
    ShellHooks::resetChatCache();
}

void resetAllInformNum()
{
    LQGetInformNum::resetAllInformNum();
}

void fetchLaunchAdvert()
{
    ShellHooks::fetchLaunchAdvert();
}

void checkVersion()
{
    ShellHooks::checkVersion();
}

} // namespace LoginShell
