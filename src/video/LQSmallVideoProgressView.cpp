/*
 * Paints a download badge from two values, the state and the progress. Both setters store their
 * value and ask for a repaint, and paintEvent picks the shapes by state. A progress of 1 or more
 * removes the widget instead, so callers must not keep a plain pointer to it after that.
 */
#include "video/LQSmallVideoProgressView.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <cmath>

LQSmallVideoProgressView::LQSmallVideoProgressView(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

LQSmallVideoProgressView *LQSmallVideoProgressView::progressView(QWidget *parent)
{
    return new LQSmallVideoProgressView(parent);
}

void LQSmallVideoProgressView::setProgress(double progress)
{
    m_progress = progress;
    if (progress >= 1) {
        // Put off to the next turn of the event loop, so the widget is not torn down while its
        // caller is still using it. The timer is bound to this and lapses if the widget dies
        // earlier.
        QTimer::singleShot(0, this, [this] {
            hide();
            setParent(nullptr);
            deleteLater();
        });
        return;
    }
    update();
}

void LQSmallVideoProgressView::setState(int state)
{
    m_state = state;
    update();
}

void LQSmallVideoProgressView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(rect(), 5, 5);
    painter.setClipPath(clip);
    const double w = width();
    const double h = height();
    const double cx = w / 2;
    const double cy = h / 2;
    // Leaves 10 pixels of margin. On a 60 by 60 badge r is 20, the ring's radius 21.5, and the
    // triangle runs from x 20 to about 44.
    const double r = std::min(cx, cy) - 10;
    painter.setPen(QPen(Qt::white, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(cx, cy), r + 1.5, r + 1.5);
    const QPolygonF triangle{QPointF(cx - r / 2, cy - r / 2), QPointF(cx + r * 0.70710678, cy),
                             QPointF(cx - r / 2, cy + r / 2)};
    if (m_state == 0 || m_state == 3)
        painter.drawPolygon(triangle);
    if (m_state == 1) {
        QPainterPath pie;
        pie.moveTo(cx, cy);
        pie.lineTo(cx, cy - r);
        // Starts at twelve o'clock, and the minus sign turns it clockwise: 0.25 sweeps a quarter
        // circle. The added 0.001 radian, about 0.06 degrees, keeps the sweep from being zero at
        // progress 0.
        pie.arcTo(QRectF(cx - r, cy - r, 2 * r, 2 * r), 90, -(m_progress * 360 + 0.001 * 180 / M_PI));
        pie.closeSubpath();
        painter.fillPath(pie, Qt::white);
    }
    if (m_state == 3) {
        QFont font = painter.font();
        font.setBold(true);
        // The text takes 13 percent of the shorter side, so 60 gives 7 pixels; the lower bound of
        // 1 is there because a font size must be positive.
        font.setPixelSize(std::max(1, int(std::min(w, h) / 100 * 13)));
        setCenterProgressText(painter, kFailedText, font);
    }
}

void LQSmallVideoProgressView::setCenterProgressText(QPainter &painter, const QString &text, const QFont &font)
{
    painter.setFont(font);
    painter.setPen(Qt::lightGray);
    painter.drawText(rect(), Qt::AlignCenter, text);
}
