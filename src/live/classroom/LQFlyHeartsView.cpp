/*
 * Animates a heart-shaped widget along a random curve over a host view. flyFrom creates and places
 * the heart; animateInView then draws the tilt, end point and control points once and runs a
 * QVariantAnimation whose value is the elapsed seconds. On each tick step turns that time into
 * scale, opacity, angle and position, and paintEvent applies them to a cached picture. The start
 * point has to be set before animateInView, which reads it from m_anchor.
 */
#include "live/classroom/LQFlyHeartsView.h"

#include "platform/ui/DeviceOrientation.h"

#include <QPainter>
#include <QRandomGenerator>
#include <QVariantAnimation>

#include <cmath>

namespace {

// A whole number from 0 to bound - 1 (the bound cut to a whole number).
int randomBelow(qreal bound)
{
    // Negative bounds become 0, and 0 is answered without asking the generator. A bound of 100 / 6
    // = 16.67 is cut to 16 and yields 0 to 15.
    const auto whole = quint32(std::max<qreal>(0, std::floor(bound)));
    return whole == 0 ? 0 : int(QRandomGenerator::global()->bounded(whole));
}

QPointF cubic(const QPointF &p0, const QPointF &p1, const QPointF &p2, const QPointF &p3, qreal t)
{
    const qreal u = 1 - t;
    return u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
}

// A spring of damping 0.6 settling from 0 to 1 in about half a second.
qreal spring(qreal t)
{
    // The curve overshoots to about 1.09 near 0.28 s and is within half a percent of 1 by 0.5 s,
    // so the jump to exactly 1 does not show.
    if (t >= 0.5)
        return 1;
    const qreal omega = 14;
    const qreal zeta = 0.6;
    const qreal wd = omega * std::sqrt(1 - zeta * zeta);
    return 1 - std::exp(-zeta * omega * t) * (std::cos(wd * t) + (zeta * omega / wd) * std::sin(wd * t));
}

} // namespace

const QColor LQFlyHeartsView::kPalette[5] = {QColor(240, 98, 98), QColor(98, 205, 240), QColor(240, 115, 98),
                                              QColor(98, 158, 240), QColor(162, 150, 253)};

LQFlyHeartsView::LQFlyHeartsView(const QRect &frame, QWidget *parent)
    : QWidget(parent)
{
    setGeometry(frame);
    m_fillColor = kPalette[QRandomGenerator::global()->bounded(5)];
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    m_anchor = QPointF(frame.x() + frame.width() / 2.0, frame.y() + frame.height());
}

LQFlyHeartsView *LQFlyHeartsView::flyFrom(QWidget *view, const QPointF &bottomCentre)
{
    if (view->findChildren<LQFlyHeartsView *>(Qt::FindDirectChildrenOnly).size() >= kMaxFlying)
        return nullptr;
    auto *heart = new LQFlyHeartsView(QRect(0, 0, 36, 36), view);
    heart->setCenter(bottomCentre);
    heart->show();
    heart->raise();
    heart->animateInView(view);
    return heart;
}

void LQFlyHeartsView::setCenter(const QPointF &point)
{
    // The bottom middle, not the centre, lies on the point: a 36 by 36 heart at (100, 200) gets
    // its top left corner at (82, 164).
    m_anchor = point;
    move(int(point.x() - width() / 2.0), int(point.y() - height()));
}

void LQFlyHeartsView::animateInView(QWidget *view)
{
    m_lifetime = lifetimeFor(platform::DeviceOrientation::isLandscape());
    const qreal size = width();
    const qreal x = m_anchor.x();
    const qreal viewHeight = view->height();
    const qreal viewWidth = view->width();
    m_scale = 0;
    m_opacity = 0;

    // The same sign picks the side the heart turns to and the side of the middle it ends on. The
    // tilt runs from pi / 8 (22.5 degrees, k = 0) down to pi / 9.8 (about 18.4 degrees, k = 9).
    const int d = QRandomGenerator::global()->bounded(2) ? 1 : -1;
    const int k = QRandomGenerator::global()->bounded(10);
    m_targetAngle = d * M_PI / (8 + 0.2 * k);

    m_start = m_anchor;
    m_end = QPointF(viewWidth / 2 + d * randomBelow(200), 50 + randomBelow(viewHeight / 6));
    const int s = QRandomGenerator::global()->bounded(2) ? 1 : -1;
    // For a 36 wide heart xDelta is 18 to 89 either way. The second control point lies on the
    // other side of the start at twice that distance, so the path swings across.
    const qreal xDelta = (size / 2 + randomBelow(2 * size)) * s;
    const qreal yDelta = std::max({m_end.y(), qreal(randomBelow(8 * size)), size});
    m_control1 = QPointF(x + xDelta, viewHeight - yDelta);
    m_control2 = QPointF(x - 2 * xDelta, yDelta);
    // With a view 600 high and an end at y = 60, a 2.5 s life gets a 2.6 s path, so the heart
    // vanishes shortly before the end point.
    m_pathDuration = m_lifetime + (viewHeight > 0 ? m_end.y() / viewHeight : 0);

    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(m_lifetime);
    m_animation->setDuration(int(m_lifetime * 1000));
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        step(value.toDouble());
    });
    // Gone at the end of its life, before its path is walked to the end.
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        // Leaving the parent frees a place under kMaxFlying at once, while the deletion is
        // deferred because this runs inside a signal of the heart's own child animation.
        hide();
        setParent(nullptr);
        deleteLater();
    });
    step(0);
    m_animation->start();
}

void LQFlyHeartsView::step(qreal seconds)
{
    m_scale = spring(seconds);
    const qreal fade = std::min<qreal>(1, seconds / m_lifetime);
    // Ramps in over the first half second and loses a tenth over the whole life: 0.495 at 0.25 s
    // of 2.5 s, 0.9 at the end.
    m_opacity = seconds < 0.5 ? std::min<qreal>(1, seconds / 0.5) * (1 - 0.1 * fade) : 1 - 0.1 * fade;
    m_angle = m_targetAngle * fade;
    const QPointF at = cubic(m_start, m_control1, m_control2, m_end, std::min<qreal>(1, seconds / m_pathDuration));
    move(int(at.x() - width() / 2.0), int(at.y() - height()));
    update();
}

QPainterPath LQFlyHeartsView::heartPath(const QRectF &rect)
{
    const qreal w = rect.width();
    const qreal h = rect.height();
    const qreal inset = 4;
    // In a 36 by 36 rect r is 7, the two lobes span x = 4 to 32 side by side, their centres lie at
    // y = 15 and the tip is at (18, 32).
    const qreal r = std::floor((w - 2 * inset) / 4);
    const QPointF tip(std::floor(w / 2), h - inset);
    const qreal t = std::floor(h / 2.4);
    QPainterPath path;
    path.moveTo(tip);
    path.quadTo(QPointF(inset, t + r), QPointF(inset, t));
    path.arcTo(QRectF(inset, t - r, 2 * r, 2 * r), 180, -180);
    path.arcTo(QRectF(inset + 2 * r, t - r, 2 * r, 2 * r), 180, -180);
    path.quadTo(QPointF(4 * r + inset, t + r), tip);
    path.closeSubpath();
    return path.translated(rect.topLeft());
}

void LQFlyHeartsView::drawHeartInRect(QPainter &painter, const QRectF &rect) const
{
    const QPainterPath path = heartPath(rect);
    painter.fillPath(path, m_fillColor);
    QPen pen(m_strokeColor, 1);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.strokePath(path, pen);
}

void LQFlyHeartsView::paintEvent(QPaintEvent *)
{
    if (m_scale <= 0 || m_opacity <= 0)
        return;
    // The heart is drawn once; each frame only places that picture.
    if (m_picture.isNull() || m_picture.deviceIndependentSize() != QSizeF(size())) {
        const qreal ratio = devicePixelRatioF();
        m_picture = QPixmap(size() * ratio);
        m_picture.setDevicePixelRatio(ratio);
        m_picture.fill(Qt::transparent);
        QPainter heart(&m_picture);
        heart.setRenderHint(QPainter::Antialiasing);
        drawHeartInRect(heart, QRectF(0, 0, width(), height()));
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(m_opacity);
    // Grows and turns about the middle of its bottom edge.
    painter.translate(width() / 2.0, height());
    painter.rotate(m_angle * 180 / M_PI);
    painter.scale(m_scale, m_scale);
    painter.translate(-width() / 2.0, -height());
    painter.drawPixmap(QPointF(0, 0), m_picture);
}
