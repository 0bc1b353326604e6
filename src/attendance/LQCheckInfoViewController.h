#pragma once

#include "attendance/AttendanceTableScreen.h"
#include "attendance/LQCheckInfoModel.h"

// Every record of one pupil on one day ("考勤明细").
class LQCheckInfoViewController final : public AttendanceTableScreen
{
    Q_OBJECT

public:
    static inline const QString kAction = QStringLiteral("schoolRecord_findRecordsByStudentIdAndDate.action");

    QString attendanceDate;
    QString studentId;
    QString studentName;

    [[nodiscard]] const QList<LQCheckInfoModel> &checkList() const { return m_checkList; }

protected:
    void viewDidLoad() override;
    int numberOfRowsInSection(platform::TableView *, int) override { return int(m_checkList.size()); }
    platform::TableViewCell *cellForRowAtIndexPath(platform::TableView *tableView,
                                                   const platform::IndexPath &indexPath) override;
    qreal heightForRowAtIndexPath(platform::TableView *, const platform::IndexPath &indexPath) override;

private:
    QList<LQCheckInfoModel> m_checkList;
};
