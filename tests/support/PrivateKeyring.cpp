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
#include <QThread>

#include <atomic>
#include <csignal>

#include <unistd.h>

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

struct Process
{
    qint64 pid = 0;
    qint64 group = 0;
};

// Every process still running (zombies, whose end nobody has collected yet,
// are gone for this purpose).
QList<Process> runningProcesses()
{
    QList<Process> running;
    const auto entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const auto &entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number || pid == ::getpid())
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid group ...": the name may hold anything.
        const QByteArray line = stat.readAll();
        const auto fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 3 || fields.at(0) == "Z" || fields.at(0) == "X")
            continue;
        running.append({pid, fields.at(2).toLongLong()});
    }
    return running;
}

qint64 groupOf(qint64 pid)
{
    return pid > 0 ? qMax<qint64>(0, ::getpgid(static_cast<pid_t>(pid))) : 0;
}

bool startedBy(qint64 pid, const QByteArray &address)
{
    QFile environment(QStringLiteral("/proc/%1/environ").arg(pid));
    if (!environment.open(QIODevice::ReadOnly))
        return false;
    return environment.readAll().split('\0').contains("DBUS_STARTER_ADDRESS=" + address);
}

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
    QString why;
    if (!stop(&why))
        qWarning("%s", qPrintable(why));
}

bool PrivateKeyring::stop(QString *why)
{
    if (m_silent) {
        QDBusConnection::disconnectFromBus(kSilentConnection);
        m_silent.reset();
    }
    answerAgain(why);
    if (m_restarted.state() != QProcess::NotRunning) {
        m_restarted.terminate();
        if (!m_restarted.waitForFinished(10000))
            m_restarted.kill();
    }
    if (m_bus) {
        QDBusConnection::disconnectFromBus(kProbe);
        m_bus.reset();
    }
    if (m_session.state() != QProcess::NotRunning) {
        m_session.closeWriteChannel();
        if (!m_session.waitForFinished(10000))
            m_session.kill();
    }
    // A service the bus started does not always end with it (one started
    // just before the bus ended lives on, its parent gone): it ends here.
    const auto endLeftovers = [this] {
        for (const int signal : {SIGTERM, SIGKILL}) {
            const auto left = processesLeft();
            if (left.isEmpty())
                break;
            for (const auto pid : left) {
                ::kill(static_cast<pid_t>(pid), signal);
                ::kill(static_cast<pid_t>(pid), SIGCONT); // a stopped one takes it only once it runs
            }
            const QDeadlineTimer deadline(5000);
            while (!processesLeft().isEmpty() && !deadline.hasExpired())
                QThread::msleep(20);
        }
    };
    endLeftovers();
    // Only now that the bus is gone: while this reference lives, every
    // connection the secret service library opens to the bus is this one,
    // which does not end the process with the bus. Let go earlier, the
    // library's next call (the keychain's thread outlives the test) opens a
    // fresh one that does, and the bus ending raises SIGTERM in the test.
    if (m_glibBus) {
        g_object_unref(m_glibBus);
        m_glibBus = nullptr;
    }
    // One the bus was starting as it ended is known by the bus's address
    // only once it runs its own program: on a busy machine, after the
    // first look.
    endLeftovers();
    const auto left = processesLeft();
    if (left.isEmpty()) {
        // A second stop (the destructor's) looks for nothing: the group's
        // number may belong to another program by then.
        m_group = 0;
        m_address.clear();
        return true;
    }
    QStringList names;
    for (const auto pid : left) {
        QFile command(QStringLiteral("/proc/%1/cmdline").arg(pid));
        names.append(QStringLiteral("%1 %2").arg(pid).arg(
            command.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(command.readAll().replace('\0', ' ')) : QString()));
    }
    *why = QStringLiteral("the private bus left processes running: ") + names.join(QStringLiteral(", "));
    return false;
}

QList<qint64> PrivateKeyring::processesLeft() const
{
    QList<qint64> left;
    if (m_address.isEmpty() && m_group == 0)
        return left;
    const auto address = m_address.toUtf8();
    for (const auto &process : runningProcesses()) {
        if ((m_group != 0 && process.group == m_group) || (!address.isEmpty() && startedBy(process.pid, address)))
            left.append(process.pid);
    }
    return left;
}

QList<qint64> PrivateKeyring::startedOnDemand() const
{
    QList<qint64> started;
    const auto address = m_address.toUtf8();
    for (const auto &process : runningProcesses()) {
        if (!address.isEmpty() && startedBy(process.pid, address))
            started.append(process.pid);
    }
    return started;
}

void PrivateKeyring::callForService()
{
    if (m_bus)
        m_bus->send(QDBusMessage::createMethodCall(kSecrets, QStringLiteral("/org/freedesktop/secrets"),
                                                   QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")));
}

bool PrivateKeyring::holdAnswers(QString *why)
{
    const qint64 daemon = m_restarted.state() == QProcess::Running ? m_restarted.processId() : m_daemon;
    if (daemon <= 0 || ::kill(static_cast<pid_t>(daemon), SIGSTOP) != 0) {
        *why = QStringLiteral("no daemon to hold");
        return false;
    }
    m_held = daemon;
    return true;
}

bool PrivateKeyring::answerAgain(QString *why)
{
    if (m_held <= 0)
        return true;
    if (::kill(static_cast<pid_t>(std::exchange(m_held, 0)), SIGCONT) != 0) {
        *why = QStringLiteral("the daemon held is gone");
        return false;
    }
    return true;
}

bool PrivateKeyring::start(Start how, QString *why)
{
    qDBusRegisterMetaType<Attributes>();
    for (const char *program : {"setsid", "dbus-run-session", "gnome-keyring-daemon"}) {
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
    // A process group of its own, which whatever the bus starts joins: the
    // session's processes are found, and ended, by it.
    m_session.start(QStringLiteral("setsid"),
                    {QStringLiteral("dbus-run-session"), QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
                     QString::fromLatin1(how == Start::BareBus || how == Start::Silent ? kBareBusScript
                                                                                       : kKeyringScript)});
    const QDeadlineTimer deadline(kStartMs);
    const auto address = readLine(m_session, deadline);
    m_address = address;
    m_group = groupOf(m_session.processId());
    if (m_group == groupOf(::getpid()))
        m_group = 0; // never the test's own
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
