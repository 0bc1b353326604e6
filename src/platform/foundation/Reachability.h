#pragma once

#include <QObject>

namespace platform {

// Network reachability as the system's network monitor reports it. Until the first report the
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

    // Tests and the demo: set the status and send the report as if it came from
    // the system (the first call is the first report). Later system reports are ignored.
    void setStatusForTesting(Status status);

signals:
    void statusChanged(platform::Reachability::Status status);

private:
    explicit Reachability(QObject *parent = nullptr);
    void setStatus(Status status); // every report, the first one always signalled

    Status m_status = Status::Unknown;
    bool m_reported = false;
    bool m_monitoring = false;
    bool m_overridden = false; // set for testing: the system's reports are ignored
};

} // namespace platform
