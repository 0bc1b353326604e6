/*
 * Fixes the month calendar screen to its pupil variant and passes the pupil's id and name into the
 * inherited person fields, keeping no copy of its own.
 */
#pragma once

#include "attendance/MonthCalendarScreen.h"

// One pupil's month ("月考勤明细").
class BabyCalenderAttendanceViewController final : public MonthCalendarScreen
{
    Q_OBJECT

public:
    BabyCalenderAttendanceViewController() : MonthCalendarScreen(Variant::Pupil) {}
    void setStudentId(const QString &id) { m_personId = id; }
    void setStudentName(const QString &name) { m_personName = name; }
    [[nodiscard]] QString studentId() const { return m_personId; }
    [[nodiscard]] QString studentName() const { return m_personName; }
};
