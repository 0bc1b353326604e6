#include "ProsodyProcess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>

namespace {

constexpr int kStartTimeoutMs = 15000;
constexpr int kProvisionTimeoutMs = 15000;

int freePort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    return server.serverPort();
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

QString ProsodyProcess::domain() const
{
    return QStringLiteral("localhost");
}

QString ProsodyProcess::folder() const
{
    return m_dir ? m_dir->path() : QString();
}

bool ProsodyProcess::start(QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (m_process)
        return fail(QStringLiteral("already running"));
    if (!m_dir) {
        m_dir = std::make_unique<QTemporaryDir>();
        if (!m_dir->isValid())
            return fail(QStringLiteral("cannot make a temporary folder"));
        QDir(m_dir->path()).mkpath(QStringLiteral("data"));
        m_port = freePort();
        m_httpPort = freePort();
        QFile templateFile(prosodyFolder() + QStringLiteral("/prosody.cfg.lua.in"));
        if (!templateFile.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("no configuration template at %1").arg(templateFile.fileName()));
        QString config = QString::fromUtf8(templateFile.readAll());
        config.replace(QStringLiteral("@DIR@"), m_dir->path())
            .replace(QStringLiteral("@PLUGINS@"), prosodyFolder())
            .replace(QStringLiteral("@C2S_PORT@"), QString::number(m_port))
            .replace(QStringLiteral("@HTTP_PORT@"), QString::number(m_httpPort))
            .replace(QStringLiteral("@DOMAIN@"), domain());
        QFile configFile(m_dir->filePath(QStringLiteral("prosody.cfg.lua")));
        if (!configFile.open(QIODevice::WriteOnly) || configFile.write(config.toUtf8()) < 0)
            return fail(QStringLiteral("cannot write the configuration"));
    }
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->setStandardOutputFile(m_dir->filePath(QStringLiteral("prosody.log")), QIODevice::Append);
    m_process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_process->start(QStringLiteral("prosody"),
                     {QStringLiteral("--config"), m_dir->filePath(QStringLiteral("prosody.cfg.lua")), QStringLiteral("-F")});
    if (!m_process->waitForStarted(kStartTimeoutMs)) {
        const auto why = m_process->errorString();
        m_process.reset();
        return fail(QStringLiteral("cannot start prosody: %1").arg(why));
    }
    if (!waitUntilListening(kStartTimeoutMs)) {
        stop();
        QFile log(m_dir->filePath(QStringLiteral("prosody.log")));
        log.open(QIODevice::ReadOnly);
        return fail(QStringLiteral("prosody does not listen: %1").arg(QString::fromUtf8(log.readAll())));
    }
    return true;
}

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
    withSerial.insert(QStringLiteral("serial"), ++m_serial);
    const QString path = m_dir->filePath(QStringLiteral("provision.json"));
    const QString done = path + QStringLiteral(".done");
    QFile::remove(done);
    {
        // Written aside and renamed: the server never reads half a file.
        QFile file(path + QStringLiteral(".part"));
        if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(withSerial).toJson()) < 0)
            return fail(QStringLiteral("cannot write the provisioning file"));
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    if (!QFile::rename(path + QStringLiteral(".part"), path))
        return fail(QStringLiteral("cannot place the provisioning file"));
    const QDeadlineTimer deadline(kProvisionTimeoutMs);
    while (!deadline.hasExpired()) {
        QFile marker(done);
        if (marker.open(QIODevice::ReadOnly) && marker.readAll().trimmed() == QByteArray::number(m_serial))
            return true;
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
