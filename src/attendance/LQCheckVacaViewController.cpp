/*
 * Names the page and gives the shared leave list its pupil and day filter.
 */
#include "attendance/LQCheckVacaViewController.h"

void LQCheckVacaViewController::viewDidLoad()
{
    setPageName(QStringLiteral("宝宝考勤明细"));
    LeaveOfDayList::viewDidLoad();
}

QVariantMap LQCheckVacaViewController::form() const
{
    return {{QStringLiteral("studentId"), studentId}, {QStringLiteral("askDate"), attendanceDate}};
}
