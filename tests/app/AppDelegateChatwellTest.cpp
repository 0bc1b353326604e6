// The delegate's messaging sign-in against the emulator and a private Prosody.
#include "support/ChatServersTest.h"
#include "support/EmulatorProcess.h"
#include "support/ProsodyProcess.h"
#include "support/TcpProxy.h"
#include "support/Wait.h"

#include "app/AppDelegate.h"
#include "platform/foundation/Digest.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kits/im/ImKit.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/PhoneWindow.h"
#include "platform/ui/ProgressHUD.h"
#include "service/LQHttpDownload.h"
#include "service/Preference.h"
#include "service/ServiceConfig.h"

#include <QJsonObject>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Drives a real AppDelegate through messaging sign-in, re-login, sign-out and a dropped
// connection, with chat servers running behind it. The tests reach the delegate mostly by posting
// a school login change or calling it directly, then wait for its own "chatwell.login.change"
// posts, which the fixture collects in m_posts. The block-group, contact-list and cache services
// are replaced by recorders that write to m_calls, so a test can check which ran and in what
// order. The messaging kit, preferences and notification center are shared by the whole process,
// so set-up and tear-down have to put them in order around each test.
const QString kTeacher = QStringLiteral("13800000001");

class AppDelegateChatwellTest : public ChatServersTest
{
protected:
    void SetUp() override
    {
        ChatServersTest::SetUp();
        // A skip or fatal failure in the base set-up returns only from that function, so it has to
        // be checked here before going on without servers.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Stored values outlive a test: a chat password left by an earlier one would satisfy the
        // checks that sign-in stored one.
        platform::UserDefaults::standard().clear();
        Preference::defaultPreference().clearPreference();

        AppDelegate::ChatwellServices services;
        services.getBlockGroup = [this] { m_calls.append(QStringLiteral("blocked groups")); };
        services.fetchClassList = [this] { m_calls.append(QStringLiteral("classes")); };
        services.fetchBuddyList = [this] { m_calls.append(QStringLiteral("buddies")); };
        // Noted with whether messaging was still signed in at that moment.
        services.resetCache = [this] {
            m_calls.append(platform::ImKit::shared().isLoggedIn() ? QStringLiteral("reset, messaging in")
                                                                  : QStringLiteral("reset, messaging out"));
        };
        // The services belong to the class, not to an instance, so they are in place before the
        // delegate exists and its first call already reaches the recorders.
        AppDelegate::setChatwellServices(services);

        m_delegate = std::make_unique<AppDelegate>();
        m_delegate->setWindow(&m_window);
        m_delegate->chatwellApplication({});
        platform::NotificationCenter::defaultCenter().addObserver(
            &m_observer, QStringLiteral("chatwell.login.change"),
            [this](const platform::Notification &n) { m_posts.append(n.object.toBool()); });
    }

    void TearDown() override
    {
        // The observer goes first, so nothing announced during the logoff below is recorded in
        // m_posts.
        platform::NotificationCenter::defaultCenter().removeObserver(&m_observer);
        (void)platform::ImKit::shared().logoff(false);
        m_delegate.reset();
        // The recorders capture this fixture; an empty set replaces them before it is destroyed.
        AppDelegate::setChatwellServices({});
        ChatServersTest::TearDown();
    }

    // Signs in over HTTP only and posts no login change, so each test decides when the delegate
    // hears of it. The password travels as its MD5 hex digest.
    void signInToSchool()
    {
        bool done = false;
        int status = 0;
        LQHttpDownload::download(QStringLiteral("user_login.action"),
                                 {{QStringLiteral("userName"), kTeacher},
                                  {QStringLiteral("password"), platform::md5Hex(QStringLiteral("123456"))},
                                  {QStringLiteral("roleType"), QStringLiteral("2")},
                                  {QStringLiteral("identifyCode"), QStringLiteral("DEVICE-CHAT")},
                                  {QStringLiteral("deviceType"), QStringLiteral("1")}},
                                 [&](const QByteArray &, const QJsonDocument &json, const std::optional<platform::Error> &) {
                                     status = int(LQHttpDownload::statusOf(json));
                                     done = true;
                                 });
        ASSERT_SOON(done, kWaitMs);
        ASSERT_EQ(status, 1);
    }

    // The school login announced, the messaging sign-in through.
    void signInToMessaging()
    {
        signInToSchool();
        platform::NotificationCenter::defaultCenter().post(QStringLiteral("orbitcamps.login.change"), QVariant(true));
        ASSERT_SOON(m_posts.contains(true), kWaitMs);
    }

    // Starts a re-login and returns the text that replaces the progress text on the window's HUD.
    // The HUD must already be there when the call returns. An empty result means there was no HUD
    // or it vanished first, and matches none of the expected outcomes.
    QString reloginOutcome()
    {
        m_delegate->reloginChatwelliServer();
        auto *hud = platform::ProgressHUD::HUDForView(&m_window);
        EXPECT_TRUE(hud);
        if (!hud)
            return {};
        EXPECT_EQ(hud->labelText(), QStringLiteral("正在登录，请稍后..."));
        // The HUD may be deleted while the wait runs events; the guarded pointer then turns null,
        // which also ends the wait.
        QPointer<platform::ProgressHUD> watched(hud);
        EXPECT_SOON(!watched || watched->labelText() != QStringLiteral("正在登录，请稍后..."), kWaitMs);
        return watched ? watched->labelText() : QString();
    }

    platform::PhoneWindow m_window;
    std::unique_ptr<AppDelegate> m_delegate;
    QObject m_observer;
    QList<bool> m_posts;
    QStringList m_calls;
};

} // namespace

TEST_F(AppDelegateChatwellTest, SignsInWhenTheSchoolLoginIsAnnounced)
{
    signInToSchool();
    // A login change that says "signed out" starts nothing.
    platform::NotificationCenter::defaultCenter().post(QStringLiteral("orbitcamps.login.change"), QVariant(false));
    EXPECT_TRUE(m_calls.isEmpty());

    // Both values are set to the opposite of what is expected later, so the checks below prove
    // that the sign-in reset them.
    m_delegate->setIsLoginFromOtherDevice(true);
    m_delegate->setConnectionState(1);
    platform::NotificationCenter::defaultCenter().post(QStringLiteral("orbitcamps.login.change"), QVariant(true));
    ASSERT_SOON(m_posts.contains(true), kWaitMs);

    auto &kit = platform::ImKit::shared();
    EXPECT_TRUE(kit.isLoggedIn());
    auto &preference = Preference::defaultPreference();
    EXPECT_EQ(preference.chatwelliUserId(), kit.loginInfo().value(QStringLiteral("username")).toString());
    EXPECT_FALSE(preference.chatwelliPassword().isEmpty());
    EXPECT_FALSE(m_delegate->isLoginFromOtherDevice());
    EXPECT_EQ(m_delegate->connectionState(), 0u);
    EXPECT_EQ(m_calls, (QStringList{QStringLiteral("blocked groups"), QStringLiteral("classes"), QStringLiteral("buddies")}));
    // Exactly one entry: the earlier "signed out" change was not announced either.
    EXPECT_EQ(m_posts, QList<bool>{true});
}

// The contact cache is emptied at sign-out after the record databases close
// and before messaging signs off, so nothing of this user reaches the next.
TEST_F(AppDelegateChatwellTest, SignOutResetsTheContactCacheBeforeMessagingSignsOff)
{
    signInToSchool();
    platform::NotificationCenter::defaultCenter().post(QStringLiteral("orbitcamps.login.change"), QVariant(true));
    ASSERT_SOON(platform::ImKit::shared().isLoggedIn(), kWaitMs);
    // Drops the sign-in's entries, leaving only what the sign-out calls.
    m_calls.clear();
    m_delegate->logoutService();
    // Checked without waiting: the reset has to run before logoutService returns, while the kit
    // still reports signed in. The sign-off itself may finish later.
    EXPECT_EQ(m_calls, QStringList{QStringLiteral("reset, messaging in")});
    EXPECT_SOON(!platform::ImKit::shared().isLoggedIn(), kWaitMs);
}

TEST_F(AppDelegateChatwellTest, ReloginShowsTheTextOfItsOutcome)
{
    signInToMessaging();
    auto &preference = Preference::defaultPreference();
    const QString password = preference.chatwelliPassword();
    // Listening on port 0 yields a free port; closing it again leaves a number where a connection
    // is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const int closedPort = closed.serverPort();
    closed.close();

    // The order matters, because each case keeps the state of the one before. The third restores
    // the password the second spoiled, so only the port is wrong. The fourth still has the closed
    // port, yet must report the missing network instead of an unreachable server.
    const struct {
        const char *name;
        std::function<void()> arrange;
        QString text;
    } cases[] = {
        {"signed in again", [] {}, QStringLiteral("登录成功")},
        {"password no longer valid", [&] { preference.setChatwelliPassword(QStringLiteral("not-it")); },
         QStringLiteral("鉴权失败")},
        {"server gone",
         [&] {
             preference.setChatwelliPassword(password);
             auto server = platform::ImKit::shared().server();
             server.port = closedPort;
             platform::ImKit::shared().setServer(server);
         },
         QStringLiteral("无法连接服务器")},
        {"no network",
         [] { platform::Reachability::shared().setStatusForTesting(platform::Reachability::Status::NotReachable); },
         QStringLiteral("网络不可用")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        // Set before every case, so a cleared flag can only come from this re-login: success
        // clears it, failure leaves it.
        m_delegate->setIsLoginFromOtherDevice(true);
        m_posts.clear();
        EXPECT_EQ(reloginOutcome(), c.text);
        const bool succeeded = c.text == QStringLiteral("登录成功");
        EXPECT_EQ(m_delegate->isLoginFromOtherDevice(), !succeeded);
        if (succeeded)
            EXPECT_EQ(m_posts, QList<bool>{true});
        else
            EXPECT_TRUE(m_posts.isEmpty());
    }
    // Reachability is shared by the process, so later tests would otherwise start without a
    // network.
    platform::Reachability::shared().setStatusForTesting(platform::Reachability::Status::ViaWiFi);
    // A re-login neither loads the blocked groups nor the contact lists again.
    EXPECT_EQ(m_calls.count(QStringLiteral("classes")), 1);
}

TEST_F(AppDelegateChatwellTest, LogoffAnnouncesSignedOutAlsoWhenAlreadyOut)
{
    signInToMessaging();
    m_posts.clear();
    m_delegate->logoutChatwelli();
    ASSERT_SOON(!m_posts.isEmpty(), kWaitMs);
    EXPECT_EQ(m_posts, QList<bool>{false});
    EXPECT_FALSE(platform::ImKit::shared().isLoggedIn());

    // Not signed in any more: the kit answers 1002, which still counts as signed out.
    m_delegate->logoutChatwelli();
    // The list is not cleared in between, so the second sign-out shows as a second entry.
    ASSERT_SOON(m_posts.size() == 2, kWaitMs);
    EXPECT_EQ(m_posts.last(), false);
}

TEST_F(AppDelegateChatwellTest, ConnectionStateFollowsTheKit)
{
    // The relay stands between the kit and Prosody, so the connection can be broken while the
    // server keeps running. The kit must be pointed at it before signing in, or the cut would not
    // touch its connection.
    TcpProxy relay(prosody().port());
    ASSERT_TRUE(relay.start());
    auto server = platform::ImKit::shared().server();
    server.port = relay.port();
    platform::ImKit::shared().setServer(server);
    signInToMessaging();
    relay.cut();
    ASSERT_SOON(m_delegate->connectionState() == 1u, kWaitMs);
    relay.resume();
    // The test makes no sign-in call of its own here, so the return to 0 has to come from an
    // automatic reconnect, which gets twice the usual wait.
    ASSERT_SOON(m_delegate->connectionState() == 0u, 2 * kWaitMs);
}
