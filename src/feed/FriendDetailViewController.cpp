/*
 * Runs one post's detail screen: viewDidLoad wires the table, builds the header cell and asks for
 * the first page of comments. Opened with an id alone, it first fetches the post and then runs the
 * header and first page again. Comment pages go through requestData into m_dataSource, which the
 * table callbacks read by row. Taps in the header cell come back as delegate calls and are mostly
 * handed on to FeedSupport. Download replies check a QPointer before touching the screen, because
 * it can close while a request is running.
 */
#include "feed/FriendDetailViewController.h"

#include "feed/DetailFriendDiscussCell.h"
#include "feed/FeedSupport.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RefreshFooter.h"
#include "platform/ui/RefreshHeader.h"
#include "service/LQHttpDownload.h"
#include "ui/HSActionSheet.h"
#include "ui/UIScreenBounds.h"
#include "video/LQSmallVideoManager.h"

#include <QGraphicsDropShadowEffect>
#include <QJsonArray>
#include <QJsonObject>

FriendDetailViewController::FriendDetailViewController(QWidget *parent)
    : CommonViewController(parent)
    , m_tableView(new platform::TableView(platform::TableView::Style::Plain, this))
{
    setHidesBottomBarWhenPushed(true);
}

FriendDetailViewController::~FriendDetailViewController() = default;

// Serves both ways in. With a post set, showHeader builds the real header and loadNewData fetches
// comments. With only an id, showHeader puts in a blank strip, loadNewData returns without a
// request, and the reply to requestTalkRecord runs both again.
void FriendDetailViewController::viewDidLoad()
{
    CommonViewController::viewDidLoad();
    setTitleMessage(kTitle);
    setShowLeft(true);
    m_tableView->setBackgroundColor(QColor(239, 239, 239));
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    // The identifier must match the one in cellForRowAtIndexPath, where the dequeued cell is cast
    // to this type without a check.
    m_tableView->registerCellFactory(QStringLiteral("DetailFriendDiscussCell"), [] { return new DetailFriendDiscussCell; });
    m_tableView->setTableFooterView(new QWidget);
    m_tableView->setRefreshHeader([this] { loadNewData(); });
    m_tableView->setRefreshFooter([this] { loadMoreData(); });
    showHeader();
    loadNewData();
    if (!m_friendModel && m_talkRecordId != 0)
        requestTalkRecord();
    // Places the table once without waiting for a real resize. The event is null here, so
    // resizeEvent must not read from it.
    resizeEvent(nullptr);
}

void FriendDetailViewController::resizeEvent(QResizeEvent *event)
{
    CommonViewController::resizeEvent(event);
    m_tableView->setGeometry(contentRect());
}

// Builds a new header each time it runs, so it is called again once a post fetched by id arrives.
void FriendDetailViewController::showHeader()
{
    // Without a post the table gets a 10 pixel strip, and the null m_tableViewHeader tells callers
    // there is no post cell.
    if (!m_friendModel) {
        auto *empty = new QWidget;
        empty->setFixedHeight(10);
        m_tableView->setTableHeaderView(empty);
        m_tableViewHeader = nullptr;
        return;
    }
    m_tableViewHeader = new FriendTableViewCell;
    m_tableViewHeader->setDetailHeader(true);
    m_tableViewHeader->setDelegate(this);
    m_tableViewHeader->setFriendModel(m_friendModel);
    // The extra 10 pixels leave room under the card for its shadow. With cellHeightWithoutDiscuss
    // at 300 the header is 310 high, while layoutPost puts a 292 high card at 8, ending at 300.
    m_tableViewHeader->setFixedSize(UIScreenBounds::width(), int(m_friendModel->cellHeightWithoutDiscuss + 10));
    auto *shadow = new QGraphicsDropShadowEffect(m_tableViewHeader->cellContentView());
    shadow->setOffset(2, 2);
    shadow->setBlurRadius(2);
    shadow->setColor(QColor(0, 0, 0, 26));
    m_tableViewHeader->cellContentView()->setGraphicsEffect(shadow);
    m_tableView->setTableHeaderView(m_tableViewHeader);
    // The manager is one shared instance that keeps whatever it was last given, so it is pointed
    // at this screen and switched to single view before the video is laid out.
    auto *videos = LQSmallVideoManager::sharedInstance();
    videos->setDownloadingCellIndexDic({});
    videos->setVideoTableVC(this);
    videos->setIsSingleView(true);
    // A video entry with an empty path counts as no video, and its view is hidden.
    if (m_friendModel->videoModel && !m_friendModel->videoModel->videoPath.isEmpty()) {
        m_tableViewHeader->videoView()->show();
        videos->singleTapResponseToView(m_tableViewHeader);
        videos->layoutSingleVideoWithModel(*m_friendModel->videoModel, m_tableViewHeader, m_indexPath);
    } else {
        m_tableViewHeader->videoView()->hide();
    }
}

// Fetches the post when only its id is known, then starts the header and the comment list over
// with it.
void FriendDetailViewController::requestTalkRecord()
{
    QPointer<FriendDetailViewController> self(this);
    const qint64 id = m_talkRecordId;
    LQHttpDownload::download(kPostAction, {{QStringLiteral("talkRecordId"), QString::number(id)}},
                             [self, id](const QByteArray &, const QJsonDocument &json, const std::optional<platform::Error> &error) {
                                 if (!self || error || LQHttpDownload::statusOf(json) != 1)
                                     return;
                                 self->m_friendModel = LQFriendModel::friendWithDict(json.object());
                                 // The requested id is written into the post because requestData
                                 // sends nothing while talkRecordId is empty.
                                 self->m_friendModel->talkRecordId = QString::number(id);
                                 self->showHeader();
                                 self->loadNewData();
                             });
}

void FriendDetailViewController::loadNewData()
{
    requestData(0, false);
}

// The next page starts at the number of rows held: with 10 rows loaded it asks from 10, and after
// one of 20 is deleted it asks from 19.
void FriendDetailViewController::loadMoreData()
{
    requestData(m_dataSource.size(), true);
}

// Fetches up to kPageLimit comments from start. A first page replaces the rows and a later page is
// appended, in both cases only after a good reply, so a failed refresh leaves the old list
// standing.
void FriendDetailViewController::requestData(qsizetype start, bool isMore)
{
    auto *header = m_tableView->refreshHeader();
    auto *footer = m_tableView->refreshFooter();
    // No request goes out without a post id, so no reply would stop the pull-down indicator; it
    // has to be ended here.
    if (!m_friendModel || m_friendModel->talkRecordId.isEmpty()) {
        if (header)
            header->endRefreshing();
        return;
    }
    // A new first page makes older replies stale.
    if (!isMore)
        ++m_generation;
    // The reply compares this copy with the member. If a load-more goes out at generation 1 and a
    // refresh then makes it 2, the late page is dropped instead of being appended to the new list.
    const int generation = m_generation;
    QPointer<FriendDetailViewController> self(this);
    LQHttpDownload::download(
        kListAction,
        {{QStringLiteral("talkRecordId"), m_friendModel->talkRecordId}, {QStringLiteral("start"), QString::number(start)},
         {QStringLiteral("limit"), QString::number(kPageLimit)}},
        [self, isMore, generation, header = QPointer<platform::RefreshHeader>(header),
         footer = QPointer<platform::RefreshFooter>(footer)](const QByteArray &, const QJsonDocument &json,
                                                            const std::optional<platform::Error> &error) {
            if (!self)
                return;
            // The indicators are ended before the generation and error checks, so a stale or
            // failed reply still stops them. A footer that has left the refreshing state is not
            // touched.
            if (header && !isMore)
                header->endRefreshing();
            if (footer && isMore && footer->state() == platform::RefreshFooter::State::Refreshing)
                footer->endRefreshing();
            if (generation != self->m_generation || error || LQHttpDownload::statusOf(json) != 1)
                return;
            const QJsonObject reply = json.object();
            // Going through QVariant reads the count whether it is sent as a number or as a
            // string; a missing value gives 0.
            self->m_totalCount = reply.value(QLatin1String("discussCount")).toVariant().toLongLong();
            if (!isMore)
                self->m_dataSource.clear();
            for (const auto &entry : reply.value(QLatin1String("discusses")).toArray()) {
                auto discuss = LQDiscussModel::discussWithDict(entry.toObject());
                // Preparation comes before the append because the list stores a copy, and that
                // copy supplies the row's text and height.
                discuss.contentHandleForDetailVC();
                self->m_dataSource.append(discuss);
            }
            // With a total of 23 the rows grow to 10, 20 and 23, and the third page marks the end.
            if (footer && self->m_dataSource.size() >= self->m_totalCount)
                footer->endRefreshingWithNoMoreData();
            self->m_tableView->reloadData();
        });
}

platform::TableViewCell *FriendDetailViewController::cellForRowAtIndexPath(platform::TableView *tableView,
                                                                         const platform::IndexPath &indexPath)
{
    auto *cell = static_cast<DetailFriendDiscussCell *>(
        tableView->dequeueReusableCell(QStringLiteral("DetailFriendDiscussCell"), indexPath));
    cell->setDiscussModel(m_dataSource.at(indexPath.row));
    return cell;
}

qreal FriendDetailViewController::heightForRowAtIndexPath(platform::TableView *, const platform::IndexPath &indexPath)
{
    return m_dataSource.at(indexPath.row).cellHeight;
}

// Offers deletion on the user's own comments only; a tap on another person's comment does nothing.
void FriendDetailViewController::didSelectRowAtIndexPath(platform::TableView *, const platform::IndexPath &indexPath)
{
    // Taken as a copy, since the rows may be reloaded while the sheet is open and the index path
    // could then mean another comment.
    const LQDiscussModel discuss = m_dataSource.at(indexPath.row);
    if (discuss.userId.toLongLong() != FeedSupport::myUserId())
        return;
    QPointer<FriendDetailViewController> self(this);
    (new HSActionSheet({}, QStringLiteral("取消"), QStringLiteral("删除评论"), {},
                       [self, discuss](int index, bool cancelled) {
                           if (self && !cancelled && index == 0)
                               self->deleteDiscussById(discuss);
                       }))
        ->show();
}

// Once the deletion calls back, the comment is taken out of both the post's own list and the rows
// here, so the two agree.
void FriendDetailViewController::deleteDiscussById(const LQDiscussModel &discuss)
{
    QPointer<FriendDetailViewController> self(this);
    const QString id = discuss.discussId;
    FeedSupport::deleteComment(this, id, [self, id] {
        if (self->m_friendModel)
            self->m_friendModel->removeDisscuss(id);
        // Looks the row up by id, as its position may have changed since the tap. Ids are compared
        // as numbers.
        for (qsizetype i = 0; i < self->m_dataSource.size(); ++i) {
            if (self->m_dataSource.at(i).discussId.toLongLong() == id.toLongLong()) {
                self->m_dataSource.removeAt(i);
                break;
            }
        }
        self->m_tableView->reloadData();
    });
}

// The index is a tile's position in the thumbnail list but is used on contentImageArray, so both
// lists must keep the same order.
void FriendDetailViewController::friendTableViewCellImageViewTaped(FriendTableViewCell *, int index,
                                                                   const QList<platform::ImageView *> &imageViewArray)
{
    if (m_friendModel)
        FeedSupport::openPhotos(this, m_friendModel->contentImageArray, m_friendModel->contentImageArray,
                                imageViewArray, index);
}

void FriendDetailViewController::friendTableViewCellSeeBtnClick(FriendTableViewCell *, const LQFriendModelPtr &post)
{
    FeedSupport::openVisibility(this, post->talkRecordId);
}

void FriendDetailViewController::friendTableViewCellHeadImageTap(FriendTableViewCell *, const LQFriendModelPtr &post)
{
    FeedSupport::openPersonCard(this, *post);
}

void FriendDetailViewController::friendTableViewCellShareButtonClicked(FriendTableViewCell *cell,
                                                                       const LQFriendModelPtr &post)
{
    // A null QImage stands for a post cell without picture tiles.
    const QImage picture = cell->imgViewArray().isEmpty() ? QImage() : cell->imgViewArray().first()->image();
    FeedSupport::sharePost(this, *post, picture);
}

void FriendDetailViewController::friendTableViewCellMoreButtonClicked(FriendTableViewCell *cell,
                                                                      const LQFriendModelPtr &post)
{
    QPointer<FriendDetailViewController> self(this);
    // The menu can outlive this cell, for instance when showHeader replaces it; sharing is then
    // skipped, while the other choices need only the screen and its post.
    QPointer<FriendTableViewCell> header(cell);
    FeedSupport::showPostMenu(*post, [self, header](FeedSupport::MenuItem item) {
        if (!self || !self->m_friendModel)
            return;
        switch (item) {
        case FeedSupport::MenuItem::Freeze:
        case FeedSupport::MenuItem::Unfreeze:
            FeedSupport::changeFreeze(self, self->m_friendModel, item == FeedSupport::MenuItem::Freeze);
            break;
        case FeedSupport::MenuItem::FrozenByOther:
            break;
        case FeedSupport::MenuItem::Delete:
            FeedSupport::confirmDelete(self, *self->m_friendModel, [self] {
                if (self)
                    self->removePost();
            });
            break;
        case FeedSupport::MenuItem::Share:
            if (header)
                self->friendTableViewCellShareButtonClicked(header, self->m_friendModel);
            break;
        }
    });
}

void FriendDetailViewController::removePost()
{
    // Opened from the timeline, the timeline deletes; opened alone, this
    // screen deletes the post itself rather than only closing.
    if (m_delegate) {
        // The delegate is told before the pop, while this screen and its post are certain to
        // exist.
        m_delegate->friendDetailViewControllerRemoveTalkRecord(this, m_friendModel);
        if (auto *navigation = navigationController())
            navigation->popViewController(true);
        return;
    }
    QPointer<FriendDetailViewController> self(this);
    // Here the pop waits for the deletion's callback, so until then the post stays on screen.
    FeedSupport::deletePost(this, m_friendModel, [self] {
        if (self && self->navigationController())
            self->navigationController()->popViewController(true);
    });
}
