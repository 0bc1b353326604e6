#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPixmap>
#include <QPointF>
#include <QWidget>

class QVariantAnimation;

// One like: a heart that pops up at a like button, floats up along a random
// curve, turning and fading a little, and removes itself from its parent at
// the end of its life (2.0 s in landscape, 2.5 s in portrait).
class LQFlyHeartsView final : public QWidget
{
    Q_OBJECT

public:
    static const QColor kPalette[5];

    // Hearts flying in one view at once; a like beyond them flies none, so a
    // flood of likes costs a bounded number of widgets.
    static constexpr int kMaxFlying = 30;

    explicit LQFlyHeartsView(const QRect &frame, QWidget *parent = nullptr);

    // A heart of the like button's size flying in `view` from `bottomCentre`
    // (in view coordinates); none while kMaxFlying are flying there.
    static LQFlyHeartsView *flyFrom(QWidget *view, const QPointF &bottomCentre);

    // The caller has added the heart to `view` and put its bottom centre at
    // the start point (setCenter).
    void animateInView(QWidget *view);
    // The point the heart grows from: the middle of its bottom edge.
    void setCenter(const QPointF &point);

    [[nodiscard]] QColor strokeColor() const { return m_strokeColor; }
    [[nodiscard]] QColor fillColor() const { return m_fillColor; }
    [[nodiscard]] qreal lifetime() const { return m_lifetime; }
    [[nodiscard]] static qreal lifetimeFor(bool landscape) { return landscape ? 2.0 : 2.5; }

    // The heart's outline within a rect (inset 4).
    [[nodiscard]] static QPainterPath heartPath(const QRectF &rect);
    void drawHeartInRect(QPainter &painter, const QRectF &rect) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void step(qreal seconds);

    QColor m_strokeColor = Qt::white;
    QColor m_fillColor;
    QPointF m_anchor;
    qreal m_lifetime = 2.5;
    qreal m_pathDuration = 2.5;
    qreal m_scale = 1;
    qreal m_opacity = 1;
    qreal m_angle = 0;
    qreal m_targetAngle = 0;
    QPointF m_start, m_control1, m_control2, m_end;
    QVariantAnimation *m_animation = nullptr;
    QPixmap m_picture;
};
