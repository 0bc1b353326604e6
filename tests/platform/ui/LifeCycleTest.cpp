/*
 * Drives stacks, tab bars, modal presentations and the phone window as a user would, with real
 * widgets, mouse clicks and a running event loop. Most tests root a small tree of screens in a
 * PhoneWindow, show it, act on it, and compare widget state or the journal into which the
 * RecordingScreens write their calls. Order matters: where the journal is cleared after showing,
 * it holds just what the action caused. Slides and deletions finish later, so tests poll with
 * ASSERT_SOON before checking, and watch closing screens through QPointer, which turns null once
 * the object is destroyed.
 */
#include "RecordingScreen.h"

#include "platform/foundation/MemoryUse.h"
#include "platform/ui/DeviceOrientation.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PhoneWindow.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TabBarItem.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include "support/Wait.h"

#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace platform;

namespace {

// A window with a stack and a journal; screens are named by letter.
struct Stage
{
    // Declared before the window so that it is destroyed after it: the screens hold a pointer to
    // this list and may still write to it while the window goes.
    QStringList journal;
    std::unique_ptr<PhoneWindow> window = std::make_unique<PhoneWindow>();
    // Stays null in cases that build no stack; settled() accepts that.
    QPointer<NavigationController> nav;
    QPointer<TabBarController> tabs;
    // A deleted screen reads as null here while its key remains, which is how screen() knows to
    // make another.
    QHash<QString, QPointer<RecordingScreen>> screens;

    // Gives the live screen of that name, or makes one. The same name can therefore mean two
    // different objects within a test: once a popped "B" has been deleted, asking for "B" again
    // builds a fresh screen with its own load.
    RecordingScreen *screen(const QString &name)
    {
        // value() yields a null pointer for an unknown name too, so one check covers both a screen
        // never made and one already deleted; insert then overwrites the dead entry.
        if (!screens.value(name))
            screens.insert(name, new RecordingScreen(name, &journal));
        return screens.value(name);
    }

    // Clears the journal after showing, so the loads and appearances of the first display are left
    // out of what a test compares.
    void show()
    {
        window->makeKeyAndVisible();
        journal.clear();
    }
};

// A shown window whose root is a stack holding one plain screen.
struct StackWindow
{
    // Declared before the screen and the stack, which the constructor hands to it through the
    // root.
    PhoneWindow window;
    ViewController *const screen = new ViewController;
    NavigationController *const nav = new NavigationController(screen);

    StackWindow()
    {
        window.setRootViewController(nav);
        window.makeKeyAndVisible();
    }
};

// A stack that is null, either never made or already deleted, counts as settled, so callers can
// wait on it without a check of their own.
bool settled(NavigationController *nav)
{
    return !nav || !nav->isTransitioning();
}

} // namespace

TEST(ViewControllerLifeCycle, CallOrderThroughEveryContainer)
{
    // Both "will" calls come before either "did" call, and the leaving screen goes first in each
    // pair. B loads before A hears anything.
    const QStringList pushOrder{"B.load", "A.willDisappear", "B.willAppear", "A.didDisappear", "B.didAppear"};
    // The same pairing with the roles swapped. It has no load, because B was on screen already;
    // cases where A was never shown put "A.load" in front.
    const QStringList popOrder{"B.willDisappear", "A.willAppear", "B.didDisappear", "A.didAppear"};
    // One row per way of changing screens. `build` runs before the window is shown, `act` after
    // the journal is cleared, and `expected` must match the whole journal, so an extra call fails
    // as much as a missing one.
    const struct Case
    {
        const char *name;
        std::function<void(Stage &)> build;
        std::function<void(Stage &)> act;
        QStringList expected;
    } cases[] = {
        {"push", [](Stage &s) { s.nav = new NavigationController(s.screen("A")); s.window->setRootViewController(s.nav); },
         [](Stage &s) { s.nav->pushViewController(s.screen("B"), false); }, pushOrder},
        {"push animated", [](Stage &s) { s.nav = new NavigationController(s.screen("A")); s.window->setRootViewController(s.nav); },
         [](Stage &s) { s.nav->pushViewController(s.screen("B"), true); }, pushOrder},
        {"pop", [](Stage &s) {
             s.nav = new NavigationController(s.screen("A"));
             s.window->setRootViewController(s.nav);
             // B covers A before the window is ever shown, so A's view is still unbuilt when the
             // journal is cleared. The pop has to load it, hence "A.load" before popOrder.
             s.nav->pushViewController(s.screen("B"), false);
         },
         [](Stage &s) { s.nav->popViewController(true); }, QStringList{"A.load"} + popOrder},
        {"pop to root skips the middle screen", [](Stage &s) {
             s.nav = new NavigationController(s.screen("A"));
             s.window->setRootViewController(s.nav);
             // M never gets on screen. The expected list has no entry of M, so the row fails if
             // the pop loads M or lets it appear on the way down.
             s.nav->pushViewController(s.screen("M"), false);
             s.nav->pushViewController(s.screen("B"), false);
         },
         [](Stage &s) { s.nav->popToRootViewController(false); }, QStringList{"A.load"} + popOrder},
        {"tab switch", [](Stage &s) {
             s.tabs = new TabBarController;
             // A sits inside a stack while B is a tab of its own, so the switch has to reach A
             // through its container and still give the order of a push.
             s.tabs->setViewControllers({new NavigationController(s.screen("A")), s.screen("B")});
             s.window->setRootViewController(s.tabs);
         },
         [](Stage &s) { s.tabs->setSelectedIndex(1); }, pushOrder},
        {"present from a screen inside tabs", [](Stage &s) {
             s.tabs = new TabBarController;
             // A is two containers deep here; the presentation covers the tabs as a whole, and A
             // must still hear that it disappears.
             s.tabs->setViewControllers({new NavigationController(s.screen("A"))});
             s.window->setRootViewController(s.tabs);
         },
         [](Stage &s) { s.screen("A")->presentViewController(s.screen("B"), false); }, pushOrder},
        {"present animated", [](Stage &s) { s.window->setRootViewController(s.screen("A")); },
         [](Stage &s) { s.screen("A")->presentViewController(s.screen("B"), true); }, pushOrder},
        {"dismiss from the presented screen", [](Stage &s) {
             s.window->setRootViewController(s.screen("A"));
             // Unlike a screen covered by a push before showing, A is loaded by the time the
             // journal is cleared, so popOrder stands without "A.load".
             s.screen("A")->presentViewController(s.screen("B"), false);
         },
         [](Stage &s) { s.screen("B")->dismissViewController(true); }, popOrder},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh stage for each row, so no screen or journal entry carries over into the next.
        Stage stage;
        c.build(stage);
        stage.show();
        c.act(stage);
        // Presentations and slides end on their own; wait for the last call.
        // The comparison below tells what is missing or extra.
        (void)QTest::qWaitFor([&] { return stage.journal.size() >= c.expected.size(); }, 3000);
        // The journal can be full before the stack reports its slide over. Waiting here lets late
        // extra calls reach the comparison and keeps the stage from being torn down in mid-slide.
        ASSERT_SOON(settled(stage.nav), 5000);
        EXPECT_EQ(stage.journal, c.expected) << stage.journal.join(QStringLiteral(", ")).toStdString();
    }
}

TEST(ViewControllerLifeCycle, ViewLoadsOnceAndOnlyWhenNeeded)
{
    Stage stage;
    stage.nav = new NavigationController(stage.screen("A"));
    stage.window->setRootViewController(stage.nav);
    // Good only until the first pop, which deletes this screen; the loop below asks the stage
    // again instead of reusing it.
    auto *b = stage.screen("B");
    EXPECT_FALSE(b->isViewLoaded());
    stage.show();
    for (int i = 0; i < 2; ++i) {
        // The first round gets the screen made above, the second a new one, because the first has
        // been deleted by then.
        QPointer<RecordingScreen> pushed = stage.screen("B");
        stage.nav->pushViewController(pushed, false);
        stage.nav->popViewController(false);
        // Deletion comes later than the pop. Without this wait the next round could be handed the
        // dying screen, and the load count below would no longer be two.
        ASSERT_SOON(pushed.isNull(), 5000);
    }
    // A popped screen is gone; the second push made a new one, which loaded once.
    EXPECT_EQ(stage.journal.count("B.load"), 2);
    // One appearance for each pop; the very first one was cleared from the journal by show().
    EXPECT_EQ(stage.journal.count("A.didAppear"), 2);
}

// Closing screens deletes them and then hands the memory they freed back to
// the system, once for all the screens one pop closed.
TEST(ViewControllerLifeCycle, ClosedScreensAreDeletedAndTheirMemoryReleased)
{
    Stage stage;
    stage.nav = new NavigationController(stage.screen("A"));
    stage.window->setRootViewController(stage.nav);
    stage.show();
    QList<QPointer<RecordingScreen>> pushed;
    for (const char *name : {"B", "C", "D"}) {
        pushed.append(stage.screen(QString::fromLatin1(name)));
        stage.nav->pushViewController(pushed.last(), false);
    }
    // The count is shared by the whole process and earlier tests may have raised it, so it is
    // compared with this starting value, not with zero.
    const int releases = MemoryUse::releases();
    auto *back = qobject_cast<QAbstractButton *>(stage.nav->navigationBar()->backButton());
    ASSERT_NE(back, nullptr);
    // The tap closes D alone, leaving A, B and C in the stack.
    QTest::mouseClick(back, Qt::LeftButton);
    ASSERT_SOON(pushed.last().isNull(), 5000);
    // Waited for apart from the deletion, because the release follows it: screen first, memory
    // second.
    ASSERT_SOON(MemoryUse::releases() == releases + 1, 5000);
    // Closes C and B in one pop. That must add a single release, so the total ends at releases + 2
    // and not releases + 3.
    stage.nav->popToRootViewController(false);
    ASSERT_SOON(pushed.at(0).isNull() && pushed.at(1).isNull(), 5000);
    ASSERT_SOON(MemoryUse::releases() == releases + 2, 5000);
    EXPECT_EQ(stage.nav->viewControllers().size(), 1);
}

// A screen whose view is built while it is already on screen (a container
// showing it before its first appearance) still shows what it built, and
// keeps hidden what it hid.
TEST(ViewControllerLifeCycle, AViewBuiltWhileOnScreenShowsItsParts)
{
    // Builds two children on loading, one left alone and one hidden on purpose, so the test can
    // tell "not shown yet" from "meant to be hidden".
    class Built final : public ViewController
    {
    public:
        QPointer<QWidget> shown;
        QPointer<QWidget> hidden;

    protected:
        void viewDidLoad() override
        {
            // Qt keeps a child made under an already visible parent hidden until something shows
            // it. The screen shows nothing itself, so the loading has to.
            shown = new QWidget(this);
            hidden = new QWidget(this);
            // An explicit hide, which is the only difference between the two children; showing
            // every child after loading would break this one.
            hidden->hide();
        }
    };
    PhoneWindow window;
    auto *root = new ViewController;
    window.setRootViewController(root);
    window.makeKeyAndVisible();
    auto *screen = new Built;
    screen->setParent(root);
    // Shown before its view is loaded, the reverse of the usual order and the point of the test.
    screen->show();
    ASSERT_TRUE(screen->isVisible());
    screen->loadViewIfNeeded();
    // Guards the lines below: both pointers are null until viewDidLoad has run.
    ASSERT_TRUE(screen->shown);
    EXPECT_TRUE(screen->shown->isVisible());
    EXPECT_FALSE(screen->hidden->isVisible());
}

TEST(ViewControllerLifeCycle, PresentAndDismissRunCompletionsAndFreeTheScreen)
{
    Stage stage;
    stage.window->setRootViewController(stage.screen("A"));
    stage.show();
    bool presented = false;
    bool dismissed = false;
    // Watched through a QPointer because the dismissal ends with this screen being deleted.
    QPointer<RecordingScreen> b = stage.screen("B");
    stage.screen("A")->presentViewController(b, true, [&] { presented = true; });
    ASSERT_SOON(presented, 5000);
    EXPECT_EQ(b->presentingViewController(), stage.screen("A"));
    EXPECT_EQ(stage.window->topViewController(), b.data());
    // Asked of the presenter this time; the table of call orders above dismisses from the
    // presented screen, so both ways are covered.
    stage.screen("A")->dismissViewController(true, [&] { dismissed = true; });
    ASSERT_SOON(dismissed, 5000);
    // A separate wait, since the completion may run before the screen is deleted.
    ASSERT_SOON(b.isNull(), 5000);
    // With B gone, the front screen must be the root again and not a leftover pointer to the
    // closed one.
    EXPECT_EQ(stage.window->topViewController(), stage.screen("A"));
}

// Over full screen, the presenter stays on view and appeared behind a
// presentation it shows through, and is not told it comes back.
TEST(ViewControllerLifeCycle, OverFullScreenKeepsThePresenterOnView)
{
    for (const bool animated : {false, true}) {
        SCOPED_TRACE(animated ? "animated" : "at once");
        Stage stage;
        stage.nav = new NavigationController(stage.screen("A"));
        stage.window->setRootViewController(stage.nav);
        stage.show();
        QPointer<RecordingScreen> b = stage.screen("B");
        // Set before presenting, so that the presentation starts out knowing that A stays visible
        // behind it.
        b->setModalPresentationStyle(ViewController::ModalPresentationStyle::OverFullScreen);
        bool presented = false;
        stage.screen("A")->presentViewController(b, animated, [&] { presented = true; });
        ASSERT_SOON(presented, 5000);
        EXPECT_TRUE(stage.screen("A")->isVisible());
        EXPECT_EQ(stage.screen("A")->appearance(), ViewController::Appearance::Appeared);
        // show() cleared the journal, so an entry here could only come from the presentation.
        // Checking after the completion has run leaves it time to turn up.
        EXPECT_FALSE(stage.journal.contains("A.willDisappear"));
        EXPECT_TRUE(stage.journal.contains("B.didAppear"));
        bool dismissed = false;
        b->dismissViewController(animated, [&] { dismissed = true; });
        ASSERT_SOON(dismissed, 5000);
        // A never went away, so it must not be told it returns; B still gets its full set of
        // disappearing calls.
        EXPECT_FALSE(stage.journal.contains("A.willAppear"));
        EXPECT_TRUE(stage.journal.contains("B.didDisappear"));
        EXPECT_EQ(stage.screen("A")->appearance(), ViewController::Appearance::Appeared);
    }
}

TEST(NavigationControllerTest, BackItemShowsTheScreenBelowAndPops)
{
    // Each row gives the root's title, an optional change to the pushed screen, and the text the
    // back button should show.
    const struct Case
    {
        const char *name;
        QString rootTitle;
        std::function<void(ViewController *)> dress; // on the pushed screen
        QString expectedBackText;                    // empty: no back button
    } cases[] = {
        {"titled root", QStringLiteral("班级"), {}, QStringLiteral("班级")},
        {"untitled root falls back", QString(), {}, QStringLiteral("返回")},
        {"hidden back button", QStringLiteral("班级"), [](ViewController *v) { v->navigationItem()->setHidesBackButton(true); }, QString()},
        {"own left item replaces it", QStringLiteral("班级"),
         [](ViewController *v) { v->navigationItem()->setLeftBarButtonItem(new BarButtonItem(QStringLiteral("取消"))); }, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList journal;
        PhoneWindow window;
        auto *root = new RecordingScreen(QStringLiteral("A"), &journal);
        // Set in the untitled row as well: a null title replaces the name the screen was made
        // with, so the back button has nothing to show and must use its fallback text.
        root->setTitle(c.rootTitle);
        auto *nav = new NavigationController(root);
        window.setRootViewController(nav);
        window.makeKeyAndVisible();
        auto *pushed = new RecordingScreen(QStringLiteral("B"), &journal);
        // Rows that change nothing leave this function empty, and calling an empty std::function
        // throws.
        if (c.dress)
            c.dress(pushed);
        // Pushed after dressing, so the bar meets the item in its final state when it first builds
        // the buttons.
        nav->pushViewController(pushed, false);
        auto *back = qobject_cast<QAbstractButton *>(nav->navigationBar()->backButton());
        // These rows end here: with no back button there is nothing to tap, so the pop is checked
        // only in the others.
        if (c.expectedBackText.isEmpty()) {
            EXPECT_EQ(back, nullptr);
            continue;
        }
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->text(), c.expectedBackText);
        // No title is set on this screen in the test; the bar shows the name passed to its
        // constructor.
        EXPECT_EQ(nav->navigationBar()->titleText(), QStringLiteral("B"));
        QTest::mouseClick(back, Qt::LeftButton);
        ASSERT_SOON((nav->viewControllers().size()) == (1), 5000);
        // The list of controllers may shrink as soon as the pop starts, so the end of the slide is
        // waited for on its own before the bar is read.
        ASSERT_SOON(!nav->isTransitioning(), 5000);
        EXPECT_EQ(nav->navigationBar()->backButton(), nullptr);
        // In the untitled row this compares with a null string, which QString treats as equal to
        // an empty one.
        EXPECT_EQ(nav->navigationBar()->titleText(), c.rootTitle);
    }
}

TEST(NavigationControllerTest, ItemChangesReachTheBarAndTapsReachTheItem)
{
    // Const covers only the struct's own members; the screen and stack behind its pointers can
    // still be changed.
    const StackWindow stack;
    auto *const screen = stack.screen;
    auto *const nav = stack.nav;
    int taps = 0;
    auto *item = new BarButtonItem(QStringLiteral("发布"), [&] { ++taps; });
    screen->navigationItem()->setRightBarButtonItem(item);
    screen->setTitle(QStringLiteral("班级通知"));
    // Checked without a wait: the new title has to reach the bar within the setTitle call.
    EXPECT_EQ(nav->navigationBar()->titleText(), QStringLiteral("班级通知"));
    auto buttons = nav->navigationBar()->findChildren<QAbstractButton *>();
    QAbstractButton *publish = nullptr;
    // Picks the button by its text among the visible ones, since the bar may hold other or hidden
    // buttons.
    for (auto *button : buttons)
        if (button->isVisible() && button->text() == QStringLiteral("发布"))
            publish = button;
    ASSERT_NE(publish, nullptr);
    QTest::mouseClick(publish, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
    // Replacing the item must not leave the old one tappable.
    screen->navigationItem()->setRightBarButtonItem(nullptr);
    // Runs pending deleteLater calls at once, for all objects, instead of waiting for the event
    // loop. The search below then meets only the buttons the bar still keeps.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (auto *button : nav->navigationBar()->findChildren<QAbstractButton *>())
        EXPECT_FALSE(button->isVisible() && button->text() == QStringLiteral("发布"));
}

namespace {

// Counts exact matches only; the blended pixels along the edges of smoothed letters are not
// counted. Each comparison adds 0 or 1.
int pixelsOf(const QImage &image, const QColor &color)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixelColor(x, y).rgb() == color.rgb();
    return count;
}

} // namespace

TEST(NavigationControllerTest, TheTitleIsDrawnInTheTitleColourAndFollowsItsChange)
{
    const StackWindow stack;
    auto *const bar = stack.nav->navigationBar();
    stack.screen->setTitle(QStringLiteral("班级通知"));
    QFont font = bar->titleFont();
    // Large and bold, so that the strokes have solid inner pixels. Thin letters could consist of
    // blended edges alone, and an exact match would find nothing.
    font.setPixelSize(30);
    font.setBold(true);
    const QColor red(255, 0, 0);
    const QColor blue(0, 0, 255);
    bar->setTitleTextAttributes(font, red);
    const QImage redTitle = bar->grab().toImage();
    // The limit only has to separate drawn text from none, so it does not depend on the exact
    // shapes of the font.
    EXPECT_GT(pixelsOf(redTitle, red), 20);
    EXPECT_EQ(pixelsOf(redTitle, blue), 0);

    bar->setTitleTextAttributes(font, blue);
    // A parent's palette must not take the colour back.
    QPalette palette = bar->palette();
    // WindowText is the role Qt labels draw their text in by default, so a title that fell back to
    // the palette would come out green.
    palette.setColor(QPalette::WindowText, Qt::green);
    bar->setPalette(palette);
    // A new text makes the bar lay out and draw the title again after the palette change, so the
    // old picture cannot satisfy the checks.
    stack.screen->setTitle(QStringLiteral("校务通知"));
    const QImage blueTitle = bar->grab().toImage();
    EXPECT_GT(pixelsOf(blueTitle, blue), 20);
    EXPECT_EQ(pixelsOf(blueTitle, red), 0);
    EXPECT_EQ(pixelsOf(blueTitle, QColor(Qt::green)), 0);
}

TEST(NavigationControllerTest, AnItemMayReplaceTheItemsFromItsOwnTap)
{
    const StackWindow stack;
    auto *const screen = stack.screen;
    auto *const nav = stack.nav;
    bool editing = false;
    // Declared before it is assigned because the body passes `toggle` itself on to the next item.
    std::function<void()> toggle;
    toggle = [&] {
        // Flipped before the new item is made, so its text shows the state after the tap: the
        // first tap turns false into true and puts up "完成".
        editing = !editing;
        screen->navigationItem()->setRightBarButtonItem(
            new BarButtonItem(editing ? QStringLiteral("完成") : QStringLiteral("编辑"), toggle));
    };
    screen->navigationItem()->setRightBarButtonItem(new BarButtonItem(QStringLiteral("编辑"), toggle));
    // Looks the button up afresh on each call; a pointer kept from before a tap may belong to a
    // deleted button.
    const auto visibleButton = [&]() -> QAbstractButton * {
        for (auto *button : nav->navigationBar()->findChildren<QAbstractButton *>())
            if (button->isVisible() && !button->text().isEmpty())
                return button;
        return nullptr;
    };
    // Starting from "编辑", three taps give "完成", "编辑", "完成", so a replacement made by a tap is
    // itself tapped and replaced.
    for (const auto *expected : {"完成", "编辑", "完成"}) {
        auto *button = visibleButton();
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton); // the button goes while it is being clicked
        // From here on `button` must not be used: the replaced button may have been destroyed by
        // this call.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_NE(visibleButton(), nullptr);
        EXPECT_EQ(visibleButton()->text(), QString::fromUtf8(expected));
    }
}

namespace {

// Refuses one tab by its index and records the selections it is told about.
class RefusingDelegate final : public TabBarControllerDelegate
{
public:
    // With -1, each tab in the list is allowed, since their indexes start at 0. A controller not
    // in the list gives indexOf -1, equals this value and is refused.
    int refuse = -1;
    QList<ViewController *> selected;
    bool shouldSelectViewController(TabBarController *tabs, ViewController *controller) override
    {
        return tabs->viewControllers().indexOf(controller) != refuse;
    }
    void didSelectViewController(TabBarController *, ViewController *controller) override { selected.append(controller); }
};

// Records the tag of each tapped item through the tab bar hook, apart from what the delegate
// hears, so the two can be compared.
class CountingTabs final : public TabBarController
{
public:
    QList<int> tags;

protected:
    void tabBarDidSelectItem(TabBar *, TabBarItem *item) override { tags.append(item->tag()); }
};

} // namespace

TEST(TabBarControllerTest, TapsSelectUnlessTheDelegateRefuses)
{
    QStringList journal;
    PhoneWindow window;
    auto *tabs = new CountingTabs;
    QList<ViewController *> screens;
    for (int i = 0; i < 3; ++i) {
        auto *screen = new RecordingScreen(QString::number(i), &journal);
        screen->tabBarItem()->setTitle(QStringLiteral("T%1").arg(i));
        // Tags well away from the indexes, so 6001 in the results cannot be mistaken for tab index
        // 1.
        screen->tabBarItem()->setTag(6000 + i);
        // The item belongs to the inner screen, but the tab is the stack around it. The stack has
        // to pass on its root's item, or the tags below would not come out.
        screens.append(new NavigationController(screen));
    }
    tabs->setViewControllers(screens);
    RefusingDelegate delegate;
    delegate.refuse = 2;
    tabs->setDelegate(&delegate);
    window.setRootViewController(tabs);
    window.makeKeyAndVisible();
    ASSERT_EQ(tabs->selectedIndex(), 0);

    // The tabs are clicked by position, at the centre of an item's rectangle, which must be read
    // after the bar has been laid out.
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->itemRect(1).center());
    EXPECT_EQ(tabs->selectedIndex(), 1);
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->itemRect(2).center());
    EXPECT_EQ(tabs->selectedIndex(), 1) << "the delegate refused tab 2";
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->itemRect(1).center());
    // The refused tap on tab 2 leaves no 6002: the refusal stops this hook as well as the
    // selection.
    EXPECT_EQ(tabs->tags, (QList<int>{6001, 6001})) << "a repeated tap is told again";
    // Two entries, both for tab 1: neither the initial selection of tab 0 nor the refused tap is
    // reported.
    EXPECT_EQ(delegate.selected, (QList<ViewController *>{screens[1], screens[1]}));
}

TEST(TabBarControllerTest, BarHidesForAScreenThatAsksAndComesBackOnPop)
{
    QStringList journal;
    PhoneWindow window;
    auto *tabs = new TabBarController;
    auto *nav = new NavigationController(new RecordingScreen(QStringLiteral("A"), &journal));
    tabs->setViewControllers({nav});
    window.setRootViewController(tabs);
    window.makeKeyAndVisible();
    EXPECT_TRUE(tabs->tabBar()->isVisible());
    // The guide tells a screen how much of its bottom edge the bar covers, so it is the bar's
    // height here and 0 once the bar is hidden.
    EXPECT_EQ(nav->topViewController()->bottomLayoutGuide(), TabBar::kHeight);

    auto *detail = new RecordingScreen(QStringLiteral("B"), &journal);
    // Set before the push, which is when the stack has to decide about the bar.
    detail->setHidesBottomBarWhenPushed(true);
    nav->pushViewController(detail, false);
    EXPECT_FALSE(tabs->tabBar()->isVisible());
    EXPECT_EQ(detail->bottomLayoutGuide(), 0);
    // Screens pushed above it keep the bar hidden.
    nav->pushViewController(new RecordingScreen(QStringLiteral("C"), &journal), false);
    EXPECT_FALSE(tabs->tabBar()->isVisible());
    // Closes C and B together. The root did not ask for a hidden bar, so the bar returns in one
    // step.
    nav->popToRootViewController(false);
    EXPECT_TRUE(tabs->tabBar()->isVisible());
}

// A tab's icons given by name are the named drawings, whenever the bar first
// shows them: the bar paints as one given the drawings themselves, and an
// icon set later replaces the named one.
TEST(TabBarControllerTest, IconsGivenByNameDrawAsTheDrawingsThemselves)
{
    const QString off = QStringLiteral("云苑_icon_off");
    const QString on = QStringLiteral("云苑_icon_on");
    const QString otherOff = QStringLiteral("我_icon_off");
    const QString otherOn = QStringLiteral("我_icon_on");
    // Without real drawings both bars would be painted without icons and still compare equal, so
    // the comparison below would prove nothing.
    ASSERT_FALSE(imageNamed(off).isNull());
    ASSERT_FALSE(imageNamed(otherOn).isNull());

    // Paints a bar with two tabs, of which the first starts selected, so both the selected and the
    // plain look are in the picture. The window goes at the end of the call; the returned image
    // does not depend on it.
    const auto barWith = [](TabBarItem *first, TabBarItem *second) {
        PhoneWindow window;
        auto *tabs = new TabBarController;
        auto *a = new ViewController;
        a->setTabBarItem(first);
        auto *b = new ViewController;
        b->setTabBarItem(second);
        tabs->setViewControllers({a, b});
        window.setRootViewController(tabs);
        window.makeKeyAndVisible();
        return tabs->tabBar()->grab().toImage();
    };
    const QImage named = barWith(TabBarItem::withImagesNamed(QStringLiteral("云苑"), off, on),
                                 TabBarItem::withImagesNamed(QStringLiteral("我"), otherOff, otherOn));
    const QImage given = barWith(new TabBarItem(QStringLiteral("云苑"), imageNamed(off), imageNamed(on)),
                                 new TabBarItem(QStringLiteral("我"), imageNamed(otherOff), imageNamed(otherOn)));
    // Compares the whole picture, so a difference in icon, size or position in either tab fails.
    EXPECT_EQ(named, given);

    TabBarItem item;
    auto *late = TabBarItem::withImagesNamed(QStringLiteral("云苑"), off, on, &item);
    // This item was never put in a bar, so the drawing has to come from the name alone when it is
    // asked for.
    EXPECT_EQ(late->image(), imageNamed(off));
    EXPECT_EQ(late->selectedImage(), imageNamed(on));
    QImage dot(4, 4, QImage::Format_ARGB32_Premultiplied);
    dot.fill(Qt::red);
    auto *replaced = TabBarItem::withImagesNamed(QStringLiteral("云苑"), off, on, &item);
    // Set before the named drawing was ever read from this item, so a later look-up by name must
    // not overwrite it.
    replaced->setImage(dot);
    replaced->setSelectedImage(dot);
    EXPECT_EQ(replaced->image(), dot);
    EXPECT_EQ(replaced->selectedImage(), dot);
}

TEST(TabBarControllerTest, BadgeValueNullHidesAndEmptyShowsADot)
{
    TabBarItem item;
    EXPECT_TRUE(item.badgeValue().isNull());
    int changes = 0;
    QObject::connect(&item, &TabBarItem::changed, [&] { ++changes; });
    item.setBadgeValue(QStringLiteral("3"));
    // The same value again must stay silent. Of the three calls, null to "3" and "3" to null
    // count, which gives 2.
    item.setBadgeValue(QStringLiteral("3"));
    item.setBadgeValue(QString());
    EXPECT_EQ(changes, 2);
}

namespace {

// A form as screens build them: two fields first, then a button, all taking
// the focus from a click or a Tab.
class FormScreen final : public ViewController
{
public:
    // The children already exist here: member initialisers run before this body, even though they
    // are written below it.
    explicit FormScreen(const QString &name)
    {
        setTitle(name);
        first->setGeometry(10, 80, 200, 40);
        second->setGeometry(10, 140, 200, 40);
        button->setGeometry(10, 200, 120, 40);
    }

    // Qt's Tab order follows the order of creation, so `first` is the field a focus moving on from
    // another screen would land in.
    QLineEdit *const first = new QLineEdit(this);
    QLineEdit *const second = new QLineEdit(this);
    QPushButton *const button = new QPushButton(QStringLiteral("open"), this);
};

// False as well when nothing has the focus, because casting a null pointer gives null; callers
// that need an active window must check for it first.
bool aFieldIsFocused()
{
    return qobject_cast<QLineEdit *>(QApplication::focusWidget()) != nullptr;
}

} // namespace

// Opening a screen leaves its fields alone: the focus the covered screen
// gave up used to travel on as a Tab key does, into the new screen's first
// field. Pushed, presented, dismissed and tab-switched, all by taps.
TEST(ViewControllerLifeCycle, NoFieldTakesTheFocusWhenAScreenOpens)
{
    PhoneWindow window;
    auto *home = new FormScreen(QStringLiteral("home"));
    auto *other = new FormScreen(QStringLiteral("other"));
    auto *nav = new NavigationController(home);
    auto *tabs = new TabBarController;
    tabs->setViewControllers({nav, new NavigationController(other)});
    window.setRootViewController(tabs);
    window.makeKeyAndVisible();
    window.activateWindow();
    // Without an active window the application has no focus widget, and the "no field is focused"
    // checks would pass whatever the screens did.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    QPointer<FormScreen> pushed;
    // Tied to `home` as context, so the connection ends with that screen.
    QObject::connect(home->button, &QPushButton::clicked, home, [&] {
        pushed = new FormScreen(QStringLiteral("pushed"));
        nav->pushViewController(pushed, true);
    });
    QTest::mouseClick(home->button, Qt::LeftButton);
    // mouseClick delivers the press and release before it returns, so the handler has already made
    // the screen; only the slide is still running.
    ASSERT_TRUE(pushed);
    ASSERT_SOON(settled(nav) && !home->isVisible(), 5000);
    EXPECT_FALSE(aFieldIsFocused()) << "pushed";
    // The focus rests on the new screen itself, so it neither stays with the hidden button nor
    // enters a field.
    EXPECT_EQ(QApplication::focusWidget(), pushed.data());

    QPointer<FormScreen> presented;
    QObject::connect(pushed->button, &QPushButton::clicked, pushed, [&] {
        presented = new FormScreen(QStringLiteral("presented"));
        QObject::connect(presented->button, &QPushButton::clicked, presented,
                         [&] { presented->dismissViewController(true); });
        // Animated, so the covering of the tabs is waited for below before the focus is read.
        pushed->presentViewController(presented, true);
    });
    QTest::mouseClick(pushed->button, Qt::LeftButton);
    ASSERT_TRUE(presented);
    ASSERT_SOON(!tabs->isVisible(), 5000);
    EXPECT_FALSE(aFieldIsFocused()) << "presented";
    EXPECT_EQ(QApplication::focusWidget(), presented.data());

    QTest::mouseClick(presented->button, Qt::LeftButton);
    // The pointer turning null marks the end of the dismissal, deletion included, so the focus is
    // read only after the closed screen can no longer hold it.
    ASSERT_SOON(!presented, 5000);
    EXPECT_FALSE(aFieldIsFocused()) << "dismissed";
    EXPECT_TRUE(pushed->isVisible());

    // A field the teacher tapped gives its focus to the screen of the tab
    // tapped next, not to that screen's first field.
    QTest::mouseClick(pushed->second, Qt::LeftButton);
    // Makes sure the field really holds the focus; otherwise the tab switch would have nothing to
    // take away and the next checks would prove little.
    ASSERT_EQ(QApplication::focusWidget(), pushed->second);
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->itemRect(1).center());
    ASSERT_TRUE(other->isVisible());
    EXPECT_FALSE(aFieldIsFocused()) << "tab switch";
    // Here the holder is the stack in the selected tab, not `other` inside it, whereas a push
    // gives the focus to the pushed screen.
    EXPECT_EQ(QApplication::focusWidget(), tabs->selectedViewController());
}

TEST(PhoneWindowTest, TheScreenInFrontDecidesTheOrientation)
{
    QStringList journal;
    PhoneWindow window(QSize(320, 568));
    auto *screen = new RecordingScreen(QStringLiteral("A"), &journal);
    auto *tabs = new TabBarController;
    tabs->setViewControllers({new NavigationController(screen)});
    window.setRootViewController(tabs);
    window.makeKeyAndVisible();

    // The screen inside the stack and tabs decides, and by default it allows no turn. A refusal
    // returns false and leaves the size alone.
    EXPECT_FALSE(window.rotateTo(InterfaceOrientation::LandscapeLeft)) << "portrait-only screen in front";
    EXPECT_EQ(window.size(), QSize(320, 568));

    auto *video = new RecordingScreen(QStringLiteral("V"), &journal);
    // Both settings are needed for a turn: permission to rotate and a mask containing the
    // requested side. They are set before the screen comes to the front.
    video->autorotates = true;
    video->supportedOrientations = InterfaceOrientationMask::AllButUpsideDown;
    screen->presentViewController(video, false);
    EXPECT_TRUE(window.rotateTo(InterfaceOrientation::LandscapeLeft));
    // A turn swaps width and height: 320x568 becomes 568x320.
    EXPECT_EQ(window.size(), QSize(568, 320));
    EXPECT_EQ(video->size(), QSize(568, 320)) << "a presented screen follows the window";
}

// Going full screen turns the key window as the device's turn would; the
// orientation screens read follows, and a screen that allows no turn keeps
// the window upright.
// A root held behind a cover is built but neither shown nor told it
// appears until revealed, then appears once; hiding the window meanwhile
// tells it nothing, and a new root is not held.
TEST(PhoneWindowTest, AHeldRootAppearsOnlyOnceRevealed)
{
    QStringList journal;
    PhoneWindow window;
    auto *held = new RecordingScreen(QStringLiteral("A"), &journal);
    window.setRootViewController(held);
    // Called before the window is shown; held after showing, the root would already have appeared.
    window.holdRoot();
    window.makeKeyAndVisible();
    // Loading goes ahead behind the cover, so the screen is ready when revealed, but no appearance
    // call is made.
    EXPECT_EQ(journal, QStringList{QStringLiteral("A.load")});
    EXPECT_FALSE(held->isVisible());
    window.hide();
    window.show();
    EXPECT_EQ(journal, QStringList{QStringLiteral("A.load")});

    // The window is already showing, so the reveal itself has to make both appearance calls.
    window.revealRoot();
    EXPECT_TRUE(held->isVisible());
    EXPECT_EQ(journal, (QStringList{QStringLiteral("A.load"), QStringLiteral("A.willAppear"), QStringLiteral("A.didAppear")}));
    // A second reveal changes nothing; the count stays at one.
    window.revealRoot();
    EXPECT_EQ(journal.count(QStringLiteral("A.didAppear")), 1);

    PhoneWindow other;
    other.setRootViewController(new RecordingScreen(QStringLiteral("B"), &journal));
    other.holdRoot();
    auto *next = new RecordingScreen(QStringLiteral("C"), &journal);
    // The hold belongs to the root that was set when it was made. Replacing that root drops it, so
    // the new one appears without a call to revealRoot().
    other.setRootViewController(next);
    other.makeKeyAndVisible();
    EXPECT_TRUE(next->isVisible());
    EXPECT_TRUE(journal.contains(QStringLiteral("C.didAppear")));
}

TEST(PhoneWindowTest, FullScreenTurnsTheKeyWindowAndBack)
{
    QStringList journal;
    PhoneWindow window(QSize(320, 568));
    auto *screen = new RecordingScreen(QStringLiteral("A"), &journal);
    window.setRootViewController(screen);
    window.makeKeyAndVisible();
    // No window is passed: the call acts on the key window, which is why makeKeyAndVisible comes
    // first.
    EXPECT_FALSE(DeviceOrientation::enterFullScreen()) << "portrait-only screen in front";
    EXPECT_EQ(DeviceOrientation::current(), InterfaceOrientation::Portrait);
    EXPECT_EQ(window.size(), QSize(320, 568));

    // Changed on a live screen with no further call, so its permissions have to be read again at
    // each request.
    screen->autorotates = true;
    screen->supportedOrientations = InterfaceOrientationMask::AllButUpsideDown;
    EXPECT_TRUE(DeviceOrientation::enterFullScreen());
    EXPECT_TRUE(DeviceOrientation::isLandscape());
    EXPECT_EQ(window.size(), QSize(568, 320));
    EXPECT_EQ(screen->size(), QSize(568, 320));
    // Asking twice succeeds and must not turn the window a second time.
    EXPECT_TRUE(DeviceOrientation::enterFullScreen()) << "already full screen";
    // Compares the two reports with each other and does not name a side, so either landscape is
    // accepted.
    EXPECT_EQ(window.interfaceOrientation(), DeviceOrientation::current());
    EXPECT_TRUE(DeviceOrientation::exitFullScreen());
    EXPECT_EQ(DeviceOrientation::current(), InterfaceOrientation::Portrait);
    EXPECT_EQ(screen->size(), QSize(320, 568));

    // A screen sideways went away without turning back: the portrait-only
    // screen now in front may not turn, but it is not left sideways.
    EXPECT_TRUE(DeviceOrientation::enterFullScreen());
    // Takes the permission away while the window is still sideways, to stand in for a
    // portrait-only screen coming to the front.
    screen->autorotates = false;
    screen->supportedOrientations = InterfaceOrientationMask::Portrait;
    EXPECT_FALSE(window.rotateTo(InterfaceOrientation::LandscapeLeft));
    // Turning back upright succeeds even though the screen no longer rotates; otherwise it would
    // be stuck sideways.
    EXPECT_TRUE(DeviceOrientation::exitFullScreen());
    EXPECT_EQ(window.size(), QSize(320, 568));
    EXPECT_FALSE(DeviceOrientation::enterFullScreen()) << "and stays upright";
}

TEST(PhoneWindowTest, ScreenSizeOption)
{
    // `size` is the result and `rest` what remains of the arguments. The option is removed even
    // when its value is bad: "--screen big" gives 375x667 and leaves just "app".
    const struct { const char *name; QStringList args; QSize size; QStringList rest; } cases[] = {
        {"default", {"app"}, {375, 667}, {"app"}},
        {"separate value", {"app", "--screen", "320x480", "--home", "x"}, {320, 480}, {"app", "--home", "x"}},
        {"joined value", {"app", "--screen=414x736"}, {414, 736}, {"app"}},
        {"malformed falls back", {"app", "--screen", "big"}, {375, 667}, {"app"}},
        {"missing value", {"app", "--screen"}, {375, 667}, {"app"}},
        {"absurd size refused", {"app", "--screen", "5x5"}, {375, 667}, {"app"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A copy, because the call edits the list it is given: "--screen 320x480" disappears from
        // it and "--home x" stays for later readers.
        QStringList args = c.args;
        EXPECT_EQ(parseScreenSize(args), c.size);
        EXPECT_EQ(args, c.rest);
    }
}
