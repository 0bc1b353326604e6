// Discovery, login, requests and keep-alive against the camera-cloud emulator.
#include "CameraCloudFixture.h"

#include "VyrSDK/VyrService/Internal/CVyrPlayManager.h"
#include "VyrSDK/VyrService/Internal/Global.h"
#include "VyrSDK/VyrService/Internal/VyrLinkDefaults.h"
#include "VyrSDK/VyrService/Internal/VyrTipRecord.h"
#include "VyrSDK/VyrService/Internal/NSGetServerByHttp.h"
#include "VyrSDK/VyrService/Internal/VyrJson.h"
#include "VyrSDK/VyrService/Internal/VyrUtilities.h"

#include "support/Wait.h"

using ControlLinkTest = CameraCloudFixture;

TEST_F(ControlLinkTest, LoginLoadsTheNodeTree)
{
    ASSERT_EQ(login(), 0);
    EXPECT_TRUE(VyrIsLoggedIn());
    auto &global = Global::Instance();
    // The tree is shared with the SDK, so it is read under the lock, which stays held to the end
    // of the test; do not add a server request after this line.
    auto lock = global.Lock();
    ASSERT_TRUE(global.m_pNodeTree);
    EXPECT_EQ(global.m_pNodeTree->node->nodeId, "1");
    ASSERT_EQ(global.m_pNodeTree->children.size(), 2u);
    EXPECT_EQ(global.m_pNodeTree->children[0]->node->nodeName, "幼儿园一楼") << "GB18030 reply decoded";
    EXPECT_EQ(global.m_pNodeTree->children[1]->node->cameraOnlineCount, 1);
    EXPECT_EQ(global.m_nUserId, 20150);
    EXPECT_NE(global.m_strShareUrl.find("/share/"), std::string::npos);

    // The password goes out only as its upper-case MD5.
    Json::Value request;
    ASSERT_TRUE(VyrParseJson(m_emulator.lastRequest(2), request));
    EXPECT_EQ(request["params"]["password"].asString().size(), 32u);
    EXPECT_EQ(request["params"]["oemId"].asString(), "1");
}

// The failures stop at different stages: a wrong password gets as far as the control server and
// brings -5, while a closed port and an unknown user both end at discovery with -2.
TEST_F(ControlLinkTest, FailedLoginsReportTheirCodes)
{
    EXPECT_EQ(login(CameraCloudEmulator::kDemoAccount, "wrong password"), -5);
    EXPECT_EQ(m_emulator.failedLoginCount(), 1);
    EXPECT_FALSE(VyrIsLoggedIn());
    {
        // The braces release the lock before the next login starts and waits for its result.
        auto lock = Global::Instance().Lock();
        EXPECT_EQ(Global::Instance().m_strEnableList, "1;1;0") << "kept whatever the status";
    }
    EXPECT_EQ(login(CameraCloudEmulator::kDemoAccount, CameraCloudEmulator::kDemoAccount, closedPort()), -2)
        << "no discovery host reachable";
    EXPECT_EQ(login("someone else"), -2) << "discovery refuses an unknown user";
    // The counter starts at 0 for this test and three logins were made, so a doubled report would
    // show up here as 4 or more.
    EXPECT_EQ(m_loginResults.load(), 3) << "each login reports once";
}

TEST_F(ControlLinkTest, SecondLoginWhileTheFirstRunsReportsOnce)
{
    // The reply to the login request is held back for a second, so the second call below surely
    // finds the first login unfinished.
    m_emulator.delayReplies(2, 1000); // keeps the first login busy
    VyrLogin("127.0.0.1", m_emulator.discoveryPort(), CameraCloudEmulator::kDemoAccount,
             CameraCloudEmulator::kDemoAccount, &m_login);
    VyrLogin("127.0.0.1", m_emulator.discoveryPort(), CameraCloudEmulator::kDemoAccount,
             CameraCloudEmulator::kDemoAccount, &m_login);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_loginResults > 0; }, 10000));
    EXPECT_EQ(m_loginCode.load(), 0);
    // Two discoveries but one login request: the second call gets through discovery and then gives
    // way to the login under way.
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_emulator.discoveryCount() == 2; }, 3000)) << "both discoveries ran";
    // Expecting a timeout here is deliberate: the full second gives a stray second result time to
    // arrive before the test calls it absent.
    EXPECT_FALSE(QTest::qWaitFor([&] { return m_loginResults > 1; }, 1000));
    EXPECT_EQ(m_emulator.loginCount(), 1);
}

TEST_F(ControlLinkTest, DiscoveryUrlIsEncodedAndItsAnswerChecked)
{
    // A raw slash would start a new path segment and a raw question mark a query, so the service
    // would see only part of the name; %20, %2F, %3F and %26 keep it in one piece.
    EXPECT_EQ(NSGetServerByHttp::DiscoveryUrl("127.0.0.1", 8001, "a b/c?d&e"),
              "http://127.0.0.1:8001/MasterController/LogicalServices_a%20b%2Fc%3Fd%26e");
    // The emulator does not know this user, hence -2; the login is made only to see which name the
    // service receives.
    EXPECT_EQ(login("a b/c?d&e"), -2);
    EXPECT_EQ(m_emulator.lastDiscoveryUser(), "a b/c?d&e") << "the whole name reaches the service";

    const std::string port = std::to_string(m_emulator.controlPort());
    // The rows that expect 0 name the real control port, so their logins can run to the end. 70000
    // is above 65535, the highest TCP port. The last row pairs a usable body with status 500,
    // which shows that the body alone is not enough.
    const struct {
        const char *name;
        int status;
        std::string body;
        int code;
    } cases[] = {
        {"usable answer", 200, R"({"ip":"127.0.0.1","port":)" + port + "}", 0},
        {"port as digits", 200, R"({"ip":"127.0.0.1","port":")" + port + "\"}", 0},
        {"no port", 200, R"({"ip":"127.0.0.1"})", -2},
        {"port out of range", 200, R"({"ip":"127.0.0.1","port":70000})", -2},
        {"port zero", 200, R"({"ip":"127.0.0.1","port":0})", -2},
        {"ip that is no host", 200, R"({"ip":"evil host/x","port":)" + port + "}", -2},
        {"ip missing", 200, R"({"port":)" + port + "}", -2},
        {"not JSON", 200, "<html>maintenance</html>", -2},
        {"server error with a usable body", 500, R"({"ip":"127.0.0.1","port":)" + port + "}", -2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // There is no logout between rows, so the refused ones also show that a login which worked
        // earlier does not hide a later failure.
        m_emulator.overrideDiscovery(c.status, c.body);
        EXPECT_EQ(login(), c.code);
    }
}

// Legal HTTP answers however they are sent: in chunks, or slowly in pieces.
TEST_F(ControlLinkTest, DiscoveryReadsChunkedAndSlowAnswers)
{
    const struct { const char *name; CameraCloudEmulator::Delivery delivery; } cases[] = {
        {"chunked", CameraCloudEmulator::Delivery::Chunked},
        {"slow", CameraCloudEmulator::Delivery::Slow},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The delivery is set once for both logins of the row, so the good answer and the refusal
        // are each read in that form.
        m_emulator.setDiscoveryDelivery(c.delivery);
        EXPECT_EQ(login(), 0);
        m_emulator.overrideDiscovery(404, R"({"error":"unknown user"})");
        EXPECT_EQ(login(), -2) << "a refusal stays a refusal";
        // The next row opens with a login that must succeed, so a usable answer has to replace the
        // 404.
        m_emulator.overrideDiscovery(200, R"({"ip":"127.0.0.1","port":)" + std::to_string(m_emulator.controlPort()) + "}");
    }
}

TEST_F(ControlLinkTest, RequestsRoundTrip)
{
    ASSERT_EQ(login(), 0);
    VyrTreeNodeData *place = nullptr;
    {
        auto lock = Global::Instance().Lock();
        // The tree owns this node. The bare pointer is used after the lock is released and holds
        // only while this tree stands, so do not log in again before its last use.
        place = VyrGetNodeTree()->children[0].get();
    }
    // Fills the children of the place. It answers 0 for success, unlike the lookups below, which
    // answer 1.
    ASSERT_EQ(VyrGetNodeCameras(place), 0);
    {
        auto lock = Global::Instance().Lock();
        ASSERT_EQ(place->children.size(), 2u);
        const auto &camera = *place->children[0]->camera;
        EXPECT_EQ(camera.cameraId, "sxt-1001-1");
        EXPECT_EQ(camera.nodeId, "1001");
        EXPECT_EQ(camera.transpondPort, m_emulator.relayPort());
        EXPECT_TRUE(camera.expired);
    }

    std::string host;
    int port = 0;
    EXPECT_EQ(VyrGetTranspondInfo("sxt-1001-1", host, port), 1);
    EXPECT_EQ(port, m_emulator.relayPort());
    // Both outputs still hold the first camera's relay. A failed lookup has to reset them to an
    // empty host and port -1, or a caller could connect to the wrong camera's address.
    EXPECT_EQ(VyrGetTranspondInfo("no such camera", host, port), 0);
    EXPECT_TRUE(host.empty());
    EXPECT_EQ(port, -1);

    std::map<std::string, VyrNodeLocation> locations;
    EXPECT_EQ(VyrGetVirtualNodesLocation({"1001", "1002"}, locations), 1);
    ASSERT_EQ(locations.size(), 2u);
    EXPECT_EQ(locations["1002"].address_x, 115);
    EXPECT_TRUE(locations["1002"].isLocationValid);

    std::map<std::string, std::string> introductions;
    EXPECT_EQ(VyrGetVirtualNodesIntroduce({"1001", "1002"}, introductions), 1);
    EXPECT_EQ(introductions["1002"], "二楼的教室和午睡室");

    VyrNodeDetail detail;
    EXPECT_EQ(VyrGetCamerDetailInfo("sxt-1001-1", detail), 1);
    EXPECT_EQ(detail.city, "深圳市");
    EXPECT_EQ(VyrGetVirtualNodesDetailInfo("1001", detail), 1);

    std::vector<VyrDiscussEntry> discussions;
    EXPECT_EQ(VyrGetCamerDiscuss(0, 10, "sxt-1001-1", discussions), 1);
    ASSERT_EQ(discussions.size(), 2u);
    EXPECT_EQ(discussions[1].refNick, "王老师");
    EXPECT_EQ(discussions[1].discussCount, 2);

    // A positive result is the id of the new discussion; it is kept because the delete further
    // down needs it.
    const int added = VyrAddCamerDiscuss("小朋友们好", "sxt-1001-1", "", "");
    EXPECT_GT(added, 500);
    Json::Value request;
    ASSERT_TRUE(VyrParseJson(m_emulator.lastRequest(205), request));
    EXPECT_EQ(request["params"]["content"].asString(), "小朋友们好") << "sent as GB18030, read back";
    // The last two arguments were empty, and such fields are left out of the request instead of
    // being sent as empty strings.
    EXPECT_FALSE(request["params"].isMember("userId"));
    EXPECT_FALSE(request["params"].isMember("refDiscussId"));
    EXPECT_EQ(VyrAddCamerDiscuss("", "sxt-1001-1", "3001", "101"), -1) << "a refused add is no discussion id";
    EXPECT_EQ(VyrDeleteCamerDiscuss(added), 1);

    EXPECT_EQ(VyrGetCamerHistoryTime("sxt-1001-1", "2026-12-14 08:00:00", "2026-12-14 09:00:00", 1, ""), 1);
    ASSERT_TRUE(VyrParseJson(m_emulator.lastRequest(34), request));
    // The history request is a message within a message: the outer one has its own realm, and its
    // params hold a second params with another realm and a command. Checking both levels catches
    // values put on the wrong one.
    EXPECT_EQ(request["realm"].asInt(), 11);
    EXPECT_EQ(request["params"]["params"]["realm"].asInt(), 5);
    EXPECT_EQ(request["params"]["params"]["cmd"].asInt(), 4);

    std::string sharePath;
    EXPECT_EQ(VyrGetShareUrl("sxt-1001-1", "晨练", "2026-12-31", sharePath), 1);
    EXPECT_EQ(sharePath, "sxt-1001-1.html");
}

TEST_F(ControlLinkTest, ShareReplyWithoutPathAlertsOnceAndFails)
{
    ASSERT_EQ(login(), 0);
    std::atomic<int> alerts {0};
    std::string message;
    // The handler captures locals of this test by reference, so it has to be taken down again
    // before the test returns.
    VyrUtilities::SetAlertHandler([&](const std::string &, const std::string &text, const std::string &) {
        ++alerts;
        message = text;
    });
    std::string sharePath = "unchanged";
    EXPECT_NE(VyrGetShareUrl("sxt-1001-2", "", "", sharePath), 1);
    EXPECT_EQ(alerts.load(), 1);
    EXPECT_EQ(message, "从服务器获取分享链接失败");
    VyrUtilities::SetAlertHandler(nullptr);
}

TEST_F(ControlLinkTest, LateReplyDoesNotAnswerTheNextRequest)
{
    ASSERT_EQ(login(), 0);
    // 3500 ms is half a second more than the lookup waits. The first call gives up at 3 s, and its
    // reply comes in about 0.5 s into the second call, well inside that call's own wait.
    m_emulator.delayReplies(5, 3500);
    std::string host;
    int port = 0;
    EXPECT_EQ(VyrGetTranspondInfo("sxt-1001-1", host, port), 0) << "times out after 3 s";
    // The reply for the first camera arrives while this request waits; it
    // must not be taken for the answer about this (unknown) camera.
    EXPECT_EQ(VyrGetTranspondInfo("no such camera", host, port), 0);
    // Had the late reply been accepted, the port would be the relay's; -1 shows that the second
    // lookup ended as a failure of its own.
    EXPECT_EQ(port, -1);
    EXPECT_EQ(VyrGetTranspondInfo("sxt-1001-1", host, port), 1);
}

// A server that ignores one request (no late reply ever comes) costs that
// request only: the relay lookups that follow, less than 15 s apart, succeed.
TEST_F(ControlLinkTest, IgnoredRequestCostsOnlyItself)
{
    ASSERT_EQ(login(), 0);
    m_emulator.ignoreRequests(5);
    std::string host;
    int port = 0;
    EXPECT_EQ(VyrGetTranspondInfo("sxt-1001-1", host, port), 0) << "no reply within 3 s";
    // The list ends with the camera whose request was ignored, to show that this camera can be
    // asked for again.
    const char *const cameras[] = {"sxt-1002-1", "sxt-1001-2", "sxt-1001-1"};
    for (const char *camera : cameras) {
        SCOPED_TRACE(camera);
        // Cleared on each pass, so a port left from the camera before cannot satisfy the check.
        port = 0;
        EXPECT_EQ(VyrGetTranspondInfo(camera, host, port), 1);
        EXPECT_EQ(port, m_emulator.relayPort());
    }
}

TEST_F(ControlLinkTest, NetworkCheckAsksForARouteToTheDiscoveryHost)
{
    // The rows cover a literal address of each IP family, a name that resolves and one that does
    // not.
    const struct { const char *host; bool reachable; } cases[] = {
        {"127.0.0.1", true},
        {"::1", true},
        {"localhost", true},
        {"no-such-host.invalid", false}, // a name that never resolves
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(VyrUtilities::IsConnectedToNetwork(c.host), c.reachable);
    }
}

// With no network towards the configured discovery host the login answers
// -1 and never connects to the control server.
TEST_F(ControlLinkTest, LoginWithoutNetworkReportsMinusOne)
{
    {
        auto &global = Global::Instance();
        auto lock = global.Lock();
        // Global is filled by hand and StartLogin called directly, without VyrLogin. The control
        // address is a working one, so the count of zero logins below means that the login stopped
        // before connecting, not that it had nowhere to go.
        global.m_strMasterHost = "no-such-host.invalid";
        global.m_strUserName = CameraCloudEmulator::kDemoAccount;
        global.m_strPassword = CameraCloudEmulator::kDemoAccount;
        global.m_strServerIp = "127.0.0.1";
        global.m_strServerPort = std::to_string(m_emulator.controlPort());
    }
    const int before = m_loginResults;
    CVyrPlayManager::Instance().StartLogin(&m_login);
    ASSERT_SOON(m_loginResults > before, 10000);
    EXPECT_EQ(m_loginCode, -1);
    // Accepted and refused logins are added up, because even a refused one would prove that the
    // server had been contacted.
    EXPECT_EQ(m_emulator.loginCount() + m_emulator.failedLoginCount(), 0);
    EXPECT_FALSE(VyrIsLoggedIn());
}

// No login is made here, so no link exists. The failure values differ by call: the relay lookup
// answers 0, the discussion and history calls -1.
TEST_F(ControlLinkTest, RequestsFailAtOnceWithoutALink)
{
    std::string host;
    int port = 0;
    EXPECT_EQ(VyrGetTranspondInfo("sxt-1001-1", host, port), 0);
    std::vector<VyrDiscussEntry> discussions;
    EXPECT_EQ(VyrGetCamerDiscuss(0, 10, "sxt-1001-1", discussions), -1);
    EXPECT_EQ(VyrGetCamerHistoryTime("sxt-1001-1", "", "", 0, ""), -1);
}

TEST_F(ControlLinkTest, KeepAliveBeatsAndReconnectsAfterTheServerDropsTheLink)
{
    ASSERT_EQ(login(), 0);
    // The fixture sets a beat every 300 ms, so three take about 0.9 s; the 5 s limit leaves room
    // for a slow machine.
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_emulator.heartbeatCount() >= 3; }, 5000));

    m_emulator.dropControlLinks();
    // The second login is the SDK's own doing: the test calls login() only once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_emulator.loginCount() == 2; }, 8000)) << "logged in again";
    std::string host;
    int port = 0;
    // Polled, because the server counts the login before the client is necessarily ready to send
    // requests again.
    EXPECT_TRUE(QTest::qWaitFor([&] { return VyrGetTranspondInfo("sxt-1001-1", host, port) == 1; }, 8000));
    const int beats = m_emulator.heartbeatCount();
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_emulator.heartbeatCount() > beats; }, 5000));

    VyrLogout();
    const int afterLogout = m_emulator.heartbeatCount();
    // One further beat is allowed, since it may have been on its way when the logout came. 1500 ms
    // spans five intervals, so a keep-alive still running would go past that allowance.
    EXPECT_FALSE(QTest::qWaitFor([&] { return m_emulator.heartbeatCount() > afterLogout + 1
                                                  || m_emulator.loginCount() > 2; }, 1500))
        << "no beat and no reconnect after logout";
}

TEST_F(ControlLinkTest, PushedNoticesReachTheirHandlers)
{
    ASSERT_EQ(login(), 0);
    // The handler and the test body may run on different threads, so both take this mutex before
    // touching tips.
    std::mutex mutex;
    std::vector<VyrTipRecord> tips;
    CVyrPlayManager::SetNoticeCallback([&](const VyrTipRecord &record) {
        std::lock_guard lock(mutex);
        tips.push_back(record);
    });
    m_emulator.pushRelayNotice(1, "127.0.0.8", 7001);
    // Waits until the first notice has taken effect, so the refused one that follows has a known
    // host and port to leave alone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return VyrLinkDefaults::Instance().RelayReady(); }, 5000));
    m_emulator.pushRelayNotice(0, "127.0.0.9", 7000); // refused: changes nothing
    m_emulator.pushTipNotice(42, "维护通知", "今晚十点维护"); // arrives after the refused one
    // The tip serves as a marker: once it is here, the refused notice sent before it has been
    // dealt with, and finding the relay unchanged means something.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        std::lock_guard lock(mutex);
        return !tips.empty();
    }, 5000));
    EXPECT_EQ(VyrLinkDefaults::Instance().RelayHost(), "127.0.0.8");
    EXPECT_EQ(VyrLinkDefaults::Instance().RelayPort(), "7001");
    {
        std::lock_guard lock(mutex);
        ASSERT_EQ(tips.size(), 1u);
        EXPECT_EQ(tips[0].tipId, 42);
        EXPECT_EQ(tips[0].tipTitle, "维护通知");
    }
    // The callback refers to tips and mutex, which end with this test; a notice arriving later
    // would otherwise use dead objects.
    CVyrPlayManager::SetNoticeCallback(nullptr);
}
