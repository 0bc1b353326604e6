#pragma once

#include "platform/map/MapTypes.h"
#include "platform/ui/WeakDelegate.h"

#include <QList>
#include <QObject>
#include <QUrl>

#include <functional>

namespace platform {

class PoiSearch;

struct NearbySearchOption
{
    QString keyword;
    Coordinate location;
    int radius = 1000; // metres
    int pageCapacity = 10;
    int pageIndex = 0;
};

class PoiSearchDelegate
{
public:
    virtual ~PoiSearchDelegate() = default;
    // errorCode 0: found (possibly nothing); otherwise nothing came.
    virtual void onGetPoiResult(PoiSearch *search, const QList<PoiInfo> &poiInfoList, int totalPoiNum, int errorCode) {}
    // errorCode 0: the address of the point and the places near it.
    virtual void onGetReverseGeoCodeResult(PoiSearch *search, const ReverseGeoCodeResult &result, int errorCode) {}
};

// The map kit's searches, answered by the map service at `serviceBase`
// ("map_nearbySearch.action", "map_geocode.action",
// "map_reverseGeocode.action"). Results come on the
// main thread; a newer search drops the answer of an older one.
class PoiSearch final : public QObject
{
    Q_OBJECT

public:
    enum ErrorCode { NoError = 0, NetworkError = 1, BadReply = 2, BadOption = 3 };
    static const QString kNearbyAction;  // "map_nearbySearch.action"
    static const QString kGeocodeAction; // "map_geocode.action"
    static const QString kReverseGeocodeAction; // "map_reverseGeocode.action"
    // What is taken of a reply at most: the service is outside input.
    static constexpr int kMaxPois = 50;
    static constexpr int kMaxTextLength = 200;

    explicit PoiSearch(const QUrl &serviceBase, QObject *parent = nullptr);

    void setDelegate(PoiSearchDelegate *delegate) { m_delegate.set(delegate); }
    [[nodiscard]] PoiSearchDelegate *delegate() const { return m_delegate.get(); }
    // False (and nothing sent) for an option without keyword or position.
    bool poiSearchNearBy(const NearbySearchOption &option);

    // The places an address names (the platform geocoder's part).
    // The street address of a point and the places near it, to the delegate;
    // false (and nothing sent) for a point off the globe.
    bool reverseGeoCode(const Coordinate &location);

    using Geocoded = std::function<void(const QList<Coordinate> &places, int errorCode)>;
    void geocodeAddressString(const QString &address, Geocoded completion);

private:
    [[nodiscard]] QUrl actionUrl(const QString &action) const;

    QUrl m_base;
    WeakDelegate<PoiSearchDelegate> m_delegate;
    int m_generation = 0;
    int m_reverseGeneration = 0;
};

} // namespace platform
