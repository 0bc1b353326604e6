// The kits the shell starts: push over the emulator's gateway, share,
// analytics, crash reports, the map manager and system sounds.
#include "platform/foundation/Digest.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Sandbox.h"
#include "platform/kits/analytics/Analytics.h"
#include "platform/kits/crash/CrashReporter.h"
#include "platform/kits/map/MapManager.h"
#include "platform/kits/push/GatewayPushKit.h"
#include "platform/kits/share/ShareKit.h"
#include "platform/media/SystemSound.h"
#include "platform/net/HttpClient.h"
#include "support/EmulatorProcess.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// Runs each kit against something real: the emulator's local HTTP gateway, a log file on disk, a
// forked child that crashes, sound files. The two helpers turn the shared HttpClient's
// asynchronous calls into blocking ones by running the event loop until the reply is in. That
// client's cookies are shared state, so the push test clears them, shows that a kit without a
// session gets nothing, and only then signs in. The log and crash tests delete earlier output
// first, because they compare exact contents and counts.
int sendPush(const EmulatorProcess &emulator, const QJsonObject &target, const QJsonObject &payload)
{
    // The payload goes in beside the address: {"alias":"user2"} with {"content":"7"} is posted as
    // {"alias":"user2","payload":{"content":"7"}}.
    QJsonObject body = target;
    body.insert(QStringLiteral("payload"), payload);
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/push/send").arg(emulator.port(QStringLiteral("push"))));
    // -1 means no reply yet. A reply without a "delivered" number counts as 0, which ends the
    // wait; after a timeout the -1 comes back and satisfies neither the "== 0" nor the ">= 1"
    // checks of the callers.
    int delivered = -1;
    platform::HttpClient::shared().postRaw(url, QJsonDocument(body).toJson(), "application/json", nullptr,
                                           [&delivered](const platform::HttpResponse &response) {
        delivered = QJsonDocument::fromJson(response.body).object().value(QStringLiteral("delivered")).toInt(0);
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return delivered >= 0; }, 5000)) << "the gateway answered";
    return delivered;
}

// Signs the demo teacher (user 2) in on the main base; the shared client keeps the session.
bool signInTeacher(const EmulatorProcess &emulator)
{
    const QUrl url(emulator.mainBase() + QStringLiteral("/user_login.action"));
    // The password travels as the hex text of its MD5. None of the values holds a character that
    // form encoding would have to escape, so they are joined as they are.
    const QByteArray form = "userName=13800000001&identifyCode=DEVICE-KITS&password="
        + platform::md5Hex(QStringLiteral("123456")).toLatin1();
    int status = 0;
    // A flag of its own is needed because status 0 is also what a reply without a status field
    // gives.
    bool done = false;
    platform::HttpClient::shared().postRaw(url, form, "application/x-www-form-urlencoded", nullptr,
                                           [&](const platform::HttpResponse &response) {
        status = QJsonDocument::fromJson(response.body).object().value(QStringLiteral("status")).toInt();
        done = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 5000)) << "the sign-in answered";
    // After a timeout the status is still 0, so that counts as a refused sign-in as well.
    return status == 1;
}

} // namespace

TEST(GatewayPushKitTest, RegistersTagsAndDeliversBothKindsOfPush)
{
    EmulatorProcess emulator;
    QString error;
    ASSERT_TRUE(emulator.start(&error)) << error.toStdString();
    const QUrl gateway(QStringLiteral("http://127.0.0.1:%1").arg(emulator.port(QStringLiteral("push"))));

    // Without the teacher's session the gateway keeps the alias to itself.
    platform::HttpClient::shared().clearCookies();
    {
        // The inner scope destroys this kit before the signed-in one claims the same alias, so the
        // later counts cannot include it.
        platform::GatewayPushKit stranger(gateway);
        stranger.setSessionServer(QUrl(emulator.mainBase()));
        stranger.registerDeviceToken("00112233445566778899aabbccddeeff");
        stranger.setTags({QStringLiteral("class3")}, QStringLiteral("user2"), {});
        // Absence has no event to wait for, so the kit gets a fixed time in which it could wrongly
        // have connected.
        QTest::qWait(1500);
        EXPECT_FALSE(stranger.isConnected());
        EXPECT_EQ(sendPush(emulator, {{QStringLiteral("alias"), QStringLiteral("user2")}}, {{QStringLiteral("content"), QStringLiteral("7")}}), 0);
    }

    ASSERT_TRUE(signInTeacher(emulator));
    platform::GatewayPushKit kit(gateway);
    kit.setSessionServer(QUrl(emulator.mainBase()));
    // The spy is attached before the request, and wait() counts only signals emitted after it is
    // called, so the token has to come from the event loop and not from inside the register call.
    QSignalSpy tokens(&kit, &platform::PushKit::deviceTokenReceived);
    kit.registerForRemoteNotificationTypes(platform::PushKit::kTypeBadge | platform::PushKit::kTypeAlert);
    ASSERT_TRUE(tokens.wait(2000));
    const auto token = tokens.first().first().toByteArray();
    EXPECT_EQ(token.size(), 32);
    kit.registerDeviceToken(token);
    bool called = false;
    // The flag is set only when the callback reports code 0 together with the alias asked for; a
    // refusal leaves it false.
    kit.setTags({QStringLiteral("school1"), QStringLiteral("class1")}, QStringLiteral("user2"),
                [&](int code, const QSet<QString> &, const QString &alias) { called = code == 0 && alias == QStringLiteral("user2"); });
    ASSERT_SOON(kit.isConnected(), 5000);
    EXPECT_SOON(called, 2000);

    // Alias and tags reach the gateway: each addressing finds the device.
    QSignalSpy remote(&kit, &platform::PushKit::remoteNotificationReceived);
    // Each evaluation of this condition sends another push, so more than one may arrive; that is
    // why the count below is compared with ">= 1".
    EXPECT_SOON(sendPush(emulator, {{QStringLiteral("alias"), QStringLiteral("user2")}},
                         {{QStringLiteral("aps"), QJsonObject{{QStringLiteral("alert"), QStringLiteral("hi")}}},
                          {QStringLiteral("type"), QStringLiteral("1")}}) >= 1, 5000);
    ASSERT_SOON(remote.count() >= 1, 5000);
    EXPECT_EQ(remote.first().first().toMap().value(QStringLiteral("type")).toString(), QStringLiteral("1"));

    // A payload without "aps" is expected through the notification center, not through the signal
    // used above. The map stays empty until then, which is what the wait tests.
    QVariantMap message;
    QObject observer;
    platform::NotificationCenter::defaultCenter().addObserver(&observer, platform::PushKit::kNetworkDidReceiveMessageNotification,
                                                              [&](const platform::Notification &n) { message = n.userInfo; });
    EXPECT_GE(sendPush(emulator, {{QStringLiteral("tag"), QStringLiteral("class1")}}, {{QStringLiteral("content"), QStringLiteral("7")}}), 1);
    ASSERT_SOON(!message.isEmpty(), 5000);
    EXPECT_EQ(message.value(QStringLiteral("content")).toString(), QStringLiteral("7"));
    // Only the earlier kit without a session asked for class3; this one has school1 and class1, so
    // nobody may match.
    EXPECT_EQ(sendPush(emulator, {{QStringLiteral("tag"), QStringLiteral("class3")}}, {{QStringLiteral("content"), QStringLiteral("7")}}), 0);

    // The badge never goes below zero; the token stays the same for this install.
    kit.setBadge(-3);
    EXPECT_EQ(kit.badge(), 0);
    kit.stop();
    EXPECT_FALSE(kit.isConnected());
    // This kit points at another address and has no session server, yet must report the same
    // token: it belongs to the install, not to a gateway or a kit object.
    platform::GatewayPushKit again(QUrl(QStringLiteral("http://127.0.0.1:1")));
    QSignalSpy againTokens(&again, &platform::PushKit::deviceTokenReceived);
    again.registerForRemoteNotificationTypes(7);
    ASSERT_TRUE(againTokens.wait(2000));
    EXPECT_EQ(againTokens.first().first().toByteArray(), token);
}

TEST(ShareKitTest, OnlyInstalledPlatformsAreOfferedOnceAsked)
{
    auto &share = platform::ShareKit::shared();
    share.setAppKey(QStringLiteral("0123456789abcdef01234567"));
    share.setWXAppId(QStringLiteral("wx0123456789abcdef"), QStringLiteral("secret"), QStringLiteral("http://x/"));
    share.setQQWithAppId(QStringLiteral("1100000000"), QStringLiteral("key"), QStringLiteral("http://x/"));
    share.hideSpecifiedPlatformsIfNotInstalled({platform::ShareKit::kPlatformQQ, platform::ShareKit::kPlatformQzone,
                                                platform::ShareKit::kPlatformWechatSession,
                                                platform::ShareKit::kPlatformWechatTimeline});
    // The four hidden platforms are gone and the rest is compared as a list, so its order counts
    // too.
    EXPECT_EQ(share.availablePlatforms(), (QStringList{platform::ShareKit::kPlatformEmail, platform::ShareKit::kPlatformSms}));
    EXPECT_FALSE(share.share(platform::ShareKit::kPlatformWechatTimeline, QStringLiteral("t"), QUrl()));
    // Only the share apps' own schemes come back to the kit.
    EXPECT_TRUE(share.handleOpenURL(QUrl(QStringLiteral("wx0123456789abcdef://oauth"))));
    // The scheme is "tencent" followed by the QQ app id set above, while the WeChat scheme is the
    // app id itself.
    EXPECT_TRUE(share.handleOpenURL(QUrl(QStringLiteral("tencent1100000000://qzapp"))));
    EXPECT_FALSE(share.handleOpenURL(QUrl(QStringLiteral("https://example.com/"))));
}

TEST(AnalyticsTest, PagesAndEventsGoToTheLogFileOnceStarted)
{
    // A log left by an earlier run would break both the check that no file exists and the exact
    // list at the end.
    QFile::remove(platform::Analytics::logFilePath());
    platform::Analytics::event(QStringLiteral("before start"));
    EXPECT_FALSE(QFile::exists(platform::Analytics::logFilePath()));
    platform::Analytics::startWithConfigure({QStringLiteral("a-secret-app-key"), QStringLiteral("3.0.2")});
    platform::Analytics::beginLogPageView(QStringLiteral("附近"));
    platform::Analytics::endLogPageView(QStringLiteral("附近"));
    platform::Analytics::event(QStringLiteral("查看推送"));
    // The file is read right after the last call with no wait, so each entry must already be
    // written when its call returns.
    QFile file(platform::Analytics::logFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto lines = file.readAll().split('\n');
    QStringList kinds;
    for (const auto &line : lines) {
        // Splitting after a final newline leaves an empty last piece, which is not an entry.
        if (line.isEmpty())
            continue;
        const auto object = QJsonDocument::fromJson(line).object();
        kinds << object.value(QStringLiteral("kind")).toString() + QLatin1Char(':') + object.value(QStringLiteral("name")).toString();
        // Checked on the raw line, so the key is found under whatever field it might appear.
        EXPECT_FALSE(line.contains("a-secret-app-key"));
    }
    // The exact list also shows that the event logged before the start was dropped, not kept and
    // written later.
    EXPECT_EQ(kinds, (QStringList{QStringLiteral("start:3.0.2"), QStringLiteral("pageBegin:附近"),
                                  QStringLiteral("pageEnd:附近"), QStringLiteral("event:查看推送")}));
}

TEST(CrashReporterTest, AFatalSignalLeavesAReport)
{
    // Reports from earlier runs would be counted along with the one expected below.
    QDir(platform::CrashReporter::reportFolder()).removeRecursively();
    // The crash happens in a child, so the test process survives to look at what was left behind.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        platform::CrashReporter::startWithModules({platform::CrashReporter::kCrashModule});
        std::raise(SIGSEGV);
        // Reached only if the signal did not end the child; WIFSIGNALED is then false and the test
        // fails. _exit skips the exit handlers and buffered output copied from the parent.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Writing the report must not swallow the signal: the child still has to die of SIGSEGV, not
    // exit normally.
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    const auto reports = platform::CrashReporter::pendingReports();
    ASSERT_EQ(reports.size(), 1);
    QFile report(reports.first());
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    const auto text = report.readAll();
    EXPECT_TRUE(text.startsWith("signal " + QByteArray::number(SIGSEGV) + "\n"));
    EXPECT_TRUE(text.contains("backtrace:"));
    // Without the crash module nothing is installed.
    platform::CrashReporter::startWithModules({QStringLiteral("other")});
    // The child's start changed only its own copy of memory, so this answer is about the call made
    // just above in the parent.
    EXPECT_FALSE(platform::CrashReporter::isStarted());
}

TEST(MapManagerTest, StartsOnlyWithAKey)
{
    platform::MapManager manager;
    EXPECT_FALSE(manager.start(QString()));
    EXPECT_FALSE(manager.isStarted());
    EXPECT_TRUE(manager.start(QStringLiteral("0rb1tCampusStoreMapKey24")));
    EXPECT_TRUE(manager.isStarted());
    // The manager that started is reachable as the current one, by the same address and not as a
    // copy.
    EXPECT_EQ(platform::MapManager::current(), &manager);
}

TEST(SystemSoundTest, SoundsAreMadeOnlyFromSoundFilesAndPlayWithoutADevice)
{
    Q_INIT_RESOURCE(shell);
    // An arbitrary starting value: a failed call must leave the caller's id untouched, and 0 would
    // not show that.
    platform::SystemSound::SoundID id = 77;
    EXPECT_NE(platform::SystemSound::createSystemSoundID(QStringLiteral("/System/Library/Audio/UISounds/Modern/none.caf"), &id), 0);
    EXPECT_EQ(id, 77u);
    // The name has a sound's extension but the contents are not one, so the refusal has to come
    // from reading the file.
    const auto notSound = QDir(platform::Sandbox::tmp()).filePath(QStringLiteral("note.caf"));
    QFile file(notSound);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a sound at all");
    // Closing flushes the text to disk before the next call opens the file.
    file.close();
    EXPECT_NE(platform::SystemSound::createSystemSoundID(notSound, &id), 0);

    ASSERT_EQ(platform::SystemSound::createSystemSoundID(
                  QStringLiteral("/System/Library/Audio/UISounds/Modern/sms_alert_note.caf"), &id), 0);
    EXPECT_NE(id, 0u);
    platform::SystemSound::playSystemSound(id);
    platform::SystemSound::playSystemSound(platform::SystemSound::kVibrate);
    platform::SystemSound::playSystemSound(0); // a sound that could not be made: nothing
    // Plays are counted per id: one for the sound, one for the vibration, and none for id 0,
    // although it was played too.
    EXPECT_EQ(platform::SystemSound::playCount(id), 1);
    EXPECT_EQ(platform::SystemSound::playCount(platform::SystemSound::kVibrate), 1);
    EXPECT_EQ(platform::SystemSound::playCount(0), 0);
    QTest::qWait(100); // playing on a machine without a device fails quietly
}
