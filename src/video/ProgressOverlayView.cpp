/*
 * Paints a dimmed sheet with a ring that either fills to a set fraction or carries a quarter arc
 * moved by a timer. One flag picks the mode: announcing an operation raises it, the first progress
 * above zero drops it, and the show and hide events run or stop the timer to match.
 */
#include "video/ProgressOverlayView.h"

#include <QPainter>
#include <QTimer>

#include <algorithm>

ProgressOverlayView::ProgressOverlayView(QWidget *parent)
    : QWidget(parent)
    , m_timer(new QTimer(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer->setInterval(50);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

void ProgressOverlayView::setProgress(double progress)
{
    progress = std::clamp(progress, 0.0, 1.0);
    if (progress > 0) {
        m_waiting = false;
        m_timer->stop();
    }
    // The 1 is added because qFuzzyCompare does not work when one of the values is 0.
    if (qFuzzyCompare(progress + 1, m_progress + 1))
        return;
    m_progress = progress;
    update();
}

void ProgressOverlayView::displayOperationWillTriggerAnimation()
{
    m_progress = 0;
    m_waiting = true;
    if (isVisible())
        m_timer->start();
    update();
}

void ProgressOverlayView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_waiting)
        m_timer->start();
}

void ProgressOverlayView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer->stop();
}

bool ProgressOverlayView::isAnimating() const
{
    return m_timer->isActive();
}

void ProgressOverlayView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(0, 0, 0, 110));
    const int side = std::min(width(), height()) / 3;
    const QRectF ring((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    painter.setPen(QPen(QColor(255, 255, 255, 90), 3));
    painter.drawEllipse(ring);
    painter.setPen(QPen(Qt::white, 3));
    // Qt counts arcs in sixteenths of a degree from three o'clock, negative spans clockwise:
    // progress 0.25 sweeps -1440, a quarter from the top.
    if (m_waiting)
        painter.drawArc(ring, (90 - m_angle) * 16, -90 * 16);
    else
        painter.drawArc(ring, 90 * 16, int(-m_progress * 360 * 16));
}
