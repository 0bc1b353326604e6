/*
 * Table row for a roll-call record: setting a model stores a copy and hands its time, teacher
 * name, type and teacher photo to the base row.
 */
#pragma once

#include "attendance/LQCheckInfoModel.h"
#include "attendance/AttendanceRecordRow.h"

// The row of one record (PupilRollCall).
class LQCheckElectronCell final : public AttendanceRecordRow
{
    Q_OBJECT

public:
    static inline const QString kReuseIdentifier = QStringLiteral("electronCell");

    LQCheckElectronCell() : AttendanceRecordRow(Kind::PupilRollCall, kReuseIdentifier) {}

    [[nodiscard]] const LQCheckInfoModel &checkInfoModel() const { return m_checkInfoModel; }
    void setCheckInfoModel(const LQCheckInfoModel &model)
    {
        m_checkInfoModel = model;
        // The teacher's name and photo go here, where LQCheckPhysicsCell passes the parent's name
        // and photoPath.
        show(model.recordTime, model.teacherName, model.type, model.teacherPhotoPath);
    }

private:
    LQCheckInfoModel m_checkInfoModel;
};
