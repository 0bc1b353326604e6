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
#include "chat/LQPrivateMessageViewController.h"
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

struct ChatWorld
{
    ProsodyProcess prosody;
    std::unique_ptr<ChatPeer> parent;
    bool ready = false;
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
    const QString teacher = signInTeacherMessaging(w.prosody, [](const QString &teacher) {
        return QJsonObject{
            {QStringLiteral("accounts"),
             QJsonArray{QJsonObject{{QStringLiteral("name"), kParentName}, {QStringLiteral("password"), kParentPassword}}}},
            {QStringLiteral("rosters"),
             QJsonObject{{teacher, QJsonArray{kParentName}}, {kParentName, QJsonArray{teacher}}}}};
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
                          QTest::qWaitFor(listShowsTheParent, 8000);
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
    return true;
}();

} // namespace
