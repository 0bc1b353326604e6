// The dispatcher's own checks, in process: an action that needs a right of
// the caller's role is refused with -501 before its handler runs.
#include "ActionContext.h"
#include "ActionRegistry.h"
#include "EmulatorState.h"
#include "SchoolServer.h"
#include "Seed.h"
#include "actions/Actions.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Gives the password in the form the sign-in takes: the MD5 of its text as 32 lowercase hex
// digits, never the text itself.
std::string digest(const std::string &text)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Md5).toHex().toStdString();
}

// Reads "status" out of the JSON body. A request without a reply, a body that is no JSON object
// and a missing member all end as 0, which differs from each code expected below, so a broken
// exchange cannot pass as a refusal.
int statusOf(const httplib::Result &result)
{
    return result ? QJsonDocument::fromJson(QByteArray::fromStdString(result->body)).object().value("status").toInt()
                  : 0;
}

TEST(ActionRightsTest, RightOfTheRoleIsCheckedBeforeTheHandler)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EmulatorOptions options;
    options.dbPath = dir.filePath("state.db").toStdString();
    options.seedDir = ORBIT_EMULATOR_DEMO_DIR;
    EmulatorState state(options);
    std::string error;
    ASSERT_TRUE(state.db().open(options.dbPath, &error)) << error;
    ASSERT_TRUE(prepareDatabase(state, &error)) << error;

    SchoolServer server(state, Base::Main);
    registerMainActions(server);
    // Atomic because the handler counts on one of the server's threads while the test reads the
    // value on its own.
    std::atomic<int> handled{0};
    server.actions().add("school_manageSomething.action",
                         Action{Access::SignedIn, "school.manage", [&handled](ActionContext &) {
                                    ++handled;
                                    return reply::ok();
                                }});
    const int port = server.bind(0);
    ASSERT_GT(port, 0);
    state.setPort("main", port);
    server.start();

    const auto signIn = [port](const std::string &phone) {
        httplib::Client client("127.0.0.1", port);
        const auto reply = client.Post("/OrbitCampus/user_login.action",
                                       httplib::Params{{"userName", phone}, {"password", digest("123456")},
                                                       {"identifyCode", "DEVICE-RIGHTS"}});
        // Keeps the name and value up to the first ";" for the Cookie header. A failed sign-in
        // leaves it empty, and the call after it then shows up as -500 instead of the code
        // expected.
        const auto cookie = reply ? reply->get_header_value("Set-Cookie") : std::string();
        return cookie.substr(0, cookie.find(';'));
    };
    const auto call = [port](const std::string &cookie) {
        httplib::Client client("127.0.0.1", port);
        return statusOf(client.Post("/OrbitCampus/school_manageSomething.action", {{"Cookie", cookie}}, "",
                                    "application/x-www-form-urlencoded"));
    };

    EXPECT_EQ(call({}), -500);
    EXPECT_EQ(call(signIn("13800000001")), -501); // a teacher
    // The count is what proves the order: both refusals came without the handler having run once.
    EXPECT_EQ(handled, 0);
    EXPECT_EQ(call(signIn("13800000000")), 1); // the director
    EXPECT_EQ(handled, 1);
    // The handler holds a reference to the counter, which is destroyed before the server, so the
    // server is stopped while the counter still exists.
    server.stop();
}

} // namespace
