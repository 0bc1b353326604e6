/*
 * Runs the school's home screen as one table: the header holds a carousel and four tiles, the rows
 * are today's lessons and the footer is a grid of recommended recordings. loadCycleImgsData starts
 * a chain in which the carousel's reply requests today's lessons and that reply requests the
 * recommendations, even when a step fails. Appearing on screen and booking changes reload only
 * today's lessons. Each of the three requests takes a serial number, and a reply that a newer
 * request of its kind has overtaken does not change what is shown. Taps lead to a lesson through
 * livenavigation or push one of four list screens.
 */
#include "live/LQBabyClassViewController.h"

#include "live/LQCBabyClassTitleCell.h"
#include "live/LQClassMyViewController.h"
#include "live/LQLectureListViewController.h"
#include "live/LiveBooking.h"
#include "live/LiveListPager.h"
#include "live/LiveLook.h"
#include "live/LiveNavigation.h"
#include "live/LiveTapArea.h"
#include "platform/ui/PixelFont.h"

#include "lessons/LQBabyRecommendClassCell.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/RefreshHeader.h"
#include "service/LQHttpDownload.h"
#include "ui/LQImgsScrollView.h"
#include "ui/UIScreenBounds.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>

namespace {

// Titles, pictures and the cases in tapGestureAction share one index, so a tile can only be moved
// by changing all three together.
const QString kTileTitles[] = {QStringLiteral("公开课"), QStringLiteral("课程回顾"), QStringLiteral("视频点播"),
                               QStringLiteral("我的学堂")};
const QString kTileImages[] = {QStringLiteral("publicClass_icon"), QStringLiteral("reviewClass_icon"),
                               QStringLiteral("bunchRadio_icon"), QStringLiteral("myClass_icon")};

QWidget *filled(QWidget *widget, const QColor &colour)
{
    // A plain child widget does not paint its palette's background unless autoFillBackground is
    // on.
    widget->setAutoFillBackground(true);
    widget->setPalette(QPalette(colour));
    return widget;
}

QVariantMap page(const QString &start, const QString &limit)
{
    return {{QStringLiteral("start"), start}, {QStringLiteral("limit"), limit}};
}

} // namespace

LQBabyClassViewController::LQBabyClassViewController(QWidget *parent)
    : CommonViewController(parent)
{
}

LQBabyClassViewController::~LQBabyClassViewController()
{
    // The observer added in viewDidLoad captures a bare this, so it must be gone before the object
    // is.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

int LQBabyClassViewController::screenWidth() const
{
    return UIScreenBounds::width();
}

void LQBabyClassViewController::viewDidLoad()
{
    CommonViewController::viewDidLoad();
    // The views come first, because the replies to the requests below write into the table, the
    // carousel and the footer.
    configView();
    loadCycleImgsData();
    platform::NotificationCenter::defaultCenter().addObserver(
        this, LiveBooking::kChangedNotification, [this](const platform::Notification &) { loadLiveRadioData(false); });
}

void LQBabyClassViewController::viewWillAppear(bool animated)
{
    CommonViewController::viewWillAppear(animated);
    // Runs at each appearance, so today's rows are fetched again on return from another screen.
    // Passing false leaves out the recommendations and their blocking HUD.
    loadLiveRadioData(false);
}

void LQBabyClassViewController::configView()
{
    setTitleMessage(QStringLiteral("学堂"));
    setShowLeft(false);
    m_tableView = new platform::TableView(platform::TableView::Style::Plain, this);
    m_tableView->setBackgroundColor(livelook::grey244());
    m_tableView->setSeparatorStyle(platform::TableView::SeparatorStyle::None);
    m_tableView->setShowsVerticalScrollIndicator(false);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    m_tableView->registerCellFactory(LQBabyTodayClassCell::kReuseIdentifier, [] { return new LQBabyTodayClassCell; });
    m_tableView->registerCellFactory(LQCBabyClassTitleCell::kReuseIdentifier, [] { return new LQCBabyClassTitleCell; });
    m_tableView->setGeometry(contentRect());
    m_tableView->setTableHeaderView(tableHeadView());
    m_tableView->setTableFooterView(tableFootView());
    QPointer<LQBabyClassViewController> self(this);
    m_tableView->setRefreshHeader([self] {
        if (self)
            self->loadHttpNewData();
    });
    m_tableView->show();
}

QWidget *LQBabyClassViewController::tableHeadView()
{
    // The header is built once and kept; showOnAir later resizes this same widget and its parts.
    if (m_headView)
        return m_headView;
    const int w = screenWidth();
    m_headView = filled(new QWidget, livelook::grey244());
    // A 5-pixel gap lies above a square row of tiles: a width of 400 gives tiles of 100 and a
    // header of 105.
    m_headView->resize(w, w / 4 + 5);
    m_topView = new QWidget(m_headView);
    // The carousel starts with no height and gets its room in showOnAir, once there are lessons to
    // show.
    m_topView->setGeometry(0, 0, w, 0);
    m_scrollView = new LQImgsScrollView(m_topView);
    m_scrollView->setGeometry(m_topView->rect());
    m_middleView = filled(new QWidget(m_headView), livelook::grey244());
    m_middleView->setGeometry(0, 0, w, w / 4 + 5);
    auto *panel = filled(new QWidget(m_middleView), Qt::white);
    panel->setGeometry(0, 5, w, w / 4);
    // At a width of 400 the picture is 55 wide, sits 22 from the tile's left edge and ends at 68,
    // just above the title, which starts at 73.
    const int side = w / 4 - 45;
    for (int i = 0; i < 4; ++i) {
        auto *tile = new LiveTapArea(m_middleView);
        tile->setGeometry(i * w / 4, 5, w / 4, w / 4);
        tile->setProperty("tag", kFirstTileTag + i);
        auto *image = new platform::ImageView(tile);
        image->setGeometry((w / 4 - side) / 2, 13, side, side);
        image->setContentMode(platform::ImageView::ContentMode::ScaleAspectFill);
        image->setImage(platform::imageNamed(kTileImages[i]));
        // The picture and the title let the mouse through, so a tap on either of them reaches the
        // tile.
        image->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *label = livelook::plainLabel(tile, 14, Qt::black);
        label->setGeometry(0, w / 4 - 27, w / 4, 21);
        label->setAlignment(Qt::AlignCenter);
        label->setText(kTileTitles[i]);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        connect(tile, &LiveTapArea::tapped, this, [this, i] { tapGestureAction(kFirstTileTag + i); });
        m_tiles.append(tile);
    }
    return m_headView;
}

QWidget *LQBabyClassViewController::tableFootView()
{
    if (m_footView)
        return m_footView;
    const int w = screenWidth();
    m_footView = filled(new QWidget, livelook::grey244());
    // The footer has no height until recommendations arrive; loadRecommendRadioData then sizes it
    // by their number.
    m_footView->resize(w, 0);
    m_recommendView = filled(new QWidget(m_footView), livelook::grey244());
    m_recommendView->setGeometry(0, 0, w, 0);
    auto *bar = filled(new QWidget(m_recommendView), Qt::white);
    bar->setGeometry(0, 5, w, 45);
    auto *label = livelook::plainLabel(bar, 15, Qt::black);
    label->setText(QStringLiteral("推荐"));
    label->setGeometry(10, 0, w, 44);
    filled(new QWidget(bar), livelook::grey244())->setGeometry(10, 44, w - 20, 1);

    // Two columns share the width left by the two side insets and the gap between them, 10 each. A
    // width of 400 gives items 185 wide and 162.625 high.
    const qreal itemWidth = (w - 30) / 2.0;
    platform::CollectionViewFlowLayout layout;
    layout.itemSize = QSizeF(itemWidth, itemWidth / 1.6 + 47);
    layout.minimumInteritemSpacing = 10;
    layout.minimumLineSpacing = 10;
    layout.sectionInset = QMarginsF(10, 10, 10, 10);
    m_collectionView = new platform::CollectionView(layout, m_footView);
    m_collectionView->setGeometry(0, 50, w, int(2 * layout.itemSize.height() + 30));
    m_collectionView->setBackgroundColor(Qt::white);
    m_collectionView->setShowsVerticalScrollIndicator(false);
    // The surrounding table does the scrolling, so the grid has to be tall enough for all its
    // rows; anything below its edge could not be reached.
    m_collectionView->setScrollEnabled(false);
    m_collectionView->setDataSource(this);
    m_collectionView->setDelegate(this);
    m_collectionView->registerCellFactory(LQBabyRecommendClassCell::kReuseIdentifier,
                                          [w] { return new LQBabyRecommendClassCell(w); });
    return m_footView;
}

void LQBabyClassViewController::resizeEvent(QResizeEvent *event)
{
    CommonViewController::resizeEvent(event);
    // A resize can arrive before configView has created the table.
    if (m_tableView)
        m_tableView->setGeometry(contentRect());
}

void LQBabyClassViewController::loadCycleImgsData()
{
    // Pulling to refresh can start a second request while the first is under way. The callback
    // compares its copy of the number with the newest one to tell whether it was overtaken.
    const int serial = ++m_onAirSerial;
    QPointer<LQBabyClassViewController> self(this);
    LQHttpDownload::eduDownload(kOnAirAction, {}, [self, serial](const QByteArray &, const QJsonDocument &json,
                                                                 const std::optional<platform::Error> &error) {
        if (!self)
            return;
        // Today's lessons come next whatever this reply says.
        self->loadLiveRadioData(true);
        // An overtaken reply has still continued the chain above; it only loses its say over the
        // carousel.
        if (serial != self->m_onAirSerial)
            return;
        if (error) {
            self->showMessageWithHUD(error->domain);
            return;
        }
        if (LQHttpDownload::statusOf(json) != 1)
            return;
        // Only a reply with status 1 gets here, so after an error or another status the carousel
        // keeps its earlier lessons. An empty list in a good reply does remove it.
        self->m_liveList = liverecords::listFromArray<LQEducateLiveRadioModel>(
            json.object().value(QStringLiteral("liveList")).toArray(), &LQEducateLiveRadioModel::liveListWithDict);
        self->showOnAir();
    });
}

void LQBabyClassViewController::showOnAir()
{
    const int w = screenWidth();
    // The timer is stopped before the pictures change, so the carousel does not advance in the
    // middle of the exchange.
    m_scrollView->stopTimer();
    if (!m_liveList.isEmpty()) {
        m_scrollView->setTime(3);
        m_imgsArray.clear();
        QVariantList images;
        // The pictures are added in the order of m_liveList, which is what lets the tap handler
        // use the carousel's index to find the lesson.
        for (const auto &live : m_liveList) {
            m_imgsArray.append(livelook::livePicture(live->livePhoto).toString());
            images.append(m_imgsArray.last());
        }
        m_scrollView->setImages(images);
        QPointer<LQBabyClassViewController> self(this);
        m_scrollView->setTapActionBlock([self](int index) {
            // The carousel may still show items of an earlier reply.
            if (self && index >= 0 && index < self->m_liveList.size())
                self->openSummary(self->m_liveList.at(index));
        });
        // The carousel takes half the width as its height and pushes the tiles down. At a width of
        // 400 it is 200 high, the tiles start at 200 and the header grows from 105 to 305.
        m_topView->setGeometry(0, 0, w, w / 2);
        m_middleView->setGeometry(0, w / 2, w, w / 4 + 5);
        m_headView->resize(w, w / 2 + w / 4 + 5);
    } else {
        m_topView->setGeometry(0, 0, 0, 0);
        m_middleView->setGeometry(0, 0, w, w / 4 + 5);
        m_headView->resize(w, w / 4 + 5);
    }
    m_scrollView->setGeometry(m_topView->rect());
    // The header is handed to the table again after its resize, so that the rows are laid out
    // below its new height.
    m_tableView->setTableHeaderView(m_headView);
    m_tableView->reloadData();
}

void LQBabyClassViewController::loadLiveRadioData(bool thenRecommended)
{
    // Appearing, booking changes and the refresh chain can all have a request open at once; only
    // the newest may fill the rows.
    const int serial = ++m_todaySerial;
    QPointer<LQBabyClassViewController> self(this);
    LQHttpDownload::eduDownload(kTodayAction, page(QStringLiteral("0"), QStringLiteral("4")),
                                [self, serial, thenRecommended](const QByteArray &, const QJsonDocument &json,
                                                                const std::optional<platform::Error> &error) {
                                    if (!self)
                                        return;
                                    // This comes before the checks on the reply, so the
                                    // recommendations load even when today's lessons fail or were
                                    // overtaken.
                                    if (thenRecommended)
                                        self->loadRecommendRadioData();
                                    // A failed or overtaken reply leaves the rows shown as they are.
                                    if (serial != self->m_todaySerial || error || LQHttpDownload::statusOf(json) != 1)
                                        return;
                                    self->m_orderList = liverecords::listFromArray<LQEducateLiveRadioModel>(
                                        json.object().value(QStringLiteral("liveList")).toArray(),
                                        &LQEducateLiveRadioModel::liveListWithDict);
                                    self->m_tableView->reloadData();
                                });
}

void LQBabyClassViewController::loadRecommendRadioData()
{
    const int serial = ++m_recommendSerial;
    auto *hud = platform::ProgressHUD::showHUDAddedTo(this, true);
    hud->setLabelText(QStringLiteral("正在获取"));
    hud->setLabelFont(platform::pixelFont(15));
    hud->setDimBackground(true);
    QPointer<LQBabyClassViewController> self(this);
    // Each request remembers its own HUD and hides it before looking at the serial number.
    // Otherwise an overtaken request would leave its HUD over the screen.
    QPointer<platform::ProgressHUD> ownHud(hud);
    LQHttpDownload::eduDownload(
        kRecommendAction, page(QStringLiteral("0"), QStringLiteral("8")),
        [self, serial, ownHud](const QByteArray &, const QJsonDocument &json, const std::optional<platform::Error> &error) {
            if (ownHud)
                ownHud->hide(bool(error));
            if (!self || serial != self->m_recommendSerial)
                return;
            if (error || LQHttpDownload::statusOf(json) != 1) {
                // Unlike today's rows, which survive a failed request, the recommendations
                // disappear as a whole, heading included.
                self->collapseFooter();
                return;
            }
            const auto records = json.object().value(QStringLiteral("recordList")).toArray();
            const qsizetype n = records.size();
            if (n == 0) {
                self->collapseFooter();
            } else {
                const int w = self->screenWidth();
                // This repeats the item height set in tableFootView, so the two formulas must be
                // changed together.
                const qreal d = (w - 30) / 2.0 / 1.6 + 47;
                // The height goes by rows of two, up to four rows for the eight records requested.
                // With a width of 400 and three records d is 162.625 and h is 405.25, so the grid
                // gets 367, enough for the 355.25 that two rows need with their gap and insets,
                // and the footer gets 454.
                const qreal h = n <= 2 ? d + 70 : n <= 4 ? 2 * (d + 10) + 60 : n <= 6 ? 3 * (d + 10) + 60 : 4 * (d + 10) + 60;
                // An earlier empty or failed reply may have hidden the footer through
                // collapseFooter.
                self->m_footView->show();
                self->m_recommendView->setGeometry(0, 0, w, 50);
                self->m_collectionView->setGeometry(0, 50, w, int(h - 38));
                self->m_footView->resize(w, int(h + 49));
                self->m_tableView->setTableFooterView(self->m_footView);
            }
            // The list is rebuilt, not extended, so a refresh does not show records twice. The
            // grid reads it only through the reload below.
            self->m_recommendList.clear();
            for (const auto &record : records)
                if (record.isObject())
                    self->m_recommendList.append(LQRecommendClassModel::recommendWithDict(record.toObject()));
            self->m_collectionView->reloadData();
            self->m_tableView->reloadData();
        });
}

void LQBabyClassViewController::collapseFooter()
{
    m_recommendView->setGeometry(0, 0, 0, 0);
    m_collectionView->setGeometry(0, 0, 0, 0);
    m_footView->resize(0, 0);
    // Handing over the footer at zero size makes the table give up the room it took. The widgets
    // are kept, and a later reply with records sizes and shows them again.
    m_tableView->setTableFooterView(m_footView);
    m_footView->hide();
}

void LQBabyClassViewController::loadHttpNewData()
{
    m_scrollView->stopTimer();
    QPointer<LQBabyClassViewController> self(this);
    // The reload starts only after the delay. The refresh header is told to end right after the
    // request is issued, not when its reply comes, so a slow reply does not hold it open.
    platform::after(LiveListPager::kPullDelayMs, this, [self] {
        self->loadCycleImgsData();
        if (auto *header = self->m_tableView->refreshHeader())
            header->endRefreshing();
    });
}

void LQBabyClassViewController::tapGestureAction(int tag)
{
    // The tag carries the tile's index above kFirstTileTag; a tag outside the four tiles opens
    // nothing.
    platform::ViewController *screen = nullptr;
    switch (tag - kFirstTileTag) {
    case 0:
        screen = new LQClassPublicViewController;
        break;
    case 1:
        screen = new LQClassReviewViewController;
        break;
    case 2:
        screen = new LQClassBunchViewController;
        break;
    case 3:
        screen = new LQClassMyViewController;
        break;
    default:
        return;
    }
    screen->setHidesBottomBarWhenPushed(true);
    if (auto *nav = navigationController())
        nav->pushViewController(screen, true);
    else
        delete screen;
}

void LQBabyClassViewController::openSummary(const LQEducateLiveRadioModelPtr &record)
{
    livenavigation::openSummary(navigationController(), record);
}

int LQBabyClassViewController::numberOfRowsInSection(platform::TableView *, int)
{
    // The extra row is the title above the lessons: four lessons make five rows, while an empty
    // list shows no title either.
    return m_orderList.isEmpty() ? 0 : int(m_orderList.size()) + 1;
}

platform::TableViewCell *LQBabyClassViewController::cellForRowAtIndexPath(platform::TableView *tableView,
                                                                          const platform::IndexPath &indexPath)
{
    if (indexPath.row == 0)
        return tableView->dequeueReusableCell(LQCBabyClassTitleCell::kReuseIdentifier, indexPath);
    auto *cell = static_cast<LQBabyTodayClassCell *>(
        tableView->dequeueReusableCell(LQBabyTodayClassCell::kReuseIdentifier, indexPath));
    // Cells are reused, so the delegate and the lesson are set each time one is handed out.
    cell->setDelegate(this);
    // Row 1 shows lesson 0, because the title takes row 0. value() gives a null record for an
    // index outside the list, where at() would not allow one.
    cell->setLiveRadioModel(m_orderList.value(indexPath.row - 1));
    return cell;
}

qreal LQBabyClassViewController::heightForRowAtIndexPath(platform::TableView *, const platform::IndexPath &indexPath)
{
    return indexPath.row == 0 ? LQCBabyClassTitleCell::kHeight : LQBabyTodayClassCell::kHeight;
}

void LQBabyClassViewController::didSelectRowAtIndexPath(platform::TableView *tableView, const platform::IndexPath &indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, false);
    // The title row opens nothing, and the upper check covers a tap on a row that the current list
    // no longer has.
    if (indexPath.row >= 1 && indexPath.row <= m_orderList.size())
        openSummary(m_orderList.at(indexPath.row - 1));
}

void LQBabyClassViewController::babyTodayClassCell(LQBabyTodayClassCell *, const LQEducateLiveRadioModelPtr &liveRadioModel)
{
    // An action inside the cell opens the same summary as a tap on its row.
    openSummary(liveRadioModel);
}

int LQBabyClassViewController::numberOfItemsInSection(platform::CollectionView *, int)
{
    return int(m_recommendList.size());
}

platform::CollectionViewCell *LQBabyClassViewController::cellForItemAtIndexPath(platform::CollectionView *collectionView,
                                                                                const platform::IndexPath &indexPath)
{
    auto *cell = static_cast<LQBabyRecommendClassCell *>(
        collectionView->dequeueReusableCell(LQBabyRecommendClassCell::kReuseIdentifier, indexPath));
    // An item beyond the end of the list gets a cell without a record, so the list is not read out
    // of range.
    if (indexPath.row < m_recommendList.size())
        cell->setRecommendModel(m_recommendList.at(indexPath.row));
    return cell;
}

void LQBabyClassViewController::didSelectItemAtIndexPath(platform::CollectionView *collectionView,
                                                         const platform::IndexPath &indexPath)
{
    collectionView->deselectItemAtIndexPath(indexPath, false);
    if (indexPath.row < 0 || indexPath.row >= m_recommendList.size())
        return;
    const auto &record = m_recommendList.at(indexPath.row);
    QPointer<LQBabyClassViewController> self(this);
    // The id is copied because the callback may run after a refresh has replaced the list, when
    // the reference to the record is no longer valid.
    const QString recordId = record.recordId;
    livenavigation::openRecordedLesson(navigationController(), recordId, record.recordPhoto, record.recordPath,
                                       record.jumpUrl, [self, recordId] {
                                           if (!self)
                                               return;
                                           // The list may have been refilled: the video is found by its id.
                                           for (int i = 0; i < self->m_recommendList.size(); ++i) {
                                               if (self->m_recommendList[i].recordId != recordId)
                                                   continue;
                                               // The count shown is raised locally, without a new
                                               // request, and only the item concerned is redrawn.
                                               // The loop does not stop at the first match, so a
                                               // recording listed twice is raised in both places.
                                               ++self->m_recommendList[i].hits;
                                               self->m_collectionView->reloadItemsAtIndexPaths({platform::IndexPath{0, i}});
                                           }
                                       });
}
