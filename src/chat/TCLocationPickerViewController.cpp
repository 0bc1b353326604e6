/*
 * Lets the user pick the phone's own address or a place nearby and passes it to the delegate.
 * Loading the view builds the map and the table and starts positioning; appearing attaches this
 * object as the listener for fixes. The first fix centres the map and starts a reverse geocode,
 * whose result fills m_dataSource, the list behind the table. The choice is held as an index into
 * that list, which the send button turns into a point and a text before closing.
 */
#include "chat/TCLocationPickerViewController.h"

#include "platform/map/MapView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableViewCell.h"
#include "service/ServiceConfig.h"
#include "ui/UIScreenBounds.h"

#include <QLabel>
#include <QUrl>

namespace {

const QString kCellId = QStringLiteral("CellID");
const QColor kChosenColor(0, 122, 255);

} // namespace

TCLocationPickerViewController::TCLocationPickerViewController(QWidget *parent) : BaseViewController(parent) {}

TCLocationPickerViewController::~TCLocationPickerViewController()
{
    // Covers destruction without a prior disappearance. The service is a child of this object, so
    // it still exists while this body runs.
    stopLocation();
}

QString TCLocationPickerViewController::addressDetailText(const platform::AddressComponent &parts)
{
    // An absent part adds nothing.
    return parts.province + parts.city + parts.district + parts.streetName + parts.streetNumber;
}

void TCLocationPickerViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setTitleMessage(QStringLiteral("位置"));
    m_isFirstLocation = true;
    setLeftItemWithWithTitle({});
    m_dataSource.clear();
    m_selectedIndex = -1;
    m_locationService = new platform::LocationService(this);

    m_mapView = new platform::MapView(view());
    m_tableView = new platform::TableView(platform::TableView::Style::Plain, view());
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    m_tableView->setRowHeight(kRowHeight);
    m_tableView->setTableFooterView(new QWidget);
    m_tableView->registerCellFactory(kCellId, [] {
        auto *cell = new platform::TableViewCell(platform::TableViewCell::Style::Subtitle, kCellId);
        cell->setSelectionStyle(platform::TableViewCell::SelectionStyle::None);
        // Names and addresses come from the map service: plain text.
        cell->textLabel()->setTextFormat(Qt::PlainText);
        cell->detailTextLabel()->setTextFormat(Qt::PlainText);
        return cell;
    });
    // The button holds a closure that could be called after the picker is gone; the guarded
    // pointer turns such a call into nothing.
    QPointer<TCLocationPickerViewController> self(this);
    navigationItem()->setRightBarButtonItem(new platform::BarButtonItem(kSendTitle, [self] {
        if (self)
            self->rightItemClicked();
    }, this));
    // Resize events that came before the map existed returned early, so the first layout is done
    // by hand.
    resizeEvent(nullptr);
    startLocation();
}

void TCLocationPickerViewController::resizeEvent(QResizeEvent *event)
{
    BaseViewController::resizeEvent(event);
    if (!m_mapView)
        return;
    // Falls back to the whole widget while no content area is known.
    const QRect area = contentRect().isEmpty() ? rect() : contentRect();
    // The share is taken from the screen's height, not the area's: on a screen 800 high the map
    // gets 320, and an area 700 high leaves 380 for the table. In an area shorter than the map the
    // table's height stops at 0.
    const int mapHeight = int(0.4 * UIScreenBounds::height());
    m_mapView->setGeometry(area.x(), area.y(), area.width(), mapHeight);
    m_tableView->setGeometry(area.x(), area.y() + mapHeight, area.width(), qMax(0, area.height() - mapHeight));
}

void TCLocationPickerViewController::startLocation()
{
    m_locationService->startUserLocationService();
    m_mapView->setShowsUserLocation(false);
    m_mapView->setUserTrackingMode(platform::UserTrackingMode::None);
    m_mapView->setShowsUserLocation(true);
    platform::LocationService::setDistanceFilter(-1);
}

void TCLocationPickerViewController::stopLocation()
{
    // Both are null until the view has loaded, and the destructor may come here before that.
    if (m_locationService)
        m_locationService->stopUserLocationService();
    if (m_mapView)
        m_mapView->setShowsUserLocation(false);
}

void TCLocationPickerViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    m_mapView->viewWillAppear();
    // Attached here and detached on disappearing, so fixes reach the picker only between the two.
    m_locationService->setDelegate(this);
}

void TCLocationPickerViewController::viewWillDisappear(bool animated)
{
    BaseViewController::viewWillDisappear(animated);
    m_mapView->viewWillDisappear();
    // Detached before the service stops, so that stopping it cannot call back into a screen on its
    // way out.
    m_locationService->setDelegate(nullptr);
    stopLocation();
}

void TCLocationPickerViewController::didUpdateUserHeading(platform::LocationService *, const platform::Coordinate &location)
{
    m_mapView->updateLocationData(location);
}

void TCLocationPickerViewController::didUpdateUserLocation(platform::LocationService *, const platform::Coordinate &location)
{
    // The list is built from the first fix only.
    if (!m_isFirstLocation)
        return;
    // Lowered before the lookup starts; later fixes return above, so the rows do not change under
    // the user's choice.
    m_isFirstLocation = false;
    m_mapView->updateLocationData(location);
    m_mapView->setCenterCoordinate(location, false);
    m_mapView->setZoomLevel(kZoomLevel);
    reverseGeocode(location);
}

void TCLocationPickerViewController::reverseGeocode(const platform::Coordinate &coordinate)
{
    // Created on first use and kept for later lookups; the QPointer goes null if the search is
    // destroyed, and a new one is then made.
    if (!m_geocodeSearch) {
        m_geocodeSearch = new platform::PoiSearch(QUrl(ServiceConfig::mainBase()), this);
        m_geocodeSearch->setDelegate(this);
    }
    (void)m_geocodeSearch->reverseGeoCode(coordinate);
}

void TCLocationPickerViewController::onGetReverseGeoCodeResult(platform::PoiSearch *,
                                                               const platform::ReverseGeoCodeResult &result,
                                                               int errorCode)
{
    // The pins go even when the lookup failed, while the rows are replaced only by a good result.
    m_mapView->removeAnnotations();
    if (errorCode != platform::PoiSearch::NoError)
        return;
    m_dataSource.clear();
    // The street address goes first, so it is row 0 and the default choice; the place at position
    // i becomes row i + 1. Three places give four rows.
    m_dataSource.append(result);
    for (const auto &poi : result.poiList)
        m_dataSource.append(poi);
    m_tableView->reloadData();
}

int TCLocationPickerViewController::numberOfRowsInSection(platform::TableView *, int)
{
    return int(m_dataSource.size());
}

platform::TableViewCell *TCLocationPickerViewController::cellForRowAtIndexPath(platform::TableView *tableView,
                                                                               const platform::IndexPath &indexPath)
{
    // -1 means that no row has been asked for yet, and the send button does nothing in that state.
    if (m_selectedIndex == -1)
        m_selectedIndex = 0; // the first row is chosen as soon as any row shows
    auto *cell = tableView->dequeueReusableCell(kCellId, indexPath);
    if (indexPath.row < 0 || indexPath.row >= m_dataSource.size())
        return cell;
    const Row &row = m_dataSource.at(indexPath.row);
    if (const auto *street = std::get_if<platform::ReverseGeoCodeResult>(&row)) {
        cell->textLabel()->setText(street->address);
        cell->detailTextLabel()->setText(addressDetailText(street->addressDetail));
    } else {
        const auto &poi = std::get<platform::PoiInfo>(row);
        cell->textLabel()->setText(poi.name);
        cell->detailTextLabel()->setText(poi.address);
    }
    const bool chosen = indexPath.row == m_selectedIndex;
    // Qt paints a style sheet background on a plain QWidget subclass only with this attribute set.
    cell->setAttribute(Qt::WA_StyledBackground);
    // Both cases set every colour, because a reused cell still carries those of the row it showed
    // before.
    cell->setStyleSheet(chosen ? QStringLiteral("background: %1;").arg(kChosenColor.name()) : QStringLiteral("background: white;"));
    cell->textLabel()->setStyleSheet(chosen ? QStringLiteral("color: white; background: transparent;")
                                            : QStringLiteral("color: black; background: transparent;"));
    cell->detailTextLabel()->setStyleSheet(chosen ? QStringLiteral("color: white; background: transparent;")
                                                  : QStringLiteral("color: rgb(170, 170, 170); background: transparent;"));
    return cell;
}

void TCLocationPickerViewController::didSelectRowAtIndexPath(platform::TableView *tableView,
                                                             const platform::IndexPath &indexPath)
{
    m_selectedIndex = indexPath.row;
    // Reloads the whole table, since the row chosen before must lose its colours as well.
    tableView->reloadData();
}

void TCLocationPickerViewController::rightItemClicked()
{
    // The index is checked against the current list, which a lookup may have replaced since the
    // choice was made.
    if (m_selectedIndex == -1 || !m_delegate || m_dataSource.isEmpty() || m_selectedIndex >= m_dataSource.size())
        return;
    const Row &row = m_dataSource.at(m_selectedIndex);
    platform::Coordinate point;
    QString text;
    if (const auto *street = std::get_if<platform::ReverseGeoCodeResult>(&row)) {
        point = street->location;
        text = street->address;
    } else {
        const auto &poi = std::get<platform::PoiInfo>(row);
        point = poi.pt;
        // A nearby place is sent under its name; its address is only shown in the list.
        text = poi.name;
    }
    // Told before the dismissal, so the delegate receives a picker that is still open.
    m_delegate->locationPickerViewController(this, point.latitude, point.longitude, text);
    dismissViewController(true);
}

void TCLocationPickerViewController::backBtnClicked()
{
    // Closes without telling the delegate, so nothing is sent.
    dismissViewController(true);
}
