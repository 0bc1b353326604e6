#pragma once

#include "platform/ui/NavigationController.h"
#include "platform/ui/PhoneWindow.h"
#include "ui/LQNavigationController.h"

#include <QMouseEvent>
#include <QTest>

// A shown phone window with a navigation stack, for the widget suites.
struct PhoneStack
{
    platform::PhoneWindow window;
    LQNavigationController *nav = nullptr;

    explicit PhoneStack(platform::ViewController *root, const QSize &size = platform::PhoneWindow::kDefaultSize)
        : window(size)
    {
        nav = new LQNavigationController(root);
        window.setRootViewController(nav);
        window.makeKeyAndVisible();
    }
    void push(platform::ViewController *screen)
    {
        nav->pushViewController(screen, false);
        nav->finishTransition();
    }
};

// A tap at a point of a widget: press and release, as a finger would.
inline void tapAt(QWidget *widget, const QPoint &point)
{
    QTest::mousePress(widget, Qt::LeftButton, {}, point);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, point);
}
