/*
 * Lists the system notices and opens the detail page of the one selected. viewDidLoad builds the
 * table and its empty view and then starts the fetch; the reply replaces m_informModelArray and
 * reloads the table, which reads its rows from that array. The loading state is mirrored in the
 * empty view, which also shows the failure text.
 */
#include "notices/LQInformViewController.h"

#include "notices/LQInformCell.h"
#include "notices/LQInformDetailViewController.h"
#include "notices/NoticeEmptyView.h"
#include "notices/NoticeSupport.h"
#include "platform/ui/NavigationController.h"

LQInformViewController::LQInformViewController(QWidget *parent)
    : CommonViewController(parent)
{
    setHidesBottomBarWhenPushed(true);
}

void LQInformViewController::viewDidLoad()
{
    CommonViewController::viewDidLoad();
    setTitleMessage(kTitle);
    setShowLeft(true);
    m_tableView = new platform::TableView(platform::TableView::Style::Plain, this);
    m_tableView->setSeparatorStyle(platform::TableView::SeparatorStyle::None);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    m_tableView->registerCellFactory(LQInformCell::kIdentifier, [] { return new LQInformCell; });
    m_emptyView = new NoticeEmptyView(m_tableView, {QStringLiteral("加载中..."), QStringLiteral("暂时还没有系统通知哦"),
                                                    QStringLiteral("empty_list_common_icon"), -50, -100,
                                                    QColor(153, 153, 153)});
    // Has to follow the creation of the table and the empty view. Without a class and school id
    // the failure callback runs inside this very call and uses the empty view at once.
    downloadDate();
    // Gives the new table its place, since earlier resizes found none.
    resizeEvent(nullptr);
}

void LQInformViewController::resizeEvent(QResizeEvent *event)
{
    CommonViewController::resizeEvent(event);
    if (m_tableView)
        m_tableView->setGeometry(0, topLayoutGuide(), width(), height() - topLayoutGuide());
}

// Keeps the flag and the empty view in step. It needs m_emptyView, so it must not be called before
// viewDidLoad has created it.
void LQInformViewController::setIsLoading(bool loading)
{
    m_isLoading = loading;
    m_emptyView->setLoading(loading);
}

void LQInformViewController::downloadDate()
{
    setIsLoading(true);
    // The reply may come after the screen has been closed; both callbacks then find a null pointer
    // and do nothing.
    QPointer<LQInformViewController> self(this);
    LQInformModel::getCurrentInformArray(
        [self](const QList<LQInformModel> &notices) {
            if (!self)
                return;
            self->setIsLoading(false);
            // The array is replaced before the reload, because the reload asks for row count and
            // cells from it.
            self->m_informModelArray = notices;
            self->m_tableView->reloadData();
        },
        [self](const platform::Error &error) {
            if (!self)
                return;
            self->setIsLoading(false);
            // Loading ends first, then the reason goes both into the empty view and into a passing
            // message. Rows already held are left as they are.
            self->m_emptyView->setFailure(error.domain);
            self->showMessageWithHUD(error.domain);
        });
}

int LQInformViewController::numberOfRowsInSection(platform::TableView *, int)
{
    return int(m_informModelArray.size());
}

platform::TableViewCell *LQInformViewController::cellForRowAtIndexPath(platform::TableView *tableView,
                                                                       const platform::IndexPath &indexPath)
{
    auto *cell = static_cast<LQInformCell *>(tableView->dequeueReusableCell(LQInformCell::kIdentifier, indexPath));
    cell->setInform(m_informModelArray.at(indexPath.row));
    return cell;
}

qreal LQInformViewController::heightForRowAtIndexPath(platform::TableView *, const platform::IndexPath &)
{
    // Depends on the screen width alone: 414 or wider gives 74, while 390 gives 60. LQInformCell
    // centres its labels in either height.
    return NoticeSupport::screenWidth() >= 414 ? 74 : 60;
}

void LQInformViewController::didSelectRowAtIndexPath(platform::TableView *tableView, const platform::IndexPath &indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    auto *detail = new LQInformDetailViewController;
    // The id is set before the push, because the detail page builds its address as its view loads.
    detail->setNoticeId(m_informModelArray.at(indexPath.row).noticeId);
    if (auto *navigation = navigationController())
        navigation->pushViewController(detail, true);
}
