/*
 * Declares a map screen set up through two names, one shown as its title and one geocoded. An
 * owner sets both before the view loads, since loading is what uses them.
 */
#pragma once

#include "platform/map/MapView.h"
#include "ui/CommonViewController.h"

namespace platform {
class PoiSearch;
}

// A map of the places a text names (geocoded), each pinned with the text.
class LQMapViewController final : public CommonViewController, public platform::MapViewDelegate
{
    Q_OBJECT

public:
    explicit LQMapViewController(QWidget *parent = nullptr);

    [[nodiscard]] QString nearbyName() const { return m_nearbyName; }
    void setNearbyName(const QString &name) { m_nearbyName = name; }
    [[nodiscard]] QString searcherName() const { return m_searcherName; }
    // The text to geocode; left empty, the map opens without pins.
    void setSearcherName(const QString &name) { m_searcherName = name; }
    [[nodiscard]] platform::MapView *mapView() const { return m_mapView; }

    // Can be called again after loading to add pins for another text; pins already there are kept.
    void geocoderAndAnnotation(const QString &text);
    void didSelectAnnotationView(platform::MapView *mapView, platform::MapAnnotationView *view) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QString m_nearbyName;
    QString m_searcherName;
    // Null until viewDidLoad(), like the search below; both are then children of this screen.
    platform::MapView *m_mapView = nullptr;
    platform::PoiSearch *m_search = nullptr;
};
