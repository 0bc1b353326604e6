// The broadcast kit's live rooms against the emulator's room service: join
// results, the broadcast's pictures, document pages, chat between two
// viewers, people coming and going, a cut stream, and lines the kit must not
// trust.
#include "platform/kits/live/LivePlayerManager.h"
#include "platform/kits/live/VodDocumentView.h"
#include "platform/media/MediaPlayer.h"
#include "platform/media/VideoView.h"
#include "platform/net/HttpClient.h"

#include "support/EmulatorProcess.h"
#include "support/Wait.h"

#include <QUrl>

#include <gtest/gtest.h>

namespace {

constexpr int kWaitMs = 20000;
const QString kDomain = QStringLiteral("live.orbitcast.local");
const QString kPassword = QStringLiteral("520520");
const QString kQuietRoom = QStringLiteral("61020002");

struct Recorder final : platform::LivePlayerDelegate
{
    QList<int> results;
    QList<platform::LiveChatMessage> chats;
    QStringList joined, left;
    QList<int> pages;
    int reconnects = 0;
    int selfLeaves = 0;

    void onJoinResult(int result) override { results.append(result); }
    void onWillReconnect() override { ++reconnects; }
    void onUserJoin(const platform::LiveUserInfo &user) override { joined.append(user.name); }
    void onUserLeave(const platform::LiveUserInfo &user) override { left.append(user.name); }
    void onChatMessage(const platform::LiveChatMessage &message) override { chats.append(message); }
    void onDocumentPage(int index) override { pages.append(index); }
    void onSelfLeave(int) override { ++selfLeaves; }
};

class LiveRoomKitTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_emulator = new EmulatorProcess;
        QString error;
        s_started = s_emulator->start(&error);
        if (!s_started)
            qWarning("emulator: %s", qPrintable(error));
    }
    static void TearDownTestSuite() { delete s_emulator; }

    void SetUp() override
    {
        if (!s_started)
            GTEST_SKIP() << "the emulator did not start";
        platform::LivePlayerManager::setServiceBase(QUrl(s_emulator->liveBase()));
    }

    static platform::LiveJoinParam param(const QString &room, const QString &nick,
                                         int type = platform::LiveJoinParam::Webcast)
    {
        platform::LiveJoinParam p;
        p.domain = kDomain;
        p.serviceType = type;
        p.roomNumber = room;
        p.nickName = nick;
        p.watchPassword = kPassword;
        return p;
    }

    // The room service's test door: say, page, drop, raw, state.
    static void admin(const QVariantMap &form)
    {
        bool done = false;
        bool ok = false;
        platform::HttpClient::shared().postForm(
            QUrl(QStringLiteral("http://127.0.0.1:%1/room/admin").arg(s_emulator->port(QStringLiteral("room")))),
            form, nullptr, [&](const platform::HttpResponse &response) {
                ok = !response.error;
                done = true;
            });
        ASSERT_SOON(done, kWaitMs);
        ASSERT_TRUE(ok);
    }

    static void joinAndWait(platform::LivePlayerManager &manager, Recorder &recorder, const platform::LiveJoinParam &p)
    {
        manager.setDelegate(&recorder);
        manager.join(p);
        ASSERT_SOON(!recorder.results.isEmpty(), kWaitMs);
    }

    // A line sent to the room's viewers as it stands.
    static void raw(const QString &room, const QByteArray &line)
    {
        bool done = false;
        bool ok = false;
        platform::HttpClient::shared().postRaw(
            QUrl(QStringLiteral("http://127.0.0.1:%1/room/admin?do=raw&number=%2")
                     .arg(s_emulator->port(QStringLiteral("room")))
                     .arg(room)),
            line, "text/plain", nullptr, [&](const platform::HttpResponse &response) {
                ok = !response.error;
                done = true;
            });
        ASSERT_SOON(done, kWaitMs);
        ASSERT_TRUE(ok);
    }

    static inline EmulatorProcess *s_emulator = nullptr;
    static inline bool s_started = false;
};

TEST_F(LiveRoomKitTest, JoinResultsOfTheService)
{
    const struct
    {
        const char *name;
        QString room;
        int type;
        QString password;
        int result;
    } cases[] = {
        {"on air", kQuietRoom, platform::LiveJoinParam::Webcast, kPassword, 6},
        {"not started", QStringLiteral("61020003"), platform::LiveJoinParam::Training, kPassword, 11},
        {"full", QStringLiteral("61020004"), platform::LiveJoinParam::Webcast, kPassword, 12},
        {"wrong password", kQuietRoom, platform::LiveJoinParam::Webcast, QStringLiteral("1"), 4},
        {"wrong service type", kQuietRoom, platform::LiveJoinParam::Training, kPassword, 0},
        {"no such room", QStringLiteral("999"), platform::LiveJoinParam::Webcast, kPassword, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        platform::LivePlayerManager manager;
        Recorder recorder;
        auto p = param(c.room, QStringLiteral("[老师]陈晓燕"), c.type);
        p.watchPassword = c.password;
        joinAndWait(manager, recorder, p);
        EXPECT_EQ(recorder.results, QList<int>{c.result});
        EXPECT_EQ(manager.isJoined(), c.result == 6);
        manager.leave();
    }
    // Nobody answering is a failure, not a hang.
    platform::LivePlayerManager::setServiceBase(QUrl(QStringLiteral("http://127.0.0.1:1/OrbitCast")));
    platform::LivePlayerManager manager;
    Recorder recorder;
    joinAndWait(manager, recorder, param(kQuietRoom, QStringLiteral("x")));
    EXPECT_EQ(recorder.results, QList<int>{platform::LivePlayerManager::kResultUnreachable});
}

TEST_F(LiveRoomKitTest, TwoViewersSeeTheBroadcastPagesChatAndEachOther)
{
    platform::LivePlayerManager first;
    Recorder one;
    platform::VideoView video;
    platform::VodDocumentView doc;
    video.resize(320, 180);
    doc.resize(160, 90);
    first.setVideoView(&video);
    first.setDocView(&doc);
    joinAndWait(first, one, param(kQuietRoom, QStringLiteral("[老师]陈晓燕")));
    ASSERT_EQ(one.results, QList<int>{6});
    EXPECT_EQ(first.selfInfo().name, QStringLiteral("[老师]陈晓燕"));
    ASSERT_EQ(first.documents().size(), 3);

    // Real pictures of the broadcast arrive and play.
    ASSERT_SOON(!video.picture().isNull() && first.media()->state() == platform::MediaPlayer::State::Playing, kWaitMs);
    // The page the lecturer shows now, then the one turned to.
    ASSERT_SOON(!doc.picture().isNull(), kWaitMs);
    admin({{"number", kQuietRoom}, {"do", "page"}, {"index", "2"}});
    ASSERT_SOON(one.pages.contains(2) && doc.currentPage() == 2, kWaitMs);

    platform::LivePlayerManager second;
    Recorder two;
    joinAndWait(second, two, param(kQuietRoom, QStringLiteral("[家长]小雨妈妈")));
    ASSERT_EQ(two.results, QList<int>{6});
    ASSERT_SOON(one.joined.contains(QStringLiteral("[家长]小雨妈妈")), kWaitMs);

    // The service names the sender from its own record of the viewer.
    platform::LiveChatMessage message;
    message.text = QStringLiteral("<b>老师好</b>");
    message.sender.name = QStringLiteral("[园长]冒名");
    ASSERT_TRUE(second.chatToAll(message));
    ASSERT_SOON(!one.chats.isEmpty(), kWaitMs);
    EXPECT_EQ(one.chats.first().text, QStringLiteral("<b>老师好</b>"));
    EXPECT_EQ(one.chats.first().sender.name, QStringLiteral("[家长]小雨妈妈"));
    EXPECT_TRUE(two.chats.isEmpty()) << "the sender shows its own line itself";

    // Too long a line is refused before it leaves.
    message.text = QString(platform::LivePlayerManager::kMaxChatText + 1, QLatin1Char('x'));
    EXPECT_FALSE(second.chatToAll(message));

    EXPECT_TRUE(second.leave());
    ASSERT_SOON(one.left.contains(QStringLiteral("[家长]小雨妈妈")), kWaitMs);
    first.invalidate();
    EXPECT_FALSE(first.isJoined());
}

TEST_F(LiveRoomKitTest, CutStreamRejoinsAndHostileLinesAreDropped)
{
    platform::LivePlayerManager manager;
    Recorder recorder;
    joinAndWait(manager, recorder, param(kQuietRoom, QStringLiteral("[老师]a")));
    ASSERT_EQ(recorder.results, QList<int>{6});
    ASSERT_SOON(!recorder.pages.isEmpty() || manager.currentPage() >= 0, kWaitMs);

    // Lines that are not the service's: a page out of range, deep nesting, a
    // name far too long, a line longer than any event (which cuts the stream).
    const QString deep = QString(5000, QLatin1Char('[')) + QString(5000, QLatin1Char(']'));
    admin({{"number", kQuietRoom}, {"do", "raw"}, {"line", R"({"event":"page","index":99})"}});
    raw(kQuietRoom, deep.toLatin1());
    admin({{"number", kQuietRoom},
           {"do", "raw"},
           {"line", QStringLiteral(R"({"event":"chat","user":{"name":"%1"},"text":"hi"})").arg(QString(3000, 'n'))}});
    ASSERT_SOON(!recorder.chats.isEmpty(), kWaitMs);
    EXPECT_EQ(recorder.chats.first().sender.name.size(), platform::LivePlayerManager::kMaxName);
    EXPECT_FALSE(recorder.pages.contains(99));

    raw(kQuietRoom, QByteArray(40000, 'x'));
    ASSERT_SOON(recorder.reconnects >= 1, kWaitMs);
    ASSERT_SOON(recorder.results.size() >= 2 && recorder.results.last() == 6, kWaitMs);

    // The service cuts every stream: the kit says so and joins again.
    const int before = recorder.reconnects;
    admin({{"number", kQuietRoom}, {"do", "drop"}});
    ASSERT_SOON(recorder.reconnects > before, kWaitMs);
    ASSERT_SOON(manager.isJoined(), kWaitMs);

    // The lesson ends: the viewer is out and does not rejoin.
    admin({{"number", kQuietRoom}, {"do", "end"}});
    ASSERT_SOON(recorder.selfLeaves == 1, kWaitMs);
    EXPECT_FALSE(manager.isJoined());
}

} // namespace
