// The live pages: the classroom of a lesson on air (the lecturer's video, a
// document page, chat, and full screen with barrage and hearts), the live
// list from the discover tab, the placeholder page of a lesson to come, and
// the stream player with its chat room. Another viewer joins the lesson's
// room and chats; for the stream player a private Prosody carries the room.
#include "AppTour.h"
#include "TourScreens.h"
#include "TourMessaging.h"

#include "support/ChatPeer.h"
#include "support/ProsodyProcess.h"

#include "app/AppDelegate.h"
#include "app/TabbarViewController.h"
#include "live/LiveRecords.h"
#include "live/classroom/LQBarrageRenderManager.h"
#include "live/classroom/LQLivePlayerLandViewController.h"
#include "live/classroom/LQLivingClassroomViewController.h"
#include "live/stream/LQEducateLiveRadioViewController.h"
#include "live/stream/LQLivePlayerViewController.h"
#include "platform/kits/im/ImKit.h"
#include "platform/kits/live/LivePlayerManager.h"
#include "platform/kits/live/VodDocumentView.h"
#include "platform/media/MediaPlayer.h"
#include "platform/media/VideoView.h"
#include "platform/ui/DeviceOrientation.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"
#include "service/LQHttpDownload.h"
#include "service/ServiceConfig.h"
#include "ui/ScreenRegistry.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

using TourScreens::navigation;
using TourScreens::topAs;
using TourScreens::click;

constexpr int kDiscoverTab = 3;
const QString kOnAir = QStringLiteral("41");
const QString kPeerName = QStringLiteral("u102");
const QString kPeerPassword = QStringLiteral("tour-viewer");
const QString kRoomParent = QStringLiteral("13900000001");

// A parent watching the same lesson in the broadcast room, saying a few things.
struct RoomViewer final : platform::LivePlayerDelegate
{
    platform::LivePlayerManager manager;
    bool joined = false;
    void onJoinResult(int result) override
    {
        joined = result == platform::LivePlayerManager::kResultJoined;
        // The viewer stands for another phone: only its chat is the tour's
        // business, and its copy of the broadcast would be decoded (and
        // counted) in the app's own process for the rest of the tour.
        if (joined)
            manager.media()->stop();
    }
    void say(const QString &text)
    {
        platform::LiveChatMessage message;
        message.text = text;
        manager.chatToAll(message);
    }
};

std::unique_ptr<RoomViewer> &viewer()
{
    static std::unique_ptr<RoomViewer> instance;
    // Gone with the application, not after it: its player needs the app's thread pool.
    static const bool cleanedUp = [] {
        qAddPostRoutine([] { viewer().reset(); });
        return true;
    }();
    Q_UNUSED(cleanedUp);
    return instance;
}

// The lesson on air as its summary page has it (the detail of the live server).
LQEducateLiveRadioModelPtr lessonOnAir()
{
    LQEducateLiveRadioModelPtr record;
    bool done = false;
    LQHttpDownload::eduDownload(QStringLiteral("sdLive_findByLiveId.action"), {{QStringLiteral("liveId"), kOnAir}},
                                [&](const QByteArray &, const QJsonDocument &json, const std::optional<platform::Error> &error) {
                                    if (!error && LQHttpDownload::statusOf(json) == 1) {
                                        record = LQEducateLiveRadioModel::liveListWithDict(json.object());
                                        record->liveId = kOnAir;
                                    }
                                    done = true;
                                });
    // No answer: no record, and the stop is pictured as it stands.
    if (!QTest::qWaitFor([&] { return done; }, 8000))
        return {};
    return record;
}

void joinViewer(const LQEducateLiveRadioModelPtr &record)
{
    auto &v = viewer();
    if (v && v->joined)
        return;
    v = std::make_unique<RoomViewer>();
    v->manager.setDelegate(v.get());
    platform::LiveJoinParam param;
    param.domain = record->domain;
    param.roomNumber = record->roomId;
    // A parent of the school: the room names viewers by the user their ticket is for.
    param.watchPassword = AppTour::roomTicket(record->roomId, kRoomParent);
    v->manager.join(param);
    // A viewer who never gets in is only missing from the picture.
    (void)QTest::qWaitFor([&] { return v->joined; }, 8000);
}

// A stop before may have left the phone turned.
void upright()
{
    if (platform::DeviceOrientation::isLandscape())
        platform::DeviceOrientation::exitFullScreen();
}

void openClassroom()
{
    upright();
    const auto record = lessonOnAir();
    if (!record)
        return;
    platform::LivePlayerManager::setServiceBase(QUrl(ServiceConfig::liveBase()));
    joinViewer(record);
    auto *classroom = ScreenRegistry::make(liverecords::kClassroomScreen, liverecords::liveRecordArguments(record));
    if (auto *nav = navigation()) {
        nav->pushViewController(classroom, false);
        nav->finishTransition();
    }
}

LQLivingClassroomViewController *joinedClassroom()
{
    auto *classroom = topAs<LQLivingClassroomViewController>();
    if (!classroom || !classroom->hintViewController() || classroom->hintViewController()->isVisible())
        return nullptr;
    if (classroom->videoView()->picture().isNull() || classroom->docView()->picture().isNull())
        return nullptr;
    return classroom;
}

// How many lines the viewer said to this classroom: a classroom opened again
// (the memory benchmark's rounds) hears them again instead of waiting for the
// room's own chatter.
int &saidTo(LQLivingClassroomViewController *classroom)
{
    static QPointer<LQLivingClassroomViewController> heard;
    static int said = 0;
    if (heard != classroom) {
        heard = classroom;
        said = 0;
    }
    return said;
}

bool classroomChatting()
{
    auto *classroom = joinedClassroom();
    if (!classroom)
        return false;
    int &said = saidTo(classroom);
    const QStringList lines{QStringLiteral("老师好，今天讲户外活动吗？"), QStringLiteral("课件很清楚👍"),
                            QStringLiteral("孩子在家也想学"), QStringLiteral("谢谢老师")};
    if (said < lines.size())
        viewer()->say(lines.at(said++));
    return classroom->dataSource().size() >= lines.size() && said >= lines.size();
}

bool classroomFullScreen()
{
    auto *classroom = joinedClassroom();
    if (!classroom)
        return false;
    if (!platform::DeviceOrientation::isLandscape()) {
        click(classroom->fullScreenSwitch(), classroom->fullScreenSwitch()->rect().center());
        return false;
    }
    int &said = saidTo(classroom);
    static const QStringList lines{QStringLiteral("全屏看得更清楚"), QStringLiteral("老师讲得真好"),
                                   QStringLiteral("这个方法学到了"), QStringLiteral("支持支持！")};
    if (said < lines.size()) {
        viewer()->say(lines.at(said++));
        if (said == 2)
            click(classroom->landLikeButton(), classroom->landLikeButton()->rect().center());
        return false;
    }
    return classroom->danmukuManager()->renderer()->activeSpriteCount() >= 3;
}

void openLiveList()
{
    upright();
    auto *bar = AppDelegate::shared()->mainViewController();
    if (!bar)
        return;
    bar->tapItem(kDiscoverTab);
    auto *nav = navigation();
    if (!nav)
        return;
    auto *list = ScreenRegistry::make(QStringLiteral("LQEducateLiveRadioViewController"), {}, QStringLiteral("直播"));
    nav->pushViewController(list, false);
    nav->finishTransition();
}

bool listFilled()
{
    auto *list = topAs<LQEducateLiveRadioViewController>();
    if (!list || list->liveList().size() < 3)
        return false;
    auto *cell = list->tableView()->cellForRowAtIndexPath(platform::IndexPath{0, 0});
    return cell != nullptr;
}

// Taps the first row whose lesson is in `status`; true once tapped.
bool tapRow(const QString &status)
{
    auto *list = topAs<LQEducateLiveRadioViewController>();
    if (!list || list->liveList().size() < 3)
        return false;
    for (int row = 0; row < list->liveList().size(); ++row) {
        if (list->liveList().at(row)->status != status)
            continue;
        auto *table = list->tableView();
        // Scrolled to first; tapped once its cover has had time to arrive.
        static QElapsedTimer shown;
        static int shownRow = -1;
        if (shownRow != row || !shown.isValid()) {
            table->scrollToRowAtIndexPath(platform::IndexPath{0, row}, platform::TableViewScrollPosition::Top, false);
            shownRow = row;
            shown.start();
            return false;
        }
        if (shown.elapsed() < 1500)
            return false;
        if (auto *cell = table->cellForRowAtIndexPath(platform::IndexPath{0, row})) {
            click(table, cell->mapTo(table, QPoint(cell->width() / 2, 30)));
            shown.invalidate();
            return true;
        }
    }
    return false;
}

// The stream player's chat room on a Prosody of the tour's own: the teacher's
// messaging account from the school server and a viewer of our own.
struct ChatRoomWorld
{
    ProsodyProcess prosody;
    std::unique_ptr<ChatPeer> peer;
    QString room;
    bool ready = false;
};

ChatRoomWorld &world()
{
    static ChatRoomWorld instance;
    return instance;
}

void setUpChatRoom(const QString &room)
{
    auto &w = world();
    if (w.ready || !w.prosody.start())
        return;
    const QString teacher = signInTeacherMessaging(w.prosody, [room](const QString &) {
        return QJsonObject{
            {QStringLiteral("accounts"),
             QJsonArray{QJsonObject{{QStringLiteral("name"), kPeerName}, {QStringLiteral("password"), kPeerPassword}}}},
            {QStringLiteral("chatrooms"), QJsonArray{QJsonObject{{QStringLiteral("id"), room}}}}};
    });
    if (teacher.isEmpty())
        return;
    w.peer = std::make_unique<ChatPeer>();
    if (!w.peer->signIn({kPeerName, kPeerPassword}, w.prosody.port()))
        return;
    bool joined = false;
    w.peer->kit().asyncJoinChatroom(room, [&](const std::optional<platform::Error> &) { joined = true; });
    if (!QTest::qWaitFor([&] { return joined; }, 8000))
        return;
    w.room = room;
    w.ready = true;
}

void peerSays(const QString &text, int kind)
{
    auto &w = world();
    if (!w.peer)
        return;
    auto message = std::make_shared<platform::ImMessage>(w.room, platform::ImMessageBody::commandBody(text),
                                                         platform::ImMessageType::ChatRoom);
    message->ext = {{QStringLiteral("type"), kind}, {QStringLiteral("nick"), QStringLiteral("子涵爸爸")}};
    w.peer->send(message);
}

bool streamPlayerChatting()
{
    if (auto *list = topAs<LQEducateLiveRadioViewController>()) {
        for (const auto &lesson : list->liveList()) {
            if (lesson->status == QStringLiteral("L")) {
                setUpChatRoom(lesson->liveGroup);
                break;
            }
        }
        tapRow(QStringLiteral("L"));
        return false;
    }
    auto *player = topAs<LQLivePlayerViewController>();
    if (!player || !player->isJoined() || player->playerView()->avPlayer()->currentFrame().isNull())
        return false;
    static int said = 0;
    if (said == 0) {
        peerSays(QStringLiteral("10"), 10);
        peerSays(QStringLiteral("老师好！"), 0);
        peerSays(QStringLiteral("<b>不是粗体</b> 原样显示"), 0);
        peerSays(QStringLiteral("20"), 20);
        said = 1;
    }
    return player->dataSource().size() >= 4;
}

const bool registered = [] {
    AppTour::addStop({.name = QStringLiteral("live-classroom"), .order = 1395, .go = openClassroom,
                      .ready = classroomChatting, .settleMs = 1200, .timeoutMs = 25000});
    AppTour::addStop({.name = QStringLiteral("live-classroom-fullscreen"), .order = 1396, .go = openClassroom,
                      .ready = classroomFullScreen, .settleMs = 2500, .timeoutMs = 25000});
    AppTour::addStop({.name = QStringLiteral("live-list"), .order = 1397, .go = openLiveList,
                      .ready = listFilled, .settleMs = 1500, .timeoutMs = 15000});
    AppTour::addStop({.name = QStringLiteral("live-placeholder"), .order = 1398, .go = openLiveList,
                      .ready = [] {
                          if (topAs<LQEducateLiveRadioViewController>()) {
                              tapRow(QStringLiteral("N"));
                              return false;
                          }
                          auto *page = topAs<LQLivePlayerLandViewController>();
                          return page && !page->backgroundImage().isNull();
                      },
                      .settleMs = 1200, .timeoutMs = 15000});
    AppTour::addStop({.name = QStringLiteral("live-stream-player"), .order = 1399, .go = openLiveList,
                      .ready = streamPlayerChatting, .settleMs = 1500, .timeoutMs = 30000});
    return true;
}();

} // namespace
