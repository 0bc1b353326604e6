#pragma once

#include "platform/map/MapTypes.h"
#include "platform/ui/WeakDelegate.h"

#include <QObject>

#include <optional>

class QTimer;

namespace platform {

class LocationService;

class LocationServiceDelegate
{
public:
    virtual ~LocationServiceDelegate() = default;
    virtual void willStartLocatingUser(LocationService *service) {}
    virtual void didUpdateUserHeading(LocationService *service, const Coordinate &location) {}
    virtual void didUpdateUserLocation(LocationService *service, const Coordinate &location) {}
    virtual void didFailToLocateUserWithError(LocationService *service, int code) {}
};

// Where the user is: the position configured for this machine (option
// "--location LAT,LNG" or ORBIT_LOCATION), by default the demo school. Fixes
// arrive on the main thread shortly after start and then once a second.
class LocationService final : public QObject
{
    Q_OBJECT

public:
    static constexpr int kErrorNoPosition = 1;
    static constexpr double kDefaultLatitude = 30.2592;
    static constexpr double kDefaultLongitude = 120.13;

    explicit LocationService(QObject *parent = nullptr);
    ~LocationService() override;

    void setDelegate(LocationServiceDelegate *delegate) { m_delegate.set(delegate); }
    [[nodiscard]] LocationServiceDelegate *delegate() const { return m_delegate.get(); }
    void startUserLocationService();
    void stopUserLocationService();
    [[nodiscard]] bool isRunning() const { return m_running; }

    // Class-wide, as the kit's is; -1 is "best accuracy".
    static void setDistanceFilter(double metres);
    [[nodiscard]] static double distanceFilter();

    // The configured position; none means locating fails.
    [[nodiscard]] static std::optional<Coordinate> configuredCoordinate();
    static void setConfiguredCoordinate(const std::optional<Coordinate> &coordinate);
    // Reads "--location LAT,LNG" and removes it from `arguments`.
    static void configureFromArguments(QStringList &arguments);
    [[nodiscard]] static std::optional<Coordinate> parseCoordinate(const QString &text);

private:
    void deliver();

    WeakDelegate<LocationServiceDelegate> m_delegate;
    QTimer *const m_timer;
    bool m_running = false;
};

} // namespace platform
