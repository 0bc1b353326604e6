/*
 * Declares the map screen, which is itself the delegate of its map, location service and place
 * search. The objects are created in viewDidLoad(), so the accessors return null before that.
 * Positions arrive through the two update callbacks and search results through onGetPoiResult().
 */
#pragma once

#include "platform/map/LocationService.h"
#include "platform/map/MapView.h"
#include "platform/map/PoiSearch.h"
#include "ui/CommonViewController.h"

#include <QPushButton>

// "附近": a map centred on the user with the kindergartens within 10 km,
// searched once, at the first position fix.
class LocationDemoViewController final : public CommonViewController,
                                         public platform::MapViewDelegate,
                                         public platform::LocationServiceDelegate,
                                         public platform::PoiSearchDelegate
{
    Q_OBJECT

public:
    static const QString kTitle;           // "附近"
    static const QString kKeyword;         // "幼儿园"
    static const QString kAnnotationId;    // "Annotation ID"
    // In metres, measured from the first fix.
    static constexpr int kRadius = 10000;
    // Upper limit of places in one result page. Only one page is requested, so a search adds at
    // most that many pins.
    static constexpr int kPageCapacity = 10;

    explicit LocationDemoViewController(QWidget *parent = nullptr);

    [[nodiscard]] platform::MapView *mapView() const { return m_mapView; }
    [[nodiscard]] QPushButton *startBtn() const { return m_startBtn; }
    [[nodiscard]] QPushButton *stopBtn() const { return m_stopBtn; }
    [[nodiscard]] QPushButton *followingBtn() const { return m_followingBtn; }
    [[nodiscard]] QPushButton *followHeadBtn() const { return m_followHeadBtn; }
    [[nodiscard]] platform::LocationService *locationService() const { return m_locService; }
    [[nodiscard]] bool isFirstLocation() const { return m_isFirstLocation; }
    [[nodiscard]] platform::Coordinate location() const { return m_location; }
    [[nodiscard]] int searchesSent() const { return m_searchesSent; }

    void startLocation();
    void stopLocation();
    void startFollowing();
    void startFollowHeading();

    platform::MapAnnotationView *viewForAnnotation(platform::MapView *mapView,
                                                   const platform::PointAnnotation &annotation) override;
    void didUpdateUserHeading(platform::LocationService *service, const platform::Coordinate &location) override;
    void didUpdateUserLocation(platform::LocationService *service, const platform::Coordinate &location) override;
    void onGetPoiResult(platform::PoiSearch *search, const QList<platform::PoiInfo> &pois, int total,
                        int errorCode) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void firstLocationHadle(const platform::Coordinate &location);
    void poiSearch();
    // Hides QWidget::setEnabled(bool) within this class. To enable or disable the screen itself,
    // the base version has to be named explicitly.
    static void setEnabled(QPushButton *button, bool enabled);

    // The map, services and buttons are children of this widget, so Qt deletes them with it and no
    // destructor is needed.
    platform::MapView *m_mapView = nullptr;
    platform::LocationService *m_locService = nullptr;
    platform::PoiSearch *m_poiSearch = nullptr;
    QPushButton *m_startBtn = nullptr;
    QPushButton *m_stopBtn = nullptr;
    QPushButton *m_followingBtn = nullptr;
    QPushButton *m_followHeadBtn = nullptr;
    // True until the first position is handled, then false for the rest of the screen's life.
    bool m_isFirstLocation = true;
    // Nothing in this class changes it, so the search asks for page 0.
    int m_currentPage = 0;
    // Holds the first fix, not the latest position; later updates go straight to the map.
    platform::Coordinate m_location;
    // Accepted search requests, for callers to read; no decision here depends on it.
    int m_searchesSent = 0;
};
