/*
 * Shows one class's photos as a grid grouped by day, with an add cell in front, and lets them be
 * ticked for deleting or sharing. Pages come in through requestPage, which drops outdated replies
 * and hands good ones to applyPage; the data source methods then read m_photoList and m_isData.
 * Uploads and shares are posted to Outbox with a kind that names their publish and edit functions,
 * and the callbacks from whenAlbumSent and whenShared bring the screen up to date afterwards.
 * configView has to run before anything touches the grid, and is skipped when no class is stored.
 */
#include "feed/LQClassPhotoViewController.h"

#include "feed/FeedSupport.h"
#include "feed/LQClassPhotoAddViewController.h"
#include "feed/LQClassPhotoCell.h"
#include "feed/LQClassPhotoShareViewController.h"
#include "feed/LQPhotoCollectionReusableView.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kits/share/ShareKit.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/RefreshFooter.h"
#include "platform/ui/RefreshHeader.h"
#include "service/LQHttpDownload.h"
#include "service/ServiceConfig.h"
#include "service/THCImageUploadManager.h"
#include "ui/ClassChooserTitle.h"
#include "ui/ShareSheet.h"
#include "ui/StatusBarBanner.h"
#include "ui/THCPhotoBrowserViewController.h"
#include "ui/THCPhotoModelExt.h"
#include "ui/UIScreenBounds.h"
#include "util/DateClock.h"
#include "ui/ScreenRequest.h"
#include "ui/ScreenShowing.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTimer>

namespace {

const QString kClassNamesKey = QStringLiteral("LQClassNameArray");
// Doubles as state: rightItemClicked compares the button's title with this text to tell whether
// edit mode is to be entered or left. The title must therefore be set only to kChoose or kCancel.
const QString kChoose = QStringLiteral("选择");
const QString kCancel = QStringLiteral("取消");
constexpr int kBarHeight = 40;
constexpr int kAnimationMs = 200;

QPushButton *barButton(QWidget *parent, const QString &imageName)
{
    auto *button = new QPushButton(parent);
    button->setFlat(true);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    button->setIcon(QIcon(QPixmap::fromImage(platform::imageNamed(imageName))));
    button->setIconSize(QSize(24, 24));
    return button;
}

// The outside platform's key in the share kit; empty for none.
QString sharePlatformKey(qint64 platform)
{
    switch (platform) {
    case 1:
        return ShareSheet::kTimelineKey;
    case 2:
        return platform::ShareKit::kPlatformQzone;
    case 3:
        return QStringLiteral("sina");
    // Takes in 0, the value the share composer starts with. The empty key makes shareOutside stop
    // before it builds a request.
    default:
        return {};
    }
}

void publishAlbum(const Outbox::Letter &letter, const QStringList &images, const QStringList &,
                  std::function<void(const Outbox::Outcome &)> done)
{
    const auto descriptions = letter.fields.value(QStringLiteral("descriptions")).toArray();
    // The id passes through a number on its way, so text that is not a whole number is sent as 0.
    QVariantMap form{{QStringLiteral("classId"),
                      QString::number(letter.fields.value(QStringLiteral("classId")).toString().toLongLong())}};
    for (int i = 0; i < images.size(); ++i) {
        form.insert(QStringLiteral("photoInfos[%1].photoPath").arg(i), images.at(i));
        // QJsonArray::at gives an undefined value past the end, which turns into an empty string:
        // a picture without a description still gets its field.
        form.insert(QStringLiteral("photoInfos[%1].description").arg(i), descriptions.at(i).toString());
    }
    LQHttpDownload::download(LQClassPhotoViewController::kSaveAction, form,
                             [done](const QByteArray &, const QJsonDocument &json,
                                    const std::optional<platform::Error> &error) {
                                 // A reply without a transport error can still be a refusal, so
                                 // the status has to be 1 as well. Both branches call done, so
                                 // Outbox hears of a failure as much as of a success.
                                 if (!error && LQHttpDownload::statusOf(json) == 1)
                                     done({true, QStringLiteral("发表成功"), QStringLiteral("发送成功!"), json.object()});
                                 else
                                     done({false, QStringLiteral("发表失败请重试..."), QStringLiteral("发送失败，请重试!"), {}});
                             });
}

void editAlbum(const Outbox::Letter &letter, platform::ViewController *list)
{
    // The cast gives null when the list is some other screen, and the letter is then left
    // unopened.
    if (auto *album = qobject_cast<LQClassPhotoViewController *>(list))
        album->openAddComposer(letter);
}

// The album's photos are already stored: only the added pictures go first.
void publishShare(const Outbox::Letter &letter, const QStringList &images, const QStringList &,
                  std::function<void(const Outbox::Outcome &)> done)
{
    QStringList all;
    for (const auto &path : letter.fields.value(QStringLiteral("photoPaths")).toArray())
        all.append(path.toString());
    // Album photos come first and freshly uploaded ones after them, so three stored and two added
    // pictures give a post of five in that order. The same list serves as originals and as
    // thumbnails.
    all += images;
    FeedSupport::publishLetterContent(LQClassPhotoViewController::composeContentWithText(letter.text(), all, all),
                                      letter, done);
}

void editShare(const Outbox::Letter &letter, platform::ViewController *list)
{
    if (auto *album = qobject_cast<LQClassPhotoViewController *>(list))
        album->openShareComposer(letter);
}

// Used both for posting in sharePhotoDes and for offering unsent letters in viewDidLoad, so a
// retried share runs through the same publish and edit functions as a new one.
Outbox::Kind shareKind()
{
    Outbox::Kind kind;
    kind.name = QStringLiteral("albumShare");
    kind.title = QStringLiteral("班级圈说说");
    kind.pictureServer = Outbox::PictureServer::Image;
    kind.pictureFailedToast = QStringLiteral("图片上传失败");
    kind.publish = publishShare;
    kind.edit = editShare;
    return kind;
}

// The counterpart of shareKind for uploads into the album, shared by sendClassId and viewDidLoad
// in the same way. It also sets a text for the time the upload is running.
Outbox::Kind albumKind()
{
    Outbox::Kind kind;
    kind.name = QStringLiteral("classAlbum");
    kind.title = QStringLiteral("班级相册");
    kind.running = QStringLiteral("正在提交班级相册请稍后...");
    kind.pictureServer = Outbox::PictureServer::Image;
    kind.publish = publishAlbum;
    kind.edit = editAlbum;
    return kind;
}

} // namespace

LQClassPhotoViewController::LQClassPhotoViewController(QWidget *parent)
    : CommonViewController(parent)
{
}

LQClassPhotoViewController::~LQClassPhotoViewController() = default;

void LQClassPhotoViewController::viewDidLoad()
{
    CommonViewController::viewDidLoad();
    m_today = DateClock::now().toString(QStringLiteral("yyyy-MM-dd"));
    setShowLeft(true);
    const auto classes = ClassModel::restoreClassModelArray().value_or(QList<ClassModel>{});
    // Returning here leaves the grid, the edit bar and the title view uncreated. That is why the
    // layout hooks test m_collectionView and cancelRightItemClick tests m_rightItem.
    if (classes.isEmpty()) {
        showMessageWithHUD(QStringLiteral("你还没有加入任何班级!"));
        setTitleMessage(kTitle);
        return;
    }
    m_selectClassId = classes.first().classId;
    // Must come before the load, because the reply ends in a reload of m_collectionView.
    configView();
    loadHttpDataWithClassId(m_selectClassId);
    // The refresh blocks hold a QPointer, which turns null when the screen is destroyed, so a late
    // call does nothing.
    QPointer<LQClassPhotoViewController> self(this);
    m_header = m_collectionView->setRefreshHeader([self] {
        if (self)
            self->loadHttpNewData();
    });
    m_header->setLastUpdatedTimeHidden(true);
    m_footer = m_collectionView->setRefreshFooter([self] {
        if (self)
            self->loadHttpMoreData();
    });
    ScreenShowing::logPageView(this, kTitle, ScreenShowing::From::WillAppear);
    // Photos that did not go are offered once the album is up.
    QTimer::singleShot(0, this, [this] {
        // Runs on the next turn of the event loop. The timer has this screen as its context, so
        // nothing is offered if the screen is destroyed first.
        Outbox::offerUnsent(albumKind(), this, whenAlbumSent());
        Outbox::offerUnsent(shareKind(), this, whenShared());
    });
}

void LQClassPhotoViewController::setChooseClassTitleView()
{
    // The names are matched by index with the stored class models: the title reports a position
    // and showClass looks it up in both lists. The two have to be stored in the same order.
    m_classList = platform::UserDefaults::standard().stringList(kClassNamesKey);
    QPointer<LQClassPhotoViewController> self(this);
    m_titleView = new ClassChooserTitle(m_classList, kTitle, [self](int index) {
        if (self)
            self->chooseClassAtIndex(index);
    });
    // Opening the chooser ends running refreshes and leaves edit mode, so ticks made in one class
    // are not carried into another. The header and footer are tested because this title view is
    // created before they are.
    m_titleView->setAboutToOpen([self] {
        if (!self)
            return;
        if (self->m_header)
            self->m_header->endRefreshing();
        if (self->m_footer)
            self->m_footer->endRefreshing();
        self->cancelRightItemClick();
        self->m_collectionView->reloadData();
    });
    if (!m_classList.isEmpty())
        m_selectClass = m_classList.first();
    navigationItem()->setTitleView(m_titleView);
}

void LQClassPhotoViewController::configView()
{
    setChooseClassTitleView();
    m_isEditor = false;
    QPointer<LQClassPhotoViewController> self(this);
    m_rightItem = new platform::BarButtonItem(kChoose, [self] {
        if (self)
            self->rightItemClicked();
    });
    navigationItem()->setRightBarButtonItem(m_rightItem);

    const int w = UIScreenBounds::width();
    platform::CollectionViewFlowLayout layout;
    // Four cells and three gaps of 1 fill the grid, which is 20 narrower than the screen. At a
    // width of 375 that is (375 - 23) / 4 = 88, and 4 * 88 + 3 = 355 = 375 - 20.
    const qreal side = (w - 3 - 20) / 4.0;
    layout.itemSize = QSizeF(side, side);
    layout.minimumInteritemSpacing = 1;
    layout.minimumLineSpacing = 1;
    layout.sectionInset = QMarginsF(0, 1, 0, 1);
    layout.headerReferenceSize = QSizeF(w, 44);
    m_collectionView = new platform::CollectionView(layout, this);
    m_collectionView->setBackgroundColor(Qt::white);
    m_collectionView->registerCellFactory(LQClassPhotoCell::kReuseIdentifier, [] { return new LQClassPhotoCell; });
    m_collectionView->setDataSource(this);
    m_collectionView->setDelegate(this);

    m_fontView = new QWidget(this);
    m_fontView->setObjectName(QStringLiteral("albumEditBar"));
    m_fontView->setAttribute(Qt::WA_StyledBackground, true);
    m_fontView->setStyleSheet(QStringLiteral("#albumEditBar { background: rgb(244,244,244); }"));
    m_deleteButton = barButton(m_fontView, QStringLiteral("photo_dele_icon_"));
    m_shareButton = barButton(m_fontView, QStringLiteral("photo_share_icon"));
    connect(m_deleteButton, &QPushButton::clicked, this, [this] { delBtnClick(); });
    connect(m_shareButton, &QPushButton::clicked, this, [this] { shareBtnClick(); });
    layoutEditMode(false);
}

void LQClassPhotoViewController::resizeEvent(QResizeEvent *event)
{
    CommonViewController::resizeEvent(event);
    // A resize can arrive before configView has run, and layoutEditMode uses the grid and the
    // buttons without testing them.
    if (m_collectionView)
        layoutEditMode(false);
}

void LQClassPhotoViewController::viewLayoutGuidesChanged()
{
    if (m_collectionView)
        layoutEditMode(false);
}

// Places the grid and the edit bar for the current value of m_isEditor, so that flag has to be
// changed before the call. With a content area from 64 to 664, edit mode puts the bar at 624 and
// cuts the grid by 40; otherwise the bar sits at 664, just below the area.
void LQClassPhotoViewController::layoutEditMode(bool animated)
{
    const QRect area = contentRect();
    const int w = width();
    const int bottom = area.top() + area.height();
    const QRect grid(10, area.top(), w - 20, area.height() - (m_isEditor ? kBarHeight : 0));
    const QRect bar(0, m_isEditor ? bottom - kBarHeight : bottom, w, kBarHeight);
    m_deleteButton->setGeometry(10, 0, 40, 40);
    m_shareButton->setGeometry(w - 10 - 40, 0, 40, 40);
    // When edit mode is being left, the bar has to stay visible while it slides out. The next
    // layout without animation hides it.
    m_fontView->setVisible(m_isEditor || animated);
    if (!animated) {
        m_collectionView->setGeometry(grid);
        m_fontView->setGeometry(bar);
        return;
    }
    // Only an end value is set, so each animation starts from the widget's present geometry, even
    // halfway through an earlier move. It belongs to its widget and deletes itself when it stops.
    for (const auto &[widget, frame] : {std::pair<QWidget *, QRect>{m_collectionView, grid}, {m_fontView, bar}}) {
        auto *animation = new QPropertyAnimation(widget, "geometry", widget);
        animation->setDuration(kAnimationMs);
        animation->setEndValue(frame);
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

// ---- loading -------------------------------------------------------------

void LQClassPhotoViewController::loadHttpDataWithClassId(const QString &classId)
{
    // Tested before the HUD goes up, since without a request no reply would come to take it down.
    if (classId.isEmpty())
        return;
    auto *hud = platform::ProgressHUD::showHUDAddedTo(this, true);
    hud->setLabelText(QStringLiteral("正在获取"));
    hud->setLabelFont(UIScreenBounds::systemFont(15));
    hud->setDimBackground(true);
    requestPage(ListPulls::Page::First, classId, 0);
}

void LQClassPhotoViewController::loadHttpNewData()
{
    // The refreshed days replace the photo objects in m_photoList, so ticks gathered on the old
    // ones are given up before the request.
    m_chooseArray.clear();
    QPointer<LQClassPhotoViewController> self(this);
    platform::after(refreshDelayMs, [self] {
        if (!self)
            return;
        if (self->m_selectClassId.isEmpty()) {
            // No request follows in this case, so the header has to be released here instead of in
            // the reply.
            self->m_header->endRefreshing();
            return;
        }
        self->requestPage(ListPulls::Page::Refresh, self->m_selectClassId, 0);
    });
}

void LQClassPhotoViewController::loadHttpMoreData()
{
    QPointer<LQClassPhotoViewController> self(this);
    platform::after(refreshDelayMs, [self] {
        if (!self || self->m_selectClassId.isEmpty())
            return;
        // m_total is the sum of the counts loaded so far and serves as the offset of the next
        // page: after pages of 20 and 15 the next request starts at 35.
        self->requestPage(ListPulls::Page::More, self->m_selectClassId, self->m_total);
        // Ends the footer as soon as the request is out, without waiting for the reply. The reply
        // may still switch it to its no-more-data state.
        self->m_footer->endRefreshing();
    });
}

void LQClassPhotoViewController::requestPage(ListPulls::Page page, const QString &classId, int start)
{
    // A first page or refresh replaces what was asked before it; a further
    // page belongs to the first page it continues. Replies for another
    // class, or overtaken this way, are dropped.
    if (page != ListPulls::Page::More)
        ++m_pageGeneration;
    // Copied now so that the reply can be compared with whatever the member has become by then.
    const quint64 generation = m_pageGeneration;
    ++m_fetching;
    const QVariantMap form{{QStringLiteral("start"), QString::number(start)},
                           {QStringLiteral("limit"), QString::number(kPageSize)},
                           {QStringLiteral("classId"), classId}};
    QPointer<LQClassPhotoViewController> self(this);
    LQHttpDownload::download(kFindAction, form, [self, page, classId, generation](
                                                    const QByteArray &, const QJsonDocument &json,
                                                    const std::optional<platform::Error> &error) {
        if (!self)
            return;
        // Counted down ahead of the checks below, so that a reply about to be dropped is still
        // taken off the number of running requests.
        --self->m_fetching;
        // If a first page goes out as generation 5 and a refresh then raises the member to 6, the
        // reply carrying 5 stops here. A further page sent under 5 is dropped with it, since its
        // offset belonged to the old list.
        if (classId != self->m_selectClassId || generation != self->m_pageGeneration)
            return;
        if (page == ListPulls::Page::First)
            platform::ProgressHUD::hideHUDForView(self, true);
        const qint64 status = LQHttpDownload::statusOf(json);
        if (error) {
            self->showMessageWithHUD(error->domain);
        } else if (status == 1) {
            self->applyPage(page, json.object());
        } else if (page == ListPulls::Page::Refresh) {
            self->showMessageWithHUD(QStringLiteral("获取数据失败"));
        } else if (page == ListPulls::Page::More) {
            // For a further page, a status other than 1 is taken as the end of the list.
            self->m_footer->endRefreshingWithNoMoreData();
        }
        if (page == ListPulls::Page::Refresh)
            self->m_header->endRefreshing();
    });
}

// Turns a reply into grid data. A further page is merged into the days on show and adds to
// m_total, while a first page or a refresh replaces both. m_isData is decided only by the latter
// two, since a further page that brings nothing does not empty the album.
void LQClassPhotoViewController::applyPage(ListPulls::Page page, const QJsonObject &reply)
{
    const QJsonObject albums = reply.value(QStringLiteral("photoAlbums")).toObject();
    auto days = LQClassPhotosModel::getClassPhotosDictionary(albums);
    const int count = LQClassPhotosModel::getPhotosCountDictionary(albums);
    if (page == ListPulls::Page::More) {
        m_total += count;
        if (days.isEmpty())
            m_footer->endRefreshingWithNoMoreData();
        m_photoList = photoList(m_photoList, days);
    } else {
        // Days without photos count as none: the grid never lacks its add cell.
        m_isData = !days.isEmpty();
        m_footer->setHidden(!m_isData);
        m_photoList = days;
        m_total = count;
        // Only a refresh resets the footer here. Choosing a class and deleting photos each reset
        // it themselves before they load a first page.
        if (page == ListPulls::Page::Refresh)
            m_footer->resetNoMoreData();
    }
    m_collectionView->reloadData();
}

// Joins a further page to the loaded days, as one day may be split between pages. With 3 photos on
// May 2 and 2 on May 1 loaded, a page holding 4 for May 1 and 1 for April 30 gives 3, 6 and 1.
// Both lists are taken by value because the merge changes them.
QList<LQClassPhotosModel> LQClassPhotoViewController::photoList(QList<LQClassPhotosModel> existing,
                                                                QList<LQClassPhotosModel> withDataList)
{
    QList<LQClassPhotosModel> result;
    for (auto &day : existing) {
        for (int i = 0; i < withDataList.size();) {
            if (withDataList.at(i).datetime == day.datetime) {
                day.photos.append(withDataList.at(i).photos);
                // Removal moves the next day into position i, so i is not advanced here. What is
                // left in the list at the end has no loaded counterpart and is appended as new
                // days.
                withDataList.removeAt(i);
            } else {
                ++i;
            }
        }
        result.append(day);
    }
    result.append(withDataList);
    return result;
}

// ---- the grid ------------------------------------------------------------

int LQClassPhotoViewController::numberOfSectionsInCollectionView(platform::CollectionView *)
{
    // An album without photos still has one section, which holds the add cell under today's date.
    return m_isData ? int(m_photoList.size()) : 1;
}

int LQClassPhotoViewController::numberOfItemsInSection(platform::CollectionView *, int section)
{
    if (!m_isData)
        return 1;
    if (section < 0 || section >= m_photoList.size())
        return 0;
    // The first section has one cell more than it has photos: 5 photos make 6 cells, with the add
    // cell at row 0.
    return int(m_photoList.at(section).photos.size()) + (section == 0 ? 1 : 0);
}

// Undoes the shift caused by the add cell. In section 0, row 3 is photo 2, while in section 1 row
// 3 is photo 3. The add cell itself comes out as -1 and, like any position out of range, gives a
// null pointer that callers have to test.
LQClassPhotoPtr LQClassPhotoViewController::photoAt(const platform::IndexPath &indexPath) const
{
    if (!m_isData || indexPath.section < 0 || indexPath.section >= m_photoList.size())
        return {};
    const int index = indexPath.row - (indexPath.section == 0 ? 1 : 0);
    const auto &photos = m_photoList.at(indexPath.section).photos;
    return index >= 0 && index < photos.size() ? photos.at(index) : LQClassPhotoPtr{};
}

platform::CollectionViewCell *LQClassPhotoViewController::cellForItemAtIndexPath(platform::CollectionView *collectionView,
                                                                                 const platform::IndexPath &indexPath)
{
    auto *cell = qobject_cast<LQClassPhotoCell *>(
        collectionView->dequeueReusableCell(LQClassPhotoCell::kReuseIdentifier, indexPath));
    if (indexPath.section == 0 && indexPath.row == 0) {
        cell->showAddImage();
        // Returns early because photoAt has no photo for this cell, and the tick button is meant
        // for photos only.
        return cell;
    }
    cell->setPhotoModel(photoAt(indexPath));
    cell->chooseBtn()->setVisible(m_isEditor);
    return cell;
}

QWidget *LQClassPhotoViewController::viewForHeaderInSection(platform::CollectionView *, int section)
{
    const QString date = m_isData && section >= 0 && section < m_photoList.size() ? m_photoList.at(section).datetime
                                                                                  : m_today;
    return new LQPhotoCollectionReusableView(date);
}

void LQClassPhotoViewController::didSelectItemAtIndexPath(platform::CollectionView *collectionView,
                                                          const platform::IndexPath &indexPath)
{
    collectionView->deselectItemAtIndexPath(indexPath, false);
    const bool addCell = indexPath.section == 0 && indexPath.row == 0;
    if (m_isEditor) {
        const auto photo = photoAt(indexPath);
        if (addCell || !photo)
            return;
        // The tick is kept on the photo and not on the cell, because cells are reused for other
        // photos while scrolling. m_chooseArray must change along with it, as deleting and sharing
        // read that list and cancelling clears the flags through it. It keeps the order of
        // tapping, which is also the order handed to the share screen.
        photo->isChoose = !photo->isChoose;
        if (auto *cell = qobject_cast<LQClassPhotoCell *>(collectionView->cellForItemAtIndexPath(indexPath)))
            cell->chooseBtn()->setChecked(photo->isChoose);
        if (photo->isChoose)
            m_chooseArray.append(photo);
        else
            m_chooseArray.removeAll(photo);
        return;
    }
    if (addCell) {
        // No letter means a fresh upload; editAlbum calls the same method with a kept one.
        openAddComposer(std::nullopt);
        return;
    }
    openViewer(indexPath);
}

// Opens the viewer on the tapped day alone, with one item for each of its photos. The add cell
// must not reach this method, since its row would give the index -1; didSelectItemAtIndexPath
// turns it away first.
void LQClassPhotoViewController::openViewer(const platform::IndexPath &indexPath)
{
    if (!m_isData || indexPath.section >= m_photoList.size())
        return;
    const auto &day = m_photoList.at(indexPath.section);
    QList<THCPhotoModelPtr> items;
    for (const auto &photo : day.photos) {
        auto item = std::make_shared<THCPhotoModelExt>();
        item->originalphotoURL = QUrl(ServiceConfig::pictureUrl(photo->photoPath));
        item->headImageUrl = photo->teacherPhoto;
        item->nickName = photo->teacherName;
        item->summary = photo->desString;
        item->classPhotoModel = photo;
        items.append(item);
    }
    auto *viewer = new THCPhotoBrowserViewController;
    viewer->setCurrentIndex(indexPath.row - (indexPath.section == 0 ? 1 : 0));
    viewer->setNavTitle(day.datetime);
    viewer->setPhotoArray(items);
    if (auto *navigation = navigationController())
        navigation->pushViewController(viewer, true);
    else
        delete viewer;
}

// ---- class chooser -------------------------------------------------------

void LQClassPhotoViewController::showClass(int index)
{
    const auto classes = ClassModel::restoreClassModelArray().value_or(QList<ClassModel>{});
    if (index < 0 || index >= classes.size())
        return;
    m_selectedClass = classes.at(index);
    m_selectedIndex = quint64(index);
    m_selectClassId = m_selectedClass.classId;
    // The stored name list may be shorter than the class list; the model's own name then stands
    // in.
    m_selectClass = index < m_classList.size() ? m_classList.at(index) : m_selectedClass.className;
    if (m_titleView)
        m_titleView->setTitle(m_selectClass);
}

void LQClassPhotoViewController::chooseClassAtIndex(int index)
{
    const auto classes = ClassModel::restoreClassModelArray().value_or(QList<ClassModel>{});
    if (index < 0 || index >= classes.size())
        return;
    showClass(index);
    if (m_footer)
        m_footer->resetNoMoreData();
    // The old class's photos are taken off the screen before the request, so the grid shows just
    // the add cell until the reply arrives.
    m_photoList.clear();
    m_isData = false;
    m_collectionView->reloadData();
    loadHttpDataWithClassId(m_selectClassId);
}

// ---- edit mode -----------------------------------------------------------

void LQClassPhotoViewController::rightItemClicked()
{
    if (m_rightItem->title() == kChoose) {
        m_rightItem->setTitle(kCancel);
        m_isEditor = true;
        // Cells show or hide their tick button when they are filled, so a change of mode needs a
        // reload to become visible.
        m_collectionView->reloadData();
        layoutEditMode(true);
        return;
    }
    cancelRightItemClick();
    m_collectionView->reloadData();
}

// Leaves edit mode and drops all ticks. It does not reload the grid, so a caller that wants the
// tick buttons gone has to do that or start a load. Calling it outside edit mode is harmless: the
// layout is then simply applied without animation.
void LQClassPhotoViewController::cancelRightItemClick()
{
    if (!m_rightItem)
        return;
    m_rightItem->setTitle(kChoose);
    const bool wasEditing = m_isEditor;
    m_isEditor = false;
    layoutEditMode(wasEditing);
    // The flags have to be cleared while the list still holds the photos; after the clear below
    // they could no longer be reached from here.
    for (const auto &photo : std::as_const(m_chooseArray))
        photo->isChoose = false;
    m_chooseArray.clear();
}

void LQClassPhotoViewController::delBtnClick()
{
    m_header->endRefreshing();
    m_footer->endRefreshing();
    if (m_chooseArray.isEmpty()) {
        showMessageWithHUD(QStringLiteral("请先选择要删除的图片"));
        return;
    }
    QPointer<LQClassPhotoViewController> self(this);
    auto *alert = new platform::AlertView(QStringLiteral("删除后的相册无法恢复,确认是否删除"), QString(),
                                          QStringLiteral("确定"), {kCancel},
                                          [self](platform::AlertView *, int index) {
                                              // Index 0 is the confirming button. Any other answer
                                              // leaves the ticks and edit mode as they are.
                                              if (self && index == 0)
                                                  self->deleteChosenPhotos();
                                          });
    alert->show();
}

void LQClassPhotoViewController::deleteChosenPhotos()
{
    m_footer->resetNoMoreData();
    QVariantMap form;
    for (int i = 0; i < m_chooseArray.size(); ++i)
        form.insert(QStringLiteral("photoIds[%1]").arg(i), m_chooseArray.at(i)->photoAlbumId);
    ScreenRequest::sendForm(this, kDeleteAction, form, QStringLiteral("删除失败，请重试!"), [this](const QJsonDocument &) {
        showMessageWithHUD(QStringLiteral("删除成功!"));
        // Clears the ticks first, as they refer to deleted photos, and then loads the first page
        // again from offset 0.
        cancelRightItemClick();
        loadHttpDataWithClassId(m_selectClassId);
    });
}

void LQClassPhotoViewController::shareBtnClick()
{
    if (m_chooseArray.isEmpty()) {
        showMessageWithHUD(QStringLiteral("请先选择要分享的图片"));
        return;
    }
    // Nine photos pass and ten are refused, in step with kMaxPictures of the share screen.
    if (m_chooseArray.size() >= 10) {
        showMessageWithHUD(QStringLiteral("分享图片最多选择9张!"));
        return;
    }
    auto *share = new LQClassPhotoShareViewController;
    share->setImagesArray(m_chooseArray);
    share->setSelectedClass(m_selectedClass);
    share->setDelegate(this);
    if (auto *navigation = navigationController())
        navigation->pushViewController(share, true);
    else
        delete share;
}

// ---- upload and save -----------------------------------------------------

void LQClassPhotoViewController::openAddComposer(const std::optional<Outbox::Letter> &letter)
{
    // Tested before the composer is created, so there is nothing to free when it cannot be shown.
    auto *navigation = navigationController();
    if (!navigation)
        return;
    auto *add = new LQClassPhotoAddViewController;
    add->setSelectClass(m_selectClass);
    add->setSelectedIndexpath(platform::IndexPath{0, int(m_selectedIndex)});
    add->setDelegate(this);
    if (letter)
        add->setLetter(*letter);
    navigation->pushViewController(add, true);
}

// Hands the upload to Outbox and returns at once. An empty result says only that the letter was
// accepted, not that the server has the photos; that is reported later through whenAlbumSent. A
// refused letter gives the text kSaveFailed for the composer to show.
QString LQClassPhotoViewController::sendClassId(const QString &classId, const QVariantList &imgsArray,
                                                const QStringList &desImgArray, const QString &className,
                                                bool isWatermask, const QString &replacing)
{
    const QJsonObject fields{
        {QStringLiteral("classId"), classId},
        {QStringLiteral("className"), className},
        {QStringLiteral("descriptions"), QJsonArray::fromStringList(desImgArray)},
        {Outbox::kWatermarkField, isWatermask},
    };
    if (!Outbox::post(albumKind(), fields, imgsArray, {}, {}, replacing, this, whenAlbumSent()))
        return Outbox::kSaveFailed;
    return {};
}

Outbox::Sent LQClassPhotoViewController::whenAlbumSent()
{
    QPointer<LQClassPhotoViewController> self(this);
    return [self](const Outbox::Letter &letter, const QJsonObject &) {
        if (!self)
            return;
        const auto classId = letter.fields.value(QStringLiteral("classId")).toString();
        // The album moves to the class the photos went to, wholly: the
        // next upload and share start from it.
        const auto classes = ClassModel::restoreClassModelArray().value_or(QList<ClassModel>{});
        for (int i = 0; i < classes.size(); ++i) {
            if (classes.at(i).classId == classId) {
                self->showClass(i);
                break;
            }
        }
        // The letter's own class name and id are applied even if the class is no longer among the
        // stored ones, in which case the loop above has found nothing.
        if (self->m_titleView)
            self->m_titleView->setTitle(letter.fields.value(QStringLiteral("className")).toString());
        self->m_selectClassId = classId;
        self->m_photoList.clear();
        self->loadHttpDataWithClassId(classId);
    };
}

// ---- sharing into the class circle ---------------------------------------

QString LQClassPhotoViewController::sharePhotoDes(const QString &text, const QVariantList &images,
                                                  const QStringList &imagesPhotoPath, quint64 shareIndex,
                                                  const QString &permissionType, const QList<ClassModel> &classArray,
                                                  const QString &replacing)
{
    const QJsonObject fields{
        {QStringLiteral("text"), text},
        {QStringLiteral("photoPaths"), QJsonArray::fromStringList(imagesPhotoPath)},
        {QStringLiteral("share"), qint64(shareIndex)},
        {QStringLiteral("permissionType"), permissionType},
        {QStringLiteral("classes"), Outbox::keepClasses(classArray)},
    };
    if (!Outbox::post(shareKind(), fields, images, {}, {}, replacing, this, whenShared()))
        return Outbox::kSaveFailed;
    return {};
}

Outbox::Sent LQClassPhotoViewController::whenShared()
{
    QPointer<LQClassPhotoViewController> self(this);
    return [self](const Outbox::Letter &letter, const QJsonObject &reply) {
        if (!self)
            return;
        const auto id = reply.value(QStringLiteral("talkRecordId"));
        // The record id may arrive as a number or as a string, and both end up as text. A number
        // is read as an integer so that a long id is not written with an exponent.
        self->m_shareTalkRecordId = id.isDouble() ? QString::number(id.toInteger()) : id.toString();
        self->m_shareToken = reply.value(FeedSupport::kShareTokenKey).toString();
        self->m_sharePlatform = letter.fields.value(QStringLiteral("share")).toInteger();
        self->cancelRightItemClick();
        self->m_collectionView->reloadData();
        // Comes last because the link is built from the record id and token set above, and the
        // platform is taken from the same letter.
        self->shareOutside();
    };
}

// Neither ticked photos nor a class are set here, since a kept letter carries its own paths and
// classes in its fields.
void LQClassPhotoViewController::openShareComposer(const Outbox::Letter &letter)
{
    auto *navigation = navigationController();
    if (!navigation)
        return;
    auto *share = new LQClassPhotoShareViewController;
    share->setDelegate(this);
    share->setLetter(letter);
    navigation->pushViewController(share, true);
}

// Builds the post's content as JSON on a single line. Pictures are paired by position, and a
// thumbnail list that is too short gives empty strings. Without pictures the pic_urls key is left
// out altogether.
QString LQClassPhotoViewController::composeContentWithText(const QString &text, const QStringList &originalImageArray,
                                                           const QStringList &thumbnailImageArray)
{
    QJsonObject content{{QStringLiteral("text"), text.isNull() ? QString(QLatin1String("")) : text}};
    if (!originalImageArray.isEmpty()) {
        QJsonArray pictures;
        for (int i = 0; i < originalImageArray.size(); ++i)
            pictures.append(QJsonObject{{QStringLiteral("image"), originalImageArray.at(i)},
                                        {QStringLiteral("thumbnail_pic"), thumbnailImageArray.value(i)}});
        content.insert(QStringLiteral("pic_urls"), pictures);
    }
    // Only the line feeds of the indented layout are removed, while its spaces stay: the text "a"
    // gives {    "text": "a"}. Line breaks typed by the user survive, because JSON writes them as
    // an escape and not as a raw line feed.
    return QString::fromUtf8(QJsonDocument(content).toJson(QJsonDocument::Indented)).remove(QLatin1Char('\n'));
}

QUrl LQClassPhotoViewController::shareLink() const
{
    return QUrl(FeedSupport::shareLink(m_shareTalkRecordId, m_shareToken));
}

// Runs once the class circle post has gone through, so its outcome has no bearing on that post.
// With platform 2 the request goes to Qzone; with 0 nothing happens.
void LQClassPhotoViewController::shareOutside()
{
    const QString platformKey = sharePlatformKey(m_sharePlatform);
    if (platformKey.isEmpty())
        return;
    ShareSheet::Request request;
    request.text = kShareText;
    request.imageName = QStringLiteral("shareImage.png");
    request.link = shareLink();
    // Straight to that one platform when this machine offers it; the answer is not used.
    (void)ShareSheet::postTo(platformKey, request);
}
