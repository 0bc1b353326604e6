/*
 * Fixes the month calendar to its teacher variant and gives the inherited m_personId and
 * m_personName teacher names. The setters just store their value and start no download.
 */
#pragma once

#include "attendance/MonthCalendarScreen.h"

// The director's view of one teacher's month ("月考勤明细").
class TeacherCalenderAttendanceViewController final : public MonthCalendarScreen
{
    Q_OBJECT

public:
    TeacherCalenderAttendanceViewController() : MonthCalendarScreen(Variant::Teacher) {}
    void setTeacherId(const QString &id) { m_personId = id; }
    void setTeacherName(const QString &name) { m_personName = name; }
    [[nodiscard]] QString teacherId() const { return m_personId; }
    [[nodiscard]] QString teacherName() const { return m_personName; }
};
