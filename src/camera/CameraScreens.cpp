#include "camera/CameraScreens.h"

#include "app/ScreenRegistry.h"
#include "camera/LQChoseLinkerViewController.h"
#include "camera/LQNewLinkerViewController.h"
#include "camera/LQPlayingViewController.h"

void registerCameraScreens()
{
    ScreenRegistry::registerScreen(LQPlayingViewController::kClassName,
                                   [](const QVariantMap &) { return new LQPlayingViewController; });
    ScreenRegistry::registerScreen(LQChoseLinkerViewController::kClassName, [](const QVariantMap &arguments) {
        auto *screen = new LQChoseLinkerViewController;
        screen->setLinkerName(arguments.value(QStringLiteral("linkerName")).toString());
        screen->setLinkerPhoneNum(arguments.value(QStringLiteral("linkerPhoneNum")).toString());
        return screen;
    });
    ScreenRegistry::registerScreen(LQNewLinkerViewController::kClassName,
                                   [](const QVariantMap &) { return new LQNewLinkerViewController; });
}
