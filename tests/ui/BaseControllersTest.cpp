/*
 * Checks the base screens in a window: appearance steps and page logging, back items, presented
 * screens, a screen's own bar, toasts, and the registry that makes screens by name. The tests put
 * their screens in a Stack, whose pushes are finished before they return, so that the bar, the
 * steps and the top screen can be read on the next line. What leaves by a click or a timer is
 * waited for or watched through a QPointer, since it may be deleted meanwhile. Page events are
 * read back from the analytics log file, which the test that counts them removes first.
 */
#include "ui/ComingSoonViewController.h"
#include "ui/ScreenRegistry.h"
#include "platform/kits/analytics/Analytics.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PhoneWindow.h"
#include "platform/ui/ProgressHUD.h"
#include "support/Wait.h"
#include "ui/BarItemButton.h"
#include "ui/BaseTableViewController.h"
#include "ui/BaseViewController.h"
#include "ui/CommonViewController.h"
#include "ui/LQNavigationController.h"
#include "ui/ScreenShowing.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QElapsedTimer>
#include <QPointer>

#include <gtest/gtest.h>

namespace {

// A window with a navigation controller around the given root. The controllers are plain pointers
// that Stack itself never deletes.
struct Stack
{
    platform::PhoneWindow window;
    LQNavigationController *nav = nullptr;

    explicit Stack(platform::ViewController *root)
    {
        nav = new LQNavigationController(root);
        window.setRootViewController(nav);
        window.makeKeyAndVisible();
    }
    // Not animated, and finished before it returns: the steps of the screen that comes and of the
    // one it covers have run when the caller goes on to compare them.
    void push(platform::ViewController *screen)
    {
        nav->pushViewController(screen, false);
        nav->finishTransition();
    }
};

// Null when there is no left item, and also when the item's custom view is missing or of another
// class, since qobject_cast gives null for both.
BarItemButton *leftButton(platform::ViewController *screen)
{
    auto *item = screen->navigationItem()->leftBarButtonItem();
    return item ? qobject_cast<BarItemButton *>(item->customView()) : nullptr;
}

class TitledScreen : public CommonViewController
{
protected:
    void viewDidLoad() override
    {
        CommonViewController::viewDidLoad();
        setTitleMessage(QStringLiteral("班级通知"));
    }
};

// Writes down its own appearance steps next to those the helpers see.
class StepsScreen : public CommonViewController
{
public:
    // Public, so that the handlers a test registers append to the same list as the overrides
    // below; one list is what shows the order between the two.
    QStringList steps;

protected:
    // The base method runs first and the own step is written after it. The test still expects "own
    // will appear" ahead of the helper's "will appear", so a helper called from inside the base
    // method would fail it.
    void viewWillAppear(bool animated) override
    {
        CommonViewController::viewWillAppear(animated);
        steps << QStringLiteral("own will appear");
    }
    void viewDidDisappear(bool animated) override
    {
        CommonViewController::viewDidDisappear(animated);
        steps << QStringLiteral("own did disappear");
    }
};

// The page events of the log in file order, each as "kind:name", for example "pageBegin:公告". The
// file holds one JSON object a line; an empty line, such as the one after the last newline, parses
// to an empty object and is passed over because its kind is empty.
QStringList loggedPages()
{
    QStringList pages;
    QFile file(platform::Analytics::logFilePath());
    // No log file counts as no events.
    if (!file.open(QIODevice::ReadOnly))
        return pages;
    for (const auto &line : file.readAll().split('\n')) {
        const auto object = QJsonDocument::fromJson(line).object();
        const auto kind = object.value(QStringLiteral("kind")).toString();
        if (kind.startsWith(QStringLiteral("page")))
            pages << kind + QLatin1Char(':') + object.value(QStringLiteral("name")).toString();
    }
    return pages;
}

} // namespace

TEST(ScreenShowingTest, HelpersFollowEveryShowingAfterTheScreensOwnSteps)
{
    platform::Analytics::startWithConfigure({QStringLiteral("key"), QStringLiteral("1")});
    // Removed before any screen is shown, so the counts below start from zero.
    QFile::remove(platform::Analytics::logFilePath());
    auto *root = new TitledScreen;
    Stack stack(root);
    auto *screen = new StepsScreen;
    using Step = ScreenShowing::Step;
    const struct { Step step; const char *name; } steps[] = {
        {Step::WillAppear, "will appear"}, {Step::DidAppear, "did appear"},
        {Step::WillDisappear, "will disappear"}, {Step::DidDisappear, "did disappear"}};
    // The name is copied into the handler as a QString; the handlers run long after the loop
    // variable is gone.
    for (const auto &s : steps)
        ScreenShowing::on(screen, s.step, [screen, name = QString::fromLatin1(s.name)](bool) { screen->steps << name; });
    ScreenShowing::logPageView(screen, QStringLiteral("公告"));
    // Registered second but expected first in the log: it begins at "will appear", ahead of the
    // page view above, which keeps the default. The two end in the same order.
    ScreenShowing::logPageView(screen, QStringLiteral("早些"), ScreenShowing::From::WillAppear);
    ScreenShowing::hideNavigationBar(screen);

    stack.push(screen);
    EXPECT_TRUE(stack.nav->isNavigationBarHidden());
    EXPECT_EQ(screen->steps, (QStringList{QStringLiteral("own will appear"), QStringLiteral("will appear"),
                                          QStringLiteral("did appear")}));
    EXPECT_EQ(loggedPages(), (QStringList{QStringLiteral("pageBegin:早些"), QStringLiteral("pageBegin:公告")}));

    // A second screen over it hides it; coming back shows it again.
    stack.push(new TitledScreen);
    EXPECT_FALSE(stack.nav->isNavigationBarHidden());
    // The first showing wrote three steps, so mid(3) leaves those of the hiding.
    EXPECT_EQ(screen->steps.mid(3), (QStringList{QStringLiteral("will disappear"), QStringLiteral("own did disappear"),
                                                 QStringLiteral("did disappear")}));
    EXPECT_EQ(loggedPages().mid(2), (QStringList{QStringLiteral("pageEnd:早些"), QStringLiteral("pageEnd:公告")}));
    stack.nav->popViewController(false);
    stack.nav->finishTransition();
    EXPECT_TRUE(stack.nav->isNavigationBarHidden());
    // Three steps for each of showing, hiding and showing again make nine; two page events for
    // each make six.
    EXPECT_EQ(screen->steps.size(), 9);
    EXPECT_EQ(loggedPages().size(), 6);
}

TEST(CommonViewControllerTest, BackItemOnlyWhenAskedAndLoadingStopsOnBack)
{
    auto *root = new TitledScreen;
    Stack stack(root);
    auto *pushed = new TitledScreen;
    stack.push(pushed);
    // A pushed screen that never asked has no back item of ours.
    EXPECT_EQ(leftButton(pushed), nullptr);

    pushed->setShowLeft(true);
    auto *back = leftButton(pushed);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->look().title, CommonViewController::kBackTitle);
    EXPECT_EQ(back->font().pixelSize(), 16);

    pushed->startLoading();
    ASSERT_TRUE(pushed->isLoading());
    // Asked relative to its parent, this tells whether the label itself is hidden, whatever the
    // state of the widgets above it.
    EXPECT_FALSE(pushed->titleLabel()->isVisibleTo(pushed->titleLabel()->parentWidget()));
    // The click pops the screen, which may delete it. The check after the click accepts either
    // outcome: the screen is gone, or it is there and no longer loading.
    QPointer<TitledScreen> watched(pushed);
    back->click();
    EXPECT_FALSE(watched && watched->isLoading());
    stack.nav->finishTransition();
    EXPECT_EQ(stack.nav->topViewController(), root);
}

TEST(CommonViewControllerTest, DismissedScreenLeavesEvenInsideANavigationStack)
{
    auto *root = new TitledScreen;
    Stack stack(root);
    auto *presentedRoot = new TitledScreen;
    // The screen is the root of its own navigation controller, so there is nothing to pop to; with
    // this set, its back button dismisses the presented wrapper instead.
    presentedRoot->setIsDismiss(true);
    auto *wrapper = new LQNavigationController(presentedRoot);
    root->presentViewController(wrapper, false);
    ASSERT_EQ(stack.window.topViewController(), wrapper);
    presentedRoot->setShowLeft(true);
    leftButton(presentedRoot)->click();
    ASSERT_SOON(stack.window.topViewController() == stack.nav, 3000);
}

TEST(CommonViewControllerTest, OwnBarShowsItemsMadeBeforeItOnlyWhenPushed)
{
    auto *screen = new TitledScreen;
    Stack stack(screen);
    screen->setThc_navTitle(QStringLiteral("校务"));
    // Giving the title does not make the bar; asking for the bar on the next line does. The bar
    // then stays without an item until the push, which brings in the title set earlier.
    EXPECT_FALSE(screen->hasThc_navigationBar());
    auto *bar = screen->thc_navigationBar();
    EXPECT_EQ(bar->topItem(), nullptr);
    screen->pushThc_navigationItem();
    EXPECT_EQ(bar->titleText(), QStringLiteral("校务"));
    EXPECT_EQ(bar->height(), 64);
}

TEST(CommonViewControllerTest, TwoToastsInARowBothShowAndHide)
{
    auto *screen = new TitledScreen;
    Stack stack(screen);
    QElapsedTimer clock;
    // Started before the first toast, so a time measured on it cannot come out shorter than the
    // toast's life. 1.5 s and the fade of 0.3 s make 1.8 s, which leaves 0.7 s of slack below the
    // upper limit.
    clock.start();
    QPointer<platform::ProgressHUD> first = screen->showMessageWithHUD(QStringLiteral("一"));
    QPointer<platform::ProgressHUD> second = screen->showMessageWithHUD(QStringLiteral("二"));
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(first->isShown());
    EXPECT_TRUE(second->isShown());
    EXPECT_FALSE(first->takesTouches());
    // Each stays 1.5 s, then fades out (0.3 s) and goes.
    qint64 gone[2] = {-1, -1};
    // Noted when the toast is destroyed. A toast that never went would leave -1 here and fail the
    // lower limit too.
    QObject::connect(first, &QObject::destroyed, [&gone, &clock] { gone[0] = clock.elapsed(); });
    QObject::connect(second, &QObject::destroyed, [&gone, &clock] { gone[1] = clock.elapsed(); });
    ASSERT_SOON(!first && !second, 4000);
    for (const qint64 ms : gone) {
        EXPECT_GE(ms, 1500) << "hidden before its 1.5 s";
        EXPECT_LE(ms, 2500) << "kept well past its 1.5 s";
    }
}

TEST(BaseViewControllerTest, BackItemTitleAndBlocks)
{
    const struct {
        const char *name;
        QString title;
        QString shown;
    } titles[] = {{"null title", QString(), "返回"}, {"empty title", "", "返回"}, {"own title", "取消", "取消"}};
    for (const auto &c : titles) {
        SCOPED_TRACE(c.name);
        auto *screen = new BaseViewController;
        Stack stack(screen);
        screen->setLeftItemWithWithTitle(c.title);
        ASSERT_NE(leftButton(screen), nullptr);
        EXPECT_EQ(leftButton(screen)->look().title, c.shown);
        EXPECT_EQ(leftButton(screen)->font().pixelSize(), 16);
    }

    {
        SCOPED_TRACE("both blocks: only the left action runs and the screen stays");
        auto *root = new BaseViewController;
        Stack stack(root);
        auto *screen = new BaseViewController;
        stack.push(screen);
        // Both actions are set on one screen: the left action replaces the pop, so the pop action
        // has no pop to follow.
        int left = 0, popped = 0;
        screen->setLeftItemAction([&](BaseViewController *) { ++left; });
        screen->setPopDidAction([&](BaseViewController *) { ++popped; });
        screen->setLeftItemWithWithTitle({});
        leftButton(screen)->click();
        EXPECT_EQ(left, 1);
        EXPECT_EQ(popped, 0);
        EXPECT_EQ(stack.nav->topViewController(), screen);
    }
    {
        SCOPED_TRACE("pop action runs after the pop with the popped screen");
        auto *root = new BaseViewController;
        Stack stack(root);
        auto *screen = new BaseViewController;
        stack.push(screen);
        BaseViewController *received = nullptr;
        platform::ViewController *topWhenRun = nullptr;
        // The top screen is read inside the action; read after the click, it would not show
        // whether the pop came before the action or after it.
        screen->setPopDidAction([&](BaseViewController *s) {
            received = s;
            topWhenRun = stack.nav->topViewController();
        });
        screen->setLeftItemWithWithTitle({});
        leftButton(screen)->click();
        // Only the addresses are compared, so the check does not need the popped screen to be
        // alive still.
        EXPECT_EQ(received, screen);
        EXPECT_EQ(topWhenRun, root);
    }
}

// The platform's default button font is smaller than a phone's; the table
// screens' back title is drawn at the size every other screen uses.
TEST(BaseViewControllerTest, TableScreenBackTitleIsDrawnAsOnOtherScreens)
{
    auto *screen = new BaseTableViewController;
    Stack stack(screen);
    screen->setLeftItemWithWithTitle({});
    ASSERT_NE(leftButton(screen), nullptr);
    EXPECT_EQ(leftButton(screen)->font().pixelSize(), 16);
    EXPECT_EQ(screen->supportedInterfaceOrientations(), platform::InterfaceOrientationMask::Portrait);
}

TEST(ScreenRegistryTest, RegisteredFactoryGetsArgumentsAndUnknownGetsComingSoon)
{
    QVariantMap received;
    // The factory writes to a local of this test, so its name must be one that no other code asks
    // for.
    ScreenRegistry::registerScreen(QStringLiteral("RegistryProbeViewController"), [&](const QVariantMap &arguments) {
        received = arguments;
        return new TitledScreen;
    });
    // This screen never enters a stack, so the test owns it and deletes it.
    std::unique_ptr<platform::ViewController> made(
        ScreenRegistry::make(QStringLiteral("RegistryProbeViewController"), {{"classId", 7}}));
    EXPECT_NE(dynamic_cast<TitledScreen *>(made.get()), nullptr);
    EXPECT_EQ(received.value("classId").toInt(), 7);

    // The third argument is the title the placeholder shows when no factory has the name.
    auto *placeholder = ScreenRegistry::make(QStringLiteral("NotBuiltYetViewController"), {}, QStringLiteral("课堂视频"));
    Stack stack(placeholder);
    auto *coming = dynamic_cast<ComingSoonViewController *>(placeholder);
    ASSERT_NE(coming, nullptr);
    EXPECT_EQ(coming->titleMessage(), QStringLiteral("课堂视频"));
    // The label is found by its object name, which therefore has to stay the same in the screen.
    auto *label = coming->findChild<QLabel *>(QStringLiteral("comingSoon"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("即将开放"));
}
