/*
 * Base of the month totals tables. A subclass picks its Group through the protected constructor,
 * and the inherited table code then asks this class for rows, heights and taps. Rows map one to
 * one onto m_modelArray, so a change to that list needs a table reload before the next row is
 * drawn.
 */
#pragma once

#include "attendance/AttendanceTableScreen.h"
#include "attendance/MonthAttendanceModel.h"

// This month's totals per person ("本月考勤"), five more at each pull-up;
// a tap opens the person's month calendar.
class MonthSummaryScreen : public AttendanceTableScreen
{
    Q_OBJECT

public:
    enum class Group { Pupils, Teachers };
    static constexpr qint64 kLimit = 5;

    QString classId;

    [[nodiscard]] const QList<MonthAttendanceModel> &modelArray() const { return m_modelArray; }
    [[nodiscard]] qint64 startRecordNum() const { return m_startRecordNum; }
    void downloadMonthAttendanceData();

protected:
    explicit MonthSummaryScreen(Group group);
    void viewDidLoad() override;
    int numberOfRowsInSection(platform::TableView *, int) override { return int(m_modelArray.size()); }
    platform::TableViewCell *cellForRowAtIndexPath(platform::TableView *tableView,
                                                   const platform::IndexPath &indexPath) override;
    qreal heightForRowAtIndexPath(platform::TableView *, const platform::IndexPath &) override { return 110; }
    void didSelectRowAtIndexPath(platform::TableView *tableView, const platform::IndexPath &indexPath) override;

private:
    // Const, so one screen can't switch between pupils and teachers once it is built.
    const Group m_group;
    QList<MonthAttendanceModel> m_modelArray;
    qint64 m_startRecordNum = 0;
};
