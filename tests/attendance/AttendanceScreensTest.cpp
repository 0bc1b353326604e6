/*
 * Drives the attendance screens as a teacher or director would, against an emulated school server,
 * and checks what the screens hold and show afterwards. A test signs in, prepares rows with sql(),
 * shows a screen, waits with ASSERT_SOON for the reply to land, then taps and waits again.
 * Failures are staged either by injecting a status for an action or by routing the main server
 * through a TcpProxy that can cut the line or hold replies back. The helpers use fatal assertions,
 * which leave only the helper itself, so callers that must stop wrap them in
 * ASSERT_NO_FATAL_FAILURE. Many waits use the loaded list's size or isLoadingDay() as the sign
 * that a reply has arrived, so those must be awaited before rows are read.
 */
#include "AttendanceFixture.h"

#include "attendance/AttendanceSystemService.h"
#include "attendance/BabyAttendanceViewController.h"
#include "attendance/BabyCalenderAttendanceViewController.h"
#include "attendance/MonthAttendanceViewController.h"
#include "attendance/LQCheckInfoViewController.h"
#include "attendance/LQCheckVacaViewController.h"
#include "attendance/LQMeAttendanceInfoViewController.h"
#include "attendance/LQMeVacationInfoViewController.h"
#include "attendance/LQMeVacationViewController.h"
#include "attendance/LQMeAskVacationViewController.h"
#include "attendance/LQMeAttendanceStatiscisViewController.h"
#include "attendance/LQMeAttendanceViewController.h"
#include "attendance/TeacherApplicationRecordViewController.h"
#include "attendance/TeacherAttendanceViewController.h"
#include "attendance/ApplicationsCell.h"
#include "attendance/LQCheckStatisticsCollectionViewCell.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewCell.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/RefreshFooter.h"
#include "platform/ui/RefreshHeader.h"
#include "service/OCServiceStatusCode.h"
#include "service/Preference.h"
#include "service/ServiceConfig.h"
#include "support/TcpProxy.h"
#include "support/TextInk.h"
#include "ui/PopView.h"

#include <QApplication>
#include "platform/ui/DatePicker.h"
#include "platform/ui/PickerWheel.h"
#include <QFocusEvent>
#include <QJsonArray>
#include <QJsonObject>
#include <QInputMethodEvent>
#include <QLabel>
#include <QListWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSet>
#include <QTextEdit>

namespace {

using AttendanceScreensTest = AttendanceFixture;

void tap(QWidget *widget)
{
    // QTest delivers the click straight to the widget it is given, hidden or not, so visibility
    // has to be asserted here for the tap to mean something.
    ASSERT_NE(widget, nullptr);
    ASSERT_TRUE(widget->isVisible()) << widget->objectName().toStdString();
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// Pressed and released where the finger lands: on the list itself.
void tapAt(QWidget *view, const QPoint &point)
{
    QTest::mousePress(view, Qt::LeftButton, {}, point);
    QTest::mouseRelease(view, Qt::LeftButton, {}, point);
}

void tapRow(platform::TableView *table, const platform::IndexPath &path)
{
    // A row has a cell to ask for only while it is near the visible part, so it is scrolled in
    // first, and without animation because the cell is looked up on the next line.
    table->scrollToRowAtIndexPath(path, platform::TableViewScrollPosition::Middle, false);
    auto *cell = table->cellForRowAtIndexPath(path);
    ASSERT_NE(cell, nullptr);
    tapAt(table, cell->mapTo(table, cell->rect().center()));
}

// Turns the wheel to `row` and taps it, as a teacher picks.
void turnWheel(QListWidget *wheel, int row)
{
    ASSERT_TRUE(wheel->isVisible());
    ASSERT_LT(row, wheel->count());
    auto *item = wheel->item(row);
    // visualItemRect() answers in viewport coordinates, so a row that is not scrolled into view
    // would put the click outside the wheel. The final assertion proves that the click chose the
    // intended row and not a neighbour.
    wheel->scrollToItem(item, QAbstractItemView::PositionAtCenter);
    QTest::mouseClick(wheel->viewport(), Qt::LeftButton, {}, wheel->visualItemRect(item).center());
    ASSERT_EQ(wheel->currentRow(), row);
}

// The day header's control `name`, as the table shows it now.
QPushButton *dayHeaderButton(DayAttendanceOverview *overview, const QString &name)
{
    // Searches by object name on every call and returns null when there is no such button. A
    // pointer kept from before a reload might belong to a header that is gone.
    return overview->findChild<QPushButton *>(name);
}

void tapDayHeader(DayAttendanceOverview *overview, const QString &name)
{
    ASSERT_NO_FATAL_FAILURE(tap(dayHeaderButton(overview, name)));
}

// "签到" beside the absent pupil in row `row`.
void tapSignIn(DayAttendanceOverview *overview, int row)
{
    auto *table = overview->tableView();
    // Section 1 holds the absent pupils in the order of unAttendanceStudentModelArray(), so an
    // index into that list serves as the row. Section 0 is where the leave requests stand.
    const platform::IndexPath path{1, row};
    table->scrollToRowAtIndexPath(path, platform::TableViewScrollPosition::Middle, false);
    auto *cell = table->cellForRowAtIndexPath(path);
    ASSERT_NE(cell, nullptr);
    auto *button = qobject_cast<QPushButton *>(cell->accessoryView());
    ASSERT_NE(button, nullptr);
    // The button is disabled for a while after a sign-in attempt; a caller trying again has to
    // wait for it to be enabled first.
    ASSERT_TRUE(button->isEnabled());
    ASSERT_NO_FATAL_FAILURE(tap(button));
}

// The class name in the bar, which opens the class popover.
void tapClassTitle(platform::ViewController *screen)
{
    auto *titleView = screen->navigationItem()->titleView();
    ASSERT_NE(titleView, nullptr);
    QLabel *name = nullptr;
    // The last label with text wins, which passes over empty ones. If none has text, name stays
    // null and tap() reports it.
    for (auto *label : titleView->findChildren<QLabel *>()) {
        if (!label->text().isEmpty())
            name = label;
    }
    ASSERT_NO_FATAL_FAILURE(tap(name));
}

bool reachable(QPushButton *button, QWidget *page)
{
    // Visible, and inside the laid-out page (not below its end).
    const auto where = button->mapTo(page, QPoint(0, 0));
    // isVisibleTo() asks whether the button would show if the page did, so the page itself may be
    // scrolled or covered. Then the lower edge counts: a button 40 high at y 380 ends at 420 and
    // is out of reach on a page 400 high.
    return button->isVisibleTo(page) && where.y() >= 0 && where.y() + button->height() <= page->height();
}

} // namespace

TEST_F(AttendanceScreensTest, OwnHomeShowsRecordRateAndLeaveAndKeepsTheLeaveButtonOnARefusal)
{
    // Two passes over the same screen follow: one with all replies good, one where the record
    // request is refused, which must not take the leave button off the page.
    signIn(kTeacher);
    // A clock-in on every weekday of the month so far: the month's rate is
    // more than the "0%" the screen starts with.
    for (QDate day(QDate::currentDate().year(), QDate::currentDate().month(), 1); day <= QDate::currentDate();
         day = day.addDays(1)) {
        // dayOfWeek() is 6 for Saturday and 7 for Sunday, so the weekend is left out.
        if (day.dayOfWeek() > 5)
            continue;
        const auto text = day.toString(QStringLiteral("yyyy-MM-dd"));
        // NOT EXISTS keeps days that already have a record as they are, so running the test again
        // against the same data adds no second clock-in. Each '%1' is filled by the single arg()
        // call.
        ASSERT_NO_FATAL_FAILURE(sql(QStringLiteral("INSERT INTO attendance_records(kind, person_id, day, record_time, type, "
                                                   "machine_type) SELECT 'T', 2, '%1', '%1 08:00:00', '1', 'TALVERN' "
                                                   "WHERE NOT EXISTS (SELECT 1 FROM attendance_records WHERE kind = 'T' "
                                                   "AND person_id = 2 AND day = '%1')")
                                        .arg(text)));
    }
    // The expected rate comes from the server itself, which spares the test from repeating the
    // calculation. When the month opens on a weekend there may be no school day yet; the rate is
    // then "0%", the same as the screen's starting text, and a match would prove nothing.
    const auto rate = post(LQMeAttendanceViewController::kRateAction, {}).value(QStringLiteral("rate")).toString();
    if (rate == QStringLiteral("0%"))
        GTEST_SKIP() << "no school day yet this month";
    {
        auto *home = new LQMeAttendanceViewController;
        show(home);
        // The page fills from several replies, so a leave height above zero and the rate text are
        // awaited separately before the labels are read.
        ASSERT_SOON(home->vacationHeight() > 0, 8000);
        ASSERT_SOON(home->cornerL()->text() == rate, 5000);
        EXPECT_EQ(home->percentL()->text(), QStringLiteral("本月至今出勤率") + rate);
        // The demo teacher has machine records and a decided leave request.
        EXPECT_EQ(home->titleL()->text(), QStringLiteral("拍照"));
        EXPECT_GT(home->checkHeight(), 200);
        EXPECT_TRUE(home->statsL()->text() == QStringLiteral("同意") || home->statsL()->text() == QStringLiteral("不同意"));
        EXPECT_TRUE(home->custodianL()->text().startsWith(QStringLiteral("审批人: ")));
        EXPECT_TRUE(home->percentL()->text().startsWith(QStringLiteral("本月至今出勤率")));
        EXPECT_TRUE(reachable(home->pleaseBtn(), home->headerView()));
    }

    // "没有考勤记录" on the first reply: the page still offers "我要请假" (it used to lie outside the page).
    injectStatus(LQMeAttendanceViewController::kRecordAction, -150);
    auto *home = new LQMeAttendanceViewController;
    auto *nav = show(home);
    ASSERT_SOON(home->vacationHeight() > 0, 8000);
    // The record part folds to nothing while the leave part keeps its 121, which is what the
    // page's length has to allow for if the button is to stay inside it.
    EXPECT_EQ(home->checkHeight(), 0);
    EXPECT_EQ(home->vacationHeight(), 121);
    ASSERT_TRUE(reachable(home->pleaseBtn(), home->headerView()));
    home->pleaseBtn()->click();
    // Ends the push animation at once so that the top controller can be checked without waiting.
    nav->finishTransition();
    EXPECT_NE(qobject_cast<LQMeAskVacationViewController *>(nav->topViewController()), nullptr);
}

TEST_F(AttendanceScreensTest, MonthCalendarStaysOnTheCurrentMonthAfterSteppingOnTheThirtiethAndFirst)
{
    signIn(kTeacher);
    // 30 March 2026: one month back is 28 February, forward again 28 March.
    const QDateTime now(QDate(2026, 3, 30), QTime(10, 0), DateClock::timeZone());
    // The lambda holds its own copy of the time, so the clock keeps working when it is asked after
    // this scope has ended.
    DateClock::setNow([now] { return now; });
    auto *calendar = new LQMeAttendanceStatiscisViewController;
    auto *nav = show(calendar);
    // There is one record per day of the month, so 31 records stand for March here and 28 for
    // February.
    ASSERT_SOON(calendar->schoolRecords().size() == 31, 8000);
    EXPECT_EQ(calendar->monthLabel()->text(), QStringLiteral("2026-03"));
    EXPECT_EQ(MonthCalendarScreen::firstWeekdayInThisMonth(calendar->date()), 0); // 1 March 2026 is a Sunday

    ASSERT_NO_FATAL_FAILURE(tap(calendar->previousBtn()));
    EXPECT_EQ(calendar->monthLabel()->text(), QStringLiteral("2026-02"));
    // This date is what the screen sends to the server, and it names the whole month by its last
    // day. Stepping from the 30th must give February, though February has no 30th.
    EXPECT_EQ(MonthCalendarScreen::requestDate(calendar->date()), QStringLiteral("2026-02-28"));
    EXPECT_FALSE(calendar->previousBtn()->isEnabled()); // locked for a second
    ASSERT_SOON(calendar->schoolRecords().size() == 28, 8000);
    EXPECT_TRUE(calendar->isSelectable(27)); // a past month: every day
    // Both arrows are locked for a moment after a step, so every further step in this test first
    // waits for its button.
    ASSERT_SOON(calendar->nextBtn()->isEnabled(), 3000);

    ASSERT_NO_FATAL_FAILURE(tap(calendar->nextBtn()));
    EXPECT_EQ(calendar->monthLabel()->text(), QStringLiteral("2026-03"));
    ASSERT_SOON(calendar->schoolRecords().size() == 31, 8000);
    EXPECT_TRUE(calendar->isCurrentMonth());
    // Indexes count from zero, and because 1 March 2026 is a Sunday there are no blank cells
    // before it: index 29 is the 30th and index 30 the 31st.
    EXPECT_EQ(calendar->lookOf(29), MonthCalendarScreen::DayLook::Today); // the 30th
    EXPECT_TRUE(calendar->isSelectable(29));
    EXPECT_FALSE(calendar->isSelectable(30)); // the 31st is still ahead

    ASSERT_SOON(calendar->nextBtn()->isEnabled(), 3000);
    ASSERT_NO_FATAL_FAILURE(tap(calendar->nextBtn())); // a future month: nothing selectable
    ASSERT_SOON(calendar->monthLabel()->text() == QStringLiteral("2026-04"), 3000);
    // Index 5 lies in the first days of April, which the fixed clock of 30 March has not reached.
    EXPECT_FALSE(calendar->isSelectable(5));

    // Back to March; a tap on Sunday the 1st tells the weekend.
    ASSERT_SOON(calendar->previousBtn()->isEnabled(), 3000);
    ASSERT_NO_FATAL_FAILURE(tap(calendar->previousBtn()));
    ASSERT_SOON(calendar->schoolRecords().size() == 31, 8000);
    auto *grid = calendar->collectionView();
    // With no offset in this month, cell 0 is the 1st itself.
    auto *first = grid->cellForItemAtIndexPath(platform::IndexPath{0, 0});
    ASSERT_NE(first, nullptr);
    tapAt(grid, first->mapTo(grid, first->rect().center()));
    EXPECT_TRUE(toastShown(QStringLiteral("2026-03-01 周末休息!")));
    // A weekend day only tells its toast; no day screen may be pushed over the calendar.
    EXPECT_EQ(nav->topViewController(), calendar);
}

// A step whose month never arrives, refused or cut off: the calendar never
// shows March's codes under another month's name, while waiting or after.
TEST_F(AttendanceScreensTest, MonthCalendarStepsBackToTheMonthItHasWhenTheNewMonthFails)
{
    signIn(kTeacher);
    // 30 March 2026; 1 February and 1 March 2026 are both Sundays, so March's
    // first entry fits February's first cell.
    const QDateTime now(QDate(2026, 3, 30), QTime(10, 0), DateClock::timeZone());
    DateClock::setNow([now] { return now; });
    TcpProxy proxy(emulator().port(QStringLiteral("main")));
    ASSERT_TRUE(proxy.start());
    // The base address is changed before the calendar exists, so its first request already runs
    // through the proxy and a later cut affects it.
    ServiceConfig::setMainBase(QStringLiteral("http://127.0.0.1:%1/OrbitCampus").arg(proxy.port()));
    auto *calendar = new LQMeAttendanceStatiscisViewController;
    show(calendar);
    ASSERT_SOON(calendar->schoolRecords().size() == 31, 8000);
    auto *grid = calendar->collectionView();
    // The same cell is tapped under both months. The weekend toast names the date, which reveals
    // what month the calendar takes the cell to belong to.
    const auto tapFirstDay = [&] {
        auto *first = grid->cellForItemAtIndexPath(platform::IndexPath{0, 0});
        ASSERT_NE(first, nullptr);
        tapAt(grid, first->mapTo(grid, first->rect().center()));
    };
    const auto marchToast = QStringLiteral("2026-03-01 周末休息!");
    // Hides without animation, so a toast left from the round before cannot satisfy the next check
    // or spoil a check that a toast is absent.
    const auto clearToasts = [] {
        for (auto *hud : platform::ProgressHUD::visibleHUDs())
            hud->hide(false);
    };

    for (const bool refused : {true, false}) {
        SCOPED_TRACE(refused ? "refused" : "cut off");
        clearToasts();
        // The first round gets an answer with an error status; the second gets no answer at all.
        // The two reach the screen as different errors and show different messages, but must end
        // in the same state.
        if (refused)
            injectStatus(QStringLiteral("schoolRecord_findAttendancesByTeacherIdAndDate.action"), -1);
        else
            proxy.cut();
        ASSERT_SOON(calendar->previousBtn()->isEnabled(), 3000);
        ASSERT_NO_FATAL_FAILURE(tap(calendar->previousBtn()));
        // The title changes at once, before any reply, and that is the gap in which old records
        // could be shown under the new name.
        EXPECT_EQ(calendar->monthLabel()->text(), QStringLiteral("2026-02"));
        // While February loads, its first day is not March's first day.
        ASSERT_NO_FATAL_FAILURE(tapFirstDay());
        EXPECT_FALSE(toastShown(marchToast));
        // The failure is told and the calendar is back on the month it has.
        ASSERT_SOON(calendar->monthLabel()->text() == QStringLiteral("2026-03"), 8000);
        EXPECT_TRUE(toastShown(refused ? OCServiceStatusCode::descriptionWithCode(-1)
                                       : QStringLiteral("当前网络不可用，请检查网络设置")));
        // The March records are still there after the failure, so going back needs no new request.
        EXPECT_EQ(calendar->schoolRecords().size(), 31);
        EXPECT_TRUE(calendar->isCurrentMonth());
        clearToasts();
        ASSERT_NO_FATAL_FAILURE(tapFirstDay());
        EXPECT_TRUE(toastShown(marchToast));
        // Undoes the cut so that the last step below can load February. After the refused round
        // there is nothing to undo.
        proxy.resume();
    }

    // A month that does arrive is shown as before.
    clearToasts();
    ASSERT_SOON(calendar->previousBtn()->isEnabled(), 3000);
    ASSERT_NO_FATAL_FAILURE(tap(calendar->previousBtn()));
    // This step has no staged failure; it shows that falling back twice has not left the calendar
    // stuck on March.
    ASSERT_SOON(calendar->schoolRecords().size() == 28, 8000);
    EXPECT_EQ(calendar->monthLabel()->text(), QStringLiteral("2026-02"));
    ASSERT_NO_FATAL_FAILURE(tapFirstDay());
    EXPECT_TRUE(toastShown(QStringLiteral("2026-02-01 周末休息!")));
}

namespace {

// What the grid shows, day by day: "day:code", the code read from the cell
// and its icon checked to be that code's picture.
QStringList shownCodes(MonthCalendarScreen *calendar)
{
    QStringList days;
    auto *grid = calendar->collectionView();
    // The days begin after the blank cells of the first week. February 2026 starts on a Sunday, so
    // its items run from 0 to 27; April 2026 starts on a Wednesday, so its items run from 3 to 32.
    const int offset = MonthCalendarScreen::firstWeekdayInThisMonth(calendar->date());
    const int count = offset + MonthCalendarScreen::totaldaysInMonth(calendar->date());
    for (int item = offset; item < count; ++item) {
        auto *cell = dynamic_cast<LQCheckStatisticsCollectionViewCell *>(
            grid->cellForItemAtIndexPath(platform::IndexPath{0, item}));
        // A missing cell becomes an entry of its own, so the list comparison fails with a readable
        // text and no null pointer is followed.
        if (!cell) {
            days.append(QStringLiteral("no cell %1").arg(item));
            continue;
        }
        const auto code = cell->statiscsModel().attendanceType;
        const auto icon = LQCheckStatisticsCollectionViewCell::iconName(code);
        const auto drawn = cell->statusImgView()->image();
        // A code without an icon name must leave the image empty; otherwise a picture left in a
        // reused cell would go unnoticed. An entry with the right picture is just day and code,
        // and a day without a code reads "12:".
        const bool iconRight = icon.isEmpty() ? drawn.isNull() : drawn == platform::imageNamed(icon);
        days.append(QStringLiteral("%1:%2%3").arg(cell->dateLabel()->text(), code,
                                                   iconRight ? QString() : QStringLiteral(" (wrong icon)")));
    }
    return days;
}

// Builds the list that shownCodes() returns for a month whose cells carry neither code nor
// picture; for 3 days it is "1:", "2:", "3:".
QStringList codesOfNoDay(int days)
{
    QStringList none;
    for (int day = 1; day <= days; ++day)
        none.append(QStringLiteral("%1:").arg(day));
    return none;
}

} // namespace

// The grid's cells carry the codes of the month named above them: the
// server's codes once the month came, none while a stepped-to month loads.
TEST_F(AttendanceScreensTest, MonthCalendarCellsShowTheCodesOfTheMonthNamed)
{
    signIn(kTeacher);
    const QDateTime now(QDate(2026, 3, 30), QTime(10, 0), DateClock::timeZone());
    DateClock::setNow([now] { return now; });
    // The server's codes of the month ending on `lastDay`, in the grid's form.
    const auto serverCodes = [](const QString &lastDay) {
        QStringList days;
        const auto reply = post(QStringLiteral("schoolRecord_findAttendancesByTeacherIdAndDate.action"),
                                {{QStringLiteral("attendanceDate"), lastDay}});
        int day = 0;
        for (const auto &value : reply.value(QStringLiteral("schoolRecords")).toArray())
            days.append(QStringLiteral("%1:%2").arg(++day).arg(value.toObject().value(QStringLiteral("attendanceType")).toString()));
        return days;
    };
    const auto march = serverCodes(QStringLiteral("2026-03-31"));
    const auto february = serverCodes(QStringLiteral("2026-02-28"));
    ASSERT_EQ(march.size(), 31);
    ASSERT_EQ(february.size(), 28);
    // If March had no codes, the later check for leftovers under February would pass whatever the
    // grid did.
    ASSERT_NE(march, codesOfNoDay(31)) << "a month with codes to show";

    auto *calendar = new LQMeAttendanceStatiscisViewController;
    show(calendar);
    ASSERT_SOON(calendar->schoolRecords().size() == 31, 8000);
    // The records can be in place before the cells are, so the grid is polled until it agrees and
    // its content is printed if it never does.
    ASSERT_SOON(shownCodes(calendar) == march, 3000) << shownCodes(calendar).join(u' ').toStdString();

    // Three seconds of delay keep February on its way while the cells are read. It is set only
    // now, after the direct requests and the loading of March, so that those are not held up.
    ASSERT_TRUE(emulator().injectDelay(QStringLiteral("schoolRecord_findAttendancesByTeacherIdAndDate.action"), 3000));
    ASSERT_SOON(calendar->previousBtn()->isEnabled(), 3000);
    ASSERT_NO_FATAL_FAILURE(tap(calendar->previousBtn()));
    // Lets the grid carry out a reload that was only queued by the tap, without waiting for the
    // reply.
    QApplication::processEvents();
    ASSERT_EQ(calendar->monthLabel()->text(), QStringLiteral("2026-02"));
    EXPECT_EQ(shownCodes(calendar), codesOfNoDay(28)) << "March's codes under February";
    ASSERT_SOON(calendar->schoolRecords().size() == 28, 8000);
    ASSERT_SOON(shownCodes(calendar) == february, 3000) << shownCodes(calendar).join(u' ').toStdString();
}

TEST_F(AttendanceScreensTest, ClassDayRetroactiveSignInMovesThePupilAndARefusedDayChangesNothing)
{
    signIn(kTeacher);
    // Gives the school day to use and the number of single-day steps from today that lead to it.
    const auto [day, back] = lastSchoolDay();
    const auto dayText = day.toString(QStringLiteral("yyyy-MM-dd"));
    // Pupil 3 has no record that day, so the class has someone to sign in.
    sql(QStringLiteral("DELETE FROM attendance_records WHERE kind = 'S' AND person_id = 3 AND day = '%1'").arg(dayText));

    auto *overview = new BabyAttendanceViewController;
    show(overview);
    ASSERT_SOON(!overview->isLoadingDay(), 8000); // today may be a weekend: the lists may be empty
    EXPECT_EQ(overview->choseDate(), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    // The screen opens on today, so a step forward has to be refused with a toast and leave the
    // day count at 0.
    ASSERT_NO_FATAL_FAILURE(tapDayHeader(overview, QStringLiteral("choseDownBtn"))); // no tomorrow
    EXPECT_TRUE(toastShown(DayAttendanceOverview::kNoTomorrow));
    EXPECT_EQ(overview->daysbeforeToday(), 0);
    for (int i = 0; i < back; ++i) {
        ASSERT_NO_FATAL_FAILURE(tapDayHeader(overview, QStringLiteral("choseUpDateBtn")));
        // Each step is awaited with its own date, because isLoadingDay() alone could still be
        // false from the day before.
        ASSERT_SOON(!overview->isLoadingDay() && overview->choseDate() == QDate::currentDate().addDays(-(i + 1)).toString(QStringLiteral("yyyy-MM-dd")), 8000);
    }
    ASSERT_SOON(!overview->isLoadingDay(), 8000);
    ASSERT_EQ(overview->choseDate(), dayText);
    ASSERT_SOON(overview->allStudentModelArray().size() == 8, 8000);
    const auto absent = overview->unAttendanceStudentModelArray();
    const auto present = overview->attendanceStudentModelArray();
    // The row is found by the pupil's id and not assumed, because the order and number of the
    // absent depend on the data. Both lists are copies taken before the sign-in, for comparing
    // sizes later.
    qsizetype index = -1;
    for (qsizetype i = 0; i < absent.size(); ++i) {
        if (absent.at(i).stuOrTeacherId == QLatin1String("3"))
            index = i;
    }
    ASSERT_GE(index, 0);

    // A refused sign-in (the server answers with the weekend status) leaves the lists alone.
    injectStatus(AttendanceSystemService::kRetroactiveAction, -304);
    ASSERT_NO_FATAL_FAILURE(tapSignIn(overview, int(index)));
    ASSERT_SOON(toastShown(OCServiceStatusCode::descriptionWithCode(-304)), 5000);
    EXPECT_EQ(overview->unAttendanceStudentModelArray().size(), absent.size());

    // The refused attempt leaves the button disabled for a time. The cell is fetched again on
    // every poll instead of being kept, as the table may have replaced it.
    ASSERT_SOON(qobject_cast<QPushButton *>(
                    overview->tableView()->cellForRowAtIndexPath(platform::IndexPath{1, int(index)})->accessoryView())
                    ->isEnabled(),
                5000);
    ASSERT_NO_FATAL_FAILURE(tapSignIn(overview, int(index)));
    // One pupil less among the absent is the sign that the sign-in was accepted; the toast and the
    // other list are checked after it.
    ASSERT_SOON(overview->unAttendanceStudentModelArray().size() == absent.size() - 1, 5000);
    EXPECT_TRUE(toastShown(QStringLiteral("您已经为张浩宇的签到")));
    // The pupil is added at the end of the present list, with a record the screen fills in itself:
    // an ELECTRON sign-in on the way in, which is what gives the subtitle its bracketed form.
    const auto moved = overview->attendanceStudentModelArray().constLast();
    EXPECT_EQ(moved.stuOrTeacherId, QStringLiteral("3"));
    EXPECT_TRUE(moved.isAttendance);
    EXPECT_EQ(moved.machineType, QStringLiteral("ELECTRON"));
    EXPECT_TRUE(DayAttendanceOverview::subtitle(moved).startsWith(QStringLiteral("签到时间(入园)  ")));
    EXPECT_EQ(overview->attendanceStudentModelArray().size(), present.size() + 1);

    // The server kept it: a reload lists the pupil as present once.
    overview->downloadApplicationRecords();
    ASSERT_SOON(!overview->isLoadingDay(), 8000);
    // Counts over everyone, so that a pupil listed both as present and as absent after the reload
    // would show up as 2.
    int listed = 0;
    for (const auto &model : overview->allStudentModelArray())
        listed += model.stuOrTeacherId == QLatin1String("3") ? 1 : 0;
    EXPECT_EQ(listed, 1);
    for (const auto &model : overview->unAttendanceStudentModelArray())
        EXPECT_NE(model.stuOrTeacherId, QStringLiteral("3"));

    // The emulator itself refuses a weekend and another teacher's class.
    auto saturday = QDate::currentDate();
    // Finds the latest Saturday, which is today if today is one, so the date is never in the
    // future.
    while (saturday.dayOfWeek() != 6)
        saturday = saturday.addDays(-1);
    // Filled only by the failure callbacks. It is reset before each request, otherwise the wait
    // would end at once on the error before.
    std::optional<platform::Error> refused;
    AttendanceSystemService::retroactiveWithStudentId(QStringLiteral("3"), saturday.toString(QStringLiteral("yyyy-MM-dd")),
                                                      [] {}, [&](const platform::Error &e) { refused = e; });
    ASSERT_SOON(refused.has_value(), 5000);
    EXPECT_EQ(refused->code, -304);
    refused.reset();
    AttendanceSystemService::getAttendancesRecordsByClssId(QStringLiteral("1"), saturday.toString(QStringLiteral("yyyy-MM-dd")),
                                                           {}, [&](const platform::Error &e) { refused = e; });
    ASSERT_SOON(refused.has_value(), 5000);
    EXPECT_EQ(refused->code, -304);
    EXPECT_EQ(refused->domain, QStringLiteral("今天是周末，没有考勤数据"));
    refused.reset();
    const QDate nationalDay(QDate::currentDate().year() - 1, 10, 1);
    AttendanceSystemService::retroactiveWithStudentId(QStringLiteral("3"), nationalDay.toString(QStringLiteral("yyyy-MM-dd")),
                                                      [] {}, [&](const platform::Error &e) { refused = e; });
    ASSERT_SOON(refused.has_value(), 5000);
    // 1 October is a public holiday, refused with -305, but in a year when it falls on a weekend
    // the weekend rule answers first with -304.
    EXPECT_EQ(refused->code, nationalDay.dayOfWeek() >= 6 ? -304 : -305);
    refused.reset();
    AttendanceSystemService::retroactiveWithStudentId(QStringLiteral("9"), dayText, [] {},
                                                      [&](const platform::Error &e) { refused = e; });
    ASSERT_SOON(refused.has_value(), 5000);
    EXPECT_EQ(refused->code, -501);
}

TEST_F(AttendanceScreensTest, SchoolDayOfTheDirectorListsEveryTeacherAndTeachersAreRefused)
{
    signIn(kTeacher);
    // Listing the staff's day is refused on the server, so the teacher calls the service directly
    // here, without going through a screen.
    std::optional<platform::Error> refused;
    AttendanceSystemService::getAttendancesRecordsOfTeacherByClssId(
        {}, lastSchoolDay().first.toString(QStringLiteral("yyyy-MM-dd")), {},
        [&](const platform::Error &e) { refused = e; });
    ASSERT_SOON(refused.has_value(), 5000);
    EXPECT_EQ(refused->code, -501);

    signIn(kDirector);
    auto *overview = new TeacherAttendanceViewController;
    show(overview);
    ASSERT_SOON(!overview->isLoadingDay(), 8000);
    const auto [day, back] = lastSchoolDay();
    for (int i = 0; i < back; ++i) {
        ASSERT_NO_FATAL_FAILURE(tapDayHeader(overview, QStringLiteral("choseUpDateBtn")));
        // After the last step the lists belong to the chosen day; the count below needs a school
        // day because a weekend is refused.
        ASSERT_SOON(!overview->isLoadingDay(), 8000);
    }
    EXPECT_EQ(overview->choseDate(), day.toString(QStringLiteral("yyyy-MM-dd")));
    EXPECT_EQ(overview->allStudentModelArray().size(), 5); // the director and four teachers
    EXPECT_EQ(overview->titleMessage(), QStringLiteral("教师考勤"));
}

TEST_F(AttendanceScreensTest, LeaveRequestSentApprovedByTheDirectorAndListedAsAudited)
{
    signIn(kTeacher);
    auto *home = new LQMeAttendanceViewController;
    auto *nav = show(home);
    m_window->activateWindow();
    // Widgets get keyboard focus only in an active window, so without this the checks that no
    // field has focus would pass for the wrong reason.
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    ASSERT_SOON(home->vacationHeight() > 0, 8000);
    // "我要请假" takes the focus as it is tapped; the form it opens leaves
    // its fields alone (the type's picker used to come up at once).
    ASSERT_TRUE(reachable(home->pleaseBtn(), home->headerView()));
    // A real mouse click is used here and not click(), because only the mouse moves the focus
    // along with it.
    tap(home->pleaseBtn());
    ASSERT_SOON(!nav->isTransitioning(), 5000);
    auto *form = qobject_cast<LQMeAskVacationViewController *>(nav->topViewController());
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->typeField()->hasFocus());
    EXPECT_FALSE(form->pickerView()->isVisible());
    EXPECT_EQ(qobject_cast<QLineEdit *>(QApplication::focusWidget()), nullptr);

    // Forty days ahead keeps the request clear of today's lists and of the rule against a start in
    // the past.
    const QDate day = QDate::currentDate().addDays(40);
    tap(form->typeField());
    // Merely opening the type field fills in the wheel's first entry.
    EXPECT_EQ(form->typeField()->text(), QStringLiteral("事假"));
    ASSERT_NO_FATAL_FAILURE(turnWheel(form->pickerView(), 1));
    EXPECT_EQ(form->typeField()->text(), QStringLiteral("病假"));
    // The dates come from the phone's wheels: day, hour, minute.
    const auto pickDate = [&](QLineEdit *field, platform::DatePicker *picker, const QTime &time) {
        tap(field);
        ASSERT_TRUE(picker->isVisible());
        // The day wheel opens on today and has one row per day, so the wanted day is 40 rows
        // further. Hours and minutes are rows counted from 0: 17:30 is row 17 and row 30.
        const int today = picker->dayWheel()->currentRow();
        ASSERT_NO_FATAL_FAILURE(turnWheel(picker->dayWheel(), today + 40));
        ASSERT_NO_FATAL_FAILURE(turnWheel(picker->hourWheel(), time.hour()));
        ASSERT_NO_FATAL_FAILURE(turnWheel(picker->minuteWheel(), time.minute()));
        EXPECT_EQ(field->text(), QDateTime(day, time).toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    };
    ASSERT_NO_FATAL_FAILURE(pickDate(form->startField(), form->datePicker(), QTime(9, 0)));
    // Start and end have a picker each, so the end's wheel also opens on today and not on the
    // start just chosen.
    ASSERT_NO_FATAL_FAILURE(pickDate(form->endField(), form->dateTimepicker(), QTime(17, 30)));
    form->areaField()->setText(QStringLiteral("一天"));
    // The date inside the text makes the request recognisable among the others, in the home
    // screen's label and in the director's list.
    const QString reason = QStringLiteral("测试请假 %1").arg(day.toString(Qt::ISODate));
    form->textView()->setPlainText(reason);
    // The form may be deleted once it leaves the stack; the QPointer turns null then, and either
    // outcome counts as having left.
    QPointer<LQMeAskVacationViewController> watched(form);
    form->doneBtn()->click();
    // The attendance home below hears of the request and shows it, not yet audited.
    ASSERT_SOON(home->reasonL()->text() == QStringLiteral("事由:  ") + reason, 8000);
    EXPECT_EQ(home->statsL()->text(), QStringLiteral("未审核"));
    nav->finishTransition();
    EXPECT_TRUE(watched.isNull() || nav->topViewController() != watched);

    signIn(kDirector);
    auto *overview = new TeacherAttendanceViewController;
    nav = show(overview);
    ASSERT_SOON(!overview->isLoadingDay(), 8000);
    qsizetype row = -1;
    for (qsizetype i = 0; i < overview->applicationsModelArray().size(); ++i) {
        if (overview->applicationsModelArray().at(i).reason == reason)
            row = i;
    }
    ASSERT_GE(row, 0);
    const auto request = overview->applicationsModelArray().at(row);
    EXPECT_EQ(request.startTime, day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 09:00:00"));
    // The form works in minutes. The start is completed with :00 and the end with :59, so the last
    // minute chosen still belongs to the leave.
    EXPECT_EQ(request.endTime, day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 17:30:59"));
    // Requests are section 0 of the day table. The row has to be scrolled in before it has a cell
    // whose button can be clicked.
    overview->tableView()->scrollToRowAtIndexPath(platform::IndexPath{0, int(row)}, platform::TableViewScrollPosition::Top, false);
    auto *cell = qobject_cast<ApplicationsCell *>(overview->tableView()->cellForRowAtIndexPath(platform::IndexPath{0, int(row)}));
    ASSERT_NE(cell, nullptr);
    cell->agreeBtn()->click();
    ASSERT_SOON(toastShown(QStringLiteral("您已经同意了陈晓燕的请假")), 5000);
    // The toast confirms the decision; after it the request must have left the pending list
    // without a reload from the test.
    for (const auto &pending : overview->applicationsModelArray())
        EXPECT_NE(pending.askForLeaveId, request.askForLeaveId);

    auto *audited = new TeacherApplicationRecordViewController;
    nav->pushViewController(audited, false);
    nav->finishTransition();
    ASSERT_SOON(!audited->modelArray().isEmpty(), 8000);
    // The request decided last stands first in the audited list.
    EXPECT_EQ(audited->modelArray().constFirst().askForLeaveId, request.askForLeaveId);
    EXPECT_EQ(audited->modelArray().constFirst().isPass, QStringLiteral("Y"));
}

// Each picker of the leave form stands in for its field's keyboard only while
// that field is edited: tapping the reason or the days puts it away (it hid
// two thirds of the reason), the wheel marks the type the field shows, a type
// chosen stays chosen when the type is edited again, and the days are typed
// on the standard keyboard.
TEST_F(AttendanceScreensTest, TheLeaveFormsPickersGoWhenAnotherFieldIsTapped)
{
    auto *form = new LQMeAskVacationViewController;
    show(form);
    m_window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    auto *wheel = form->pickerView();

    tap(form->typeField());
    ASSERT_TRUE(wheel->isVisible());
    EXPECT_EQ(form->typeField()->text(), QStringLiteral("事假"));
    EXPECT_TRUE(wheel->item(0)->isSelected()) << "the type shown is marked on the wheel";
    ASSERT_NO_FATAL_FAILURE(turnWheel(wheel, 2));
    EXPECT_EQ(form->typeField()->text(), QStringLiteral("调休"));
    EXPECT_TRUE(wheel->item(2)->isSelected());
    EXPECT_FALSE(wheel->item(0)->isSelected());

    auto *reason = form->textView();
    // Measures where the placeholder's ink begins, before anything is typed. The check for more
    // than 6 makes sure that words were found and not the field's border.
    const int placeholder = firstInkColumn(reason, 3, 24);
    ASSERT_GT(placeholder, 6);
    tap(reason->viewport());
    EXPECT_TRUE(reason->hasFocus());
    EXPECT_FALSE(wheel->isVisible()) << "the type's wheel stays over the reason";
    EXPECT_EQ(form->typeField()->text(), QStringLiteral("调休"));
    // The reason is typed where its placeholder's words stood.
    QInputMethodEvent typed;
    typed.setCommitString(QStringLiteral("事"));
    QApplication::sendEvent(reason, &typed);
    reason->clearFocus(); // no caret in the picture
    ASSERT_FALSE(form->noteLabel()->isVisible());
    // Typed text and placeholder may differ by 2 columns, since the first strokes of two different
    // characters do not begin at exactly the same place.
    EXPECT_NEAR(firstInkColumn(reason, 3, 24), placeholder, 2);

    // Editing the type again keeps the type chosen, marked on the wheel.
    tap(form->typeField());
    // Opening the field a second time must not fill in the first entry again, as it does for an
    // empty field; both the text and the marked row are checked.
    ASSERT_TRUE(wheel->isVisible());
    EXPECT_EQ(form->typeField()->text(), QStringLiteral("调休"));
    EXPECT_TRUE(wheel->item(2)->isSelected());
    EXPECT_FALSE(wheel->item(0)->isSelected());

    auto *days = form->areaField();
    tap(days);
    EXPECT_FALSE(wheel->isVisible()) << "the type's wheel stays over the days";
    EXPECT_TRUE(days->hasFocus());
    EXPECT_FALSE(days->isReadOnly());
    EXPECT_EQ(days->inputMethodHints(), Qt::ImhNone) << "the days take the standard keyboard";
    QTest::keyClicks(days, QStringLiteral("2"));
    EXPECT_EQ(days->text(), QStringLiteral("2"));

    tap(form->startField());
    ASSERT_TRUE(form->datePicker()->isVisible());
    // Moving from start to end swaps one date picker for the other, so the two are never up
    // together.
    tap(form->endField());
    EXPECT_FALSE(form->datePicker()->isVisible());
    EXPECT_TRUE(form->dateTimepicker()->isVisible());
    tap(days);
    EXPECT_FALSE(form->dateTimepicker()->isVisible());
}

// The teacher's own leave history ("请假记录"): ten at a time, the rest on a
// pull-up, the end of the list said once, a refresh starting paging over;
// a refused page or refresh says why and changes nothing; an empty history
// says so in the list and in the refresh's toast.
TEST_F(AttendanceScreensTest, OwnLeaveHistoryPagesByTenAndSaysWhyItChangesNothing)
{
    signIn(kTeacher);
    // The signed-in user's id, stored at sign-in, is needed to address this teacher's rows in the
    // database.
    const auto me = platform::UserDefaults::standard().string(Preference::kUserIdKey);
    ASSERT_FALSE(me.isEmpty());
    // The demo requests step aside for the test's own (other tests list them),
    // and come back however the test ends.
    const auto aside = [me] {
        // Negating the asker's id takes the rows out of every query for this teacher without
        // deleting them, and the minus sign is easy to turn back.
        sql(QStringLiteral("UPDATE leave_requests SET asker_user_id = -%1 WHERE kind = 'T' AND asker_user_id = %1").arg(me));
    };
    // Runs on every way out, including an assertion that returns early. The order matters: the
    // test's own rows are deleted first, because once the demo rows have their id back the same
    // DELETE would remove them too.
    const auto back = qScopeGuard([me] {
        sql(QStringLiteral("DELETE FROM leave_requests WHERE kind = 'T' AND asker_user_id = %1").arg(me));
        sql(QStringLiteral("UPDATE leave_requests SET asker_user_id = %1 WHERE kind = 'T' AND asker_user_id = -%1").arg(me));
    });
    ASSERT_NO_FATAL_FAILURE(aside());
    // Twelve requests make one full page of ten and a second of two. Numbers are padded to two
    // digits, so request 3 gets the reason "第03次请假" and the dates 2026-03-03 and 2026-02-03, both
    // valid as written.
    for (int i = 1; i <= 12; ++i) {
        // Asked a day apart: the server lists the latest first.
        ASSERT_NO_FATAL_FAILURE(sql(QStringLiteral(
            "INSERT INTO leave_requests(kind, asker_user_id, school_id, reason, start_time, end_time, ask_time, type, days) "
            "VALUES('T', %1, 1, '第%2次请假', '2026-03-%2 08:00:00', '2026-03-%2 17:59:59', '2026-02-%2 20:00:00', '事假', '1')")
                                        .arg(me)
                                        .arg(i, 2, 10, QLatin1Char('0'))));
    }
    auto *history = new LQMeVacationInfoViewController;
    show(history);
    auto *table = history->tableView();
    auto *header = table->refreshHeader();
    auto *footer = table->refreshFooter();
    using State = platform::RefreshFooter::State;
    const auto count = [history] { return history->vacaList().size(); };
    const auto refused = OCServiceStatusCode::descriptionWithCode(-1);
    ASSERT_SOON(count() == LQMeVacationInfoViewController::kLimit, 8000);
    EXPECT_EQ(history->vacaList().constFirst().reason, QStringLiteral("第12次请假"));
    EXPECT_EQ(table->numberOfRowsInSection(0), 10);

    footer->beginRefreshing();
    ASSERT_SOON(count() == 12, 8000);
    EXPECT_EQ(history->vacaList().constLast().reason, QStringLiteral("第01次请假"));
    // A page shorter than the limit does not end the list yet. Only the following request, which
    // brings nothing, sets NoMoreData.
    EXPECT_NE(footer->state(), State::NoMoreData);
    footer->beginRefreshing();
    ASSERT_SOON(footer->state() == State::NoMoreData, 8000);
    EXPECT_EQ(count(), 12);

    // A refused refresh keeps the list, and says why.
    injectStatus(LQMeVacationInfoViewController::kAction, -1);
    header->beginRefreshing();
    ASSERT_SOON(toastShown(refused), 8000);
    EXPECT_EQ(count(), 12);
    // The same message is expected again further down, so this one has to be gone before that
    // check can count.
    ASSERT_SOON(!toastShown(refused), 8000);

    header->beginRefreshing();
    // The list shrinks from 12 to the first 10, and the footer has to leave NoMoreData, otherwise
    // the second page could not be fetched again.
    ASSERT_SOON(count() == 10 && footer->state() != State::NoMoreData, 8000);

    // A refused page is no end of the list: it says why, and asked again it lands.
    injectStatus(LQMeVacationInfoViewController::kAction, -1);
    footer->beginRefreshing();
    ASSERT_SOON(toastShown(refused), 8000);
    EXPECT_NE(footer->state(), State::NoMoreData);
    EXPECT_EQ(count(), 10);
    // Asking again brings the two rows that the refused request did not, which shows that the
    // failure did not move the paging position.
    footer->beginRefreshing();
    ASSERT_SOON(count() == 12, 8000);

    // Nothing left: the refresh says so, and so does the empty list, without its footer.
    ASSERT_NO_FATAL_FAILURE(sql(QStringLiteral("DELETE FROM leave_requests WHERE kind = 'T' AND asker_user_id = %1").arg(me)));
    header->beginRefreshing();
    ASSERT_SOON(toastShown(QStringLiteral("暂无请假记录...")), 8000);
    ASSERT_SOON(count() == 0, 8000);
    // The empty view belongs to the table and its title is found by object name. The text also
    // differs from the toast's, so the two messages are checked apart.
    QWidget *empty = table->emptyView();
    ASSERT_NE(empty, nullptr);
    auto *title = empty->findChild<QLabel *>(QStringLiteral("emptyTitle"));
    ASSERT_NE(title, nullptr);
    ASSERT_SOON(empty->isVisible() && title->text() == QStringLiteral("暂时还没有请假记录哦"), 8000);
    EXPECT_FALSE(footer->isVisible());

    // Opened on an empty history, the list says so at once.
    auto *fresh = new LQMeVacationInfoViewController;
    show(fresh);
    QWidget *freshEmpty = fresh->tableView()->emptyView();
    ASSERT_NE(freshEmpty, nullptr);
    auto *freshTitle = freshEmpty->findChild<QLabel *>(QStringLiteral("emptyTitle"));
    ASSERT_NE(freshTitle, nullptr);
    ASSERT_SOON(!fresh->isLoadingList() && freshTitle->text() == QStringLiteral("暂时还没有请假记录哦"), 8000);
    EXPECT_TRUE(freshEmpty->isVisible());
    EXPECT_FALSE(fresh->tableView()->refreshFooter()->isVisible());
}

TEST_F(AttendanceScreensTest, AuditedRecordsPageWithoutDuplicatesAndAFailedPageIsAskedAgain)
{
    signIn(kDirector);
    auto *audited = new TeacherApplicationRecordViewController;
    show(audited);
    // A full first page is required, since a shorter one would leave nothing to page through.
    ASSERT_SOON(audited->modelArray().size() == AuditedLeaveList::kLimit, 8000);
    const auto firstPage = audited->modelArray().size();

    injectStatus(AttendanceSystemService::kLeaveOfDirectorAction, -1);
    audited->upRefresh();
    ASSERT_SOON(toastShown(OCServiceStatusCode::descriptionWithCode(-1)), 5000);
    // The start position is the offset of the next request, so it may move only when rows have
    // arrived; otherwise the retry below would leave a gap.
    EXPECT_EQ(audited->startRecordNum(), firstPage); // a failure does not skip a page

    auto *footer = audited->tableView()->refreshFooter();
    audited->upRefresh();
    ASSERT_SOON(audited->modelArray().size() > firstPage, 8000);
    // The number of audited requests depends on the data, so pages are drawn until the footer
    // reports the end. Each turn waits for growth or for the end, and the limit of 5 keeps a
    // footer that never ends from looping forever.
    for (int i = 0; i < 5 && footer->state() != platform::RefreshFooter::State::NoMoreData; ++i) {
        const auto before = audited->modelArray().size();
        audited->upRefresh();
        ASSERT_SOON(audited->modelArray().size() > before || footer->state() == platform::RefreshFooter::State::NoMoreData, 8000);
    }
    EXPECT_EQ(footer->state(), platform::RefreshFooter::State::NoMoreData);
    // A set drops repeated ids, so equal sizes mean that no request was listed on two pages.
    QSet<QString> ids;
    for (const auto &record : audited->modelArray())
        ids.insert(record.askForLeaveId);
    EXPECT_EQ(ids.size(), audited->modelArray().size());
    EXPECT_GT(audited->modelArray().size(), firstPage);
}

TEST_F(AttendanceScreensTest, TheServerLetsEachApproverDecideOnlyTheirOwnRequests)
{
    // Demo requests: 9 and 10 pupils of class 1 (teacher 2's), 12 a pupil of class 2, 22 a teacher's.
    const auto decide = [](const char *id, bool agree) {
        std::optional<int> status;
        AttendanceSystemService::agreeOrDisagreeWithAskForLeaveId(
            QString::fromLatin1(id), agree, {}, [&] { status = 1; }, [&](const platform::Error &e) { status = e.code; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return status.has_value(); }, 5000));
        return status.value_or(0);
    };
    // Uses the same numbers as decide(), here for the month summary of pupils or of teachers. Only
    // the outcome counts; the rows are ignored.
    const auto monthOf = [](const QString &classId, bool teachers) {
        std::optional<int> status;
        const auto done = [&](const QList<MonthAttendanceModel> &) { status = 1; };
        const auto failed = [&](const platform::Error &e) { status = e.code; };
        if (teachers)
            AttendanceSystemService::getMonthAttendancesOfTeacherWithClassId(classId, {}, {}, {}, done, failed);
        else
            AttendanceSystemService::getMonthAttendancesWithClassId(classId, {}, {}, {}, done, failed);
        EXPECT_TRUE(QTest::qWaitFor([&] { return status.has_value(); }, 5000));
        return status.value_or(0);
    };

    signIn(kTeacher);
    EXPECT_EQ(decide("12", true), -501) << "a pupil of another class";
    EXPECT_EQ(decide("22", true), -501) << "a teacher's request";
    // The order is part of the test: a refusal is a decision too, so approving the same request
    // afterwards meets -301. Request 10 is left undecided for the director's attempt below.
    EXPECT_EQ(decide("9", false), 1);
    EXPECT_EQ(decide("9", true), -301) << "decided already";
    EXPECT_EQ(monthOf(QStringLiteral("2"), false), -501);
    EXPECT_EQ(monthOf(QString(), true), -501);
    EXPECT_EQ(monthOf(QStringLiteral("1"), false), 1);

    signIn(kDirector);
    EXPECT_EQ(decide("10", true), -501) << "pupils are their class teacher's to decide";
    // This is the request the teacher was refused above. That attempt must not have decided it, or
    // the answer here would be -301.
    EXPECT_EQ(decide("22", true), 1);
    EXPECT_EQ(monthOf(QString(), true), 1);
}

namespace {

// Clicks a row of the class popover as a teacher does: once its grow
// animation has shown the list and the row has a cell.
void clickPopRow(PopView *pop, int row)
{
    platform::TableViewCell *cell = nullptr;
    // The visibility is tested first and the cell is looked up again on every poll, so cell ends
    // up as the one that exists when the wait succeeds.
    ASSERT_SOON(pop->tableView()->isVisible()
                    && (cell = pop->tableView()->cellForRowAtIndexPath(platform::IndexPath{0, row})) != nullptr,
                3000);
    QTest::mouseClick(cell, Qt::LeftButton, {}, cell->rect().center());
}

} // namespace

TEST_F(AttendanceScreensTest, ClassPickerSwitchesTheDayToTheChosenClass)
{
    signIn(QStringLiteral("13800000003")); // teaches 中一班 and 大一班
    bool fetched = false;
    // Fetches the teacher's classes before the screen is opened, because the picker's names are
    // read from the stored list that is checked below.
    ClassModel::getCurrentClassInfo([&](const QList<ClassModel> &) { fetched = true; }, [](const platform::Error &) {});
    ASSERT_SOON(fetched, 5000);
    // Makes class 2 the current one, so the screen has a known class to start from and the switch
    // to class 3 is a real change.
    platform::UserDefaults::standard().setString(QStringLiteral("classId"), QStringLiteral("2"));
    ASSERT_EQ(platform::UserDefaults::standard().stringList(ClassModel::kClassNameArrayKey).size(), 2);

    auto *overview = new BabyAttendanceViewController;
    show(overview);
    ASSERT_SOON(!overview->isLoadingDay(), 8000);
    EXPECT_EQ(overview->attendanceClassID(), QStringLiteral("2"));
    // The class name is a title as every screen's: the system font of 18.
    QLabel *className = nullptr;
    for (auto *label : overview->navigationItem()->titleView()->findChildren<QLabel *>())
        className = label->text() == QStringLiteral("中一班") ? label : className;
    // The class name stands among other labels in the title view, so it is picked by its text; no
    // match leaves the pointer null.
    ASSERT_NE(className, nullptr);
    EXPECT_EQ(className->font().pixelSize(), 18);
    EXPECT_FALSE(className->font().bold());

    ASSERT_NO_FATAL_FAILURE(tapClassTitle(overview));
    PopView *pop = nullptr;
    ASSERT_SOON((pop = m_window->findChild<PopView *>()) != nullptr, 3000);
    EXPECT_EQ(pop->titleArray(), (QStringList{QStringLiteral("中一班"), QStringLiteral("大一班")}));
    // Row 1 is the second name, and the list of ids runs parallel to the names, so this row stands
    // for class 3.
    ASSERT_NO_FATAL_FAILURE(clickPopRow(pop, 1));
    // The id alone changes at once with the pick. The lists belong to the new class only when
    // loading has ended as well.
    ASSERT_SOON(overview->attendanceClassID() == QStringLiteral("3") && !overview->isLoadingDay(), 8000);
    // On a school day the class's eight pupils are listed; on a weekend the server says so.
    if (QDate::currentDate().dayOfWeek() <= 5) {
        ASSERT_EQ(overview->allStudentModelArray().size(), 8);
        for (const auto &pupil : overview->allStudentModelArray())
            EXPECT_GE(pupil.stuOrTeacherId.toInt(), 18);
    }
}

TEST_F(AttendanceScreensTest, AClassPickedWhileTheDayIsLoadingLoadsThatClassAndDropsTheOldReply)
{
    signIn(QStringLiteral("13800000003")); // teaches 中一班 and 大一班
    bool fetched = false;
    ClassModel::getCurrentClassInfo([&](const QList<ClassModel> &) { fetched = true; }, [](const platform::Error &) {});
    ASSERT_SOON(fetched, 5000);
    platform::UserDefaults::standard().setString(QStringLiteral("classId"), QStringLiteral("2"));
    const auto [day, back] = lastSchoolDay();
    // The replies of the school server pass through a relay that can keep them out.
    TcpProxy proxy(emulator().port(QStringLiteral("main")));
    ASSERT_TRUE(proxy.start());
    ServiceConfig::setMainBase(QStringLiteral("http://127.0.0.1:%1/OrbitCampus").arg(proxy.port()));

    auto *overview = new BabyAttendanceViewController;
    show(overview);
    ASSERT_SOON(!overview->isLoadingDay(), 8000);
    // A day back, whose list of 中一班 is kept out while the teacher picks 大一班.
    proxy.holdRepliesTo(AttendanceSystemService::kClassDayAction.toUtf8());
    for (int i = 0; i < back; ++i) {
        auto *up = dayHeaderButton(overview, QStringLiteral("choseUpDateBtn"));
        ASSERT_NE(up, nullptr);
        // The steps are clicked without waiting in between, because with the replies held back no
        // day would finish loading.
        QTest::mouseClick(up, Qt::LeftButton);
    }
    ASSERT_EQ(overview->choseDate(), day.toString(QStringLiteral("yyyy-MM-dd")));
    // Several steps may leave several requests open, so at least one held reply is enough to show
    // that the old class's day is under way.
    ASSERT_SOON(proxy.heldReplies() >= 1, 8000);
    ASSERT_NO_FATAL_FAILURE(tapClassTitle(overview));
    PopView *pop = nullptr;
    ASSERT_SOON((pop = m_window->findChild<PopView *>()) != nullptr, 3000);
    ASSERT_NO_FATAL_FAILURE(clickPopRow(pop, 1));
    EXPECT_EQ(overview->attendanceClassID(), QStringLiteral("3"));
    // Lets the old class's replies and the new one's through together, so the screen has to tell
    // them apart by itself.
    proxy.release();
    // The pick loaded 大一班's day; 中一班's late reply changed nothing.
    ASSERT_SOON(!overview->isLoadingDay(), 8000);
    // A late reply that overwrote the list would do so after loading had ended; the short wait
    // gives it the time to do damage before the rows are read.
    QTest::qWait(200);
    ASSERT_EQ(overview->allStudentModelArray().size(), 8);
    for (const auto &pupil : overview->allStudentModelArray())
        EXPECT_GE(pupil.stuOrTeacherId.toInt(), 18) << pupil.stuOrTeacherName.toStdString();
}

TEST_F(AttendanceScreensTest, ASignInAnsweredAfterADayChangeIsDropped)
{
    signIn(kTeacher);
    const auto [day, back] = lastSchoolDay();
    // The school day before it, where the pupil is absent too.
    auto earlier = day.addDays(-1);
    int further = 1;
    // Skips back over a weekend while counting the steps. If the school day is a Monday, earlier
    // starts on Sunday with 1 step, moves to Saturday with 2 and ends on Friday with 3.
    while (earlier.dayOfWeek() > 5) {
        earlier = earlier.addDays(-1);
        ++further;
    }
    // The pupil has to be absent on both days: on the first to be signed in, on the second to show
    // that the answer did not move anyone there.
    for (const auto &d : {day, earlier})
        sql(QStringLiteral("DELETE FROM attendance_records WHERE kind = 'S' AND person_id = 3 AND day = '%1'")
                .arg(d.toString(QStringLiteral("yyyy-MM-dd"))));
    TcpProxy proxy(emulator().port(QStringLiteral("main")));
    ASSERT_TRUE(proxy.start());
    ServiceConfig::setMainBase(QStringLiteral("http://127.0.0.1:%1/OrbitCampus").arg(proxy.port()));

    auto *overview = new BabyAttendanceViewController;
    show(overview);
    ASSERT_SOON(!overview->isLoadingDay(), 8000);
    const auto stepBack = [overview](int days) {
        for (int i = 0; i < days; ++i) {
            auto *up = dayHeaderButton(overview, QStringLiteral("choseUpDateBtn"));
            ASSERT_NE(up, nullptr);
            QTest::mouseClick(up, Qt::LeftButton);
        }
    };
    // Steps are clicked one after another without waiting. Only the last day counts, and the wait
    // that follows requires its eight pupils.
    ASSERT_NO_FATAL_FAILURE(stepBack(back));
    ASSERT_SOON(!overview->isLoadingDay() && overview->allStudentModelArray().size() == 8, 8000);
    const auto absent = overview->unAttendanceStudentModelArray();
    int row = -1;
    for (int i = 0; i < absent.size(); ++i) {
        if (absent.at(i).stuOrTeacherId == QLatin1String("3"))
            row = i;
    }
    ASSERT_GE(row, 0);
    overview->tableView()->scrollToRowAtIndexPath(platform::IndexPath{1, row}, platform::TableViewScrollPosition::Middle,
                                                  false);
    auto *cell = overview->tableView()->cellForRowAtIndexPath(platform::IndexPath{1, row});
    ASSERT_NE(cell, nullptr);
    auto *signIn = qobject_cast<QPushButton *>(cell->accessoryView());
    ASSERT_NE(signIn, nullptr);
    // The sign-in's answer is kept out while the teacher steps to the school day before.
    proxy.holdRepliesTo(AttendanceSystemService::kRetroactiveAction.toUtf8());
    QTest::mouseClick(signIn, Qt::LeftButton);
    // The request has reached the server and its answer is held, so the sign-in is done there
    // while the screen does not know yet.
    ASSERT_SOON(proxy.heldReplies() == 1, 8000);
    // Scrolls back to the top of the absent pupils, so that the day header's button is at hand for
    // the steps.
    overview->tableView()->scrollToRowAtIndexPath(platform::IndexPath{1, 0}, platform::TableViewScrollPosition::Middle,
                                                  false);
    ASSERT_NO_FATAL_FAILURE(stepBack(further));
    ASSERT_EQ(overview->choseDate(), earlier.toString(QStringLiteral("yyyy-MM-dd")));
    // The new day has to be loaded completely first; only then does releasing the answer test
    // whether it is matched to its day.
    ASSERT_SOON(!overview->isLoadingDay() && overview->allStudentModelArray().size() == 8, 8000);
    proxy.release();
    // Something that should not happen cannot be awaited, so the released answer gets a fixed time
    // to arrive.
    QTest::qWait(300);
    // That day's pupil 3 is still absent: the answer was for the other day.
    bool stillAbsent = false;
    for (const auto &pupil : overview->unAttendanceStudentModelArray())
        stillAbsent = stillAbsent || pupil.stuOrTeacherId == QLatin1String("3");
    EXPECT_TRUE(stillAbsent);
    // The toast would name a pupil as signed in while another day is on the screen, so it has to
    // be dropped together with the change to the lists.
    EXPECT_FALSE(toastShown(QStringLiteral("您已经为张浩宇的签到")));
}

TEST_F(AttendanceScreensTest, MonthSummaryPagesByFiveAndOpensThePupilsCalendar)
{
    signIn(kTeacher);
    auto *summary = new MonthAttendanceViewController;
    // The class is handed over before the screen is shown, as its first request already depends on
    // it.
    summary->classId = QStringLiteral("1");
    auto *nav = show(summary);
    ASSERT_SOON(summary->modelArray().size() == 5, 8000);
    EXPECT_EQ(summary->startRecordNum(), 5);
    auto *footer = summary->tableView()->refreshFooter();
    // The second page brings the remaining three of the eight pupils. A full page moves the start
    // by five, as checked above.
    summary->downloadMonthAttendanceData();
    ASSERT_SOON(summary->modelArray().size() == 8, 8000); // the class has eight pupils
    // The rows may be in place before the footer has finished, and the next page should be asked
    // for only when this one is done.
    ASSERT_SOON(footer->state() != platform::RefreshFooter::State::Refreshing, 3000);
    summary->downloadMonthAttendanceData();
    ASSERT_SOON(footer->state() == platform::RefreshFooter::State::NoMoreData, 8000);
    QSet<QString> ids;
    for (const auto &row : summary->modelArray())
        ids.insert(row.stuOrTeacherId);
    EXPECT_EQ(ids.size(), 8);

    // Copied before the tap, so the pupil handed to the calendar can be compared with the row that
    // was tapped.
    const auto third = summary->modelArray().at(2);
    ASSERT_NO_FATAL_FAILURE(tapRow(summary->tableView(), platform::IndexPath{0, 2}));
    nav->finishTransition();
    auto *calendar = qobject_cast<BabyCalenderAttendanceViewController *>(nav->topViewController());
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(calendar->studentId(), third.stuOrTeacherId);
    EXPECT_EQ(calendar->studentName(), third.stuOrTeacherName);
    ASSERT_SOON(calendar->schoolRecords().size() == MonthCalendarScreen::totaldaysInMonth(calendar->date()), 8000);
}

TEST_F(AttendanceScreensTest, DayDetailsListThatDaysRecordsAndLeavesAndOnlyForWhomTheCallerMaySee)
{
    signIn(kTeacher);
    const auto day = QStringLiteral("2020-01-08");
    // Pupil 1 of the teacher's class and the teacher (user 2): a gate passage, then a roll call; one leave each.
    ASSERT_NO_FATAL_FAILURE(sql(QStringLiteral(
        "INSERT INTO attendance_records(kind, person_id, day, record_time, type, machine_type, photo_path, "
        "parent_name, caller_id) VALUES"
        "('S', 1, '2020-01-08', '2020-01-08 07:45:10', '1', 'VELMORANT', 'upload/x.jpg', '李妈妈', NULL),"
        "('S', 1, '2020-01-08', '2020-01-08 17:05:10', '0', 'ELECTRON', '', '李妈妈', 2),"
        "('T', 2, '2020-01-08', '2020-01-08 07:30:10', '1', 'ELECTRON', '', '陈晓燕', 1);"
        "INSERT INTO leave_requests(kind, asker_user_id, student_id, school_id, class_id, reason, start_time, "
        "end_time, ask_time, type, days) VALUES"
        "('S', 101, 1, 1, 1, '去医院复查。', '2020-01-08 08:00:00', '2020-01-08 17:59:59', '2020-01-07 20:00:00', '病假', '1'),"
        "('T', 2, NULL, 1, NULL, '参加培训。', '2020-01-07 08:00:00', '2020-01-09 17:59:59', '2020-01-06 20:00:00', '调休', '3'),"
        "('T', 3, NULL, 1, NULL, '搬家。', '2020-01-08 08:00:00', '2020-01-08 17:59:59', '2020-01-06 20:00:00', '事假', '1');")));

    {
        auto *pupilDay = new LQCheckInfoViewController;
        pupilDay->studentId = QStringLiteral("1");
        pupilDay->attendanceDate = day;
        show(pupilDay);
        ASSERT_SOON(pupilDay->checkList().size() == 2, 8000);
        EXPECT_EQ(pupilDay->checkList().at(0).studentId, 1);
        EXPECT_FALSE(pupilDay->checkList().at(0).physicsId.isEmpty());
        // The machine type chooses the kind of cell: VELMORANT gets the physics cell and ELECTRON
        // the electron cell with its fixed height of 86. The order is that of the record times,
        // morning first.
        EXPECT_NE(qobject_cast<LQCheckPhysicsCell *>(pupilDay->tableView()->cellForRowAtIndexPath({0, 0})), nullptr);
        EXPECT_NE(qobject_cast<LQCheckElectronCell *>(pupilDay->tableView()->cellForRowAtIndexPath({0, 1})), nullptr);
        EXPECT_EQ(pupilDay->checkList().at(1).cellHeight, 86);
    }
    {
        auto *ownDay = new LQMeAttendanceInfoViewController;
        // No teacherId is set here, and the screen then shows the signed-in teacher's records.
        ownDay->attendanceDate = day;
        show(ownDay);
        ASSERT_SOON(ownDay->checkList().size() == 1, 8000);
        EXPECT_EQ(ownDay->checkList().at(0).teacherId, 2);
        EXPECT_NE(qobject_cast<LQMeElectronCell *>(ownDay->tableView()->cellForRowAtIndexPath({0, 0})), nullptr);
    }
    {
        // A day without records: the server says so with a status of its own,
        // and the empty view, turning while the day loads, tells the teacher.
        auto *emptyDay = new LQMeAttendanceInfoViewController;
        emptyDay->attendanceDate = QStringLiteral("2020-01-09");
        show(emptyDay);
        QWidget *empty = emptyDay->tableView()->emptyView();
        ASSERT_NE(empty, nullptr);
        auto *title = empty->findChild<QLabel *>(QStringLiteral("emptyTitle"));
        ASSERT_NE(title, nullptr);
        // Read directly after showing the screen, before the events that could bring the reply
        // have been handled.
        EXPECT_EQ(title->text(), QStringLiteral("加载中...")) << "the day is loading";
        ASSERT_SOON(empty->isVisible() && title->text() == QStringLiteral("暂时还没有考勤信息哦"), 8000);
        EXPECT_TRUE(emptyDay->checkList().isEmpty());
    }
    {
        auto *pupilLeave = new LQCheckVacaViewController;
        pupilLeave->studentId = QStringLiteral("1");
        pupilLeave->attendanceDate = day;
        show(pupilLeave);
        ASSERT_SOON(pupilLeave->vacationList().size() == 1, 8000);
        EXPECT_EQ(pupilLeave->vacationList().at(0).studentId, 1);
        EXPECT_EQ(pupilLeave->vacationList().at(0).reason, QStringLiteral("去医院复查。"));
        EXPECT_NE(qobject_cast<LQCheckVacationCell *>(pupilLeave->tableView()->cellForRowAtIndexPath({0, 0})), nullptr);
    }
    {
        auto *ownLeave = new LQMeVacationViewController;
        ownLeave->attendanceDate = day;
        show(ownLeave);
        // One row only: the colleague's leave on the same day must not be listed here.
        ASSERT_SOON(ownLeave->vacationList().size() == 1, 8000);
        EXPECT_EQ(ownLeave->vacationList().at(0).days, QStringLiteral("3")); // a request spanning the day counts
        EXPECT_EQ(ownLeave->vacationList().at(0).userByAskUserId, 2);
        auto *row = qobject_cast<LQMeVacationCell *>(ownLeave->tableView()->cellForRowAtIndexPath({0, 0}));
        ASSERT_NE(row, nullptr);
        ASSERT_FALSE(row->vacaStatusL()->text().isEmpty());
        // The same row, reloaded for a request that carries no decision,
        // shows none instead of the one it showed before.
        const auto id = ownLeave->vacationList().at(0).askForLeaveId;
        const QString audit = ownLeave->vacationList().at(0).isAudit;
        const QString pass = ownLeave->vacationList().at(0).isPass;
        ASSERT_NO_FATAL_FAILURE(
            sql(QStringLiteral("UPDATE leave_requests SET is_audit = 'Y', is_pass = '' WHERE id = %1").arg(id)));
        ownLeave->loadHttpData();
        // Waiting for the size alone would succeed on the old list, so the empty decision is
        // awaited as the sign of the new reply.
        ASSERT_SOON(!ownLeave->isLoadingList() && ownLeave->vacationList().size() == 1
                        && ownLeave->vacationList().at(0).isPass.isEmpty(),
                    8000);
        // The cell is fetched again after the reload; the pointer from before may no longer be the
        // one in row 0.
        row = qobject_cast<LQMeVacationCell *>(ownLeave->tableView()->cellForRowAtIndexPath({0, 0}));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->vacaStatusL()->text(), QString());
        // Puts the decision back as it was, for whatever reads this request afterwards.
        ASSERT_NO_FATAL_FAILURE(sql(QStringLiteral("UPDATE leave_requests SET is_audit = '%1', is_pass = '%2' WHERE id = %3")
                                        .arg(audit, pass)
                                        .arg(id)));
    }
    {
        // Another teacher's leave is the director's to see, not a colleague's.
        auto *colleague = new LQMeVacationViewController;
        colleague->attendanceDate = day;
        colleague->teacherId = QStringLiteral("3");
        show(colleague);
        ASSERT_SOON(!colleague->isLoadingList(), 8000);
        // Only the end of loading can be awaited here, as an empty list is also what the screen
        // starts with.
        EXPECT_TRUE(colleague->vacationList().isEmpty());
    }

    // The same request as the colleague's above, now asked by the director, proves that the leave
    // exists and that the empty list came from the caller's role.
    signIn(kDirector);
    auto *staffLeave = new LQMeVacationViewController;
    staffLeave->attendanceDate = day;
    staffLeave->teacherId = QStringLiteral("3");
    show(staffLeave);
    ASSERT_SOON(staffLeave->vacationList().size() == 1, 8000);
    EXPECT_EQ(staffLeave->vacationList().at(0).reason, QStringLiteral("搬家。"));
}
