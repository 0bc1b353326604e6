/*
 * Fixes the title of the page log and the posted fields: attendanceDate is included every time,
 * teacherId just when one was set.
 */
#include "attendance/LQMeVacationViewController.h"

void LQMeVacationViewController::viewDidLoad()
{
    setPageName(QStringLiteral("教师考勤明细"));
    LeaveOfDayList::viewDidLoad();
}

QVariantMap LQMeVacationViewController::form() const
{
    QVariantMap form{{QStringLiteral("askDate"), attendanceDate}};
    if (!teacherId.isEmpty())
        form.insert(QStringLiteral("teacherId"), teacherId);
    return form;
}
