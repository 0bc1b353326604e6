// Stops of the attendance and leave screens.
#include "AppTour.h"

#include "app/AppDelegate.h"
#include "attendance/LQMeAttendanceInfoViewController.h"
#include "service/LQHttpDownload.h"
#include "ui/ScreenRegistry.h"
#include "platform/ui/NavigationController.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Screens are made by class name through the registry, so most need no header here. The screen is
// only made when there is a stack to take it; otherwise the call does nothing.
void open(const QString &className, const QVariantMap &arguments = {})
{
    if (auto *nav = AppDelegate::shared()->selectedNavViewController())
        nav->pushViewController(ScreenRegistry::make(className, arguments), false);
}

QString daysBack(int days)
{
    return QDate::currentDate().addDays(-days).toString(QStringLiteral("yyyy-MM-dd"));
}

// The latest weekday before today.
QString lastSchoolDay()
{
    // Starts at 1, so today is never the answer. Qt counts Monday as 1 and Sunday as 7: on a
    // Monday, 1 and 2 back are Sunday and Saturday, and 3 back, Friday, is returned. It thus ends
    // within three passes. Holidays are not considered.
    for (int back = 1;; ++back) {
        if (QDate::currentDate().addDays(-back).dayOfWeek() <= 5)
            return daysBack(back);
    }
}

// Asks for the teacher's records of each weekday back from `back` days ago
// (a month at most) and opens the first day that has some.
void openLatestDayWithRecords(int back)
{
    constexpr int kMostDaysBack = 31;
    // Steps over weekends without a request. From a Monday with `back` 1 it stops at 3, the
    // Friday. The limit is tested here too, so the search cannot run past the month.
    while (back <= kMostDaysBack && QDate::currentDate().addDays(-back).dayOfWeek() > 5)
        ++back;
    // Ends the search with no screen opened, which leaves the stop's ready check false.
    if (back > kMostDaysBack)
        return;
    // Worked out once and captured, so the screen opens on the very date that was asked for, even
    // if midnight passes before the answer.
    const auto day = daysBack(back);
    // The next day is asked for only from this callback, so requests go one after another. A
    // failed request counts as a day without records and the search moves on.
    LQHttpDownload::download(LQMeAttendanceInfoViewController::kAction, {{QStringLiteral("attendanceDate"), day}},
                             [back, day](const QByteArray &, const QJsonDocument &json, const std::optional<platform::Error> &error) {
                                 // A missing or mistyped "schoolRecords" turns into an empty array
                                 // in Qt, and so also counts as no records.
                                 if (!error && !json.object().value(QStringLiteral("schoolRecords")).toArray().isEmpty())
                                     open(QStringLiteral("LQMeAttendanceInfoViewController"), {{QStringLiteral("attendanceDate"), day}});
                                 else
                                     openLatestDayWithRecords(back + 1);
                             });
}

// Gives every stop here the same settling time of 1500 ms and leaves `ready` at its default; a
// stop that has to wait for data sets it on the result, as the day records do. The name is read as
// Latin-1, so keep it ASCII.
AppTour::Stop stop(const char *name, const QString &account, int order, std::function<void()> go)
{
    AppTour::Stop s;
    s.name = QLatin1String(name);
    s.account = account;
    s.order = order;
    s.go = std::move(go);
    s.settleMs = 1500;
    return s;
}

// Runs once during static initialisation. Dates are worked out inside the `go` lambdas, so they
// count back from the day a stop is visited, not from program start.
const bool registered = [] {
    using AppTour::kDirector;
    using AppTour::kTeacher;
    AppTour::addStop(stop("attendance-own-home", kTeacher, 500, [] { open(QStringLiteral("LQMeAttendanceViewController")); }));
    {
        // The latest day the teacher has records for: a day she was absent or
        // on leave would picture the empty list.
        auto dayRecords = stop("attendance-own-day-records", kTeacher, 501, [] { openLatestDayWithRecords(1); });
        // The search may still be waiting for answers when `go` returns. Ready therefore asks for
        // both the right screen on top and rows in it, since the opened screen has its own list to
        // fill.
        dayRecords.ready = [] {
            auto *nav = AppDelegate::shared()->selectedNavViewController();
            auto *records = nav ? dynamic_cast<LQMeAttendanceInfoViewController *>(nav->topViewController()) : nullptr;
            return records && !records->checkList().isEmpty();
        };
        AppTour::addStop(dayRecords);
    }
    AppTour::addStop(stop("attendance-own-calendar", kTeacher, 502,
                          [] { open(QStringLiteral("LQMeAttendanceStatiscisViewController")); }));
    AppTour::addStop(stop("attendance-own-leave-history", kTeacher, 503,
                          [] { open(QStringLiteral("LQMeVacationInfoViewController")); }));
    AppTour::addStop(stop("attendance-own-leave-of-day", kTeacher, 504, [] {
        open(QStringLiteral("LQMeVacationViewController"), {{QStringLiteral("attendanceDate"), daysBack(27)}});
    }));
    AppTour::addStop(stop("attendance-leave-form", kTeacher, 505, [] { open(QStringLiteral("LQMeAskVacationViewController")); }));
    AppTour::addStop(stop("attendance-class-day", kTeacher, 506, [] { open(QStringLiteral("BabyAttendanceViewController")); }));
    // The id and the name are passed separately, and nothing here checks that they belong
    // together; keep them matched with the pupil calendar stop below, which uses the same pair.
    AppTour::addStop(stop("attendance-pupil-day-records", kTeacher, 507, [] {
        open(QStringLiteral("LQCheckInfoViewController"),
             {{QStringLiteral("attendanceDate"), lastSchoolDay()}, {QStringLiteral("studentId"), QStringLiteral("1")},
              {QStringLiteral("studentName"), QStringLiteral("李子涵")}});
    }));
    AppTour::addStop(stop("attendance-class-month", kTeacher, 508, [] {
        open(QStringLiteral("MonthAttendanceViewController"), {{QStringLiteral("classId"), QStringLiteral("1")}});
    }));
    AppTour::addStop(stop("attendance-pupil-calendar", kTeacher, 509, [] {
        open(QStringLiteral("BabyCalenderAttendanceViewController"),
             {{QStringLiteral("studentId"), QStringLiteral("1")}, {QStringLiteral("studentName"), QStringLiteral("李子涵")}});
    }));
    AppTour::addStop(stop("attendance-pupil-leave-of-day", kTeacher, 510, [] {
        open(QStringLiteral("LQCheckVacaViewController"),
             {{QStringLiteral("attendanceDate"), daysBack(40)}, {QStringLiteral("studentId"), QStringLiteral("1")}});
    }));
    AppTour::addStop(stop("attendance-class-audited-leave", kTeacher, 511,
                          [] { open(QStringLiteral("ApplicationRecordsViewController")); }));
    // The director's stops come after all of the teacher's in order number, so in that order the
    // account changes only once within this group.
    AppTour::addStop(stop("attendance-school-day", kDirector, 512, [] { open(QStringLiteral("TeacherAttendanceViewController")); }));
    AppTour::addStop(stop("attendance-school-month", kDirector, 513,
                          [] { open(QStringLiteral("TeacherMonthAttendanceViewController")); }));
    // Here the person is passed under teacher keys, not the student keys of the pupil stops; the
    // argument names have to suit the class being made.
    AppTour::addStop(stop("attendance-teacher-calendar", kDirector, 514, [] {
        open(QStringLiteral("TeacherCalenderAttendanceViewController"),
             {{QStringLiteral("teacherId"), QStringLiteral("2")}, {QStringLiteral("teacherName"), QStringLiteral("陈晓燕")}});
    }));
    AppTour::addStop(stop("attendance-school-audited-leave", kDirector, 515,
                          [] { open(QStringLiteral("TeacherApplicationRecordViewController")); }));
    return true;
}();

} // namespace
