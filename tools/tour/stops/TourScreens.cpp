/*
 * Gives the stops access to the selected tab's stack and imitates taps on widgets and tabs.
 */
#include "TourScreens.h"

#include "app/AppDelegate.h"
#include "app/TabbarViewController.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

namespace TourScreens {

platform::NavigationController *navigation()
{
    return AppDelegate::shared()->selectedNavViewController();
}

void click(QWidget *target, const QPoint &point)
{
    // The release reports no button held, as in a real click, where the button is already up by
    // then.
    for (const auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, point, target->mapToGlobal(point), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
    }
    // Skipped when no stack is selected.
    if (auto *nav = navigation())
        nav->finishTransition();
}

void openTab(int index)
{
    AppDelegate::shared()->mainViewController()->tapItem(index);
}

} // namespace TourScreens
