/*
 * Shows a machine record through the shared record row, with the parent's name and the record's
 * own photo.
 */
#pragma once

#include "attendance/LQMeAttendanceModel.h"
#include "attendance/AttendanceRecordRow.h"

// The row of one record (TeacherMachine).
class LQMePhysicalCell final : public AttendanceRecordRow
{
    Q_OBJECT

public:
    static inline const QString kReuseIdentifier = QStringLiteral("physicsCell");

    LQMePhysicalCell() : AttendanceRecordRow(Kind::TeacherMachine, kReuseIdentifier) {}

    [[nodiscard]] const LQMeAttendanceModel &checkInfoModel() const { return m_checkInfoModel; }
    void setCheckInfoModel(const LQMeAttendanceModel &model)
    {
        // Kept so that checkInfoModel returns the record behind the row currently shown.
        m_checkInfoModel = model;
        show(model.recordTime, model.parentName, model.type, model.photoPath);
    }

private:
    LQMeAttendanceModel m_checkInfoModel;
};
