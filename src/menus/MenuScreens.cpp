/*
 * Registers three menu screens with the screen registry under their class names, each with a
 * factory that ignores its argument map and returns a new screen.
 */
#include "menus/MenuScreens.h"

#include "ui/ScreenRegistry.h"
#include "menus/LQChildrenFoodViewController.h"
#include "menus/LQMySchoolViewController.h"
#include "menus/LQScheduleViewController.h"

#include <QtGlobal>

namespace {

template<typename Screen>
platform::ViewController *make(const QVariantMap &)
{
    return new Screen;
}

} // namespace

void registerMenuScreens()
{
    // The macro declares an extern function, so it must be used outside any namespace.
    Q_INIT_RESOURCE(menus);
    ScreenRegistry::registerScreen(QStringLiteral("LQChildrenFoodViewController"), make<LQChildrenFoodViewController>);
    ScreenRegistry::registerScreen(QStringLiteral("LQScheduleViewController"), make<LQScheduleViewController>);
    ScreenRegistry::registerScreen(QStringLiteral("LQMySchoolViewController"), make<LQMySchoolViewController>);
}
