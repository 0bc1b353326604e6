#pragma once

#include "attendance/MonthSummaryScreen.h"

// This month's totals of the teachers of the director's school.
class TeacherMonthAttendanceViewController final : public MonthSummaryScreen
{
    Q_OBJECT

public:
    TeacherMonthAttendanceViewController() : MonthSummaryScreen(Group::Teachers) {}
};
