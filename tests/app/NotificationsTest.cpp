// In-app messages and remote notifications through the emulator's push gateway.
#include "ShellFixture.h"

#include "app/OrbitCampusViewController.h"
#include "app/TabbarViewController.h"
#include "notices/LQGetInformNum.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kits/push/GatewayPushKit.h"
#include "platform/media/SystemSound.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/AlertView.h"
#include "ui/CommonViewController.h"
#include "ui/THCWebViewController.h"
#include "platform/ui/WebView.h"
#include "service/LQHttpDownload.h"
#include "service/ServiceConfig.h"
#include "platform/foundation/Digest.h"
#include "platform/net/HttpClient.h"

#include <QSignalSpy>
#include <QTest>
#include "support/Wait.h"

#include <QLabel>
#include <QUrlQuery>

#include <httplib.h>

#include <functional>
#include <optional>

namespace {

class NotificationsTest : public ShellFixture
{
protected:
    // Signed in automatically as the teacher, with the push stream registered.
    AppDelegate *signedIn()
    {
        storeSession(kTeacher, kPassword);
        auto *app = launch();
        auto *kit = qobject_cast<platform::GatewayPushKit *>(app->pushKit());
        EXPECT_SOON(kit && kit->isConnected() && kit->alias() == QStringLiteral("user2"), 8000);
        return app;
    }

    static QJsonObject remote(const QString &type, const QString &noticeId, const QString &text = QStringLiteral("通知内容"))
    {
        return {{QStringLiteral("aps"), QJsonObject{{QStringLiteral("alert"), text}}},
                {QStringLiteral("type"), type},
                {QStringLiteral("noticeId"), noticeId}};
    }

    // Signed in as above: her push kit, and in `classTag` a class tag it listens to.
    platform::GatewayPushKit *signedInKit(QString *classTag)
    {
        auto *kit = qobject_cast<platform::GatewayPushKit *>(signedIn()->pushKit());
        if (!kit)
            return nullptr;
        for (const auto &tag : kit->tags()) {
            if (tag.startsWith(QStringLiteral("class")))
                *classTag = tag;
        }
        return kit;
    }

    // The status the school server answers the app's next request with,
    // after any silent re-login it needed; 0 for none in time.
    static qint64 nextRequestStatus()
    {
        std::optional<qint64> answered;
        LQHttpDownload::download(QStringLiteral("user_getInfo.action"), {},
                                 [&](const QByteArray &, const QJsonDocument &json,
                                     const std::optional<platform::Error> &) {
                                     answered = LQHttpDownload::statusOf(json);
                                 });
        return QTest::qWaitFor([&] { return answered.has_value(); }, 5000) ? *answered : 0;
    }

    // The teacher signs in on another phone, which proves itself with an SMS
    // code as a new device does: the sign-in is that phone's now.
    static void signInOnAnotherPhone()
    {
        httplib::Client school("127.0.0.1", s_emulator->port(QStringLiteral("main")));
        httplib::Headers cookie;
        const auto post = [&](const std::string &action, const httplib::Params &form) {
            const auto reply = school.Post(("/OrbitCampus/" + action).c_str(), cookie, form);
            if (!reply)
                return 0;
            if (const auto set = reply->get_header_value("Set-Cookie"); !set.empty())
                cookie = {{"Cookie", set.substr(0, set.find(';'))}};
            return QJsonDocument::fromJson(QByteArray::fromStdString(reply->body)).object().value(QStringLiteral("status")).toInt();
        };
        const auto phone = kTeacher.toStdString();
        const std::string device = "ANOTHER-PHONE";
        const auto login = post("user_login.action", {{"userName", phone},
                                                      {"password", platform::md5Hex(kPassword).toStdString()},
                                                      {"roleType", "2"},
                                                      {"identifyCode", device},
                                                      {"deviceType", "1"}});
        if (login == 1)
            return; // a phone the server knows already
        ASSERT_EQ(login, -410);
        ASSERT_EQ(post("user_getUserCheckCode.action", {{"userName", phone}, {"type", "3"}, {"roleType", "2"}}), 1);
        httplib::Client admin("127.0.0.1", s_emulator->port(QStringLiteral("admin")));
        const auto sms = admin.Get(("/admin/sms?phone=" + phone).c_str());
        ASSERT_TRUE(sms && sms->status == 200);
        const auto code = QJsonDocument::fromJson(QByteArray::fromStdString(sms->body)).object().value(QStringLiteral("code"));
        ASSERT_EQ(post("user_isUserCheckCodeCorrect.action", {{"userName", phone},
                                                              {"checkCode", code.toString().toStdString()},
                                                              {"identifyCode", device},
                                                              {"deviceType", "1"}}),
                  1);
    }

    // The screen presented over the tab bar, if any (inside its navigation controller).
    static platform::ViewController *presentedRoot(AppDelegate *app)
    {
        auto *nav = qobject_cast<platform::NavigationController *>(app->mainViewController()->presentedViewController());
        return nav ? nav->topViewController() : nullptr;
    }
};

} // namespace

TEST_F(NotificationsTest, InAppMessageRaisesItsCounterAndTheHomeBadge)
{
    auto *app = signedIn();
    auto *home = app->mainViewController()->schoolVC();
    ASSERT_NE(home, nullptr);
    ASSERT_GE(sendPush(QStringLiteral("user2"), {{QStringLiteral("content"), QStringLiteral("7")}}), 1);
    ASSERT_SOON(LQGetInformNum::getInformNumWith(QStringLiteral("7")) == 1, 5000);
    EXPECT_TRUE(home->badgeAt(5)->isVisibleTo(home));
    EXPECT_EQ(home->badgeAt(5)->text(), QStringLiteral("1"));
    // Attendance pushes are counted but shown on no tile.
    ASSERT_GE(sendPush(QStringLiteral("user2"), {{QStringLiteral("content"), QStringLiteral("6")}}), 1);
    ASSERT_SOON(LQGetInformNum::getInformNumWith(QStringLiteral("2")) == 1, 5000);
    for (const int tile : {0, 3, 4, 7})
        EXPECT_FALSE(home->badgeAt(tile)->isVisibleTo(home)) << tile;
}

// Sign-out takes the teacher's alias and tags off the device: their
// notices no longer reach the login screen.
TEST_F(NotificationsTest, SignOutStopsThePushesOfTheSignedOutTeacher)
{
    auto *app = signedIn();
    auto *kit = qobject_cast<platform::GatewayPushKit *>(app->pushKit());
    ASSERT_NE(kit, nullptr);
    const auto tags = kit->tags().values();
    ASSERT_FALSE(tags.isEmpty());
    const QJsonObject message{{QStringLiteral("content"), QStringLiteral("7")}};
    ASSERT_GE(sendPush(QStringLiteral("user2"), message), 1);
    ASSERT_GE(sendPush(tags.first(), message, QStringLiteral("tag")), 1);

    app->logoutService();
    EXPECT_TRUE(kit->alias().isEmpty());
    EXPECT_TRUE(kit->tags().isEmpty());
    EXPECT_SOON(sendPush(QStringLiteral("user2"), message) == 0, 5000);
    for (const auto &tag : tags)
        EXPECT_EQ(sendPush(tag, message, QStringLiteral("tag")), 0) << tag.toStdString();
}

TEST_F(NotificationsTest, RemoteNotificationAlertOpensTheScreenOfItsType)
{
    struct Case
    {
        const char *name;
        QString type;
        bool director;
        int buttons;
        QString opens; // empty: nothing
    };
    const Case cases[] = {
        {"system notice", QStringLiteral("1"), false, 2, QStringLiteral("THCWebViewController")},
        {"pupil's leave", QStringLiteral("14"), false, 2, QStringLiteral("BabyAttendanceViewController")},
        {"teacher's leave", QStringLiteral("15"), false, 2, QStringLiteral("TeacherAttendanceViewController")},
        {"school affair, teacher", QStringLiteral("11"), false, 2, QStringLiteral("ClassNoticeViewController")},
        {"school affair, director", QStringLiteral("11"), true, 1, {}},
        {"attendance", QStringLiteral("2"), false, 1, {}},
    };
    // The notice's web page and the pupils' leave list are the real screens,
    // loading from the emulator; the others stand in.
    s_realScreens = {QStringLiteral("THCWebViewController"), QStringLiteral("BabyAttendanceViewController")};
    auto *app = signedIn();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        s_made.clear();
        platform::UserDefaults::standard().setString(AppDelegate::kIsDirectorKey, c.director ? QStringLiteral("Y") : QStringLiteral("N"));
        LQGetInformNum::setInformNumWith(c.type);
        auto *kit = app->pushKit();
        kit->setApplicationIconBadgeNumber(5);
        const int vibrations = platform::SystemSound::playCount(platform::SystemSound::kVibrate);
        ASSERT_GE(sendPush(QStringLiteral("user2"), remote(c.type, QStringLiteral("42"))), 1);
        ASSERT_SOON(platform::AlertView::visibleAlert() != nullptr, 5000);
        auto *alert = platform::AlertView::visibleAlert();
        EXPECT_EQ(alert->tag(), AppDelegate::kPushAlertTag);
        EXPECT_EQ(alert->firstOtherButtonIndex() < 0 ? 1 : 2, c.buttons);
        EXPECT_EQ(platform::SystemSound::playCount(platform::SystemSound::kVibrate), vibrations + 1);
        // Types without details lower the icon badge on arrival.
        EXPECT_EQ(kit->applicationIconBadgeNumber(), c.buttons == 1 ? 4 : 5);
        alert->clickButtonAtIndex(0);
        if (c.opens.isEmpty()) {
            QTest::qWait(50);
            EXPECT_EQ(app->mainViewController()->presentedViewController(), nullptr);
        } else {
            ASSERT_SOON(presentedRoot(app) != nullptr, 3000);
            ASSERT_FALSE(s_made.isEmpty());
            EXPECT_EQ(s_made.last().className, c.opens);
            EXPECT_TRUE(s_made.last().arguments.value(QStringLiteral("isDismiss")).toBool());
            auto *shown = presentedRoot(app);
            if (s_realScreens.contains(c.opens)) {
                EXPECT_EQ(QString::fromLatin1(shown->metaObject()->className()), c.opens);
            }
            // A click on its back item dismisses what was presented (the
            // notice's page once it has loaded).
            if (auto *screen = qobject_cast<CommonViewController *>(shown)) {
                EXPECT_TRUE(screen->isDismiss());
            }
            if (auto *page = qobject_cast<THCWebViewController *>(shown)) {
                QSignalSpy loaded(page->webView(), &platform::WebView::loadFinished);
                ASSERT_TRUE(loaded.count() > 0 || loaded.wait(20000));
            }
            const auto items = shown->navigationItem()->leftBarButtonItems();
            ASSERT_FALSE(items.isEmpty());
            auto *back = items.first()->customView();
            ASSERT_NE(back, nullptr);
            ASSERT_SOON(back->isVisible(), 3000);
            QTest::mouseClick(back, Qt::LeftButton, {}, back->rect().center());
            EXPECT_SOON(app->mainViewController()->presentedViewController() == nullptr, 3000);
        }
        if (c.type != QLatin1String("2")) {
            EXPECT_EQ(LQGetInformNum::getInformNumWith(c.type), 0);
        }
    }
}

TEST_F(NotificationsTest, TwoPushesInARowEachOpenTheirOwnNotice)
{
    auto *app = signedIn();
    ASSERT_GE(sendPush(QStringLiteral("user2"), remote(QStringLiteral("1"), QStringLiteral("11"))), 1);
    ASSERT_SOON(platform::AlertView::visibleAlerts().size() == 1, 5000);
    ASSERT_GE(sendPush(QStringLiteral("user2"), remote(QStringLiteral("1"), QStringLiteral("22"))), 1);
    ASSERT_SOON(platform::AlertView::visibleAlerts().size() == 2, 5000);
    const auto alerts = platform::AlertView::visibleAlerts();
    const auto noticeIdOpened = [&] {
        const QUrl url = s_made.last().arguments.value(QStringLiteral("url")).toUrl();
        return QUrlQuery(url).queryItemValue(QStringLiteral("noticeId"));
    };
    s_made.clear();
    alerts.first()->clickButtonAtIndex(0);
    ASSERT_SOON(!s_made.isEmpty(), 3000);
    EXPECT_EQ(noticeIdOpened(), QStringLiteral("11"));
    EXPECT_TRUE(s_made.last().arguments.value(QStringLiteral("url")).toUrl().path().endsWith(
        QStringLiteral("/notice_getNoticeDetail.action")));
    EXPECT_EQ(s_made.last().arguments.value(QStringLiteral("title")).toString(), QStringLiteral("通知详情"));
    app->mainViewController()->dismissViewController(false);
    ASSERT_SOON(app->mainViewController()->presentedViewController() == nullptr, 3000);
    s_made.clear();
    alerts.last()->clickButtonAtIndex(0);
    ASSERT_SOON(!s_made.isEmpty(), 3000);
    EXPECT_EQ(noticeIdOpened(), QStringLiteral("22"));
}

TEST_F(NotificationsTest, MessagingPayloadsAndHostileIdsAreHandledSafely)
{
    auto *app = signedIn();
    const int vibrations = platform::SystemSound::playCount(platform::SystemSound::kVibrate);
    // "f" and "t" together belong to the messaging service: no sound, no alert.
    app->didReceiveRemoteNotification({{QStringLiteral("f"), QStringLiteral("a")}, {QStringLiteral("t"), QStringLiteral("b")},
                                       {QStringLiteral("type"), QStringLiteral("1")}});
    EXPECT_EQ(platform::AlertView::visibleAlert(), nullptr);
    EXPECT_EQ(platform::SystemSound::playCount(platform::SystemSound::kVibrate), vibrations);
    // One of them alone is a school notice; an id with query characters stays one value.
    app->didReceiveRemoteNotification({{QStringLiteral("f"), QStringLiteral("a")},
                                       {QStringLiteral("type"), QStringLiteral("9")},
                                       {QStringLiteral("noticeId"), QStringLiteral("5&schoolId=1#x")},
                                       {QStringLiteral("aps"), QVariantMap{{QStringLiteral("alert"), QStringLiteral("x")}}}});
    ASSERT_NE(platform::AlertView::visibleAlert(), nullptr);
    EXPECT_EQ(platform::SystemSound::playCount(platform::SystemSound::kVibrate), vibrations + 1);
    s_made.clear();
    platform::AlertView::visibleAlert()->clickButtonAtIndex(0);
    ASSERT_SOON(!s_made.isEmpty(), 3000);
    const QUrl url = s_made.last().arguments.value(QStringLiteral("url")).toUrl();
    const QUrlQuery query(url);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("noticeId"), QUrl::FullyDecoded), QStringLiteral("5&schoolId=1#x"));
    EXPECT_FALSE(query.hasQueryItem(QStringLiteral("schoolId")));
    EXPECT_TRUE(url.fragment().isEmpty());
}

TEST_F(NotificationsTest, LeavingTheAppResetsTheBadgeOnlyWithNoUnreadNotices)
{
    auto *app = signedIn();
    auto *kit = qobject_cast<platform::GatewayPushKit *>(app->pushKit());
    ASSERT_NE(kit, nullptr);
    kit->setBadge(3);
    LQGetInformNum::setInformNumWith(QStringLiteral("7"));
    app->applicationDidEnterBackground();
    EXPECT_EQ(kit->badge(), 3);
    LQGetInformNum::resetInformNumWith(QStringLiteral("7"));
    app->applicationDidEnterBackground();
    EXPECT_EQ(kit->badge(), 0);
}

TEST_F(NotificationsTest, LocalNotificationsArePassedOnToChat)
{
    auto *app = launch();
    QVariant received;
    QObject observer;
    platform::NotificationCenter::defaultCenter().addObserver(&observer, AppDelegate::kReceiveLocalNotification,
                                                              [&](const platform::Notification &n) { received = n.object; });
    app->didReceiveLocalNotification(QStringLiteral("message from 家长"));
    EXPECT_EQ(received.toString(), QStringLiteral("message from 家长"));
}

// A teacher's session lapses (it idled out, or the server no longer knows
// it) and her next request signs the app in again behind the scenes: her
// phone keeps its pushes, so a class notice published after that still
// reaches the push kit.
TEST_F(NotificationsTest, PushesOutliveTheSilentReLogin)
{
    QString classTag;
    auto *kit = signedInKit(&classTag);
    ASSERT_NE(kit, nullptr);
    ASSERT_FALSE(classTag.isEmpty());
    const struct
    {
        const char *name;
        std::function<bool()> lapse;
    } ways[] = {
        {"the server answers -500", [] { return s_emulator->injectStatus(QStringLiteral("user_getInfo.action"), -500); }},
        {"the session idled out",
         [this] { return admin(QStringLiteral("/admin/session/expire?phone=%1&base=main").arg(kTeacher)); }},
    };
    int notices = 0;
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        ASSERT_TRUE(way.lapse());
        const auto answered = nextRequestStatus();
        ASSERT_NE(answered, 0);
        EXPECT_NE(answered, LQHttpDownload::kNotLoggedInStatus);
        EXPECT_GE(sendPush(classTag, {{QStringLiteral("content"), QStringLiteral("7")}}, QStringLiteral("tag")), 1);
        ++notices;
        EXPECT_SOON(LQGetInformNum::getInformNumWith(QStringLiteral("7")) == notices, 5000);
        EXPECT_TRUE(kit->isConnected());
    }
}

// She signs in on another phone while this one's session has lapsed (it
// idled out, its silent re-login not yet made): this phone's alias and class
// pushes end there, as they would for a live session. When it comes back and
// signs in again behind the scenes, the sign-in is this phone's again and so
// are its pushes: the app registers them anew, since what the gateway took
// off its stream meanwhile stays off.
TEST_F(NotificationsTest, ASignInElsewhereEndsALapsedPhonesPushesUntilItSignsInAgain)
{
    QString classTag;
    auto *kit = signedInKit(&classTag);
    ASSERT_NE(kit, nullptr);
    ASSERT_FALSE(classTag.isEmpty());
    const QJsonObject notice{{QStringLiteral("content"), QStringLiteral("7")}};
    ASSERT_TRUE(admin(QStringLiteral("/admin/session/expire?phone=%1&base=main").arg(kTeacher)));
    EXPECT_GE(sendPush(classTag, notice, QStringLiteral("tag")), 1) << "an idled-out phone keeps its pushes";
    ASSERT_SOON(LQGetInformNum::getInformNumWith(QStringLiteral("7")) == 1, 5000);

    signInOnAnotherPhone();
    if (HasFatalFailure())
        return;
    EXPECT_EQ(sendPush(QStringLiteral("user2"), notice), 0);
    EXPECT_EQ(sendPush(classTag, notice, QStringLiteral("tag")), 0);

    const auto answered = nextRequestStatus();
    ASSERT_NE(answered, 0);
    EXPECT_NE(answered, LQHttpDownload::kNotLoggedInStatus);
    EXPECT_SOON(sendPush(classTag, notice, QStringLiteral("tag")) >= 1, 5000);
    EXPECT_SOON(LQGetInformNum::getInformNumWith(QStringLiteral("7")) == 2, 5000);
    EXPECT_TRUE(kit->isConnected());
}

// Every way a sign-in ends while she is in the app takes down what was open
// for her: the push alert still up (whose "确定" would open its notice on a
// tab bar nobody shows and zero its counter) and the notice she opened from
// an earlier one. Only what the end itself says stays over the sign-in screen.
TEST_F(NotificationsTest, EveryEndOfTheSignInTakesDownHerAlertsAndScreens)
{
    const QString liveAction = QStringLiteral("sdLive_findByLiveStateOn.action");
    const auto liveRequest = [liveAction] {
        LQHttpDownload::eduDownload(liveAction, {}, [](const QByteArray &, const QJsonDocument &,
                                                       const std::optional<platform::Error> &) {});
    };
    const auto mainRequest = [] {
        LQHttpDownload::download(QStringLiteral("user_getInfo.action"), {},
                                 [](const QByteArray &, const QJsonDocument &, const std::optional<platform::Error> &) {});
    };
    const struct
    {
        const char *name;
        std::function<void(AppDelegate *)> end;
        QString says; // the alert the end leaves, empty for none
    } ways[] = {
        {"she signs out", [](AppDelegate *app) { app->logoutService(); }, {}},
        {"signed in elsewhere, school server",
         [&](AppDelegate *) {
             ASSERT_TRUE(admin(QStringLiteral("/admin/session/replace?phone=%1&base=main").arg(kTeacher)));
             mainRequest();
         },
         LQHttpDownload::kForcedLogoutTitle},
        {"signed in elsewhere, live server",
         [&](AppDelegate *) {
             ASSERT_TRUE(admin(QStringLiteral("/admin/session/replace?phone=%1&base=live").arg(kTeacher)));
             liveRequest();
         },
         LQHttpDownload::kForcedLogoutTitle},
        // Her session is gone with the server's memory; the silent re-login
        // carries no device and is refused.
        {"the school server restarted",
         [&](AppDelegate *) {
             QString error;
             ASSERT_TRUE(s_emulator->restart(&error)) << error.toStdString();
             ServiceConfig::setMainBase(s_emulator->mainBase());
             ServiceConfig::setLiveBase(s_emulator->liveBase());
             mainRequest();
         },
         LQHttpDownload::kForcedLogoutTitle},
        {"silent re-login refused, live server",
         [&](AppDelegate *) {
             ASSERT_TRUE(s_emulator->injectLive(liveAction, QStringLiteral("status"), -500));
             ASSERT_TRUE(s_emulator->injectLive(LQHttpDownload::kLoginAction, QStringLiteral("status"), -4));
             liveRequest();
         },
         LQHttpDownload::kForcedLogoutTitle},
    };
    const auto tap = [](platform::AlertView *alert, int index) {
        QTest::mouseClick(alert->buttonAtIndex(index), Qt::LeftButton);
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        SetUp();
        auto *app = signedIn();
        // Both servers know her before anything ends.
        ASSERT_SOON(!platform::HttpClient::shared().cookieHeader(QUrl(ServiceConfig::liveBase() + QStringLiteral("/x"))).isEmpty(),
                    5000);
        ASSERT_GE(sendPush(QStringLiteral("user2"), remote(QStringLiteral("1"), QStringLiteral("11"))), 1);
        ASSERT_SOON(platform::AlertView::visibleAlert() != nullptr, 5000);
        tap(platform::AlertView::visibleAlert(), 0);
        ASSERT_SOON(presentedRoot(app) != nullptr, 3000);
        QPointer<platform::ViewController> opened = app->mainViewController()->presentedViewController();
        ASSERT_GE(sendPush(QStringLiteral("user2"), remote(QStringLiteral("14"), QStringLiteral("7"), QStringLiteral("李明请假"))), 1);
        ASSERT_SOON(platform::AlertView::visibleAlerts().size() == 1, 5000);
        QPointer<platform::AlertView> pushAlert = platform::AlertView::visibleAlert();

        s_made.clear();
        way.end(app);
        if (HasFatalFailure())
            return;
        ASSERT_SOON(rootClass(app) == AppDelegate::kLoginScreenClass, 8000);
        EXPECT_TRUE(pushAlert.isNull() || !pushAlert->isVisible()) << "the push alert stayed over the sign-in screen";
        EXPECT_TRUE(opened.isNull() || !opened->isVisible()) << "her notice stayed over the sign-in screen";
        if (way.says.isEmpty()) {
            EXPECT_TRUE(platform::AlertView::visibleAlerts().isEmpty());
        } else {
            // Two ends may race (a restarted server also drops the camera
            // cloud, whose failure signs her out first): what the server's
            // end says still comes, and alone.
            EXPECT_SOON(platform::AlertView::visibleAlerts().size() == 1
                            && platform::AlertView::visibleAlert()->title() == way.says,
                        8000);
        }
        EXPECT_SOON(opened.isNull(), 3000);
        for (const auto &made : s_made)
            EXPECT_NE(made.className, QStringLiteral("BabyAttendanceViewController"));
        TearDown();
    }
}
