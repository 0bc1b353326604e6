/*
 * Runs a screen with two tabs, live lessons and recorded videos, that share one table. Each tab
 * has its own list and its own pager; the pagers fetch pages and report back through hooks that
 * fill the lists, reload the table and show errors. The checked tab button is the one record of
 * which tab is shown, and the table callbacks all consult it. Switching tabs drops the other list
 * and its pending answers before the first page is loaded. Booking orders from the rows are sent
 * from here, and a cancelled lesson leaves the list.
 */
#include "live/LQClassMyViewController.h"

#include "live/LQClassBunchCell.h"
#include "live/LiveBooking.h"
#include "live/LiveListPager.h"
#include "live/LiveLook.h"
#include "live/LiveNavigation.h"
#include "platform/ui/PixelFont.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/RefreshFooter.h"
#include "platform/ui/RefreshHeader.h"
#include "ui/LQEmptyPromptView.h"
#include "ui/ListPulls.h"

#include <QGraphicsDropShadowEffect>
#include <QPropertyAnimation>
#include <QPushButton>

namespace {

constexpr int kTabHeight = 41;
constexpr int kRowHeight = 75;

} // namespace

LQClassMyViewController::LQClassMyViewController(QWidget *parent)
    : CommonViewController(parent)
{
}

LQClassMyViewController::~LQClassMyViewController() = default;

// False as long as the buttons do not exist, so it can be called before configView has run.
bool LQClassMyViewController::publicSelected() const
{
    return m_publicBtn && m_publicBtn->isChecked();
}

void LQClassMyViewController::viewDidLoad()
{
    CommonViewController::viewDidLoad();
    // The order matters: the pagers are given the table that configView makes, and both loadFirst
    // and the pull handlers need the pagers.
    configView();
    makePagers();
    m_publicPager->loadFirst();
    QPointer<LQClassMyViewController> self(this);
    LiveListPager::installPulls(
        m_tableView, this,
        [self] {
            // The refresh belongs to the tab shown when the pull began.
            self->m_pullTab = self->publicSelected() ? Tab::Public : Tab::Bunch;
            // Stays up until the refreshAnswered hook set in makePagers hides it.
            auto *hud = platform::ProgressHUD::showHUDAddedTo(self, true);
            hud->setLabelText(QStringLiteral("正在获取"));
            hud->setLabelFont(platform::pixelFont(15));
            hud->setDimBackground(true);
        },
        [self] { self->pager(self->m_pullTab)->refresh(); },
        [self] { self->pager(self->publicSelected() ? Tab::Public : Tab::Bunch)->loadMore(); });
}

void LQClassMyViewController::configView()
{
    setTitleMessage(QStringLiteral("我的学堂"));
    setShowLeft(true);
    m_tableView = new platform::TableView(platform::TableView::Style::Plain, this);
    m_tableView->setBackgroundColor(livelook::grey244());
    m_tableView->setSeparatorStyle(platform::TableView::SeparatorStyle::None);
    m_tableView->setRowHeight(kRowHeight);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    // cellForRowAtIndexPath casts by reuse name, so each name has to be registered with a factory
    // for exactly that class.
    m_tableView->registerCellFactory(LQClassMyCell::kReuseIdentifier, [] { return new LQClassMyCell; });
    m_tableView->registerCellFactory(LQClassBunchCell::kReuseIdentifier, [] { return new LQClassBunchCell; });
    m_emptyView = new LQEmptyPromptView;
    m_tableView->setEmptyView(m_emptyView);
    m_tableView->show();

    m_tabStrip = new QWidget(this);
    m_tabStrip->setAutoFillBackground(true);
    m_tabStrip->setPalette(QPalette(Qt::white));
    auto *shadow = new QGraphicsDropShadowEffect(m_tabStrip);
    shadow->setOffset(0, -2);
    shadow->setBlurRadius(5);
    // Alpha 51 out of 255 is black at 20%.
    shadow->setColor(QColor(0, 0, 0, 51));
    m_tabStrip->setGraphicsEffect(shadow);
    const auto makeTab = [this](const QString &title) {
        auto *button = new QPushButton(title, m_tabStrip);
        // The checked state is what publicSelected reads. No button group keeps the two exclusive;
        // tabPressed does that.
        button->setCheckable(true);
        button->setFlat(true);
        button->setFont(platform::pixelFont(16));
        button->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; background: white; }"
                                             "QPushButton:checked, QPushButton:pressed { color: %2; }")
                                  .arg(livelook::darkGray().name(), livelook::green().name()));
        return button;
    };
    m_publicBtn = makeTab(QStringLiteral("公开课"));
    m_bunchBtn = makeTab(QStringLiteral("视频点播"));
    m_publicBtn->setChecked(true);
    // A press on the selected tab still reloads it.
    connect(m_publicBtn, &QPushButton::clicked, this, [this] { tabPressed(Tab::Public); });
    connect(m_bunchBtn, &QPushButton::clicked, this, [this] { tabPressed(Tab::Bunch); });
    m_goLabel = new QWidget(m_tabStrip);
    m_goLabel->setAutoFillBackground(true);
    m_goLabel->setPalette(QPalette(livelook::green()));
    m_tabStrip->show();
    // Has to come after m_goLabel is made, since layoutTabs places it along with the buttons and
    // the table.
    layoutTabs();
    setIsLoading(false);
}

void LQClassMyViewController::makePagers()
{
    // Every failure says why, a refresh's too.
    const LiveListPager::Options options{10, false};
    // Builds the hooks both pagers have in common. The tab is captured by value, so each pager's
    // footer hook knows which tab it speaks for.
    const auto base = [this](Tab tab) {
        LiveListPager::Hooks hooks;
        hooks.reload = [this] { m_tableView->reloadData(); };
        hooks.setLoading = [this](bool loading) { setIsLoading(loading); };
        hooks.showError = [this](const QString &message) { showMessageWithHUD(message); };
        hooks.refreshAnswered = [this] { platform::ProgressHUD::hideHUDForView(this, true); };
        // Both pagers work on one table, and an answer for the hidden tab must not show or hide
        // the footer under the visible one.
        hooks.setFooterShown = [this, tab](bool shown) {
            // Only the tab on show owns the table's foot.
            if ((tab == Tab::Public) == publicSelected())
                LiveListPager::showFooter(m_tableView, this,
                                          [this] { pager(publicSelected() ? Tab::Public : Tab::Bunch)->loadMore(); },
                                          shown);
        };
        return hooks;
    };
    auto publicHooks = base(Tab::Public);
    publicHooks.count = [this] { return m_publicList.size(); };
    // With replace set, the new records take the place of the old; otherwise they are added at the
    // end. Ten rows held and ten received give ten in the first case and twenty in the second.
    publicHooks.take = [this](const QJsonArray &items, bool replace) {
        auto records = liverecords::listFromArray<LQEducateLiveRadioModel>(items, &LQEducateLiveRadioModel::liveListWithDict);
        if (replace)
            m_publicList = std::move(records);
        else
            m_publicList.append(records);
    };
    auto bunchHooks = base(Tab::Bunch);
    bunchHooks.count = [this] { return m_bunchList.size(); };
    bunchHooks.take = [this](const QJsonArray &items, bool replace) {
        auto records = liverecords::listFromArray<LQMyClassBunchModel>(items, &LQMyClassBunchModel::bunchListWithDict);
        if (replace)
            m_bunchList = std::move(records);
        else
            m_bunchList.append(records);
    };
    // The hooks capture this and write to its lists, so a pager must not outlive the screen.
    m_publicPager = std::make_unique<LiveListPager>(this, m_tableView, kLiveAction, QStringLiteral("liveList"),
                                                    std::move(publicHooks), options);
    m_bunchPager = std::make_unique<LiveListPager>(this, m_tableView, kRecordAction, QStringLiteral("recordList"),
                                                   std::move(bunchHooks), options);
}

// Gives null until makePagers has run.
LiveListPager *LQClassMyViewController::pager(Tab tab) const
{
    return tab == Tab::Public ? m_publicPager.get() : m_bunchPager.get();
}

// Sets the empty view for loading or for no data first, then reloads the table so that the change
// is seen.
void LQClassMyViewController::setIsLoading(bool loading)
{
    m_isLoading = loading;
    livelook::showEmptyState(m_emptyView, loading, QStringLiteral("暂时没有数据哦"));
    // The empty view follows the table: a table never loaded shows none.
    if (m_tableView)
        m_tableView->reloadData();
}

void LQClassMyViewController::tabPressed(Tab tab)
{
    // Both tabs use the same pull controls, so a pull in progress is ended before the table
    // changes hands.
    ListPulls::endPulls(m_tableView);
    // A click toggles a checkable button, so pressing the tab already shown has just unchecked it.
    // Setting both buttons leaves exactly one checked.
    m_publicBtn->setChecked(tab == Tab::Public);
    m_bunchBtn->setChecked(tab == Tab::Bunch);
    const int w = width();
    // With no start value set, the slide begins where the line is now, even halfway through an
    // earlier slide. The animation deletes itself when it stops.
    auto *slide = new QPropertyAnimation(m_goLabel, "pos", m_goLabel);
    slide->setDuration(200);
    // In a screen 400 wide the line ends at x 0 for the first tab and at 200 for the second.
    slide->setEndValue(QPoint(tab == Tab::Public ? 0 : w / 2, 40));
    slide->start(QAbstractAnimation::DeleteWhenStopped);
    // The other tab's rows go, and so do the answers still due for them.
    if (tab == Tab::Public) {
        // Clearing alone would not be enough: an answer still under way could fill the list again,
        // hence the invalidate.
        m_bunchList.clear();
        m_bunchPager->invalidate();
    } else {
        m_publicList.clear();
        m_publicPager->invalidate();
    }
    // The footer is shared, so an end of list reached in one tab must not block loading more in
    // the other. There may be no footer yet.
    if (auto *footer = m_tableView->refreshFooter())
        footer->resetNoMoreData();
    // The buttons have switched by now, so the row count comes from another list; the table has to
    // learn this before anything else asks it for rows.
    m_tableView->reloadData();
    pager(tab)->loadFirst();
}

void LQClassMyViewController::layoutTabs()
{
    const QRect content = contentRect();
    const int w = width();
    m_tabStrip->setGeometry(0, content.top(), w, kTabHeight);
    m_publicBtn->setGeometry(0, 0, w / 2, 40);
    m_bunchBtn->setGeometry(w / 2, 0, w / 2, 40);
    // The line is placed from the checked button, so a resize keeps it under the right tab. It
    // sits at 40, the last pixel of the 41 high strip.
    m_goLabel->setGeometry(publicSelected() ? 0 : w / 2, 40, w / 2, 1);
    // The table gets what is left under the strip, for example 600 - 41 = 559. The lower bound
    // prevents a negative height when the content area is smaller than the strip.
    m_tableView->setGeometry(0, content.top() + kTabHeight, w, std::max(0, content.height() - kTabHeight));
}

void LQClassMyViewController::resizeEvent(QResizeEvent *event)
{
    CommonViewController::resizeEvent(event);
    // A resize can arrive before configView has made the views that layoutTabs moves.
    if (m_tabStrip)
        layoutTabs();
}

int LQClassMyViewController::numberOfRowsInSection(platform::TableView *, int)
{
    // Count, cells and taps all choose their list by publicSelected, so they agree as long as the
    // table is reloaded after each switch.
    return int(publicSelected() ? m_publicList.size() : m_bunchList.size());
}

platform::TableViewCell *LQClassMyViewController::cellForRowAtIndexPath(platform::TableView *tableView,
                                                                        const platform::IndexPath &indexPath)
{
    if (publicSelected()) {
        auto *cell = static_cast<LQClassMyCell *>(tableView->dequeueReusableCell(LQClassMyCell::kReuseIdentifier, indexPath));
        cell->setDelegate(this);
        // For a row outside the list, value() gives a null record, which the cell accepts.
        cell->setLiveRadioModel(m_publicList.value(indexPath.row));
        return cell;
    }
    auto *cell = static_cast<LQClassBunchCell *>(tableView->dequeueReusableCell(LQClassBunchCell::kReuseIdentifier, indexPath));
    cell->setBunchModel(m_bunchList.value(indexPath.row));
    return cell;
}

qreal LQClassMyViewController::heightForRowAtIndexPath(platform::TableView *, const platform::IndexPath &)
{
    return kRowHeight;
}

void LQClassMyViewController::didSelectRowAtIndexPath(platform::TableView *tableView, const platform::IndexPath &indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, false);
    auto *nav = navigationController();
    if (publicSelected()) {
        // at() must not be called with an index outside the list, so the row is checked first.
        if (indexPath.row < 0 || indexPath.row >= m_publicList.size())
            return;
        const auto &record = m_publicList.at(indexPath.row);
        // "观看回放": the replay, counted as a view as the replays list does.
        if (record->status == QLatin1String(liverecords::kStateEnded))
            livenavigation::openReplay(nav, record->liveId, record->livePhoto);
        else if (record->status == QLatin1String(liverecords::kStateLive)
                 || record->status == QLatin1String(liverecords::kStateNotStarted))
            livenavigation::openSummary(nav, record);
        // Ends here for every status, so that a row of this tab is never looked up in the list of
        // recorded videos.
        return;
    }
    if (indexPath.row < 0 || indexPath.row >= m_bunchList.size())
        return;
    const auto &record = m_bunchList.at(indexPath.row);
    livenavigation::openRecordedLesson(nav, record->recordId, record->recordPhoto, record->recordPath, record->jumpUrl);
}

// Finds the visible row for a record by comparing pointers, so another record of the same lesson
// does not match. Gives null when the row is scrolled away or the other tab is shown.
LQClassMyCell *LQClassMyViewController::cellShowing(const LQEducateLiveRadioModelPtr &record) const
{
    for (auto *cell : m_tableView->visibleCells()) {
        // The cast gives null for the recorded video cells, which are skipped.
        if (auto *row = qobject_cast<LQClassMyCell *>(cell); row && row->liveRadioModel() == record)
            return row;
    }
    return nullptr;
}

// Turns the label text into a booking request. The row itself is not kept for the answer, because
// by then it may show another lesson; cellShowing looks it up again from the record.
void LQClassMyViewController::classMyCell(LQClassMyCell *, const LQEducateLiveRadioModelPtr &publicModel,
                                          const QString &order)
{
    LiveBooking::Kind kind;
    if (order == LQClassMyCell::kCancel)
        kind = LiveBooking::Kind::Cancel;
    else if (order == LQClassMyCell::kBook)
        kind = LiveBooking::Kind::Book;
    else
        return;
    QPointer<LQClassMyViewController> self(this);
    LiveBooking::send(kind, publicModel, this,
                      [self, publicModel, kind](bool succeeded, const std::optional<platform::Error> &error) {
                          // An error is reported with its own text, while a refusal without an
                          // error gets the general message below. Both return early, leaving row
                          // and list as they were.
                          if (error) {
                              self->showMessageWithHUD(error->domain);
                              return;
                          }
                          const bool cancel = kind == LiveBooking::Kind::Cancel;
                          if (!succeeded) {
                              self->showMessageWithHUD(cancel ? QStringLiteral("取消预约失败，请稍后重试")
                                                              : QStringLiteral("预约失败，请稍后重试"));
                              return;
                          }
                          self->showMessageWithHUD(cancel ? QStringLiteral("取消预约成功") : QStringLiteral("预约成功"));
                          if (auto *cell = self->cellShowing(publicModel))
                              cell->showBooked(!cancel);
                          // A cancelled lesson also leaves the list; a booked one stays with its
                          // new look.
                          if (cancel)
                              self->cancelled(publicModel);
                          // Posted only after success, and last, so this screen's own list is
                          // already up to date when observers run.
                          platform::NotificationCenter::defaultCenter().post(LiveBooking::kChangedNotification);
                      });
}

void LQClassMyViewController::cancelled(const LQEducateLiveRadioModelPtr &record)
{
    // The lesson is found where it is now; the list may have changed since the tap.
    const int row = int(m_publicList.indexOf(record));
    // The list may have been emptied by a tab switch while the request was under way; then there
    // is nothing to remove.
    if (row < 0)
        return;
    // The record goes before the table is told, because the table asks for the row count again:
    // deleting row 3 of 10 has to find 9 rows. With the other tab shown, only the list changes,
    // since the table's rows belong to the recorded videos.
    m_publicList.removeAt(row);
    if (publicSelected())
        m_tableView->deleteRowsAtIndexPaths({platform::IndexPath{0, row}}, platform::TableViewRowAnimation::Left);
}
