#pragma once

#include "attendance/MonthCalendarScreen.h"

// The signed-in teacher's own month calendar ("日历").
class LQMeAttendanceStatiscisViewController final : public MonthCalendarScreen
{
    Q_OBJECT

public:
    LQMeAttendanceStatiscisViewController() : MonthCalendarScreen(Variant::Own) {}
};
