#pragma once

#include "attendance/DayAttendanceOverview.h"

// The day overview of the class teacher's pupils of one class.
class BabyAttendanceViewController final : public DayAttendanceOverview
{
    Q_OBJECT

public:
    BabyAttendanceViewController() : DayAttendanceOverview(Group::Pupils) {}
};
