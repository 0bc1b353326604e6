// Every registered screen that hides the tab bar, pushed from a tab as the
// app pushes it: the bar's strip belongs to the screen, whose content reaches
// the window's bottom instead of stopping where the bar would stand.
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PhoneWindow.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TabBarItem.h"
#include "platform/foundation/UserDefaults.h"
#include "service/ClassModel.h"
#include "support/SignedInEmulatorTest.h"
#include "support/Wait.h"
#include "ui/BarItemButton.h"
#include "ui/LQNavigationController.h"
#include "ui/ScreenRegistry.h"

#include <QApplication>
#include <QFontInfo>
#include <QMap>

// Signs in as the teacher, then walks the screen registry once per test, pushing one screen at a
// time onto the first tab's stack and popping back to the root before the next. The first test
// measures where each bar-hiding screen ends and looks it up in a table of exceptions; the second
// groups screens by the font size of their back title. Both need the fixture's setup to have
// filled the registry, and showTabs() to have built the window, before the first push.
void registerAppScreens(); // src/main.cpp

namespace {

constexpr int kWait = 10000;

// Every registered screen that hides the bar. One whose content stops above
// the bottom by design names its reason; all others fill the window to its
// bottom. A screen that starts hiding the bar joins the table.
struct Row
{
    const char *className;
    // Null asks for the full check. A reason lifts only the check on the visible children; the
    // screen's own content rect must still reach the window's bottom.
    const char *shortOnPurpose = nullptr;
};

// The match is exact and case-sensitive. The table is static, so the returned pointer stays valid;
// null means the class is not listed.
const Row *rowOf(const QString &className)
{
    static const Row rows[] = {
        {"ApplicationRecordsViewController"},
        {"BabyAttendanceViewController"},
        {"BabyCalenderAttendanceViewController"},
        {"ChatViewController"},
        {"ClassNoticeViewController"},
        {"GradeNotice"},
        {"LQBindingCardViewController"},
        {"LQChatGroupInfoViewController"},
        {"LQCheckInfoViewController"},
        {"LQCheckVacaViewController"},
        {"LQChildrenFoodViewController"},
        {"LQChoseLinkerViewController"},
        {"LQCreatePswViewController", "a two-field form under the bar"},
        {"LQEditorSelfInfoViewController"},
        {"LQEducateLiveRadioViewController"},
        {"LQFriendViewController"},
        {"LQGradeNoticeTViewController"},
        {"LQGradeNoticeViewController"},
        {"LQGradeTaskViewController"},
        {"LQGrowthRecordViewController"},
        {"LQInformDetailViewController"},
        {"LQInformViewController"},
        {"LQJoinViewController"},
        {"LQLivingClassroomViewController"},
        {"LQLivingSummaryViewController"},
        {"LQMeAskVacationViewController"},
        {"LQMeAttendanceInfoViewController"},
        {"LQMeAttendanceStatiscisViewController"},
        {"LQMeAttendanceViewController"},
        {"LQMeVacationInfoViewController"},
        {"LQMeVacationViewController"},
        {"LQMySchoolViewController"},
        {"LQNewLinkerViewController", "a short form of a new video contact"},
        {"LQPersonalInfoViewController"},
        {"LQPlayingViewController"},
        {"LQScheduleViewController"},
        {"LQSchoolMasterOrderViewController"},
        {"LQSchoolNoticeViewController"},
        {"LQSendTaskViewController"},
        {"LQSettingViewController"},
        {"LQVideoKestrelOnDemandViewController"},
        {"LQVideoOnDemandViewController"},
        {"MonthAttendanceViewController"},
        {"SuggestionViewController"},
        {"TeacherApplicationRecordViewController"},
        {"TeacherAttendanceViewController"},
        {"TeacherCalenderAttendanceViewController"},
        {"TeacherMonthAttendanceViewController"},
    };
    for (const auto &row : rows) {
        if (className == QLatin1String(row.className))
            return &row;
    }
    return nullptr;
}

// The lowest edge, in window points, of what the screen shows.
int contentBottom(platform::ViewController *screen)
{
    // A screen with no visible direct child yields 0, which cannot pass for the window's bottom.
    int bottom = 0;
    for (auto *child : screen->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (!child->isVisible() || child->isWindow())
            continue;
        // This is the edge just past the child's last pixel row: a child starting at y 44 and 600
        // high gives 644, which compares directly with a window height.
        bottom = std::max(bottom, child->mapTo(screen->window(), QPoint(0, child->height())).y());
    }
    return bottom;
}

} // namespace

class FullHeightScreensTest : public SignedInEmulatorTest
{
protected:
    void SetUp() override
    {
        SignedInEmulatorTest::SetUp();
        // A skip or fatal failure in the base setup only returns from that function, so it has to
        // be checked here before the emulator is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        // SetUp runs before each test, but a local static is initialised once per process, so the
        // screens are registered a single time.
        static const bool registered = [] {
            registerAppScreens();
            return true;
        }();
        Q_UNUSED(registered);
        signIn(kTeacher);
        bool done = false;
        // Both callbacks set the flag, so a failed request ends the wait too and the setup carries
        // on.
        ClassModel::getCurrentClassInfo([&](const QList<ClassModel> &) { done = true; },
                                        [&](const platform::Error &) { done = true; });
        ASSERT_SOON(done, kWait);
        platform::UserDefaults::standard().setString(QStringLiteral("classId"), QStringLiteral("1"));
        platform::UserDefaults::standard().setString(QStringLiteral("schoolId"), QStringLiteral("1"));
    }

    // Two tabs, the first a stack on a plain root, as the app's tab bar is.
    platform::NavigationController *showTabs()
    {
        m_window = std::make_unique<platform::PhoneWindow>();
        auto *root = new platform::ViewController;
        root->setTabBarItem(new platform::TabBarItem(QStringLiteral("校园"), {}, {}));
        auto *nav = new LQNavigationController(root);
        auto *other = new platform::ViewController;
        other->setTabBarItem(new platform::TabBarItem(QStringLiteral("我"), {}, {}));
        m_tabs = new platform::TabBarController;
        m_tabs->setViewControllers({nav, other});
        m_window->setRootViewController(m_tabs);
        m_window->makeKeyAndVisible();
        return nav;
    }

    platform::TabBarController *m_tabs = nullptr;
};

TEST_F(FullHeightScreensTest, ScreensThatHideTheTabBarReachTheWindowsBottom)
{
    auto *nav = showTabs();
    // The bar must show on the root first, or finding it hidden after a push would prove nothing.
    ASSERT_TRUE(m_tabs->findChild<platform::TabBar *>()->isVisible());
    const int windowBottom = m_window->height();
    int checked = 0;
    for (const auto &className : ScreenRegistry::registeredScreens()) {
        SCOPED_TRACE(className.toStdString());
        auto *screen = ScreenRegistry::make(className, {});
        if (!screen->hidesBottomBarWhenPushed()) {
            // This screen was never handed to the stack, so it is freed here.
            delete screen;
            continue;
        }
        const Row *row = rowOf(className);
        // An unlisted screen fails here but the loop goes on, so its content rect is still
        // measured and later screens are still tried.
        EXPECT_NE(row, nullptr) << "hides the tab bar but is not in the table";
        nav->pushViewController(screen, false);
        nav->finishTransition();
        ASSERT_SOON(screen->appearance() == platform::ViewController::Appearance::Appeared, kWait);
        // Delivers pending layout and resize events before any geometry is read.
        QApplication::processEvents();
        EXPECT_FALSE(m_tabs->findChild<platform::TabBar *>()->isVisible());
        // QRect's bottom is the last row inside it: a rect from 0 with height 800 has its bottom
        // at 799, hence the + 1.
        EXPECT_EQ(screen->mapTo(m_window.get(), screen->contentRect().bottomLeft()).y() + 1, windowBottom);
        if (row && !row->shortOnPurpose)
            EXPECT_EQ(contentBottom(screen), windowBottom);
        ++checked;
        // Each screen starts from the bare root, so the next push is again the one that has to
        // hide the bar.
        nav->popToRootViewController(false);
        nav->finishTransition();
        QApplication::processEvents();
    }
    // With no bar-hiding screen in the registry, the loop would otherwise pass without measuring
    // anything.
    EXPECT_GT(checked, 0);
}

// Every registered screen's back item, as the bar draws it: the title beside
// the arrow is of one size everywhere (the composers' was smaller).
TEST_F(FullHeightScreensTest, EveryScreensBackItemTitleIsDrawnAtOneSize)
{
    auto *nav = showTabs();
    QMap<int, QStringList> screensBySize;
    for (const auto &className : ScreenRegistry::registeredScreens()) {
        SCOPED_TRACE(className.toStdString());
        auto *screen = ScreenRegistry::make(className, {});
        nav->pushViewController(screen, false);
        nav->finishTransition();
        ASSERT_SOON(screen->appearance() == platform::ViewController::Appearance::Appeared, kWait);
        QApplication::processEvents();
        auto *item = screen->navigationItem()->leftBarButtonItem();
        // A screen with no left item, another kind of custom view or an empty title is left out of
        // the map rather than failed.
        auto *button = item ? qobject_cast<BarItemButton *>(item->customView()) : nullptr;
        // QFontInfo reports the font actually used for drawing, so the size is in pixels even
        // where the font was set in points.
        if (button && !button->text().isEmpty())
            screensBySize[QFontInfo(button->font()).pixelSize()].append(className);
        nav->popToRootViewController(false);
        nav->finishTransition();
        QApplication::processEvents();
    }
    ASSERT_FALSE(screensBySize.isEmpty());
    // The keys are distinct and ascending, so one screen at 14 makes the list {14, 16} and fails.
    // The lambda runs only on failure and names the screens under each size.
    EXPECT_EQ(screensBySize.keys(), QList<int>{16}) << [&] {
        QString sizes;
        for (auto it = screensBySize.cbegin(); it != screensBySize.cend(); ++it)
            sizes += QStringLiteral("%1 px: %2\n").arg(it.key()).arg(it.value().join(u' '));
        return sizes.toStdString();
    }();
}
