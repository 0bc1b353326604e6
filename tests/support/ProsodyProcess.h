#pragma once

#include <QJsonObject>
#include <QString>

#include <memory>

class QProcess;
class QTemporaryDir;

// A private Prosody XMPP server for one test: generated configuration in a
// temporary folder, free loopback ports, stopped when the fixture goes away.
class ProsodyProcess final
{
public:
    ProsodyProcess();
    ~ProsodyProcess();

    ProsodyProcess(const ProsodyProcess &) = delete;
    ProsodyProcess &operator=(const ProsodyProcess &) = delete;

    // Starts the server and waits until it accepts clients; a port taken by
    // another process meanwhile is replaced and the server started again.
    [[nodiscard]] bool start(QString *error = nullptr);
    // Whether a prosody program is on the PATH at all.
    [[nodiscard]] static bool isInstalled();
    // To break a client's connection, relay it through TcpProxy instead: a port
    // given up here may be taken by another process before a new start.
    void stop();

    // Hands accounts, family groups and buddy lists to the server, as the
    // school emulator does, and waits until they are applied:
    // {"accounts":[{"name","password"}], "groups":[{"id","name","owner","members":[..]}],
    //  "rosters":{"name":[contacts]}}
    [[nodiscard]] bool provision(const QJsonObject &data, QString *error = nullptr);
    [[nodiscard]] bool addAccount(const QString &name, const QString &password);

    [[nodiscard]] int port() const { return m_port; }
    [[nodiscard]] qint64 processId() const; // 0 when not running
    [[nodiscard]] int httpPort() const { return m_httpPort; }
    [[nodiscard]] QString domain() const;
    [[nodiscard]] QString folder() const; // holds prosody.cfg.lua and data/

private:
    enum class Started { Yes, PortTaken, No };
    [[nodiscard]] bool writeConfiguration(QString *why);
    [[nodiscard]] Started startOnce(QString *why);
    [[nodiscard]] bool waitUntilListening(int timeoutMs) const;
    [[nodiscard]] QString log() const;

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_process;
    int m_port = 0;
    int m_httpPort = 0;
    int m_serial = 0;
};
