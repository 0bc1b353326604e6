/*
 * Fills the screen registry with factories for the shell's own screens, each building a new
 * controller per call, after making the compiled-in resources available.
 */
#include "app/ShellScreens.h"

#include "app/GuideViewController.h"
#include "app/LQFindViewController.h"
#include "app/OrbitCampusViewController.h"
#include "ui/ScreenRegistry.h"
#include "app/ShellPresenter.h"

#include <QtGlobal>

void initShellResources()
{
    // Resources in a static library may be dropped by the linker unless initialised explicitly.
    // The macro has to be used outside any namespace, hence this global function.
    Q_INIT_RESOURCE(shell);
}

void registerShellScreens()
{
    initShellResources();
    ScreenRegistry::registerScreen(QStringLiteral("OrbitCampusViewController"),
                                   [](const QVariantMap &) { return new OrbitCampusViewController; });
    ScreenRegistry::registerScreen(QStringLiteral("LQFindViewController"),
                                   [](const QVariantMap &) { return new LQFindViewController; });
    ScreenRegistry::registerScreen(QStringLiteral("GuideViewController"),
                                   [](const QVariantMap &) { return new GuideViewController; });
    ShellPresenter::registerFallbackWebPage();
}
