#pragma once

#include "platform/map/MapTypes.h"
#include "platform/ui/WeakDelegate.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QWidget>

namespace platform {

class MapView;

// The view that stands for one pin: an image of its own size, reused by
// identifier like a table cell.
class MapAnnotationView final : public QWidget
{
    Q_OBJECT

public:
    MapAnnotationView(const PointAnnotation &annotation, const QString &reuseIdentifier, QWidget *parent = nullptr);

    [[nodiscard]] QString reuseIdentifier() const { return m_reuseIdentifier; }
    [[nodiscard]] PointAnnotation annotation() const { return m_annotation; }
    void setAnnotation(const PointAnnotation &annotation);
    [[nodiscard]] QImage image() const { return m_image; }
    void setImage(const QImage &image);
    // The kit's pin colours: 0 red, 1 green, 2 purple.
    void setPinColor(int color) { m_pinColor = color; update(); }
    [[nodiscard]] int pinColor() const { return m_pinColor; }
    void setAnimatesDrop(bool animates) { m_animatesDrop = animates; }
    [[nodiscard]] bool animatesDrop() const { return m_animatesDrop; }
    [[nodiscard]] bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PointAnnotation m_annotation;
    QString m_reuseIdentifier;
    QImage m_image;
    int m_pinColor = 0;
    bool m_animatesDrop = false;
    bool m_selected = false;
};

class MapViewDelegate
{
public:
    virtual ~MapViewDelegate() = default;
    // Null: the kit's default pin.
    virtual MapAnnotationView *viewForAnnotation(MapView *mapView, const PointAnnotation &annotation) { return nullptr; }
    virtual void didSelectAnnotationView(MapView *mapView, MapAnnotationView *view) {}
};

// A map drawn offline: no tiles, a drawn canvas of streets and blocks in a
// Web-Mercator projection, with zoom levels 3 to 19, the user's location
// and pins. Drag to pan, wheel to zoom, tap a pin to select it.
class MapView final : public QWidget
{
    Q_OBJECT

public:
    static constexpr double kMinZoom = 3;
    static constexpr double kMaxZoom = 19;

    explicit MapView(QWidget *parent = nullptr);
    ~MapView() override;

    void setDelegate(MapViewDelegate *delegate) { m_delegate.set(delegate); }
    [[nodiscard]] MapViewDelegate *delegate() const { return m_delegate.get(); }

    [[nodiscard]] Coordinate centerCoordinate() const { return m_center; }
    void setCenterCoordinate(const Coordinate &center, bool animated = false);
    [[nodiscard]] double zoomLevel() const { return m_zoomLevel; }
    void setZoomLevel(double level);
    void setRotateEnabled(bool enabled) { m_rotateEnabled = enabled; }

    [[nodiscard]] bool showsUserLocation() const { return m_showsUserLocation; }
    void setShowsUserLocation(bool shows);
    [[nodiscard]] UserTrackingMode userTrackingMode() const { return m_trackingMode; }
    void setUserTrackingMode(UserTrackingMode mode);
    // A position fix to show as the user's location (and follow, when tracking).
    void updateLocationData(const Coordinate &location);
    [[nodiscard]] std::optional<Coordinate> userLocation() const { return m_userLocation; }

    void addAnnotation(const PointAnnotation &annotation);
    void addAnnotations(const QList<PointAnnotation> &annotations);
    void removeAnnotations();
    [[nodiscard]] QList<PointAnnotation> annotations() const { return m_annotations; }
    [[nodiscard]] QList<MapAnnotationView *> annotationViews() const { return m_annotationViews; }
    // A waiting view of that identifier, else null.
    [[nodiscard]] MapAnnotationView *dequeueReusableAnnotationView(const QString &identifier);
    void selectAnnotationView(MapAnnotationView *view);

    // Forwarded by the screen that shows the map.
    void viewWillAppear();
    void viewWillDisappear();
    [[nodiscard]] bool isShown() const { return m_shown; }

    [[nodiscard]] QPointF pointForCoordinate(const Coordinate &coordinate) const;
    [[nodiscard]] Coordinate coordinateForPoint(const QPointF &point) const;
    [[nodiscard]] double metresPerPoint() const;

signals:
    void regionChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void placeAnnotationViews();
    [[nodiscard]] MapAnnotationView *makeView(const PointAnnotation &annotation);
    [[nodiscard]] QPointF worldPixels(const Coordinate &coordinate) const;

    WeakDelegate<MapViewDelegate> m_delegate;
    Coordinate m_center{30.2592, 120.13};
    double m_zoomLevel = 14;
    bool m_rotateEnabled = true;
    bool m_showsUserLocation = false;
    bool m_shown = false;
    UserTrackingMode m_trackingMode = UserTrackingMode::None;
    std::optional<Coordinate> m_userLocation;
    QList<PointAnnotation> m_annotations;
    QList<MapAnnotationView *> m_annotationViews;
    QList<MapAnnotationView *> m_reusable;
    bool m_pressed = false;
    bool m_dragged = false;
    QPointF m_pressPos;
    Coordinate m_pressCenter;
};

} // namespace platform
