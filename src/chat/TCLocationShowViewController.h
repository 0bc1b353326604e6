/*
 * Keeps the coordinate and address for a map screen that is also the map's delegate, so the view
 * for the pin comes from this class through viewForAnnotation. The setters just store their
 * values: neither touches the map, so a call moves or retitles no pin by itself.
 */
#pragma once

#include "platform/map/MapTypes.h"
#include "platform/map/MapView.h"
#include "ui/BaseViewController.h"

// "位置": a received or sent place on a full-screen map, one pin titled with
// its address. It does not locate the phone.
class TCLocationShowViewController final : public BaseViewController, public platform::MapViewDelegate
{
    Q_OBJECT

public:
    static inline const QString kAnnotationId = QStringLiteral("Annotation ID");
    static constexpr double kZoomLevel = 15;
    static constexpr int kPinSize = 30;

    explicit TCLocationShowViewController(QWidget *parent = nullptr);

    [[nodiscard]] platform::Coordinate location() const { return m_location; }
    void setLocation(const platform::Coordinate &location) { m_location = location; }
    [[nodiscard]] QString address() const { return m_address; }
    void setAddress(const QString &address) { m_address = address; }
    [[nodiscard]] platform::MapView *mapView() const { return m_mapView; }

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent *event) override;
    platform::MapAnnotationView *viewForAnnotation(platform::MapView *mapView,
                                                   const platform::PointAnnotation &annotation) override;

private:
    platform::Coordinate m_location;
    QString m_address;
    // Starts as null, and mapView() hands it out unchecked, so code that may run before the map is
    // assigned has to test the result.
    platform::MapView *m_mapView = nullptr;
};
