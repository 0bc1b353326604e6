/*
 * Loads leave requests page by page into m_vacaList and shows them as table rows. The first load,
 * a pull to refresh and a pull for more all go through send, which differs only in the start
 * offset and in replacing or extending the list. A generation number ties each reply to the list
 * it was requested for. The list is changed only on a successful reply, and the table is reloaded
 * right after.
 */
#include "attendance/LQMeVacationInfoViewController.h"

#include "attendance/LQMeVacationInfoCell.h"
#include "platform/ui/RefreshFooter.h"
#include "platform/ui/RefreshHeader.h"
#include "service/OCServiceStatusCode.h"

#include <QJsonArray>
#include <QTimer>

void LQMeVacationInfoViewController::viewDidLoad()
{
    AttendanceTableScreen::viewDidLoad();
    setPageName(QStringLiteral("教师请假记录"));
    setTitleMessage(QStringLiteral("请假记录"));
    tableView()->setTableFooterView(new QWidget);
    // Needed before the first row is requested; the cast in cellForRowAtIndexPath relies on this
    // factory making that cell type.
    tableView()->registerCellFactory(LQMeVacationInfoCell::kReuseIdentifier, [] { return new LQMeVacationInfoCell; });
    setEmptyTitles(QStringLiteral("正在加载..."), QStringLiteral("暂时还没有请假记录哦"),
                   QColor::fromRgbF(0.1415f, 0.3956f, 0.3287f));
    // The table keeps the refresh closures, so they hold a guarded pointer instead of this.
    QPointer<LQMeVacationInfoViewController> self(this);
    tableView()->setRefreshHeader([self] {
        if (self)
            self->loadHttpNewData();
    });
    tableView()->setRefreshFooter([self] {
        if (self)
            self->loadHttpMoreData();
    });
    // An empty list has nothing to continue from, so the load-more footer is hidden until rows
    // arrive.
    connect(tableView(), &platform::TableView::emptyChanged, this, [this](bool empty) {
        if (auto *footer = tableView()->refreshFooter())
            footer->setVisible(!empty);
    });
    loadHttpData();
}

void LQMeVacationInfoViewController::loadHttpData()
{
    send(Load::First);
}

void LQMeVacationInfoViewController::loadHttpNewData()
{
    // The pull indicator closes at once, and the request goes out only after kPullDelayMs. The
    // timer has this as context, so it does not fire once the screen is destroyed.
    tableView()->refreshHeader()->endRefreshing();
    QTimer::singleShot(kPullDelayMs, this, [this] { send(Load::Refresh); });
}

void LQMeVacationInfoViewController::loadHttpMoreData()
{
    tableView()->refreshFooter()->endRefreshing();
    QTimer::singleShot(kPullDelayMs, this, [this] { send(Load::More); });
}

void LQMeVacationInfoViewController::send(Load load)
{
    // First and Refresh begin a new list and raise the number; More belongs to the current list
    // and keeps it. A page asked for at generation 3 is ignored if a refresh has raised the number
    // to 4 by the time it arrives.
    if (load != Load::More)
        ++m_generation;
    const int generation = m_generation;
    // The next page starts at the count of rows already held: with 20 rows the request asks for
    // start 20 and limit 10.
    const qint64 start = load == Load::More ? m_vacaList.size() : 0;
    setIsLoading(true);
    QPointer<LQMeVacationInfoViewController> self(this);
    post(kAction, {{QStringLiteral("start"), QString::number(start)}, {QStringLiteral("limit"), QString::number(kLimit)}},
         [self, load, generation](qint64 status, const QJsonObject &reply) {
             self->setIsLoading(false);
             // A page for a list that a refresh has replaced since is dropped.
             if (generation != self->m_generation)
                 return;
             auto *footer = self->tableView()->refreshFooter();
             if (status != 1) {
                 // A refused refresh or page says why; it is neither the end
                 // of the list nor a change to it.
                 self->showListFailure(status);
                 return;
             }
             QList<LQMeVacationInfoModel> records;
             for (const auto &value : reply.value(QStringLiteral("askForLeaves")).toArray())
                 records.append(LQMeVacationInfoModel::vacationsWithDict(value.toObject()));
             if (load == Load::More) {
                 // Only an empty page marks the end. A last page of 4 records is appended as
                 // usual, and the following request, which returns none, stops the footer.
                 if (records.isEmpty())
                     footer->endRefreshingWithNoMoreData();
                 self->m_vacaList += records;
             } else {
                 // A refresh makes paging possible again after an earlier end of list, and only a
                 // refresh reports an empty result with a message.
                 if (load == Load::Refresh) {
                     if (records.isEmpty())
                         self->showMessageWithHUD(QStringLiteral("暂无请假记录..."));
                     footer->resetNoMoreData();
                 }
                 // Replaces the list even when the reply holds no records, so an emptied list on
                 // the server empties the table.
                 self->m_vacaList = records;
             }
             self->tableView()->reloadData();
         },
         [self](const platform::Error &error) { self->showListFailure(error.domain); });
}

platform::TableViewCell *LQMeVacationInfoViewController::cellForRowAtIndexPath(platform::TableView *tableView,
                                                                               const platform::IndexPath &indexPath)
{
    auto *cell = static_cast<LQMeVacationInfoCell *>(
        tableView->dequeueReusableCell(LQMeVacationInfoCell::kReuseIdentifier, indexPath));
    cell->setVacaInfoModel(m_vacaList.at(indexPath.row));
    return cell;
}

qreal LQMeVacationInfoViewController::heightForRowAtIndexPath(platform::TableView *, const platform::IndexPath &indexPath)
{
    // Read from the record rather than computed here, so the row height has to be set when the
    // record is created.
    return m_vacaList.at(indexPath.row).cellHeight;
}
