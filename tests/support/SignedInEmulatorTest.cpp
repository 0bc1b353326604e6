/*
 * Runs tests of the app's request layer against an emulator process, with the app's process-wide
 * state (server addresses, cookies, defaults, preferences) set back before each test. One emulator
 * serves the whole suite, or each test gets its own when the suite was set up that way. SetUp()
 * points the app at it and counts finished requests in s_takenIn; signIn() sends the login form
 * through post() and stores the user id and image server from the reply. TearDown() drops the
 * counter, alerts, window and addresses.
 */
#include "support/SignedInEmulatorTest.h"

#include "platform/foundation/Digest.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/AlertView.h"
#include "service/LQHttpDownload.h"
#include "service/Preference.h"
#include "service/ServiceConfig.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>
#include <QUrlQuery>

void SignedInEmulatorTest::SetUpTestSuite()
{
    SetUpTestSuiteWith({});
}

void SignedInEmulatorTest::SetUpTestSuiteWith(const QStringList &arguments)
{
    s_serverPerTest = false;
    s_started = startEmulator(arguments);
}

void SignedInEmulatorTest::SetUpTestSuiteWithAServerPerTest(const QStringList &arguments)
{
    s_serverPerTest = true;
    s_arguments = arguments;
    s_started = startEmulator(arguments);
}

bool SignedInEmulatorTest::startEmulator(const QStringList &arguments)
{
    delete s_emulator;
    s_emulator = new EmulatorProcess;
    // Back to 0 so that SetUp() takes this emulator as fresh. With a server per test, the first
    // test finds 0, uses it and counts 1; the second sees 1 and starts another, which sets 0
    // again. After a failed start the count stays 0, and the tests that follow fail without a new
    // try.
    s_testsRun = 0;
    QString error;
    const bool started = s_emulator->start(&error, arguments);
    if (!started)
        qWarning("emulator: %s", qPrintable(error));
    return started;
}

void SignedInEmulatorTest::TearDownTestSuite()
{
    delete s_emulator;
    s_emulator = nullptr;
    s_started = false;
    s_serverPerTest = false;
}

void SignedInEmulatorTest::SetUp()
{
    // The first test of the suite has the emulator just started for it.
    if (s_serverPerTest && s_testsRun > 0)
        s_started = startEmulator(s_arguments);
    if (!s_started)
        GTEST_FAIL() << "the emulator did not start";
    ++s_testsRun;
    // The request layer as a fresh start finds it: a sign-in an earlier test
    // ended (a refused re-login, a forced logout) does not end this one's.
    LQHttpDownload::resetHooks();
    ServiceConfig::setMainBase(s_emulator->mainBase());
    ServiceConfig::setLiveBase(s_emulator->liveBase());
    platform::Reachability::shared().setStatusForTesting(platform::Reachability::Status::ViaWiFi);
    platform::HttpClient::shared().clearCookies();
    platform::UserDefaults::standard().clear();
    Preference::defaultPreference().clearPreference();
    s_takenIn.clear();
    // Holds the connection: HttpClient is shared and outlives the test, and destroying this object
    // disconnects the counter. Requests are counted by the last part of their path, /a/b under b.
    m_requestWatch = std::make_unique<QObject>();
    QObject::connect(&platform::HttpClient::shared(), &platform::HttpClient::requestFinished, m_requestWatch.get(),
                     [](const QUrl &url) { ++s_takenIn[url.path().section(u'/', -1)]; });
}

void SignedInEmulatorTest::TearDown()
{
    m_requestWatch.reset();
    dismissAlerts();
    m_window.reset();
    m_nav = nullptr;
    ServiceConfig::setMainBase({});
    ServiceConfig::setLiveBase({});
    platform::HttpClient::shared().clearCookies();
}

void SignedInEmulatorTest::dismissAlerts()
{
    for (auto *alert : platform::AlertView::visibleAlerts())
        alert->dismissWithClickedButtonIndex(0, false);
}

void SignedInEmulatorTest::storeCredentials(const QString &phone, const QString &password)
{
    platform::UserDefaults::standard().setString(Preference::kLoginUserNameKey, phone);
    platform::Keychain::setPassword(Preference::kLoginServiceName, phone, password);
}

QJsonObject SignedInEmulatorTest::signIn(const QString &phone, const QString &device)
{
    QJsonObject reply;
    signInInto(phone, device, reply);
    return reply;
}

// Returns nothing because ASSERT_EQ needs a void function, hence the reply by reference. A refused
// sign-in ends only this function: signIn() still returns the reply, and no user id is stored.
void SignedInEmulatorTest::signInInto(const QString &phone, const QString &device, QJsonObject &reply)
{
    platform::HttpClient::shared().clearCookies();
    // The keychain gets the password as it is, the form below its MD5.
    storeCredentials(phone, kPassword);
    // The app's own device unless the test names another.
    const QVariantMap form{{QStringLiteral("userName"), phone},
                           {QStringLiteral("password"), platform::md5Hex(kPassword)},
                           {QStringLiteral("identifyCode"),
                            device.isEmpty() ? Preference::defaultPreference().appUUID() : device}};
    reply = post(LQHttpDownload::kLoginAction, form);
    // A missing status reads as 0, so an empty reply fails here as well.
    ASSERT_EQ(reply.value(QStringLiteral("status")).toInt(), 1) << "signing in as " << phone.toStdString();
    platform::UserDefaults::standard().setString(Preference::kUserIdKey,
                                                 QString::number(reply.value(QStringLiteral("userId")).toInteger()));
    Preference::defaultPreference().setImageServerUrl(reply.value(QStringLiteral("imageServerUrl")).toString());
}

QJsonObject SignedInEmulatorTest::post(const QString &action, const QVariantMap &form)
{
    QJsonObject reply;
    bool done = false;
    LQHttpDownload::download(action, form,
                             [&](const QByteArray &, const QJsonDocument &json, const std::optional<platform::Error> &) {
                                 reply = json.object();
                                 done = true;
                             });
    // A timeout marks the test failed but does not end it: the caller gets an empty object, as it
    // does for a reply that is not a JSON object.
    EXPECT_SOON(done, 5000) << "no reply to " << action.toStdString();
    return reply;
}

void SignedInEmulatorTest::injectStatus(const QString &action, int status, int count)
{
    // A failure here ends only this helper; the calling test goes on.
    ASSERT_TRUE(s_emulator->injectStatus(action, status, count));
}
