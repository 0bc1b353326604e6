/*
 * Turns a press and a release inside the widget into one tap, or ignores both so that they go on
 * to the parent widget.
 */
#include "live/LiveTapArea.h"

#include <QMouseEvent>

LiveTapArea::LiveTapArea(QWidget *parent)
    : QWidget(parent)
{
}

void LiveTapArea::setTappable(bool tappable)
{
    m_tappable = tappable;
    setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void LiveTapArea::mousePressEvent(QMouseEvent *event)
{
    if (!m_tappable) {
        event->ignore();
        return;
    }
    m_pressed = true;
    event->accept();
}

void LiveTapArea::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_tappable || !m_pressed) {
        event->ignore();
        return;
    }
    m_pressed = false;
    event->accept();
    // Qt sends the release to the widget that took the press, even outside it, so sliding off
    // before letting go cancels the tap.
    if (rect().contains(event->position().toPoint()))
        emit tapped();
}
