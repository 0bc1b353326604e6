/*
 * Draws an invented street map and keeps pin widgets standing on their coordinates. The view is
 * defined by m_center and m_zoomLevel: worldPixels() projects coordinates to a flat world, and the
 * other conversions work relative to the centre. Whoever changes either value must then call
 * placeAnnotationViews() and update(), since pins are child widgets while the map is painted. Pins
 * come from the delegate or a default, and are parked for reuse when removed. Dragging pans, a
 * click selects and the wheel zooms.
 */
#include "platform/map/MapView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

constexpr double kTileSize = 256;
constexpr double kEarthCircumference = 40075016.686;
constexpr int kPinSide = 30;
constexpr int kDragThreshold = 6;
// A pin's extra vertical offset while it falls; a view without the property reads as 0.
constexpr char kDropProperty[] = "mapDropOffset";

const QColor kLand(242, 239, 233);
const QColor kStreet(255, 255, 255);
const QColor kPark(200, 228, 184);
const QColor kWater(170, 211, 223);

quint32 cellHash(qint64 x, qint64 y)
{
    // Unsigned arithmetic wraps by definition, so negative cell numbers work too and the same cell
    // gives the same value on each paint. The shifts fold high bits into the low ones, on which
    // the caller's remainders depend.
    quint64 h = quint64(x) * 0x9E3779B97F4A7C15ull ^ (quint64(y) + 0x632BE59BD9B4E019ull);
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 32;
    return quint32(h);
}

QColor pinColour(int color)
{
    switch (color) {
    case 1:
        return QColor(76, 175, 80);
    case 2:
        return QColor(142, 68, 173);
    default:
        return QColor(229, 57, 53);
    }
}

} // namespace

MapAnnotationView::MapAnnotationView(const PointAnnotation &annotation, const QString &reuseIdentifier,
                                     QWidget *parent)
    : QWidget(parent)
    , m_annotation(annotation)
    , m_reuseIdentifier(reuseIdentifier)
{
    resize(kPinSide, kPinSide);
    setAttribute(Qt::WA_TranslucentBackground, true);
    // The map finds the tapped pin itself.
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
}

void MapAnnotationView::setAnnotation(const PointAnnotation &annotation)
{
    m_annotation = annotation;
    update();
}

void MapAnnotationView::setImage(const QImage &image)
{
    m_image = image;
    update();
}

void MapAnnotationView::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

void MapAnnotationView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // An image fills the whole view and replaces the drawn pin.
    if (!m_image.isNull()) {
        painter.drawImage(QRectF(rect()), m_image);
        return;
    }
    // The kit's own pin: a head on a needle.
    const qreal w = width();
    const qreal h = height();
    painter.setPen(QPen(QColor(90, 90, 90), 2));
    // In a 30 pixel view the needle runs from 13.5 down to 30, and the head, drawn after it,
    // covers its top with a radius of 8.1 around height 9.
    painter.drawLine(QPointF(w / 2, h * 0.45), QPointF(w / 2, h));
    painter.setPen(QPen(Qt::white, 1.5));
    painter.setBrush(pinColour(m_pinColor));
    painter.drawEllipse(QPointF(w / 2, h * 0.3), w * 0.27, w * 0.27);
}

MapView::MapView(QWidget *parent)
    : QWidget(parent)
{
    // Qt does not clear the background for this widget, so paintEvent() has to cover the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
}

MapView::~MapView()
{
    // Only parked views need deleting here: they have no parent, while the pins on the map are its
    // children and go with it.
    qDeleteAll(m_reusable);
}

// Web Mercator projection: the world is a square of 256 pixels at zoom 0 and doubles with each
// level, with y growing southwards. At zoom 1 the square is 512 wide and latitude 0, longitude 0
// lies at (256, 256). The latitude is clamped because the formula runs to infinity at the poles.
QPointF MapView::worldPixels(const Coordinate &c) const
{
    const double scale = kTileSize * std::pow(2.0, m_zoomLevel);
    const double lat = std::clamp(c.latitude, -85.0511, 85.0511) * M_PI / 180.0;
    const double x = (c.longitude + 180.0) / 360.0 * scale;
    const double y = (1.0 - std::log(std::tan(lat) + 1.0 / std::cos(lat)) / M_PI) / 2.0 * scale;
    return {x, y};
}

QPointF MapView::pointForCoordinate(const Coordinate &coordinate) const
{
    return worldPixels(coordinate) - worldPixels(m_center) + QPointF(width() / 2.0, height() / 2.0);
}

// The inverse of pointForCoordinate(): the widget's middle gives the centre back. Nothing is
// wrapped, so a point left or right of the world square gives a longitude beyond 180 degrees.
Coordinate MapView::coordinateForPoint(const QPointF &point) const
{
    const double scale = kTileSize * std::pow(2.0, m_zoomLevel);
    const QPointF world = worldPixels(m_center) + point - QPointF(width() / 2.0, height() / 2.0);
    const double lng = world.x() / scale * 360.0 - 180.0;
    const double n = M_PI - 2.0 * M_PI * world.y() / scale;
    const double lat = 180.0 / M_PI * std::atan(0.5 * (std::exp(n) - std::exp(-n)));
    return {lat, lng};
}

double MapView::metresPerPoint() const
{
    // Mercator stretches with latitude, so the value holds for the centre only: at zoom 0 about
    // 156543 metres per pixel at the equator and half of that at 60 degrees.
    return kEarthCircumference * std::cos(m_center.latitude * M_PI / 180.0) / (kTileSize * std::pow(2.0, m_zoomLevel));
}

// Without animation the move and regionChanged() happen before the call returns. With it the
// centre glides for 300 ms and regionChanged() comes once, at the end.
void MapView::setCenterCoordinate(const Coordinate &center, bool animated)
{
    if (!animated) {
        m_center = center;
        placeAnnotationViews();
        update();
        emit regionChanged();
        return;
    }
    // The start is copied, since m_center itself changes with each step of the animation.
    const Coordinate from = m_center;
    auto *animation = new QVariantAnimation(this);
    animation->setDuration(300);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    connect(animation, &QVariantAnimation::valueChanged, this, [this, from, center](const QVariant &value) {
        const double p = value.toDouble();
        m_center = {from.latitude + (center.latitude - from.latitude) * p,
                    from.longitude + (center.longitude - from.longitude) * p};
        placeAnnotationViews();
        update();
    });
    connect(animation, &QVariantAnimation::finished, this, [this, animation, center] {
        m_center = center;
        placeAnnotationViews();
        update();
        emit regionChanged();
        // The animation is still emitting its own signal here, so it is deleted later rather than
        // at once.
        animation->deleteLater();
    });
    animation->start();
}

void MapView::setZoomLevel(double level)
{
    // Callers may pass any level, as the wheel does; the clamp keeps it in range.
    m_zoomLevel = std::clamp(level, kMinZoom, kMaxZoom);
    placeAnnotationViews();
    update();
    emit regionChanged();
}

void MapView::setShowsUserLocation(bool shows)
{
    m_showsUserLocation = shows;
    update();
}

void MapView::setUserTrackingMode(UserTrackingMode mode)
{
    m_trackingMode = mode;
    // Following starts from the last known position at once; without one, the map waits for
    // updateLocationData().
    if (mode != UserTrackingMode::None && m_userLocation)
        setCenterCoordinate(*m_userLocation);
    update();
}

void MapView::updateLocationData(const Coordinate &location)
{
    // Stored even when the map does not follow, because the position dot and a later change of
    // mode use it.
    m_userLocation = location;
    if (m_trackingMode != UserTrackingMode::None)
        setCenterCoordinate(location);
    update();
}

MapAnnotationView *MapView::dequeueReusableAnnotationView(const QString &identifier)
{
    for (int i = 0; i < m_reusable.size(); ++i) {
        if (m_reusable[i]->reuseIdentifier() == identifier) {
            // Taken off the list and made a child in one go: left on the list as well, the view
            // would be deleted by the destructor and handed out twice.
            auto *view = m_reusable.takeAt(i);
            view->setParent(this);
            return view;
        }
    }
    return nullptr;
}

MapAnnotationView *MapView::makeView(const PointAnnotation &annotation)
{
    MapAnnotationView *view = nullptr;
    if (auto *delegate = m_delegate.get())
        view = delegate->viewForAnnotation(this, annotation);
    // No delegate, or a delegate that returns null, leads to the default pin. Its empty identifier
    // is the one it is later parked under.
    if (!view)
        view = new MapAnnotationView(annotation, QString());
    view->setParent(this);
    // A recycled view still carries its previous annotation, and setParent() hides a widget, so
    // both must be set again.
    view->setAnnotation(annotation);
    view->show();
    return view;
}

void MapView::addAnnotation(const PointAnnotation &annotation)
{
    m_annotations.append(annotation);
    auto *view = makeView(annotation);
    m_annotationViews.append(view);
    placeAnnotationViews();
    if (view->animatesDrop()) {
        // The pin falls into place from above, wherever the map moves meanwhile.
        auto *drop = new QVariantAnimation(view);
        drop->setDuration(250);
        drop->setStartValue(-60.0);
        drop->setEndValue(0.0);
        connect(drop, &QVariantAnimation::valueChanged, view, [this, view](const QVariant &dy) {
            // The animation changes only the offset, from 60 pixels above up to 0, and leaves the
            // moving to placeAnnotationViews(), which adds it to the pin's current place.
            view->setProperty(kDropProperty, dy.toDouble());
            placeAnnotationViews();
        });
        drop->start(QAbstractAnimation::DeleteWhenStopped);
    }
    update();
}

void MapView::addAnnotations(const QList<PointAnnotation> &annotations)
{
    for (const auto &annotation : annotations)
        addAnnotation(annotation);
}

// The views are not deleted but parked: hidden, deselected so that they do not come back marked,
// and without a parent, which leaves m_reusable as their owner.
void MapView::removeAnnotations()
{
    m_annotations.clear();
    for (auto *view : std::as_const(m_annotationViews)) {
        view->hide();
        view->setSelected(false);
        view->setParent(nullptr);
        m_reusable.append(view);
    }
    m_annotationViews.clear();
    update();
}

void MapView::selectAnnotationView(MapAnnotationView *view)
{
    // With a null view this clears the selection, as no pin equals null.
    for (auto *other : std::as_const(m_annotationViews))
        other->setSelected(other == view);
    if (view) {
        view->raise();
        // The delegate is called after the loop, so it may remove annotations without changing the
        // list being walked.
        if (auto *delegate = m_delegate.get())
            delegate->didSelectAnnotationView(this, view);
    }
    update();
}

void MapView::viewWillAppear()
{
    m_shown = true;
}

void MapView::viewWillDisappear()
{
    m_shown = false;
}

void MapView::placeAnnotationViews()
{
    for (auto *view : std::as_const(m_annotationViews)) {
        const QPointF at = pointForCoordinate(view->annotation().coordinate);
        // The pin's foot stands on its coordinate.
        const double drop = view->property(kDropProperty).toDouble();
        // For a coordinate at (100, 200) a 30 pixel pin is moved to (85, 170), which puts the
        // middle of its lower edge on the point; an offset of -60 lifts it to (85, 110).
        view->move(int(std::lround(at.x() - view->width() / 2.0)), int(std::lround(at.y() - view->height() + drop)));
    }
}

void MapView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The centre coordinate stays in the middle of the widget, so a new size shifts the pins.
    placeAnnotationViews();
}

void MapView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), kLand);

    // Blocks 150 m apart, main roads every fifth street; parks and ponds where
    // the block's hash says so. The same place always looks the same.
    double spacing = 150.0 / metresPerPoint();
    int blockMetres = 150;
    // Far out, blocks would shrink to a blur, so they double until they are at least 14 pixels
    // wide. At 60 metres per pixel, 150 m is 2.5 pixels; three doublings give 20 pixels and blocks
    // of 1200 m.
    while (spacing < 14) {
        spacing *= 2;
        blockMetres *= 2;
    }
    const QPointF origin = worldPixels(m_center) - QPointF(width() / 2.0, height() / 2.0);
    // floor() rounds down for negative origins too, where a plain cast would round towards zero.
    // Starting one cell early and adding three to the count covers the partly visible cells at
    // both edges.
    const qint64 firstX = qint64(std::floor(origin.x() / spacing)) - 1;
    const qint64 firstY = qint64(std::floor(origin.y() / spacing)) - 1;
    const qint64 countX = qint64(width() / spacing) + 3;
    const qint64 countY = qint64(height() / spacing) + 3;
    for (qint64 i = 0; i < countX; ++i) {
        for (qint64 j = 0; j < countY; ++j) {
            // Multiplying by the block size gives a doubled block the hash of the small block at
            // its upper left corner: index 3 at 300 m and index 6 at 150 m both give 900.
            const quint32 h = cellHash((firstX + i) * blockMetres, (firstY + j) * blockMetres);
            const QRectF block((firstX + i) * spacing - origin.x(), (firstY + j) * spacing - origin.y(), spacing,
                               spacing);
            // The park test comes first, so a hash divisible by both 11 and 29 is a park.
            if (h % 11 == 0)
                painter.fillRect(block.adjusted(2, 2, -2, -2), kPark);
            else if (h % 29 == 0)
                painter.fillRect(block.adjusted(3, 3, -3, -3), kWater);
        }
    }
    // Streets are drawn after all blocks, so they lie on top of the parks and ponds.
    for (qint64 i = 0; i < countX; ++i) {
        const qint64 index = firstX + i;
        const double x = index * spacing - origin.x();
        // The world index, not the loop counter, picks the main roads, so they move with the map
        // during a pan instead of staying at fixed places on the screen.
        painter.setPen(QPen(index % 5 == 0 ? QColor(252, 214, 112) : kStreet, index % 5 == 0 ? 5 : 2));
        painter.drawLine(QPointF(x, 0), QPointF(x, height()));
    }
    for (qint64 j = 0; j < countY; ++j) {
        const qint64 index = firstY + j;
        const double y = index * spacing - origin.y();
        painter.setPen(QPen(index % 5 == 0 ? QColor(252, 214, 112) : kStreet, index % 5 == 0 ? 5 : 2));
        painter.drawLine(QPointF(0, y), QPointF(width(), y));
    }

    if (m_showsUserLocation && m_userLocation) {
        const QPointF at = pointForCoordinate(*m_userLocation);
        if (m_trackingMode == UserTrackingMode::FollowWithHeading) {
            QPainterPath cone;
            cone.moveTo(at);
            // Qt counts these angles anticlockwise from the right, so 60 degrees starting at 60 is
            // a cone centred straight up.
            cone.arcTo(QRectF(at - QPointF(28, 28), QSizeF(56, 56)), 60, 60);
            cone.closeSubpath();
            painter.fillPath(cone, QColor(33, 150, 243, 70));
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(33, 150, 243, 50));
        painter.drawEllipse(at, 18, 18);
        painter.setPen(QPen(Qt::white, 2.5));
        painter.setBrush(QColor(33, 150, 243));
        painter.drawEllipse(at, 7, 7);
    }

    for (auto *view : std::as_const(m_annotationViews)) {
        // Only a selected pin with a title gets a bubble, which the map paints itself because it
        // is larger than the pin's widget.
        if (!view->isSelected() || view->annotation().title.isEmpty())
            continue;
        QFont font = painter.font();
        font.setPixelSize(14);
        painter.setFont(font);
        const QString title = view->annotation().title;
        const QRectF text = QFontMetricsF(font).boundingRect(title).adjusted(-8, -5, 8, 5);
        QRectF bubble(0, 0, text.width(), text.height());
        // The bubble is centred over the pin, with its lower edge 6 pixels above the pin's top.
        bubble.moveCenter(QPointF(view->geometry().center().x(), view->y() - text.height() / 2 - 6));
        painter.setPen(QPen(QColor(200, 200, 200), 1));
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(bubble, 6, 6);
        painter.setPen(Qt::black);
        painter.drawText(bubble, Qt::AlignCenter, title);
    }

    // A scale bar in the upper left corner.
    const double metres = std::pow(10.0, std::floor(std::log10(metresPerPoint() * 80)));
    // The length is the largest power of ten that fits into 80 pixels: at 2 metres per pixel 80
    // pixels are 160 m, so the bar stands for 100 m and is 50 pixels long.
    const double bar = metres / metresPerPoint();
    painter.setPen(QPen(QColor(60, 60, 60), 2));
    painter.drawLine(QPointF(12, 24), QPointF(12 + bar, 24));
    QFont small = painter.font();
    small.setPixelSize(11);
    painter.setFont(small);
    painter.drawText(QPointF(12, 18),
                     metres >= 1000 ? QStringLiteral("%1 公里").arg(metres / 1000) : QStringLiteral("%1 米").arg(metres));
}

void MapView::mousePressEvent(QMouseEvent *event)
{
    m_pressed = true;
    m_dragged = false;
    m_pressPos = event->position();
    // The drag is measured from this centre and the press position, not from the previous move, so
    // rounding does not add up.
    m_pressCenter = m_center;
    event->accept();
}

void MapView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed)
        return;
    const QPointF delta = event->position() - m_pressPos;
    // Less than 6 pixels on both axes still counts as a click. Once a drag has begun this test is
    // skipped, so returning to the start point does not freeze the map.
    if (!m_dragged && std::abs(delta.x()) < kDragThreshold && std::abs(delta.y()) < kDragThreshold)
        return;
    m_dragged = true;
    const Coordinate saved = m_center;
    // coordinateForPoint() works from m_center, so the centre at the press is put in for the one
    // call and the current one restored. Dragging 10 pixels right asks for the point 10 pixels
    // left of the middle, which makes the map follow the pointer.
    m_center = m_pressCenter;
    const Coordinate moved = coordinateForPoint(QPointF(width() / 2.0, height() / 2.0) - delta);
    m_center = saved;
    // Following ends with a drag; otherwise the next position would pull the map back.
    m_trackingMode = UserTrackingMode::None;
    setCenterCoordinate(moved);
}

void MapView::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressed)
        return;
    m_pressed = false;
    if (m_dragged)
        return;
    MapAnnotationView *hit = nullptr;
    for (auto *view : std::as_const(m_annotationViews)) {
        // Where pins overlap, the one added last wins. A click beside all pins passes null on and
        // clears the selection.
        if (view->geometry().contains(event->position().toPoint()))
            hit = view;
    }
    selectAnnotationView(hit);
}

void MapView::wheelEvent(QWheelEvent *event)
{
    // A common wheel notch reports 120, which changes the zoom by half a level.
    setZoomLevel(m_zoomLevel + event->angleDelta().y() / 240.0);
    event->accept();
}

} // namespace platform
