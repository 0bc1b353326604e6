/*
 * Plays the part of a positioning device by reporting a configured coordinate to a delegate at
 * intervals. Starting announces itself, delivers a first fix after a short delay and then lets the
 * repeating timer call deliver(). The position is class-wide and read anew for each fix, so a
 * change shows at the next one.
 */
#include "platform/map/LocationService.h"

#include "platform/foundation/Arguments.h"

#include <QPointer>
#include <QStringList>
#include <QTimer>

namespace platform {

namespace {

constexpr int kFirstFixMs = 150;
constexpr int kFixIntervalMs = 1000;
double g_distanceFilter = 0;
bool g_configured = false;
std::optional<Coordinate> g_coordinate;

} // namespace

std::optional<Coordinate> LocationService::parseCoordinate(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 2)
        return std::nullopt;
    bool okLat = false;
    bool okLng = false;
    // "30.25, 120.13" is accepted, spaces included; "0,0" parses but fails isValid(), so it gives
    // no position.
    const Coordinate c{parts[0].trimmed().toDouble(&okLat), parts[1].trimmed().toDouble(&okLng)};
    if (!okLat || !okLng || !c.isValid())
        return std::nullopt;
    return c;
}

std::optional<Coordinate> LocationService::configuredCoordinate()
{
    // A position set in code or by option wins over the environment, even when it is none, which
    // makes locating fail.
    if (g_configured)
        return g_coordinate;
    const QByteArray fromEnvironment = qgetenv("ORBIT_LOCATION");
    if (!fromEnvironment.isEmpty())
        return parseCoordinate(QString::fromUtf8(fromEnvironment));
    return Coordinate{kDefaultLatitude, kDefaultLongitude};
}

void LocationService::setConfiguredCoordinate(const std::optional<Coordinate> &coordinate)
{
    g_configured = true;
    g_coordinate = coordinate;
}

void LocationService::configureFromArguments(QStringList &arguments)
{
    const QString value = takeOption(arguments, QStringLiteral("--location"));
    // A null value leaves the configuration alone, while text that does not parse sets it to none.
    if (!value.isNull())
        setConfiguredCoordinate(parseCoordinate(value));
}

void LocationService::setDistanceFilter(double metres)
{
    g_distanceFilter = metres;
}

double LocationService::distanceFilter()
{
    return g_distanceFilter;
}

LocationService::LocationService(QObject *parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
{
    m_timer->setInterval(kFixIntervalMs);
    connect(m_timer, &QTimer::timeout, this, [this] { deliver(); });
}

LocationService::~LocationService() = default;

void LocationService::startUserLocationService()
{
    if (m_running)
        return;
    // Set before the delegate is told, so a start called from within that callback returns at
    // once.
    m_running = true;
    if (auto *delegate = m_delegate.get())
        delegate->willStartLocatingUser(this);
    QPointer<LocationService> self(this);
    QTimer::singleShot(kFirstFixMs, this, [self] {
        // A stop during the first delay cannot cancel this shot, so the flag is checked when it
        // fires.
        if (self && self->m_running) {
            self->deliver();
            self->m_timer->start();
        }
    });
}

void LocationService::stopUserLocationService()
{
    m_running = false;
    m_timer->stop();
}

void LocationService::deliver()
{
    if (!m_running)
        return;
    const auto position = configuredCoordinate();
    auto *delegate = m_delegate.get();
    if (!delegate)
        return;
    if (!position) {
        delegate->didFailToLocateUserWithError(this, kErrorNoPosition);
        return;
    }
    delegate->didUpdateUserHeading(this, *position);
    // The heading callback may have cleared or changed the delegate, so it is fetched again.
    if (m_delegate.get())
        m_delegate.get()->didUpdateUserLocation(this, *position);
}

} // namespace platform
