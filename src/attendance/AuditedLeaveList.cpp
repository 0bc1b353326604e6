/*
 * Loads decided leave requests page by page and shows one per row. Pulling the header loads from 0
 * and replaces the rows, while pulling the footer loads from the number of rows held and appends.
 * Both go through load(), whose callbacks first check that the screen still exists and that no
 * newer load from the top has begun. The group fixed in the constructor selects the page name and
 * the service call.
 */
#include "attendance/AuditedLeaveList.h"

#include "attendance/ApplicationRecordCell.h"
#include "attendance/AttendanceSystemService.h"
#include "platform/ui/RefreshFooter.h"
#include "platform/ui/RefreshHeader.h"

AuditedLeaveList::AuditedLeaveList(Group group)
    : m_group(group)
{
    setPageName(group == Group::Pupils ? QStringLiteral("宝宝请假记录") : QStringLiteral("教师请假记录"));
}

void AuditedLeaveList::viewDidLoad()
{
    AttendanceTableScreen::viewDidLoad();
    setTitleMessage(QStringLiteral("请假记录"));
    tableView()->setBackgroundColor(Qt::white);
    tableView()->setTableFooterView(new QWidget);
    tableView()->registerCellFactory(ApplicationRecordCell::kReuseIdentifier, [] { return new ApplicationRecordCell; });
    QPointer<AuditedLeaveList> self(this);
    tableView()->setRefreshHeader([self] {
        if (self)
            self->downRefresh();
    });
    tableView()->setRefreshFooter([self] {
        if (self)
            self->upRefresh();
    });
    // Comes last because it sets off the first load through the header action registered above.
    tableView()->refreshHeader()->beginRefreshing();
}

void AuditedLeaveList::downRefresh()
{
    // An earlier empty page may have marked the footer as finished; the fresh list must be able to
    // page again.
    tableView()->refreshFooter()->resetNoMoreData();
    load(0, true);
}

void AuditedLeaveList::upRefresh()
{
    // The next page starts after the rows held, and only a successful page moves it on.
    load(m_startRecordNum, false);
}

void AuditedLeaveList::load(qint64 start, bool first)
{
    // Only a load from the top raises the number. A page asked for under 1 is dropped if a pull
    // raises it to 2 before the reply, so old rows never join the new list.
    const int generation = first ? ++m_generation : m_generation;
    QPointer<AuditedLeaveList> self(this);
    auto success = [self, generation, first, start](qint64, const QList<ApplicationsModel> &records, double) {
        if (!self || generation != self->m_generation)
            return;
        auto *header = self->tableView()->refreshHeader();
        auto *footer = self->tableView()->refreshFooter();
        if (first)
            header->endRefreshing();
        // The end shows only as an empty page. With 10 requests the pages bring 6 and 4 rows, and
        // the load from 10 brings none and closes the footer.
        if (records.isEmpty()) {
            if (!first)
                footer->endRefreshing();
            footer->endRefreshingWithNoMoreData();
            return;
        }
        if (first)
            self->m_modelArray = records;
        else if (start == self->m_startRecordNum)
            self->m_modelArray += records;
        else
            return; // a page for a list that changed meanwhile
        // Two page loads may start from the same row. If both asked from 6, the first reply moves
        // this to 12 and the second no longer matches its start, so no row is added twice.
        self->m_startRecordNum = self->m_modelArray.size();
        if (!first)
            footer->endRefreshing();
        self->tableView()->reloadData();
    };
    auto failure = [self, generation, first](const platform::Error &error) {
        if (!self || generation != self->m_generation)
            return;
        if (first)
            self->tableView()->refreshHeader()->endRefreshing();
        else
            self->tableView()->refreshFooter()->endRefreshing();
        self->showMessageWithHUD(error.domain);
    };
    const auto startText = QString::number(start);
    const auto limitText = QString::number(kLimit);
    // "Y" asks for decided requests; the day overview passes "N" for the pending ones.
    if (m_group == Group::Pupils)
        AttendanceSystemService::getAskForLeaveRecordsWithStartNum(startText, limitText, QStringLiteral("Y"), success,
                                                                   failure);
    else
        AttendanceSystemService::getAskForLeaveRecordsOfTeacherWithStartNum(startText, limitText, QStringLiteral("Y"),
                                                                            success, failure);
}

platform::TableViewCell *AuditedLeaveList::cellForRowAtIndexPath(platform::TableView *tableView,
                                                                 const platform::IndexPath &indexPath)
{
    auto *cell = static_cast<ApplicationRecordCell *>(
        tableView->dequeueReusableCell(ApplicationRecordCell::kReuseIdentifier, indexPath));
    cell->setApplicationModel(m_modelArray.at(indexPath.row));
    return cell;
}

qreal AuditedLeaveList::heightForRowAtIndexPath(platform::TableView *, const platform::IndexPath &indexPath)
{
    // The fixed 29 is added to the model's own height, so a cellHeight of 100 gives a row of 129.
    return m_modelArray.at(indexPath.row).cellHeight + 8 + 21;
}
