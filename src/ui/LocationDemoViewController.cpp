/*
 * Runs a map screen with four buttons that start, stop and steer the tracking of the user's
 * position. The location service reports to this class, which passes each position on to the map.
 * The first one also centres the map and sends a nearby search, whose results come back through
 * onGetPoiResult() and become pins. The delegates are attached while the screen is showing and
 * detached when it leaves, which also stops the location service.
 */
#include "ui/LocationDemoViewController.h"

#include "platform/ui/ImageNamed.h"
#include "service/ServiceConfig.h"
#include "ui/UIScreenBounds.h"
#include "ui/ScreenShowing.h"

#include <QGraphicsOpacityEffect>

const QString LocationDemoViewController::kTitle = QStringLiteral("附近");
const QString LocationDemoViewController::kKeyword = QStringLiteral("幼儿园");
const QString LocationDemoViewController::kAnnotationId = QStringLiteral("Annotation ID");

namespace {

// Used whenever location starts; the first fix then moves in closer, to kFixZoom.
constexpr double kStartZoom = 14;
constexpr double kFixZoom = 17;
constexpr double kBestAccuracy = -1;

QPushButton *controlButton(const QString &title, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    button->setFont(UIScreenBounds::systemFont(14));
    button->setStyleSheet(QStringLiteral("QPushButton { color: white; background: rgb(77,128,43); border: none;"
                                         " border-radius: 4px; }"));
    return button;
}

} // namespace

LocationDemoViewController::LocationDemoViewController(QWidget *parent)
    : CommonViewController(parent)
{
    // The map takes horizontal drags; no back swipe here (the app has none).
    ScreenShowing::logPageView(this, kTitle, ScreenShowing::From::WillAppear);
}

// Switches a button and dims it to match. A widget holds one graphics effect and owns it, so the
// effect made on the first call is found again and reused on later ones.
void LocationDemoViewController::setEnabled(QPushButton *button, bool enabled)
{
    button->setEnabled(enabled);
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(button->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(button);
        button->setGraphicsEffect(effect);
    }
    effect->setOpacity(enabled ? 1.0 : 0.6);
}

void LocationDemoViewController::viewDidLoad()
{
    CommonViewController::viewDidLoad();
    setShowLeft(true);
    setShowRight(false);
    setTitleMessage(kTitle);

    m_mapView = new platform::MapView(this);
    m_mapView->setRotateEnabled(false);
    m_startBtn = controlButton(QStringLiteral("开始定位"), this);
    m_stopBtn = controlButton(QStringLiteral("停止定位"), this);
    m_followingBtn = controlButton(QStringLiteral("跟随"), this);
    m_followHeadBtn = controlButton(QStringLiteral("罗盘"), this);
    connect(m_startBtn, &QPushButton::clicked, this, [this] { startLocation(); });
    connect(m_stopBtn, &QPushButton::clicked, this, [this] { stopLocation(); });
    connect(m_followingBtn, &QPushButton::clicked, this, [this] { startFollowing(); });
    connect(m_followHeadBtn, &QPushButton::clicked, this, [this] { startFollowHeading(); });

    // The services must exist before startLocation() below, which uses the location service, the
    // map and all four buttons without null checks.
    m_locService = new platform::LocationService(this);
    for (auto *button : {m_followHeadBtn, m_followingBtn, m_stopBtn})
        setEnabled(button, false);
    m_poiSearch = new platform::PoiSearch(QUrl(ServiceConfig::mainBase()), this);
    m_isFirstLocation = true;
    // Runs before viewWillAppear() attaches the delegates, so positions reach this class only from
    // then on.
    startLocation();
}

void LocationDemoViewController::resizeEvent(QResizeEvent *event)
{
    CommonViewController::resizeEvent(event);
    // Qt can deliver a resize before viewDidLoad() has run. The map is created first there, so its
    // pointer tells whether there is anything to lay out.
    if (!m_mapView)
        return;
    const int top = topLayoutGuide();
    m_mapView->setGeometry(0, top, width(), height() - top);
    // Four equal buttons with five gaps of 10. At a width of 410 each is (410 - 50) / 4 = 90 wide,
    // they start at 10, 110, 210 and 310, and the last ends at 400, leaving 10 at the right.
    const int w = (width() - 50) / 4;
    int x = 10;
    for (auto *button : {m_startBtn, m_stopBtn, m_followingBtn, m_followHeadBtn}) {
        button->setGeometry(x, height() - 50, w, 36);
        // The map's area reaches down behind the button row, so each button is lifted above it to
        // stay visible and clickable.
        button->raise();
        x += w + 10;
    }
}

void LocationDemoViewController::viewWillAppear(bool animated)
{
    CommonViewController::viewWillAppear(animated);
    m_mapView->viewWillAppear();
    m_mapView->setDelegate(this);
    m_locService->setDelegate(this);
    m_poiSearch->setDelegate(this);
}

void LocationDemoViewController::viewWillDisappear(bool animated)
{
    CommonViewController::viewWillDisappear(animated);
    m_mapView->viewWillDisappear();
    // Detached before stopLocation(), so nothing reported during or after the stop reaches a
    // screen that is leaving.
    m_mapView->setDelegate(nullptr);
    m_locService->setDelegate(nullptr);
    m_poiSearch->setDelegate(nullptr);
    stopLocation();
}

// Starts positioning with plain tracking and flips the buttons: start goes off, the other three
// come on. stopLocation() is the mirror of this.
void LocationDemoViewController::startLocation()
{
    m_locService->startUserLocationService();
    // The user marker is switched off around the change of tracking mode and on again afterwards.
    // startFollowing() and startFollowHeading() keep the same order.
    m_mapView->setShowsUserLocation(false);
    m_mapView->setUserTrackingMode(platform::UserTrackingMode::None);
    m_mapView->setShowsUserLocation(true);
    setEnabled(m_startBtn, false);
    for (auto *button : {m_stopBtn, m_followHeadBtn, m_followingBtn})
        setEnabled(button, true);
    m_mapView->setZoomLevel(kStartZoom);
    // Set through the class rather than through m_locService, so it is not a setting of this
    // screen's instance alone.
    platform::LocationService::setDistanceFilter(kBestAccuracy);
}

// Changes only the tracking mode and does not start the location service. Its button is therefore
// enabled only between startLocation() and stopLocation(), as is the one for startFollowHeading().
void LocationDemoViewController::startFollowing()
{
    m_mapView->setShowsUserLocation(false);
    m_mapView->setUserTrackingMode(platform::UserTrackingMode::Follow);
    m_mapView->setShowsUserLocation(true);
}

void LocationDemoViewController::startFollowHeading()
{
    m_mapView->setShowsUserLocation(false);
    m_mapView->setUserTrackingMode(platform::UserTrackingMode::FollowWithHeading);
    m_mapView->setShowsUserLocation(true);
}

void LocationDemoViewController::stopLocation()
{
    m_locService->stopUserLocationService();
    m_mapView->setShowsUserLocation(false);
    for (auto *button : {m_stopBtn, m_followHeadBtn, m_followingBtn})
        setEnabled(button, false);
    setEnabled(m_startBtn, true);
}

// Heading updates refresh the marker but do not count as the first fix, so they neither centre the
// map nor start a search.
void LocationDemoViewController::didUpdateUserHeading(platform::LocationService *, const platform::Coordinate &location)
{
    m_mapView->updateLocationData(location);
}

void LocationDemoViewController::didUpdateUserLocation(platform::LocationService *, const platform::Coordinate &location)
{
    firstLocationHadle(location);
    m_mapView->updateLocationData(location);
}

// Acts on the first position only. The flag is cleared before the work and is not set again by
// stopping and restarting, so later positions leave the centre and zoom alone here.
void LocationDemoViewController::firstLocationHadle(const platform::Coordinate &location)
{
    if (!m_isFirstLocation)
        return;
    m_isFirstLocation = false;
    m_mapView->updateLocationData(location);
    m_mapView->setCenterCoordinate(location, false);
    m_mapView->setZoomLevel(kFixZoom);
    // Must be stored before poiSearch(), which takes the centre of its search from this member.
    m_location = location;
    poiSearch();
}

void LocationDemoViewController::poiSearch()
{
    platform::NearbySearchOption option;
    option.keyword = kKeyword;
    option.radius = kRadius;
    option.pageCapacity = kPageCapacity;
    option.pageIndex = m_currentPage;
    option.location = m_location;
    // Counts only requests the search object accepted; a refused one leaves the counter unchanged
    // and is not retried here.
    if (m_poiSearch->poiSearchNearBy(option))
        ++m_searchesSent;
}

void LocationDemoViewController::onGetPoiResult(platform::PoiSearch *, const QList<platform::PoiInfo> &pois, int,
                                                int errorCode)
{
    // On an error the map stays as it was, with no message to the user.
    if (errorCode != platform::PoiSearch::NoError)
        return;
    for (const auto &poi : pois) {
        platform::PointAnnotation annotation;
        annotation.coordinate = poi.pt;
        annotation.title = QStringLiteral(" %1 ").arg(poi.name);
        // Pins are added to those already on the map; nothing here clears earlier ones.
        m_mapView->addAnnotation(annotation);
    }
}

platform::MapAnnotationView *LocationDemoViewController::viewForAnnotation(platform::MapView *mapView,
                                                                           const platform::PointAnnotation &annotation)
{
    auto *view = mapView->dequeueReusableAnnotationView(kAnnotationId);
    if (view) {
        // Pins share one look, so a recycled view needs only its new annotation. Image, size and
        // colour were set when it was first made.
        view->setAnnotation(annotation);
        return view;
    }
    view = new platform::MapAnnotationView(annotation, kAnnotationId);
    view->setAnimatesDrop(true);
    view->setPinColor(1);
    view->setImage(platform::imageNamed(QStringLiteral("chooser-moment-icon-place")));
    view->resize(30, 30);
    return view;
}
