/*
 * Reads and changes a widget's geometry one component at a time. The setters copy the whole
 * rectangle, alter one value and set it back. A null widget reads as 0 and ignores changes.
 */
#include "util/UIViewFrame.h"

#include <QWidget>

int UIViewFrame::x(const QWidget *view) { return view ? view->geometry().x() : 0; }
int UIViewFrame::y(const QWidget *view) { return view ? view->geometry().y() : 0; }
int UIViewFrame::width(const QWidget *view) { return view ? view->geometry().width() : 0; }
int UIViewFrame::height(const QWidget *view) { return view ? view->geometry().height() : 0; }

void UIViewFrame::setX(QWidget *view, int x)
{
    if (!view)
        return;
    auto frame = view->geometry();
    // Shifts the rectangle and keeps its width; setLeft would resize it instead.
    frame.moveLeft(x);
    view->setGeometry(frame);
}

void UIViewFrame::setY(QWidget *view, int y)
{
    if (!view)
        return;
    auto frame = view->geometry();
    frame.moveTop(y);
    view->setGeometry(frame);
}

void UIViewFrame::setWidth(QWidget *view, int width)
{
    if (!view)
        return;
    auto frame = view->geometry();
    // Keeps the left edge, so the right edge moves.
    frame.setWidth(width);
    view->setGeometry(frame);
}

void UIViewFrame::setHeight(QWidget *view, int height)
{
    if (!view)
        return;
    auto frame = view->geometry();
    frame.setHeight(height);
    view->setGeometry(frame);
}
