// The keychain against a real secret service: GNOME Keyring on a private
// session bus, both started here with a throw-away home and unlocked with a
// test password. Its own program, and each test its own process (as ctest
// runs them), because a process decides its store once.
// GLib's headers name members "signals", which Qt's headers redefine.
#include <gio/gio.h>

#include "platform/foundation/Keychain.h"
#include "platform/foundation/Sandbox.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusServiceWatcher>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QSignalSpy>

#include <utility>

using platform::Keychain;

namespace {

using Attributes = QMap<QString, QString>;

// The daemon reads the password from its standard input; the shell stays
// until the test closes its own input, then ends the daemon, and the bus
// ends with the shell.
const char *const kKeyringScript = R"(
printf '%s' "$ORBIT_TEST_KEYRING_PASSWORD" | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null &
daemon=$!
echo "$DBUS_SESSION_BUS_ADDRESS"
cat >/dev/null
kill $daemon
wait
)";
// A desktop bus where no secret service runs (nor is started for us).
const char *const kBareBusScript = R"(
echo "$DBUS_SESSION_BUS_ADDRESS"
cat >/dev/null
)";

const QString kSecrets = QStringLiteral("org.freedesktop.secrets");
const QString kProbe = QStringLiteral("keyring-probe");

constexpr int kStartMs = 20000;

class KeychainServiceTest : public ::testing::Test
{
protected:
    // A private session bus, with GNOME Keyring on it when asked; false when
    // it could not come up (the test then skips, saying why).
    bool startSession(bool withKeyring)
    {
        static bool keychainUsed = false;
        if (std::exchange(keychainUsed, true)) {
            m_skipReason = "the keychain chose its store earlier in this process: run each test alone, as ctest does";
            return false;
        }
        qDBusRegisterMetaType<Attributes>();
        for (const char *program : {"dbus-run-session", "gnome-keyring-daemon"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty()) {
                m_skipReason = program + std::string(" is not installed (scripts/install-deps installs it)");
                return false;
            }
        }
        if (!m_keyringHome.isValid() || !m_home.isValid()) {
            m_skipReason = "no temporary folder";
            return false;
        }
        const QDir home(m_keyringHome.path());
        home.mkpath(QStringLiteral("runtime"));
        QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
        environment.insert(QStringLiteral("ORBIT_TEST_KEYRING_PASSWORD"), QStringLiteral("keyring test password"));
        m_session.setProcessEnvironment(environment);
        m_session.setProcessChannelMode(QProcess::SeparateChannels);
        m_session.start(QStringLiteral("dbus-run-session"),
                        {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
                         QString::fromLatin1(withKeyring ? kKeyringScript : kBareBusScript)});

        const QDeadlineTimer deadline(kStartMs);
        while (!m_session.canReadLine() && m_session.state() != QProcess::NotRunning && !deadline.hasExpired())
            m_session.waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())));
        const auto address = QString::fromUtf8(m_session.readLine()).trimmed();
        if (address.isEmpty()) {
            m_skipReason = "no private session bus came up: " + m_session.readAllStandardError().toStdString();
            return false;
        }
        m_bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, kProbe));
        if (!m_bus->isConnected()) {
            m_skipReason = "cannot reach the private session bus: " + m_bus->lastError().message().toStdString();
            return false;
        }
        if (withKeyring && !m_bus->interface()->isServiceRegistered(kSecrets)) {
            QDBusServiceWatcher watcher(kSecrets, *m_bus, QDBusServiceWatcher::WatchForRegistration);
            QSignalSpy registered(&watcher, &QDBusServiceWatcher::serviceRegistered);
            if (!m_bus->interface()->isServiceRegistered(kSecrets)
                && !registered.wait(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())))) {
                m_skipReason = "gnome-keyring-daemon offered no secret service within "
                    + std::to_string(kStartMs) + " ms: " + m_session.readAllStandardError().toStdString();
                return false;
            }
        }
        // Before the keychain first looks at the bus: the app's keychain
        // then finds this bus as it would the desktop's.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
        // The secret service library's connection to this bus, which ends
        // before the test does: GLib would end the process with it.
        m_glibBus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (m_glibBus)
            g_dbus_connection_set_exit_on_close(m_glibBus, FALSE);
        m_previousRoot = platform::Sandbox::root();
        platform::Sandbox::setRoot(m_home.path());
        return true;
    }

    void TearDown() override
    {
        if (!m_previousRoot.isNull())
            platform::Sandbox::setRoot(m_previousRoot);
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

    // What the service itself holds for (service, account), asked without
    // going through the app's keychain.
    int itemsInService(const QString &service, const QString &account) const
    {
        auto call = QDBusMessage::createMethodCall(kSecrets,
                                                   QStringLiteral("/org/freedesktop/secrets"),
                                                   QStringLiteral("org.freedesktop.Secret.Service"),
                                                   QStringLiteral("SearchItems"));
        call << QVariant::fromValue(Attributes{{QStringLiteral("server"), service}, {QStringLiteral("user"), account}});
        const auto reply = m_bus->call(call);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2) {
            ADD_FAILURE() << "SearchItems failed: " << reply.errorMessage().toStdString();
            return -1;
        }
        int count = 0;
        for (const auto &paths : reply.arguments())
            count += static_cast<int>(qdbus_cast<QList<QDBusObjectPath>>(paths).size());
        return count;
    }

    static void writeFileItem(const QString &service, const QString &account, const QString &secret)
    {
        QDir().mkpath(QFileInfo(Keychain::filePath()).absolutePath());
        QFile file(Keychain::filePath());
        QJsonObject items;
        if (file.open(QIODevice::ReadOnly)) {
            items = QJsonDocument::fromJson(file.readAll()).object();
            file.close();
        }
        auto accounts = items.value(service).toObject();
        accounts.insert(account, secret);
        items.insert(service, accounts);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(items).toJson());
    }

    std::string m_skipReason;
    QTemporaryDir m_keyringHome;
    QTemporaryDir m_home;
    QProcess m_session;
    std::unique_ptr<QDBusConnection> m_bus;
    GDBusConnection *m_glibBus = nullptr;
    QString m_previousRoot;
};

} // namespace

TEST_F(KeychainServiceTest, StoresReadsDeletesInTheServiceAndMovesSecretsOutOfTheFile)
{
    const auto login = QStringLiteral("com.orbitcampus.login");
    const auto chat = QStringLiteral("chatwelli.keychain.server");
    const auto secret = QStringLiteral("密码 p@ss\"'");
    if (!startSession(true))
        GTEST_SKIP() << m_skipReason;
    // Left by a session that ran without a secret service.
    writeFileItem(chat, QStringLiteral("t138"), QStringLiteral("chat-from-file"));
    LogCapture log;

    ASSERT_TRUE(Keychain::usesSecretService());
    EXPECT_FALSE(QFile::exists(Keychain::filePath())) << "the file still holds a secret the service answers for";
    EXPECT_EQ(itemsInService(chat, QStringLiteral("t138")), 1);
    EXPECT_EQ(Keychain::password(chat, QStringLiteral("t138")), QStringLiteral("chat-from-file"));

    // Store, read back, and only the service holds it.
    ASSERT_TRUE(Keychain::setPassword(login, QStringLiteral("138"), secret));
    ASSERT_TRUE(Keychain::setPassword(login, QStringLiteral("139"), QStringLiteral("other")));
    ASSERT_TRUE(Keychain::setPassword(login, QStringLiteral("empty"), QString("")));
    EXPECT_EQ(itemsInService(login, QStringLiteral("138")), 1);
    EXPECT_EQ(Keychain::password(login, QStringLiteral("138")), secret);
    EXPECT_EQ(Keychain::password(login, QStringLiteral("empty")), QString(""));
    EXPECT_FALSE(Keychain::password(login, QStringLiteral("never stored")).has_value());
    ASSERT_TRUE(Keychain::setPassword(login, QStringLiteral("138"), QStringLiteral("changed")));
    EXPECT_EQ(Keychain::password(login, QStringLiteral("138")), QStringLiteral("changed"));
    EXPECT_EQ(itemsInService(login, QStringLiteral("138")), 1);
    EXPECT_FALSE(QFile::exists(Keychain::filePath()));

    // A secret that reached the file later moves when it is read.
    writeFileItem(login, QStringLiteral("140"), QStringLiteral("late"));
    EXPECT_EQ(Keychain::password(login, QStringLiteral("140")), QStringLiteral("late"));
    EXPECT_FALSE(QFile::exists(Keychain::filePath()));
    EXPECT_EQ(itemsInService(login, QStringLiteral("140")), 1);

    // Delete: one account, then every account of a service (sign-out).
    ASSERT_TRUE(Keychain::deletePassword(chat, QStringLiteral("t138")));
    EXPECT_EQ(itemsInService(chat, QStringLiteral("t138")), 0);
    EXPECT_FALSE(Keychain::password(chat, QStringLiteral("t138")).has_value());
    EXPECT_TRUE(Keychain::deletePassword(chat, QStringLiteral("never there")));
    ASSERT_TRUE(Keychain::deleteAll(login));
    for (const auto &account : {QStringLiteral("138"), QStringLiteral("139"), QStringLiteral("140"), QStringLiteral("empty")}) {
        SCOPED_TRACE(account.toStdString());
        EXPECT_EQ(itemsInService(login, account), 0);
        EXPECT_FALSE(Keychain::password(login, account).has_value());
    }

    EXPECT_EQ(log.containing(QStringLiteral("secret service")).filter(QStringLiteral("kept by")).size(), 1);
    EXPECT_EQ(log.containing(QStringLiteral("moved 1 secrets")).size(), 1) << log.lines().join(u'\n').toStdString();
    for (const auto &text : {secret, QStringLiteral("chat-from-file"), QStringLiteral("late"), QStringLiteral("other")})
        EXPECT_TRUE(log.containing(text).isEmpty()) << "a secret reached the log";
}

TEST_F(KeychainServiceTest, ABusWithoutASecretServiceKeepsTheFileAndSaysSoOnce)
{
    if (!startSession(false))
        GTEST_SKIP() << m_skipReason;
    LogCapture log;

    ASSERT_TRUE(Keychain::setPassword(QStringLiteral("s"), QStringLiteral("a"), QStringLiteral("file secret")));
    EXPECT_FALSE(Keychain::usesSecretService());
    EXPECT_EQ(Keychain::password(QStringLiteral("s"), QStringLiteral("a")), QStringLiteral("file secret"));
    QFile file(Keychain::filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("file secret"));
    ASSERT_TRUE(Keychain::deletePassword(QStringLiteral("s"), QStringLiteral("a")));
    EXPECT_FALSE(Keychain::password(QStringLiteral("s"), QStringLiteral("a")).has_value());

    EXPECT_EQ(log.containing(QStringLiteral("no secret service answers")).size(), 1) << log.lines().join(u'\n').toStdString();
    EXPECT_TRUE(log.containing(QStringLiteral("file secret")).isEmpty());
}
