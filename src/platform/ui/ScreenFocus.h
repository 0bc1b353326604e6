#pragma once

#include <QWidget>

namespace platform {

// For containers, as `screen` comes to the front: it takes the window's
// keyboard focus when the focus lies outside it (or inside `leaving`, the
// screen going away, when given). Qt would hand a covered screen's focus
// along the tab chain as a Tab key does, into the next screen's first field,
// which then shows its keyboard or picker unasked; a field the screen
// focuses itself keeps the focus.
inline void takeFocus(QWidget *screen, const QWidget *leaving = nullptr)
{
    const QWidget *focused = screen->window()->focusWidget();
    if (!focused)
        return;
    const bool gives = leaving ? focused == leaving || leaving->isAncestorOf(focused)
                               : focused != screen && !screen->isAncestorOf(focused);
    if (gives)
        screen->setFocus(Qt::OtherFocusReason);
}

} // namespace platform
