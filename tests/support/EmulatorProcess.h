#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrlQuery>

#include <memory>

class QProcess;
class QTemporaryDir;

// A private orbit-emulator for one test: a temporary database, free ports
// (--port 0), stopped with SIGTERM when the fixture goes away.
class EmulatorProcess final
{
public:
    EmulatorProcess();
    ~EmulatorProcess();

    EmulatorProcess(const EmulatorProcess &) = delete;
    EmulatorProcess &operator=(const EmulatorProcess &) = delete;

    // Starts the emulator and waits for its port line. Returns false with a
    // reason when it could not start.
    [[nodiscard]] bool start(QString *error = nullptr, const QStringList &extraArguments = {});
    void stop();
    [[nodiscard]] bool restart(QString *error = nullptr); // same database, new ports

    [[nodiscard]] bool isRunning() const;
    [[nodiscard]] qint64 processId() const; // 0 when not running
    [[nodiscard]] int port(const QString &name) const; // "main", "live", "files", ... ; 0 if unknown
    [[nodiscard]] QMap<QString, int> ports() const;

    [[nodiscard]] QString mainBase() const; // "http://127.0.0.1:<main>/OrbitCampus"
    [[nodiscard]] QString liveBase() const; // "http://127.0.0.1:<live>/OrbitCast"
    [[nodiscard]] QString filesBase() const; // "http://127.0.0.1:<files>"
    [[nodiscard]] QString dbPath() const;
    // The next `count` replies to `action` on the main base carry `status`; true once the emulator took it.
    [[nodiscard]] bool injectStatus(const QString &action, int status, int count = 1) const;
    // The next `count` replies to `action` on the main base come `milliseconds` late.
    [[nodiscard]] bool injectDelay(const QString &action, int milliseconds, int count = 1) const;

    // The same on the live base: `kind` "status" or "delayMs".
    [[nodiscard]] bool injectLive(const QString &action, const QString &kind, int value, int count = 1) const;

    // "action status" of every action the school server answered on `base`
    // ("main" or "live"), oldest first, from the emulator's request log.
    [[nodiscard]] QStringList servedRequests(const QString &base = QStringLiteral("main")) const;

    // The live room service's loopback door ("do" and its fields): the reply's body, empty on failure.
    [[nodiscard]] QByteArray roomAdmin(const QUrlQuery &query) const;
    // The watch password the live server would hand the user of `phone` for `room`.
    [[nodiscard]] QString liveRoomTicket(const QString &room, const QString &phone) const;

    [[nodiscard]] static QString executablePath();

private:
    [[nodiscard]] bool inject(const QString &action, const QString &kind, int value, int count,
                              const QString &base = QStringLiteral("main")) const;

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_process;
    QMap<QString, int> m_ports;
    QStringList m_extraArguments;
};
