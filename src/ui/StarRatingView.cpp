/*
 * Paints a row of stars and turns mouse positions into a score. A view starts interactive: moves
 * and releases go through touch(), which gets the score from scoreAt(), repaints and emits
 * scoreChanged. setCount() turns it into a plain count display, and nothing here turns it back.
 * Painting follows the same flag, using the score in one mode and the count in the other.
 */
#include "ui/StarRatingView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

const QColor kFilled(255, 170, 0);
const QColor kEmpty(220, 220, 220);

QPainterPath starPath(const QRectF &box)
{
    QPainterPath path;
    const QPointF centre = box.center();
    const qreal outer = std::min(box.width(), box.height()) / 2;
    const qreal inner = outer * 0.45;
    for (int i = 0; i < 10; ++i) {
        const qreal radius = i % 2 == 0 ? outer : inner;
        // Ten points 36 degrees apart, alternating between the outer and inner radius. The first
        // is at -90 degrees, which is straight up because y grows downwards.
        const qreal angle = -M_PI / 2 + i * M_PI / 5;
        const QPointF point(centre.x() + radius * std::cos(angle), centre.y() + radius * std::sin(angle));
        if (i == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    path.closeSubpath();
    return path;
}

} // namespace

StarRatingView::StarRatingView(int numberOfStars, QWidget *parent)
    : QWidget(parent)
    , m_numberOfStars(std::max(1, numberOfStars))
{
}

void StarRatingView::setScore(float score)
{
    score = std::clamp(score, 0.0f, 1.0f);
    // An unchanged score needs no repaint. Setting a score from code does not emit scoreChanged;
    // only touches do.
    if (score == m_score)
        return;
    m_score = score;
    update();
}

void StarRatingView::setCount(const QString &hearts, qreal starSide, qreal pitch)
{
    m_interactive = false;
    bool ok = false;
    const int n = hearts.trimmed().toInt(&ok);
    // On a view of five stars " 3 " gives 3, while "6", "0" and "abc" all give 0.
    m_count = ok && n >= 1 && n <= m_numberOfStars ? n : 0;
    m_starSide = starSide;
    m_pitch = pitch;
    update();
}

float StarRatingView::scoreAt(qreal x, qreal width, int numberOfStars)
{
    if (width <= 0)
        return 0;
    const qreal fraction = std::clamp(x, qreal(0), width) / width;
    const qreal rounded = std::round(fraction * 100) / 100;
    // At x = 50 of 200 the fraction is 0.25, which makes 3 tenths; with five stars that goes up to
    // 4, a score of 0.4. Nine goes up to ten, so the score stays within 1.0.
    int tenths = int(rounded * 10 + 0.5);
    // One step per star: an odd tenth goes up to the next even one.
    if (numberOfStars == 5 && tenths % 2 == 1)
        ++tenths;
    return float(tenths) / 10.0f;
}

void StarRatingView::touch(qreal x)
{
    m_score = scoreAt(x, width(), m_numberOfStars);
    update();
    emit scoreChanged(m_score);
}

void StarRatingView::mousePressEvent(QMouseEvent *event)
{
    // An accepted press makes Qt send the following moves and the release here; an ignored one
    // passes to the parent, so a count display leaves clicks to its row.
    event->setAccepted(m_interactive);
}

void StarRatingView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_interactive || !rect().contains(event->position().toPoint()))
        return;
    touch(event->position().x());
}

void StarRatingView::mouseReleaseEvent(QMouseEvent *event)
{
    // Unlike a move, a release outside the view still counts: scoreAt() clamps it, so letting go
    // past the right edge gives 1.0.
    if (m_interactive)
        touch(event->position().x());
}

void StarRatingView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (!m_interactive) {
        painter.setBrush(kFilled);
        for (int i = 0; i < m_count; ++i)
            painter.drawPath(starPath(QRectF(i * m_pitch, 0, m_starSide, m_starSide)));
        return;
    }
    const qreal cell = qreal(width()) / m_numberOfStars;
    // At width 200 and score 0.6 this is 120, which covers the first three of five 40-point cells.
    const qreal filledWidth = width() * m_score;
    for (int i = 0; i < m_numberOfStars; ++i) {
        const auto path = starPath(QRectF(i * cell, 0, cell, height()).adjusted(2, 2, -2, -2));
        painter.setBrush(kEmpty);
        painter.drawPath(path);
        // The clip applies to the filled star only; without the restore it would also cut the next
        // empty star.
        painter.save();
        painter.setClipRect(QRectF(0, 0, filledWidth, height()));
        painter.setBrush(kFilled);
        painter.drawPath(path);
        painter.restore();
    }
}
