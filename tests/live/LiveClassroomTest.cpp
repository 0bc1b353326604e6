// The live classroom against the emulator's live server and room service, as
// a teacher uses it: joining a lesson on air, the broadcast and a document
// page, chat with another viewer, likes, full screen with barrage, leaving;
// and the rooms that cannot be joined.
#include "live/LiveRecords.h"
#include "live/classroom/LQBarrageRenderManager.h"
#include "live/classroom/LQFlyHeartsView.h"
#include "live/classroom/LiveChatLines.h"
#include "live/classroom/LQLivePlayerLandViewController.h"
#include "live/classroom/LQLivingClassroomViewController.h"

#include "platform/foundation/Reachability.h"
#include "lessons/LQLessonShare.h"
#include "platform/kits/live/LivePlayerManager.h"
#include "platform/net/HttpClient.h"
#include "platform/kits/live/VodDocumentView.h"
#include "platform/media/MediaPlayer.h"
#include "platform/media/VideoView.h"
#include "platform/ui/DeviceOrientation.h"
#include "platform/ui/PhoneWindow.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "service/LQHttpDownload.h"
#include "service/Preference.h"
#include "service/ServiceConfig.h"
#include "support/SignedInEmulatorTest.h"
#include "support/TcpProxy.h"
#include "LiveRoomTestSupport.h"
#include "support/Wait.h"
#include "ui/LQNavigationController.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMouseEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QUrlQuery>

#include <memory>
#include <optional>

namespace {

constexpr int kWait = 40000; // generous: the suites run beside others on a loaded machine
const QString kDomain = QStringLiteral("live.orbitcast.local");
const QString kParentPhone = QStringLiteral("13900000001"); // 李建国

// A lesson of the demo schedule as its summary page hands it over.
LQEducateLiveRadioModelPtr lesson(const QString &id, const QString &room, const QString &token,
                                  const QString &serType = QStringLiteral("webcast"))
{
    auto record = std::make_shared<LQEducateLiveRadioModel>();
    record->liveId = id;
    record->liveName = QStringLiteral("亲子阅读：绘本怎么读才有趣");
    record->livePerson = QStringLiteral("李晓梅");
    record->state = QStringLiteral("L");
    record->roomId = room;
    record->studentClientToken = token;
    record->domain = room.isEmpty() ? QString() : kDomain;
    record->serType = serType;
    record->allowShare = QStringLiteral("Y");
    record->praiseCount = 40;
    return record;
}

struct Viewer final : platform::LivePlayerDelegate
{
    platform::LivePlayerManager manager;
    QList<platform::LiveChatMessage> chats;
    QList<int> results;
    Viewer() { manager.setDelegate(this); }
    void onJoinResult(int result) override { results.append(result); }
    void onChatMessage(const platform::LiveChatMessage &message) override { chats.append(message); }
};

} // namespace

class LiveClassroomTest : public SignedInEmulatorTest
{
protected:
    // Each test counts the viewers it adds and takes away on a server of its own.
    static void SetUpTestSuite() { SetUpTestSuiteWithAServerPerTest(); }

    void SetUp() override
    {
        SignedInEmulatorTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        signIn(kTeacher);
    }

    void TearDown() override
    {
        if (platform::DeviceOrientation::isLandscape())
            platform::DeviceOrientation::exitFullScreen();
        m_window.reset();
        SignedInEmulatorTest::TearDown();
    }

    LQLivingClassroomViewController *open(const LQEducateLiveRadioModelPtr &record)
    {
        auto *root = new CommonViewController;
        show(root);
        auto *classroom = new LQLivingClassroomViewController;
        classroom->setLiveVideoModel(record);
        return push(classroom);
    }

    static int served(const QString &action) { return liveroomtest::served(emulator(), action); }
    // The watch password the live server gives the user of `phone` for `room`.
    static QString ticket(const QString &room, const QString &phone = kTeacher)
    {
        return emulator().liveRoomTicket(room, phone);
    }
    // Another viewer of `room`, signed in as `phone`.
    static void joinOther(Viewer &other, const QString &room, const QString &phone, const QString &nick)
    {
        platform::LiveJoinParam param;
        param.domain = kDomain;
        param.roomNumber = room;
        param.nickName = nick;
        param.watchPassword = ticket(room, phone);
        other.manager.join(param);
        ASSERT_SOON(!other.results.isEmpty(), kWait);
        ASSERT_EQ(other.results.first(), 6);
    }
    static void type(QWidget *field, const QString &text) { liveroomtest::type(field, text); }

    // A finger on `view`, moved by `by`, then lifted.
    static void drag(QWidget *view, const QPoint &by)
    {
        const QPoint start = view->rect().center();
        const auto send = [view](QEvent::Type type, const QPoint &at, Qt::MouseButtons buttons) {
            QMouseEvent event(type, QPointF(at), QPointF(view->mapToGlobal(at)), Qt::LeftButton, buttons, Qt::NoModifier);
            QCoreApplication::sendEvent(view, &event);
        };
        send(QEvent::MouseButtonPress, start, Qt::LeftButton);
        send(QEvent::MouseMove, start + by, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, start + by, Qt::NoButton);
    }

    // The room service cuts every viewer's event stream.
    static void dropRoom(const QString &room) { roomAdmin(room, QStringLiteral("drop")); }

    // The likes the live server holds for `liveId` now; -1 without an answer.
    // Other cases like the same lesson, so this, not a fixed figure, is what
    // the page must end on.
    static qint64 serverPraiseCount(const QString &liveId) { return serverCount(liveId, QStringLiteral("praiseCount")); }
    // The viewers the live server counts for `liveId` now; -1 without an answer.
    static qint64 serverViewerCount(const QString &liveId) { return serverCount(liveId, QStringLiteral("liveCount")); }

    static qint64 serverCount(const QString &liveId, const QString &field)
    {
        // Shared with the completion, which may outlive a failed wait.
        auto count = std::make_shared<std::optional<qint64>>();
        LQHttpDownload::eduDownload(LQLivingClassroomViewController::kFindLiveCountAction,
                                    {{QStringLiteral("liveId"), liveId}},
                                    [count, field](const QByteArray &, const QJsonDocument &json,
                                                   const std::optional<platform::Error> &) {
                                        const auto value = json.object().value(field);
                                        *count = value.isDouble() ? qint64(value.toDouble()) : -1;
                                    });
        EXPECT_SOON(count->has_value(), kWait);
        return count->value_or(-1);
    }

    // The room service's test door: `what` in `room`, with `body` as it stands.
    static void roomAdmin(const QString &room, const QString &what, const QByteArray &body = {})
    {
        bool done = false;
        bool ok = false;
        QUrl url(QStringLiteral("http://127.0.0.1:%1/room/admin").arg(emulator().port(QStringLiteral("room"))));
        url.setQuery(QUrlQuery{{QStringLiteral("number"), room}, {QStringLiteral("do"), what}});
        platform::HttpClient::shared().postRaw(url, body, "text/plain", nullptr, [&](const platform::HttpResponse &response) {
            ok = !response.error;
            done = true;
        });
        ASSERT_SOON(done, kWait);
        ASSERT_TRUE(ok) << what.toStdString();
    }

    static void click(QPushButton *button)
    {
        ASSERT_TRUE(button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }
};

TEST_F(LiveClassroomTest, JoinsALessonOnAirChatsLikesAndLeaves)
{
    const auto record = lesson(QStringLiteral("42"), QStringLiteral("62011042"), ticket(QStringLiteral("62011042")));
    const qint64 viewersBefore = serverViewerCount(QStringLiteral("42"));
    ASSERT_GE(viewersBefore, 0);
    auto *classroom = open(record);
    QPointer<LQLivePlayerLandViewController> hint = classroom->hintViewController();
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->detailLabel()->text(), QStringLiteral("正在加入直播..."));
    EXPECT_FALSE(classroom->shouldAutorotate()) << "no turning while joining";

    // Joined: the placeholder goes, the broadcast plays, a page shows, one viewer added.
    ASSERT_SOON(!hint->isVisible(), kWait);
    EXPECT_EQ(hint->state(), 0);
    ASSERT_SOON(!classroom->videoView()->picture().isNull(), kWait);
    ASSERT_SOON(!classroom->docView()->picture().isNull(), kWait);
    ASSERT_SOON(served(LQLivingClassroomViewController::kAddLiveCountAction) == 1, kWait)
        << emulator().servedRequests(QStringLiteral("live")).join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(classroom->isAddLiveCount());
    ASSERT_SOON(classroom->visitorCountLabel()->text() != QStringLiteral("0"), kWait);
    EXPECT_EQ(serverViewerCount(QStringLiteral("42")), viewersBefore + 1);

    // The viewer count is polled, and a cut connection rejoins without
    // counting the viewer again; the overlay says so meanwhile.
    classroom->liveCountTimer()->setInterval(300);
    ASSERT_SOON(served(LQLivingClassroomViewController::kFindLiveCountAction) >= 1, kWait);
    dropRoom(QStringLiteral("62011042"));
    ASSERT_SOON(classroom->playerHintView()->isVisible(), kWait);
    EXPECT_EQ(classroom->playerHintView()->text(), LQLivingClassroomViewController::kReconnectText);
    ASSERT_SOON(!classroom->playerHintView()->isVisible(), kWait);
    EXPECT_EQ(served(LQLivingClassroomViewController::kAddLiveCountAction), 1);

    // The share: the lesson's page on the live server, its name, the default text.
    std::optional<LQLessonShareContent> shared;
    LQLessonShare::setSheet([&](const LQLessonShareContent &content, auto) { shared = content; });
    click(classroom->shareButton());
    // The sheet waits for the lesson's cover picture, which arrives by itself.
    ASSERT_SOON(shared.has_value(), kWait);
    LQLessonShare::setSheet({});
    EXPECT_EQ(shared->link, QUrl(ServiceConfig::liveBase() + QStringLiteral("/sdLive_getShareByLiveId.action?liveId=42")));
    EXPECT_EQ(shared->title, record->liveName);
    EXPECT_TRUE(shared->text.startsWith(QStringLiteral("我在岚河云苑观看了直播，点击查看")));

    // Another viewer's line arrives as plain text under the name and badge
    // of the school's record, not the ones the viewer asked for.
    Viewer other;
    joinOther(other, QStringLiteral("62011042"), kParentPhone, QStringLiteral("[园长]冒名顶替"));
    platform::LiveChatMessage message;
    message.text = QStringLiteral("<img src=x>大家好");
    ASSERT_TRUE(other.manager.chatToAll(message));
    ASSERT_SOON(std::any_of(classroom->dataSource().begin(), classroom->dataSource().end(),
                            [](const auto &line) { return line->itemContent() == QStringLiteral("<img src=x>大家好"); }),
                kWait);
    const auto line = *std::find_if(classroom->dataSource().begin(), classroom->dataSource().end(),
                                    [](const auto &l) { return l->type() == 0 && !l->itemContent().isEmpty(); });
    EXPECT_EQ(line->nickName(), QStringLiteral("李建国"));
    EXPECT_EQ(line->roleType(), 1) << "the room vouches for a parent, not a director";
    EXPECT_EQ(line->plainText(), QChar(QChar::ObjectReplacementCharacter) + QStringLiteral(" 李建国：<img src=x>大家好"))
        << "the parent's badge, then the name";

    // The teacher types a line: it shows on the next turn and reaches the other viewer.
    const int before = int(classroom->dataSource().size());
    type(classroom->inputField(), QStringLiteral("老师好"));
    QTest::keyClick(classroom->inputField(), Qt::Key_Return);
    EXPECT_TRUE(classroom->inputField()->text().isEmpty());
    ASSERT_SOON(int(classroom->dataSource().size()) == before + 1, kWait);
    EXPECT_EQ(classroom->dataSource().last()->itemContent(), QStringLiteral("老师好"));
    EXPECT_EQ(classroom->dataSource().last()->roleType(), 2);
    ASSERT_SOON(!other.chats.isEmpty(), kWait);
    EXPECT_EQ(other.chats.last().text, QStringLiteral("老师好"));
    EXPECT_TRUE(other.chats.last().sender.name.startsWith(QStringLiteral("[老师]")));
    // An empty return sends nothing.
    QTest::keyClick(classroom->inputField(), Qt::Key_Return);
    EXPECT_EQ(int(classroom->dataSource().size()), before + 1);

    // The floating panel at its resting place hides no part of a chat line.
    QApplication::processEvents();
    auto *chat = classroom->tableView();
    const QRect panel = classroom->smallWrapperView()->geometry();
    ASSERT_TRUE(classroom->smallWrapperView()->isVisible());
    int shownLines = 0;
    for (int row = 0; row < chat->numberOfRowsInSection(0); ++row) {
        auto *cell = chat->cellForRowAtIndexPath(platform::IndexPath{0, row});
        if (!cell || !cell->isVisible())
            continue;
        const QRect shown = QRect(cell->mapTo(classroom, QPoint(0, 0)), cell->size()).intersected(chat->geometry());
        if (shown.isEmpty())
            continue;
        ++shownLines;
        EXPECT_FALSE(shown.intersects(panel)) << "line " << row << " runs under the panel";
    }
    EXPECT_GT(shownLines, 0);

    // Likes: every tap counts on the server and a heart flies. The first
    // tap's answer comes last: its older count does not replace the newer.
    ASSERT_TRUE(emulator().injectLive(LQLivingClassroomViewController::kPraiseAction, QStringLiteral("answerDelayMs"), 1500));
    click(classroom->likeButton());
    EXPECT_EQ(classroom->findChildren<LQFlyHeartsView *>().size(), 1) << "a heart per tap";
    click(classroom->likeButton());
    ASSERT_SOON(classroom->likeCountLabel()->text() == QString::number(record->praiseCount)
                    && record->praiseCount >= 42, kWait);
    ASSERT_SOON(served(LQLivingClassroomViewController::kPraiseAction) == 2, kWait);
    ASSERT_SOON(takenIn(LQLivingClassroomViewController::kPraiseAction) >= 2, kWait); // the late answer is taken in
    const qint64 liked = serverPraiseCount(QStringLiteral("42"));
    EXPECT_GE(liked, 42);
    EXPECT_EQ(record->praiseCount, liked) << "the late, older count set the newer back";
    EXPECT_EQ(classroom->likeCountLabel()->text(), QString::number(liked));

    // Full screen: the window turns, the chat list goes, lines fly as barrage.
    click(classroom->fullScreenSwitch());
    ASSERT_SOON(platform::DeviceOrientation::isLandscape(), kWait);
    EXPECT_FALSE(classroom->tableView()->isVisible());
    EXPECT_TRUE(classroom->fullScreenSwitch()->isChecked());
    message.text = QStringLiteral("横屏弹幕");
    ASSERT_TRUE(other.manager.chatToAll(message));
    ASSERT_SOON(classroom->danmukuManager()->renderer()->activeSpriteCount() >= 1, kWait);
    click(classroom->fullScreenSwitch());
    ASSERT_SOON(!platform::DeviceOrientation::isLandscape(), kWait);
    EXPECT_TRUE(classroom->tableView()->isVisible());

    // The small window: the switch swaps video and document; a drag moves it
    // within the screen, and a step past the top is refused.
    click(classroom->smallSwitch());
    EXPECT_EQ(classroom->docView()->parentWidget(), classroom->bigWrapperView());
    EXPECT_EQ(classroom->videoView()->parentWidget(), classroom->smallWrapperView());
    click(classroom->smallSwitch());
    EXPECT_EQ(classroom->videoView()->parentWidget(), classroom->bigWrapperView());
    const QRect resting = classroom->smallViewPortraitFrame();
    drag(classroom->smallWrapperView(), QPoint(-40, 30));
    EXPECT_EQ(classroom->smallViewPortraitFrame(), resting.translated(-40, 30));
    drag(classroom->smallWrapperView(), QPoint(0, -1000));
    EXPECT_EQ(classroom->smallViewPortraitFrame(), resting.translated(-40, 30)) << "past the top";

    // A change to the mobile network warns about data use.
    platform::Reachability::shared().setStatusForTesting(platform::Reachability::Status::ViaWWAN);
    const auto huds = platform::ProgressHUD::allHUDsForView(classroom);
    EXPECT_TRUE(std::any_of(huds.begin(), huds.end(), [](auto *hud) {
        return hud->labelText() == LQLivingClassroomViewController::kWWANText;
    }));
    platform::Reachability::shared().setStatusForTesting(platform::Reachability::Status::ViaWiFi);

    // Leaving: out of the room, the count lowered once, the screen popped.
    // The room's leave and the count's reduce go out together, and either
    // may reach the server first: a leave that lowered the count already
    // has the reduce refused, so what counts is the lesson's count.
    other.manager.leave();
    ASSERT_TRUE(emulator().injectLive(LQLivingClassroomViewController::kReduceLiveCountAction,
                                      QStringLiteral("delayMs"), 1000));
    click(classroom->backButton());
    ASSERT_SOON(liveroomtest::answered(emulator(), LQLivingClassroomViewController::kReduceLiveCountAction) == 1,
                kWait);
    EXPECT_EQ(serverViewerCount(QStringLiteral("42")), viewersBefore);
    ASSERT_SOON(m_nav->topViewController() != classroom, kWait);
    m_nav->finishTransition();
    EXPECT_FALSE(m_nav->isNavigationBarHidden()) << "the screen below has its bar back";
    // Still once after the screens are gone and a later request is answered,
    // refused second tries included.
    m_window.reset();
    const int polls = served(LQLivingClassroomViewController::kFindLiveCountAction);
    LQHttpDownload::eduDownload(LQLivingClassroomViewController::kFindLiveCountAction,
                                {{QStringLiteral("liveId"), QStringLiteral("42")}},
                                [](const QByteArray &, const QJsonDocument &, const std::optional<platform::Error> &) {});
    ASSERT_SOON(served(LQLivingClassroomViewController::kFindLiveCountAction) > polls, kWait);
    EXPECT_EQ(liveroomtest::answered(emulator(), LQLivingClassroomViewController::kReduceLiveCountAction), 1);
    EXPECT_EQ(liveroomtest::answered(emulator(), LQLivingClassroomViewController::kAddLiveCountAction), 1);
}

// The network goes while she watches, and for a while every new connection
// is reset: the screen says it is reconnecting (not that the room cannot be
// joined) while the rejoins fail, each waiting longer, and shows the room
// again once one gets through.
TEST_F(LiveClassroomTest, ARoomLostWhileTheNetworkIsDownComesBackWhenItReturns)
{
    TcpProxy relay(emulator().port(QStringLiteral("live")));
    ASSERT_TRUE(relay.start());
    ServiceConfig::setLiveBase(QStringLiteral("http://127.0.0.1:%1/OrbitCast").arg(relay.port()));
    auto *classroom = open(lesson(QStringLiteral("42"), QStringLiteral("62011042"), ticket(QStringLiteral("62011042"))));
    QPointer<LQLivePlayerLandViewController> hint = classroom->hintViewController();
    ASSERT_TRUE(hint);
    ASSERT_SOON(!hint->isVisible(), kWait);

    relay.cut(true);
    dropRoom(QStringLiteral("62011042"));
    ASSERT_SOON(classroom->playerHintView()->isVisible(), kWait);
    // Two rejoins were reset: the one after them waits eight times the first wait.
    ASSERT_SOON(classroom->playerManager()->rejoinDelayMs() >= 8 * platform::LivePlayerManager::kFirstRejoinDelayMs,
                kWait);
    EXPECT_TRUE(classroom->playerHintView()->isVisible());
    EXPECT_EQ(classroom->playerHintView()->text(), LQLivingClassroomViewController::kReconnectText);

    relay.resume();
    ASSERT_SOON(!classroom->playerHintView()->isVisible(), kWait);
    EXPECT_TRUE(classroom->playerManager()->isJoined());
}

TEST_F(LiveClassroomTest, RoomsThatCannotBeJoinedSayWhy)
{
    const struct
    {
        const char *name;
        LQEducateLiveRadioModelPtr record;
        QString text;
    } cases[] = {
        {"not started", lesson(QStringLiteral("43"), QStringLiteral("62011043"), ticket(QStringLiteral("62011043"))),
         QStringLiteral("直播暂未开始")},
        {"full", lesson(QStringLiteral("42"), QStringLiteral("61020004"), ticket(QStringLiteral("61020004"))),
         QStringLiteral("人数已满")},
        {"wrong watch password", lesson(QStringLiteral("42"), QStringLiteral("62011042"), QStringLiteral("1")),
         QStringLiteral("无法加入直播")},
        {"no room in the record", lesson(QStringLiteral("42"), QString(), ticket(QStringLiteral("62011042"))),
         QStringLiteral("无法加入直播")},
        {"service type differs in case only", lesson(QStringLiteral("42"), QStringLiteral("62011042"),
                                                     ticket(QStringLiteral("62011042")), QStringLiteral("WebCast")),
         QStringLiteral("无法加入直播")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto *classroom = open(c.record);
        auto *hint = classroom->hintViewController();
        ASSERT_SOON(hint->state() == 2, kWait);
        EXPECT_EQ(hint->detailLabel()->text(), c.text);
        EXPECT_TRUE(hint->isVisible());
        EXPECT_TRUE(hint->backButton()->isVisible());
        EXPECT_FALSE(classroom->isAddLiveCount());
        // The placeholder's back leaves the classroom for good: no count was
        // added, so none is taken away, and the poll stops.
        click(hint->backButton());
        ASSERT_SOON(m_nav->topViewController() != classroom, kWait);
        m_window.reset();
    }
    EXPECT_EQ(served(LQLivingClassroomViewController::kAddLiveCountAction), 0);
    EXPECT_EQ(served(LQLivingClassroomViewController::kReduceLiveCountAction), 0);
}

TEST_F(LiveClassroomTest, ADirectorJoinsUnderTheDirectorsWordAndASecondClassroomEmptiesTheRegistry)
{
    Preference::defaultPreference().setIsMaster(true);
    platform::LivePlayerManager::setServiceBase(QUrl(ServiceConfig::liveBase()));
    Viewer other;
    joinOther(other, QStringLiteral("62011042"), kParentPhone, QStringLiteral("x"));

    const QString room = QStringLiteral("62011042");
    auto *first = open(lesson(QStringLiteral("42"), room, ticket(room, kDirector)));
    const QString firstKey = first->playerManagerUUID();
    ASSERT_TRUE(LQLivingClassroomViewController::sharePlayerManagerMap().contains(firstKey));
    ASSERT_SOON(!first->hintViewController()->isVisible(), kWait);
    QTest::keyClicks(first->inputField(), QStringLiteral("hi"));
    QTest::keyClick(first->inputField(), Qt::Key_Return);
    ASSERT_SOON(!first->dataSource().isEmpty() && first->dataSource().last()->itemContent() == QStringLiteral("hi"),
                kWait);
    EXPECT_EQ(first->dataSource().last()->roleType(), 3);
    ASSERT_SOON(!other.chats.isEmpty(), kWait);
    EXPECT_EQ(other.chats.first().sender.name, QStringLiteral("[园长]王丽华"));
    Preference::defaultPreference().setIsMaster(false);

    auto *second = new LQLivingClassroomViewController;
    second->setLiveVideoModel(lesson(QStringLiteral("42"), room, ticket(room, kDirector)));
    push(second);
    const auto &map = LQLivingClassroomViewController::sharePlayerManagerMap();
    EXPECT_EQ(map.size(), 1);
    EXPECT_FALSE(map.contains(firstKey));
    EXPECT_TRUE(map.contains(second->playerManagerUUID()));
    other.manager.leave();
}

TEST_F(LiveClassroomTest, ChatListFollowsNewLinesOnlyFromItsEnd)
{
    auto *classroom = open(lesson(QStringLiteral("42"), QStringLiteral("62011042"), ticket(QStringLiteral("62011042"))));
    ASSERT_SOON(!classroom->hintViewController()->isVisible(), kWait);
    // Lines of a viewer through the test door, which has no chat rate.
    const auto say = [&](const QString &text) {
        const auto count = classroom->dataSource().size();
        ASSERT_FALSE(emulator()
                         .roomAdmin({{QStringLiteral("number"), QStringLiteral("62011042")},
                                     {QStringLiteral("do"), QStringLiteral("say")},
                                     {QStringLiteral("name"), QStringLiteral("[家长]小雨妈妈")},
                                     {QStringLiteral("text"), text}})
                         .isEmpty());
        ASSERT_SOON(classroom->dataSource().size() > count, kWait);
        QCoreApplication::processEvents();
    };
    for (int i = 0; i < 15; ++i)
        say(QStringLiteral("第%1句").arg(i));
    auto *table = classroom->tableView();
    ASSERT_SOON(table->contentOffset().y() > 0, kWait) << "at its end it followed";

    // Scrolled up to read: a new line leaves the list where the reader is.
    table->setContentOffset(QPointF(0, 0));
    say(QStringLiteral("新的一句"));
    EXPECT_FALSE(QTest::qWaitFor([&] { return table->contentOffset().y() != 0; }, 1000)) << "an animated scroll would move it";

    // Back at the end: the list follows again.
    table->setContentOffset(table->maximumContentOffset());
    const qreal end = table->contentOffset().y();
    say(QStringLiteral("又一句"));
    ASSERT_SOON(table->contentOffset().y() > end, kWait);
}

// Lines the room service dropped while the teacher fell behind show where the
// chat is, with their count when the service gives a believable one.
TEST_F(LiveClassroomTest, LinesTheRoomDroppedShowInTheChat)
{
    const QString room = QStringLiteral("61020002");
    auto *classroom = open(lesson(QStringLiteral("42"), room, ticket(room)));
    ASSERT_SOON(!classroom->hintViewController()->isVisible(), kWait);
    roomAdmin(room, QStringLiteral("raw"),
              R"({"event":"dropped","count":12})" "\n"
              R"({"event":"dropped","count":-3})" "\n"
              R"({"event":"dropped","count":"很多"})" "\n"
              R"({"event":"chat","user":{"id":"u9","name":"[家长]小雨妈妈","role":1},"text":"之后"})");
    ASSERT_SOON(!classroom->dataSource().isEmpty() && classroom->dataSource().last()->itemContent() == QStringLiteral("之后"),
                kWait);
    const auto &rows = classroom->dataSource();
    ASSERT_GE(rows.size(), 4);
    EXPECT_EQ(rows[rows.size() - 4]->plainText(), QStringLiteral("部分消息未能显示（12 条）"));
    EXPECT_EQ(rows[rows.size() - 3]->plainText(), QStringLiteral("部分消息未能显示"));
    EXPECT_EQ(rows[rows.size() - 2]->plainText(), QStringLiteral("部分消息未能显示"));
    EXPECT_EQ(classroom->tableView()->numberOfRowsInSection(0), rows.size());
}

// One member's flood: the list keeps the newest lines, in order, and a storm
// of taps flies a few dozen hearts at most.
TEST_F(LiveClassroomTest, AFloodKeepsTheNewestLinesAndAFewDozenHearts)
{
    const QString room = QStringLiteral("61020002");
    auto *classroom = open(lesson(QStringLiteral("42"), room, ticket(room)));
    ASSERT_SOON(!classroom->hintViewController()->isVisible(), kWait);
    QByteArray flood;
    const int lines = LiveChatLines::kMaxRows + 100; // in one request the service takes (64 kB)
    for (int i = 0; i < lines; ++i)
        flood += QStringLiteral(R"({"event":"chat","user":{"id":"u9","name":"[家长]刷屏","role":1},"text":"第%1句"})"
                                "\n")
                     .arg(i)
                     .toUtf8();
    flood.chop(1);
    roomAdmin(room, QStringLiteral("raw"), flood);
    const QString lastLine = QStringLiteral("第%1句").arg(lines - 1);
    ASSERT_SOON(!classroom->dataSource().isEmpty() && classroom->dataSource().last()->itemContent() == lastLine, kWait)
        << classroom->dataSource().size() << " rows, the last "
        << (classroom->dataSource().isEmpty() ? std::string() : classroom->dataSource().last()->itemContent().toStdString());
    EXPECT_EQ(classroom->dataSource().size(), LiveChatLines::kMaxRows);
    EXPECT_EQ(classroom->dataSource().first()->itemContent(), QStringLiteral("第100句"));
    EXPECT_EQ(classroom->tableView()->numberOfRowsInSection(0), LiveChatLines::kMaxRows);

    for (int i = 0; i < 3 * LQFlyHeartsView::kMaxFlying; ++i)
        QTest::mouseClick(classroom->likeButton(), Qt::LeftButton, {}, classroom->likeButton()->rect().center());
    const auto hearts = classroom->findChildren<LQFlyHeartsView *>(Qt::FindDirectChildrenOnly).size();
    EXPECT_GT(hearts, 0);
    EXPECT_LE(hearts, LQFlyHeartsView::kMaxFlying);
}

// Lines typed faster than the room takes them still show, each refused one
// marked as not sent with the reason, and only the taken ones reach the room.
TEST_F(LiveClassroomTest, ALineTheRoomRefusesStaysMarkedNotSent)
{
    const QString room = QStringLiteral("61020002");
    auto *classroom = open(lesson(QStringLiteral("42"), room, ticket(room)));
    ASSERT_SOON(!classroom->hintViewController()->isVisible(), kWait);
    Viewer other;
    joinOther(other, room, kParentPhone, QStringLiteral("x"));
    const int typed = 8; // more than the room's burst of five
    for (int i = 0; i < typed; ++i) {
        type(classroom->inputField(), QStringLiteral("第%1行").arg(i));
        QTest::keyClick(classroom->inputField(), Qt::Key_Return);
    }
    const auto own = [&] {
        QList<LQLiveDisscussItemModelPtr> lines;
        for (const auto &line : classroom->dataSource())
            if (line->itemContent().startsWith(QStringLiteral("第")) && line->itemContent().endsWith(QStringLiteral("行")))
                lines.append(line);
        return lines;
    };
    // Every line shows, sent or not; the room's answers come in any order.
    const auto settled = [&] {
        const auto lines = own();
        return lines.size() == typed
            && std::count_if(lines.begin(), lines.end(), [](const auto &line) { return !line->notSentReason().isEmpty(); })
                   >= typed - 5;
    };
    ASSERT_SOON(settled(), kWait);
    const auto lines = own();
    int refused = 0;
    for (int i = 0; i < typed; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lines[i]->itemContent(), QStringLiteral("第%1行").arg(i)) << "in the order typed";
        if (lines[i]->notSentReason().isEmpty())
            continue;
        ++refused;
        EXPECT_EQ(lines[i]->notSentReason(), QStringLiteral("发送太快了，请稍后再试"));
        EXPECT_TRUE(lines[i]->plainText().endsWith(QStringLiteral("未发送：发送太快了，请稍后再试")));
    }
    EXPECT_LT(refused, typed) << "the room took a burst";
    ASSERT_SOON(other.chats.size() == typed - refused, kWait);
    for (const auto &chat : other.chats) {
        const auto line = std::find_if(lines.begin(), lines.end(), [&](const auto &l) { return l->itemContent() == chat.text; });
        ASSERT_NE(line, lines.end());
        EXPECT_TRUE((*line)->notSentReason().isEmpty()) << "a line marked not sent never reached the room";
    }
    other.manager.leave();
}
