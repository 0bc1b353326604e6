/*
 * Connects the camera code to the rest of the app through two tables of callbacks.
 * registerCameraScreens gives the registry a factory per screen class name, and each factory call
 * builds a new screen. installCameraCloud gives the shell a login and a logout that forward to the
 * shared LQVyrSDKWrapper, with the device tree emptied ahead of the logout.
 */
#include "camera/CameraScreens.h"

#include "camera/LQChoseLinkerViewController.h"
#include "camera/LQDeviceTree.h"
#include "camera/LQNewLinkerViewController.h"
#include "camera/LQPlayingViewController.h"
#include "camera/LQVyrSDKWrapper.h"
#include "ui/ScreenRegistry.h"
#include "ui/ShellHooks.h"

void registerCameraScreens()
{
    ScreenRegistry::registerScreen(LQPlayingViewController::kClassName,
                                   [](const QVariantMap &) { return new LQPlayingViewController; });
    ScreenRegistry::registerScreen(LQChoseLinkerViewController::kClassName, [](const QVariantMap &arguments) {
        auto *screen = new LQChoseLinkerViewController;
        // Name and phone have to be set before the screen loads, since viewDidLoad copies them as
        // the contact it opened with. An argument left out of the map becomes an empty string.
        screen->setLinkerName(arguments.value(QStringLiteral("linkerName")).toString());
        screen->setLinkerPhoneNum(arguments.value(QStringLiteral("linkerPhoneNum")).toString());
        return screen;
    });
    ScreenRegistry::registerScreen(LQNewLinkerViewController::kClassName,
                                   [](const QVariantMap &) { return new LQNewLinkerViewController; });
}

void installCameraCloud()
{
    ShellHooks::installCameraCloud({
        .login =
            [](const QString &account, const QString &password, std::function<void()> success,
               std::function<void(const platform::Error &)> failure) {
                // The callbacks are moved on, as this lambda has no further use for them.
                LQVyrSDKWrapper::shareInstance()->loginWithUserName(account, password, std::move(success),
                                                                    std::move(failure));
            },
        .logout =
            [] {
                // The device tree points into records the camera cloud frees at logout.
                LQDeviceTree::shareInstance().quit();
                LQVyrSDKWrapper::shareInstance()->logout();
            },
    });
}
