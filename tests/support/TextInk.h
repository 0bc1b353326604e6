#pragma once

#include <QImage>
#include <QWidget>

// Where the ink of a text line in `area` begins, as the window shows it: the
// first column (from the area's left edge) of the rows [top, top + height)
// that is clearly darker than the area's ground; -1 when there is none.
inline int firstInkColumn(QWidget *area, int top, int height)
{
    QWidget *window = area->window();
    const QImage shown = window->grab(QRect(area->mapTo(window, QPoint(0, 0)), area->size())).toImage();
    const int ground = qGray(shown.pixel(shown.width() / 2, shown.height() - 2));
    for (int x = 0; x < shown.width(); ++x) {
        for (int y = top; y < qMin(top + height, shown.height()); ++y) {
            if (qGray(shown.pixel(x, y)) < ground - 60)
                return x;
        }
    }
    return -1;
}
