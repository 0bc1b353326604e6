#include "platform/foundation/Reachability.h"

#include "platform/net/NetworkModule.h"

#include <QCoreApplication>
#include <QThread>

namespace platform {

namespace {

Reachability::Status fromSystem(NetworkModule::Link link)
{
    switch (link) {
    case NetworkModule::Link::Disconnected:
        return Reachability::Status::NotReachable;
    // The servers may sit on the local network (the demo's on loopback), so a
    // local-only link still counts as reachable.
    case NetworkModule::Link::WiFi:
        return Reachability::Status::ViaWiFi;
    case NetworkModule::Link::Cellular:
        return Reachability::Status::ViaWWAN;
    case NetworkModule::Link::Unknown:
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
    // Without a monitor (usual in containers) nothing is ever reported and
    // the status stays Unknown, which lets requests through.
    auto *network = networkModule();
    if (!network)
        return;
    network->watchLink(this, [this](NetworkModule::Link link) {
        if (m_overridden)
            return;
        const auto status = fromSystem(link);
        if (status != Status::Unknown)
            setStatus(status);
    });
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
