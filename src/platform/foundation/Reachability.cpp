#include "platform/foundation/Reachability.h"

#include <QCoreApplication>
#include <QNetworkInformation>
#include <QThread>
#include <QTimer>

namespace platform {

namespace {

Reachability::Status fromSystem(const QNetworkInformation *info)
{
    switch (info->reachability()) {
    case QNetworkInformation::Reachability::Disconnected:
        return Reachability::Status::NotReachable;
    case QNetworkInformation::Reachability::Local:
    case QNetworkInformation::Reachability::Site:
    case QNetworkInformation::Reachability::Online:
        // The servers may sit on the local network (the demo's on loopback),
        // so a local-only link still counts as reachable.
        return info->transportMedium() == QNetworkInformation::TransportMedium::Cellular
            ? Reachability::Status::ViaWWAN
            : Reachability::Status::ViaWiFi;
    case QNetworkInformation::Reachability::Unknown:
        break;
    }
    return Reachability::Status::Unknown;
}

} // namespace

Reachability::Reachability(QObject *parent)
    : QObject(parent)
{
}

Reachability &Reachability::shared()
{
    static auto *instance = [] {
        auto *made = new Reachability;
        if (auto *app = QCoreApplication::instance()) {
            made->moveToThread(app->thread());
            if (QThread::currentThread() == app->thread())
                made->setParent(app);
        }
        return made;
    }();
    return *instance;
}

Reachability::Status Reachability::status() const
{
    return m_status;
}

bool Reachability::hasReported() const
{
    return m_reported;
}

bool Reachability::isReachable() const
{
    return m_status != Status::NotReachable;
}

void Reachability::startMonitoring()
{
    if (m_monitoring)
        return;
    m_monitoring = true;
    // Without a backend (usual in containers) nothing is ever reported and
    // the status stays Unknown, which lets requests through.
    if (!QNetworkInformation::loadDefaultBackend())
        return;
    auto *info = QNetworkInformation::instance();
    if (!info)
        return;
    const auto report = [this, info] {
        if (m_overridden)
            return;
        const auto status = fromSystem(info);
        if (status == Status::Unknown)
            return;
        setStatus(status);
    };
    connect(info, &QNetworkInformation::reachabilityChanged, this, report);
    connect(info, &QNetworkInformation::transportMediumChanged, this, report);
    // The first report arrives later, as it does from the system's monitor.
    QTimer::singleShot(0, this, report);
}

void Reachability::setStatusForTesting(Status status)
{
    m_overridden = true;
    setStatus(status);
}

void Reachability::setStatus(Status status)
{
    const bool first = !m_reported;
    m_reported = true;
    if (!first && status == m_status)
        return;
    m_status = status;
    emit statusChanged(status);
}

} // namespace platform
