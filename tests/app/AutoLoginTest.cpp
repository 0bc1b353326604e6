// Root choice, automatic login, sign-out and the forced logout, against the emulator.
#include "ShellFixture.h"

#include "account/AccountScreens.h"
#include "account/LQNewLoginViewController.h"
#include "app/GuideViewController.h"
#include "app/ShellConfig.h"
#include "ui/ShellSignIn.h"
#include "app/TabbarViewController.h"
#include "app/VersionCheck.h"
#include "camera/LQVyrSDKWrapper.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kits/push/GatewayPushKit.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/AlertView.h"
#include "service/AddressModel.h"
#include "service/LQHttpDownload.h"
#include "service/Preference.h"
#include "service/ServiceConfig.h"
#include "service/StudentModel.h"
#include "store/HSConnection.h"
#include "store/HSDatabase.h"
#include "support/TcpProxy.h"
#include "support/Wait.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

class AutoLoginTest : public ShellFixture
{
protected:
    // The teacher's stored sign-in, and the app started on it: null unless
    // the automatic login reached the school server's answer.
    AppDelegate *launchSignedIn()
    {
        storeSession(kTeacher, kPassword);
        bool loginPosted = false;
        QObject observer;
        platform::NotificationCenter::defaultCenter().addObserver(&observer, AppDelegate::kLoginChangeNotification,
                                                                  [&](const platform::Notification &) { loginPosted = true; });
        auto *app = launch();
        EXPECT_SOON(loginPosted, 5000);
        return loginPosted ? app : nullptr;
    }
};

const QStringList kSwitches{AppDelegate::kAutomaticLoginKey, AppDelegate::kMessageNoDisturbKey,
                            AppDelegate::kAllowPushMessageKey, AppDelegate::kAlertWhenPlayVideoInWifiKey,
                            AppDelegate::kPlayTeacherMessageSoundKey, AppDelegate::kKindOfAlertSoundKey,
                            AppDelegate::kAllowVibrateKey};

QString storedPassword(const QString &phone)
{
    return platform::Keychain::password(Preference::kLoginServiceName, phone).value_or(QStringLiteral("<none>"));
}

QString defaultDatabase()
{
    const auto db = HSDatabase::dataBaseWithName();
    return db ? db->hs_databaseName() : QString();
}

bool hasCookies(const QString &base)
{
    return !platform::HttpClient::shared().cookieHeader(QUrl(base + QStringLiteral("/x"))).isEmpty();
}

// What the caches hold besides the advert (which the next fetch replaces),
// pictures by address and the analytics log: after a sign-out, nothing.
QStringList userFilesInCaches()
{
    QStringList left;
    const QDir caches(platform::Sandbox::libraryCaches());
    for (QDirIterator it(caches.path(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const auto path = caches.relativeFilePath(it.next());
        if (!path.startsWith(QLatin1String("StartAdvert")) && !path.startsWith(QLatin1String("ImageCache/"))
            && path != QLatin1String("analytics.log"))
            left.append(path);
    }
    return left;
}

} // namespace

TEST_F(AutoLoginTest, RootChoiceFollowsBuildAndAutomaticLogin)
{
    struct Case
    {
        const char *name;
        bool sameBuild;
        bool automatic;
        QString root;
        bool signsIn;
    };
    const Case cases[] = {
        // A first start shows the guide even with a stored password, and signs nothing in.
        {"first start", false, true, QStringLiteral("GuideViewController"), false},
        {"same build, no automatic login", true, false, AppDelegate::kLoginScreenClass, false},
        // Last: the follow-ups of its sign-in may still reach the server after the case.
        {"same build, automatic login", true, true, QStringLiteral("TabbarViewController"), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        auto &defaults = platform::UserDefaults::standard();
        storeSession(kTeacher, kPassword, false);
        defaults.setString(AppDelegate::kVersionKey, c.sameBuild ? ShellConfig::buildVersion() : QString());
        if (!c.sameBuild)
            defaults.remove(AppDelegate::kVersionKey);
        defaults.setBool(AppDelegate::kAutomaticLoginKey, c.automatic);
        defaults.setBool(AppDelegate::kMessageNoDisturbKey, true);
        const auto servedBefore = s_emulator->servedRequests().size();
        auto *app = launch();
        // The tab bar is the root before any reply arrives.
        EXPECT_EQ(rootClass(app), c.root);
        const auto sent = [&] { return s_emulator->servedRequests().mid(servedBefore).join(QLatin1Char(',')); };
        if (c.signsIn) {
            EXPECT_SOON(sent().contains(LQHttpDownload::kLoginAction), 5000);
        } else {
            // Nothing to wait for but time: a sign-in would have gone out at once.
            QTest::qWait(1500);
            EXPECT_EQ(sent(), QString());
        }
        if (!c.sameBuild) {
            EXPECT_EQ(defaults.string(AppDelegate::kVersionKey), ShellConfig::buildVersion());
            for (const auto &key : kSwitches)
                EXPECT_EQ(defaults.boolean(key), std::optional<bool>(key != AppDelegate::kMessageNoDisturbKey)) << key.toStdString();
        }
        TearDown();
    }
}

TEST_F(AutoLoginTest, AtMostFourHundredCachedClipsAreKeptWithoutAsking)
{
    for (const int clips : {400, 401}) {
        SCOPED_TRACE(clips);
        SetUp();
        storeSession(kTeacher, kPassword);
        const auto cache = QDir(platform::Sandbox::libraryCaches()).filePath(QStringLiteral("LQSmall2BigCache"));
        QDir().mkpath(cache);
        for (int i = 0; i < clips; ++i)
            QFile(QDir(cache).filePath(QStringLiteral("clip%1").arg(i))).open(QIODevice::WriteOnly);
        const auto servedBefore = s_emulator->servedRequests().size();
        launch();
        // The version check goes out from the camera-cloud sign-in's success,
        // just before the cache is counted.
        ASSERT_SOON(s_emulator->servedRequests().mid(servedBefore).join(QLatin1Char(',')).contains(VersionCheck::kAction),
                    10000);
        const auto offered = [] {
            auto *alert = platform::AlertView::visibleAlert();
            return alert && alert->tag() == AppDelegate::kCacheAlertTag;
        };
        if (clips > 400) {
            EXPECT_SOON(offered(), 3000);
        } else {
            QTest::qWait(200);
            EXPECT_FALSE(offered());
        }
        EXPECT_EQ(QDir(cache).entryList(QDir::Files).size(), clips);
        TearDown();
    }
}

// Termination cleans the local store up: a write already running on the
// teacher's database from another thread ends first, then the file closes; a
// second clean-up and a store opened again afterwards both work.
TEST_F(AutoLoginTest, TerminationFinishesQueuedWorkAndClosesTheStore)
{
    storeSession(kTeacher, kPassword);
    bool loginPosted = false;
    QObject observer;
    platform::NotificationCenter::defaultCenter().addObserver(&observer, AppDelegate::kLoginChangeNotification,
                                                              [&](const platform::Notification &n) { loginPosted = n.object.toBool(); });
    auto *app = launch();
    ASSERT_SOON(loginPosted, 5000);
    ASSERT_EQ(defaultDatabase(), HSDatabase::userDatabaseName(2));
    auto database = HSDatabase::dataBaseWithName();
    ASSERT_NE(database, nullptr);

    std::atomic<bool> started{false};
    std::atomic<bool> written{false};
    std::thread writer([&] {
        const auto error = database->run([&](HSConnection &connection) {
            started = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            written = connection.execute("create table if not exists termination_probe(v text)")
                && connection.execute("insert into termination_probe(v) values(?)", {QStringLiteral("kept")});
        });
        EXPECT_FALSE(error.has_value());
    });
    while (!started)
        std::this_thread::yield();
    app->applicationWillTerminate();
    EXPECT_TRUE(written) << "termination returned before the queued write ended";
    writer.join();
    EXPECT_EQ(defaultDatabase(), QString::fromLatin1(HSDatabase::kDefaultDatabaseName));
    app->applicationWillTerminate(); // a second clean-up finds nothing open

    // The store opens again, with the write on file.
    const auto again = HSDatabase::dataBaseWithName(HSDatabase::userDatabaseName(2));
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, database);
    QString value;
    ASSERT_FALSE(again->run([&](HSConnection &connection) {
        EXPECT_TRUE(connection.executeScript("select v from termination_probe",
                                             [&](const QStringList &, const QStringList &values) { value = values.value(0); }));
    }));
    EXPECT_EQ(value, QStringLiteral("kept"));
}

TEST_F(AutoLoginTest, SuccessOpensTheUsersDatabaseRegistersPushAndSignsInToTheCameraCloud)
{
    storeSession(kTeacher, kPassword);
    // More than 400 cached clips: the clean-up offer proves the camera-cloud sign-in succeeded.
    const auto cache = QDir(platform::Sandbox::libraryCaches()).filePath(QStringLiteral("LQSmall2BigCache"));
    QDir().mkpath(cache);
    for (int i = 0; i < 401; ++i)
        QFile(QDir(cache).filePath(QStringLiteral("clip%1").arg(i))).open(QIODevice::WriteOnly);
    bool loginPosted = false;
    QObject observer;
    platform::NotificationCenter::defaultCenter().addObserver(&observer, AppDelegate::kLoginChangeNotification,
                                                              [&](const platform::Notification &n) { loginPosted = n.object.toBool(); });
    auto *app = launch();
    ASSERT_EQ(rootClass(app), QStringLiteral("TabbarViewController"));
    ASSERT_SOON(loginPosted, 5000);
    EXPECT_EQ(defaultDatabase(), HSDatabase::userDatabaseName(2));
    EXPECT_EQ(platform::UserDefaults::standard().string(Preference::kUserIdKey), QStringLiteral("2"));
    auto *kit = qobject_cast<platform::GatewayPushKit *>(app->pushKit());
    ASSERT_NE(kit, nullptr);
    EXPECT_SOON(kit->isConnected() && kit->alias() == QStringLiteral("user2"), 5000);
    EXPECT_EQ(kit->tags(), (QSet<QString>{QStringLiteral("school1"), QStringLiteral("class1")}));
    EXPECT_SOON(platform::UserDefaults::standard().string(AppDelegate::kRepiceTypeKey) == QStringLiteral("SCHOOL"), 5000);
    ASSERT_SOON(platform::AlertView::visibleAlert() && platform::AlertView::visibleAlert()->tag() == AppDelegate::kCacheAlertTag, 8000);
    EXPECT_EQ(rootClass(app), QStringLiteral("TabbarViewController"));
    // "立即清理" empties the clip cache.
    platform::AlertView::visibleAlert()->clickButtonAtIndex(1);
    EXPECT_FALSE(QDir(cache).exists());
}

TEST_F(AutoLoginTest, FailuresPutTheLoginScreenBackAndKeepTheCredentials)
{
    struct Case
    {
        const char *name;
        QString password;
        QString injected; // an admin control run before the start
    };
    const Case cases[] = {
        {"wrong password", QStringLiteral("654321"), {}},
        // An emptied password (after a sign-out) is no password: nothing is sent.
        {"empty password", QString(), {}},
        {"server error", kPassword, QStringLiteral("/admin/inject?base=main&action=user_login.action&http=500")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        storeSession(kTeacher, c.password);
        if (!c.injected.isEmpty()) {
            ASSERT_TRUE(admin(c.injected));
        }
        auto *app = launch();
        EXPECT_SOON(rootClass(app) == AppDelegate::kLoginScreenClass, 5000);
        EXPECT_EQ(hudText(), AppDelegate::kAutoLoginFailed);
        EXPECT_EQ(storedPassword(kTeacher), c.password);
        EXPECT_FALSE(app->isLogout());
        TearDown();
    }
}

TEST_F(AutoLoginTest, NewDeviceAnswerSignsOutCompletelyAndSetsTheLogoutFlag)
{
    storeSession(kTeacher, kPassword);
    platform::UserDefaults::standard().setString(AppDelegate::kClassIdKey, QStringLiteral("1"));
    ASSERT_TRUE(admin(QStringLiteral("/admin/inject?base=main&action=user_login.action&status=-410")));
    auto *app = launch();
    ASSERT_SOON(app->isLogout(), 5000);
    EXPECT_EQ(rootClass(app), AppDelegate::kLoginScreenClass);
    EXPECT_EQ(storedPassword(kTeacher), QString());
    EXPECT_FALSE(UserModel::isExistMyself());
    EXPECT_FALSE(ClassModel::restoreClass().has_value());
    EXPECT_FALSE(platform::UserDefaults::standard().contains(AppDelegate::kClassIdKey));
    EXPECT_EQ(platform::UserDefaults::standard().string(Preference::kLoginUserNameKey), kTeacher);
    EXPECT_SOON(hudText() == AppDelegate::kLogoutSucceeded, 5000);
}

TEST_F(AutoLoginTest, CameraCloudFailureClosesTheHalfOpenSession)
{
    storeSession(kTeacher, kPassword);
    auto *camera = LQVyrSDKWrapper::shareInstance();
    auto settings = camera->settings();
    settings.port = 9; // nothing answers there
    camera->setSettings(settings);
    bool loginPosted = false;
    QObject observer;
    platform::NotificationCenter::defaultCenter().addObserver(&observer, AppDelegate::kLoginChangeNotification,
                                                              [&](const platform::Notification &) { loginPosted = true; });
    auto *app = launch();
    ASSERT_SOON(loginPosted, 5000);
    ASSERT_SOON(rootClass(app) == AppDelegate::kLoginScreenClass, 10000);
    EXPECT_EQ(hudText(), AppDelegate::kAutoLoginFailed);
    // The user's database is closed and the sessions' cookies are gone; the credentials stay.
    EXPECT_EQ(defaultDatabase(), QString::fromLatin1(HSDatabase::kDefaultDatabaseName));
    EXPECT_FALSE(hasCookies(ServiceConfig::mainBase()));
    EXPECT_EQ(storedPassword(kTeacher), kPassword);
}

TEST_F(AutoLoginTest, SignOutRunsInOrderAndLeavesNothingOfTheUser)
{
    auto *app = launchSignedIn();
    ASSERT_NE(app, nullptr);
    // The records come in replies of their own; all of them are in before the sign-out.
    ASSERT_SOON(StudentModel::isExistStudent() && UserModel::isExistMyself() && AddressModel::isExistAddress(), 5000);
    ASSERT_TRUE(hasCookies(ServiceConfig::mainBase()));
    platform::UserDefaults::standard().setString(AppDelegate::kClassIdKey, QStringLiteral("1"));
    // The messaging credentials come in a reply of their own, after the records.
    ASSERT_SOON(!Preference::defaultPreference().chatwelliUserId().isEmpty()
                    && platform::Keychain::password(Preference::kChatwelliKeychainService,
                                                    Preference::defaultPreference().chatwelliUserId())
                           .has_value(),
                5000);
    const QString chatName = Preference::defaultPreference().chatwelliUserId();

    // What the login screen finds when it is made: steps 1-8 done, the records not yet deleted.
    struct Seen
    {
        bool made = false;
        QString database;
        QString password;
        bool classIdKept = true;
        bool userRecordThere = false;
        bool tabBarEmptied = false;
    } seen;
    QPointer<TabbarViewController> oldTabs = app->mainViewController();
    s_onLoginScreen = [&] {
        seen.made = true;
        seen.database = defaultDatabase();
        seen.password = storedPassword(kTeacher);
        seen.classIdKept = platform::UserDefaults::standard().contains(AppDelegate::kClassIdKey);
        seen.userRecordThere = UserModel::isExistMyself();
        seen.tabBarEmptied = app->mainViewController() != oldTabs;
    };
    app->logoutService();
    s_onLoginScreen = {};
    ASSERT_TRUE(seen.made);
    EXPECT_EQ(seen.database, QString::fromLatin1(HSDatabase::kDefaultDatabaseName));
    EXPECT_EQ(seen.password, QString());
    EXPECT_FALSE(seen.classIdKept);
    EXPECT_TRUE(seen.userRecordThere);
    EXPECT_TRUE(seen.tabBarEmptied);

    EXPECT_EQ(rootClass(app), AppDelegate::kLoginScreenClass);
    EXPECT_FALSE(UserModel::isExistMyself());
    EXPECT_FALSE(StudentModel::isExistStudent());
    EXPECT_FALSE(AddressModel::isExistAddress());
    EXPECT_FALSE(ClassModel::restoreClass().has_value());
    EXPECT_EQ(platform::UserDefaults::standard().string(Preference::kLoginUserNameKey), kTeacher);
    EXPECT_EQ(platform::Keychain::password(Preference::kChatwelliKeychainService, chatName), std::nullopt);
    EXPECT_SOON(hudText() == AppDelegate::kLogoutSucceeded, 5000);
    EXPECT_SOON(!hasCookies(ServiceConfig::mainBase()) && !hasCookies(ServiceConfig::liveBase()), 5000);

    // Of the user, the caches keep only the advert (which the next fetch
    // replaces) and pictures by address; no record of the user stays.
    const auto left = userFilesInCaches();
    EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char(',')).toStdString();
}

// A reply the sign-in asked for that lands after the sign-out is dropped:
// it writes nothing of the signed-out user back (records, chat credentials).
class LateSignInReplyTest : public ShellFixture, public ::testing::WithParamInterface<const char *>
{
};

TEST_P(LateSignInReplyTest, ReplyAfterSignOutLeavesNothingOfTheUser)
{
    const QByteArray action(GetParam());
    // The school server's replies pass through a relay that keeps this one out.
    TcpProxy proxy(s_emulator->port(QStringLiteral("main")));
    ASSERT_TRUE(proxy.start());
    ServiceConfig::setMainBase(QStringLiteral("http://127.0.0.1:%1/OrbitCampus").arg(proxy.port()));
    proxy.holdRepliesTo(action);
    int late = 0;
    QObject::connect(&platform::HttpClient::shared(), &platform::HttpClient::requestFinished, &proxy,
                     [&](const QUrl &url) {
                         if (url.path().endsWith(QLatin1Char('/') + QString::fromLatin1(action)))
                             ++late;
                     });
    storeSession(kTeacher, kPassword);
    auto *app = launch();
    ASSERT_SOON(proxy.heldReplies() >= 1, 8000);
    const int held = proxy.heldReplies();

    app->logoutService();
    ASSERT_SOON(hudText() == AppDelegate::kLogoutSucceeded, 5000);
    ASSERT_TRUE(userFilesInCaches().isEmpty()) << userFilesInCaches().join(QLatin1Char(',')).toStdString();

    late = 0;
    proxy.release();
    // A reply is finished once its completion has run.
    ASSERT_SOON(late >= held, 5000);
    const auto left = userFilesInCaches();
    EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char(',')).toStdString();
    EXPECT_FALSE(UserModel::isExistMyself());
    EXPECT_FALSE(StudentModel::isExistStudent());
    EXPECT_FALSE(AddressModel::isExistAddress());
    const auto chatName = Preference::defaultPreference().chatwelliUserId();
    EXPECT_EQ(platform::Keychain::password(Preference::kChatwelliKeychainService, chatName), std::nullopt) << chatName.toStdString();
    EXPECT_EQ(rootClass(app), AppDelegate::kLoginScreenClass);
}

INSTANTIATE_TEST_SUITE_P(HeldReplies, LateSignInReplyTest,
                         ::testing::Values("user_getInfo.action", "userStudent_getStudentInfo.action",
                                           "address_findByAddressId.action",
                                           "emchatUser_getEmchatUserAndPassword.action"));

TEST_F(AutoLoginTest, ForcedLogoutOfTheMainBaseEndsOnTheLoginScreen)
{
    auto *app = launchSignedIn();
    ASSERT_NE(app, nullptr);
    ASSERT_TRUE(admin(QStringLiteral("/admin/session/replace?phone=%1&base=main").arg(kTeacher)));
    // The sign-in's own follow-ups may still be out and meet the replaced
    // session first; then they end the session and this reply goes on with
    // its refusal. Either way no data of the replaced session reaches a screen.
    std::optional<qint64> answeredStatus;
    LQHttpDownload::download(QStringLiteral("user_getInfo.action"), {},
                             [&](const QByteArray &, const QJsonDocument &json, const std::optional<platform::Error> &) {
                                 answeredStatus = LQHttpDownload::statusOf(json);
                             });
    ASSERT_SOON(app->isLogout(), 5000);
    EXPECT_EQ(rootClass(app), AppDelegate::kLoginScreenClass);
    EXPECT_TRUE(!answeredStatus || *answeredStatus == LQHttpDownload::kForcedLogoutStatus)
        << "answered with status " << answeredStatus.value_or(0);
    EXPECT_FALSE(hasCookies(ServiceConfig::mainBase()));
    ASSERT_NE(platform::AlertView::visibleAlert(), nullptr);
    EXPECT_EQ(platform::AlertView::visibleAlert()->title(), LQHttpDownload::kForcedLogoutTitle);
}

// The sign-in without the screen (the tour's) runs the sign-in screen's own
// follow-ups, the class and school of the user included.
TEST_F(AutoLoginTest, ShellSignInRunsTheSignInScreensFollowUps)
{
    auto &defaults = platform::UserDefaults::standard();
    defaults.setString(AppDelegate::kVersionKey, ShellConfig::buildVersion());
    defaults.setBool(AppDelegate::kAutomaticLoginKey, false);
    auto *app = launch();
    app->setIsLogout(true);
    auto *before = app->window()->rootViewController();
    std::optional<QString> failure;
    bool finished = false;
    const auto signIn = [&](const QString &password) {
        finished = false;
        ShellSignIn::signIn(kDirector, password, [&](const std::optional<QString> &result) {
            failure = result;
            finished = true;
        });
    };

    // Nothing to run after the login: refused before any request.
    ShellSignIn::setInteractiveCompletion({});
    signIn(kPassword);
    ASSERT_TRUE(finished);
    EXPECT_EQ(failure, std::optional<QString>(ShellSignIn::kNoCompletion));

    installAccountSignIn();
    ASSERT_TRUE(ShellSignIn::hasInteractiveCompletion());
    // A refused password keeps the screen and comes back with the server's message.
    signIn(QStringLiteral("wrong-password"));
    ASSERT_SOON(finished, 5000);
    ASSERT_TRUE(failure.has_value());
    EXPECT_FALSE(failure->isEmpty());
    EXPECT_NE(*failure, ShellSignIn::kNoCompletion);
    EXPECT_EQ(app->window()->rootViewController(), before);
    EXPECT_TRUE(app->isLogout());

    signIn(kPassword);
    ASSERT_SOON(finished, 5000);
    EXPECT_EQ(failure, std::nullopt);
    ASSERT_SOON(rootClass(app) == QStringLiteral("TabbarViewController"), 5000);
    EXPECT_FALSE(app->isLogout());
    EXPECT_EQ(defaults.string(Preference::kUserIdKey), QStringLiteral("1"));
    EXPECT_EQ(defaults.string(AppDelegate::kIsDirectorKey), QStringLiteral("Y"));
    EXPECT_EQ(storedPassword(kDirector), kPassword);
    EXPECT_EQ(defaultDatabase(), HSDatabase::userDatabaseName(1));
    EXPECT_SOON(!defaults.string(AppDelegate::kClassIdKey).isEmpty()
                    && defaults.string(AppDelegate::kClassIdKey) != LQNewLoginViewController::kNoClassId,
                5000);
    EXPECT_SOON(!defaults.string(AppDelegate::kSchoolIdKey).isEmpty(), 5000);
}

// The school server forgot every session (it restarted). Her next requests'
// silent re-login carries no device, and the server wants the device to
// prove itself: she is taken to the sign-in screen with the server's word,
// not left with screens that all fail. Her password there signs her in
// again: the server still knows her phone.
TEST_F(AutoLoginTest, AServerThatForgotHerSessionSendsHerToSignInAgain)
{
    auto *app = launchSignedIn();
    ASSERT_NE(app, nullptr);
    QString error;
    ASSERT_TRUE(s_emulator->restart(&error)) << error.toStdString();
    ServiceConfig::setMainBase(s_emulator->mainBase());
    ServiceConfig::setLiveBase(s_emulator->liveBase());

    // Screens ask at once, as a tab bar's do.
    int answered = 0;
    for (int i = 0; i < 3; ++i)
        LQHttpDownload::download(QStringLiteral("user_getInfo.action"), {},
                                 [&](const QByteArray &, const QJsonDocument &, const std::optional<platform::Error> &) {
                                     ++answered;
                                 });
    ASSERT_SOON(app->isLogout(), 8000);
    EXPECT_EQ(rootClass(app), AppDelegate::kLoginScreenClass);
    // The request whose refusal ended the sign-in stays unanswered; the
    // others hear the refusal.
    EXPECT_SOON(answered >= 2, 5000);
    ASSERT_EQ(platform::AlertView::visibleAlerts().size(), 1);
    auto *alert = platform::AlertView::visibleAlert();
    EXPECT_EQ(alert->title(), LQHttpDownload::kForcedLogoutTitle);
    EXPECT_EQ(alert->message(), QStringLiteral("错误"));
    EXPECT_TRUE(s_emulator->servedRequests().contains(QStringLiteral("user_login.action -1")));
    QTest::mouseClick(alert->buttonAtIndex(0), Qt::LeftButton);
    EXPECT_SOON(platform::AlertView::visibleAlerts().isEmpty(), 3000);

    installAccountSignIn();
    std::optional<std::optional<QString>> signedIn;
    ShellSignIn::signIn(kTeacher, kPassword, [&](const std::optional<QString> &failure) { signedIn = failure; });
    ASSERT_SOON(signedIn.has_value(), 8000);
    EXPECT_EQ(*signedIn, std::nullopt);
    ASSERT_SOON(rootClass(app) == QStringLiteral("TabbarViewController"), 5000);
    EXPECT_FALSE(app->isLogout());
    std::optional<qint64> status;
    LQHttpDownload::download(QStringLiteral("user_getInfo.action"), {},
                             [&](const QByteArray &, const QJsonDocument &json, const std::optional<platform::Error> &) {
                                 status = LQHttpDownload::statusOf(json);
                             });
    ASSERT_SOON(status.has_value(), 5000);
    EXPECT_EQ(*status, 1);
}
