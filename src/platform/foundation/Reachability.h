#pragma once

#include <QObject>

namespace platform {

// Network reachability over QNetworkInformation. Until the first report the
// status is Unknown, which callers treat as "not yet reported" (let requests through).
class Reachability final : public QObject
{
    Q_OBJECT

public:
    enum class Status { Unknown, NotReachable, ViaWiFi, ViaWWAN };
    Q_ENUM(Status)

    static Reachability &shared();

    [[nodiscard]] Status status() const;
    [[nodiscard]] bool hasReported() const;
    [[nodiscard]] bool isReachable() const; // Unknown counts as reachable

    void startMonitoring();

    // Tests and the demo: set the status and send the report as if it came from the system.
    void setStatusForTesting(Status status);

signals:
    void statusChanged(platform::Reachability::Status status);

private:
    explicit Reachability(QObject *parent = nullptr);
    Status m_status = Status::Unknown;
    bool m_reported = false;
};

} // namespace platform
