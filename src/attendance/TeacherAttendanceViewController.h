#pragma once

#include "attendance/DayAttendanceOverview.h"

// The day overview of the director's teachers of the school.
class TeacherAttendanceViewController final : public DayAttendanceOverview
{
    Q_OBJECT

public:
    TeacherAttendanceViewController() : DayAttendanceOverview(Group::Teachers) {}
};
