// The shell's stops: guide, login screen, home grid with badges, discover,
// a push alert, the notice page it opens, the launch advert, the director's home.
#include "AppTour.h"

#include "app/AppDelegate.h"
#include "app/GuideViewController.h"
#include "app/OrbitCampusViewController.h"
#include "app/TabbarViewController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/PhoneWindow.h"

#include <QJsonObject>
#include <QLabel>

namespace {

AppDelegate *app()
{
    return AppDelegate::shared();
}

// False when there is no home screen, no badge at that index, or a badge that is hidden, so a
// ready check can call it at any time after the main view controller exists.
bool badgeShown(int index)
{
    auto *home = app()->mainViewController()->schoolVC();
    auto *badge = home ? home->badgeAt(index) : nullptr;
    return badge && badge->isVisible();
}

// Registered during static initialisation; the lambdas run later, when the app can be reached.
// Stops with an empty account deal with the guide and the login screen, ahead of the signed-in
// shell.
const bool registered = [] {
    AppTour::addStop({.name = QStringLiteral("shell-guide"), .account = {}, .order = 10,
                      .go = [] { app()->window()->setRootViewController(new GuideViewController); }});
    AppTour::addStop({.name = QStringLiteral("shell-guide-last-page"), .account = {}, .order = 11,
                      .go = [] {
                          // The guide becomes the root first and is scrolled afterwards. Pages
                          // count from zero, so the last one is kPageCount - 1: four pages would
                          // give page 3.
                          auto *guide = new GuideViewController;
                          app()->window()->setRootViewController(guide);
                          guide->scrollToPage(GuideViewController::kPageCount - 1);
                      }});
    AppTour::addStop({.name = QStringLiteral("shell-login"), .account = {}, .order = 20,
                      .go = [] { app()->showLoginScreen(); }});
    // Sends six messages, one type twice, and returns without waiting for their effect. The stop
    // is ready when the badges at 0, 3, 5 and 7 are all visible, so one slow counter holds it
    // back.
    AppTour::addStop({.name = QStringLiteral("shell-home-badges"), .order = 30,
                      .go = [] {
                          // Real in-app messages through the push gateway raise the counters.
                          for (const char *type : {"7", "7", "14", "1", "3", "11"})
                              AppTour::sendPush({{QStringLiteral("content"), QString::fromLatin1(type)}});
                      },
                      .ready = [] { return badgeShown(0) && badgeShown(3) && badgeShown(5) && badgeShown(7); }});
    AppTour::addStop({.name = QStringLiteral("shell-home-page2"), .order = 31,
                      .go = [] {
                          // Page 1 is the second page, as pages count from zero.
                          if (auto *home = app()->mainViewController()->schoolVC())
                              home->scrollToPage(1);
                      }});
    AppTour::addStop({.name = QStringLiteral("shell-discover"), .order = 40,
                      .go = [] { app()->mainViewController()->tapItem(3); }});
    AppTour::addStop({.name = QStringLiteral("shell-push-alert"), .order = 50,
                      .go = [] {
                          // The alert text sits inside "aps", while the type, the notice id and
                          // the title are strings beside it at the top level.
                          AppTour::sendPush({{QStringLiteral("aps"), QJsonObject{{QStringLiteral("alert"),
                                                                                  QStringLiteral("明天上午九点召开家长会，请准时参加。")}}},
                                             {QStringLiteral("type"), QStringLiteral("1")},
                                             {QStringLiteral("noticeId"), QStringLiteral("1")},
                                             {QStringLiteral("noticeTitle"), QStringLiteral("系统通知")}});
                      },
                      .ready = [] { return platform::AlertView::visibleAlert() != nullptr; }});
    // Continues where the alert stop ends: it sends its own push, answers the alert and waits for
    // what opens.
    AppTour::addStop({.name = QStringLiteral("shell-notice-detail"), .order = 51,
                      .go = [] {
                          AppTour::sendPush({{QStringLiteral("aps"), QJsonObject{{QStringLiteral("alert"),
                                                                                  QStringLiteral("新的系统通知")}}},
                                             {QStringLiteral("type"), QStringLiteral("1")},
                                             {QStringLiteral("noticeId"), QStringLiteral("1")}});
                      },
                      .ready = [] {
                          // Answer the alert with "确定", then wait for the page over the tab bar.
                          if (auto *alert = platform::AlertView::visibleAlert())
                              alert->clickButtonAtIndex(0);
                          // Both conditions are needed, since a page that is presented while an
                          // alert is still up would be shown covered.
                          return app()->mainViewController()->presentedViewController() != nullptr
                              && !platform::AlertView::visibleAlert();
                      },
                      .settleMs = 600, .timeoutMs = 8000});
    // The check is only started in go; the advert view may appear later, so ready waits until it
    // exists.
    AppTour::addStop({.name = QStringLiteral("shell-launch-advert"), .order = 60,
                      .go = [] { app()->checkLaunchAdvert(); },
                      .ready = [] { return app()->advertView() != nullptr; }});
    // Has neither go nor ready, because the home screen under the director account is itself what
    // the stop shows.
    AppTour::addStop({.name = QStringLiteral("shell-director-home"), .account = AppTour::kDirector, .order = 70});
    return true;
}();

} // namespace
