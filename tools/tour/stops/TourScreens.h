#pragma once

#include "platform/ui/NavigationController.h"

#include <QPoint>

class QWidget;

// What the stops do on the signed-in app's screens.
namespace TourScreens {

// The stack of the selected tab.
[[nodiscard]] platform::NavigationController *navigation();

// The screen on top of the selected tab's stack when it is a `Screen`.
template<typename Screen>
Screen *topAs()
{
    auto *nav = navigation();
    return nav ? dynamic_cast<Screen *>(nav->topViewController()) : nullptr;
}

// A press and release at `point` of `target`, then the stack's transition
// ends at once so the next stop sees the screen it opened.
void click(QWidget *target, const QPoint &point);

// Selects the tab at `index` as a tap on the tab bar does.
void openTab(int index);

} // namespace TourScreens
