/*
 * Declares a map screen that is its own map delegate and creates its map and search when the view
 * loads, not in the constructor.
 */
#pragma once

#include "platform/map/MapView.h"
#include "platform/ui/ViewController.h"

namespace platform {
class PoiSearch;
}

// A wide map (zoom level 5) with the user's location.
class LQMapManagerViewController final : public platform::ViewController, public platform::MapViewDelegate
{
    Q_OBJECT

public:
    explicit LQMapManagerViewController(QWidget *parent = nullptr);

    [[nodiscard]] platform::MapView *mapView() const { return m_mapView; }
    // Pins every place found under the given text, leaving the map's centre alone; an empty text
    // does nothing.
    void geocoderAndAnnotation(const QString &text);
    void didSelectAnnotationView(platform::MapView *mapView, platform::MapAnnotationView *view) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Null until viewDidLoad(); afterwards a child of this screen, which deletes it.
    platform::MapView *m_mapView = nullptr;
    platform::PoiSearch *m_search = nullptr;
};
