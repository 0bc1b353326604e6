/*
 * Lists people's month totals page by page. The table footer calls downloadMonthAttendanceData,
 * which requests kLimit records from m_startRecordNum; a page with records is appended and moves
 * the start on, an empty one ends the paging. Tapping a row opens that person's calendar. The
 * group chosen at construction decides the page name, the service call and the screen opened.
 */
#include "attendance/MonthSummaryScreen.h"

#include "ui/ScreenRegistry.h"
#include "attendance/AttendanceSystemService.h"
#include "attendance/MonthAttendanceCell.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RefreshFooter.h"

MonthSummaryScreen::MonthSummaryScreen(Group group)
    : m_group(group)
{
    setPageName(group == Group::Pupils ? QStringLiteral("宝宝本月考勤") : QStringLiteral("教师本月考勤"));
}

void MonthSummaryScreen::viewDidLoad()
{
    AttendanceTableScreen::viewDidLoad();
    setTitleMessage(QStringLiteral("本月考勤"));
    tableView()->setBackgroundColor(Qt::white);
    tableView()->registerCellFactory(MonthAttendanceCell::kReuseIdentifier, [] { return new MonthAttendanceCell; });
    QPointer<MonthSummaryScreen> self(this);
    // The table keeps this handler, so it holds a guarded pointer and does nothing once the screen
    // is gone.
    tableView()->setRefreshFooter([self] {
        if (self)
            self->downloadMonthAttendanceData();
    });
    // The first page is loaded through the footer as well, so its state matches the request from
    // the start.
    tableView()->refreshFooter()->beginRefreshing();
}

void MonthSummaryScreen::downloadMonthAttendanceData()
{
    QPointer<MonthSummaryScreen> self(this);
    const qint64 start = m_startRecordNum;
    auto success = [self, start](const QList<MonthAttendanceModel> &records) {
        // If two requests were sent from the same start, the first page with records moves
        // m_startRecordNum on and the second reply is dropped, so no row appears twice.
        if (!self || start != self->m_startRecordNum)
            return;
        auto *footer = self->tableView()->refreshFooter();
        if (records.isEmpty()) {
            footer->endRefreshingWithNoMoreData();
            return;
        }
        self->m_modelArray += records;
        self->tableView()->reloadData();
        footer->endRefreshing();
        // Moves on by the page size, not by the number of records received, so a short page still
        // advances the start by kLimit.
        self->m_startRecordNum += kLimit;
    };
    auto failure = [self](const platform::Error &error) {
        if (!self)
            return;
        // The start is left as it was, so the next pull asks for the same page again.
        self->tableView()->refreshFooter()->endRefreshing();
        self->showMessageWithHUD(error.domain);
    };
    const auto startText = QString::number(m_startRecordNum);
    const auto limitText = QString::number(kLimit);
    if (m_group == Group::Pupils)
        AttendanceSystemService::getMonthAttendancesWithClassId(classId, {}, startText, limitText, success, failure);
    else
        AttendanceSystemService::getMonthAttendancesOfTeacherWithClassId(classId, {}, startText, limitText, success,
                                                                         failure);
}

platform::TableViewCell *MonthSummaryScreen::cellForRowAtIndexPath(platform::TableView *tableView,
                                                                   const platform::IndexPath &indexPath)
{
    auto *cell = static_cast<MonthAttendanceCell *>(
        tableView->dequeueReusableCell(MonthAttendanceCell::kReuseIdentifier, indexPath));
    // The row is an index into m_modelArray, which just grows as pages are appended, so earlier
    // rows keep their place.
    cell->setMonthAttendanceModel(m_modelArray.at(indexPath.row));
    return cell;
}

void MonthSummaryScreen::didSelectRowAtIndexPath(platform::TableView *, const platform::IndexPath &indexPath)
{
    const auto &model = m_modelArray.at(indexPath.row);
    const bool pupils = m_group == Group::Pupils;
    // The argument names differ by group because a pupil's calendar and a teacher's are separate
    // screens.
    const QVariantMap arguments = pupils
        ? QVariantMap{{QStringLiteral("studentId"), model.stuOrTeacherId}, {QStringLiteral("studentName"), model.stuOrTeacherName}}
        : QVariantMap{{QStringLiteral("teacherId"), model.stuOrTeacherId}, {QStringLiteral("teacherName"), model.stuOrTeacherName}};
    if (auto *nav = navigationController())
        nav->pushViewController(ScreenRegistry::make(pupils ? QStringLiteral("BabyCalenderAttendanceViewController")
                                                            : QStringLiteral("TeacherCalenderAttendanceViewController"),
                                                     arguments),
                                true);
}
