// The tab bar, the home grid, the discover tab, tab badges and the guide.
#include "ShellFixture.h"

#include "ui/CommonViewController.h"
#include "ui/ComingSoonViewController.h"
#include "app/GuideViewController.h"
#include "app/LQFindViewController.h"
#include "app/OrbitCampusViewController.h"
#include "app/THCTabBarItemBadge.h"
#include "app/TabbarViewController.h"
#include "notices/LQGetInformNum.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/PhoneWindow.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarItem.h"
#include "service/ServiceConfig.h"
#include "support/Wait.h"
#include "util/DateClock.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>

namespace {

using ShellScreensTest = ShellFixture;

// The signed-out shell with a tab bar in front, without any sign-in.
AppDelegate *withTabBar(ShellFixture &fixture, AppDelegate *app)
{
    // mainViewController() builds a tab bar when there is none. After
    // setMainViewController(nullptr), calling this helper again therefore puts a newly built bar
    // into the window.
    app->window()->setRootViewController(app->mainViewController());
    return app;
}

} // namespace

TEST_F(ShellScreensTest, TabBarOpensOnHomeAndFollowsTheTabInFront)
{
    auto *app = withTabBar(*this, launch());
    auto *tabs = app->mainViewController();
    // The size is asserted first because the lines below index the list up to 4.
    ASSERT_EQ(tabs->viewControllers().size(), 5);
    EXPECT_EQ(tabs->selectedIndex(), 0);
    EXPECT_EQ(app->selectedNavViewController(), tabs->viewControllers().at(0));
    const QStringList titles{QStringLiteral("云苑"), QStringLiteral("私信"), QStringLiteral("学堂"), QStringLiteral("发现"),
                             QStringLiteral("我")};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(tabs->viewControllers().at(i)->tabBarItem()->title(), titles.at(i));
    EXPECT_EQ(tabs->viewControllers().at(2)->tabBarItem()->tag(), TabbarViewController::kClassItemTag);

    int posted = 0;
    // Declared after the counter that the callback captures, so it is destroyed before the counter
    // goes out of scope.
    QObject observer;
    platform::NotificationCenter::defaultCenter().addObserver(&observer, TabbarViewController::kClassItemNotification,
                                                              [&](const platform::Notification &) { ++posted; });
    tabs->tapItem(2); // first tap before any other: nothing
    EXPECT_EQ(posted, 0);
    // The taps run 2, 4, 2, 2 and the count ends at 0, then 1, then 1. Entering the class tab from
    // another tapped tab posts the notification; tapping it again while it is in front does not.
    tabs->tapItem(4);
    EXPECT_EQ(app->selectedNavViewController(), tabs->viewControllers().at(4));
    tabs->tapItem(2);
    EXPECT_EQ(posted, 1);
    tabs->tapItem(2);
    EXPECT_EQ(posted, 1);

    // A tab whose feature is not built yet says so, as the root of its tab.
    auto *nav = qobject_cast<platform::NavigationController *>(tabs->viewControllers().at(1));
    ASSERT_NE(nav, nullptr);
    EXPECT_NE(qobject_cast<ComingSoonViewController *>(nav->topViewController()), nullptr);
    EXPECT_FALSE(tabs->isTabBarHidden());

    // An emptied tab bar is made anew on the next read.
    app->setMainViewController(nullptr);
    // The first read builds the new bar and the second must return something other than the old
    // one. The old pointer is only compared here, not followed.
    EXPECT_NE(app->mainViewController(), nullptr);
    EXPECT_NE(app->mainViewController(), tabs);
}

// Start-up builds the home and the messages tab (the chat kit's listener);
// the class, discovery and "me" tabs are built by their first selection,
// however it comes: a tap on the bar or a selection from code.
TEST_F(ShellScreensTest, TabsBuildTheirScreensOnTheirFirstSelection)
{
    auto *app = withTabBar(*this, launch());
    auto *tabs = app->mainViewController();
    ASSERT_EQ(tabs->viewControllers().size(), 5);
    // Looks the tab up anew on each call, so the checks see the stack as it is now. It gives null
    // for a tab that is no navigation controller, which the loop below rules out for all five.
    const auto navAt = [tabs](int index) {
        return qobject_cast<platform::NavigationController *>(tabs->viewControllers().at(index));
    };
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(navAt(i), nullptr);
        EXPECT_EQ(navAt(i)->viewControllers().isEmpty(), i >= 2) << "built at start: the home and messages only";
    }
    EXPECT_EQ(navAt(0)->topViewController(), tabs->schoolVC());

    auto *bar = tabs->tabBar();
    // Each of the three late-built tabs appears once, so every case meets its tab before anything
    // has selected it. Adding a second case for the same tab would no longer test a first
    // selection.
    const struct
    {
        const char *name;
        int index;
        const char *title; // what the tab's screen shows in its bar
        bool discover;
    } cases[] = {
        {"discovery by a tap", 3, "发现", true},
        {"the class by a tap", 2, "学堂", false},
        {"me by a tap", 4, "我", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A real click at the centre of the item goes through the bar's own mouse handling, which
        // tapItem() in the other tests does not show.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->itemRect(c.index).center());
        ASSERT_EQ(tabs->selectedIndex(), c.index);
        auto *nav = navAt(c.index);
        // Exactly one controller means that the screen is the root of its tab and was not pushed
        // on top of something else.
        ASSERT_EQ(nav->viewControllers().size(), 1);
        auto *root = nav->topViewController();
        // Compares two booleans, so it also fails when the class or "me" tab is given the
        // discovery screen.
        EXPECT_EQ(qobject_cast<LQFindViewController *>(root) != nullptr, c.discover);
        EXPECT_TRUE(root->isViewLoaded());
        auto *screen = qobject_cast<CommonViewController *>(root);
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->titleMessage(), QString::fromUtf8(c.title));
        EXPECT_TRUE(root->isVisible()) << "the screen shows, not an empty tab";
        EXPECT_FALSE(root->hidesBottomBarWhenPushed());
        EXPECT_FALSE(tabs->isTabBarHidden());
        EXPECT_EQ(app->selectedNavViewController(), nav);
    }
    // Coming back finds the same screens, not new ones.
    const auto *find = navAt(3)->topViewController();
    // Leaves for home and returns, because a tab that rebuilt its screen on selection would show a
    // different pointer or a deeper stack afterwards.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->itemRect(0).center());
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->itemRect(3).center());
    EXPECT_EQ(navAt(3)->topViewController(), find);
    EXPECT_EQ(navAt(3)->viewControllers().size(), 1);

    // A selection from code (a push opening a tab, the tour) builds it too.
    app->setMainViewController(nullptr);
    auto *fresh = withTabBar(*this, app)->mainViewController();
    // No tap and no mouse event is involved, so the tab's screen has to be built by the selection
    // itself. The new bar has not had this tab selected before.
    fresh->setSelectedIndex(4);
    auto *me = qobject_cast<platform::NavigationController *>(fresh->selectedViewController());
    ASSERT_NE(me, nullptr);
    ASSERT_EQ(me->viewControllers().size(), 1);
    EXPECT_TRUE(me->topViewController()->isVisible());
}

TEST_F(ShellScreensTest, HomeBadgesShowTheCounters)
{
    auto *app = withTabBar(*this, launch());
    auto *home = app->mainViewController()->schoolVC();
    // The badges are read below without the window being brought to the front, so the view is
    // loaded explicitly.
    home->loadViewIfNeeded();
    struct Case
    {
        qint64 n;
        bool shown;
        QString text;
        int width;
    };
    // The values sit on the edges: zero and negative counts hide the badge, 99 is the last number
    // shown in full and 100 the first shown as "99+". The width follows the number of characters,
    // 16 for one, 22 for two and 26 for three, while the height stays 16.
    const Case cases[] = {
        {0, false, {}, 0}, {-2, false, {}, 0}, {7, true, QStringLiteral("7"), 16},
        {42, true, QStringLiteral("42"), 22}, {99, true, QStringLiteral("99"), 22}, {100, true, QStringLiteral("99+"), 26},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.n);
        home->setGradeNoticeBadgeNum(c.n);
        auto *badge = home->badgeAt(5);
        // isVisibleTo(home) asks whether the badge would show if home did, so the answer does not
        // depend on the window being on screen.
        EXPECT_EQ(badge->isVisibleTo(home), c.shown);
        // Text and size are checked for shown badges only; what a hidden badge still holds is left
        // open.
        if (c.shown) {
            EXPECT_EQ(badge->text(), c.text);
            EXPECT_EQ(badge->width(), c.width);
            EXPECT_EQ(badge->height(), 16);
        }
    }
    // "3" is a system notice: the shared counter of "1" shows on tile 7; "6" shows nowhere.
    LQGetInformNum::setInformNumWith(QStringLiteral("3"));
    LQGetInformNum::setInformNumWith(QStringLiteral("6"));
    // The counter behind tile 7 is already 1 at this point, yet the badge must stay hidden, since
    // a post of "6" does not refresh it. The post of "3" then shows "1" and not "2", which proves
    // that the "6" was not added to the shared counter.
    platform::NotificationCenter::defaultCenter().post(AppDelegate::kPushCounterNotification, QStringLiteral("6"));
    EXPECT_FALSE(home->badgeAt(7)->isVisibleTo(home));
    platform::NotificationCenter::defaultCenter().post(AppDelegate::kPushCounterNotification, QStringLiteral("3"));
    EXPECT_EQ(home->badgeAt(7)->text(), QStringLiteral("1"));
}

TEST_F(ShellScreensTest, GridSizeFollowsTheScreenHeight)
{
    // The grid does not simply grow with the height: it rises from 157 at 480 to 283 at 736, but
    // is 210 at 1024. A formula that scales with the height would fail the last row.
    const struct { qreal h; qreal grid; } cases[] = {{480, 157}, {568, 202.5}, {667, 254}, {736, 283}, {1024, 210}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.h);
        EXPECT_DOUBLE_EQ(OrbitCampusViewController::sizeClassFor(c.h).grid, c.grid);
    }
    EXPECT_EQ(OrbitCampusViewController::sizeClassFor(1024).strip, 0); // kept as laid out
}

TEST_F(ShellScreensTest, TilesFollowTheRoleAndClearTheirCounters)
{
    struct Case
    {
        const char *name;
        bool director;
        int tile;
        QString title;
        QString opens;
        QString clears; // counter type, empty: none
    };
    // Tiles 3 and 4 have a row for each role. Tile 4 changes its title, its screen and its counter
    // with the role, whereas tile 3 changes only its screen. The other tiles are tried as a
    // teacher.
    const Case cases[] = {
        {"teacher's own attendance", false, 4, QStringLiteral("我的考勤"), QStringLiteral("LQMeAttendanceViewController"), {}},
        {"director's teachers", true, 4, QStringLiteral("教师考勤"), QStringLiteral("TeacherAttendanceViewController"),
         QStringLiteral("15")},
        {"teacher's school affairs", false, 3, QStringLiteral("校务通知"), QStringLiteral("ClassNoticeViewController"),
         QStringLiteral("11")},
        {"director's school affairs", true, 3, QStringLiteral("校务通知"),
         QStringLiteral("LQSchoolMasterOrderViewController"), QStringLiteral("11")},
        {"class notices", false, 5, QStringLiteral("班级通知"), QStringLiteral("GradeNotice"), QStringLiteral("7")},
        {"system notices", false, 7, QStringLiteral("系统通知"), QStringLiteral("LQInformViewController"), QStringLiteral("1")},
        {"pupils' attendance", false, 0, QStringLiteral("宝宝考勤"), QStringLiteral("BabyAttendanceViewController"),
         QStringLiteral("14")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Called by hand so that every case gets its own app and empty stored state. The
        // framework's SetUp has launched nothing, so repeating it loses no app. If an ASSERT
        // leaves the loop early, the framework's own TearDown still deletes the app.
        SetUp();
        // The role has to be written after SetUp, which clears the defaults, and before launch, so
        // that the home screen is built with it.
        platform::UserDefaults::standard().setString(AppDelegate::kIsDirectorKey, c.director ? QStringLiteral("Y") : QStringLiteral("N"));
        // Each counter starts at 1, so that clearing one shows as a change from 1 to 0.
        for (const char *type : {"15", "11", "1", "14", "7"})
            LQGetInformNum::setInformNumWith(QString::fromLatin1(type));
        auto *app = withTabBar(*this, launch());
        auto *home = app->mainViewController()->schoolVC();
        home->loadViewIfNeeded();
        EXPECT_EQ(home->tileTitle(c.tile), c.title);
        // click() triggers the button directly, without mouse positions; presses and drags on
        // tiles are covered by the swipe test.
        qobject_cast<QPushButton *>(home->tileAt(c.tile))->click();
        ASSERT_FALSE(s_made.isEmpty());
        EXPECT_EQ(s_made.last().className, c.opens);
        auto *nav = home->navigationController();
        ASSERT_NE(nav, nullptr);
        // Ends the push at once, so the checks on the top screen do not depend on an animation's
        // timing.
        nav->finishTransition();
        EXPECT_EQ(nav->topViewController()->objectName(), c.opens);
        EXPECT_TRUE(nav->topViewController()->hidesBottomBarWhenPushed());
        if (!c.clears.isEmpty()) {
            // Opening the tile must reset the stored counter and hide the badge; checking only one
            // would miss the two drifting apart.
            EXPECT_EQ(LQGetInformNum::getInformNumWith(c.clears), 0);
            EXPECT_FALSE(home->badgeAt(c.tile)->isVisibleTo(home));
        } else {
            // A teacher's tile 4 sits where the director's teacher attendance does. Opening it
            // must leave counter "15" at its starting 1, because that counter belongs to the
            // director's screen.
            EXPECT_EQ(LQGetInformNum::getInformNumWith(QStringLiteral("15")), 1);
        }
        // Deletes this case's app and nulls m_app, so that the next SetUp starts clean and the
        // framework's final TearDown has nothing left to delete twice.
        TearDown();
    }
}

TEST_F(ShellScreensTest, TenTilesMakeTwoPages)
{
    auto *app = withTabBar(*this, launch());
    auto *home = app->mainViewController()->schoolVC();
    home->loadViewIfNeeded();
    EXPECT_EQ(home->pageCount(), 2);
    EXPECT_EQ(home->currentPage(), 0);
    // Page 2 holds "课堂视频" and "园方动态" in its first row.
    EXPECT_EQ(home->tileTitle(8), QStringLiteral("课堂视频"));
    // Tile numbers run on across the pages, so tile 8 opens the second one. Its parent, the page,
    // starts one window width to the right. The y values are relative to each tile's parent, so
    // equal values mean the same row.
    EXPECT_EQ(home->tileAt(8)->parentWidget()->x(), app->window()->width());
    EXPECT_EQ(home->tileAt(8)->y(), home->tileAt(0)->y());
    home->scrollToPage(1);
    EXPECT_EQ(home->currentPage(), 1);
}

// A finger drawn across the grid turns its page wherever it starts: on a
// tile (most of the page), the drag past a few points is a swipe, not the
// tile's tap. A tap that trembles a little is still a tap.
TEST_F(ShellScreensTest, ASwipeThatStartsOnATileTurnsThePageAndOpensNothing)
{
    auto *app = withTabBar(*this, launch());
    auto *home = app->mainViewController()->schoolVC();
    home->loadViewIfNeeded();
    app->window()->makeKeyAndVisible();
    // Taken after the launch, so that only screens opened by the drags count.
    const auto made = s_made.size();
    const auto drag = [](QWidget *tile, int dx) {
        const QPoint from = tile->rect().center();
        QTest::mousePress(tile, Qt::LeftButton, {}, from);
        // Integer division gives the steps -13, -40 and -80 for a drag of -80, and 0, 2 and 4 for
        // a drag of 4. The long drag thus crosses the swipe threshold in stages, as a finger
        // would.
        for (const int step : {dx / 6, dx / 2, dx}) {
            const QPoint at = from + QPoint(step, 2);
            // The move is built by hand to report the left button as held: no button changed in
            // this event, but one is down. Without that a tile could not tell the drag from plain
            // hovering.
            QMouseEvent move(QEvent::MouseMove, at, tile->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
            QApplication::sendEvent(tile, &move);
        }
        QTest::mouseRelease(tile, Qt::LeftButton, {}, from + QPoint(dx, 2));
    };
    // Drawing to the left goes on to page 1; the drag to the right from tile 8, which lies on that
    // page, leads back to page 0.
    drag(home->tileAt(5), -80);
    EXPECT_EQ(home->currentPage(), 1);
    EXPECT_EQ(s_made.size(), made) << "the swipe opened the tile's screen";
    // The press that began the swipe has to be given up as well, or the tile would stay drawn as
    // pressed.
    EXPECT_FALSE(qobject_cast<QPushButton *>(home->tileAt(5))->isDown());

    drag(home->tileAt(8), 80);
    EXPECT_EQ(home->currentPage(), 0);
    EXPECT_EQ(s_made.size(), made);

    drag(home->tileAt(5), 4);
    EXPECT_EQ(home->currentPage(), 0);
    // Asserted because the next line reads the last record. One more screen than before also rules
    // out a tap that opens its tile twice.
    ASSERT_EQ(s_made.size(), made + 1) << "a tap with a small tremble is still a tap";
    EXPECT_EQ(s_made.last().className, QStringLiteral("GradeNotice"));
}

TEST_F(ShellScreensTest, DiscoverListsItsEntriesAndPushesTheChosenScreen)
{
    auto *app = withTabBar(*this, launch());
    auto *tabs = app->mainViewController();
    // The discovery screen does not exist until its tab is first selected, so the tap has to come
    // before the stack is read.
    tabs->tapItem(3);
    auto *nav = qobject_cast<platform::NavigationController *>(tabs->selectedViewController());
    ASSERT_NE(nav, nullptr);
    auto *find = qobject_cast<LQFindViewController *>(nav->topViewController());
    ASSERT_NE(find, nullptr);
    find->loadViewIfNeeded();
    // The three of the discover tab, then the way to the live broadcasts.
    ASSERT_EQ(find->numberOfSectionsInTableView(find->tableView()), 4);
    EXPECT_EQ(find->dataSource().at(0).itemName, QStringLiteral("班级圈"));
    EXPECT_EQ(find->dataSource().at(2).itemName, QStringLiteral("附近"));
    EXPECT_EQ(find->dataSource().at(3).itemName, QStringLiteral("直播"));
    // Two rounds show that a popped screen is not kept for reuse. The pop is asked for without
    // animation so that the stack is back to one before the next round expects two.
    for (int round = 0; round < 2; ++round) {
        find->didSelectRowAtIndexPath(find->tableView(), {2, 0});
        nav->finishTransition();
        ASSERT_EQ(nav->viewControllers().size(), 2);
        EXPECT_EQ(nav->topViewController()->objectName(), QStringLiteral("LocationDemoViewController"));
        nav->popViewController(false);
    }
    EXPECT_EQ(s_made.size(), 2); // a new screen each time

    LQFindItemCell cell;
    const int W = app->window()->width();
    cell.setBadgeValue(5);
    ASSERT_NE(cell.badgeLabel(), nullptr);
    // With one digit the badge is an 18 by 18 square whose right edge lies 18 from the window's
    // edge: in a window 320 wide it spans 284 to 302.
    EXPECT_EQ(cell.badgeLabel()->geometry(), QRect(W - 36, 13, 18, 18));
    cell.setBadgeValue(12);
    const int textWidth = cell.badgeLabel()->fontMetrics().horizontalAdvance(QStringLiteral("12"));
    EXPECT_EQ(cell.badgeLabel()->width(), textWidth + 10);
    // A longer number widens the badge to the left while the right edge stays put. QRect::right()
    // is left + width - 1, hence the added 1.
    EXPECT_EQ(cell.badgeLabel()->geometry().right() + 1, W - 18);
    cell.setBadgeValue(0);
    // A value of 0 removes the label rather than hiding it, so callers must expect null from
    // badgeLabel().
    EXPECT_EQ(cell.badgeLabel(), nullptr);
    EXPECT_EQ(cell.badgeValue(), 0);
}

TEST_F(ShellScreensTest, TabBadgesOnePerTabAtTheirPlace)
{
    // The width is chosen for round numbers: 320 shared by five tabs gives 64 for each, which the
    // position check below relies on.
    platform::PhoneWindow window(QSize(320, 568));
    auto *tabs = new platform::TabBarController;
    QList<platform::ViewController *> children;
    for (int i = 0; i < 5; ++i)
        children.append(new platform::ViewController);
    tabs->setViewControllers(children);
    window.setRootViewController(tabs);
    window.makeKeyAndVisible();

    auto *first = new THCTabBarItemBadge;
    first->setValue(QStringLiteral("3"));
    TabBarBadge::showBadge(tabs, first, 2);
    auto *second = new THCTabBarItemBadge;
    TabBarBadge::showBadge(tabs, second, 2); // the first stays
    // Valid indexes are 0 to 4, so 5 and -1 test both sides of the range. These two badges are
    // constructed with the tab controller and no pointer to them is kept, unlike the first and
    // second, which the test deletes itself.
    TabBarBadge::showBadge(tabs, new THCTabBarItemBadge(tabs), 5);
    TabBarBadge::showBadge(tabs, new THCTabBarItemBadge(tabs), -1);
    // Four badges were offered and one is held: the second met a taken place and the other two a
    // tab that does not exist.
    ASSERT_EQ(TabBarBadge::badgeViewArray(tabs).size(), 1);
    // Tab 2 starts at 64 * 2 = 128, and 39 more gives x = 167, at 6 from the top of the bar.
    EXPECT_EQ(first->titleLabel()->pos(), QPoint(int(std::floor(64 * 2 + 39)), 6));
    EXPECT_EQ(first->titleLabel()->width(), first->titleLabel()->height()); // a circle
    first->setValue(QStringLiteral("100"));
    EXPECT_GT(first->titleLabel()->width(), first->titleLabel()->height()); // a pill
    // QPointer turns null when its object is destroyed, so the lifetime of the label and the badge
    // can be checked without following a dead pointer.
    QPointer<QLabel> label = first->titleLabel();
    QPointer<THCTabBarItemBadge> held = first;
    TabBarBadge::hideBadgeAtIndex(tabs, 2);
    EXPECT_TRUE(TabBarBadge::badgeViewArray(tabs).isEmpty());
    EXPECT_FALSE(label->isVisibleTo(tabs->tabBar()));
    EXPECT_NE(label->parent(), tabs->tabBar()) << "the label leaves the bar";
    // Hiding takes the badge off the bar only: the caller's badge lives on
    // and can be shown again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Deferred deletions have just been carried out, so a badge that hiding had marked for
    // deletion would be null by now.
    ASSERT_FALSE(held.isNull());
    EXPECT_EQ(first->value(), QStringLiteral("100"));
    // Shown at another index than before, which proves that the badge is not tied to its first
    // place and that its label is put back on the bar.
    TabBarBadge::showBadge(tabs, first, 1);
    ASSERT_EQ(TabBarBadge::badgeViewArray(tabs), QList<THCTabBarItemBadge *>{first});
    EXPECT_TRUE(label->isVisibleTo(tabs->tabBar()));
    TabBarBadge::hideBadgeAtIndex(tabs, 1);
    // The badge is taken off the bar before it is deleted, and deleting it has to destroy the
    // label too, since the label has left the bar.
    delete first;
    EXPECT_TRUE(label.isNull()) << "the badge's label goes with it";
    EXPECT_TRUE(TabBarBadge::badgeViewArray(tabs).isEmpty());
    // The refused badge was not taken over by the bar, so the test still has to free it.
    delete second;
}

TEST_F(ShellScreensTest, GuideLastPageStartsTheLoginScreen)
{
    // SetUp cleared the defaults and no session was stored, which is what makes this count as a
    // first start.
    auto *app = launch(); // a first start: the guide
    auto *guide = qobject_cast<GuideViewController *>(app->window()->rootViewController());
    ASSERT_NE(guide, nullptr);
    guide->scrollToPage(GuideViewController::kPageCount - 1);
    EXPECT_EQ(guide->currentPage(), 2);
    const auto area = guide->startButton()->geometry();
    // Positions are cut down to whole pixels, not rounded: a guide of 320 by 568 puts the button
    // at x = 121 (from 121.6) and y = 454 (from 454.4).
    EXPECT_EQ(area, QRect(int(0.38 * guide->width()), int(0.8 * guide->height()), 100, 140));
    guide->startButton()->click();
    EXPECT_EQ(rootClass(app), AppDelegate::kLoginScreenClass);
}

TEST_F(ShellScreensTest, ActivityIconOnlyWhileTheActivityRuns)
{
    auto *app = withTabBar(*this, launch());
    auto *home = app->mainViewController()->schoolVC();
    home->loadViewIfNeeded();
    // The clock is fixed before the first reload, at a moment between the start and the end of the
    // activity. SetUp and TearDown put it back.
    DateClock::setNow([] { return QDateTime(QDate(2026, 12, 14), QTime(10, 0)); });
    StartAdvertInforModel running;
    running.picture = QStringLiteral("upload/a.png");
    running.startDate = QStringLiteral("2026-12-01 00:00:00");
    running.endDate = QStringLiteral("2026-12-31 00:00:00");
    home->reloadActivity(running);
    ASSERT_NE(home->lotteryDrawView(), nullptr);
    EXPECT_TRUE(home->lotteryDrawView()->isVisibleTo(home));
    // A path without a scheme is read from the main base.
    EXPECT_EQ(home->lotteryDrawView()->imageURL().toString(),
              ServiceConfig::mainBase() + QStringLiteral("/upload/a.png"));
    EXPECT_TRUE(home->isLotteryDrawAnimating());

    // A copy, so that the end is the only difference: it lies one second before the fixed
    // 10:00:00, the closest an ended activity can come at this precision.
    StartAdvertInforModel ended = running;
    ended.endDate = QStringLiteral("2026-12-14 09:59:59");
    home->reloadActivity(ended);
    // The icon must be gone altogether, not just hidden, so code that uses lotteryDrawView() has
    // to allow for null.
    EXPECT_EQ(home->lotteryDrawView(), nullptr);
}
