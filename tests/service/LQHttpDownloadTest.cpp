/*
 * Drives the request entries of LQHttpDownload against a scripted local HTTP server and checks
 * what reaches the callback, what went over the wire and how a sign-in ends. The fixture points
 * both service bases at that server, replaces the logout hooks with a flag and two counters, and
 * stores the credentials a silent re-login needs. Each request fills an Outcome, and a test waits
 * on it while the event loop runs. Network status, bases, hooks and cookies are process-wide, so
 * SetUp and TearDown set or reset them. The very first test needs a status nobody has reported
 * yet, and therefore has to run before the fixture sets one.
 */
#include "support/Wait.h"
#include "ScriptedServer.h"

#include "platform/foundation/Digest.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/AlertView.h"
#include "service/ClassModel.h"
#include "service/LQHttpDownload.h"
#include "service/StudentModel.h"
#include "service/UserModel.h"
#include "service/Preference.h"
#include "service/ServiceConfig.h"

#include <QJsonObject>
#include <QTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

namespace {

using Reply = ScriptedServer::Reply;

// What the callback of one request delivered. `calls` tells a missing answer (0) from a doubled
// one (2); the other fields hold the arguments of the latest call only.
struct Outcome
{
    int calls = 0;
    QByteArray body;
    QJsonDocument json;
    std::optional<platform::Error> error;
};

// Puts the sign-in data into one of three states: a null name removes the name, a null password
// keeps the name but deletes its keychain entry, and otherwise both are stored. The password is
// filed under the name, so the two have to match.
void storeCredentials(const QString &name, const QString &password)
{
    Preference::defaultPreference().clearPreference();
    auto &defaults = platform::UserDefaults::standard();
    if (name.isNull()) {
        defaults.remove(Preference::kLoginUserNameKey);
        return;
    }
    defaults.setString(Preference::kLoginUserNameKey, name);
    if (password.isNull())
        platform::Keychain::deletePassword(Preference::kLoginServiceName, name);
    else
        platform::Keychain::setPassword(Preference::kLoginServiceName, name, password);
}

// An alert stays visible after the case that raised it, and the sign-out test counts visible
// alerts, so leftovers would spoil the next count.
void closeAlerts()
{
    for (auto *alert : platform::AlertView::visibleAlerts())
        alert->dismissWithClickedButtonIndex(0, false);
}

// Runs first in its program: nothing has set the network status yet.
TEST(LQHttpDownloadFirstRequestTest, GoesOutBeforeTheMonitorHasReported)
{
    // The status belongs to the process and cannot be unreported. If another test ran earlier the
    // premise is gone, and the test skips instead of failing.
    if (platform::Reachability::shared().hasReported())
        GTEST_SKIP() << "the network status was already reported in this process";
    ServiceConfig::setMainBase(QStringLiteral("http://127.0.0.1:9/OrbitCampus")); // nobody listens
    std::optional<platform::Error> error;
    LQHttpDownload::download(QStringLiteral("user_getInfo.action"), {},
                             [&](const QByteArray &, const QJsonDocument &, const std::optional<platform::Error> &e) {
                                 error = e;
                             });
    // The offline gate calls back before `download` returns, as the offline test shows. No error
    // at this point therefore means the request was really attempted.
    EXPECT_FALSE(error.has_value()); // not refused before sending
    ASSERT_SOON(error.has_value(), 5000);
    EXPECT_EQ(error->code, 100);
    // Code 100 is shared by the offline refusal and a failed connection; only the text tells them
    // apart. This is the text for a failed connection on the main base.
    EXPECT_EQ(error->domain, QStringLiteral("当前网络不可用，请检查网络设置"));
    ServiceConfig::setMainBase({});
}

// Selects the service a case talks to: Main goes through `download` and the /OrbitCampus base,
// Live through `eduDownload` and the /OrbitCast base.
enum class Base { Main, Live };

// Starts each test with its own server, a reachable network, stored credentials and a signed-in
// state. The hooks write into members of the fixture, so they must be reset in TearDown before the
// fixture is destroyed.
class LQHttpDownloadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ServiceConfig::setMainBase(m_server.base(QStringLiteral("/OrbitCampus")));
        ServiceConfig::setLiveBase(m_server.base(QStringLiteral("/OrbitCast")));
        // TearDown leaves the status as it is, and the multipart test ends with NotReachable.
        // Without this line the requests of a following test would be refused before being sent.
        platform::Reachability::shared().setStatusForTesting(platform::Reachability::Status::ViaWiFi);
        LQHttpDownload::Hooks hooks;
        // The logged-out flag is read and written through this pair of hooks. A test can thus
        // begin in the logged-out state by setting `m_isLogout`, or watch it turn true when the
        // sign-in ends.
        hooks.isLogout = [this] { return m_isLogout; };
        hooks.setIsLogout = [this](bool value) { m_isLogout = value; };
        hooks.showLoginScreen = [this] { ++m_loginScreens; };
        hooks.logoutService = [this] { ++m_signOuts; };
        LQHttpDownload::setHooks(hooks);
        storeCredentials(QStringLiteral("13800000001"), QStringLiteral("123456"));
    }

    void TearDown() override
    {
        closeAlerts();
        LQHttpDownload::resetHooks();
        ServiceConfig::setMainBase({});
        ServiceConfig::setLiveBase({});
        // The client is shared by the whole process, so a session cookie from this test's server
        // could otherwise travel with requests of the next test.
        platform::HttpClient::shared().clearCookies();
    }

    // Starts a request and returns its record without waiting; the callback fills the record
    // later. An offline refusal is the exception, since its record is complete on return. The
    // pointer stays valid until the fixture is destroyed, because no record is removed before
    // that.
    Outcome *request(Base base, const QString &action, const QVariantMap &form = {})
    {
        auto *outcome = &m_outcomes.emplace_back();
        auto finish = [outcome](const QByteArray &body, const QJsonDocument &json,
                                const std::optional<platform::Error> &error) {
            ++outcome->calls;
            outcome->body = body;
            outcome->json = json;
            outcome->error = error;
        };
        if (base == Base::Main)
            LQHttpDownload::download(action, form, finish);
        else
            LQHttpDownload::eduDownload(action, form, finish);
        return outcome;
    }

    // Polls while running the event loop, which lets callbacks on this thread arrive. It returns
    // as soon as the call has come and gives up after 5 seconds, whereas `staysUncalled` has to
    // sit out its full 400 ms to succeed.
    static bool waitForCall(const Outcome *outcome) { return QTest::qWaitFor([outcome] { return outcome->calls > 0; }, 5000); }
    // For outcomes that must not come: the request was answered, and nothing followed.
    static bool staysUncalled(const Outcome *outcome) { return !QTest::qWaitFor([outcome] { return outcome->calls > 0; }, 400); }

    ScriptedServer m_server;
    // A list, because pending callbacks hold pointers to its elements. A vector could move them
    // when a further request is added.
    std::list<Outcome> m_outcomes;
    bool m_isLogout = false;
    // Tallies of the two ways a sign-out surfaces. Tests either reset both to 0 or compare them
    // with a value taken earlier.
    int m_loginScreens = 0;
    int m_signOuts = 0;
};

// Server path of a relative action. The prefixes must match the bases set in SetUp:
// `path(Base::Live, "row3.action")` gives "/OrbitCast/row3.action".
std::string path(Base base, const char *action)
{
    return std::string(base == Base::Main ? "/OrbitCampus/" : "/OrbitCast/") + action;
}

// Runs every row on both bases. A row scripts the server's replies and the starting state, then
// says whether the callback must come and what it must carry. A request that ends the sign-in, or
// cannot be retried for want of a password, gets no callback at all.
TEST_F(LQHttpDownloadTest, FinishTableRowByRow)
{
    const auto statusReply = [](int status) { return Reply{200, "{\"status\":" + std::to_string(status) + "}"}; };
    struct Row
    {
        const char *name;
        Reply first;         // reply to the request itself
        std::optional<Reply> login; // reply to the silent re-login
        // Served from the second hit on the action onwards, which is the repeat after a successful
        // re-login. When empty, the first reply is served again.
        std::optional<Reply> replay;
        // False deletes the keychain entry, so a -500 finds nothing to sign in with again.
        bool storedPassword = true;
        // Starting value of the logged-out flag. With it set, -502 and -500 go straight to the
        // caller, because the end of the sign-in has already been announced.
        bool loggedOut = false;
        // expectations
        bool finishes = true;
        int errorCode = 0;            // 0: no error
        // Expected text in the error's `domain`, which carries the message for the user. The bases
        // word a transport failure differently but agree on "未返回数据".
        const char *mainMessage = nullptr;
        const char *liveMessage = nullptr;
        // 0 can stand for "no JSON" because no row scripts a reply with status 0.
        int expectStatus = 0;         // status of the JSON handed over (0: no JSON)
    };
    // Take "-500, replay answered": the first hit gets -500, the login gets 1, and the second hit
    // gets the body with the nick. The caller sees a single call with status 1 and learns nothing
    // of the -500. If the replay brings -500 again, that one is handed over, which keeps a
    // stubborn server from causing an endless loop.
    const Row rows[] = {
        {"HTTP 500 page is a transport failure", {500, "<html>Internal Server Error</html>", "text/html"}, {}, {},
         true, false, true, 100, "当前网络不可用，请检查网络设置", "服务器正在维护，请稍后重试"},
        {"-502 while not yet logged out", statusReply(-502), {}, {}, true, false, false},
        {"-502 while already logged out", statusReply(-502), {}, {}, true, true, true, 0, nullptr, nullptr, -502},
        {"-500 without a stored password", statusReply(-500), {}, {}, false, false, false},
        {"-500 after a forced logout: no re-login", statusReply(-500), {}, {}, true, true, true, 0, nullptr, nullptr, -500},
        {"-500, login reply not JSON", statusReply(-500), Reply{200, "<html>login</html>", "text/html"}, {}, true,
         false, true, -10001, "未返回数据", "未返回数据"},
        {"-500, replay answered", statusReply(-500), statusReply(1), Reply{200, R"({"status":1,"nick":"李老师"})"}, true,
         false, true, 0, nullptr, nullptr, 1},
        {"-500, replay answers -500 again: no second re-login", statusReply(-500), statusReply(1), statusReply(-500),
         true, false, true, 0, nullptr, nullptr, -500},
        {"any other status reaches the caller", statusReply(-121), {}, {}, true, false, true, 0, nullptr, nullptr, -121},
        {"a body that is not JSON", {200, "plain words", "text/plain"}, {}, {}, true, false, true},
    };
    for (const auto base : {Base::Main, Base::Live}) {
        for (const auto &row : rows) {
            SCOPED_TRACE(std::string(base == Base::Main ? "main: " : "live: ") + row.name);
            // The index gives each row an action of its own, such as row5.action, so the hit count
            // starts from nothing and a count above 1 can only mean the replay.
            const auto action = std::string("row") + std::to_string(&row - rows) + ".action";
            // The handler stays registered after this iteration and captures these copies by
            // value, so it does not depend on the loop's variables.
            auto first = row.first;
            auto replay = row.replay;
            m_server.on(path(base, action.c_str()), [first, replay](const ScriptedServer::Request &, int count) {
                return (count > 1 && replay) ? *replay : first;
            });
            if (row.login)
                m_server.reply(path(base, "user_login.action"), *row.login);
            // The null QString makes `storeCredentials` delete the password; an empty string would
            // be stored as one.
            storeCredentials(QStringLiteral("13800000001"), row.storedPassword ? QStringLiteral("123456") : QString());
            m_isLogout = row.loggedOut;
            // Login requests and sign-out counters accumulate over rows and bases, so each row is
            // measured against the values it started from.
            const int loginsBefore = m_server.count(path(base, "user_login.action"));
            const int screensBefore = m_loginScreens;
            const int signOutsBefore = m_signOuts;

            // The value contains a space and an ampersand. Sent unencoded, the ampersand would end
            // the field early; the loop at the end checks that the value arrived whole.
            auto *outcome = request(base, QString::fromStdString(action), {{QStringLiteral("k"), QStringLiteral("v 1&2")}});
            if (!row.finishes) {
                // Silence proves something only once the server has seen the request; otherwise a
                // slow start would pass for a callback withheld.
                ASSERT_SOON(m_server.count(path(base, action.c_str())) == 1, 5000);
                EXPECT_TRUE(staysUncalled(outcome));
                EXPECT_EQ(m_server.count(path(base, "user_login.action")), loginsBefore);
                // These rows may leave the flag and the counters changed. That is harmless, as the
                // next row sets the flag and takes its starting counts anew.
                continue;
            }
            ASSERT_TRUE(waitForCall(outcome));
            EXPECT_EQ(outcome->calls, 1);
            if (row.errorCode) {
                ASSERT_TRUE(outcome->error.has_value());
                EXPECT_EQ(outcome->error->code, row.errorCode);
                EXPECT_EQ(outcome->error->domain,
                          QString::fromUtf8(base == Base::Main ? row.mainMessage : row.liveMessage));
                // With an error nothing of the reply is handed over, not even the HTML of the 500
                // page.
                EXPECT_TRUE(outcome->body.isEmpty());
                EXPECT_TRUE(outcome->json.isNull());
            } else {
                // No error means only that the exchange worked. "plain words" arrives as the body
                // with a null document, so a caller has to check the JSON as well.
                EXPECT_FALSE(outcome->error.has_value());
                EXPECT_FALSE(outcome->body.isEmpty());
                EXPECT_EQ(LQHttpDownload::statusOf(outcome->json), row.expectStatus);
                EXPECT_EQ(outcome->json.isNull(), row.expectStatus == 0);
            }
            EXPECT_EQ(m_loginScreens, screensBefore);
            EXPECT_EQ(m_signOuts, signOutsBefore);
            if (row.login) {
                // Exactly one, including the row whose replay is refused again.
                EXPECT_EQ(m_server.count(path(base, "user_login.action")), loginsBefore + 1);
            }
        }
    }
    // The form went out percent-encoded, and the re-login sent the name and the digest only.
    bool sawLogin = false;
    // The list covers the whole test, so it holds the first requests, the replays and the
    // re-logins of both bases.
    for (const auto &seen : m_server.requests()) {
        if (seen.path.find("row") != std::string::npos) {
            EXPECT_EQ(seen.form.at("k"), "v 1&2");
            // `rfind` from position 0 tests for a prefix, which allows a charset parameter after
            // the type.
            EXPECT_EQ(seen.contentType.rfind("application/x-www-form-urlencoded", 0), 0u);
        }
        if (seen.path.find("user_login.action") != std::string::npos) {
            sawLogin = true;
            EXPECT_EQ(seen.form.size(), 2u);
            EXPECT_EQ(seen.form.at("userName"), "13800000001");
            EXPECT_EQ(QString::fromStdString(seen.form.at("password")), platform::md5Hex(QStringLiteral("123456")));
        }
    }
    // Without this the login checks above would pass just as well if no login had been sent.
    EXPECT_TRUE(sawLogin);
}

// Her session lapsed while a screen asked for five things at once: all five
// are told "not signed in", and one silent re-login renews the session for
// all of them. A re-login of its own for each went out side by side, each
// carrying the session the one before had just renewed; the server, which
// renews only the session it knows, refused the later ones, and that
// refusal ended her sign-in.
TEST_F(LQHttpDownloadTest, RequestsRefusedTogetherShareOneSilentRelogin)
{
    constexpr int kRequests = 5;
    for (const auto base : {Base::Main, Base::Live}) {
        SCOPED_TRACE(base == Base::Main ? "main" : "live");
        m_isLogout = false;
        // The checks below compare with 0, not with a starting value, so the second base must
        // begin clean.
        m_loginScreens = m_signOuts = 0;
        // The server answers on threads of its own.
        auto renewed = std::make_shared<std::atomic_bool>(false);
        // The five are told together, as a screen's requests are when the
        // session lapsed under them; their replays find it renewed.
        const auto lapsed = path(base, "lapsed.action");
        m_server.on(lapsed, [this, renewed, lapsed](const ScriptedServer::Request &, int count) {
            // Hits 1 to 5 are the original requests and hits 6 to 10 their replays. A replay sent
            // before the renewal would get -500 again and fail the status check below.
            if (count > kRequests)
                return Reply{200, *renewed ? R"({"status":1})" : R"({"status":-500})"};
            // Holds each reply back until all five requests have arrived, so none is refused and
            // renewed ahead of the others. The deadline keeps the handlers from blocking for good
            // if fewer than five are in flight together; raising `kRequests` needs that many
            // parallel requests.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (m_server.count(lapsed) < kRequests && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return Reply{200, R"({"status":-500})"};
        });
        m_server.on(path(base, "user_login.action"), [renewed](const ScriptedServer::Request &, int) {
            // Only the session it knows is renewed; the one renewed a moment ago is gone.
            const bool first = !renewed->exchange(true);
            return Reply{200, first ? R"({"status":1})" : R"({"status":-1,"error":"identifyCode is required"})"};
        });
        const int loginsBefore = m_server.count(path(base, "user_login.action"));
        std::vector<Outcome *> outcomes;
        for (int i = 0; i < kRequests; ++i)
            outcomes.push_back(request(base, QStringLiteral("lapsed.action")));
        // Waiting for one outcome runs the event loop for all of them, so the later waits often
        // end at once.
        for (auto *outcome : outcomes) {
            ASSERT_TRUE(waitForCall(outcome)) << m_server.count(lapsed) << " asked, "
                                              << m_server.count(path(base, "user_login.action")) - loginsBefore
                                              << " re-logins";
            EXPECT_FALSE(outcome->error.has_value());
            // Status 1 comes only from a replay after the renewal, so this also shows that each of
            // the five was sent again.
            EXPECT_EQ(LQHttpDownload::statusOf(outcome->json), 1);
        }
        EXPECT_EQ(m_server.count(path(base, "user_login.action")), loginsBefore + 1);
        EXPECT_EQ(m_loginScreens + m_signOuts, 0) << "she stays signed in";
        EXPECT_FALSE(m_isLogout);
        EXPECT_TRUE(platform::AlertView::visibleAlerts().isEmpty());
    }
}

// Every way the server ends the phone's sign-in takes her to the sign-in
// screen once, with the server's word: a sign-in elsewhere (-502), and a
// silent re-login the server refuses (a new device's check after it forgot
// her session, a password changed elsewhere). Two requests caught by it at
// once end it once; the other, and any later one, hears the refusal.
TEST_F(LQHttpDownloadTest, EveryEndOfTheSignInShowsTheAlertOncePerLogout)
{
    // The alert text follows the status that ended the sign-in: -502 has a long text of its own, a
    // login refused with -1 shows "错误", and one refused with -4 shows "密码错误".
    const struct
    {
        const char *name;
        const char *reply;      // to the request
        const char *login;      // to the silent re-login, if one is made
        int laterStatus;        // what a request sees once she is logged out
        const char *message;
    } ways[] = {
        {"signed in elsewhere", R"({"status":-502})", nullptr, -502,
         "你的账号已在另一台手机上登录。如非本人操作，则密码可能已泄露，建议你重新登录修改密码或联系我们。"},
        {"re-login refused: the device must prove itself", R"({"status":-500})",
         R"({"status":-1,"error":"identifyCode is required"})", -500, "错误"},
        {"re-login refused: the password changed", R"({"status":-500})", R"({"status":-4})", -500, "密码错误"},
    };
    for (const auto &way : ways) {
        for (const auto base : {Base::Main, Base::Live}) {
            SCOPED_TRACE(std::string(way.name) + (base == Base::Main ? ", main" : ", live"));
            m_isLogout = false;
            m_loginScreens = m_signOuts = 0;
            const auto action = std::string("ended") + std::to_string(&way - ways) + ".action";
            // The same reply answers every hit, so both simultaneous requests and the later one
            // are refused alike.
            m_server.reply(path(base, action.c_str()), Reply{200, way.reply});
            if (way.login)
                m_server.reply(path(base, "user_login.action"), Reply{200, way.login});
            auto *first = request(base, QString::fromStdString(action));
            auto *second = request(base, QString::fromStdString(action));
            ASSERT_SOON(m_isLogout, 5000);
            // Which of the two ends the sign-in depends on timing, so only the sum is fixed: one
            // stays at 0 calls and the other hears the refusal once.
            ASSERT_SOON(first->calls + second->calls == 1, 5000) << "the request that ended it stays unanswered";
            // Has to hold before the alert is fetched, since the lines below use the pointer.
            ASSERT_EQ(platform::AlertView::visibleAlerts().size(), 1);
            auto *alert = platform::AlertView::visibleAlert();
            EXPECT_EQ(alert->title(), QStringLiteral("下线通知"));
            EXPECT_EQ(alert->message(), QString::fromUtf8(way.message));
            EXPECT_EQ(alert->numberOfButtons(), 1);
            EXPECT_EQ(alert->buttonTitleAtIndex(0), QStringLiteral("确定"));
            // Main base: a new login screen; live base: the full sign-out.
            EXPECT_EQ(m_loginScreens, base == Base::Main ? 1 : 0);
            EXPECT_EQ(m_signOuts, base == Base::Live ? 1 : 0);

            // Sent in the logged-out state, so no new re-login starts and the server's status
            // comes back as it is.
            auto *later = request(base, QString::fromStdString(action));
            ASSERT_TRUE(waitForCall(later));
            EXPECT_EQ(LQHttpDownload::statusOf(later->json), way.laterStatus);
            // Waiting for the later request gave the event loop more time, and still the request
            // that ended the sign-in has had no callback and no second alert has appeared.
            EXPECT_EQ(first->calls + second->calls, 1);
            EXPECT_EQ(platform::AlertView::visibleAlerts().size(), 1);
            EXPECT_EQ(m_loginScreens + m_signOuts, 1);
            // The next combination again expects exactly one visible alert.
            closeAlerts();
        }
    }
}

TEST_F(LQHttpDownloadTest, OfflineFailsAtOnceAndFullUrlsGoUnchanged)
{
    platform::Reachability::shared().setStatusForTesting(platform::Reachability::Status::NotReachable);
    for (const auto base : {Base::Main, Base::Live}) {
        auto *outcome = request(base, QStringLiteral("user_getInfo.action"));
        ASSERT_EQ(outcome->calls, 1); // before the entry returned
        EXPECT_EQ(outcome->error->code, 100);
        EXPECT_EQ(outcome->error->domain,
                  base == Base::Main ? QStringLiteral("网络错误,请检查是否连接网络") : QStringLiteral("网络未连接,请连接网络"));
    }
    // The refusals came from the gate and not from the server, which has seen nothing.
    EXPECT_TRUE(m_server.requests().empty());

    platform::Reachability::shared().setStatusForTesting(platform::Reachability::Status::ViaWWAN);
    // The path lies outside /OrbitCampus, so the server can answer it only if the address was used
    // as given, without the base in front.
    m_server.reply("/elsewhere/lookup", Reply{200, R"({"status":1})"});
    auto *outcome = request(Base::Main, m_server.base(QStringLiteral("/elsewhere/lookup")));
    ASSERT_TRUE(waitForCall(outcome));
    EXPECT_EQ(LQHttpDownload::statusOf(outcome->json), 1);

    // A server that is not there at all.
    ServiceConfig::setMainBase(QStringLiteral("http://127.0.0.1:9/OrbitCampus"));
    // The status is still ViaWWAN, so the gate lets this through and the failure comes from the
    // connection itself, with the same code 100 but the other text.
    auto *refused = request(Base::Main, QStringLiteral("user_getInfo.action"));
    ASSERT_TRUE(waitForCall(refused));
    EXPECT_EQ(refused->error->code, 100);
    EXPECT_EQ(refused->error->domain, QStringLiteral("当前网络不可用，请检查网络设置"));
}

// `downloadParamImage` takes a full address, sends a multipart form with an optional JPEG, and
// passes on the reply or the client's error without judging it. The cases check the parts the
// server received as well as the single callback.
TEST_F(LQHttpDownloadTest, MultipartVariantSendsTheImageAndAlwaysAnswers)
{
    // The network is known to be down: this entry has no gate.
    platform::Reachability::shared().setStatusForTesting(platform::Reachability::Status::NotReachable);
    // -500 is the status that makes `download` sign in again, so a re-login made here by mistake
    // would show in the login count at the end.
    m_server.reply("/upload/form", Reply{200, R"({"status":-500})"});
    m_server.reply("/upload/broken", Reply{500, "<html>error</html>", "text/html"});
    // Width and height differ, so swapped dimensions would be noticed.
    QImage image(16, 12, QImage::Format_ARGB32);
    image.fill(QColor(200, 40, 40));

    const struct { const char *name; const char *path; bool withImage; bool fails; } cases[] = {
        // Before, the image was dropped and `finish` never came.
        {"form and picture", "/upload/form", true, false},
        {"form alone", "/upload/form", false, false},
        {"server error page", "/upload/broken", true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The server keeps the requests of earlier cases, so one more than before means exactly
        // one was sent.
        const auto before = m_server.requests().size();
        Outcome outcome;
        // A null QImage leaves the image part out altogether; the title part is sent either way.
        LQHttpDownload::downloadParamImage(
            m_server.base(QString::fromUtf8(c.path)), {{QStringLiteral("title"), QStringLiteral("春游")}},
            c.withImage ? image : QImage(),
            [&outcome](const QByteArray &body, const QJsonDocument &json, const std::optional<platform::Error> &error) {
                ++outcome.calls;
                outcome.body = body;
                outcome.json = json;
                outcome.error = error;
            });
        ASSERT_TRUE(waitForCall(&outcome));
        EXPECT_EQ(outcome.calls, 1);
        ASSERT_EQ(m_server.requests().size(), before + 1);
        const auto seen = m_server.requests().back();
        EXPECT_EQ(seen.path, c.path);
        ASSERT_TRUE(seen.parts.count("title"));
        EXPECT_EQ(seen.parts.at("title").content, "春游");
        EXPECT_EQ(seen.parts.count("image"), c.withImage ? 1u : 0u);
        if (c.withImage) {
            const auto &part = seen.parts.at("image");
            EXPECT_EQ(part.filename, "image.jpg");
            EXPECT_EQ(part.content_type, "image/jpeg");
            // JPEG is lossy, so the dimensions are compared and not the pixels.
            const auto sent = QImage::fromData(QByteArray::fromStdString(part.content), "JPEG");
            EXPECT_EQ(sent.size(), image.size());
        }
        if (c.fails) {
            ASSERT_TRUE(outcome.error.has_value());
            // The client's own code arrives here, where `download` would have turned the same 500
            // page into code 100.
            EXPECT_EQ(outcome.error->code, platform::HttpClient::kErrorHttpStatus);
        } else {
            EXPECT_FALSE(outcome.error.has_value());
            // Raw: a -500 here is the caller's to judge, with no re-login.
            EXPECT_EQ(LQHttpDownload::statusOf(outcome.json), -500);
        }
    }
    EXPECT_EQ(m_server.count(path(Base::Main, "user_login.action")), 0);
}

// A failed first request is reported as code 100, but a failure of the re-login in between keeps
// the HttpClient's code. A login reply that arrives and is not JSON is a third case, -10001 in the
// table above.
TEST_F(LQHttpDownloadTest, ReloginTransportFailurePassesTheClientsError)
{
    m_server.reply(path(Base::Main, "needs.action"), Reply{200, R"({"status":-500})"});
    m_server.reply(path(Base::Main, "user_login.action"), Reply{503, "busy", "text/plain"});
    auto *outcome = request(Base::Main, QStringLiteral("needs.action"));
    ASSERT_TRUE(waitForCall(outcome));
    ASSERT_TRUE(outcome->error.has_value());
    EXPECT_NE(outcome->error->code, 100);
    EXPECT_EQ(outcome->error->code, platform::HttpClient::kErrorHttpStatus);
}

// Sends each malformed body through the three model fetches. Success and failure are both
// acceptable; what counts is that every fetch ends with a call.
TEST_F(LQHttpDownloadTest, BadRepliesNeverCrashARecordFill)
{
    // 5000 nested arrays would exhaust the stack of a parser that recurses without a limit. Qt's
    // parser reports such input as an error.
    const std::string deep = std::string(5000, '[') + std::string(5000, ']');
    // Covers wrong container types, numbers beyond the range of a double or an integer, invalid
    // UTF-8, half a surrogate pair, an embedded NUL, a truncated object and bodies that are no
    // JSON. The three control bytes are given with their length, because a C string would end at
    // the first of them.
    const std::string replies[] = {
        R"({"status":1,"classes":"not a list","studentList":{"a":1},"stuSchoolAdrIdList":7})",
        R"({"status":1,"classes":[1,null,"x",{"classId":1e400,"className":["a"]},{"classId":123456789012345678901234567890}]})",
        R"({"status":1,"nick":{"deep":[1,2]},"praiseCount":-1e-300,"studentList":[null,{"studentName":true}]})",
        "{\"status\":1,\"nick\":\"\xff\xfe\xfd\"}",
        R"({"status":"1","nick":"\ud83d","classes":[{"className":"\u0000"}]})",
        R"({"status":1e999})",
        R"({"status":1)",
        deep,
        std::string("\x00\x01\x02", 3),
        "",
    };
    platform::UserDefaults::standard().setString(Preference::kUserIdKey, QStringLiteral("77"));
    for (const auto &body : replies) {
        // Shortened, since the nested body is 10000 characters long.
        SCOPED_TRACE(body.substr(0, 80));
        for (const auto *action : {"user_getInfo.action", "teacher_findClassByUserId.action", "userStudent_getStudentInfo.action"})
            m_server.reply(path(Base::Main, action), Reply{200, body});
        int outcomes = 0;
        const auto failed = [&](const platform::Error &error) {
            EXPECT_FALSE(error.domain.isEmpty());
            ++outcomes;
        };
        UserModel::getCurrentUserInfo([&](const UserModel &) { ++outcomes; }, failed);
        // An id sent as a number must come out in plain digits. A 30-digit id is held as a double,
        // and the usual short form of that would contain an exponent.
        ClassModel::getCurrentClassInfo([&](const QList<ClassModel> &list) {
            for (const auto &record : list)
                EXPECT_FALSE(record.classId.contains(QLatin1Char('e')));
            ++outcomes;
        }, failed);
        StudentModel::getCurrentStudentInfo([&](const StudentModel &) { ++outcomes; }, failed);
        // One call from each fetch makes 3. The callbacks refer to locals of this iteration, so
        // all of them must have run before the next body is tried.
        ASSERT_SOON((outcomes) == (3), 5000);
    }
}

TEST(LQHttpDownloadStatusTest, StatusOfOddReplies)
{
    // Numbers are cut towards zero (1.9 gives 1) and numeric strings are read as numbers. Whatever
    // has no usable value, such as 1e300, null, a list or a document that is no object, gives 0,
    // so a caller cannot tell 0 from a missing status.
    const struct { const char *body; qint64 status; } cases[] = {
        {R"({"status":1})", 1},          {R"({"status":"-502"})", -502}, {R"({"status":1.9})", 1},
        {R"({"status":1e300})", 0},      {R"({"status":null})", 0},      {R"({"status":[1]})", 0},
        {R"({"status":"abc"})", 0},      {R"([1,2])", 0},                {R"({})", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(LQHttpDownload::statusOf(QJsonDocument::fromJson(c.body)), c.status);
    }
    EXPECT_EQ(LQHttpDownload::statusOf(QJsonDocument()), 0);
}

} // namespace
