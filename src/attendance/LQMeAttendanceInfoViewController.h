#pragma once

#include "attendance/LQMeAttendanceModel.h"
#include "attendance/LQMeElectronCell.h"
#include "attendance/LQMePhysicalCell.h"
#include "attendance/RecordsOfDayList.h"

// Every record of one teacher on one day ("考勤明细"); without a teacher id the signed-in teacher's.
class LQMeAttendanceInfoViewController final
    : public RecordsOfDayList<LQMeAttendanceModel, LQMePhysicalCell, LQMeElectronCell>
{
    Q_OBJECT

public:
    static inline const QString kAction = QStringLiteral("schoolRecord_findRecordsByUserIdAndDate.action");

    QString attendanceDate;
    QString teacherId;
    QString teacherName;

protected:
    void viewDidLoad() override;
};
