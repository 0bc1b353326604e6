/*
 * Fills the screen registry with a factory for each attendance screen name. A factory builds a new
 * screen through made(), which also carries over the dismissal flag, and then copies the screen's
 * own arguments from the map the opener passes. No screen is built during registration; that
 * happens when a factory is called. Screens without arguments of their own go through plain(),
 * while the others have a lambda that names each argument they take.
 */
#include "attendance/AttendanceScreens.h"

#include "ui/ScreenRegistry.h"
#include "attendance/ApplicationRecordsViewController.h"
#include "attendance/BabyAttendanceViewController.h"
#include "attendance/BabyCalenderAttendanceViewController.h"
#include "attendance/LQCheckInfoViewController.h"
#include "attendance/LQCheckVacaViewController.h"
#include "attendance/LQMeAskVacationViewController.h"
#include "attendance/LQMeAttendanceInfoViewController.h"
#include "attendance/LQMeAttendanceStatiscisViewController.h"
#include "attendance/LQMeAttendanceViewController.h"
#include "attendance/LQMeVacationInfoViewController.h"
#include "attendance/LQMeVacationViewController.h"
#include "attendance/MonthAttendanceViewController.h"
#include "attendance/TeacherApplicationRecordViewController.h"
#include "attendance/TeacherAttendanceViewController.h"
#include "attendance/TeacherCalenderAttendanceViewController.h"
#include "attendance/TeacherMonthAttendanceViewController.h"

namespace {

// A key missing from the map gives an invalid QVariant and so an empty string: a screen opened
// without an argument sees an empty field, not an error.
QString arg(const QVariantMap &arguments, const char *key)
{
    return arguments.value(QLatin1String(key)).toString();
}

// Openers that present one of ours (a push of a leave request) pass "isDismiss".
template<typename Screen>
Screen *made(const QVariantMap &arguments)
{
    // Created without a parent, so whoever receives the pointer from the factory has to take it
    // over.
    auto *screen = new Screen;
    // A map without this key reads as false.
    screen->setIsDismiss(arguments.value(QStringLiteral("isDismiss")).toBool());
    return screen;
}

// Screen can't be deduced from the name, so each call states it. Nothing ties the two together at
// compile time: a wrong pairing would open another screen under that name.
template<typename Screen>
void plain(const char *name)
{
    // The lambda needs no captures, as the template fixes the type; each call gives a separate
    // screen.
    ScreenRegistry::registerScreen(QLatin1String(name), [](const QVariantMap &a) { return made<Screen>(a); });
}

} // namespace

void registerAttendanceScreens()
{
    plain<LQMeAttendanceViewController>("LQMeAttendanceViewController");
    plain<BabyAttendanceViewController>("BabyAttendanceViewController");
    plain<TeacherAttendanceViewController>("TeacherAttendanceViewController");
    plain<ApplicationRecordsViewController>("ApplicationRecordsViewController");
    plain<TeacherApplicationRecordViewController>("TeacherApplicationRecordViewController");
    plain<LQMeAskVacationViewController>("LQMeAskVacationViewController");
    plain<LQMeVacationInfoViewController>("LQMeVacationInfoViewController");
    plain<LQMeAttendanceStatiscisViewController>("LQMeAttendanceStatiscisViewController");
    // The values are set before the pointer is returned, so they are in place when the opener
    // first gets the screen.
    ScreenRegistry::registerScreen(QStringLiteral("LQMeAttendanceInfoViewController"), [](const QVariantMap &a) {
        auto *screen = made<LQMeAttendanceInfoViewController>(a);
        // The key texts are a contract with the openers: a misspelt one compiles and just leaves
        // the field empty.
        screen->attendanceDate = arg(a, "attendanceDate");
        screen->teacherId = arg(a, "teacherId");
        screen->teacherName = arg(a, "teacherName");
        return screen;
    });
    ScreenRegistry::registerScreen(QStringLiteral("LQCheckInfoViewController"), [](const QVariantMap &a) {
        auto *screen = made<LQCheckInfoViewController>(a);
        screen->attendanceDate = arg(a, "attendanceDate");
        screen->studentId = arg(a, "studentId");
        screen->studentName = arg(a, "studentName");
        return screen;
    });
    ScreenRegistry::registerScreen(QStringLiteral("LQMeVacationViewController"), [](const QVariantMap &a) {
        auto *screen = made<LQMeVacationViewController>(a);
        screen->attendanceDate = arg(a, "attendanceDate");
        screen->teacherId = arg(a, "teacherId");
        return screen;
    });
    ScreenRegistry::registerScreen(QStringLiteral("LQCheckVacaViewController"), [](const QVariantMap &a) {
        auto *screen = made<LQCheckVacaViewController>(a);
        screen->attendanceDate = arg(a, "attendanceDate");
        screen->studentId = arg(a, "studentId");
        return screen;
    });
    // The two calendar screens take their arguments through setters, where the screens above have
    // public fields.
    ScreenRegistry::registerScreen(QStringLiteral("TeacherCalenderAttendanceViewController"), [](const QVariantMap &a) {
        auto *screen = made<TeacherCalenderAttendanceViewController>(a);
        screen->setTeacherId(arg(a, "teacherId"));
        screen->setTeacherName(arg(a, "teacherName"));
        return screen;
    });
    ScreenRegistry::registerScreen(QStringLiteral("BabyCalenderAttendanceViewController"), [](const QVariantMap &a) {
        auto *screen = made<BabyCalenderAttendanceViewController>(a);
        screen->setStudentId(arg(a, "studentId"));
        screen->setStudentName(arg(a, "studentName"));
        return screen;
    });
    ScreenRegistry::registerScreen(QStringLiteral("MonthAttendanceViewController"), [](const QVariantMap &a) {
        auto *screen = made<MonthAttendanceViewController>(a);
        screen->classId = arg(a, "classId");
        return screen;
    });
    ScreenRegistry::registerScreen(QStringLiteral("TeacherMonthAttendanceViewController"), [](const QVariantMap &a) {
        auto *screen = made<TeacherMonthAttendanceViewController>(a);
        screen->classId = arg(a, "classId");
        return screen;
    });
}
