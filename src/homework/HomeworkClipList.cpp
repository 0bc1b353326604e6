/*
 * Builds the table of a list screen with clips and ties playback to rows and to the screen's life.
 * The constructor makes no table, so m_tableView stays null until makeTable runs.
 */
#include "homework/HomeworkClipList.h"

#include "homework/HomeworkLook.h"
#include "service/OCContentModel.h"
#include "video/LQSmallVideoManager.h"

HomeworkClipList::HomeworkClipList(QWidget *parent)
    : CommonViewController(parent)
{
    setHidesBottomBarWhenPushed(true);
}

HomeworkClipList::~HomeworkClipList()
{
    // Takes no screen or table: it addresses the shared manager's clips as a whole.
    LQSmallVideoManager::cancelAllVideo();
}

void HomeworkClipList::makeTable(const QString &identifier, platform::TableView::CellFactory factory)
{
    m_tableView = new platform::TableView(platform::TableView::Style::Plain, this);
    m_tableView->setBackgroundColor(HomeworkLook::background());
    m_tableView->setSeparatorStyle(platform::TableView::SeparatorStyle::None);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    m_tableView->registerCellFactory(identifier, std::move(factory));
}

void HomeworkClipList::didEndDisplayingCell(platform::TableView *, platform::TableViewCell *,
                                            const platform::IndexPath &indexPath)
{
    // The list may have no such row any more, hence the null test.
    if (const auto *content = rowContent(indexPath.row))
        HomeworkLook::stopRowVideo(*content);
}
