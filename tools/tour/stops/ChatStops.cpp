// The chat: the private-message tab with a parent's conversation, the chat
// with text, emoji, a picture and time rows, and the connection banner. A
// private Prosody carries the messages; a demo parent writes from a second client.
#include "AppTour.h"
#include "TourMessaging.h"

#include "support/ChatPeer.h"
#include "support/ProsodyProcess.h"

#include "app/AppDelegate.h"
#include "app/TabbarViewController.h"
#include "chat/ChatViewController.h"
#include "chat/ConversationCell.h"
#include "chat/ConversationsViewController.h"
#include "chat/EMVoiceConverter.h"
#include "chat/Emoji.h"
#include "chat/ChatSendHelper.h"
#include "chat/LQChatwelliCache.h"
#include "chat/LQNewContactsViewController.h"
#include "chat/LQPrivateMessageViewController.h"
#include "chat/TCLocationPickerViewController.h"
#include "chat/TCLocationShowViewController.h"
#include "platform/map/LocationService.h"
#include "platform/kits/im/ImKit.h"
#include "platform/ui/NavigationController.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

namespace {

// Index into the tab bar's view controllers, used both to select the tab and to find its screen.
constexpr int kPrivateMessageTab = 1;
const QString kParentName = QStringLiteral("u101"); // 李建国, father of 李子涵
// Shared by the accounts setUpChatWorld creates, the parent's and the colleagues', so the director
// signs in with it too.
const QString kParentPassword = QStringLiteral("tour-parent");
// 王丽华 (director), 刘思琪, 张伟, 赵敏: the teacher's colleagues.
const QStringList kColleagueNames = {QStringLiteral("u1"), QStringLiteral("u3"), QStringLiteral("u4"), QStringLiteral("u5")};
// This name is also in kColleagueNames, which is how the director gets an account and a place on
// the teacher's roster.
const QString kDirectorName = QStringLiteral("u1");
// 李子涵's family group: the parent, the class teacher and the director, as the school lists them.
const QString kFamilyGroup = QStringLiteral("fg1");
// Used as the group's name on the server and again as the pupil's name in the group chat, so the
// two agree.
const QString kPupilName = QStringLiteral("李子涵");

// State shared by the chat stops for the whole run. Members are destroyed in reverse order, so the
// two peers go before the server they are connected to; keep prosody first.
struct ChatWorld
{
    ProsodyProcess prosody;
    std::unique_ptr<ChatPeer> parent;
    std::unique_ptr<ChatPeer> director;
    // Set at the very end of setUpChatWorld. A set-up that stopped halfway leaves it false, and
    // the next stop tries again.
    bool ready = false;
    // This flag and the two after it mark messages already sent, so that visiting a stop twice
    // does not fill the chat with duplicates.
    bool placesSent = false;
    bool voiceSent = false;
    bool groupTalked = false;
};

ChatWorld &world()
{
    // Built on first use, so registering the stops at start-up does not create the server object.
    static ChatWorld instance;
    return instance;
}

QImage demoPicture()
{
    // The scene is drawn in code, so the tour needs no picture file. The ground strip starts at
    // 130 and is 50 high, which takes it exactly to the bottom edge at 180.
    QImage picture(240, 180, QImage::Format_RGB32);
    picture.fill(QColor(120, 190, 240));
    QPainter painter(&picture);
    painter.setBrush(QColor(250, 210, 80));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(180, 50), 28, 28);
    painter.setBrush(QColor(90, 170, 90));
    painter.drawRect(0, 130, 240, 50);
    return picture;
}

// The teacher's messaging account from the school server, the parent's of our
// own, both on the tour's Prosody; the app signs in there; the parent writes.
} // namespace

// Lies outside the unnamed namespace because the group details stop in ChatGroupStops.cpp calls it
// too. The order matters: the server starts, the teacher signs in with the accounts in place, and
// then the parent signs in and writes. Any failure of these returns early with ready still false.
void setUpChatWorld()
{
    auto &w = world();
    // Once ready is set the short circuit skips start(), so the stops can call this function
    // freely.
    if (w.ready || !w.prosody.start())
        return;
    // The colleagues are on the teacher's roster too, for the contacts.
    const QString teacher = signInTeacherMessaging(w.prosody, [](const QString &teacher) {
        // The teacher's name comes in as a parameter because the roster and the group both need
        // it, and it is known only while signInTeacherMessaging runs.
        QJsonArray accounts{QJsonObject{{QStringLiteral("name"), kParentName}, {QStringLiteral("password"), kParentPassword}}};
        QJsonArray teacherRoster{kParentName};
        for (const QString &colleague : kColleagueNames) {
            accounts.append(QJsonObject{{QStringLiteral("name"), colleague}, {QStringLiteral("password"), kParentPassword}});
            teacherRoster.append(colleague);
        }
        const QJsonObject group{{QStringLiteral("id"), kFamilyGroup},
                                {QStringLiteral("name"), kPupilName},
                                {QStringLiteral("members"), QJsonArray{kParentName, teacher, kDirectorName}}};
        // Rosters run both ways between teacher and parent. The teacher's has five names, the
        // parent and four colleagues; the parent's has just the teacher.
        return QJsonObject{
            {QStringLiteral("accounts"), accounts},
            {QStringLiteral("groups"), QJsonArray{group}},
            {QStringLiteral("rosters"), QJsonObject{{teacher, teacherRoster}, {kParentName, QJsonArray{teacher}}}}};
    });
    // An empty name means that the teacher's sign-in failed, and there would be nobody to write
    // to.
    if (teacher.isEmpty())
        return;

    // Assigning a new peer also discards one left over from an earlier attempt that failed.
    w.parent = std::make_unique<ChatPeer>();
    if (!w.parent->signIn({kParentName, kParentPassword}, w.prosody.port()))
        return;
    // Both emoji lie above 0xFFFF and take two UTF-16 units, so they cannot be written as a single
    // QChar.
    const auto code = [](char32_t c) { return QString::fromUcs4(&c, 1); };
    w.parent->sendText(teacher, ConvertToCommonEmoticonsHelper::convertToCommonEmoticons(
                                    QStringLiteral("陈老师好") + code(0x1F60A) + QStringLiteral("，子涵今天的午睡怎么样？")));
    // With the texts before and after it, the picture makes three messages. The chat-screen stop
    // waits for four rows, so it also needs a row that is not one of these, such as a time row.
    w.parent->sendImage(teacher, demoPicture());
    w.parent->sendText(teacher, ConvertToCommonEmoticonsHelper::convertToCommonEmoticons(
                                    QStringLiteral("这是周末去公园拍的") + code(0x1F44D)));
    // The director's sign-in may fail without stopping the set-up, since the one-to-one chat does
    // not need this peer.
    w.director = std::make_unique<ChatPeer>();
    (void)w.director->signIn({kDirectorName, kParentPassword}, w.prosody.port());
    w.ready = true;
}

namespace {

void setUpWorld()
{
    setUpChatWorld();
}

// Two seconds of a rising voice-like tone as an AMR file, as the recorder leaves one.
QString demoVoiceFile()
{
    // Static, so the folder and the voice file last until the program ends; a message may still
    // refer to the path after this function returns.
    static QTemporaryDir folder;
    const QString wav = folder.filePath(QStringLiteral("voice.wav"));
    const QString amr = folder.filePath(QStringLiteral("voice.amr"));
    // The file is made once per run, and later calls reuse it.
    if (QFile::exists(amr))
        return amr;
    // AMR narrowband works at 8000 samples a second. Two seconds of mono 16-bit sound make 16000
    // samples, or 32000 bytes.
    constexpr int kRate = 8000;
    QByteArray samples;
    for (int i = 0; i < kRate * 2; ++i) {
        const double t = double(i) / kRate;
        // The phase grows with t squared, so the pitch heard is 220 + 120t: it climbs from 220 Hz
        // to 460 Hz at two seconds. The second factor swings between 0.2 and 1.0 like syllables,
        // and the peak of 8000 stays well inside qint16.
        const auto value = qint16(8000 * std::sin(2 * M_PI * (220 + 60 * t) * t) * (0.6 + 0.4 * std::sin(6 * t)));
        samples.append(reinterpret_cast<const char *>(&value), 2);
    }
    QFile file(wav);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    const auto le32 = [](quint32 v) { return QByteArray(reinterpret_cast<const char *>(&v), 4); };
    const auto le16 = [](quint16 v) { return QByteArray(reinterpret_cast<const char *>(&v), 2); };
    // A plain PCM header with one channel. The RIFF size leaves out its own first 8 bytes, so it
    // is 36 plus the data: 32036 for 32000 bytes. The byte rate is 8000 * 2 = 16000, as each
    // sample takes two bytes.
    file.write("RIFF" + le32(36 + quint32(samples.size())) + "WAVEfmt " + le32(16) + le16(1) + le16(1) + le32(kRate)
               + le32(kRate * 2) + le16(2) + le16(16) + "data" + le32(quint32(samples.size())) + samples);
    // Closing flushes the samples to disk; the converter opens the file by its path and would
    // otherwise miss what is still buffered.
    file.close();
    // Zero is the converter's success code. On failure the caller gets an empty path and sends no
    // voice message.
    return EMVoiceConverter::wavToAmr(wav, amr) == 0 ? amr : QString();
}


TabbarViewController *tabs()
{
    return AppDelegate::shared()->mainViewController();
}

LQPrivateMessageViewController *privateTab()
{
    auto *bar = tabs();
    // value() gives null for an index out of range, where at() would assert, so a missing tab ends
    // as a null result.
    auto *nav = bar ? qobject_cast<platform::NavigationController *>(bar->viewControllers().value(kPrivateMessageTab))
                    : nullptr;
    // Entry 0 is the root of the stack, so the tab is found even when a chat has been pushed on
    // top of it.
    return nav ? qobject_cast<LQPrivateMessageViewController *>(nav->viewControllers().value(0)) : nullptr;
}

// Common start of the chat stops, either directly or through openParentChatFromTheList. It brings
// up the messaging world, puts the connection state right and makes the private-message tab the
// current one.
void openPrivateTab()
{
    setUpWorld();
    AppDelegate::shared()->setIsLoginFromOtherDevice(false);
    // 0 stands for connected and 1 for not connected. Setting it from the real connection also
    // clears the 1 that the chat-banner stop forces.
    AppDelegate::shared()->setConnectionState(platform::ImKit::shared().isConnected() ? 0 : 1);
    if (auto *bar = tabs()) {
        bar->setSelectedIndex(kPrivateMessageTab);
        // topChat and the stops that push a screen go through the delegate's selected navigation
        // controller, so it must follow the tab selected here.
        AppDelegate::shared()->setSelectedNavViewController(
            qobject_cast<platform::NavigationController *>(bar->selectedViewController()));
    }
}

LQNewContactsViewController *contactsScreen()
{
    auto *tab = privateTab();
    return tab ? qobject_cast<LQNewContactsViewController *>(tab->contactsViewController()) : nullptr;
}

TCLocationPickerViewController *presentedPicker()
{
    auto *bar = tabs();
    auto *presented = bar ? bar->presentedViewController() : nullptr;
    // Follows the chain of presented screens to its end. If the tab bar presents A and A presents
    // B, the loop leaves B, the one the user sees.
    for (auto *top = presented; top; top = top->presentedViewController())
        presented = top;
    auto *nav = qobject_cast<platform::NavigationController *>(presented);
    return nav ? qobject_cast<TCLocationPickerViewController *>(nav->topViewController()) : nullptr;
}

bool listShowsTheParent()
{
    auto *tab = privateTab();
    return tab && !tab->chatListViewController()->dataSource().isEmpty();
}

// Gives null unless a chat is the top screen, so the ready checks stay false while the list is
// still showing.
ChatViewController *topChat()
{
    auto *nav = AppDelegate::shared()->selectedNavViewController();
    return nav ? qobject_cast<ChatViewController *>(nav->topViewController()) : nullptr;
}

// Opens the parent's chat as the teacher does: a tap on the list's row, which
// hands the chat the parent's school record (the title is the parent's name).
void openParentChatFromTheList()
{
    openPrivateTab();
    auto *tab = privateTab();
    if (!tab)
        return;
    auto *list = tab->chatListViewController();
    // Looks the row up afresh on each call, because the list may reload or reorder while we wait
    // and an old cell pointer could then be stale.
    const auto parentRow = [list]() -> ConversationCell * {
        for (int row = 0; row < list->dataSource().size(); ++row)
            if (list->dataSource().at(row)->chatter() == kParentName)
                return qobject_cast<ConversationCell *>(list->tableView()->cellForRowAtIndexPath({0, row}));
        return nullptr;
    };
    // The row names the parent once the school's record has come.
    (void)QTest::qWaitFor([&] { return parentRow() && parentRow()->nicknameLabel()->text() != kParentName; }, 8000);
    // The result of the wait is ignored: after 8 seconds the row is tapped even if it still shows
    // the account name. The click lands at half the cell's height, 100 pixels from its left edge.
    if (auto *cell = parentRow())
        QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(100, cell->height() / 2));
}

// The stops are not written in the sequence of their order numbers: chat-voice (1408) and
// chat-family-group (1409) stand before chat-banner (1402). Look at the numbers when adding one.
const bool registered = [] {
    AppTour::addStop({.name = QStringLiteral("chat-conversations"), .order = 1400,
                      .go = openPrivateTab,
                      .ready = listShowsTheParent,
                      .timeoutMs = 15000});
    AppTour::addStop({.name = QStringLiteral("chat-screen"), .order = 1401,
                      .go = openParentChatFromTheList,
                      .ready = [] {
                          auto *chat = topChat();
                          return chat && chat->dataSource().size() >= 4;
                      },
                      .settleMs = 1200,
                      .timeoutMs = 15000});
    AppTour::addStop({.name = QStringLiteral("chat-voice"), .order = 1408,
                      .go = [] {
                          // A reference, so it sees the parent that setUpWorld creates on the next
                          // line. The check of w.parent has to come after that call.
                          auto &w = world();
                          setUpWorld();
                          if (w.parent && !w.voiceSent) {
                              w.voiceSent = true;
                              const QString amr = demoVoiceFile();
                              // The teacher's name is local to setUpChatWorld, so it is read back
                              // from the app's own sign-in.
                              const QString teacher =
                                  platform::ImKit::shared().loginInfo().value(QStringLiteral("username")).toString();
                              // The length of 2 given to the voice body matches the two seconds
                              // that demoVoiceFile generates.
                              if (!amr.isEmpty())
                                  w.parent->send(std::make_shared<platform::ImMessage>(
                                      teacher, platform::ImMessageBody::voiceBody(amr, 2, QStringLiteral("voice.amr"))));
                          }
                          openParentChatFromTheList();
                      },
                      .ready = [] {
                          auto *chat = topChat();
                          if (!chat)
                              return false;
                          // A row need not carry a message, hence the null test before the type is
                          // read.
                          for (const auto &row : chat->dataSource())
                              if (row->message() && row->message()->type == 5)
                                  return true;
                          return false;
                      },
                      .settleMs = 1000,
                      .timeoutMs = 15000});
    AppTour::addStop({.name = QStringLiteral("chat-family-group"), .order = 1409,
                      .go = [] {
                          auto &w = world();
                          setUpWorld();
                          if (w.parent && !w.groupTalked) {
                              w.groupTalked = true;
                              // Sent as a group chat, because the receiver is a group id and not
                              // an account.
                              w.parent->sendText(kFamilyGroup, QStringLiteral("老师好，子涵这两天有点咳嗽，午睡时麻烦多留意。"),
                                                 platform::ImMessageType::GroupChat);
                              (void)ChatSendHelper::sendTextMessageWithString(QStringLiteral("好的，我们会注意让他多喝水。"),
                                                                              kFamilyGroup, 1, false, {});
                              // Parent, teacher and director each write once, which makes the
                              // three messages the ready check waits for. The teacher's line goes
                              // through the app's own sending helper, the other two through the
                              // peers.
                              if (w.director)
                                  w.director->sendText(kFamilyGroup, QStringLiteral("本周五下午全园体检，请家长知悉。"),
                                                       platform::ImMessageType::GroupChat);
                          }
                          openPrivateTab();
                          auto *nav = AppDelegate::shared()->selectedNavViewController();
                          auto *chat = new ChatViewController;
                          chat->setChatType(2);
                          // The chat is addressed by the group id, and the pupil record below
                          // repeats that id along with the pupil's name. All of it is set before
                          // the push, so the chat opens fully configured.
                          chat->setChatter(kFamilyGroup);
                          chat->setChatterStudentInfo(ChatPupilInfo{kFamilyGroup, kPupilName, {}});
                          chat->setHidesBottomBarWhenPushed(true);
                          if (nav)
                              nav->pushViewController(chat, false);
                      },
                      .ready = [] {
                          // Messages alone are not enough: the occupants must have been filled in
                          // too before the picture is taken.
                          auto *chat = topChat();
                          return chat && chat->messages().size() >= 3 && !chat->occupantDict().isEmpty();
                      },
                      .settleMs = 1200,
                      .timeoutMs = 15000});
    AppTour::addStop({.name = QStringLiteral("chat-banner"), .order = 1402,
                      .go = [] {
                          // Must come before the state is forced to 1, because openPrivateTab sets
                          // it from the real connection, which is normally up.
                          openPrivateTab();
                          // The connection as the delegate reports it when the server is gone.
                          AppDelegate::shared()->setConnectionState(1);
                          if (auto *tab = privateTab()) {
                              // Coming back to the list: it checks the connection as it appears.
                              auto *list = tab->chatListViewController();
                              // The list is already on screen, so it is first told that it goes
                              // away and then that it comes back. Each begin needs its matching
                              // end before the next one starts.
                              list->beginAppearanceTransition(false, false);
                              list->endAppearanceTransition();
                              list->beginAppearanceTransition(true, false);
                              list->endAppearanceTransition();
                          }
                      },
                      .ready = [] {
                          // isVisible is true only if the parents are shown as well, so this also
                          // proves that the list itself is on screen.
                          auto *tab = privateTab();
                          return tab && tab->chatListViewController()->noticeView()->isVisible();
                      }});
    AppTour::addStop({.name = QStringLiteral("chat-contacts"), .order = 1403,
                      .go = [] {
                          openPrivateTab();
                          if (auto *tab = privateTab())
                              QTest::mouseClick(tab->segmentButton(1), Qt::LeftButton);
                      },
                      .ready = [] {
                          // kColleagueNames puts four colleagues on the teacher's roster, so fewer
                          // than four rows means that the contacts are still loading.
                          auto *contacts = contactsScreen();
                          return contacts && contacts->tableView()->numberOfRowsInSection(0) >= 4;
                      },
                      .timeoutMs = 15000});
    AppTour::addStop({.name = QStringLiteral("chat-contacts-parents"), .order = 1404,
                      .go = [] {
                          openPrivateTab();
                          auto *tab = privateTab();
                          if (!tab)
                              return;
                          QTest::mouseClick(tab->segmentButton(1), Qt::LeftButton);
                          auto &cache = LQChatwelliCache::shareCache();
                          (void)QTest::qWaitFor([&cache] {
                              // The emptiness test guards first(). The wait runs the event loop,
                              // so the school's answer can arrive meanwhile; after 10 seconds the
                              // stop goes on regardless.
                              return !cache.orbydSectionList().isEmpty()
                                  && !cache.orbydSectionList().first()->students.isEmpty();
                          }, 10000);
                          if (auto *contacts = contactsScreen()) {
                              // The contacts' own tab is switched first, so that the header tapped
                              // next belongs to the parents' table. The ready check then looks for
                              // rows in that same section 0.
                              QTest::mouseClick(contacts->tabButton(1), Qt::LeftButton);
                              if (auto *header = contacts->tableView()->headerViewForSection(0))
                                  QTest::mouseClick(header, Qt::LeftButton);
                          }
                      },
                      .ready = [] {
                          auto *contacts = contactsScreen();
                          // Sections are counted first, so section 0 is not asked for its rows in
                          // an empty table.
                          return contacts && contacts->tableView()->numberOfSections() > 0
                              && contacts->tableView()->numberOfRowsInSection(0) > 0;
                      },
                      .timeoutMs = 15000});
    AppTour::addStop({.name = QStringLiteral("chat-location"), .order = 1405,
                      .go = [] {
                          // Has to run before w.parent is tested, since it is what creates the
                          // parent.
                          openPrivateTab();
                          auto &w = world();
                          if (w.parent && !w.placesSent) {
                              w.placesSent = true;
                              // One place comes from the parent and one from the teacher, so the
                              // chat shows a location bubble on each side.
                              w.parent->send(std::make_shared<platform::ImMessage>(
                                  platform::ImKit::shared().loginInfo().value(QStringLiteral("username")).toString(),
                                  platform::ImMessageBody::locationBody(30.2592, 120.13, QStringLiteral("杭州市西湖区星光幼儿园"))));
                              (void)ChatSendHelper::sendLocationLatitude(30.2628, 120.1393, QStringLiteral("文三街小学"),
                                                                          kParentName, 0, false, {});
                          }
                          openParentChatFromTheList();
                      },
                      .ready = [] {
                          auto *chat = topChat();
                          if (!chat)
                              return false;
                          // Counts the location rows, and both places sent above must be there.
                          // With just the parent's in the list the sum is 1 and the stop keeps
                          // waiting.
                          int places = 0;
                          for (const auto &row : chat->dataSource())
                              places += row->message() && row->message()->type == 4 ? 1 : 0;
                          return places >= 2;
                      },
                      .settleMs = 1200,
                      .timeoutMs = 15000});
    AppTour::addStop({.name = QStringLiteral("chat-location-picker"), .order = 1406,
                      .go = [] {
                          openPrivateTab();
                          auto *nav = AppDelegate::shared()->selectedNavViewController();
                          auto *chat = new ChatViewController;
                          chat->setChatter(kParentName);
                          chat->setHidesBottomBarWhenPushed(true);
                          if (!nav)
                              return;
                          // The chat is pushed before its input bar is used, so that the clicks
                          // reach buttons that are on screen.
                          nav->pushViewController(chat, false);
                          auto *bar = chat->inputBar();
                          QTest::mouseClick(bar->additionalButton(), Qt::LeftButton);
                          // The size test guards at(2), the third function button. The click
                          // should present the location picker, which presentedPicker looks for as
                          // a modal screen and not on the tab's own stack.
                          if (bar->functionButtons().size() > 2)
                              QTest::mouseClick(bar->functionButtons().at(2), Qt::LeftButton);
                      },
                      .ready = [] {
                          auto *picker = presentedPicker();
                          // A single entry is not taken as a loaded list; the stop waits for a
                          // second one.
                          return picker && picker->dataSource().size() > 1;
                      },
                      .settleMs = 1000});
    AppTour::addStop({.name = QStringLiteral("chat-location-map"), .order = 1407,
                      .go = [] {
                          openPrivateTab();
                          auto *nav = AppDelegate::shared()->selectedNavViewController();
                          auto *show = new TCLocationShowViewController;
                          // Latitude comes first, then longitude. The point and address are the
                          // same as in the parent's message of the chat-location stop.
                          show->setLocation({30.2592, 120.13});
                          show->setAddress(QStringLiteral("杭州市西湖区星光幼儿园"));
                          show->setHidesBottomBarWhenPushed(true);
                          // There is no ready check for the map; the stop relies on its settle
                          // time of one second.
                          if (nav)
                              nav->pushViewController(show, false);
                      },
                      .settleMs = 1000});
    return true;
}();

} // namespace
