// GLib's headers name members "signals", which Qt's headers redefine.
#include <gio/gio.h>

#include "support/PrivateKeyring.h"

#include "platform/foundation/Keychain.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStandardPaths>

#include <atomic>
#include <csignal>

namespace {

using Attributes = QMap<QString, QString>;

// The shell prints the bus and the daemon, then stays until the test closes
// its input; it ends the daemon, and the bus ends with the shell. The
// daemon reads the unlock password from its standard input.
const char *const kKeyringScript = R"(
if [ -n "$ORBIT_TEST_KEYRING_PASSWORD" ]; then
    printf '%s' "$ORBIT_TEST_KEYRING_PASSWORD" | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null &
else
    gnome-keyring-daemon --foreground --components=secrets </dev/null >/dev/null &
fi
daemon=$!
echo "$DBUS_SESSION_BUS_ADDRESS"
echo "$daemon"
cat >/dev/null
kill $daemon 2>/dev/null
wait
)";
const char *const kBareBusScript = R"(
echo "$DBUS_SESSION_BUS_ADDRESS"
echo 0
cat >/dev/null
)";

const QString kSecrets = QStringLiteral("org.freedesktop.secrets");
const QString kProbe = QStringLiteral("keyring-probe");
const QString kDefaultCollection = QStringLiteral("/org/freedesktop/secrets/aliases/default");

const QString kSilentConnection = QStringLiteral("silent-secrets");

constexpr int kStartMs = 20000;

// Takes every call to any object and answers none.
class SilentService final : public QDBusVirtualObject
{
public:
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &) override
    {
        if (message.type() == QDBusMessage::MethodCallMessage)
            ++held;
        return true;
    }
    std::atomic<int> held{0};
};

QString readLine(QProcess &process, const QDeadlineTimer &deadline)
{
    while (!process.canReadLine() && process.state() != QProcess::NotRunning && !deadline.hasExpired())
        process.waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())));
    return QString::fromUtf8(process.readLine()).trimmed();
}

} // namespace

PrivateKeyring::PrivateKeyring() = default;

PrivateKeyring::~PrivateKeyring()
{
    if (m_silent)
        QDBusConnection::disconnectFromBus(kSilentConnection);
    if (m_restarted.state() != QProcess::NotRunning) {
        m_restarted.terminate();
        if (!m_restarted.waitForFinished(10000))
            m_restarted.kill();
    }
    if (m_bus)
        QDBusConnection::disconnectFromBus(kProbe);
    if (m_glibBus)
        g_object_unref(m_glibBus);
    if (m_session.state() != QProcess::NotRunning) {
        m_session.closeWriteChannel();
        if (!m_session.waitForFinished(10000))
            m_session.kill();
    }
}

bool PrivateKeyring::start(Start how, QString *why)
{
    qDBusRegisterMetaType<Attributes>();
    for (const char *program : {"dbus-run-session", "gnome-keyring-daemon"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty()) {
            *why = QStringLiteral("%1 is not installed (scripts/install-deps installs it)").arg(QLatin1String(program));
            return false;
        }
    }
    if (!m_home.isValid()) {
        *why = QStringLiteral("no temporary folder");
        return false;
    }
    const QDir home(m_home.path());
    home.mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    if (how == Start::Unlocked)
        environment.insert(QStringLiteral("ORBIT_TEST_KEYRING_PASSWORD"), QStringLiteral("keyring test password"));
    m_session.setProcessEnvironment(environment);
    m_session.setProcessChannelMode(QProcess::SeparateChannels);
    m_session.start(QStringLiteral("dbus-run-session"),
                    {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
                     QString::fromLatin1(how == Start::BareBus || how == Start::Silent ? kBareBusScript
                                                                                       : kKeyringScript)});

    const QDeadlineTimer deadline(kStartMs);
    const auto address = readLine(m_session, deadline);
    m_daemon = readLine(m_session, deadline).toLongLong();
    if (address.isEmpty()) {
        *why = QStringLiteral("no private session bus came up: ") + QString::fromUtf8(m_session.readAllStandardError());
        return false;
    }
    m_bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, kProbe));
    if (!m_bus->isConnected()) {
        *why = QStringLiteral("cannot reach the private session bus: ") + m_bus->lastError().message();
        return false;
    }
    if (how == Start::Silent) {
        auto silent = QDBusConnection::connectToBus(address, kSilentConnection);
        m_silent = std::make_unique<SilentService>();
        if (!silent.registerVirtualObject(QStringLiteral("/"), m_silent.get(), QDBusConnection::SubPath)
            || !silent.registerService(kSecrets)) {
            *why = QStringLiteral("cannot offer the silent service: ") + silent.lastError().message();
            return false;
        }
    }
    if ((how == Start::Unlocked || how == Start::WithoutCollection) && !m_bus->interface()->isServiceRegistered(kSecrets)) {
        QDBusServiceWatcher watcher(kSecrets, *m_bus, QDBusServiceWatcher::WatchForRegistration);
        QSignalSpy registered(&watcher, &QDBusServiceWatcher::serviceRegistered);
        if (!m_bus->interface()->isServiceRegistered(kSecrets)
            && !registered.wait(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())))) {
            *why = QStringLiteral("gnome-keyring-daemon offered no secret service within %1 ms: %2")
                       .arg(kStartMs)
                       .arg(QString::fromUtf8(m_session.readAllStandardError()));
            return false;
        }
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
    // The secret service library's connection to this bus, which ends
    // before the test does: GLib would end the process with it.
    m_glibBus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (m_glibBus)
        g_dbus_connection_set_exit_on_close(m_glibBus, FALSE);
    return true;
}

bool PrivateKeyring::lock(QString *why)
{
    auto call = QDBusMessage::createMethodCall(kSecrets, QStringLiteral("/org/freedesktop/secrets"),
                                               QStringLiteral("org.freedesktop.Secret.Service"),
                                               QStringLiteral("Lock"));
    call << QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(kDefaultCollection)});
    const auto reply = m_bus->call(call);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        *why = QStringLiteral("Lock failed: ") + reply.errorMessage();
        return false;
    }
    return true;
}

bool PrivateKeyring::killDaemon(QString *why)
{
    if (m_daemon <= 0 || ::kill(static_cast<pid_t>(m_daemon), SIGKILL) != 0) {
        *why = QStringLiteral("no daemon to end");
        return false;
    }
    // Gone once the bus no longer knows its name.
    const QDeadlineTimer deadline(kStartMs);
    while (m_bus->interface()->isServiceRegistered(kSecrets) && !deadline.hasExpired()) {
        QDBusServiceWatcher watcher(kSecrets, *m_bus, QDBusServiceWatcher::WatchForUnregistration);
        QSignalSpy gone(&watcher, &QDBusServiceWatcher::serviceUnregistered);
        if (m_bus->interface()->isServiceRegistered(kSecrets))
            gone.wait(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())));
    }
    m_daemon = 0;
    return true;
}

bool PrivateKeyring::restartDaemon(QString *why)
{
    auto environment = m_session.processEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"));
    m_restarted.setProcessEnvironment(environment);
    m_restarted.setStandardOutputFile(QProcess::nullDevice());
    QDBusServiceWatcher watcher(kSecrets, *m_bus, QDBusServiceWatcher::WatchForRegistration);
    QSignalSpy registered(&watcher, &QDBusServiceWatcher::serviceRegistered);
    m_restarted.start(QStringLiteral("gnome-keyring-daemon"),
                      {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    if (!m_restarted.waitForStarted(kStartMs)) {
        *why = QStringLiteral("gnome-keyring-daemon did not start again");
        return false;
    }
    m_restarted.write(environment.value(QStringLiteral("ORBIT_TEST_KEYRING_PASSWORD")).toUtf8());
    m_restarted.closeWriteChannel();
    if (!m_bus->interface()->isServiceRegistered(kSecrets) && !registered.wait(kStartMs)) {
        *why = QStringLiteral("the daemon started again offered no secret service: ")
            + QString::fromUtf8(m_restarted.readAllStandardError());
        return false;
    }
    return true;
}

bool PrivateKeyring::listAsKeptInService(const QString &service, const QString &account)
{
    const QDir folder(QFileInfo(platform::Keychain::filePath()).absolutePath());
    QDir().mkpath(folder.path());
    QFile index(folder.filePath(QStringLiteral("service-accounts.json")));
    return index.open(QIODevice::WriteOnly)
        && index.write(QJsonDocument(QJsonObject{{service, QJsonArray{account}}}).toJson()) > 0;
}

int PrivateKeyring::callsHeld() const
{
    return m_silent ? static_cast<SilentService *>(m_silent.get())->held.load() : 0;
}

int PrivateKeyring::itemsInService(const QString &service, const QString &account) const
{
    auto call = QDBusMessage::createMethodCall(kSecrets, QStringLiteral("/org/freedesktop/secrets"),
                                               QStringLiteral("org.freedesktop.Secret.Service"),
                                               QStringLiteral("SearchItems"));
    call << QVariant::fromValue(Attributes{{QStringLiteral("server"), service}, {QStringLiteral("user"), account}});
    const auto reply = m_bus->call(call);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
        return -1;
    int count = 0;
    for (const auto &paths : reply.arguments())
        count += static_cast<int>(qdbus_cast<QList<QDBusObjectPath>>(paths).size());
    return count;
}
