/*
 * Shows one person's posts as a paged timeline under a banner. viewDidLoad sets up the table, the
 * banner and the pulls, then asks for the first page; refreshing and loading more both end in
 * requsetRecoderWithStart, whose reply fills m_dataSrouce and reloads the table. The table
 * callbacks read rows straight from that list. Clips go through the shared LQSmallVideoManager,
 * which is told of this table on each appearance and stopped when the screen leaves.
 */
#include "feed/LQGrowthRecordViewController.h"

#include "feed/FeedSupport.h"
#include "feed/FriendDetailViewController.h"
#include "feed/LQTalkRemindsViewController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/RefreshFooter.h"
#include "platform/ui/RefreshHeader.h"
#include "service/LQHttpDownload.h"
#include "service/ServiceConfig.h"
#include "ui/HSActionSheet.h"
#include "ui/UIScreenBounds.h"
#include "video/LQSmallVideoManager.h"
#include "ui/ListPulls.h"
#include "ui/ScreenRequest.h"
#include "ui/ScreenShowing.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

LQGrowthRecordViewController::LQGrowthRecordViewController(QWidget *parent)
    : CommonViewController(parent)
    , m_tableView(new platform::TableView(platform::TableView::Style::Plain, this))
{
    setHidesBottomBarWhenPushed(true);
    ScreenShowing::logPageView(this, kPageName, ScreenShowing::From::WillAppear);
}

void LQGrowthRecordViewController::viewDidLoad()
{
    CommonViewController::viewDidLoad();
    setTitleMessage(kTitle);
    setShowLeft(true);
    m_tableView->setBackgroundColor(Qt::white);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    // Both identifiers make the same class. Two names keep rows with a clip and rows with pictures
    // apart when cells are reused.
    for (const QString &identifier : {QStringLiteral("LQGrowthRecordViewCell"), QStringLiteral("LQGrowthRecordViewVideoCell")})
        m_tableView->registerCellFactory(identifier, [identifier] { return new LQGrowthRecordViewCell(identifier); });
    m_tableView->setTableFooterView(new QWidget);
    // The manager is shared, so its dictionary of downloading cells is emptied before this
    // screen's rows use it.
    LQSmallVideoManager::sharedInstance()->setDownloadingCellIndexDic({});
    m_tableView->setRefreshHeader([this] { loadNewData(); });
    m_tableView->setRefreshFooter([this] { loadMoreData(); });
    buildHeader();
    // The flag is read once, here, so setIsForMyself has to be called before the view loads.
    if (m_isForMyself) {
        auto *more = new QPushButton(QStringLiteral("···"));
        more->setObjectName(QStringLiteral("message_more_icon"));
        const QImage icon = platform::imageNamed(QStringLiteral("message_more_icon"));
        // The dots stay as the button's text when the icon cannot be loaded.
        if (!icon.isNull()) {
            more->setText({});
            more->setIcon(QIcon(QPixmap::fromImage(icon)));
        }
        more->setFlat(true);
        more->setStyleSheet(QStringLiteral("QPushButton{color:white;border:none;background:transparent;font-size:18px;}"));
        connect(more, &QPushButton::clicked, this, &LQGrowthRecordViewController::rightBarButtonItemAction);
        navigationItem()->setRightBarButtonItem(new platform::BarButtonItem(more));
    }
    // Gives the table its frame before the first load. The event is null here, so nothing in
    // resizeEvent may read from it.
    resizeEvent(nullptr);
    loadNewData();
}

void LQGrowthRecordViewController::buildHeader()
{
    const double width = UIScreenBounds::width();
    // The banner keeps a fixed proportion to the screen: a width of 375 gives a height of about
    // 206. The parts below are placed from its lower edge, so they move with it.
    const double banner = width / 1.813;
    auto *header = new QWidget;
    header->setFixedSize(int(width), int(banner));
    auto *background = new platform::ImageView(platform::imageNamed(QStringLiteral("growth_record_banner_bg")), header);
    background->setContentMode(platform::ImageView::ContentMode::ScaleAspectFill);
    background->setBackgroundColor(QColor(1, 3, 41));
    background->setGeometry(0, 0, int(width), int(banner));
    auto *ornament = new platform::ImageView(platform::imageNamed(QStringLiteral("growth_record_ adornment1_icon")), header);
    ornament->setGeometry(QRectF(12, banner - 15, 48, 15).toRect());
    m_headerPhotoImageView = new platform::ImageView(header);
    m_headerPhotoImageView->setBackgroundColor(QColor(1, 3, 41));
    // Half of the 52 pixel side, which makes the avatar a circle.
    m_headerPhotoImageView->setCornerRadius(26);
    m_headerPhotoImageView->setContentMode(platform::ImageView::ContentMode::ScaleAspectFill);
    m_headerPhotoImageView->setGeometry(QRectF(10, banner - 57, 52, 52).toRect());
    // The path, like the name below, is read while the banner is built; setting either one later
    // does not change what is shown.
    m_headerPhotoImageView->setImageWithURL(QUrl(ServiceConfig::pictureUrl(m_photoPath)),
                                            platform::imageNamed(QStringLiteral("teacherholderImage")));
    auto *cap = new platform::ImageView(platform::imageNamed(QStringLiteral("growth_record_cap_icon")), header);
    cap->setGeometry(QRectF(15, banner - 57 - 10, 30, 26.5).toRect());
    for (int i = 0; i < 3; ++i) {
        auto *star = new platform::ImageView(platform::imageNamed(QStringLiteral("growth_record_star_icon")), header);
        // Starts 10 pixels right of the avatar, with a step of 16: the stars stand at x 72, 88 and
        // 104.
        star->setGeometry(QRectF(62 + 10 + 16 * i, banner - 43, 12, 12).toRect());
    }
    m_headerNickLabel = new QLabel(m_userName, header);
    m_headerNickLabel->setTextFormat(Qt::PlainText);
    m_headerNickLabel->setFont(UIScreenBounds::systemFont(15));
    m_headerNickLabel->setStyleSheet(QStringLiteral("color:white;background:transparent;"));
    m_headerNickLabel->setGeometry(QRectF(72, banner - 28, 200, 20).toRect());
    m_tableView->setTableHeaderView(header);
}

void LQGrowthRecordViewController::viewWillAppear(bool animated)
{
    CommonViewController::viewWillAppear(animated);
    // Done on each appearance and not once in viewDidLoad, because the manager is shared with
    // whatever else uses it.
    LQSmallVideoManager::sharedInstance()->setVideoTableVC(this);
    LQSmallVideoManager::sharedInstance()->setVideoTable(m_tableView);
    // viewWillDisappear cancelled the clips. Reloading sends the rows through
    // cellForRowAtIndexPath again, which hands their clips back to the manager, so it has to
    // follow the two calls above.
    m_tableView->reloadData();
}

void LQGrowthRecordViewController::viewWillDisappear(bool animated)
{
    CommonViewController::viewWillDisappear(animated);
    LQSmallVideoManager::cancelAllVideo();
}

void LQGrowthRecordViewController::resizeEvent(QResizeEvent *event)
{
    CommonViewController::resizeEvent(event);
    m_tableView->setGeometry(contentRect());
}

void LQGrowthRecordViewController::loadNewData()
{
    // A short page may have closed the footer earlier; a refreshed list can have further pages
    // again.
    if (auto *footer = m_tableView->refreshFooter())
        footer->resetNoMoreData();
    requsetRecoderWithStart(0);
}

void LQGrowthRecordViewController::loadMoreData()
{
    // The number of records held is the offset of the next page: with 20 loaded, the next request
    // starts at 20. With none loaded it starts at 0 and counts as a refresh.
    requsetRecoderWithStart(m_dataSrouce.size());
}

void LQGrowthRecordViewController::requsetRecoderWithStart(qsizetype start)
{
    auto *header = m_tableView->refreshHeader();
    // An id of 0 means that no person was set. The header's spinner is stopped and no request is
    // sent or counted.
    if (m_userId == 0) {
        if (header)
            header->endRefreshing();
        return;
    }
    // A refresh opens a new generation, and later pages belong to the one they were asked in. If
    // page two is asked in generation 1 and a refresh makes it 2, the late page is dropped and
    // does not land in the new list.
    if (start == 0)
        ++m_generation;
    const int generation = m_generation;
    ++m_requestsSent;
    // The reply can come after the screen has been deleted; the pointer is null then and the reply
    // is ignored.
    QPointer<LQGrowthRecordViewController> self(this);
    LQHttpDownload::download(
        kAction,
        {{QStringLiteral("start"), qint64(start)}, {QStringLiteral("limit"), kPageSize},
         {QStringLiteral("userId"), QString::number(m_userId)}},
        [self, start, generation](const QByteArray &, const QJsonDocument &json, const std::optional<platform::Error> &error) {
            if (!self)
                return;
            // Runs before the checks below, so an outdated or refused reply stops the spinners
            // too.
            ListPulls::endPulls(self->m_tableView);
            auto *footer = self->m_tableView->refreshFooter();
            if (generation != self->m_generation)
                return;
            // A reply that is not accepted leaves the loaded records and the footer as they are.
            if (!ScreenRequest::accepted(self, json, error))
                return;
            QList<LQGrowthRecordModel> page;
            for (const auto &entry : json.object().value(QLatin1String("records")).toArray())
                page.append(LQGrowthRecordModel::modelWithDict(entry.toObject()));
            // Fewer records than asked for means the end: 13 of 20 closes the footer. If the last
            // page is exactly full, the next one comes back empty and closes it.
            if (footer && page.size() < kPageSize)
                footer->endRefreshingWithNoMoreData();
            // Cleared only now that the new page is in hand, so the old rows stay visible while a
            // refresh is running or if it fails.
            if (start == 0)
                self->m_dataSrouce.clear();
            self->m_dataSrouce.append(page);
            self->m_tableView->reloadData();
        });
}

platform::TableViewCell *LQGrowthRecordViewController::cellForRowAtIndexPath(platform::TableView *tableView,
                                                                           const platform::IndexPath &indexPath)
{
    const auto &record = m_dataSrouce.at(indexPath.row);
    // The cast holds because viewDidLoad registers both identifiers with a factory that makes
    // LQGrowthRecordViewCell.
    auto *cell = static_cast<LQGrowthRecordViewCell *>(tableView->dequeueReusableCell(
        record.videoModel ? QStringLiteral("LQGrowthRecordViewVideoCell") : QStringLiteral("LQGrowthRecordViewCell"),
        indexPath));
    cell->setDelegate(this);
    cell->setGrowthRecordModel(record);
    // setGrowthRecordModel shows the clip view for any video model. A model without a path has
    // nothing to play, so the view is hidden again here; that is why this check comes after it.
    if (record.videoModel && !record.videoModel->videoPath.isEmpty()) {
        cell->videoView()->show();
        LQSmallVideoManager::sharedInstance()->singleTapResponse(cell);
        LQSmallVideoManager::sharedInstance()->layoutVideoWithModel(*record.videoModel, cell, indexPath);
    } else {
        cell->videoView()->hide();
    }
    return cell;
}

qreal LQGrowthRecordViewController::heightForRowAtIndexPath(platform::TableView *, const platform::IndexPath &indexPath)
{
    // The height comes ready with the record; nothing is measured while the table scrolls.
    return m_dataSrouce.at(indexPath.row).cellHeight;
}

void LQGrowthRecordViewController::didSelectRowAtIndexPath(platform::TableView *, const platform::IndexPath &indexPath)
{
    auto *detail = new FriendDetailViewController;
    detail->setIndexPath(indexPath);
    // The record keeps the id as text. Text that is not a number becomes 0.
    detail->setTalkRecordId(m_dataSrouce.at(indexPath.row).talkRecordId.toLongLong());
    FeedSupport::push(this, detail);
}

void LQGrowthRecordViewController::didEndDisplayingCell(platform::TableView *, platform::TableViewCell *,
                                                        const platform::IndexPath &indexPath)
{
    // A row can leave the screen after a refresh has put a shorter list in place, so its index may
    // no longer exist.
    if (indexPath.row < 0 || indexPath.row >= m_dataSrouce.size())
        return;
    // A clip that scrolls away is cancelled by its local path, the key derived from the record's
    // video path.
    const auto &video = m_dataSrouce.at(indexPath.row).videoModel;
    if (video && !video->videoPath.isEmpty())
        LQSmallVideoManager::cancelVideo(LQSmallVideoManager::localPathForVideoPath(video->videoPath));
}

void LQGrowthRecordViewController::growthRecordViewCellImageViewTaped(LQGrowthRecordViewCell *cell, int index,
                                                                      const QList<platform::ImageView *> &imageViewArray)
{
    // Clips are stopped before the photo viewer covers the timeline.
    LQSmallVideoManager::cancelAllVideo();
    // Taken from the cell's own copy, so the pictures match the row that was tapped even if the
    // list has changed since.
    const auto &record = cell->growthRecordModel();
    FeedSupport::openPhotos(this, record.contentImageArray, record.contentThumbnailArray, imageViewArray, index);
}

void LQGrowthRecordViewController::rightBarButtonItemAction()
{
    // The sheet's answer may come after this screen is gone.
    QPointer<LQGrowthRecordViewController> self(this);
    (new HSActionSheet({}, QStringLiteral("取消"), QStringLiteral("消息列表"), {},
                       [self](int index, bool cancelled) {
                           // Index 0 leads to the reminders; a cancel or another index does
                           // nothing.
                           if (!self || cancelled || index != 0)
                               return;
                           auto *reminds = new LQTalkRemindsViewController;
                           // Has to be set before the push, since that screen's viewDidLoad reads
                           // it to choose between the paged list and a given set of ids.
                           reminds->setIsForList(true);
                           FeedSupport::push(self, reminds);
                       }))
        ->show();
}
