/*
 * Runs prosody as a child process and deals with it through files in one temporary folder: the
 * filled-in configuration, the log, and provision.json with the .done marker that answers it.
 * start() lets startOnce() try, again with new ports when one was taken; startOnce() sends an
 * empty provision() as a sign of life, then reads the log and probes the client port. Folder,
 * ports and serial outlive stop(), so a later start() goes on with the same configuration and
 * data. provision() needs a start() before it, which makes the folder.
 */
#include "ProsodyProcess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <tuple>
#include <utility>
#include <sys/prctl.h>

namespace {

// Start and provisioning are waited for as events (the provisioning marker,
// the process's end); these only bound a server that hangs.
constexpr int kProsodyStartTimeoutMs = 60000;
constexpr int kProvisionTimeoutMs = 120000;
// Attempts 0, 1 and 2, with ports drawn anew before 1 and 2. Only a taken port leads to another
// attempt; any other failure ends start() at once.
constexpr int kStartAttempts = 3;

// Two free loopback ports, both held while the second is taken: one let go
// first may be handed out again at once, which a busy machine does.
std::pair<int, int> freePorts()
{
    QTcpServer first;
    QTcpServer second;
    if (!first.listen(QHostAddress::LocalHost, 0) || !second.listen(QHostAddress::LocalHost, 0))
        return {0, 0};
    return {first.serverPort(), second.serverPort()};
}

QString prosodyFolder()
{
    const auto fromEnvironment = qEnvironmentVariable("ORBIT_PROSODY_DIR");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return QStringLiteral(ORBIT_PROSODY_DIR);
}

} // namespace

ProsodyProcess::ProsodyProcess() = default;

ProsodyProcess::~ProsodyProcess()
{
    stop();
}

qint64 ProsodyProcess::processId() const
{
    return m_process ? m_process->processId() : 0;
}

QString ProsodyProcess::domain() const
{
    return QStringLiteral("localhost");
}

QString ProsodyProcess::folder() const
{
    return m_dir ? m_dir->path() : QString();
}

bool ProsodyProcess::isInstalled()
{
    return !QStandardPaths::findExecutable(QStringLiteral("prosody")).isEmpty();
}

// Draws new ports on each call and overwrites the configuration with them, in the folder start()
// made. Unlike start()'s error, why must not be null.
bool ProsodyProcess::writeConfiguration(QString *why)
{
    // A port is free only when asked: another process may take it before the
    // server binds it, which a start then sees in the log and tries again.
    std::tie(m_port, m_httpPort) = freePorts();
    if (m_port == 0 || m_httpPort == 0 || m_port == m_httpPort) {
        *why = QStringLiteral("no free loopback port");
        return false;
    }
    QFile templateFile(prosodyFolder() + QStringLiteral("/prosody.cfg.lua.in"));
    if (!templateFile.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("no configuration template at %1").arg(templateFile.fileName());
        return false;
    }
    QString config = QString::fromUtf8(templateFile.readAll());
    config.replace(QStringLiteral("@DIR@"), m_dir->path())
        .replace(QStringLiteral("@PLUGINS@"), prosodyFolder())
        .replace(QStringLiteral("@C2S_PORT@"), QString::number(m_port))
        .replace(QStringLiteral("@HTTP_PORT@"), QString::number(m_httpPort))
        .replace(QStringLiteral("@DOMAIN@"), domain());
    QFile configFile(m_dir->filePath(QStringLiteral("prosody.cfg.lua")));
    if (!configFile.open(QIODevice::WriteOnly | QIODevice::Truncate) || configFile.write(config.toUtf8()) < 0) {
        *why = QStringLiteral("cannot write the configuration");
        return false;
    }
    return true;
}

QString ProsodyProcess::log() const
{
    QFile file(m_dir ? m_dir->filePath(QStringLiteral("prosody.log")) : QString());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool ProsodyProcess::start(QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // m_process stays set when the server ends by itself, so a test that lost its server calls
    // stop() before it starts another.
    if (m_process)
        return fail(QStringLiteral("already running"));
    if (!m_dir) {
        m_dir = std::make_unique<QTemporaryDir>();
        if (!m_dir->isValid())
            return fail(QStringLiteral("cannot make a temporary folder"));
        QDir(m_dir->path()).mkpath(QStringLiteral("data"));
        QString why;
        if (!writeConfiguration(&why))
            return fail(why);
    }
    QString why;
    for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
        if (attempt > 0 && !writeConfiguration(&why))
            return fail(why);
        switch (startOnce(&why)) {
        case Started::Yes:
            return true;
        case Started::PortTaken:
            continue;
        case Started::No:
            return fail(why);
        }
    }
    return fail(why);
}

ProsodyProcess::Started ProsodyProcess::startOnce(QString *why)
{
    // The log is appended to across attempts. Without this offset, a port failure logged in
    // attempt 0 would be found again in attempt 1 and count against its new ports. It counts
    // characters of the decoded text, as mid() below does.
    const qsizetype logStart = log().size();
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->setStandardOutputFile(m_dir->filePath(QStringLiteral("prosody.log")), QIODevice::Append);
    // Runs in the child before prosody takes over: Linux then sends it SIGTERM when the thread
    // that started it ends, so a test program that crashes takes its server along.
    m_process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // A suite run with its clock skewed (libfaketime) skews the phone, never the server.
    auto environment = QProcessEnvironment::systemEnvironment();
    for (const auto &name : {QStringLiteral("LD_PRELOAD"), QStringLiteral("FAKETIME"), QStringLiteral("FAKETIME_NO_CACHE")})
        environment.remove(name);
    m_process->setProcessEnvironment(environment);
    // -F keeps prosody in the foreground, so m_process is the server itself and not a launcher
    // that has exited: processId(), the state checks and stop() depend on it.
    m_process->start(QStringLiteral("prosody"),
                     {QStringLiteral("--config"), m_dir->filePath(QStringLiteral("prosody.cfg.lua")), QStringLiteral("-F")});
    if (!m_process->waitForStarted(kProsodyStartTimeoutMs)) {
        *why = QStringLiteral("cannot start prosody: %1").arg(m_process->errorString());
        m_process.reset();
        return Started::No;
    }
    // The provisioning module's first answer comes from the server's main
    // loop, which runs only once every port has been tried: from then on the
    // log tells whether both ports are the server's own.
    QString provisioningError;
    // m_process must be set by now, as provision() gives up when it sees no running process. The
    // empty object goes out with nothing but a serial.
    const bool answered = provision(QJsonObject{}, &provisioningError);
    const QString startLog = log().mid(logStart);
    if (startLog.contains(QLatin1String("Failed to open server port"))) {
        stop();
        *why = QStringLiteral("a port was taken before prosody bound it: %1").arg(startLog);
        return Started::PortTaken;
    }
    if (!answered || !waitUntilListening(kProsodyStartTimeoutMs)) {
        stop();
        *why = QStringLiteral("prosody did not start (%1): %2").arg(provisioningError, startLog);
        return Started::No;
    }
    return Started::Yes;
}

// Probes the client port only, with up to 200 ms for a connection and 50 ms between tries. A
// connection does not tell whose listener took it, which is why startOnce() looks for port
// failures in the log first.
bool ProsodyProcess::waitUntilListening(int timeoutMs) const
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (!m_process || m_process->state() != QProcess::Running)
            return false;
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, quint16(m_port));
        if (probe.waitForConnected(200)) {
            probe.disconnectFromHost();
            return true;
        }
        QThread::msleep(50);
    }
    return false;
}

void ProsodyProcess::stop()
{
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        // SIGTERM first, so that prosody can shut down in order, and SIGKILL if it still runs
        // after five seconds.
        m_process->terminate();
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    m_process.reset();
}

bool ProsodyProcess::provision(const QJsonObject &data, QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (!m_dir)
        return fail(QStringLiteral("not started"));
    QJsonObject withSerial = data;
    // Pairs this call with its answer: the third call writes serial 3 and accepts only a marker
    // reading 3, so a late 2 is passed over. The number grows across restarts too, and replaces
    // any "serial" in data.
    withSerial.insert(QStringLiteral("serial"), ++m_serial);
    const QString path = m_dir->filePath(QStringLiteral("provision.json"));
    const QString done = path + QStringLiteral(".done");
    QFile::remove(done);
    {
        // Written aside and renamed: the server never reads half a file.
        QFile file(path + QStringLiteral(".part"));
        if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(withSerial).toJson()) < 0)
            return fail(QStringLiteral("cannot write the provisioning file"));
        // The file may carry passwords in plain text. The scope ends right after, which flushes
        // and closes the file before the rename.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    // QFile::rename() does not overwrite: a provision.json still lying there makes this call fail.
    if (!QFile::rename(path + QStringLiteral(".part"), path))
        return fail(QStringLiteral("cannot place the provisioning file"));
    // The server applies the file from its main loop: a busy machine only
    // delays it, a server that stopped never will.
    const QDeadlineTimer deadline(kProvisionTimeoutMs);
    while (!deadline.hasExpired()) {
        // The marker is read before the process state: a server that applied the file and then
        // ended still counts as having answered.
        QFile marker(done);
        if (marker.open(QIODevice::ReadOnly) && marker.readAll().trimmed() == QByteArray::number(m_serial))
            return true;
        if (!m_process || m_process->state() != QProcess::Running)
            return fail(QStringLiteral("the server stopped: %1").arg(log()));
        QThread::msleep(20);
    }
    return fail(QStringLiteral("the server did not apply the provisioning file"));
}

bool ProsodyProcess::addAccount(const QString &name, const QString &password)
{
    return provision(QJsonObject{{QStringLiteral("accounts"),
                                  QJsonArray{QJsonObject{{QStringLiteral("name"), name},
                                                         {QStringLiteral("password"), password}}}}});
}
