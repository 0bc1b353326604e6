/*
 * Gives tests of the app shell a known starting state and a way to see which screens the shell
 * opens. One emulator serves a whole suite, while stored settings, sandbox directories, the clock
 * and the records of opened screens are reset before every test. The screens named in
 * kRecordedScreens are made by wrapping factories that log into the static s_made, so navigation
 * can be checked without running the real feature. The usual order is SetUp, then storeSession if
 * a stored login is wanted, then launch, then TearDown, which deletes the app. The remaining
 * helpers talk to the emulator over loopback or read the window and the HUD.
 */
#include "ShellFixture.h"

#include "app/AppStartup.h"
#include "ui/ComingSoonViewController.h"
#include "ui/ScreenRegistry.h"
#include "app/ShellConfig.h"
#include "camera/CameraScreens.h"
#include "attendance/AttendanceScreens.h"
#include "camera/LQVyrSDKWrapper.h"
#include "notices/LQGetInformNum.h"
#include "notices/NoticeScreens.h"
#include "platform/foundation/Archiver.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ProgressHUD.h"
#include "service/AddressModel.h"
#include "service/LQHttpDownload.h"
#include "service/Preference.h"
#include "service/ServiceConfig.h"
#include "service/StudentModel.h"
#include "store/HSDatabase.h"
#include "support/Wait.h"
#include "ui/WidgetScreens.h"
#include "util/DateClock.h"
#include "video/VideoScreens.h"

#include <QDir>
#include <QJsonDocument>

namespace {

// Screens of other features, recorded so a test can see what the shell opened.
const QStringList kRecordedScreens{
    AppDelegate::kLoginScreenClass,        QStringLiteral("THCWebViewController"),
    QStringLiteral("BabyAttendanceViewController"), QStringLiteral("TeacherAttendanceViewController"),
    QStringLiteral("ClassNoticeViewController"),    QStringLiteral("LQInformViewController"),
    QStringLiteral("LQMeAttendanceViewController"), QStringLiteral("LQSchoolMasterOrderViewController"),
    QStringLiteral("LQFriendViewController"),       QStringLiteral("LocationDemoViewController"),
    QStringLiteral("GradeNotice"),
};

// Runs once per process. A second pass could pick up a recording factory as the real one, and a
// screen listed in s_realScreens would then be recorded twice.
void registerRecordingScreens()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // The real screens first, so that a test may ask for them (s_realScreens).
    registerWidgetScreens();
    registerAttendanceScreens();
    registerNoticeScreens();
    for (const auto &name : kRecordedScreens) {
        // Registering an empty factory hands back the one that held the name before. The result
        // may itself be empty, which is why it is tested before it is called below.
        auto real = ScreenRegistry::registerScreen(name, {});
        ScreenRegistry::registerScreen(name, [name, real](const QVariantMap &arguments) -> platform::ViewController * {
            // The hook runs before the record is appended, so a callback that reads s_made does
            // not find this login screen in it yet.
            if (name == AppDelegate::kLoginScreenClass && ShellFixture::s_onLoginScreen)
                ShellFixture::s_onLoginScreen();
            ShellFixture::s_made.append({name, arguments});
            if (real && ShellFixture::s_realScreens.contains(name))
                return real(arguments);
            auto *screen = new ComingSoonViewController(name);
            screen->setObjectName(name);
            return screen;
        });
    }
}

} // namespace

void ShellFixture::SetUpTestSuite()
{
    // A failed start is only logged and remembered here; SetUp turns it into a failure of the
    // single test.
    s_emulator = new EmulatorProcess;
    QString error;
    s_started = s_emulator->start(&error);
    if (!s_started)
        qWarning("emulator: %s", qPrintable(error));
}

void ShellFixture::TearDownTestSuite()
{
    delete s_emulator;
    s_emulator = nullptr;
}

void ShellFixture::SetUp()
{
    // GTEST_FAIL returns from SetUp, so no port is asked of an emulator that did not start. The
    // framework still calls TearDown afterwards, which therefore has to cope with a null m_app.
    if (!s_started)
        GTEST_FAIL() << "the emulator did not start";
    registerRecordingScreens();
    // What the features lend the shell, installed as main.cpp installs it.
    installNoticeCounters();
    installCameraCloud();
    installVideoCache();
    // These are static and would otherwise carry over from the previous test, upsetting tests that
    // compare the size of s_made.
    s_made.clear();
    s_realScreens.clear();
    s_onLoginScreen = {};
    // The emulator's addresses are set before a test can call launch(), so that requests made
    // during start-up already go to loopback.
    ServiceConfig::setMainBase(s_emulator->mainBase());
    ServiceConfig::setLiveBase(s_emulator->liveBase());
    ShellConfig::setPushGateway(QStringLiteral("http://127.0.0.1:%1").arg(s_emulator->port(QStringLiteral("push"))));
    ShellConfig::setStoreBase(QStringLiteral("http://127.0.0.1:%1").arg(s_emulator->port(QStringLiteral("store"))));
    auto *camera = LQVyrSDKWrapper::shareInstance();
    // Read, changed and written back, so that settings other than the hosts and the port keep
    // their values.
    auto settings = camera->settings();
    settings.hosts = {QStringLiteral("127.0.0.1")};
    settings.port = s_emulator->port(QStringLiteral("camera_discovery"));
    camera->setSettings(settings);
    // A fixed status keeps the outcome independent of the network of the machine that runs the
    // tests.
    platform::Reachability::shared().setStatusForTesting(platform::Reachability::Status::ViaWiFi);
    platform::HttpClient::shared().clearCookies();
    platform::UserDefaults::standard().clear();
    platform::Keychain::deleteAll(Preference::kLoginServiceName);
    Preference::defaultPreference().clearPreference();
    // Stopped before the directories are removed, so the service is not running while its
    // surroundings disappear.
    HSDatabase::stopService();
    QDir(platform::Sandbox::libraryCaches()).removeRecursively();
    QDir(platform::Sandbox::documents()).removeRecursively();
    DateClock::reset();
}

void ShellFixture::TearDown()
{
    // Index -1 matches no button position, so the alert closes without a choice being made.
    for (auto *alert : platform::AlertView::visibleAlerts())
        alert->dismissWithClickedButtonIndex(-1, false);
    platform::StatusHUD::dismiss();
    if (m_app) {
        // The window is fetched while the app still exists, then the app is deleted before it.
        // Clearing m_app lets TearDown run twice on one fixture, as happens in a test that calls
        // it from its own loop.
        auto *window = m_app->window();
        delete m_app;
        delete window;
        m_app = nullptr;
    }
    LQVyrSDKWrapper::shareInstance()->logout();
    LQHttpDownload::resetHooks();
    HSDatabase::stopService();
    DateClock::reset();
    ServiceConfig::setMainBase({});
    ServiceConfig::setLiveBase({});
}

AppDelegate *ShellFixture::launch()
{
    // The fixture keeps the pointer and TearDown deletes it, so a test must not delete the app.
    // Launch once between SetUp and TearDown, because a second call overwrites m_app.
    AppStartup::Options options;
    options.screen = platform::PhoneWindow::kDefaultSize;
    m_app = AppStartup::launch(options);
    return m_app;
}

void ShellFixture::storeSession(const QString &phone, const QString &password, bool withRecords)
{
    auto &defaults = platform::UserDefaults::standard();
    // Storing the running build's version makes the data look as if this same build had written
    // it.
    defaults.setString(AppDelegate::kVersionKey, ShellConfig::buildVersion());
    defaults.setBool(AppDelegate::kAutomaticLoginKey, true);
    defaults.setString(Preference::kLoginUserNameKey, phone);
    platform::Keychain::setPassword(Preference::kLoginServiceName, phone, password);
    Preference::defaultPreference().clearPreference();
    if (!withRecords)
        return;
    // The previous session's archives, as a login left them.
    defaults.setString(Preference::kUserIdKey, userIdOf(phone));
    // This is a reference to the shared user, so it is blanked first to keep fields set by an
    // earlier test out of the archive.
    auto &user = UserModel::currUser();
    user = UserModel{};
    user.nick = QStringLiteral("陈晓燕");
    user.stuSchoolAdrIdList = {SchoolAddress{QStringLiteral("1"), QStringLiteral("星光幼儿园"), QStringLiteral("1"), phone}};
    // A failed ASSERT leaves only this helper; the calling test goes on unless it checks for fatal
    // failures itself.
    ASSERT_TRUE(UserModel::saveMyself());
    ASSERT_TRUE(platform::Archiver::archiveList(
        QList<ClassModel>{{QStringLiteral("1"), QStringLiteral("小一班"), QStringLiteral("0"), userIdOf(phone)}},
        ClassModel::archivePath()));
}

bool ShellFixture::admin(const QString &pathAndQuery)
{
    // The path goes in with the last arg(), so percent escapes in it cannot be taken for place
    // markers.
    const QUrl url(QStringLiteral("http://127.0.0.1:%1%2").arg(s_emulator->port(QStringLiteral("admin"))).arg(pathAndQuery));
    // -1 means no answer yet and ends the wait as soon as it changes. After five seconds without
    // an answer it is still -1, which the range check below turns into false.
    int status = -1;
    platform::HttpClient::shared().postRaw(url, {}, "text/plain", nullptr,
                                           [&status](const platform::HttpResponse &response) { status = response.httpStatus; });
    (void)QTest::qWaitFor([&] { return status >= 0; }, 5000);
    return status >= 200 && status < 300;
}

int ShellFixture::sendPush(const QString &alias, const QJsonObject &payload, const QString &key)
{
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/push/send").arg(s_emulator->port(QStringLiteral("push"))));
    // The key names the field that selects the receivers: with "tag" the body carries "tag" in
    // place of "alias".
    const auto body = QJsonDocument(QJsonObject{{key, alias}, {QStringLiteral("payload"), payload}}).toJson();
    int delivered = -1;
    platform::HttpClient::shared().postRaw(url, body, "application/json", nullptr,
                                           [&delivered](const platform::HttpResponse &response) {
        // A reply without a readable count becomes 0, which ends the wait. A result of -1
        // therefore means that no response arrived in time, while 0 means that no delivery was
        // reported.
        delivered = QJsonDocument::fromJson(response.body).object().value(QStringLiteral("delivered")).toInt(0);
    });
    (void)QTest::qWaitFor([&] { return delivered >= 0; }, 5000);
    return delivered;
}

QString ShellFixture::rootClass(AppDelegate *app)
{
    auto *root = app->window()->rootViewController();
    if (!root)
        return {};
    if (!root->objectName().isEmpty())
        return root->objectName();
    return QString::fromLatin1(root->metaObject()->className());
}

QString ShellFixture::userIdOf(const QString &phone)
{
    // Phones other than the two demo ones give an empty id, which storeSession would then write
    // into its records.
    return phone == kDirector ? QStringLiteral("1") : phone == kTeacher ? QStringLiteral("2") : QString();
}

QString ShellFixture::hudText()
{
    // No HUD and a hidden HUD both give an empty string, so a test cannot tell them apart by this
    // value.
    auto *hud = platform::StatusHUD::current();
    return hud && platform::StatusHUD::isVisible() ? hud->labelText() : QString();
}
