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
#include "chat/ConversationsViewController.h"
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

#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>
#include <QTest>

#include <memory>

namespace {

constexpr int kPrivateMessageTab = 1;
const QString kParentName = QStringLiteral("u101"); // 李建国, father of 李子涵
const QString kParentPassword = QStringLiteral("tour-parent");
// 王丽华 (director), 刘思琪, 张伟, 赵敏: the teacher's colleagues.
const QStringList kColleagueNames = {QStringLiteral("u1"), QStringLiteral("u3"), QStringLiteral("u4"), QStringLiteral("u5")};

struct ChatWorld
{
    ProsodyProcess prosody;
    std::unique_ptr<ChatPeer> parent;
    bool ready = false;
    bool placesSent = false;
};

ChatWorld &world()
{
    static ChatWorld instance;
    return instance;
}

QImage demoPicture()
{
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
void setUpWorld()
{
    auto &w = world();
    if (w.ready || !w.prosody.start())
        return;
    // The colleagues are on the teacher's roster too, for the contacts.
    const QString teacher = signInTeacherMessaging(w.prosody, [](const QString &teacher) {
        QJsonArray accounts{QJsonObject{{QStringLiteral("name"), kParentName}, {QStringLiteral("password"), kParentPassword}}};
        QJsonArray teacherRoster{kParentName};
        for (const QString &colleague : kColleagueNames) {
            accounts.append(QJsonObject{{QStringLiteral("name"), colleague}, {QStringLiteral("password"), kParentPassword}});
            teacherRoster.append(colleague);
        }
        return QJsonObject{
            {QStringLiteral("accounts"), accounts},
            {QStringLiteral("rosters"), QJsonObject{{teacher, teacherRoster}, {kParentName, QJsonArray{teacher}}}}};
    });
    if (teacher.isEmpty())
        return;

    w.parent = std::make_unique<ChatPeer>();
    if (!w.parent->signIn({kParentName, kParentPassword}, w.prosody.port()))
        return;
    const auto code = [](char32_t c) { return QString::fromUcs4(&c, 1); };
    w.parent->sendText(teacher, ConvertToCommonEmoticonsHelper::convertToCommonEmoticons(
                                    QStringLiteral("陈老师好") + code(0x1F60A) + QStringLiteral("，子涵今天的午睡怎么样？")));
    w.parent->sendImage(teacher, demoPicture());
    w.parent->sendText(teacher, ConvertToCommonEmoticonsHelper::convertToCommonEmoticons(
                                    QStringLiteral("这是周末去公园拍的") + code(0x1F44D)));
    w.ready = true;
}

TabbarViewController *tabs()
{
    return AppDelegate::shared()->mainViewController();
}

LQPrivateMessageViewController *privateTab()
{
    auto *bar = tabs();
    auto *nav = bar ? qobject_cast<platform::NavigationController *>(bar->viewControllers().value(kPrivateMessageTab))
                    : nullptr;
    return nav ? qobject_cast<LQPrivateMessageViewController *>(nav->viewControllers().value(0)) : nullptr;
}

void openPrivateTab()
{
    setUpWorld();
    AppDelegate::shared()->setIsLoginFromOtherDevice(false);
    AppDelegate::shared()->setConnectionState(platform::ImKit::shared().isConnected() ? 0 : 1);
    if (auto *bar = tabs()) {
        bar->setSelectedIndex(kPrivateMessageTab);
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

const bool registered = [] {
    AppTour::addStop({.name = QStringLiteral("chat-conversations"), .order = 1400,
                      .go = openPrivateTab,
                      .ready = listShowsTheParent,
                      .timeoutMs = 15000});
    AppTour::addStop({.name = QStringLiteral("chat-screen"), .order = 1401,
                      .go = [] {
                          openPrivateTab();
                          auto *nav = AppDelegate::shared()->selectedNavViewController();
                          // Pictured as it is when the list never fills.
                          (void)QTest::qWaitFor(listShowsTheParent, 8000);
                          auto *chat = new ChatViewController;
                          chat->setChatter(kParentName);
                          chat->setHidesBottomBarWhenPushed(true);
                          if (nav)
                              nav->pushViewController(chat, false);
                      },
                      .ready = [] {
                          auto *nav = AppDelegate::shared()->selectedNavViewController();
                          auto *chat = nav ? qobject_cast<ChatViewController *>(nav->topViewController()) : nullptr;
                          return chat && chat->dataSource().size() >= 4;
                      },
                      .settleMs = 1200});
    AppTour::addStop({.name = QStringLiteral("chat-banner"), .order = 1402,
                      .go = [] {
                          openPrivateTab();
                          // The connection as the delegate reports it when the server is gone.
                          AppDelegate::shared()->setConnectionState(1);
                          if (auto *tab = privateTab()) {
                              // Coming back to the list: it checks the connection as it appears.
                              auto *list = tab->chatListViewController();
                              list->beginAppearanceTransition(false, false);
                              list->endAppearanceTransition();
                              list->beginAppearanceTransition(true, false);
                              list->endAppearanceTransition();
                          }
                      },
                      .ready = [] {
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
                              return !cache.orbydSectionList().isEmpty()
                                  && !cache.orbydSectionList().first()->students.isEmpty();
                          }, 10000);
                          if (auto *contacts = contactsScreen()) {
                              QTest::mouseClick(contacts->tabButton(1), Qt::LeftButton);
                              if (auto *header = contacts->tableView()->headerViewForSection(0))
                                  QTest::mouseClick(header, Qt::LeftButton);
                          }
                      },
                      .ready = [] {
                          auto *contacts = contactsScreen();
                          return contacts && contacts->tableView()->numberOfSections() > 0
                              && contacts->tableView()->numberOfRowsInSection(0) > 0;
                      },
                      .timeoutMs = 15000});
    AppTour::addStop({.name = QStringLiteral("chat-location"), .order = 1405,
                      .go = [] {
                          openPrivateTab();
                          auto &w = world();
                          if (w.parent && !w.placesSent) {
                              w.placesSent = true;
                              w.parent->send(std::make_shared<platform::ImMessage>(
                                  platform::ImKit::shared().loginInfo().value(QStringLiteral("username")).toString(),
                                  platform::ImMessageBody::locationBody(30.2592, 120.13, QStringLiteral("杭州市西湖区星光幼儿园"))));
                              (void)ChatSendHelper::sendLocationLatitude(30.2628, 120.1393, QStringLiteral("文三街小学"),
                                                                          kParentName, 0, false, {});
                          }
                          auto *nav = AppDelegate::shared()->selectedNavViewController();
                          auto *chat = new ChatViewController;
                          chat->setChatter(kParentName);
                          chat->setHidesBottomBarWhenPushed(true);
                          if (nav)
                              nav->pushViewController(chat, false);
                      },
                      .ready = [] {
                          auto *nav = AppDelegate::shared()->selectedNavViewController();
                          auto *chat = nav ? qobject_cast<ChatViewController *>(nav->topViewController()) : nullptr;
                          if (!chat)
                              return false;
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
                          nav->pushViewController(chat, false);
                          auto *bar = chat->inputBar();
                          QTest::mouseClick(bar->additionalButton(), Qt::LeftButton);
                          if (bar->functionButtons().size() > 2)
                              QTest::mouseClick(bar->functionButtons().at(2), Qt::LeftButton);
                      },
                      .ready = [] {
                          auto *picker = presentedPicker();
                          return picker && picker->dataSource().size() > 1;
                      },
                      .settleMs = 1000});
    AppTour::addStop({.name = QStringLiteral("chat-location-map"), .order = 1407,
                      .go = [] {
                          openPrivateTab();
                          auto *nav = AppDelegate::shared()->selectedNavViewController();
                          auto *show = new TCLocationShowViewController;
                          show->setLocation({30.2592, 120.13});
                          show->setAddress(QStringLiteral("杭州市西湖区星光幼儿园"));
                          show->setHidesBottomBarWhenPushed(true);
                          if (nav)
                              nav->pushViewController(show, false);
                      },
                      .settleMs = 1000});
    return true;
}();

} // namespace
