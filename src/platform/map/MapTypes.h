#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

namespace platform {

struct Coordinate
{
    double latitude = 0;
    double longitude = 0;

    [[nodiscard]] bool isValid() const
    {
        return latitude >= -90 && latitude <= 90 && longitude >= -180 && longitude <= 180
            && !(latitude == 0 && longitude == 0);
    }
    [[nodiscard]] bool operator==(const Coordinate &other) const = default;
};

// A pin on the map.
struct PointAnnotation
{
    Coordinate coordinate;
    QString title;
    QString subtitle;
};

// A point of interest the nearby search found.
struct PoiInfo
{
    QString name;
    QString address;
    Coordinate pt;
    double distance = 0;
};

// The parts of a street address, each possibly empty.
struct AddressComponent
{
    QString province;
    QString city;
    QString district;
    QString streetName;
    QString streetNumber;
};

// What a point is: its street address and the places around it.
struct ReverseGeoCodeResult
{
    Coordinate location;
    QString address; // formatted
    AddressComponent addressDetail;
    QList<PoiInfo> poiList;
};

enum class UserTrackingMode { None = 0, Follow = 1, FollowWithHeading = 2 };

} // namespace platform

Q_DECLARE_METATYPE(platform::Coordinate)
