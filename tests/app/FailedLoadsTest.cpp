// Screens of every feature whose load the server refuses. A day or month
// stepped to by a tap says why and shows what was there before, never the new
// name over invented figures; a list says why, in a toast and in the list,
// whose empty prompt is for an answer without rows.
#include "attendance/AttendanceSystemService.h"
#include "attendance/LQMeAttendanceInfoViewController.h"
#include "attendance/LQMeVacationInfoViewController.h"
#include "attendance/LQMeVacationViewController.h"
#include "camera/CameraModel.h"
#include "camera/LQPlayingViewController.h"
#include "feed/LQTalkRemindsViewController.h"
#include "homework/LQGradeTaskViewController.h"
#include "homework/OCAssignmentService.h"
#include "live/LQClassMyViewController.h"
#include "live/LQLectureListViewController.h"
#include "live/stream/LQEducateLiveRadioViewController.h"
#include "menus/LQScheduleViewController.h"
#include "notices/ClassNoticeViewController.h"
#include "notices/LQGradeNoticeTViewController.h"
#include "notices/LQInformModel.h"
#include "notices/LQInformViewController.h"
#include "notices/LQSchoolMasterOrderViewController.h"
#include "attendance/DayAttendanceOverview.h"
#include "attendance/MonthCalendarScreen.h"
#include "menus/LQChildrenFoodViewController.h"
#include "menus/MenuSupport.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/RefreshControl.h"
#include "service/ClassModel.h"
#include "service/OCServiceStatusCode.h"
#include "service/UserModel.h"
#include "support/SignedInEmulatorTest.h"
#include "support/Wait.h"
#include "ui/ScreenRegistry.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <functional>

void registerAppScreens(); // src/main.cpp

namespace {

// In milliseconds, the unit QTest::qWaitFor takes. It is a ceiling and no delay: a wait ends as
// soon as its condition holds, so a generous value costs time only where the condition stays
// false.
constexpr int kWait = 10000;

// The text must match exactly. One matching toast among several is enough, and with no toast
// visible the answer is false.
bool toastShown(const QString &text)
{
    const auto huds = platform::ProgressHUD::visibleHUDs();
    return std::any_of(huds.begin(), huds.end(), [&](platform::ProgressHUD *hud) { return hud->labelText() == text; });
}

// Called before a refusal is provoked, so that a toast found afterwards belongs to that refusal
// and not to something earlier.
void hideToasts()
{
    for (auto *hud : platform::ProgressHUD::visibleHUDs())
        hud->hide(false);
}

// Climbs from the widget through its parents and answers false if it meets a toast or a refresh
// control on the way. A widget that is itself one of these is left out too. The loop also ends at
// a null parent and then answers true, so the caller must pass a descendant of the screen, as the
// findChildren loops here do.
bool insideOf(QWidget *widget, QWidget *screen)
{
    for (auto *w = widget; w && w != screen; w = w->parentWidget()) {
        if (qobject_cast<platform::ProgressHUD *>(w) || qobject_cast<platform::RefreshControl *>(w))
            return false;
    }
    return true;
}

// What the screen shows, as a teacher reads it: the texts of its visible
// widgets from top to bottom (toasts and pull-to-refresh aside).
QStringList shown(QWidget *screen)
{
    struct Item
    {
        // Upper left corner in the screen's own coordinates. Positions relative to different
        // parents could not be compared with each other.
        QPoint at;
        QString what;
    };
    QList<Item> items;
    for (auto *widget : screen->findChildren<QWidget *>()) {
        // isVisibleTo asks about visibility relative to the screen, so a widget under a hidden
        // container is left out whatever the state of the window above the screen.
        if (!widget->isVisibleTo(screen) || !insideOf(widget, screen))
            continue;
        QString what;
        // Only labels and push buttons, subclasses included, contribute text. Others leave the
        // string empty and are dropped below, as is a label without text.
        if (auto *label = qobject_cast<QLabel *>(widget))
            what = label->text();
        else if (auto *button = qobject_cast<QPushButton *>(widget))
            what = button->text();
        if (!what.isEmpty())
            items.append({widget->mapTo(screen, QPoint(0, 0)), what});
    }
    // findChildren follows the widget tree, not the layout, hence the sort by y and then by x.
    // Texts at (200,40), (10,40) and (10,20) come out as third, second, first. Being stable, the
    // sort keeps widgets at the same point in the order they were found.
    std::stable_sort(items.begin(), items.end(), [](const Item &a, const Item &b) {
        return a.at.y() != b.at.y() ? a.at.y() < b.at.y() : a.at.x() < b.at.x();
    });
    QStringList texts;
    for (const auto &item : items)
        texts.append(item.what);
    return texts;
}

// One case of the step test: who signs in, which screen opens with which arguments, and the two
// functions that let one loop drive day, month and menu screens alike.
struct Row
{
    const char *name;
    const char *phone;
    const char *className;
    // Handed to ScreenRegistry::make. The calendars of another teacher or of a pupil get an id and
    // a name here; the remaining rows pass nothing.
    QVariantMap arguments;
    QString action; // the step's request, refused
    // The control that steps back a day or a month.
    std::function<QWidget *(platform::ViewController *)> back;
    // A step's answer has arrived and the screen shows a day or month it has.
    std::function<bool(platform::ViewController *)> settled;
};

QWidget *dayBack(platform::ViewController *screen)
{
    return screen->findChild<QPushButton *>(QStringLiteral("choseUpDateBtn"));
}

// Needs a finished load and a non-empty rate. A day without figures therefore never counts as
// settled, which makes the test step back once more.
bool daySettled(platform::ViewController *screen)
{
    auto *overview = dynamic_cast<DayAttendanceOverview *>(screen);
    auto *rate = screen->findChild<QLabel *>(QStringLiteral("rateLabel"));
    // A weekend or holiday has no figures: that day is no day with lists.
    return overview && !overview->isLoadingDay() && rate && !rate->text().isEmpty();
}

// Null while the button is disabled, so a caller can poll this until a step is possible.
QWidget *monthBack(platform::ViewController *screen)
{
    auto *calendar = dynamic_cast<MonthCalendarScreen *>(screen);
    return calendar && calendar->previousBtn()->isEnabled() ? calendar->previousBtn() : nullptr;
}

// Settled when the number of records equals the number of days in the month of the calendar's
// date: with April as the date, 30 records are needed. An empty or partial set does not pass.
bool monthSettled(platform::ViewController *screen)
{
    auto *calendar = dynamic_cast<MonthCalendarScreen *>(screen);
    return calendar && calendar->schoolRecords().size() == MonthCalendarScreen::totaldaysInMonth(calendar->date());
}

QWidget *menuBack(platform::ViewController *screen)
{
    auto *menu = dynamic_cast<LQChildrenFoodViewController *>(screen);
    return menu ? menu->leftArrow() : nullptr;
}

// Asks only that no fetch is running. Unlike a day of attendance, a menu day without content
// counts as settled.
bool menuSettled(platform::ViewController *screen)
{
    auto *menu = dynamic_cast<LQChildrenFoodViewController *>(screen);
    return menu && !menu->isFetching();
}

} // namespace

// Fixture of both tests. It registers the screens once and prepares the stored defaults for each
// row's user; signing in, refusing requests and the window come from the base class.
class FailedLoadsTest : public SignedInEmulatorTest
{
protected:
    void SetUp() override
    {
        SignedInEmulatorTest::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it has to
        // be checked again here before going on.
        if (IsSkipped() || HasFatalFailure())
            return;
        // A static local is initialised once per process, so the second test does not register the
        // screens again.
        static const bool registered = [] {
            registerAppScreens();
            return true;
        }();
        Q_UNUSED(registered);
    }

    // Signed in with what the home screen stores: classes, class, school, menu scope.
    void signInAs(const QString &phone)
    {
        // A fatal assertion inside a called function leaves only that function. This wrapper, here
        // and around signInAs in the tests, makes the caller stop too.
        ASSERT_NO_FATAL_FAILURE(signIn(phone));
        bool done = false;
        // Success and error both set the flag: the wait is for an answer of either kind. The
        // callbacks hold the local flag by reference, so the wait belongs in this function.
        ClassModel::getCurrentClassInfo([&](const QList<ClassModel> &) { done = true; },
                                        [&](const platform::Error &) { done = true; });
        ASSERT_SOON(done, kWait);
        bool userDone = false;
        UserModel::getCurrentUserInfo([&](const UserModel &) { userDone = true; },
                                      [&](const platform::Error &) { userDone = true; });
        ASSERT_SOON(userDone, kWait);
        auto &defaults = platform::UserDefaults::standard();
        // Written after both answers have arrived, so that nothing stored while handling them
        // replaces these values.
        defaults.setString(QStringLiteral("classId"), QStringLiteral("1"));
        defaults.setString(QStringLiteral("schoolId"), QStringLiteral("1"));
        defaults.setString(MenuSupport::kSchoolIdKey, QStringLiteral("1"));
        defaults.setString(MenuSupport::kClassIdKey, QStringLiteral("1"));
        defaults.setString(MenuSupport::kRecipeTypeKey, QStringLiteral("SCHOOL"));
    }
};

// Each row signs in, opens its screen, steps back until there are figures, and records the visible
// texts. The next step back is then refused, and the same texts must return along with a toast
// giving the reason.
TEST_F(FailedLoadsTest, ARefusedStepShowsWhatWasThereBeforeAndSaysWhy)
{
    const QString monthAction = QStringLiteral("schoolRecord_findAttendancesByTeacherIdAndDate.action");
    const Row rows[] = {
        {"宝宝考勤, a day back", "13800000001", "BabyAttendanceViewController", {},
         AttendanceSystemService::kClassDayAction, dayBack, daySettled},
        {"教师考勤, a day back", "13800000000", "TeacherAttendanceViewController", {},
         AttendanceSystemService::kSchoolTeachersDayAction, dayBack, daySettled},
        {"宝宝食谱, a day back", "13800000001", "LQChildrenFoodViewController", {},
         QStringLiteral("cycleRecipesRel_findByClOrScIdAndDate.action"), menuBack, menuSettled},
        {"the own calendar, a month back", "13800000001", "LQMeAttendanceStatiscisViewController", {}, monthAction,
         monthBack, monthSettled},
        {"a teacher's calendar, a month back", "13800000000", "TeacherCalenderAttendanceViewController",
         {{QStringLiteral("teacherId"), QStringLiteral("2")}, {QStringLiteral("teacherName"), QStringLiteral("陈晓燕")}},
         monthAction, monthBack, monthSettled},
        {"a pupil's calendar, a month back", "13800000001", "BabyCalenderAttendanceViewController",
         {{QStringLiteral("studentId"), QStringLiteral("3")}, {QStringLiteral("studentName"), QStringLiteral("张浩宇")}},
         QStringLiteral("schoolRecord_findAttendancesByStudentIdAndDate.action"), monthBack, monthSettled},
    };
    // The expected text is looked up for -1, the same status that is injected below, so the test
    // does not repeat the wording.
    const auto refusal = OCServiceStatusCode::descriptionWithCode(-1);
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(signInAs(QString::fromUtf8(row.phone)));
        auto *screen = ScreenRegistry::make(QString::fromUtf8(row.className), row.arguments);
        show(screen);
        // Back to a day the server has figures for (today may be a weekend).
        for (int i = 0; i < 5 && !QTest::qWaitFor([&] { return row.settled(screen); }, kWait); ++i) {
            // Reached only when the wait has timed out. For an attendance screen opened on a
            // Sunday without figures, the first click leads to Saturday, the second to Friday, and
            // the third wait succeeds.
            auto *back = row.back(screen);
            ASSERT_NE(back, nullptr);
            QTest::mouseClick(back, Qt::LeftButton, {}, back->rect().center());
        }
        // After a fifth click the loop ends without waiting again; this gives that last step its
        // time, and fails the test if no day settled.
        ASSERT_SOON(row.settled(screen), kWait);
        QApplication::processEvents();
        hideToasts();
        const auto before = shown(screen);

        // Taken before the click, because the screen has already requested this action while
        // opening. With 2 answered so far, the wait below needs a third.
        const int answered = takenIn(row.action);
        injectStatus(row.action, -1);
        QWidget *back = nullptr;
        ASSERT_SOON((back = row.back(screen)) != nullptr, kWait);
        QTest::mouseClick(back, Qt::LeftButton, {}, back->rect().center());
        // Both halves are needed. The screen is still settled right after the click, so that alone
        // could pass before the refusal arrives; the count alone does not tell that the screen has
        // finished with it.
        ASSERT_SOON(takenIn(row.action) > answered && row.settled(screen), kWait);
        EXPECT_TRUE(toastShown(refusal));
        // Takes a fresh snapshot at each try, since the old texts may return a moment after the
        // toast. The whole list is compared, so a new date above the old figures fails as well.
        EXPECT_SOON(shown(screen) == before, 3000)
            << "before: " << before.join(u'|').toStdString() << "\nafter: " << shown(screen).join(u'|').toStdString();
        // Ends this row's window before the next row signs in; the screen pointer is not used past
        // this point.
        m_window.reset();
    }
}

namespace {

// A visible text of the screen outside its toasts.
bool screenSays(QWidget *screen, const QString &text)
{
    // Toasts are excluded because they carry the same refusal text; without that, the toast alone
    // would satisfy the check on the list.
    for (auto *label : screen->findChildren<QLabel *>()) {
        if (label->isVisibleTo(screen) && insideOf(label, screen) && label->text() == text)
            return true;
    }
    return false;
}

// One case of the list test. The screen is built by a function instead of by name, which leaves
// room for setup before it is shown, as the reminders row needs.
struct ListRow
{
    const char *name;
    const char *phone;
    std::function<platform::ViewController *()> make;
    QString action; // the list's first request, refused
    QString emptyPrompt; // the list's text for an answer without rows
    // Decides both where the refusal is injected and whose requests are counted. It comes last
    // with a default, so rows for the main server leave it out.
    bool live = false; // asked of the live server
};

} // namespace

// Here the very first load is refused, so the refusal is in place before the screen exists and
// there is no earlier content to return to.
TEST_F(FailedLoadsTest, ARefusedListSaysWhyAndNeverThatItIsEmpty)
{
    const ListRow rows[] = {
        {"the class circle's reminders", "13800000001",
         [] {
             auto *screen = new LQTalkRemindsViewController;
             screen->setIsForList(true);
             return screen;
         },
         LQTalkRemindsViewController::kListAction, LQTalkRemindsViewController::kEmptyText},
        {"the system notices", "13800000001", [] { return new LQInformViewController; }, LQInformModel::kAction,
         QStringLiteral("暂时还没有系统通知哦")},
        {"the teacher's school affairs", "13800000001", [] { return new ClassNoticeViewController; },
         QStringLiteral("schoolAffair_getNotKnowSchoolAffairs.action"), QStringLiteral("暂时没有未知晓的校务通知哦")},
        {"the director's school affairs", "13800000000", [] { return new LQSchoolMasterOrderViewController; },
         QStringLiteral("schoolAffair_findSchoolAffairs.action"), QStringLiteral("暂时没有校务通知哦")},
        {"the class notices", "13800000001", [] { return new LQGradeNoticeTViewController; },
         QStringLiteral("notice_findTeacherNoticeByClassId.action"), LQGradeNoticeTViewController::kPlaceholder},
        {"the class homework", "13800000001", [] { return new LQGradeTaskViewController; },
         OCAssignmentService::kListAction, LQGradeTaskViewController::kEmpty},
        {"the week's course plan", "13800000001", [] { return new LQScheduleViewController; },
         QStringLiteral("courseRel_findByClassId.action"), LQScheduleViewController::kEmptyPrompt},
        {"the day's menu", "13800000001", [] { return new LQChildrenFoodViewController; },
         QStringLiteral("cycleRecipesRel_findByClOrScIdAndDate.action"), LQChildrenFoodViewController::kEmptyText},
        {"the own leave history", "13800000001", [] { return new LQMeVacationInfoViewController; },
         LQMeVacationInfoViewController::kAction, QStringLiteral("暂时还没有请假记录哦")},
        {"the own records of a day", "13800000001", [] { return new LQMeAttendanceInfoViewController; },
         LQMeAttendanceInfoViewController::kAction, QStringLiteral("暂时还没有考勤信息哦")},
        {"the own leave of a day", "13800000001", [] { return new LQMeVacationViewController; },
         LQMeVacationViewController::kAction, QStringLiteral("暂时还没有考勤信息哦")},
        {"the cameras", "13800000001", [] { return new LQPlayingViewController; }, CameraModel::kListAction,
         QStringLiteral("暂无可观看的摄像头")},
        {"the live lessons", "13800000001", [] { return new LQEducateLiveRadioViewController; },
         LQEducateLiveRadioViewController::kListAction, QStringLiteral("暂时还没有直播信息哦"), true},
        {"the open lessons", "13800000001", [] { return new LQClassPublicViewController; },
         QStringLiteral("sdLive_findAllLive.action"), QStringLiteral("暂时还没有公开课哦"), true},
        {"the lesson reviews", "13800000001", [] { return new LQClassReviewViewController; },
         QStringLiteral("sdLive_findByEndState.action"), QStringLiteral("暂时还没有课程回顾哦"), true},
        {"the recorded lessons", "13800000001", [] { return new LQClassBunchViewController; },
         QStringLiteral("sdRecord_findByState.action"), QStringLiteral("暂时还没有视频点播哦"), true},
        {"my lessons", "13800000001", [] { return new LQClassMyViewController; }, LQClassMyViewController::kLiveAction,
         QStringLiteral("暂时没有数据哦"), true},
    };
    const auto refusal = OCServiceStatusCode::descriptionWithCode(-1);
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(signInAs(QString::fromUtf8(row.phone)));
        hideToasts();
        if (row.live)
            ASSERT_TRUE(emulator().injectLive(row.action, QStringLiteral("status"), -1));
        else
            injectStatus(row.action, -1);
        // Counted after signing in, whose own requests must not pass for the list's, and before
        // the screen is made, so a load begun in its constructor is counted too.
        const auto served = emulator().servedRequests(row.live ? QStringLiteral("live") : QStringLiteral("main")).size();
        auto *screen = row.make();
        show(screen);
        // The count covers every request to that server, not just this action; the toast is what
        // ties the wait to the refusal.
        ASSERT_SOON(emulator().servedRequests(row.live ? QStringLiteral("live") : QStringLiteral("main")).size() > served
                        && toastShown(refusal),
                    kWait);
        QApplication::processEvents();
        // Checked as a pair, since a list could show the reason and its empty prompt together. As
        // EXPECT checks they let the remaining rows run after a failure, while an ASSERT ends the
        // whole test.
        EXPECT_TRUE(screenSays(screen, refusal)) << "the list itself says why";
        EXPECT_FALSE(screenSays(screen, row.emptyPrompt)) << "a refusal is no empty answer";
        m_window.reset();
    }
}
