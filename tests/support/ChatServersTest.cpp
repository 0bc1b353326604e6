/*
 * Keeps one Prosody and one emulator in static pointers shared by a suite, and replaces both
 * before each test after the first. SetUp then points the app's global services (main base,
 * reachability, cookies, kit) at the new pair, which is needed each time because the ports can
 * change with a restart. The sign-in and post helpers start an asynchronous call and run the event
 * loop until its callback sets a flag, while changeDemoData goes past the servers to the
 * emulator's database file.
 */
#include "support/ChatServersTest.h"

#include "platform/foundation/Digest.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/Sandbox.h"
#include "platform/kits/im/ImKit.h"
#include "platform/net/HttpClient.h"
#include "service/LQHttpDownload.h"
#include "service/Preference.h"
#include "service/ServiceConfig.h"
#include "ui/LQNavigationController.h"

#include <QDir>
#include <QJsonDocument>
#include <sqlite3.h>
#include <QTest>

bool ChatServersTest::startServers()
{
    // The old pair goes before a new one is made, the emulator first because it was started on
    // that Prosody's folder. Deleting null on the first call does nothing.
    delete s_emulator;
    delete s_prosody;
    s_prosody = new ProsodyProcess;
    s_emulator = new EmulatorProcess;
    QString error;
    // Prosody must be up first, since its folder is an argument to the emulator. If it fails, the
    // emulator is not started and error holds Prosody's reason.
    const bool started = s_prosody->start(&error)
        && s_emulator->start(&error, {QStringLiteral("--xmpp-dir"), s_prosody->folder()});
    if (!started)
        qWarning("servers: %s", qPrintable(error));
    return started;
}

void ChatServersTest::SetUpTestSuite()
{
    // The counter is shared by suites built on this fixture; without the reset, a later suite's
    // first test would start the servers twice.
    s_testsRun = 0;
    s_started = startServers();
}

void ChatServersTest::TearDownTestSuite()
{
    delete s_emulator;
    delete s_prosody;
    // Cleared so that the next suite's startServers does not delete them again.
    s_emulator = nullptr;
    s_prosody = nullptr;
    s_started = false;
}

// The first test sees a count of 0 and uses the suite's servers; the second sees 1 and gets new
// ones. A failed start is tried again for later tests if Prosody is installed.
void ChatServersTest::SetUp()
{
    // The first test has the servers just started for it.
    if (s_testsRun++ > 0 && (s_started || ProsodyProcess::isInstalled())) {
        (void)platform::ImKit::shared().logoff(false);
        // Removed only after the sign-off above, and before the new servers start.
        QDir(QDir(platform::Sandbox::library()).filePath(QStringLiteral("imkit"))).removeRecursively();
        s_started = startServers();
    }
    // Only a machine without the XMPP server skips; one that did not start fails.
    if (!s_started && !ProsodyProcess::isInstalled())
        GTEST_SKIP() << "prosody is not installed";
    // Failing in SetUp makes gtest skip the test body, but TearDown still runs.
    if (!s_started)
        GTEST_FAIL() << "the servers did not start";
    ServiceConfig::setMainBase(s_emulator->mainBase());
    platform::Reachability::shared().setStatusForTesting(platform::Reachability::Status::ViaWiFi);
    platform::HttpClient::shared().clearCookies();
    pointKitAt();
}

void ChatServersTest::TearDown()
{
    // The window closes while the kit is still signed in, so its screens go before the session.
    m_window.reset();
    (void)platform::ImKit::shared().logoff(false);
    ServiceConfig::setMainBase({});
}

void ChatServersTest::pointKitAt(int port)
{
    auto &kit = platform::ImKit::shared();
    (void)kit.logoff(false);
    platform::ImKit::Server server;
    // Port 0 stands for the current Prosody; another value, such as a relay's port, is used as
    // given.
    server.port = port ? port : s_prosody->port();
    kit.setServer(server);
}

std::optional<platform::Error> ChatServersTest::signInKit(const ChatPeer::Account &account, int port)
{
    // This also signs out whoever was signed in before.
    pointKitAt(port);
    bool done = false;
    std::optional<platform::Error> failure;
    platform::ImKit::shared().asyncLogin(account.name, account.password,
                                         [&](const QVariantMap &, const std::optional<platform::Error> &e) {
                                             failure = e;
                                             done = true;
                                         });
    // An empty result means success. A timeout is reported as an error made here, with code -1, so
    // callers need only one check.
    if (!QTest::qWaitFor([&] { return done; }, kWaitMs))
        return platform::Error{QStringLiteral("no answer to the sign-in"), -1, {}};
    return failure;
}

QJsonObject ChatServersTest::post(const QString &action, const QVariantMap &form)
{
    QJsonObject reply;
    bool done = false;
    LQHttpDownload::download(action, form,
                             [&](const QByteArray &, const QJsonDocument &json, const std::optional<platform::Error> &) {
                                 reply = json.object();
                                 done = true;
                             });
    // A timeout fails the test without stopping it, and the reply is then an empty object, as it
    // is for an answer that is not a JSON object.
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, kWaitMs)) << action.toStdString();
    return reply;
}

QJsonObject ChatServersTest::signInToSchool(const QString &phone)
{
    return post(QStringLiteral("user_login.action"),
                {{QStringLiteral("userName"), phone},
                 {QStringLiteral("password"), platform::md5Hex(QStringLiteral("123456"))},
                 {QStringLiteral("roleType"), QStringLiteral("2")},
                 {QStringLiteral("identifyCode"), Preference::defaultPreference().appUUID()}});
}

LQNavigationController *ChatServersTest::show(platform::ViewController *root)
{
    // Showing a second root destroys the window of the first.
    m_window = std::make_unique<platform::PhoneWindow>();
    auto *nav = new LQNavigationController(root);
    (void)nav->tabBarItem();
    m_window->setRootViewController(nav);
    m_window->makeKeyAndVisible();
    return nav;
}

bool ChatServersTest::changeDemoData(const QString &sql)
{
    sqlite3 *db = nullptr;
    // Without the create flag, a wrong path fails here instead of making an empty database.
    if (sqlite3_open_v2(s_emulator->dbPath().toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    // The running emulator uses the same file, so a held lock is waited for up to five seconds.
    sqlite3_busy_timeout(db, 5000);
    char *message = nullptr;
    const bool ok = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message) == SQLITE_OK;
    if (!ok)
        qWarning("demo data: %s", message ? message : "");
    // sqlite allocated the message, so sqlite must free it; null is accepted when there was no
    // error.
    sqlite3_free(message);
    sqlite3_close(db);
    return ok;
}
