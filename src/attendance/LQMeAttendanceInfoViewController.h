#pragma once

#include "attendance/AttendanceTableScreen.h"
#include "attendance/LQMeAttendanceModel.h"

// Every record of one teacher on one day ("考勤明细"); without a teacher id the signed-in teacher's.
class LQMeAttendanceInfoViewController final : public AttendanceTableScreen
{
    Q_OBJECT

public:
    static inline const QString kAction = QStringLiteral("schoolRecord_findRecordsByUserIdAndDate.action");

    QString attendanceDate;
    QString teacherId;
    QString teacherName;

    [[nodiscard]] const QList<LQMeAttendanceModel> &checkList() const { return m_checkList; }

protected:
    void viewDidLoad() override;
    int numberOfRowsInSection(platform::TableView *, int) override { return int(m_checkList.size()); }
    platform::TableViewCell *cellForRowAtIndexPath(platform::TableView *tableView,
                                                   const platform::IndexPath &indexPath) override;
    qreal heightForRowAtIndexPath(platform::TableView *, const platform::IndexPath &indexPath) override;

private:
    QList<LQMeAttendanceModel> m_checkList;
};
