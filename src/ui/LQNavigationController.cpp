/*
 * Applies the app's shared bar styling to each navigation controller as it is constructed.
 */
#include "ui/LQNavigationController.h"

#include "ui/ScreenLook.h"

LQNavigationController::LQNavigationController(platform::ViewController *rootViewController, QWidget *parent)
    : platform::NavigationController(rootViewController, parent)
{
    ScreenLook::styleNavigationBar(this);
}
