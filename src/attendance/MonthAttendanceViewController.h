#pragma once

#include "attendance/MonthSummaryScreen.h"

// This month's totals of the pupils of one class.
class MonthAttendanceViewController final : public MonthSummaryScreen
{
    Q_OBJECT

public:
    MonthAttendanceViewController() : MonthSummaryScreen(Group::Pupils) {}
};
