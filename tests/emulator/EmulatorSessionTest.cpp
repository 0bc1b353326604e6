// Sessions, devices, passwords and rights of the school and live servers.
#include "EmulatorClient.h"

#include "SessionStore.h"
#include "support/EmulatorProcess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace {

// This is user 2 in the emulator's starting data, as the first test checks. The accounts here are
// expected to exist, with the password below, as soon as the emulator has started.
const std::string kTeacher = "13800000001";
const std::string kOtherTeacher = "13800000002";
// A parent account is refused by the staff app's login with -9, so tests use it only for that
// refusal and for the notice action.
const std::string kParent = "13900000001";
// Kept as plain text. Forms built by hand must send md5Hex(kPassword), since the plain text in the
// password field is answered with -4 like a wrong password.
const std::string kPassword = "123456";

// GoogleTest builds a new fixture for each test, so each one starts an emulator of its own. Tests
// rely on that: some change a teacher's password, lock accounts or alter settings, while others
// expect the same accounts in their starting state.
class EmulatorSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against an
        // emulator that did not start.
        QString error;
        ASSERT_TRUE(m_emulator.start(&error)) << error.toStdString();
    }

    // Each call gives a new client without a session, so two clients in one test act as two
    // separate installations of the app. Copying one client instead would not test that.
    EmulatorClient mainClient() { return EmulatorClient(m_emulator, QStringLiteral("main"), "/OrbitCampus"); }
    EmulatorClient liveClient() { return EmulatorClient(m_emulator, QStringLiteral("live"), "/OrbitCast"); }

    // Proves the phone with an SMS code of the given type; the session is the client's.
    void verifyPhone(EmulatorClient &client, const std::string &phone, const std::string &type,
                     const std::string &device = {})
    {
        // An ASSERT in a helper only leaves the helper, and the test goes on. A caller that must
        // stop as well checks HasFatalFailure() after the call, as the joining test does.
        const auto sent = client.post("user_getUserCheckCode.action",
                                      {{"userName", phone}, {"type", type}, {"roleType", "2"}});
        ASSERT_EQ(sent.status(), 1) << sent.body;
        // The reply to the request is not used for the code; it is read from the emulator's admin
        // side, in place of a user reading the message.
        const auto code = emulatoradmin::smsCode(m_emulator, phone);
        ASSERT_EQ(code.size(), 6u);
        std::map<std::string, std::string> form{{"userName", phone}, {"checkCode", code}};
        // Without a device the two fields are left out altogether rather than sent empty, so the
        // check proves the phone and names no device.
        if (!device.empty()) {
            form["identifyCode"] = device;
            form["deviceType"] = "1";
        }
        const auto verified = client.post("user_isUserCheckCodeCorrect.action", form);
        ASSERT_EQ(verified.status(), 1) << verified.body;
    }

    // Lives as long as the fixture, so it outlasts the clients and lambdas in the test bodies that
    // use it.
    EmulatorProcess m_emulator;
};

// Follows one client through no cookie (-500), a made-up cookie (-500), a login (1) and a logout
// (-500 again).
TEST_F(EmulatorSessionTest, SignedInActionsNeedASession)
{
    auto client = mainClient();
    EXPECT_EQ(client.post("user_getInfo.action").status(), -500);
    // The login below is sent by this same client, so an unknown cookie must not get in the way of
    // signing in.
    client.setCookie("JSESSIONID=not-a-session");
    EXPECT_EQ(client.post("user_getInfo.action").status(), -500);

    const auto login = client.login(kTeacher, kPassword, "DEVICE-A");
    ASSERT_EQ(login.status(), 1) << login.body;
    EXPECT_EQ(login.json.value("isDirector").toString(), "N");
    EXPECT_EQ(login.json.value("userId").toInt(), 2);
    // Only the ending is compared, which keeps the check independent of the host and port in front
    // of it.
    EXPECT_TRUE(login.json.value("imageServerUrl").toString().endsWith("/images/"));
    const auto info = client.post("user_getInfo.action");
    EXPECT_EQ(info.status(), 1);
    EXPECT_EQ(info.json.value("nick").toString(), QStringLiteral("陈晓燕"));

    EXPECT_EQ(client.post("user_logout.action").status(), 1);
    // Signing out gives -500, as if there had never been a session; -502 is the answer for a
    // session that was replaced.
    EXPECT_EQ(client.post("user_getInfo.action").status(), -500);
}

// None of these forms names a device, and a right password without a device is answered with -1.
// The refusals -4, -2, -10 and -9 therefore have to be decided before the device is looked at.
TEST_F(EmulatorSessionTest, LoginRefusals)
{
    const struct
    {
        const char *name;
        // Sent exactly as written, which lets a row leave out a field or send an undigested
        // password; EmulatorClient::login() takes the plain password and could not express that.
        std::map<std::string, std::string> form;
        int status;
    } cases[] = {
        {"wrong password", {{"userName", kTeacher}, {"password", md5Hex("654321")}}, -4},
        {"password not a digest", {{"userName", kTeacher}, {"password", kPassword}}, -4},
        {"unknown phone", {{"userName", "13811112222"}, {"password", md5Hex(kPassword)}}, -2},
        {"not a phone number", {{"userName", "1380000000"}, {"password", md5Hex(kPassword)}}, -10},
        {"a parent in the staff app", {{"userName", kParent}, {"password", md5Hex(kPassword)}}, -9},
        {"no password field", {{"userName", kTeacher}}, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new client for each row, so that no cookie from an earlier row can influence the
        // result.
        auto client = mainClient();
        const auto reply = client.post("user_login.action", c.form);
        EXPECT_EQ(reply.status(), c.status) << reply.body;
        // A refused login must not leave a usable session behind, whatever the reason for the
        // refusal.
        EXPECT_EQ(client.post("user_getInfo.action").status(), -500);
    }
}

// The second device's session goes from -410 at login, through -500 while it waits, to 1 after the
// SMS check. The first device's session stays at 1 until that check succeeds and only then turns
// to -502.
TEST_F(EmulatorSessionTest, NewDeviceWaitsForSmsCheckAndReplacesTheOldSession)
{
    auto first = mainClient();
    ASSERT_EQ(first.login(kTeacher, kPassword, "DEVICE-A").status(), 1);

    auto second = mainClient();
    const auto login = second.login(kTeacher, kPassword, "DEVICE-B");
    ASSERT_EQ(login.status(), -410);
    // The client goes on with this reply after the check, so it carries the login fields.
    EXPECT_EQ(login.json.value("userId").toInt(), 2);
    // Until the check the new session does not count and the old one is untouched.
    EXPECT_EQ(second.post("user_getInfo.action").status(), -500);
    EXPECT_EQ(first.post("user_getInfo.action").status(), 1);

    // Type "3" is the code for confirming a device; types "1" and "2" in the other tests belong to
    // registration and password recovery.
    ASSERT_EQ(second.post("user_getUserCheckCode.action", {{"userName", kTeacher}, {"type", "3"}, {"roleType", "2"}})
                  .status(),
              1);
    // Fetched before the wrong attempt below, which needs the real code in order to differ from
    // it.
    const auto code = emulatoradmin::smsCode(m_emulator, kTeacher);
    {
        // The message names the app as the app names itself.
        httplib::Client admin("127.0.0.1", m_emulator.port(QStringLiteral("admin")));
        const auto outbox = admin.Get(("/admin/sms/outbox?phone=" + std::string(kTeacher)).c_str());
        // An httplib result is empty when no response arrived, so it is tested before the status
        // is read.
        ASSERT_TRUE(outbox && outbox->status == 200);
        const auto messages = QJsonDocument::fromJson(QByteArray::fromStdString(outbox->body))
                                  .object()
                                  .value(QStringLiteral("messages"))
                                  .toArray();
        ASSERT_FALSE(messages.isEmpty());
        // This test has asked for only one code for this phone, so the first message in the outbox
        // is the one that carries it.
        EXPECT_EQ(messages.first().toObject().value(QStringLiteral("text")).toString(),
                  QStringLiteral("【云苑】您的验证码是%1，10分钟内有效。").arg(QString::fromStdString(code)));
    }
    // Picks a code that cannot be right by chance: "000000" normally, and "111111" in the one case
    // where the real code is "000000".
    const auto wrong = code == "000000" ? std::string("111111") : std::string("000000");
    EXPECT_NE(second.post("user_isUserCheckCodeCorrect.action",
                          {{"userName", kTeacher}, {"checkCode", wrong}, {"identifyCode", "DEVICE-B"}})
                  .status(),
              1);
    // The failed attempt leaves the session waiting. It does not use up the real code either,
    // since the next request succeeds with it.
    EXPECT_EQ(second.post("user_getInfo.action").status(), -500);
    ASSERT_EQ(second.post("user_isUserCheckCodeCorrect.action",
                          {{"userName", kTeacher}, {"checkCode", code}, {"identifyCode", "DEVICE-B"}, {"deviceType", "1"}})
                  .status(),
              1);

    EXPECT_EQ(second.post("user_getInfo.action").status(), 1);
    // -502 tells the old device that another sign-in took its place, which the app can tell apart
    // from the -500 of a session that merely ended.
    EXPECT_EQ(first.post("user_getInfo.action").status(), -502);
    // A code works once.
    EXPECT_NE(second.post("user_isUserCheckCodeCorrect.action", {{"userName", kTeacher}, {"checkCode", code}}).status(),
              1);
    // Both devices are known now: signing in again from either needs no check.
    auto again = mainClient();
    // A known device takes over at once, without -410, so the session on DEVICE-B is replaced by
    // this login alone.
    EXPECT_EQ(again.login(kTeacher, kPassword, "DEVICE-A").status(), 1);
    EXPECT_EQ(second.post("user_getInfo.action").status(), -502);
}

// The app always names its device: a login without "identifyCode" is
// malformed, whether the account is bound to a phone or not, unless it renews
// the caller's own session of the account (the silent re-login).
TEST_F(EmulatorSessionTest, LoginWithoutDeviceIsMalformed)
{
    const auto unbound = "13800000003"; // no device yet
    auto first = mainClient();
    // The empty third argument means a login that names no device. This is the case of an account
    // with nothing bound to it.
    const auto login = first.login(unbound, kPassword, {});
    EXPECT_EQ(login.status(), -1) << login.body;
    EXPECT_EQ(first.post("user_getInfo.action").status(), -500);

    auto owner = mainClient();
    // Binds DEVICE-A to the account first, so that the stranger's login below covers the case of
    // an account that already has a device.
    ASSERT_EQ(owner.login(kTeacher, kPassword, "DEVICE-A").status(), 1);
    auto stranger = mainClient();
    EXPECT_EQ(stranger.login(kTeacher, kPassword, {}).status(), -1);
    EXPECT_EQ(stranger.post("user_getInfo.action").status(), -500);

    // Another account's session vouches for nothing.
    auto other = mainClient();
    ASSERT_EQ(other.login(kOtherTeacher, kPassword, "DEVICE-C").status(), 1);
    // This client does hold a valid session, but of user 3, so the silent form must be refused
    // just as it is for a client without any session.
    EXPECT_EQ(other.login(kTeacher, kPassword, {}).status(), -1);

    // The account that was never bound still takes its first device.
    EXPECT_EQ(first.login(unbound, kPassword, "DEVICE-F").status(), 1);
}

// Five wrong passwords within the window lock the account for every door that
// takes a password; the right one works again once the lock has run out.
TEST_F(EmulatorSessionTest, PasswordGuessingLocksTheAccountForAWhile)
{
    // Set before any guess is made. Two seconds is short enough for the test to wait out, yet the
    // login check after the loop has to be reached before the first door's lock ends.
    ASSERT_EQ(emulatoradmin::post(m_emulator, "/admin/setting?key=password.lockSeconds&value=2"), 200);
    // The join page answers with a page of text rather than a JSON status, so it is fetched with a
    // plain HTTP client and judged by its wording.
    httplib::Client page("127.0.0.1", m_emulator.port(QStringLiteral("main")));
    // Returns an empty string when no response arrived; the join page's door counts that as
    // refused, not as accepted.
    const auto joinPage = [&page](const std::string &phone, const std::string &password) {
        const auto result = page.Get(("/OrbitCampus/pages/joinclass.jsp?classId=1&userName=" + phone
                                      + "&password=" + md5Hex(password))
                                         .c_str());
        return result ? result->body : std::string();
    };
    // Each try is a new client on the same device. The first success makes DEVICE-A known, so
    // later right passwords give 1 and not -410.
    const auto loginStatus = [this](const std::string &phone, const std::string &password) {
        auto client = mainClient();
        return client.login(phone, password, "DEVICE-A").status();
    };
    // This action takes the phone and password in its own form, so it tests a password without any
    // login before it.
    const auto readStatus = [this](const std::string &phone, const std::string &password) {
        auto client = mainClient();
        return client.post("notice_readNotice.action",
                           {{"userName", phone}, {"password", md5Hex(password)}, {"noticeId", "1"}})
            .status();
    };
    // Each door has an account of its own. With a shared one, the lock caused at the first door
    // would already close the next, and the opening check there would fail.
    const struct
    {
        const char *door;
        std::string phone;
        // Judges only the password. For the notice, any status but -4 counts as accepted, since
        // the password got through even if the notice itself cannot be read.
        std::function<bool(const std::string &)> accepts; // the password opens this door
    } doors[] = {
        {"login", kTeacher, [&](const std::string &pw) { return loginStatus(kTeacher, pw) == 1; }},
        {"join page", kOtherTeacher,
         [&](const std::string &pw) {
             const auto body = joinPage(kOtherTeacher, pw);
             // Both messages have to be absent: one is for a wrong password, the other for too
             // many attempts. Any other page, even one that refuses the class, means the password
             // was accepted.
             return !body.empty() && body.find("用户名或密码错误") == std::string::npos
                 && body.find("密码错误次数过多") == std::string::npos;
         }},
        {"notice read", kParent, [&](const std::string &pw) { return readStatus(kParent, pw) != -4; }},
    };
    for (const auto &door : doors) {
        SCOPED_TRACE(door.door);
        // Shows that the door opens to begin with; otherwise the refusals below would prove
        // nothing.
        ASSERT_TRUE(door.accepts(kPassword));
        for (int i = 0; i < 5; ++i)
            EXPECT_FALSE(door.accepts("guess" + std::to_string(i)));
        // The right password is now refused too, which is what tells a lock from five ordinary
        // wrong guesses.
        EXPECT_FALSE(door.accepts(kPassword));
    }
    // A locked account says so at the login.
    auto client = mainClient();
    const auto locked = client.login(kTeacher, kPassword, "DEVICE-A");
    // The status is the same -4 that a wrong password gets, so it cannot reveal the lock by
    // itself. The test asks for some error text but does not fix its wording.
    EXPECT_EQ(locked.status(), -4);
    EXPECT_FALSE(locked.json.value("error").toString().isEmpty()) << locked.body;

    // 2300 ms is the two-second lock plus a margin of 300 ms. The wait starts after the last door
    // was locked, so it covers the locks of all three.
    std::this_thread::sleep_for(std::chrono::milliseconds(2300));
    for (const auto &door : doors) {
        SCOPED_TRACE(door.door);
        EXPECT_TRUE(door.accepts(kPassword));
    }
}

TEST_F(EmulatorSessionTest, SilentReloginWithoutDeviceOnBothBases)
{
    auto main = mainClient();
    ASSERT_EQ(main.login(kTeacher, kPassword, "DEVICE-A").status(), 1);
    // Ends the session on the server only. The client keeps its cookie, and that cookie is what
    // lets the login without a device below count as renewing its own session.
    ASSERT_EQ(emulatoradmin::post(m_emulator, "/admin/session/expire?phone=" + kTeacher), 200);
    EXPECT_EQ(main.post("user_getInfo.action").status(), -500);
    // The reduced form the request layer sends after -500.
    EXPECT_EQ(main.login(kTeacher, kPassword, {}).status(), 1);
    EXPECT_EQ(main.post("user_getInfo.action").status(), 1);

    auto live = liveClient();
    EXPECT_EQ(live.post("user_getInfo.action").status(), -500);
    // This client has never been signed in, yet the live base accepts it without a device. The
    // main base answers the same request from a new client with -1.
    EXPECT_EQ(live.login(kTeacher, kPassword, {}).status(), 1);
    EXPECT_EQ(live.post("user_getInfo.action").status(), 1);
    // The replacement names the live base, so the main session of the same teacher must still
    // answer 1 at the end.
    ASSERT_EQ(emulatoradmin::post(m_emulator, "/admin/session/replace?base=live&phone=" + kTeacher), 200);
    EXPECT_EQ(live.post("user_getInfo.action").status(), -502);
    EXPECT_EQ(main.post("user_getInfo.action").status(), 1);
}

// One teacher signing in over and over ends only her own oldest sessions;
// an ended one stays known, so its device still signs in silently.
TEST_F(EmulatorSessionTest, ManyLoginsEndOnlyTheUsersOwnOldestSession)
{
    auto other = mainClient();
    // Signed in before everyone else, which makes this the oldest session of all. A limit that
    // ended sessions by age alone, without regard to the user, would end it first.
    ASSERT_EQ(other.login(kOtherTeacher, kPassword, "DEVICE-C").status(), 1);
    auto oldest = mainClient();
    ASSERT_EQ(oldest.login(kTeacher, kPassword, "DEVICE-A").status(), 1);
    // Keeps every client, and with it its cookie, so that all the newer sessions can be checked
    // after the last login.
    std::vector<EmulatorClient> newer;
    // Together with the first login this makes one more than the cap. If the cap were 3, the
    // fourth login would end the first session and leave the other three.
    for (size_t i = 0; i < SessionStore::kMaxSessionsPerUser; ++i) {
        newer.push_back(mainClient());
        ASSERT_EQ(newer.back().login(kTeacher, kPassword, "DEVICE-A").status(), 1);
    }
    // Expects -500, not -502: all these logins name the same device, so the session was ended by
    // the cap and not replaced by another device.
    EXPECT_EQ(oldest.post("user_getInfo.action").status(), -500);
    for (auto &client : newer)
        EXPECT_EQ(client.post("user_getInfo.action").status(), 1);
    EXPECT_EQ(other.post("user_getInfo.action").status(), 1);
    // The request layer's silent re-login after -500 carries no device.
    EXPECT_EQ(oldest.login(kTeacher, kPassword, {}).status(), 1);
    EXPECT_EQ(oldest.post("user_getInfo.action").status(), 1);
}

// Far more logins of one user than the store ever held: every other user's
// session (signed in or waiting for its SMS check) and her own lapsed
// cookies' devices survive, and her live sessions stay within her cap.
TEST(SessionStoreTest, OneUsersLoginsNeverEvictAnother)
{
    // Tests the store directly, without an emulator, because the loop below makes more than 5000
    // logins.
    SessionStore store(std::chrono::hours(1));
    // A sign-in is two steps: create() gives an empty session and update() then fills in the user.
    // The check is an EXPECT because GoogleTest's ASSERT macros cannot be used in a function that
    // returns a value.
    const auto login = [&store](std::int64_t userId, const std::string &device) {
        const auto id = store.create();
        EXPECT_TRUE(store.update(id, [&](Session &s) {
            s.userId = userId;
            s.device = device;
        }));
        return id;
    };
    const auto others = login(2, "DEVICE-C");
    // A session waiting for its SMS check has only pendingUserId set, so the store cannot find its
    // owner through userId.
    const auto pending = store.create();
    ASSERT_TRUE(store.update(pending, [](Session &s) { s.pendingUserId = 3; }));
    std::vector<std::string> own;
    // Goes 5000 past the limit for anonymous sessions, so that limit would show if one user's
    // logins could push out the sessions of others.
    for (size_t i = 0; i < SessionStore::kMaxAnonymousSessions + 5000; ++i)
        own.push_back(login(1, "DEVICE-A"));

    EXPECT_EQ(store.signedInUser(others), 2);
    // The result is empty when the session is gone, so it has to be checked before the next line
    // reads through it.
    ASSERT_TRUE(store.find(pending));
    EXPECT_EQ(store.find(pending)->pendingUserId, 3);
    // Counts how many of the user's ids still belong to a signed-in session. It must be exactly
    // the cap: fewer would mean that sessions were ended too early.
    size_t live = 0;
    for (const auto &id : own)
        live += store.signedInUser(id) == 1 ? 1 : 0;
    EXPECT_EQ(live, SessionStore::kMaxSessionsPerUser);
    // The ids are in login order and the last kMaxSessionsPerUser of them are live, so this is the
    // newest ended one. With 10 logins and a cap of 3, entries 7 to 9 are live and this is entry
    // 6.
    const auto &lastEnded = own[own.size() - SessionStore::kMaxSessionsPerUser - 1];
    EXPECT_FALSE(store.find(lastEnded));
    ASSERT_TRUE(store.lapsed(lastEnded));
    EXPECT_EQ(store.lapsed(lastEnded)->device, "DEVICE-A");
    // With the second argument true, ended sessions count as well, so the user is still found here
    // although find() no longer returns the session.
    EXPECT_EQ(store.signedInUser(lastEnded, true), 1);
}

// A real cookie store on one host: each base gets its own cookie, scoped by
// path, so the two sessions never mix although the ports differ.
TEST_F(EmulatorSessionTest, CookiesAreScopedByBasePath)
{
    // One manager means one cookie jar for both bases. Cookies are not kept apart by port, so on a
    // single host only the path can separate them.
    QNetworkAccessManager manager;
    const auto post = [&manager](const QString &url, const QUrlQuery &form) {
        QNetworkRequest request{QUrl(url)};
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
        QNetworkReply *reply = manager.post(request, form.toString(QUrl::FullyEncoded).toUtf8());
        // The spy is attached before the event loop runs again, so the signal is not missed.
        // wait() then runs the loop for up to ten seconds, which turns the request into a blocking
        // call.
        QSignalSpy finished(reply, &QNetworkReply::finished);
        EXPECT_TRUE(finished.wait(10000));
        const auto document = QJsonDocument::fromJson(reply->readAll());
        reply->deleteLater();
        // A missing status or a body that is not JSON gives 0, which none of the checks below
        // accepts.
        return document.object().value(QStringLiteral("status")).toInt();
    };
    QUrlQuery login;
    login.addQueryItem(QStringLiteral("userName"), QString::fromStdString(kTeacher));
    login.addQueryItem(QStringLiteral("password"), QString::fromStdString(md5Hex(kPassword)));
    login.addQueryItem(QStringLiteral("identifyCode"), QStringLiteral("DEVICE-A"));

    ASSERT_EQ(post(m_emulator.mainBase() + "/user_login.action", login), 1);
    // The jar already holds the main base's cookie here, so -500 shows that it does not count as a
    // sign-in on the live base.
    EXPECT_EQ(post(m_emulator.liveBase() + "/user_getInfo.action", {}), -500);
    ASSERT_EQ(post(m_emulator.liveBase() + "/user_login.action", login), 1);
    EXPECT_EQ(post(m_emulator.liveBase() + "/user_getInfo.action", {}), 1);
    // Asked again after the live login, to catch a live cookie that overwrote the main one in the
    // jar.
    EXPECT_EQ(post(m_emulator.mainBase() + "/user_getInfo.action", {}), 1);

    // The path "/x" only has to lie below the base. The jar returns the cookies it would send
    // there, so a single one means the live cookie is not among them.
    const auto cookies = manager.cookieJar()->cookiesForUrl(QUrl(m_emulator.mainBase() + "/x"));
    ASSERT_EQ(cookies.size(), 1);
    EXPECT_EQ(cookies.first().path(), QStringLiteral("/OrbitCampus"));
    EXPECT_TRUE(cookies.first().isHttpOnly());
    const auto liveCookies = manager.cookieJar()->cookiesForUrl(QUrl(m_emulator.liveBase() + "/x"));
    ASSERT_EQ(liveCookies.size(), 1);
    EXPECT_EQ(liveCookies.first().path(), QStringLiteral("/OrbitCast"));
    EXPECT_NE(liveCookies.first().value(), cookies.first().value());

    // Signing out of the main base leaves the live session alone.
    EXPECT_EQ(post(m_emulator.mainBase() + "/user_logout.action", {}), 1);
    EXPECT_EQ(post(m_emulator.mainBase() + "/user_getInfo.action", {}), -500);
    EXPECT_EQ(post(m_emulator.liveBase() + "/user_getInfo.action", {}), 1);
}

// The reset form carries only the new password and no phone, so the account has to come from the
// code that this session verified.
TEST_F(EmulatorSessionTest, PasswordResetNeedsAVerifiedCodeOfThisSession)
{
    auto stranger = mainClient();
    EXPECT_EQ(stranger.post("user_resetPassword.action", {{"newPassword", md5Hex("abcdef")}}).status(), -501);

    auto client = mainClient();
    verifyPhone(client, kTeacher, "2");
    // Another session cannot use this session's proof.
    EXPECT_EQ(stranger.post("user_resetPassword.action", {{"newPassword", md5Hex("abcdef")}}).status(), -501);
    // Uses up the proof, so one verified code allows one reset. The login with "abcdef" at the end
    // also shows that the later attempt with "zzzzzz" changed nothing.
    ASSERT_EQ(client.post("user_resetPassword.action", {{"newPassword", md5Hex("abcdef")}}).status(), 1);
    // The proof is spent.
    EXPECT_EQ(client.post("user_resetPassword.action", {{"newPassword", md5Hex("zzzzzz")}}).status(), -501);

    auto login = mainClient();
    // This is a single failed attempt, well below the five that lock an account, so the login
    // after it can still succeed.
    EXPECT_EQ(login.login(kTeacher, kPassword, "DEVICE-A").status(), -4);
    EXPECT_EQ(login.login(kTeacher, "abcdef", "DEVICE-A").status(), 1);
}

TEST_F(EmulatorSessionTest, PasswordChangeAndProfileSurviveARestart)
{
    auto client = mainClient();
    ASSERT_EQ(client.login(kTeacher, kPassword, "DEVICE-A").status(), 1);
    // A wrong current password is -5 here, unlike the -4 of the login, and it leaves the password
    // as it was: the next request still succeeds with the old one.
    EXPECT_EQ(client.post("user_changePassword.action", {{"password", md5Hex("wrong1")}, {"newPassword", md5Hex("newpw1")}})
                  .status(),
              -5);
    ASSERT_EQ(client.post("user_changePassword.action", {{"password", md5Hex(kPassword)}, {"newPassword", md5Hex("newpw1")}})
                  .status(),
              1);
    ASSERT_EQ(client.post("user_setInfo.action", {{"nick", "陈老师"}, {"sign", "新学期加油"}}).status(), 1);

    QString error;
    // From here on the new password, the profile and the known device can only come from what the
    // emulator saved.
    ASSERT_TRUE(m_emulator.restart(&error)) << error.toStdString();
    auto after = mainClient();
    EXPECT_EQ(after.login(kTeacher, kPassword, "DEVICE-A").status(), -4);
    // The device stays known across the restart: no SMS check.
    ASSERT_EQ(after.login(kTeacher, "newpw1", "DEVICE-A").status(), 1);
    const auto info = after.post("user_getInfo.action");
    EXPECT_EQ(info.json.value("nick").toString(), QStringLiteral("陈老师"));
    EXPECT_EQ(info.json.value("sign").toString(), QStringLiteral("新学期加油"));
}

TEST_F(EmulatorSessionTest, PersonCardOnlyWithinTheOwnSchool)
{
    // A director of a new kindergarten, registered with a verified phone.
    const std::string director = "13700000009";
    auto registration = mainClient();
    // The same form succeeds once the phone is verified, so the missing proof is the only reason
    // for this -501.
    EXPECT_EQ(registration.post("user_register.action",
                                {{"userName", director}, {"password", md5Hex("secret1")}, {"roleType", "3"},
                                 {"cameraAccount", "new-school"}, {"cameraLoginPassword", md5Hex("cam123")},
                                 {"nick", "赵园长"}, {"schoolName", "滨江区小太阳幼儿园"}})
                  .status(),
              -501);
    // Must use the same client as the registration, since the proof belongs to the session that
    // verified the code.
    verifyPhone(registration, director, "1");
    ASSERT_EQ(registration.post("user_register.action",
                                {{"userName", director}, {"password", md5Hex("secret1")}, {"roleType", "3"},
                                 {"cameraAccount", "new-school"}, {"cameraLoginPassword", md5Hex("cam123")},
                                 {"nick", "赵园长"}, {"schoolName", "滨江区小太阳幼儿园"}})
                  .status(),
              1);
    auto newcomer = mainClient();
    const auto login = newcomer.login(director, "secret1", "DEVICE-N");
    ASSERT_EQ(login.status(), 1);
    EXPECT_EQ(login.json.value("isDirector").toString(), "Y");
    // The emulator assigns the id at registration, so it is taken from the login reply rather than
    // written into the test.
    const auto directorId = std::to_string(login.json.value("userId").toInt());

    auto teacher = mainClient();
    ASSERT_EQ(teacher.login(kTeacher, kPassword, "DEVICE-A").status(), 1);
    // Three refusals are told apart: -501 for a person of another school, -2 for an id that does
    // not exist and -1 for a value that is not a number.
    EXPECT_EQ(teacher.post("user_findByUserId.action", {{"userId", directorId}}).status(), -501);
    EXPECT_EQ(teacher.post("user_findByUserId.action", {{"userId", "99999"}}).status(), -2);
    EXPECT_EQ(teacher.post("user_findByUserId.action", {{"userId", "1; DROP TABLE users"}}).status(), -1);
    const auto colleague = teacher.post("user_findByUserId.action", {{"userId", "3"}});
    EXPECT_EQ(colleague.status(), 1);
    EXPECT_EQ(colleague.json.value("telephone").toString(), QString::fromStdString(kOtherTeacher));
    // The person's posts come with their files' addresses filled in, as the
    // post list gives them: the colleague's video posts show their pictures.
    const auto bodies = colleague.json.value("content").toArray();
    // Counts the video posts so that the loop cannot pass without having checked one, for instance
    // when the list is empty.
    int videos = 0;
    for (const auto &body : bodies) {
        // Each entry is a string that itself holds JSON, so it is parsed a second time below. A
        // post without a video gives an empty object there and is skipped.
        const auto text = body.toString();
        EXPECT_FALSE(text.contains(QStringLiteral("{{files}}"))) << text.toStdString();
        const auto video = QJsonDocument::fromJson(text.toUtf8()).object().value(QStringLiteral("video")).toObject();
        if (!video.isEmpty()) {
            ++videos;
            EXPECT_TRUE(video.value(QStringLiteral("thumbnail_pic")).toString().startsWith(QStringLiteral("http://127.0.0.1:")))
                << text.toStdString();
        }
    }
    EXPECT_GT(videos, 0);
    // A school's menu setting belongs to its own staff.
    EXPECT_EQ(teacher.post("cycleRecipesRel_findBySchoolId.action", {{"schoolId", "1"}}).json.value("recipeType"),
              QStringLiteral("SCHOOL"));
    // Being a director does not help here: the newcomer runs a different school, so the rule goes
    // by the school and not by the role.
    EXPECT_EQ(newcomer.post("cycleRecipesRel_findBySchoolId.action", {{"schoolId", "1"}}).status(), -501);
}

// Naming a school at registration, or scanning a class's code, only asks to
// join: the account sees nothing of the school or class until the school's
// director agrees.
TEST_F(EmulatorSessionTest, JoiningASchoolOrAClassWaitsForTheDirector)
{
    const std::string stranger = "13700000008";
    auto registration = mainClient();
    verifyPhone(registration, stranger, "1");
    // Stops the test if verifyPhone() failed, because its own ASSERTs only return from the helper.
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(registration.post("user_register.action",
                                {{"userName", stranger}, {"password", md5Hex("secret1")}, {"roleType", "4"},
                                 {"nick", "钱老师"}, {"schoolName", "杭州市西湖区星光幼儿园"}})
                  .status(),
              1);
    auto newcomer = mainClient();
    ASSERT_EQ(newcomer.login(stranger, "secret1", "DEVICE-S").status(), 1);
    const auto before = newcomer.post("user_getInfo.action");
    // Read through QVariant so that a number and a numeric string both work; a missing field gives
    // 0, which also counts as not belonging to school 1.
    EXPECT_NE(before.json.value("schoolId").toVariant().toInt(), 1) << before.body;
    EXPECT_EQ(newcomer.post("cycleRecipesRel_findBySchoolId.action", {{"schoolId", "1"}}).status(), -501);
    EXPECT_EQ(newcomer.post("user_findByUserId.action", {{"userId", "2"}}).status(), -501);
    // Opening the page is not just a read: for a member of the school it files a request to join
    // the class.
    const auto page = [this](const std::string &phone, const std::string &password, const std::string &classId) {
        httplib::Client client("127.0.0.1", m_emulator.port(QStringLiteral("main")));
        const auto result = client.Get(("/OrbitCampus/pages/joinclass.jsp?classId=" + classId + "&userName=" + phone
                                        + "&password=" + md5Hex(password))
                                           .c_str());
        return result ? result->body : std::string();
    };
    // The school has not agreed yet, so the page refuses and files nothing; the director's list
    // below holds only the request for the school.
    EXPECT_NE(page(stranger, "secret1", "1").find("你还没有得到授权"), std::string::npos);

    // Only the school's director decides; a teacher cannot.
    auto teacher = mainClient();
    ASSERT_EQ(teacher.login(kTeacher, kPassword, "DEVICE-A").status(), 1);
    EXPECT_EQ(teacher.post("joinRequest_findBySchoolId.action").status(), -501);
    auto director = mainClient();
    ASSERT_EQ(director.login("13800000000", kPassword, "DEVICE-D").status(), 1);
    const auto pending = director.post("joinRequest_findBySchoolId.action");
    ASSERT_EQ(pending.status(), 1) << pending.body;
    const auto requests = pending.json.value("joinRequests").toArray();
    ASSERT_EQ(requests.size(), 1);
    const auto requestId = std::to_string(requests.first().toObject().value("joinRequestId").toInt());
    // Tried while the request is still open. Had it taken effect, the director's own decision
    // after it would get -160 instead of 1.
    EXPECT_EQ(teacher.post("joinRequest_isPass.action", {{"joinRequestId", requestId}, {"isPass", "Y"}}).status(),
              -501);
    ASSERT_EQ(director.post("joinRequest_isPass.action", {{"joinRequestId", requestId}, {"isPass", "Y"}}).status(), 1);
    // A request can be decided once; a second decision is answered with -160, even from the
    // director.
    EXPECT_EQ(director.post("joinRequest_isPass.action", {{"joinRequestId", requestId}, {"isPass", "Y"}}).status(),
              -160);
    // The newcomer has not signed in again, so the approval takes effect in the session that was
    // already open.
    EXPECT_EQ(newcomer.post("user_getInfo.action").json.value("schoolId").toVariant().toInt(), 1);
    EXPECT_EQ(newcomer.post("user_findByUserId.action", {{"userId", "2"}}).status(), 1);

    // A member of the school asks for a class; it is not theirs until agreed.
    EXPECT_EQ(newcomer.post("teacher_findClassByUserId.action").json.value("classes").toArray().size(), 0);
    EXPECT_NE(page(stranger, "secret1", "1").find("等待园长审核"), std::string::npos);
    // The same page opened twice: the first visit files the request and the second only reports
    // that it exists.
    EXPECT_NE(page(stranger, "secret1", "1").find("不需要再申请"), std::string::npos);
    EXPECT_EQ(newcomer.post("teacher_findClassByUserId.action").json.value("classes").toArray().size(), 0);
    const auto classRequest = director.post("joinRequest_findBySchoolId.action").json.value("joinRequests").toArray();
    // Exactly one entry shows two things: the decided request for the school has left the list,
    // and the second visit added no duplicate.
    ASSERT_EQ(classRequest.size(), 1);
    EXPECT_EQ(classRequest.first().toObject().value("classId").toInt(), 1);
    ASSERT_EQ(director.post("joinRequest_isPass.action",
                            {{"joinRequestId", std::to_string(classRequest.first().toObject().value("joinRequestId").toInt())},
                             {"isPass", "Y"}})
                  .status(),
              1);
    const auto classes = newcomer.post("teacher_findClassByUserId.action").json.value("classes").toArray();
    ASSERT_EQ(classes.size(), 1);
    EXPECT_NE(page(stranger, "secret1", "1").find("已经加入班级"), std::string::npos);
}

TEST_F(EmulatorSessionTest, SmsCodeStatuses)
{
    auto client = mainClient();
    // One client serves every row, since asking for a code needs no session. The same phone field
    // is judged differently by type: registration wants an unknown phone, recovery a known one.
    const struct
    {
        const char *name;
        std::string phone;
        std::string type;
        int status;
    } cases[] = {
        {"registration of a known phone", kTeacher, "1", -3},
        {"recovery of an unknown phone", "13711112222", "2", -2},
        {"not a phone number", "12345", "3", -10},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(client.post("user_getUserCheckCode.action", {{"userName", c.phone}, {"type", c.type}}).status(),
                  c.status);
    }
    // The teacher's refused request in the table above does not count against the limit: with a
    // limit of 2, two more requests still succeed and only the third gets -23.
    ASSERT_EQ(emulatoradmin::post(m_emulator, "/admin/setting?key=sms.hourlyLimit&value=2"), 200);
    EXPECT_EQ(client.post("user_getUserCheckCode.action", {{"userName", kTeacher}, {"type", "2"}}).status(), 1);
    EXPECT_EQ(client.post("user_getUserCheckCode.action", {{"userName", kTeacher}, {"type", "2"}}).status(), 1);
    EXPECT_EQ(client.post("user_getUserCheckCode.action", {{"userName", kTeacher}, {"type", "2"}}).status(), -23);
    ASSERT_EQ(emulatoradmin::post(m_emulator, "/admin/setting?key=sms.balance&value=0"), 200);
    // Asks for the other teacher, who has used none of her hourly allowance, so the refusal has to
    // come from the empty balance.
    EXPECT_EQ(client.post("user_getUserCheckCode.action", {{"userName", kOtherTeacher}, {"type", "2"}}).status(), -22);
}

} // namespace
