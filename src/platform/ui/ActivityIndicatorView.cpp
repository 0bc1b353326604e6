/*
 * A spinner of twelve spokes whose brightness trails around the circle. A timer advances the step
 * and asks for a repaint, and painting derives each spoke's opacity from that step, so no frame is
 * stored. Starting and stopping control both the timer and, as configured, visibility.
 */
#include "platform/ui/ActivityIndicatorView.h"

#include <QPainter>
#include <QTimer>

namespace platform {

namespace {
constexpr int kSpokes = 12;
constexpr int kStepMs = 80;
} // namespace

ActivityIndicatorView::ActivityIndicatorView(Style style, QWidget *parent)
    : QWidget(parent)
    , m_timer(new QTimer(this))
    , m_color(style == Style::Gray ? QColor(128, 128, 128) : QColor(Qt::white))
    , m_side(style == Style::WhiteLarge ? 37 : 20)
{
    // Clicks pass through to whatever lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(m_side, m_side);
    m_timer->setInterval(kStepMs);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % kSpokes;
        update();
    });
    setVisible(false);
}

void ActivityIndicatorView::startAnimating()
{
    // Restarting a running timer would put off its next step, so repeated calls change nothing.
    if (m_animating)
        return;
    m_animating = true;
    m_timer->start();
    setVisible(true);
}

void ActivityIndicatorView::stopAnimating()
{
    if (!m_animating)
        return;
    m_animating = false;
    m_timer->stop();
    if (m_hidesWhenStopped)
        setVisible(false);
}

void ActivityIndicatorView::setHidesWhenStopped(bool hides)
{
    m_hidesWhenStopped = hides;
    // While it spins the choice is only remembered; stopAnimating() applies it.
    if (!m_animating)
        setVisible(!hides);
}

void ActivityIndicatorView::setColor(const QColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    update();
}

QSize ActivityIndicatorView::sizeHint() const
{
    return {m_side, m_side};
}

void ActivityIndicatorView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    const qreal radius = std::min(width(), height()) / 2.0;
    QPen pen(m_color);
    pen.setWidthF(radius / 4.5);
    pen.setCapStyle(Qt::RoundCap);
    for (int i = 0; i < kSpokes; ++i) {
        auto color = m_color;
        // At step 0 spoke 0 has opacity 0.25 and spoke 11 has 1. At step 1 spoke 0 is the full
        // one, so the bright end moves clockwise. Adding kSpokes keeps the remainder from going
        // negative.
        color.setAlphaF(0.25 + 0.75 * ((i - m_step + kSpokes) % kSpokes) / qreal(kSpokes - 1));
        pen.setColor(color);
        painter.setPen(pen);
        painter.save();
        painter.rotate(360.0 * i / kSpokes);
        painter.drawLine(QPointF(0, -radius * 0.5), QPointF(0, -radius * 0.9));
        painter.restore();
    }
}

} // namespace platform
