/*
 * Holds the behaviour lesson pages share: placing the player, reading counts, opening the expert
 * chat, and switching the navigation bar and analytics as a page comes and goes. The appear and
 * disappear functions form a pair and need the same page name.
 */
#include "lessons/LQLessonPage.h"

#include "ui/ScreenRegistry.h"

#include "platform/kits/analytics/Analytics.h"
#include "platform/ui/DeviceOrientation.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"

namespace LQLessonPage {

QRect playerFrame(const QSize &page, bool landscape)
{
    if (landscape)
        return QRect(QPoint(0, 0), page);
    // A page 375 wide gives a height of 210.94, rounded to 211, starting at y 20.
    return QRect(0, 20, page.width(), qRound(page.width() * 0.5625));
}

qint64 countOf(const QJsonObject &reply, const QString &key)
{
    const auto value = reply.value(key);
    if (value.isDouble())
        return qint64(value.toDouble());
    // Text that is not a whole number gives 0, as does a missing key.
    return value.toString().toLongLong();
}

void openExpertChat(platform::ViewController *page)
{
    auto *chat = ScreenRegistry::make(QStringLiteral("ChatViewController"),
                                      {{QStringLiteral("chatter"), QStringLiteral("35855572")},
                                       {QStringLiteral("chatType"), 1}},
                                      QStringLiteral("在线专家"));
    chat->setHidesBottomBarWhenPushed(true);
    // Without a navigation controller nothing would take over the new screen, so it is deleted
    // here.
    if (auto *nav = page->navigationController())
        nav->pushViewController(chat, true);
    else
        delete chat;
}

void pageWillAppear(platform::ViewController *page, const QString &pageName, bool animated)
{
    platform::Analytics::beginLogPageView(pageName);
    if (auto *nav = page->navigationController())
        nav->setNavigationBarHidden(true, animated);
}

void pageWillDisappear(platform::ViewController *page, const QString &pageName, bool animated)
{
    // Full screen is left before the navigation bar is shown again.
    if (platform::DeviceOrientation::isLandscape())
        platform::DeviceOrientation::exitFullScreen();
    platform::Analytics::endLogPageView(pageName);
    if (auto *nav = page->navigationController())
        nav->setNavigationBarHidden(false, animated);
}

} // namespace LQLessonPage
