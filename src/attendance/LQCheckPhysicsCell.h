/*
 * Table row for a machine record: setting a model stores a copy and hands its time, parent name,
 * type and photoPath to the base row.
 */
#pragma once

#include "attendance/LQCheckInfoModel.h"
#include "attendance/AttendanceRecordRow.h"

// The row of one record (PupilMachine).
class LQCheckPhysicsCell final : public AttendanceRecordRow
{
    Q_OBJECT

public:
    static inline const QString kReuseIdentifier = QStringLiteral("physicsCell");

    LQCheckPhysicsCell() : AttendanceRecordRow(Kind::PupilMachine, kReuseIdentifier) {}

    [[nodiscard]] const LQCheckInfoModel &checkInfoModel() const { return m_checkInfoModel; }
    void setCheckInfoModel(const LQCheckInfoModel &model)
    {
        m_checkInfoModel = model;
        // Uses the parent's name and photoPath; the teacher fields of the same model are for
        // LQCheckElectronCell.
        show(model.recordTime, model.parentName, model.type, model.photoPath);
    }

private:
    LQCheckInfoModel m_checkInfoModel;
};
