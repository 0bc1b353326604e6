/*
 * Runs three paged lecture lists with one base controller and three small subclasses. The base
 * builds the table and gives LiveListPager a set of hooks, through which items, reloads, loading
 * state and error messages come back. A subclass names its request in a Descriptor and keeps the
 * typed records behind rowCount(), takeItems(), fillCell() and openRow(). Items pass from the take
 * hook through takeItems() into takeInto(), and the table then reads them row by row. The table
 * must exist before the pager, which is given a pointer to it.
 */
#include "live/LQLectureListViewController.h"

#include "live/LQClassReviewCell.h"
#include "live/LiveListPager.h"
#include "live/LiveLook.h"
#include "live/LiveNavigation.h"

#include "platform/ui/ImageNamed.h"
#include "ui/LQEmptyPromptView.h"
#include "ui/UIScreenBounds.h"

#include <QJsonObject>

LQLectureListViewController::LQLectureListViewController(Descriptor descriptor, QWidget *parent)
    : CommonViewController(parent)
    , m_descriptor(std::move(descriptor))
{
}

// Defined where LiveListPager is complete, as m_pager needs. The subclass with its list is already
// destroyed when m_pager goes, so the pager must not call its hooks from its destructor:
// rowCount() and takeItems() are pure virtual again by then.
LQLectureListViewController::~LQLectureListViewController() = default;

void LQLectureListViewController::viewDidLoad()
{
    CommonViewController::viewDidLoad();
    configView();
    LiveListPager::Hooks hooks;
    hooks.count = [this] { return rowCount(); };
    hooks.take = [this](const QJsonArray &items, bool replace) { takeItems(items, replace); };
    hooks.reload = [this] { m_tableView->reloadData(); };
    hooks.setLoading = [this](bool loading) { setIsLoading(loading); };
    hooks.showError = [this](const QString &message) { showMessageWithHUD(message); };
    // Looks m_pager up when it is called, not here, where it is still null. The footer hook and
    // the pull set-up below both use it.
    const auto more = [this] { m_pager->loadMore(); };
    // Holds its own copy of the lambda, since the hook lives on after viewDidLoad() returns.
    hooks.setFooterShown = [this, more](bool shown) { LiveListPager::showFooter(m_tableView, this, more, shown); };
    m_pager = std::make_unique<LiveListPager>(this, m_tableView, m_descriptor.action, m_descriptor.listKey,
                                              std::move(hooks), LiveListPager::Options{});
    // Started after m_pager is assigned, so that a footer shown by the first load has a pager to
    // call.
    m_pager->loadFirst();
    LiveListPager::installPulls(m_tableView, this, {}, [this] { m_pager->refresh(); }, more);
}

void LQLectureListViewController::configView()
{
    setTitleMessage(m_descriptor.title);
    setShowLeft(true);
    const int w = UIScreenBounds::width();
    m_tableView = new platform::TableView(platform::TableView::Style::Plain, this);
    m_tableView->setBackgroundColor(livelook::grey244());
    m_tableView->setSeparatorStyle(platform::TableView::SeparatorStyle::None);
    // One fixed height for all rows. It is worked out from the same width that the cell factory
    // below passes on, so the cell's layout fits its row.
    m_tableView->setRowHeight(LQClassReviewCell::rowHeight(w));
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    m_tableView->registerCellFactory(LQClassReviewCell::kReuseIdentifier, [w] { return new LQClassReviewCell(w); });
    m_emptyView = new LQEmptyPromptView;
    m_tableView->setEmptyView(m_emptyView);
    m_tableView->setGeometry(contentRect());
    m_tableView->show();
    // Comes last because it needs both views: it sets the empty view's state and reloads the
    // table.
    setIsLoading(false);
}

void LQLectureListViewController::setIsLoading(bool loading)
{
    m_isLoading = loading;
    // The method is public and may be called before configView(); the flag is then kept and there
    // is nothing to redraw.
    if (!m_emptyView)
        return;
    livelook::showEmptyState(m_emptyView, loading, m_descriptor.emptyText);
    // The empty view follows the table: a table never loaded shows none.
    if (m_tableView)
        m_tableView->reloadData();
}

void LQLectureListViewController::resizeEvent(QResizeEvent *event)
{
    CommonViewController::resizeEvent(event);
    // A resize can arrive before viewDidLoad() has built the table. Later ones change the table's
    // frame but not the row height.
    if (m_tableView)
        m_tableView->setGeometry(contentRect());
}

int LQLectureListViewController::numberOfRowsInSection(platform::TableView *, int)
{
    return int(rowCount());
}

platform::TableViewCell *LQLectureListViewController::cellForRowAtIndexPath(platform::TableView *tableView,
                                                                            const platform::IndexPath &indexPath)
{
    // The cast relies on the factory registered under this identifier in configView(), which makes
    // this cell type.
    auto *cell = static_cast<LQClassReviewCell *>(
        tableView->dequeueReusableCell(LQClassReviewCell::kReuseIdentifier, indexPath));
    // A row past the end of the list gets its cell back unfilled instead of reading outside the
    // list.
    if (indexPath.row < rowCount())
        fillCell(cell, indexPath.row);
    return cell;
}

void LQLectureListViewController::didSelectRowAtIndexPath(platform::TableView *tableView,
                                                          const platform::IndexPath &indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, false);
    // openRow() reads its list with at(), which requires a valid index, so the range is checked
    // here once for the subclasses.
    if (indexPath.row >= 0 && indexPath.row < rowCount())
        openRow(indexPath.row);
}

namespace {

// Turns a page of JSON into records and puts them in the list. With ten records held and ten
// arriving, replace leaves ten and append makes twenty; an empty page with replace clears the
// list. Replacing drops the old record objects from the list, which matters to callbacks that
// still hold one.
template<typename Record, typename Factory>
void takeInto(QList<std::shared_ptr<Record>> &list, const QJsonArray &items, bool replace, Factory factory)
{
    auto records = liverecords::listFromArray<Record>(items, factory);
    if (replace)
        list = std::move(records);
    else
        list.append(records);
}

} // namespace

// The Descriptor is filled by position: title, action, list key, text for the empty list. All four
// are strings, so a swapped pair would still compile.
LQClassPublicViewController::LQClassPublicViewController(QWidget *parent)
    : LQLectureListViewController({QStringLiteral("公开课"), QStringLiteral("sdLive_findAllLive.action"),
                                   QStringLiteral("liveList"), QStringLiteral("暂时还没有公开课哦")},
                                  parent)
{
}

void LQClassPublicViewController::takeItems(const QJsonArray &items, bool replace)
{
    takeInto(m_liveList, items, replace, &LQEducateLiveRadioModel::liveListWithDict);
}

void LQClassPublicViewController::fillCell(LQClassReviewCell *cell, int row)
{
    cell->setStatusShown(true);
    cell->setLiveRadioModel(m_liveList.at(row));
}

void LQClassPublicViewController::openRow(int row)
{
    livenavigation::openSummary(navigationController(), m_liveList.at(row));
}

// Reads the same list key as the public lessons but from another action, and into another record
// type.
LQClassReviewViewController::LQClassReviewViewController(QWidget *parent)
    : LQLectureListViewController({QStringLiteral("课程回顾"), QStringLiteral("sdLive_findByEndState.action"),
                                   QStringLiteral("liveList"), QStringLiteral("暂时还没有课程回顾哦")},
                                  parent)
{
}

void LQClassReviewViewController::takeItems(const QJsonArray &items, bool replace)
{
    takeInto(m_reviewList, items, replace, &LQClassReviewModel::reviewListWithDict);
}

void LQClassReviewViewController::fillCell(LQClassReviewCell *cell, int row)
{
    // With the status hidden, the title takes over the room kept for it.
    cell->setStatusShown(false);
    cell->setReviewModel(m_reviewList.at(row));
}

void LQClassReviewViewController::openRow(int row)
{
    // No callback is passed, so the view count shown in the row is not changed from here.
    const auto &record = m_reviewList.at(row);
    livenavigation::openReplay(navigationController(), record->liveId, record->livePhoto);
}

LQClassBunchViewController::LQClassBunchViewController(QWidget *parent)
    : LQLectureListViewController({QStringLiteral("视频点播"), QStringLiteral("sdRecord_findByState.action"),
                                   QStringLiteral("recordList"), QStringLiteral("暂时还没有视频点播哦")},
                                  parent)
{
}

void LQClassBunchViewController::takeItems(const QJsonArray &items, bool replace)
{
    takeInto(m_recordList, items, replace, &LQEducateChildrenModel::recordListWithDict);
}

void LQClassBunchViewController::fillCell(LQClassReviewCell *cell, int row)
{
    cell->setStatusShown(false);
    cell->setBunchModel(m_recordList.at(row));
}

void LQClassBunchViewController::openRow(int row)
{
    // Copied, not referenced: the callback below keeps the record alive even if the list drops it,
    // while the page itself is held weakly.
    const auto record = m_recordList.at(row);
    QPointer<LQClassBunchViewController> self(this);
    livenavigation::openRecordedLesson(navigationController(), record->recordId, record->recordPhoto, record->recordPath,
                                       record->jumpUrl, [self, record] {
                                           // Counted on the shared record before the page is
                                           // checked, so the play is kept even if the page has
                                           // gone.
                                           ++record->hits;
                                           if (!self)
                                               return;
                                           // The row is where the record is now, if it is still listed.
                                           const int row = int(self->m_recordList.indexOf(record));
                                           // indexOf() compares pointers. Pages appended meanwhile
                                           // leave the row where it was; if a refresh has replaced
                                           // the objects the result is -1 and no row is redrawn.
                                           if (row >= 0)
                                               self->tableView()->reloadRowsAtIndexPaths(
                                                   {platform::IndexPath{0, row}}, platform::TableViewRowAnimation::Fade);
                                       });
}
