/*
 * Shows a roll-call record by passing four of its fields to the shared record row, with the
 * director's name and photo.
 */
#pragma once

#include "attendance/LQMeAttendanceModel.h"
#include "attendance/AttendanceRecordRow.h"

// The row of one record (TeacherRollCall).
class LQMeElectronCell final : public AttendanceRecordRow
{
    Q_OBJECT

public:
    static inline const QString kReuseIdentifier = QStringLiteral("electronCell");

    LQMeElectronCell() : AttendanceRecordRow(Kind::TeacherRollCall, kReuseIdentifier) {}

    [[nodiscard]] const LQMeAttendanceModel &checkInfoModel() const { return m_checkInfoModel; }
    void setCheckInfoModel(const LQMeAttendanceModel &model)
    {
        // The whole model is kept as well, so checkInfoModel can return fields the row does not
        // show.
        m_checkInfoModel = model;
        show(model.recordTime, model.directorName, model.type, model.directorPhotoPath);
    }

private:
    LQMeAttendanceModel m_checkInfoModel;
};
