/*
 * Checks when HUDs appear, which one a view reports, whether they let clicks through and when they
 * go away. Each test builds a fresh visible window, raises toasts or progress HUDs on its view, or
 * a StatusHUD that is given no view, and then queries the static lookups. Timed hiding is observed
 * through a QPointer, which turns null once the HUD is deleted, so those tests wait for deletion
 * and not just for a hidden widget.
 */
#include "platform/ui/PhoneWindow.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/ViewController.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QPushButton>
#include "support/Wait.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace platform;

namespace {

struct Screen
{
    PhoneWindow window;
    ViewController *view = new ViewController;
    Screen()
    {
        window.setRootViewController(view);
        window.makeKeyAndVisible();
    }
};

} // namespace

TEST(ToastTest, HidesItselfAfterItsDuration)
{
    const struct { const char *name; int durationMs; } cases[] = {
        {"default 1.5 s", 1500},
        {"short", 600},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Screen s;
        ToastOptions options;
        options.durationMs = c.durationMs;
        QElapsedTimer clock;
        clock.start();
        // The 1500 case leaves the options out, so it measures the built-in duration; the other
        // case passes its own.
        QPointer<ProgressHUD> toast = c.durationMs == 1500 ? ProgressHUD::toast(s.view, QStringLiteral("发表成功"))
                                                            : ProgressHUD::toast(s.view, QStringLiteral("发表成功"), options);
        EXPECT_TRUE(toast->isShown());
        EXPECT_EQ(toast->mode(), ProgressHUD::Mode::Text);
        ASSERT_SOON(toast.isNull(), c.durationMs + 2000);
        // Hiding early by any amount fails, while up to 1200 ms late is allowed. The wait above
        // lasts longer than that, so a slightly late toast fails on the clock and not on the wait.
        EXPECT_GE(clock.elapsed(), c.durationMs);
        EXPECT_LT(clock.elapsed(), c.durationMs + 1200);
    }
}

TEST(ToastTest, TwoInARowBothShowAndEachHidesOnItsOwnTime)
{
    Screen s;
    ToastOptions options;
    options.durationMs = 800;
    QPointer<ProgressHUD> first = ProgressHUD::toast(s.view, QStringLiteral("一"), options);
    options.durationMs = 1600;
    QPointer<ProgressHUD> second = ProgressHUD::toast(s.view, QStringLiteral("二"), options);
    EXPECT_EQ(ProgressHUD::allHUDsForView(s.view).size(), 2);
    // The list runs from oldest to newest.
    EXPECT_EQ(ProgressHUD::visibleHUDs(), (QList<ProgressHUD *>{first, second}));
    // The first toast is due at 800 ms, when the second still has about 800 ms left; a shared
    // timer would end both together.
    ASSERT_SOON(first.isNull(), 3000);
    EXPECT_FALSE(second.isNull()) << "the later toast keeps its own time";
    ASSERT_SOON(second.isNull(), 3000);
}

TEST(ToastTest, ToastLetsTapsThroughButAProgressHUDDoesNot)
{
    Screen s;
    auto *button = new QPushButton(QStringLiteral("tap"), s.view);
    button->setGeometry(0, 0, s.view->width(), s.view->height());
    button->show();
    int taps = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++taps; });
    const QPoint centre = s.view->rect().center();

    auto *toast = ProgressHUD::toast(s.view, QStringLiteral("提示"));
    // childAt passes over widgets that are transparent to the mouse, so it finds the button
    // beneath the toast. A toast that took clicks would be returned here and the count would stay
    // at 0.
    QTest::mouseClick(s.view->childAt(centre), Qt::LeftButton);
    EXPECT_EQ(taps, 1);
    // Hidden without animation so that it is out of the way before the next HUD, and the final
    // lookup can find none.
    toast->hide(false);

    auto *busy = ProgressHUD::showHUDAddedTo(s.view, false);
    busy->setLabelText(QStringLiteral("正在获取"));
    EXPECT_EQ(s.view->childAt(centre), busy);
    ProgressHUD::hideHUDForView(s.view, false);
    EXPECT_EQ(ProgressHUD::HUDForView(s.view), nullptr);
}

TEST(ProgressHUDTest, ModesSizeTheBoxAndHideForViewTakesTheNewest)
{
    Screen s;
    auto *spinner = ProgressHUD::showHUDAddedTo(s.view, false);
    spinner->setLabelText(QStringLiteral("正在加载..."));
    auto *progress = ProgressHUD::showHUDAddedTo(s.view, false);
    progress->setMode(ProgressHUD::Mode::AnnularDeterminate);
    // Progress is capped at 1, so 1.7 reads back as 1.0.
    progress->setProgress(1.7);
    EXPECT_EQ(progress->progress(), 1.0);
    EXPECT_EQ(ProgressHUD::HUDForView(s.view), progress);
    // A label makes the box taller than the indicator alone.
    auto *bare = ProgressHUD::showHUDAddedTo(s.view, false);
    EXPECT_GT(spinner->boxRect().height(), bare->boxRect().height());
    // The result is the number of HUDs hidden: spinner, progress and bare.
    EXPECT_EQ(ProgressHUD::hideAllHUDsForView(s.view, false), 3);
    EXPECT_TRUE(ProgressHUD::allHUDsForView(s.view).isEmpty());
}

TEST(StatusHUDTest, SuccessHidesItselfAndSpinnerWaitsForDismiss)
{
    Screen s;
    StatusHUD::show(QStringLiteral("正在登录，请稍后..."));
    EXPECT_TRUE(StatusHUD::isVisible());
    StatusHUD::showSuccessWithStatus(QStringLiteral("登陆成功"));
    // Fetched after the success call, so the pointer follows the HUD that shows the success text,
    // whether or not the spinner's was kept.
    QPointer<ProgressHUD> hud = StatusHUD::current();
    ASSERT_FALSE(hud.isNull());
    EXPECT_EQ(hud->labelText(), QStringLiteral("登陆成功"));
    // The display time depends on the text, so the limit is computed from the same string, plus
    // 1500 ms of slack.
    ASSERT_SOON(hud.isNull(), StatusHUD::displayDurationForString(QStringLiteral("登陆成功")) + 1500);
    EXPECT_FALSE(StatusHUD::isVisible());

    StatusHUD::show();
    EXPECT_TRUE(StatusHUD::isVisible());
    // Visibility is checked straight after dismiss, with no wait, so it must change within the
    // call.
    StatusHUD::dismiss();
    EXPECT_FALSE(StatusHUD::isVisible());
}
