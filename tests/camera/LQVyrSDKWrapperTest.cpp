// The camera wrapper against the camera-cloud emulator: login over the host
// list, codes and texts, pictures and messages handed to the main thread,
// switching and stopping.
#include "CameraCloudEmulator.h"

#include "camera/LQVyrSDKWrapper.h"
#include "camera/NSImageParam.h"
#include "camera/TreeNode.h"

#include "VyrSDK/VyrService/Internal/VyrTreeNodeData.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// Takes the thread that the application object lives in as the main thread, so a QCoreApplication
// must exist before a callback can be checked.
bool onMainThread()
{
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Records what the wrapper hands out. Both blocks capture `this`, so the object has to stay in
// place and outlive the last callback. `codes` and `objects` grow together in the message block,
// so one index finds a code and the object that came with it.
struct Pictures
{
    int count = 0;
    QSize size;
    // Starts true and is only ever ANDed with the current check, so a single callback on another
    // thread leaves it false. It also stays true when nothing arrives, so tests wait for a picture
    // or a code before they read it.
    bool mainThread = true;
    QList<int> codes;
    QList<QVariant> objects;

    LQVyrSDKWrapper::ImageBlock imageBlock()
    {
        return [this](const QImage &image) {
            mainThread = mainThread && onMainThread();
            size = image.size();
            ++count;
        };
    }

    LQVyrSDKWrapper::MessageBlock messageBlock()
    {
        return [this](const QVariant &object, int code) {
            mainThread = mainThread && onMainThread();
            codes.append(code);
            objects.append(object);
        };
    }
};

class LQVyrSDKWrapperTest : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(m_emulator.start(&error)) << error;
        // The wrapper is one shared object, so settings left by an earlier test would still apply.
        // Hosts, port and password are therefore written again before each test body.
        m_wrapper = LQVyrSDKWrapper::shareInstance();
        auto settings = m_wrapper->settings();
        // Three entries: the host index survives from test to test in one process.
        settings.hosts = {QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1")};
        // The port is asked for once the emulator has started, and the relay port in `cameraNode`
        // likewise.
        settings.port = m_emulator.discoveryPort();
        settings.relayPassword = QStringLiteral("zqj");
        m_wrapper->setSettings(settings);
    }

    void TearDown() override
    {
        // Pictures and the completion keep coming until the stop has
        // finished: wait for it while m_pictures and `stopped` still live.
        bool stopped = false;
        // The block holds a reference to the local `stopped`, which is why this function may not
        // return while the stop is still running.
        m_wrapper->stopPlayOnFinish([&] { stopped = true; });
        // With no stop in progress there is nothing to wait for, and whether the completion ran is
        // not checked.
        if (m_wrapper->isStopping()) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return stopped; }, 5000));
        }
        // Logout and the emulator's end come after the wait, so the emulator is still there while
        // the camera stop finishes.
        m_wrapper->logout();
        m_emulator.stop();
    }

    // Login result: 1 success, or the failure's code with its text.
    struct LoginResult
    {
        // Counters and not flags, so that a login reported twice shows up as 2.
        int successes = 0;
        int failures = 0;
        platform::Error error;
    };

    // Passes the account as both user name and password. The outcome is written into `result` by
    // the callbacks, so the caller keeps `result` alive and runs the event loop, usually until
    // `successes + failures` is above zero.
    void login(LoginResult &result, const QString &account = QString::fromUtf8(CameraCloudEmulator::kDemoAccount))
    {
        m_wrapper->loginWithUserName(
            account, account,
            [&result] {
                EXPECT_TRUE(onMainThread());
                ++result.successes;
            },
            [&result](const platform::Error &error) {
                EXPECT_TRUE(onMainThread());
                ++result.failures;
                result.error = error;
            });
    }

    // Builds a playable node whose record points at the emulator's relay. The node holds only a
    // raw pointer to the record, while `m_records` owns it, so the returned node may be a
    // temporary without the record going away.
    std::shared_ptr<TreeNode> cameraNode(const std::string &cameraId, bool online = true)
    {
        auto record = std::make_unique<VyrTreeNodeData>();
        record->camera = std::make_unique<VyrNetTreeSXT>();
        record->camera->cameraId = cameraId;
        record->camera->transpondIP = "127.0.0.1";
        record->camera->transpondPort = m_emulator.relayPort();
        auto node = std::make_shared<TreeNode>();
        node->deviceID = QString::fromStdString(cameraId);
        node->isOnline = online;
        // The pointer is taken before the `unique_ptr` is moved into the vector. The record itself
        // stays where it is on the heap, so the pointer holds even when the vector grows.
        node->m_pNodeData = record.get();
        m_records.push_back(std::move(record));
        return node;
    }

    CameraCloudEmulator m_emulator;
    LQVyrSDKWrapper *m_wrapper = nullptr;
    // A member, not a test's local: the wrapper hands it pictures until
    // TearDown's stop has finished.
    Pictures m_pictures;
    // Keeps each record alive until the fixture is destroyed, which is after TearDown has waited
    // for the stop.
    std::vector<std::unique_ptr<VyrTreeNodeData>> m_records;
};

} // namespace

// The checks follow the call without turning the event loop, so the failure has to be reported
// before `loginWithUserName` returns. One case passes a null string and the other an empty one,
// and both must count as missing.
TEST_F(LQVyrSDKWrapperTest, EmptyCredentialsFailAtOnce)
{
    const struct {
        const char *name;
        QString user;
        QString password;
    } cases[] = {
        {"no user name", QString(), QStringLiteral("secret")},
        {"empty password", QStringLiteral("teacher"), QStringLiteral("")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        platform::Error error;
        bool succeeded = false;
        m_wrapper->loginWithUserName(
            c.user, c.password, [&] { succeeded = true; }, [&](const platform::Error &e) { error = e; });
        // The text for the user travels in the error's `domain`, with the number in `code`.
        EXPECT_EQ(error.domain, QString::fromUtf8("用户名或密码不能为空"));
        EXPECT_EQ(error.code, -1);
        EXPECT_FALSE(succeeded);
    }
    EXPECT_EQ(m_emulator.discoveryCount(), 0) << "nothing reaches the camera cloud";
}

// Three logins move the host index along the list. The first ends at index 1, the entry with the
// emulator behind it. Once the emulator is stopped, the second fails there, goes on to index 2 and
// fails again. The third starts at index 2 and has no host left after it.
TEST_F(LQVyrSDKWrapperTest, LoginFallsBackOverTheHostList)
{
    auto settings = m_wrapper->settings();
    // 127.0.0.2 and 127.0.0.3 are loopback addresses nothing listens on.
    settings.hosts = {QStringLiteral("127.0.0.2"), QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.3")};
    m_wrapper->setSettings(settings);

    LoginResult first;
    login(first);
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.successes + first.failures > 0; }, 20000));
    EXPECT_EQ(first.successes, 1);
    EXPECT_EQ(m_wrapper->currentHostIndex(), 1) << "later logins start at the host that worked";
    // `qWaitFor` returns false when its time runs out, so this keeps the event loop running for
    // 300 ms to give a second report the chance to arrive.
    EXPECT_FALSE(QTest::qWaitFor([&] { return first.successes + first.failures > 1; }, 300)) << "reported once";

    m_emulator.stop();
    LoginResult second;
    login(second);
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.successes + second.failures > 0; }, 20000));
    // Two hosts refuse during this login, but the caller hears of one failure, after the last of
    // them.
    EXPECT_EQ(second.failures, 1);
    EXPECT_EQ(second.error.domain, QString::fromUtf8("登录失败！"));
    EXPECT_EQ(second.error.code, -2) << "the last host's code";
    // The index stays at the last entry and does not wrap round to 0, which is what the third
    // login relies on.
    EXPECT_EQ(m_wrapper->currentHostIndex(), 2);

    LoginResult third;
    login(third);
    ASSERT_TRUE(QTest::qWaitFor([&] { return third.successes + third.failures > 0; }, 20000));
    EXPECT_EQ(third.failures, 1) << "only the last host is tried now";
    EXPECT_FALSE(QTest::qWaitFor([&] { return third.successes + third.failures > 1; }, 300));
}

TEST_F(LQVyrSDKWrapperTest, PicturesAndMessagesArriveOnTheMainThread)
{
    Pictures &pictures = m_pictures;
    m_wrapper->startPlay(cameraNode("sxt-1001-1"), false, pictures.imageBlock(), pictures.messageBlock());
    // Playing is already true when `startPlay` returns, before any picture has come in.
    EXPECT_TRUE(m_wrapper->isPlaying());
    ASSERT_TRUE(QTest::qWaitFor([&] { return pictures.count >= 3; }, 10000));
    EXPECT_TRUE(pictures.mainThread);
    EXPECT_EQ(pictures.size, QSize(ORBIT_CAMERA_CLIP_WIDTH, ORBIT_CAMERA_CLIP_HEIGHT));
    EXPECT_TRUE(m_wrapper->isPlaying());
    // Messages may come in any number and order, so the stream parameters are found by their code,
    // 1, and the object is then read at the same position.
    const int index = pictures.codes.indexOf(1);
    ASSERT_GE(index, 0) << "stream parameters";
    // A `QVariant` holding another type would give a default `NSImageParam`, and the two checks
    // below would catch that.
    const auto param = pictures.objects.at(index).value<NSImageParam>();
    EXPECT_EQ(param.m_nRate, 15);
    EXPECT_EQ(param.m_strDis, QByteArray("320x240"));

    bool stopped = false;
    m_wrapper->stopPlayOnFinish([&] {
        EXPECT_TRUE(onMainThread());
        stopped = true;
    });
    // Waiting here also keeps the local `stopped` alive until the completion has written to it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return stopped; }, 5000));
    EXPECT_FALSE(m_wrapper->isPlaying());
}

// An offline camera is answered with a code and a text, while a place and a camera without its
// record are passed over silently. No event loop runs in between, so the offline message must
// arrive inside `startPlay` itself.
TEST_F(LQVyrSDKWrapperTest, NodesThatCannotPlay)
{
    Pictures &pictures = m_pictures;
    m_wrapper->startPlay(cameraNode("sxt-1002-2", false), false, pictures.imageBlock(), pictures.messageBlock());
    ASSERT_EQ(pictures.codes, QList<int>({-30001}));
    EXPECT_EQ(pictures.objects.first().toString(), QString::fromUtf8("设备不在线，请稍后在试。"));

    auto place = std::make_shared<TreeNode>(); // no device id: a place
    m_wrapper->startPlay(place, false, pictures.imageBlock(), pictures.messageBlock());
    auto bare = std::make_shared<TreeNode>(); // a camera without its record
    bare->deviceID = QStringLiteral("sxt-1001-1");
    bare->isOnline = true;
    m_wrapper->startPlay(bare, false, pictures.imageBlock(), pictures.messageBlock());
    EXPECT_FALSE(m_wrapper->isPlaying());
    // Still the one code from the offline camera: the two later calls added no message.
    EXPECT_EQ(pictures.codes.size(), 1);
    EXPECT_EQ(m_emulator.playRequestCount(), 0);
}

TEST_F(LQVyrSDKWrapperTest, StopThenStartSwitchesToTheNewCamera)
{
    Pictures &pictures = m_pictures;
    m_wrapper->startPlay(cameraNode("sxt-1001-1"), false, pictures.imageBlock(), pictures.messageBlock());
    ASSERT_TRUE(QTest::qWaitFor([&] { return pictures.count >= 2; }, 10000));

    // As the camera screen does for every choice: stop, then start at once.
    bool firstCompletion = false;
    // The start on the next line arrives while this stop may still be running. It takes over the
    // pending completion, so this block is expected not to run.
    m_wrapper->stopPlayOnFinish([&] { firstCompletion = true; });
    m_wrapper->startPlay(cameraNode("sxt-1002-1"), false, pictures.imageBlock(), pictures.messageBlock());
    // The emulator's own record tells which camera is being played, because the pictures carry no
    // camera id that the test could compare.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_emulator.lastPlayedCamera() == "sxt-1002-1"; }, 10000));
    // `count` is never reset between cameras, so progress is measured from a snapshot. With 5
    // pictures so far, the wait ends at 8.
    const int before = pictures.count;
    EXPECT_TRUE(QTest::qWaitFor([&] { return pictures.count >= before + 3; }, 10000));
    EXPECT_FALSE(firstCompletion) << "the switch's completion took its place";

    // Starting another camera while pictures show switches through a stop.
    m_wrapper->startPlay(cameraNode("sxt-1001-2"), false, pictures.imageBlock(), pictures.messageBlock());
    // No explicit stop comes before this start, so the wrapper has to end the running camera
    // itself before the emulator sees the new one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_emulator.lastPlayedCamera() == "sxt-1001-2"; }, 10000));
    const int atSwitch = pictures.count;
    EXPECT_TRUE(QTest::qWaitFor([&] { return pictures.count >= atSwitch + 3; }, 10000));
}

TEST_F(LQVyrSDKWrapperTest, RefusedPlayStopsAndStillReportsTheCode)
{
    auto settings = m_wrapper->settings();
    // A password the relay does not accept makes the play request fail after `startPlay` has
    // already returned, so the refusal comes as a message.
    settings.relayPassword = QStringLiteral("not the relay's");
    m_wrapper->setSettings(settings);
    Pictures &pictures = m_pictures;
    m_wrapper->startPlay(cameraNode("sxt-1001-1"), false, pictures.imageBlock(), pictures.messageBlock());
    // Looks for -10 anywhere in the list, so other codes may come before it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pictures.codes.contains(-10); }, 10000));
    EXPECT_TRUE(pictures.mainThread);
    EXPECT_FALSE(m_wrapper->isPlaying());

    // The stop that -10 started lets the next start through.
    settings.relayPassword = QStringLiteral("zqj");
    // Changing the local copy has no effect until it is handed back to the wrapper.
    m_wrapper->setSettings(settings);
    m_wrapper->startPlay(cameraNode("sxt-1001-1"), false, pictures.imageBlock(), pictures.messageBlock());
    EXPECT_TRUE(QTest::qWaitFor([&] { return pictures.count >= 2; }, 10000));
}

// Runs one query before login to see it fail, then logs in and runs each kind of query. After the
// login the failure blocks are empty, so a failed query shows up as a wait that runs out.
TEST_F(LQVyrSDKWrapperTest, QueriesAnswerOnTheMainThread)
{
    platform::Error error;
    m_wrapper->getShareUrl(
        QStringLiteral("sxt-1001-1"), QString(), QString(), [](const QString &) {},
        [&](const platform::Error &e) { error = e; });
    // An empty `domain` means that no answer has come yet, which works because the expected
    // failure carries a text.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !error.domain.isEmpty(); }, 10000));
    EXPECT_EQ(error.domain, QString::fromUtf8("可能网络错误")) << "not logged in";
    EXPECT_EQ(error.code, -1);

    LoginResult result;
    login(result);
    // Waits for success alone, so a failed login uses up the full 20 seconds before the test ends.
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.successes == 1; }, 20000));

    QString url;
    m_wrapper->getShareUrl(
        QStringLiteral("sxt-1001-1"), QStringLiteral("晨练"), QStringLiteral("2026-12-31"),
        [&](const QString &u) {
            EXPECT_TRUE(onMainThread());
            url = u;
        },
        {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !url.isEmpty(); }, 10000));
    // Only the end of the address is compared, which leaves the part in front of the path open.
    EXPECT_TRUE(url.endsWith(QStringLiteral("/share/sxt-1001-1.html"))) << url.toStdString();

    QList<CamerDiscussModel> discussions;
    // A separate flag marks the answer, since an empty list could be an answer too and would look
    // the same as none.
    bool answered = false;
    m_wrapper->GetCamerDiscuss(0, 10, QStringLiteral("sxt-1001-1"),
                               [&](const QList<CamerDiscussModel> &list) {
                                   discussions = list;
                                   answered = true;
                               },
                               {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 10000));
    // Asserted and not just expected, because `at(1)` below needs the second entry to exist.
    ASSERT_EQ(discussions.size(), 2);
    EXPECT_EQ(discussions.at(1).refNick, QString::fromUtf8("王老师"));

    QMap<QString, NodeLocationModel> locations;
    // Has to be cleared before each query. Left true from the last one, it would end the next wait
    // at once, before the answer is in.
    answered = false;
    m_wrapper->getVirtualNodesLocation({QStringLiteral("1001")},
                                       [&](const QMap<QString, NodeLocationModel> &map) {
                                           locations = map;
                                           answered = true;
                                       },
                                       {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 10000));
    // A missing key gives a default model here, so the comparison fails without reading anything
    // invalid.
    EXPECT_EQ(locations.value(QStringLiteral("1001")).city, QString::fromUtf8("深圳市"));

    // The place and camera details ask by different keys and fill the same record.
    const struct { const char *name; bool camera; const char *id; const char *description; } details[] = {
        {"place detail", false, "1001", "幼儿园教学楼"},
        {"camera detail", true, "sxt-1001-1", "教室摄像头"},
    };
    for (const auto &c : details) {
        SCOPED_TRACE(c.name);
        // A new model for each round, so values from the place's answer cannot satisfy the
        // camera's checks.
        NodeInfoModel info;
        answered = false;
        // Both branches share this block. It refers to locals of the loop body, so the wait has to
        // come before the round ends.
        const auto done = [&](const NodeInfoModel &model) {
            info = model;
            answered = true;
        };
        if (c.camera)
            m_wrapper->GetCamerDetailInfo(QString::fromUtf8(c.id), done, {});
        else
            m_wrapper->GetVirtualNodesDetailInfo(QString::fromUtf8(c.id), done, {});
        ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 10000));
        EXPECT_EQ(info.descriptions, QString::fromUtf8(c.description));
        EXPECT_EQ(info.address, QString::fromUtf8("科技园路1号"));
        EXPECT_TRUE(info.isLocationValid);
        EXPECT_EQ(info.address_x, 113);
        EXPECT_EQ(info.address_y, 22);
    }
}
