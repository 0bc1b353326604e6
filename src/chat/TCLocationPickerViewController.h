#pragma once

#include "platform/map/LocationService.h"
#include "platform/map/MapTypes.h"
#include "platform/map/PoiSearch.h"
#include "platform/ui/TableView.h"
#include "ui/BaseViewController.h"

#include <QPointer>

#include <variant>

class TCLocationPickerViewController;

namespace platform {
class MapView;
} // namespace platform

class TCLocationPickerViewControllerDelegate
{
public:
    virtual ~TCLocationPickerViewControllerDelegate() = default;
    virtual void locationPickerViewController(TCLocationPickerViewController *picker, double latitude,
                                              double longitude, const QString &address) = 0;
};

// "位置": a map of where the phone is over the street address of that point
// and the places around it, built once from the first position fix; "发送"
// hands the chosen row's point and text to the delegate and closes.
class TCLocationPickerViewController final : public BaseViewController,
                                             public platform::TableViewDataSource,
                                             public platform::TableViewDelegate,
                                             public platform::LocationServiceDelegate,
                                             public platform::PoiSearchDelegate
{
    Q_OBJECT

public:
    static inline const QString kClassName = QStringLiteral("TCLocationPickerViewController");
    static inline const QString kSendTitle = QStringLiteral("发送");
    static constexpr double kZoomLevel = 18;
    static constexpr int kRowHeight = 50;

    // A row: the street address of the point, or a place near it.
    using Row = std::variant<platform::ReverseGeoCodeResult, platform::PoiInfo>;

    explicit TCLocationPickerViewController(QWidget *parent = nullptr);
    ~TCLocationPickerViewController() override;

    // Not owned: it outlives the picker (the registry makes it the picker's child).
    void setDelegate(TCLocationPickerViewControllerDelegate *delegate) { m_delegate = delegate; }
    [[nodiscard]] const QList<Row> &dataSource() const { return m_dataSource; }
    [[nodiscard]] qint64 selectedIndex() const { return m_selectedIndex; }
    [[nodiscard]] bool isFirstLocation() const { return m_isFirstLocation; }
    [[nodiscard]] platform::MapView *mapView() const { return m_mapView; }
    [[nodiscard]] platform::TableView *tableView() const { return m_tableView; }
    [[nodiscard]] platform::LocationService *locationService() const { return m_locationService; }

    void rightItemClicked();
    void backBtnClicked() override;
    void reverseGeocode(const platform::Coordinate &coordinate);

    // The street-address row's second line: province to street number run together.
    [[nodiscard]] static QString addressDetailText(const platform::AddressComponent &parts);

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void resizeEvent(QResizeEvent *event) override;

    int numberOfRowsInSection(platform::TableView *tableView, int section) override;
    platform::TableViewCell *cellForRowAtIndexPath(platform::TableView *tableView,
                                                   const platform::IndexPath &indexPath) override;
    void didSelectRowAtIndexPath(platform::TableView *tableView, const platform::IndexPath &indexPath) override;

    void didUpdateUserHeading(platform::LocationService *service, const platform::Coordinate &location) override;
    void didUpdateUserLocation(platform::LocationService *service, const platform::Coordinate &location) override;
    void onGetReverseGeoCodeResult(platform::PoiSearch *search, const platform::ReverseGeoCodeResult &result,
                                   int errorCode) override;

private:
    void startLocation();
    void stopLocation();

    TCLocationPickerViewControllerDelegate *m_delegate = nullptr;
    platform::MapView *m_mapView = nullptr;
    platform::LocationService *m_locationService = nullptr;
    QPointer<platform::PoiSearch> m_geocodeSearch;
    platform::TableView *m_tableView = nullptr;
    QList<Row> m_dataSource;
    qint64 m_selectedIndex = -1;
    bool m_isFirstLocation = true;
};
