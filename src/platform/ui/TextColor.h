#pragma once

#include <QColor>
#include <QPalette>
#include <QWidget>

namespace platform {

// A widget's text in one colour, in every state, through its palette: a style
// sheet would do the same at the cost of the style sheet machinery, which is
// slow to polish and which the app's first screen otherwise never needs.
inline void setTextColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

} // namespace platform
