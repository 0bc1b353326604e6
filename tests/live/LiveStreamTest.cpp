// The stream player with its chat room and the live list, against the
// emulator (live server, video files) and a private Prosody: playing, chat
// with another person in the room, likes and counts, leaving (also while the
// join is on its way), stream retries, and the list's choice of page.
#include "live/LiveRecords.h"
#include "live/classroom/LQFlyHeartsView.h"
#include "live/classroom/LQLivePlayerLandViewController.h"
#include "live/stream/LQEducateLiveRadioViewController.h"
#include "live/stream/LQLivePlayerViewController.h"

#include "platform/kits/im/ImKit.h"
#include "platform/media/MediaPlayer.h"
#include "platform/media/VideoView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ProgressHUD.h"
#include "service/LQHttpDownload.h"
#include "support/ChatPeer.h"
#include "support/ProsodyProcess.h"
#include "support/SignedInEmulatorTest.h"
#include "LiveRoomTestSupport.h"
#include "support/Wait.h"
#include "ui/LQNavigationController.h"

#include <QInputMethodEvent>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

constexpr int kWait = 40000; // generous: the suites run beside others on a loaded machine
const QString kRoom = QStringLiteral("live-room-42");

struct RoomListener final : platform::ImChatManagerDelegate
{
    QList<platform::ImMessagePtr> commands;
    QStringList comings, goings;
    void didReceiveCmdMessage(const platform::ImMessagePtr &m) override { commands.append(m); }
    void didOccupantJoinRoom(const QString &room, const QString &who) override { comings.append(room + '/' + who); }
    void didOccupantLeaveRoom(const QString &room, const QString &who) override { goings.append(room + '/' + who); }
    [[nodiscard]] QStringList actions() const
    {
        QStringList list;
        for (const auto &c : commands)
            list << c->firstBody()->action;
        return list;
    }
};

} // namespace

class LiveStreamTest : public SignedInEmulatorTest
{
protected:
    static void SetUpTestSuite()
    {
        s_prosody = new ProsodyProcess;
        QString error;
        if (!s_prosody->start(&error))
            qWarning("prosody: %s", qPrintable(error));
        // Each test counts the viewers it adds and takes away on a server of its own.
        SetUpTestSuiteWithAServerPerTest({QStringLiteral("--xmpp-dir"), s_prosody->folder()});
    }
    static void TearDownTestSuite()
    {
        SignedInEmulatorTest::TearDownTestSuite();
        delete s_prosody;
    }

    void SetUp() override
    {
        if (!ProsodyProcess::isInstalled())
            GTEST_SKIP() << "prosody is not installed";
        SignedInEmulatorTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        signIn(kTeacher);
        teacher = ChatPeer::accountOf(emulator(), kTeacher);
        parent = ChatPeer::accountOf(emulator(), QStringLiteral("13900000001"));
        ASSERT_FALSE(teacher.name.isEmpty());
        auto &kit = platform::ImKit::shared();
        (void)kit.logoff(false);
        platform::ImKit::Server server;
        server.port = s_prosody->port();
        kit.setServer(server);
        bool done = false;
        std::optional<platform::Error> failure;
        kit.asyncLogin(teacher.name, teacher.password, [&](const QVariantMap &, const std::optional<platform::Error> &e) {
            failure = e;
            done = true;
        });
        ASSERT_SOON(done, kWait);
        ASSERT_FALSE(failure.has_value());
    }

    void TearDown() override
    {
        m_window.reset();
        (void)platform::ImKit::shared().logoff(false);
        SignedInEmulatorTest::TearDown();
    }

    // The other person, already in the lesson's chat room.
    void peerInRoom()
    {
        QString error;
        ASSERT_TRUE(m_peer.signIn(parent, s_prosody->port(), &error)) << qPrintable(error);
        m_peer.kit().addDelegate(&m_heard);
        bool joined = false;
        m_peer.kit().asyncJoinChatroom(kRoom, [&](const std::optional<platform::Error> &) { joined = true; });
        ASSERT_SOON(joined, kWait);
    }

    LQEducateLiveRadioModelPtr lesson(const QJsonArray &broadcast) const
    {
        auto record = std::make_shared<LQEducateLiveRadioModel>();
        record->liveId = QStringLiteral("42");
        record->liveGroup = kRoom;
        record->livePerson = QStringLiteral("李晓梅");
        record->liveHead = QStringLiteral("upload/lessons/head-42.jpg"); // as the live list gives it
        record->broadcast = broadcast;
        return record;
    }

    LQLivePlayerViewController *open(const LQEducateLiveRadioModelPtr &record)
    {
        show(new CommonViewController);
        auto *page = new LQLivePlayerViewController;
        page->setLiveRadioModel(record);
        return push(page);
    }

    static int served(const QString &action) { return liveroomtest::served(emulator(), action); }
    static void type(QWidget *field, const QString &text) { liveroomtest::type(field, text); }

    static inline ProsodyProcess *s_prosody = nullptr;
    ChatPeer::Account teacher, parent;
    ChatPeer m_peer;
    RoomListener m_heard;
};

TEST_F(LiveStreamTest, PlaysTheStreamAndChatsInTheLessonsRoom)
{
    peerInRoom();
    const QString stream = emulator().filesBase() + QStringLiteral("/media/live-1.m3u8");
    auto *page = open(lesson(QJsonArray{stream}));

    // In the room: the entering command, the viewer counted, the stream playing.
    ASSERT_SOON(m_heard.actions().contains(QStringLiteral("10")), kWait);
    const auto entered = m_heard.commands.first();
    const auto kind = entered->ext.value(QStringLiteral("type"));
    EXPECT_NE(kind.typeId(), QMetaType::QString) << "the kind is a number";
    EXPECT_EQ(kind.toInt(), 10);
    EXPECT_EQ(entered->groupSenderName, teacher.name);
    ASSERT_SOON(served(LQLivePlayerViewController::kAddLiveCountAction) == 1, kWait);
    EXPECT_TRUE(page->isAddLiveCount());
    ASSERT_SOON(!page->playerView()->avPlayer()->currentFrame().isNull(), kWait);
    auto *picture = page->playerView()->findChild<platform::VideoView *>();
    ASSERT_NE(picture, nullptr);
    ASSERT_SOON(!picture->picture().isNull(), kWait);
    EXPECT_EQ(picture->size(), page->playerView()->size());
    EXPECT_GT(picture->width(), 300);
    EXPECT_EQ(page->dataSource().size(), 1) << "the own entering line";

    // The lecturer's head comes from the live server, where the record's path points.
    EXPECT_EQ(page->headImageView()->imageURL(),
              QUrl(emulator().liveBase() + QStringLiteral("/upload/lessons/head-42.jpg")));
    ASSERT_SOON(page->headImageView()->image().width() >= 100, kWait) << "the portrait, not the placeholder";

    // A line from the other person, who is not among the teacher's contacts,
    // names the school's record of the account the server vouches for, not
    // the nick it claims.
    platform::ImMessage said(kRoom, platform::ImMessageBody::commandBody(QStringLiteral("<b>大家好</b>")),
                             platform::ImMessageType::ChatRoom);
    said.ext = {{QStringLiteral("type"), 0}, {QStringLiteral("nick"), QStringLiteral("[园长]冒名")}};
    m_peer.send(std::make_shared<platform::ImMessage>(said));
    ASSERT_SOON(page->dataSource().size() == 2, kWait);
    ASSERT_SOON(page->dataSource().last()->nickName() == QStringLiteral("李建国"), kWait);
    EXPECT_EQ(page->dataSource().last()->plainText(), QStringLiteral(" 李建国：<b>大家好</b>"));

    // A line far longer than any chat is cut as the classroom's kit cuts it.
    platform::ImMessage huge(kRoom, platform::ImMessageBody::commandBody(QString(100000, QLatin1Char('x'))),
                             platform::ImMessageType::ChatRoom);
    huge.ext = {{QStringLiteral("type"), 0}};
    m_peer.send(std::make_shared<platform::ImMessage>(huge));
    ASSERT_SOON(page->dataSource().size() == 3, kWait);
    EXPECT_EQ(page->dataSource().last()->itemContent(), QString(500, QLatin1Char('x')));
    EXPECT_EQ(page->dataSource().last()->nickName(), QStringLiteral("李建国")) << "asked for once, known after";

    // The teacher's line goes to the room as a chat command.
    type(page->inputField(), QStringLiteral("欢迎"));
    QTest::keyClick(page->inputField(), Qt::Key_Return);
    EXPECT_TRUE(page->inputField()->text().isEmpty());
    ASSERT_SOON(m_heard.actions().contains(QStringLiteral("欢迎")), kWait);
    EXPECT_EQ(page->dataSource().last()->itemContent(), QStringLiteral("欢迎"));

    // A like: counted on the server, a heart flies, no row.
    const int rows = int(page->dataSource().size());
    QTest::mouseClick(page->likeButton(), Qt::LeftButton);
    ASSERT_SOON(!page->findChildren<LQFlyHeartsView *>().isEmpty(), kWait);
    ASSERT_SOON(m_heard.actions().contains(QStringLiteral("20")), kWait);
    ASSERT_SOON(served(LQLivePlayerViewController::kUpdatePraiseAction) == 1, kWait);
    ASSERT_SOON(page->likeCountLabel()->text() == QString::number(page->liveRadioModel()->praiseCount)
                    && page->liveRadioModel()->praiseCount > 0, kWait);
    EXPECT_EQ(int(page->dataSource().size()), rows);

    // Two quick likes whose first answer comes back last: the count shown is
    // the newest, never set back.
    const qint64 liked = page->liveRadioModel()->praiseCount;
    ASSERT_TRUE(emulator().injectLive(LQLivePlayerViewController::kUpdatePraiseAction, QStringLiteral("answerDelayMs"), 1500));
    QTest::mouseClick(page->likeButton(), Qt::LeftButton);
    QTest::mouseClick(page->likeButton(), Qt::LeftButton);
    ASSERT_SOON(served(LQLivePlayerViewController::kUpdatePraiseAction) == 3, kWait);
    ASSERT_SOON(takenIn(LQLivePlayerViewController::kUpdatePraiseAction) >= 3, kWait); // the late answer is taken in
    EXPECT_EQ(page->liveRadioModel()->praiseCount, liked + 2);
    EXPECT_EQ(page->likeCountLabel()->text(), QString::number(liked + 2));

    // A count poll still out when the page ends finds it gone and touches nothing of it.
    ASSERT_TRUE(emulator().injectLive(LQLivePlayerViewController::kPraiseCountAction, QStringLiteral("answerDelayMs"), 1500));
    const int polled = served(LQLivePlayerViewController::kPraiseCountAction);
    page->countTimer()->setSingleShot(true);
    page->countTimer()->start(0);
    QTest::qWait(200); // one poll, the held one, is out

    // Back: the page ends, says it leaves, lowers the count and leaves the room.
    QTest::mouseClick(page->backButton(), Qt::LeftButton);
    QPointer<LQLivePlayerViewController> gone(page);
    ASSERT_SOON(!gone, kWait);
    ASSERT_SOON(served(LQLivePlayerViewController::kPraiseCountAction) > polled, kWait);
    ASSERT_SOON(takenIn(LQLivePlayerViewController::kPraiseCountAction) >= served(LQLivePlayerViewController::kPraiseCountAction), kWait); // its answer arrives
    ASSERT_SOON(m_heard.actions().contains(QStringLiteral("11")), kWait) << m_heard.actions().join(',').toStdString();
    ASSERT_SOON(m_heard.goings.contains(kRoom + '/' + teacher.name), kWait);
    ASSERT_SOON(served(LQLivePlayerViewController::kReduceLiveCountAction) == 1, kWait);
    // Still once when a later request has been answered, refused second tries included.
    m_window.reset();
    const int polls = served(LQLivePlayerViewController::kPraiseCountAction);
    LQHttpDownload::eduDownload(LQLivePlayerViewController::kPraiseCountAction,
                                {{QStringLiteral("liveId"), QStringLiteral("42")}},
                                [](const QByteArray &, const QJsonDocument &, const std::optional<platform::Error> &) {});
    ASSERT_SOON(served(LQLivePlayerViewController::kPraiseCountAction) > polls, kWait);
    EXPECT_EQ(liveroomtest::answered(emulator(), LQLivePlayerViewController::kReduceLiveCountAction), 1)
        << emulator().servedRequests(QStringLiteral("live")).join(QStringLiteral(", ")).toStdString();
}

TEST_F(LiveStreamTest, APageGoneBeforeItsJoinAnsweredLeavesTheRoomAndCountsNothing)
{
    peerInRoom();
    const int added = served(LQLivePlayerViewController::kAddLiveCountAction);
    {
        auto *page = open(lesson(QJsonArray{}));
        (void)page;
        m_window.reset(); // the page ends at once, the join still on its way
    }
    ASSERT_SOON(m_heard.comings.contains(kRoom + '/' + teacher.name), kWait);
    ASSERT_SOON(m_heard.goings.contains(kRoom + '/' + teacher.name), kWait);
    EXPECT_FALSE(m_heard.actions().contains(QStringLiteral("10")));
    EXPECT_EQ(served(LQLivePlayerViewController::kAddLiveCountAction), added);
    EXPECT_EQ(served(LQLivePlayerViewController::kReduceLiveCountAction), 0);
}

TEST_F(LiveStreamTest, StreamChoiceAndRetries)
{
    const struct { const char *name; QJsonArray urls; QString chosen; } choices[] = {
        {"prefers the middle stream", {"http://a/low.m3u8", "http://a/mid.m3u8"}, "http://a/mid.m3u8"},
        {"else the first", {"http://a/1.m3u8", "http://a/2.m3u8"}, "http://a/1.m3u8"},
        {"nothing to play", {}, QString()},
    };
    for (const auto &c : choices) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LQLivePlayerViewController::streamUrlOf(*lesson(c.urls)), c.chosen);
    }

    // No stream: a toast, the chat room all the same.
    auto *page = open(lesson(QJsonArray{}));
    const auto huds = platform::ProgressHUD::visibleHUDs(); // shown as the page loads
    EXPECT_TRUE(std::any_of(huds.begin(), huds.end(), [](auto *hud) {
        return hud->labelText() == LQLivePlayerViewController::kNoStreamText;
    }));
    ASSERT_SOON(page->isJoined(), kWait);
    m_window.reset();

    // A stream that never opens: three quiet reloads, then the hint; a tap
    // reloads, and the next failure shows the hint at once.
    page = open(lesson(QJsonArray{QStringLiteral("http://127.0.0.1:1/none.m3u8")}));
    ASSERT_SOON(page->isPlayFailed(), kWait);
    EXPECT_EQ(page->tryTimes(), 4);
    EXPECT_EQ(page->playerView()->hintText(), LQLivePlayerViewController::kRetryText);
    page->playerMaskTapAction();
    EXPECT_FALSE(page->isPlayFailed());
    ASSERT_SOON(page->isPlayFailed(), kWait);
    EXPECT_EQ(page->tryTimes(), 5);
}

TEST_F(LiveStreamTest, LiveListOpensThePageTheLessonsTimesCallFor)
{
    const QDateTime now = QDateTime(QDate(2026, 6, 1), QTime(10, 0));
    const struct { const char *name; QString start, end; int result; } cases[] = {
        {"times missing", QString(), QStringLiteral("2026-06-01 11:00:00"), 0},
        {"start after end", QStringLiteral("2026-06-01 12:00:00"), QStringLiteral("2026-06-01 11:00:00"), 0},
        {"not started", QStringLiteral("2026-06-01 10:30:00"), QStringLiteral("2026-06-01 11:00:00"), 1},
        {"on air", QStringLiteral("2026-06-01 09:30:00"), QStringLiteral("2026-06-01 11:00:00"), 2},
        {"ended", QStringLiteral("2026-06-01 08:00:00"), QStringLiteral("2026-06-01 10:00:00"), 3},
        {"both unreadable count as 1970", QStringLiteral("x"), QStringLiteral("y"), 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LQEducateLiveRadioViewController::classify(c.start, c.end, now), c.result);
    }

    auto *list = new LQEducateLiveRadioViewController;
    show(list);
    ASSERT_SOON(list->liveList().size() >= 3, kWait);
    const auto &lessons = list->liveList();
    const auto rowOf = [&](const QString &status) {
        for (int i = 0; i < lessons.size(); ++i)
            if (lessons.at(i)->status == status)
                return i;
        return -1;
    };
    const struct { const char *status; const char *expect; } taps[] = {{"N", "直播尚未开始"}, {"L", nullptr}};
    for (const auto &tap : taps) {
        SCOPED_TRACE(tap.status);
        const int row = rowOf(QString::fromLatin1(tap.status));
        ASSERT_GE(row, 0);
        auto *table = list->tableView();
        table->scrollToRowAtIndexPath(platform::IndexPath(0, row), platform::TableViewScrollPosition::Top, false);
        QCoreApplication::processEvents();
        auto *cell = table->cellForRowAtIndexPath(platform::IndexPath(0, row));
        ASSERT_NE(cell, nullptr);
        QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(cell->width() / 2, 30));
        ASSERT_SOON(m_nav->viewControllers().size() == 2, kWait);
        m_nav->finishTransition();
        if (tap.expect) {
            auto *page = qobject_cast<LQLivePlayerLandViewController *>(m_nav->topViewController());
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(page->detailLabel()->text(), QString::fromUtf8(tap.expect));
        } else {
            EXPECT_NE(qobject_cast<LQLivePlayerViewController *>(m_nav->topViewController()), nullptr);
        }
        m_nav->popViewController(false);
        m_nav->finishTransition();
        QCoreApplication::processEvents();
    }
}

// A line the room does not take (the page is no longer in it, unknown to
// the page) still shows, marked as not sent with the network's word for it,
// and never reaches the others.
TEST_F(LiveStreamTest, ALineTheRoomRefusesStaysMarkedNotSent)
{
    peerInRoom();
    auto *page = open(lesson(QJsonArray{emulator().filesBase() + QStringLiteral("/media/live-1.m3u8")}));
    ASSERT_SOON(m_heard.actions().contains(QStringLiteral("10")), kWait);
    bool left = false;
    platform::ImKit::shared().asyncLeaveChatroom(kRoom, [&](const std::optional<platform::Error> &) { left = true; });
    ASSERT_SOON(left, kWait);

    type(page->inputField(), QStringLiteral("还有人吗"));
    QTest::keyClick(page->inputField(), Qt::Key_Return);
    ASSERT_SOON(!page->dataSource().isEmpty() && !page->dataSource().last()->notSentReason().isEmpty(), kWait);
    const auto line = page->dataSource().last();
    EXPECT_EQ(line->itemContent(), QStringLiteral("还有人吗"));
    EXPECT_TRUE(line->plainText().endsWith(QStringLiteral("未发送：") + line->notSentReason()));
    EXPECT_FALSE(m_heard.actions().contains(QStringLiteral("还有人吗")));
}
