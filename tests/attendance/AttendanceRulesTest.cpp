/*
 * Pins down the attendance and leave rules that can be checked from values alone: rates, captions,
 * status words, row heights, calendar arithmetic and the leave form's checks. Most tests walk a
 * table of cases and name the case with SCOPED_TRACE, so a failure tells which row broke. Expected
 * texts go through QString::fromUtf8 because the tables hold plain char pointers. Tests about
 * measured heights first make a 320 by 568 window the key window, and the form test replaces the
 * clock, so neither depends on the machine or the day.
 */
#include "support/Wait.h"

#include "attendance/ApplicationsModel.h"
#include "attendance/AttendanceLook.h"
#include "util/TimeAgo.h"
#include "attendance/AttendanceRecordRow.h"
#include "attendance/DayAttendanceOverview.h"
#include "attendance/LQMeAskVacationViewController.h"
#include "attendance/LQCheckVacaModel.h"
#include "attendance/LQMeAttendanceModel.h"
#include "attendance/LQMeVacationInfoModel.h"
#include "attendance/LQMeVacationModel.h"
#include "attendance/MonthCalendarScreen.h"
#include "platform/ui/PhoneWindow.h"
#include "platform/ui/ProgressHUD.h"
#include "ui/LQNavigationController.h"
#include "util/DateClock.h"

#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace {

// Compares the whole label text with each HUD visible at this moment and does not wait, so a toast
// that comes up later needs a polling caller.
bool toastShown(const QString &text)
{
    for (auto *hud : platform::ProgressHUD::visibleHUDs()) {
        if (hud->labelText() == text)
            return true;
    }
    return false;
}

} // namespace

TEST(AttendanceRulesTest, DayRateIsPresentOverEveryoneRoundedToWholePercent)
{
    // The share is present / (absent + present): 1 absent and 2 present give 2 / 3 = 66.7, shown
    // as 67%. The "nobody" row would divide by zero, so the rule has to answer "0%" by itself.
    const struct { const char *name; int absent; int present; const char *text; } cases[] = {
        {"nobody", 0, 0, "0%"},
        {"3 absent, 1 present", 3, 1, "25%"},
        {"1 absent, 2 present", 1, 2, "67%"},
        {"all present", 0, 5, "100%"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DayAttendanceOverview::rateText(c.absent, c.present), QString::fromUtf8(c.text));
    }
}

TEST(AttendanceRulesTest, DaySubtitleByRecordKindAndDirection)
{
    // Only ELECTRON puts the direction in brackets after a sign-in caption; the other two machine
    // types get the direction as the caption itself. Type "1" is the way in and "0" the way out.
    // Without a record time the whole line is empty, caption included.
    const struct { const char *machine; const char *type; const char *time; const char *text; } cases[] = {
        {"ELECTRON", "1", "2026-03-02 08:01:00", "签到时间(入园)  2026-03-02 08:01:00"},
        {"ELECTRON", "0", "2026-03-02 17:01:00", "签到时间(出园)  2026-03-02 17:01:00"},
        {"TALVERN", "1", "2026-03-02 08:01:00", "入园时间  2026-03-02 08:01:00"},
        {"VELMORANT", "0", "2026-03-02 17:01:00", "出园时间  2026-03-02 17:01:00"},
        {"TALVERN", "1", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        AttendancesModel model;
        model.machineType = QString::fromUtf8(c.machine);
        model.type = QString::fromUtf8(c.type);
        model.recordTime = QString::fromUtf8(c.time);
        EXPECT_EQ(DayAttendanceOverview::subtitle(model), QString::fromUtf8(c.text));
    }
}

TEST(AttendanceRulesTest, RecordRowStatusByRowKindAndType)
{
    using Kind = AttendanceRecordRow::Kind;
    // An unknown type reads differently by source: a machine row says "未知" and still has a colour,
    // while a roll-call row says nothing.
    const struct { Kind kind; const char *type; const char *text; QColor color; } cases[] = {
        {Kind::TeacherMachine, "0", "离园", QColor(172, 241, 80)},
        {Kind::PupilMachine, "1", "入园", QColor(255, 148, 46)},
        {Kind::PupilMachine, "x", "未知", QColor(172, 241, 80)},
        {Kind::TeacherRollCall, "1", "入园", QColor(235, 200, 80)},
        {Kind::PupilRollCall, "1", "入园", QColor(255, 148, 46)},
        {Kind::TeacherRollCall, "x", "", QColor()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const auto status = AttendanceRecordRow::statusFor(c.kind, QString::fromUtf8(c.type));
        EXPECT_EQ(status.text, QString::fromUtf8(c.text));
        // A row without text has no colour worth checking; its table entry holds only a default
        // QColor.
        if (!status.text.isEmpty()) {
            EXPECT_EQ(status.color, c.color);
        }
    }
}

TEST(AttendanceRulesTest, LeaveStateLetsTheDecisionWin)
{
    // The second row gives the rule: audit is still "N", yet the decision "N" turns the text into
    // "未同意" and not "未审核". An audited request with an empty decision yields no text at all. The
    // flag decides whether a lower-case "y" counts as a decision.
    const struct { const char *audit; const char *pass; bool lower; const char *text; } cases[] = {
        {"N", "", true, "未审核"},
        {"N", "N", true, "未同意"},
        {"Y", "y", true, "已同意"},
        {"Y", "y", false, ""}, // the pupil's row knows upper case only
        {"Y", "", true, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.audit) + "/" + c.pass);
        EXPECT_EQ(AttendanceLook::leaveStateText(QString::fromUtf8(c.audit), QString::fromUtf8(c.pass), c.lower),
                  QString::fromUtf8(c.text));
    }
}

TEST(AttendanceRulesTest, RecordHeightsAndIds)
{
    platform::PhoneWindow window(QSize(320, 568));
    window.makeKeyAndVisible();
    // The numeric id has to arrive as the text "42" while teacherId stays a number, and a key the
    // model does not know must do no harm. The expected picture height follows the window's width:
    // 320 / 1.5 + 60 is about 273.33, hence EXPECT_NEAR.
    auto machine = LQMeAttendanceModel::checkInfoWithDict(
        {{"id", 42}, {"machineType", "VELMORANT"}, {"teacherId", 7}, {"unknownKey", "x"}});
    EXPECT_EQ(machine.physicsId, QStringLiteral("42"));
    EXPECT_EQ(machine.teacherId, 7);
    EXPECT_NEAR(machine.cellHeight, 320 / 1.5 + 60, 0.01);
    EXPECT_EQ(LQMeAttendanceModel::checkInfoWithDict({{"machineType", "ELECTRON"}}).cellHeight, 86);
    // A record without a machine type gets the height of a picture row, not the 86 of an ELECTRON
    // row.
    EXPECT_NEAR(LQMeAttendanceModel::checkInfoWithDict({}).cellHeight, 320 / 1.5 + 60, 0.01);

    // 122 is the height of a request without a reason, the base that the measured reason below is
    // added to.
    ApplicationsModel noReason;
    noReason.contentHandle();
    EXPECT_EQ(noReason.cellHeight, 122);
    ApplicationsModel one;
    one.reason = QStringLiteral("发烧");
    one.contentHandle();
    ApplicationsModel two = one;
    two.reason = QString(60, QChar(0x75c5));
    two.contentHandle();
    EXPECT_GT(one.cellHeight, 122);
    EXPECT_GT(two.cellHeight, one.cellHeight); // a longer reason wraps to more lines
}

TEST(AttendanceRulesTest, LeaveRecordsReadTheirFieldsByNameAndMeasureTheirRows)
{
    platform::PhoneWindow window(QSize(320, 568));
    window.makeKeyAndVisible();
    // The two 5000s are bait: a model that copied every key of the reply would take them over its
    // own measurement. The number 2 for days must come out as the text "2".
    const QJsonObject reply{{"askForLeaveId", 9}, {"reason", "发烧"}, {"startTime", "2026-05-20 08:00:00"},
                            {"isAudit", "Y"}, {"isPass", "N"}, {"userByAuditUserId", 2},
                            {"nickByAuditUserId", "园长"}, {"studentId", 101}, {"teacherPhotoPath", "t.jpg"},
                            {"nickByAskUserId", "王老师"}, {"askPhotoPath", "a.jpg"}, {"days", 2},
                            {"type", "病假"}, {"cellHeight", 5000}, {"reasonLabelHeight", 5000}};
    // Holds the three models to the same fields through LeaveRequestRecord. Only the fixed part of
    // the row differs: 98 for the pupil's row, 113 for the teacher's and 180 for the teacher's own
    // history, each added to the measured reason.
    const auto shared = [](const LeaveRequestRecord &r, double fixedHeight) {
        EXPECT_EQ(r.askForLeaveId, 9);
        EXPECT_EQ(r.reason, QStringLiteral("发烧"));
        EXPECT_EQ(r.startTime, QStringLiteral("2026-05-20 08:00:00"));
        EXPECT_EQ(r.isAudit, QStringLiteral("Y"));
        EXPECT_EQ(r.isPass, QStringLiteral("N"));
        EXPECT_EQ(r.userByAuditUserId, 2);
        EXPECT_EQ(r.nickByAuditUserId, QStringLiteral("园长"));
        EXPECT_GT(r.reasonLabelHeight, 0);
        EXPECT_LT(r.reasonLabelHeight, 100); // measured, never taken from the reply
        EXPECT_DOUBLE_EQ(r.cellHeight, r.reasonLabelHeight + fixedHeight);
    };

    const auto pupil = LQCheckVacaModel::vacationWithDict(reply);
    shared(pupil, 98);
    EXPECT_EQ(pupil.studentId, 101);

    const auto teacher = LQMeVacationModel::vacationWithDict(reply);
    shared(teacher, 113);
    EXPECT_EQ(teacher.studentId, 101);
    EXPECT_EQ(teacher.teacherPhotoPath, QStringLiteral("t.jpg"));
    EXPECT_EQ(teacher.days, QStringLiteral("2"));
    EXPECT_EQ(teacher.type, QStringLiteral("病假"));

    const auto own = LQMeVacationInfoModel::vacationsWithDict(reply);
    shared(own, 180);
    EXPECT_EQ(own.nickByAskUserId, QStringLiteral("王老师"));
    EXPECT_EQ(own.askPhotoPath, QStringLiteral("a.jpg"));
    EXPECT_EQ(own.days, QStringLiteral("2"));
    EXPECT_EQ(own.type, QStringLiteral("病假"));
}

TEST(AttendanceRulesTest, CalendarArithmetic)
{
    // Noon in the clock's own zone keeps the calendar day well away from midnight.
    const auto at = [](int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(12, 0), DateClock::timeZone()); };
    // A month is requested by its last day, whatever day is passed in; 10 February 2016 gives the
    // 29th because 2016 is a leap year.
    EXPECT_EQ(MonthCalendarScreen::requestDate(at(2016, 2, 10)), QStringLiteral("2016-02-29"));
    EXPECT_EQ(MonthCalendarScreen::requestDate(at(2016, 1, 14)), QStringLiteral("2016-01-31"));
    EXPECT_EQ(MonthCalendarScreen::monthText(at(2016, 2, 10)), QStringLiteral("2016-02"));
    EXPECT_EQ(MonthCalendarScreen::firstWeekdayInThisMonth(at(2015, 2, 20)), 0); // Sunday 1 February 2015
    EXPECT_EQ(MonthCalendarScreen::firstWeekdayInThisMonth(at(2016, 1, 20)), 5); // Friday
    // February has no 31st, so the step back lands on its last day and does not spill over into
    // March.
    EXPECT_EQ(MonthCalendarScreen::lastMonth(at(2016, 3, 31)).date(), QDate(2016, 2, 29));
    EXPECT_EQ(MonthCalendarScreen::totaldaysInMonth(at(2015, 2, 1)), 28);
}

TEST(AttendanceRulesTest, LeaveFormChecksBeforeSending)
{
    DateClock::setNow([] { return QDateTime(QDate(2026, 5, 20), QTime(10, 0), DateClock::timeZone()); });
    // Each case passes the checks before the one it is named for. The clock stands at 10:00, yet a
    // start at 09:00 the same day gets as far as the end-time checks, so "past" is judged by the
    // day and not by the minute.
    const struct { const char *name; const char *start; const char *end; const char *reason; const char *toast; } cases[] = {
        {"reason missing", "2026-05-20 09:00", "2026-05-20 10:00", "", "请将请假信息填写完整!"},
        {"start yesterday 23:59", "2026-05-19 23:59", "2026-05-20 10:00", "事", "请假开始时间不能为已过去的时间！"},
        {"end equals start", "2026-05-20 09:00", "2026-05-20 09:00", "事", "请假结束时间不能和请假开始时间相同！"},
        {"end before start", "2026-05-20 09:00", "2026-05-20 08:59", "事", "请假结束时间不能在请假开始时间之前！"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        platform::PhoneWindow window;
        auto *form = new LQMeAskVacationViewController;
        window.setRootViewController(new LQNavigationController(form));
        window.makeKeyAndVisible();
        form->typeField()->setText(QStringLiteral("事假"));
        form->startField()->setText(QString::fromUtf8(c.start));
        form->endField()->setText(QString::fromUtf8(c.end));
        form->areaField()->setText(QStringLiteral("1"));
        form->textView()->setPlainText(QString::fromUtf8(c.reason));
        QTest::mouseClick(form->doneBtn(), Qt::LeftButton);
        // The toast is looked for at once, without waiting, because the form refuses in the click
        // itself.
        EXPECT_TRUE(toastShown(QString::fromUtf8(c.toast)));
        EXPECT_FALSE(form->doneBtn()->isEnabled()); // a second tap within the second is ignored
        ASSERT_SOON(form->doneBtn()->isEnabled(), 3000);
    }
    // The result is 0 for equal times and 1 when the second time is the later one, which is the
    // reverse of the usual compare convention.
    EXPECT_EQ(LQMeAskVacationViewController::compareDate(QStringLiteral("2026-05-20 00:00:00"),
                                                         QStringLiteral("2026-05-20 00:00:00")), 0);
    EXPECT_EQ(LQMeAskVacationViewController::compareDate(QStringLiteral("2026-05-20 00:00:00"),
                                                         QStringLiteral("2026-05-20 00:00:01")), 1);
    // Gives the real clock back, since the replacement is shared by every user of DateClock in the
    // process.
    DateClock::reset();
}
