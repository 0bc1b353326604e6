/*
 * Declares the day list of a pupil's records, with separate row types for machine snapshots and
 * roll calls.
 */
#pragma once

#include "attendance/LQCheckElectronCell.h"
#include "attendance/LQCheckInfoModel.h"
#include "attendance/LQCheckPhysicsCell.h"
#include "attendance/RecordsOfDayList.h"

// Every record of one pupil on one day ("考勤明细").
class LQCheckInfoViewController final
    : public RecordsOfDayList<LQCheckInfoModel, LQCheckPhysicsCell, LQCheckElectronCell>
{
    Q_OBJECT

public:
    static inline const QString kAction = QStringLiteral("schoolRecord_findRecordsByStudentIdAndDate.action");

    // Set the date and student id before the view loads: viewDidLoad reads them to build the
    // request.
    QString attendanceDate;
    QString studentId;
    QString studentName;

protected:
    void viewDidLoad() override;
};
