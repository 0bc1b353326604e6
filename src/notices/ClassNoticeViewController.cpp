/*
 * Shows school-affair notices under three tabs that share one table, one data source and one paged
 * loader. Choosing a tab changes the selected index and reloads; the loader asks for the action of
 * the tab selected at that moment, and the table reads its rows from the data source. Taps in a
 * cell come back here as the cell's delegate, to open the photo viewer or to acknowledge the
 * notice, after which just that row is redrawn.
 */
#include "notices/ClassNoticeViewController.h"

#include "notices/NoticeEmptyView.h"
#include "notices/NoticePhotoViewer.h"
#include "notices/NoticeSupport.h"
#include "service/LQHttpDownload.h"
#include "ui/ScreenShowing.h"

#include <QGraphicsDropShadowEffect>
#include <QJsonArray>
#include <QJsonObject>
#include <QPushButton>
#include <QVariantAnimation>

#include <cmath>

namespace {

// The tab bar covers 64 to 104, and the list begins where it ends.
constexpr int kTabTop = 64;
constexpr int kTabHeight = 40;

} // namespace

// The order here is the order on screen, and a position in this list is also the button index and
// m_selectedIndex. The layout divides the width by a fixed 3, so another tab needs changes there
// too.
const QList<ClassNoticeViewController::TabInfo> &ClassNoticeViewController::tabs()
{
    static const QList<TabInfo> list = {
        {QStringLiteral("未知晓"), QStringLiteral("schoolAffair_getNotKnowSchoolAffairs.action"),
         QStringLiteral("暂时没有未知晓的校务通知哦")},
        {QStringLiteral("已知晓"), QStringLiteral("schoolAffair_getKnowSchoolAffairs.action"),
         QStringLiteral("暂时没有已知晓的校务通知哦")},
        {QStringLiteral("全部"), QStringLiteral("schoolAffair_findSchoolAffairs.action"), QStringLiteral("暂时没有校务通知哦")},
    };
    return list;
}

ClassNoticeViewController::ClassNoticeViewController(QWidget *parent)
    : CommonViewController(parent)
{
    setHidesBottomBarWhenPushed(true);
    ScreenShowing::logPageView(this, QStringLiteral("校务通知"));
}

ClassNoticeViewController::~ClassNoticeViewController() = default;

void ClassNoticeViewController::viewDidLoad()
{
    CommonViewController::viewDidLoad();
    setTitleMessage(kTitle);
    setShowLeft(true);

    m_topTabMenuView = new QWidget(this);
    m_topTabMenuView->setAutoFillBackground(true);
    QPalette palette = m_topTabMenuView->palette();
    palette.setColor(QPalette::Window, Qt::white);
    m_topTabMenuView->setPalette(palette);
    auto *shadow = new QGraphicsDropShadowEffect(m_topTabMenuView);
    shadow->setOffset(0, 0);
    shadow->setBlurRadius(2);
    shadow->setColor(QColor(0, 0, 0, 77));
    m_topTabMenuView->setGraphicsEffect(shadow);
    for (int i = 0; i < tabs().size(); ++i) {
        auto *button = new QPushButton(tabs().at(i).title, m_topTabMenuView);
        button->setCheckable(true);
        // The first tab starts out checked, matching the empty text given to the empty view
        // further down.
        button->setChecked(i == 0);
        button->setFont(NoticeSupport::systemFont(15));
        button->setStyleSheet(QStringLiteral("QPushButton { border: 0; color: rgb(108,108,108); background: white; }"
                                             "QPushButton:checked { color: rgb(238,7,7); }"));
        connect(button, &QPushButton::clicked, this, [this, i] { menuButtonClicked(i); });
        m_menuButtons.append(button);
    }
    m_menuBottomLineView = new QWidget(m_topTabMenuView);
    m_menuBottomLineView->setStyleSheet(QStringLiteral("background: rgb(240,66,66);"));
    m_lineAnimation = new QVariantAnimation(this);
    m_lineAnimation->setDuration(350);
    // 38 puts the 2-point line at the foot of the 40-point bar; resizeEvent and placeUnderline use
    // the same value.
    connect(m_lineAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &x) { m_menuBottomLineView->move(x.toInt(), 38); });

    m_tableView = new platform::TableView(platform::TableView::Style::Plain, this);
    m_tableView->setBackgroundColor(QColor(238, 238, 238));
    m_tableView->setSeparatorStyle(platform::TableView::SeparatorStyle::None);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    // cellForRowAtIndexPath casts to ClassNoticeCell without a check, which holds because this
    // factory makes the cells for that identifier.
    m_tableView->registerCellFactory(ClassNoticeCell::kIdentifier, [] { return new ClassNoticeCell; });
    m_pages = std::make_unique<NoticePagedList>(
        this, m_tableView,
        NoticePagedList::screenHooks(
            this, &ClassNoticeViewController::setIsLoading, m_dataSource,
            [this] {
                // Reads the index when a request is made, not when the loader is built, so one
                // loader can serve the three tabs.
                return std::optional<NoticePagedList::Request>({tabs().at(m_selectedIndex).action, {}});
            },
            NoticePagedList::schoolAffairs(m_dataSource)));
    m_emptyView = new NoticeEmptyView(m_tableView, {kLoadingText, tabs().first().emptyText,
                                                    QStringLiteral("empty_list_common_icon")});
    // Must come after the loader and the empty view are made: loading uses the first, and
    // setIsLoading uses the second without a null check.
    loadNewData();
    // Resizes that came before the table existed were skipped, so the new views are placed once by
    // hand.
    resizeEvent(nullptr);
}

void ClassNoticeViewController::resizeEvent(QResizeEvent *event)
{
    CommonViewController::resizeEvent(event);
    // A resize can arrive before viewDidLoad. The table is made after the tab bar, its buttons and
    // the underline, so once it exists they do too.
    if (!m_tableView)
        return;
    const int w = width();
    m_topTabMenuView->setGeometry(0, kTabTop, w, kTabHeight);
    // Multiplying before dividing keeps the rounding error from adding up: at 320 wide the tabs
    // start at 0, 106 and 213.
    for (int i = 0; i < m_menuButtons.size(); ++i)
        m_menuButtons.at(i)->setGeometry(w * i / 3, 0, w / 3, kTabHeight);
    m_menuBottomLineView->resize(70, 2);
    placeUnderline(false);
    m_tableView->setGeometry(0, kTabTop + kTabHeight, w, height() - kTabTop - kTabHeight);
    // The bar's shadow spreads past its lower edge and would be hidden if the table lay on top.
    m_topTabMenuView->raise();
}

void ClassNoticeViewController::placeUnderline(bool animated)
{
    // Centres the 70-point line under the tab. At 375 wide, index 1 gives 125 * 1.5 - 35 = 152.5,
    // cut to 152.
    const int x = int(width() / 3.0 * (m_selectedIndex + 0.5) - 35);
    if (!animated) {
        m_menuBottomLineView->move(x, 38);
        return;
    }
    // Starting again from where the line is now lets a second tap during the slide carry on
    // without a jump.
    m_lineAnimation->stop();
    m_lineAnimation->setStartValue(m_menuBottomLineView->x());
    m_lineAnimation->setEndValue(x);
    m_lineAnimation->start();
}

void ClassNoticeViewController::menuButtonClicked(int index)
{
    if (index < 0 || index >= tabs().size())
        return;
    // A click on a checkable button toggles it, so tapping the current tab has just unchecked it.
    // It is checked again, and nothing is reloaded.
    if (index == m_selectedIndex) {
        m_menuButtons.at(index)->setChecked(true);
        return;
    }
    // The buttons aren't exclusive among themselves, so the old one is unchecked by hand, before
    // the index moves on.
    m_menuButtons.at(m_selectedIndex)->setChecked(false);
    m_selectedIndex = index;
    m_menuButtons.at(index)->setChecked(true);
    // Changed before the reload, so that an empty result shows the text of the new tab.
    m_emptyView->setEmptyText(tabs().at(index).emptyText);
    placeUnderline(true);
    loadNewData();
}

void ClassNoticeViewController::loadNewData()
{
    m_pages->loadNew();
}

void ClassNoticeViewController::loadMoreData()
{
    m_pages->loadMore();
}

// Handed to the loader's hooks, which makes it the link between a running request and the loading
// text of the empty view.
void ClassNoticeViewController::setIsLoading(bool loading)
{
    m_isLoading = loading;
    m_emptyView->setLoading(loading);
}

int ClassNoticeViewController::numberOfRowsInSection(platform::TableView *, int)
{
    return int(m_dataSource.size());
}

platform::TableViewCell *ClassNoticeViewController::cellForRowAtIndexPath(platform::TableView *tableView,
                                                                          const platform::IndexPath &indexPath)
{
    auto *cell = static_cast<ClassNoticeCell *>(tableView->dequeueReusableCell(ClassNoticeCell::kIdentifier, indexPath));
    // Set each time, as the dequeued cell may be newly made and without a delegate.
    cell->setDelegate(this);
    cell->setClassNoticeModel(m_dataSource.at(indexPath.row));
    return cell;
}

qreal ClassNoticeViewController::heightForRowAtIndexPath(platform::TableView *, const platform::IndexPath &indexPath)
{
    // The height comes ready from the model, so it must be recalculated there whenever something
    // it depends on changes. The fraction is dropped.
    return std::floor(m_dataSource.at(indexPath.row)->cellHeight);
}

void ClassNoticeViewController::classNoticeCellImageViewTapedWithIndex(ClassNoticeCell *cell, int index,
                                                                       const QList<platform::ImageView *> &views)
{
    const auto model = cell->classNoticeModel();
    if (!model)
        return;
    // The cell's picture views go along with the content, so the index has to mean the same
    // position in both.
    NoticePhotoViewer::presentContent(this, model->contentModel, index, views);
}

void ClassNoticeViewController::knownSettingButtonClickedAtClassNoticeCell(ClassNoticeCell *cell)
{
    if (const auto model = cell->classNoticeModel())
        knownSchoolAffair(model);
}

// Sends the acknowledgement and then updates the model in place instead of loading the list again.
// A null model or an id of 0 sends nothing.
void ClassNoticeViewController::knownSchoolAffair(const std::shared_ptr<OCClassNoticeModel> &model)
{
    if (!model || model->schoolAffairId == 0)
        return;
    // The callback holds the shared model, so it stays valid even if the list drops it while the
    // request runs.
    NoticeSupport::acknowledgeSchoolAffair(this, model->schoolAffairId, [this, model] {
        model->flag = true;
        // Follows the new flag and comes before the row is reloaded, since the table takes the
        // height from the model.
        model->calcCellHeight();
        // Looked up only now, by pointer, because the list may have changed in the meantime. If
        // the model is no longer in it, the result is -1 and no row is touched.
        const auto row = m_dataSource.indexOf(model);
        if (row >= 0)
            m_tableView->reloadRowsAtIndexPaths({platform::IndexPath{0, int(row)}}, platform::TableViewRowAnimation::Fade);
    });
}
