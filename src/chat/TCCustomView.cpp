/*
 * Turns a held left button into longPressed(): a press starts a timer, a release cancels it, and
 * the signal goes out if the timer fires first.
 */
#include "chat/TCCustomView.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QTimerEvent>

TCCustomView::TCCustomView(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::ClickFocus);
}

void TCCustomView::copy()
{
    if (m_copyTextBlock)
        m_copyTextBlock();
}

void TCCustomView::mousePressEvent(QMouseEvent *event)
{
    // Zero means no timer is running; a second press must not overwrite the id of one still
    // pending.
    if (event->button() == Qt::LeftButton && !m_pressTimer)
        m_pressTimer = startTimer(kLongPressMs);
    QWidget::mousePressEvent(event);
}

void TCCustomView::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_pressTimer) {
        killTimer(m_pressTimer);
        m_pressTimer = 0;
    }
    QWidget::mouseReleaseEvent(event);
}

void TCCustomView::contextMenuEvent(QContextMenuEvent *event)
{
    event->accept();
    emit longPressed();
}

void TCCustomView::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_pressTimer) {
        QWidget::timerEvent(event);
        return;
    }
    // Qt timers repeat, so it is killed on its first tick.
    killTimer(m_pressTimer);
    m_pressTimer = 0;
    emit longPressed();
}
