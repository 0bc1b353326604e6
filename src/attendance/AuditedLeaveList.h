/*
 * Declares a paged table of leave requests whose subclasses choose the group; both refresh
 * directions share one private loader.
 */
#pragma once

#include "attendance/ApplicationsModel.h"
#include "attendance/AttendanceTableScreen.h"

// The leave requests the signed-in approver has decided ("请假记录"), six a
// page: pupils' requests for a class teacher, teachers' for the director.
class AuditedLeaveList : public AttendanceTableScreen
{
    Q_OBJECT

public:
    enum class Group { Pupils, Teachers };
    // The number asked for in each request; a shorter page is taken as it comes.
    static constexpr qint64 kLimit = 6;

    [[nodiscard]] const QList<ApplicationsModel> &modelArray() const { return m_modelArray; }
    [[nodiscard]] qint64 startRecordNum() const { return m_startRecordNum; }

    void downRefresh();
    void upRefresh();

protected:
    explicit AuditedLeaveList(Group group);
    void viewDidLoad() override;
    int numberOfRowsInSection(platform::TableView *, int) override { return int(m_modelArray.size()); }
    platform::TableViewCell *cellForRowAtIndexPath(platform::TableView *tableView,
                                                   const platform::IndexPath &indexPath) override;
    qreal heightForRowAtIndexPath(platform::TableView *, const platform::IndexPath &indexPath) override;

private:
    void load(qint64 start, bool first);

    const Group m_group;
    QList<ApplicationsModel> m_modelArray;
    // Equals the number of rows held, which is also where the next page starts.
    qint64 m_startRecordNum = 0;
    // Grows with each load from the top; replies carrying an older number are dropped.
    int m_generation = 0;
};
