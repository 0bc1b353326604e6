/*
 * Runs the class-circle timeline: it loads posts page by page, shows them in a table under a
 * banner header, and handles comments, deletions, clips and new posts. Each page request carries a
 * generation number, and a reply from an older generation is dropped before it can touch the list
 * or show an error. The list owns the post models, while menus, the comment bar and pending
 * replies hold weak pointers and lock them when they run. A new post goes from the composer
 * through the outbox, whose completion callback reloads the first page and then opens the chosen
 * outside platform. The small-video manager is one shared object, so this screen registers its
 * table there again whenever it appears.
 */
#include "feed/LQFriendViewController.h"

#include "feed/FeedSupport.h"
#include "feed/FriendDetailViewController.h"
#include "feed/FriendDiscussCell.h"
#include "feed/LQFriendSendViewController.h"
#include "feed/LQGrowthRecordViewController.h"
#include "feed/LQTalkRemindsViewController.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/RefreshFooter.h"
#include "platform/ui/RefreshHeader.h"
#include "service/LQHttpDownload.h"
#include "service/OCServiceStatusCode.h"
#include "service/Preference.h"
#include "service/ServiceConfig.h"
#include "service/UserModel.h"
#include "ui/BaseImagePickerController.h"
#include "ui/HSActionSheet.h"
#include "ui/ShareSheet.h"
#include "ui/StatusBarBanner.h"
#include "ui/TapArea.h"
#include "ui/UIScreenBounds.h"
#include "video/LQSmallVideoManager.h"
#include "video/THCVideoUploadManager.h"
#include "ui/ScreenShowing.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

namespace {

// Milliseconds between a pull and its request. It is shared by all timelines in the process, not
// kept per controller.
int s_pagingDelay = 2000;

const QString kPublishing = QStringLiteral("正在发表班级圈说说请稍后...");
const QString kCommentReply = QStringLiteral("回复 %1:");
const QString kNewMessages = QStringLiteral("%1条新消息");

// The banner keeps the proportion of 200 points on a 568-point screen: a height of 568 gives 200,
// and 667 gives about 234.9.
double bannerHeight()
{
    return UIScreenBounds::height() * 200.0 / 568.0;
}

// Content bodies are written compact: no line breaks in the JSON text.
QString pictureContent(const QString &text, const QStringList &images, const QStringList &thumbnails)
{
    QJsonObject body{{QStringLiteral("text"), text}};
    // Pictures are sent as pairs, so the shorter list decides: three images with two thumbnails
    // give two entries. With no pair at all the "pic_urls" key is left out rather than sent as an
    // empty array.
    const qsizetype pairs = images.isEmpty() ? 0 : std::min(images.size(), thumbnails.size());
    if (pairs > 0) {
        QJsonArray pictures;
        for (qsizetype i = 0; i < pairs; ++i)
            pictures.append(QJsonObject{{QStringLiteral("image"), images.at(i)},
                                        {QStringLiteral("thumbnail_pic"), thumbnails.at(i)}});
        body.insert(QStringLiteral("pic_urls"), pictures);
    }
    return QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact));
}

// The clip form: {"text", "video": {"url", "groupName", "fileId", "thumbnail_pic" when there is a cover}}.
QString videoContent(const QString &text, const QString &fileName, const QString &groupName, const QString &coverUrl)
{
    // "url" holds just the base address of the video server; the clip itself is identified by
    // "groupName" together with "fileId", which takes the stored file name.
    QJsonObject video{{QStringLiteral("url"), ServiceConfig::videoFileBase()},
                      {QStringLiteral("groupName"), groupName},
                      {QStringLiteral("fileId"), fileName}};
    if (!coverUrl.isEmpty())
        video.insert(QStringLiteral("thumbnail_pic"), coverUrl);
    const QJsonObject body{{QStringLiteral("text"), text}, {QStringLiteral("video"), video}};
    return QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact));
}

// The clip goes to the video server first; pictures are stored by then.
void publishLetter(const Outbox::Letter &letter, const QStringList &images, const QStringList &thumbnails,
                   std::function<void(const Outbox::Outcome &)> done)
{
    // A letter is either a clip or pictures. When it has a clip, the images and thumbnails passed
    // in are not used.
    if (letter.clip.isEmpty()) {
        FeedSupport::publishLetterContent(pictureContent(letter.text(), images, thumbnails), letter, done);
        return;
    }
    // Built once because two paths end in it: the upload reporting an error, and the upload
    // succeeding without a usable name. Both must call done, since that is how the outbox learns
    // the outcome.
    const Outbox::Outcome failed{false, QStringLiteral("视频上传失败，请重试..."), {}, {}};
    THCVideoUploadManager::uploadVideo2VideoServer(
        letter.clip, QImage(letter.clipCover),
        [letter, done, failed](const QString &fileName, const QString &groupName, const QString &coverUrl) {
            // Without a stored name there is no clip to post: nothing is published.
            if (fileName.isEmpty() || groupName.isEmpty()) {
                done(failed);
                return;
            }
            FeedSupport::publishLetterContent(videoContent(letter.text(), fileName, groupName, coverUrl), letter,
                                              done);
        },
        [done, failed](const platform::Error &) { done(failed); });
}

void editLetter(const Outbox::Letter &letter, platform::ViewController *list)
{
    // The composer needs a timeline as its delegate and a navigation stack to be pushed on. If
    // either is absent, the letter is left as it is and nothing opens.
    auto *timeline = qobject_cast<LQFriendViewController *>(list);
    auto *navigation = list->navigationController();
    if (!timeline || !navigation)
        return;
    auto *composer = new LQFriendSendViewController;
    // The composer keeps a plain pointer to its delegate, so the timeline has to outlive it.
    // Pushing the composer on the timeline's own stack keeps them in that order.
    composer->setDelegate(timeline);
    composer->setLetter(letter);
    navigation->pushViewController(composer, true);
}

Outbox::Kind outboxKind()
{
    // Posting a new letter and offering the unsent ones both take their description from here, so
    // the two agree on the name, the messages and the handlers. Changing the publish or edit
    // function therefore affects both.
    Outbox::Kind kind;
    kind.name = QStringLiteral("classCircle");
    kind.title = QStringLiteral("班级圈说说");
    kind.running = kPublishing;
    kind.pictureServer = Outbox::PictureServer::Image;
    kind.pictureFailedToast = QStringLiteral("图片上传失败");
    kind.publish = publishLetter;
    kind.edit = editLetter;
    return kind;
}

} // namespace

void LQFriendViewController::setPagingDelay(int milliseconds)
{
    // Affects pulls made after this call; a pull that is already waiting keeps the delay it
    // started with.
    s_pagingDelay = milliseconds;
}

// The mask and the comment bar are made here but stay hidden until beginComment. A tap on the mask
// ends the comment, and the text field belongs to the bar, so hiding the bar hides it too.
LQFriendViewController::LQFriendViewController(QWidget *parent)
    : CommonViewController(parent)
    , m_tableView(new platform::TableView(platform::TableView::Style::Plain, this))
    , m_commentMaskView(new TapArea(this, [this] { endComment(); }))
    , m_commentSubmitView(new QWidget(this))
    , m_commentTextField(new QLineEdit(m_commentSubmitView))
{
    setHidesBottomBarWhenPushed(true);
    m_commentMaskView->hide();
    m_commentSubmitView->hide();
    m_commentSubmitView->setStyleSheet(QStringLiteral("background:rgb(235,235,235);border-top:1px solid rgb(216,216,216);"));
    m_commentTextField->setObjectName(QStringLiteral("2000"));
    m_commentTextField->setPlaceholderText(kCommentPlaceholder);
    m_commentTextField->setFont(UIScreenBounds::systemFont(15));
    m_commentTextField->setStyleSheet(QStringLiteral("background:white;border:1px solid rgb(200,200,200);border-radius:4px;"));
    connect(m_commentTextField, &QLineEdit::returnPressed, this, &LQFriendViewController::sendComment);
    ScreenShowing::logPageView(this, kTitle, ScreenShowing::From::WillAppear);
}

LQFriendViewController::~LQFriendViewController() = default;

void LQFriendViewController::viewDidLoad()
{
    // The order matters here: the cell factories and the header have to exist before the first
    // page and the background are asked for, because the replies fill them.
    CommonViewController::viewDidLoad();
    setTitleMessage(kTitle);
    setShowLeft(true);
    auto *report = new QPushButton(QStringLiteral("发表"));
    report->setFlat(true);
    report->setStyleSheet(QStringLiteral("QPushButton{color:white;border:none;background:transparent;font-size:16px;}"));
    connect(report, &QPushButton::clicked, this, &LQFriendViewController::reportBtnClick);
    navigationItem()->setRightBarButtonItem(new platform::BarButtonItem(report));
    m_tableView->setBackgroundColor(QColor::fromRgbF(0.94, 0.94, 0.94));
    m_tableView->setSeparatorStyle(platform::TableView::SeparatorStyle::None);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    // Both identifiers build the same class, but they keep separate reuse pools, so a cell that
    // has shown a clip is not handed to a picture post.
    for (const QString &identifier : {QStringLiteral("FriendCell"), QStringLiteral("FriendVideoCell")})
        m_tableView->registerCellFactory(identifier, [identifier] { return new FriendTableViewCell(identifier); });
    buildHeader();
    auto *videos = LQSmallVideoManager::sharedInstance();
    // The manager is shared, so row indexes noted for another table are cleared before this one is
    // registered.
    videos->setDownloadingCellIndexDic({});
    videos->setVideoTableVC(this);
    videos->setVideoTable(m_tableView);
    m_tableView->setRefreshHeader([this] { loadNewData(); });
    m_tableView->setRefreshFooter([this] { loadMoreData(); });
    addHttpData();
    // Lays the views out once without waiting for a real resize. The event is null here, so code
    // in resizeEvent must not read from it.
    resizeEvent(nullptr);
    // Posts that did not go are offered once the timeline is up.
    QTimer::singleShot(0, this, [this] { Outbox::offerUnsent(outboxKind(), this, whenPublished()); });
}

void LQFriendViewController::viewWillAppear(bool animated)
{
    CommonViewController::viewWillAppear(animated);
    // Another screen may have registered its own table while this one was covered, so the manager
    // is pointed back here before the reload lays out any clips.
    LQSmallVideoManager::sharedInstance()->setVideoTableVC(this);
    LQSmallVideoManager::sharedInstance()->setVideoTable(m_tableView);
    // The detail screen works on the same post objects as this list, so a reload is enough to show
    // what changed there.
    m_tableView->reloadData();
    // Drops the comment target. Until beginComment sets a new one, sendComment returns without
    // sending.
    m_currentRefFriendModel.reset();
    m_currentRefDiscussModel.reset();
    requestNotice();
}

void LQFriendViewController::viewWillDisappear(bool animated)
{
    CommonViewController::viewWillDisappear(animated);
    // The full-screen player takes the clip over; anything else stops them all.
    if (!LQSmallVideoManager::sharedInstance()->isSmallToBig())
        LQSmallVideoManager::cancelAllVideo();
}

void LQFriendViewController::resizeEvent(QResizeEvent *event)
{
    CommonViewController::resizeEvent(event);
    // This also runs before the header is built; layoutHeader checks for that itself.
    const QRect area = contentRect();
    m_tableView->setGeometry(area);
    m_commentMaskView->setGeometry(area);
    // QRect::bottom() is the last row inside the area, hence 39 and not 40. An area from 64 with
    // height 500 has its bottom at 563, so the bar starts at 524 and covers rows 524 to 563.
    m_commentSubmitView->setGeometry(area.left(), area.bottom() - 39, area.width(), 40);
    m_commentTextField->setGeometry(8, 5, area.width() - 16, 30);
    layoutHeader();
}

// The header is created without a parent and handed to the table at the end, once layoutHeader has
// given it a size. The notice bar is not part of it yet; showMessageNotice adds that on first use.
void LQFriendViewController::buildHeader()
{
    m_tableHeaderview = new QWidget;
    m_tableHeaderview->setAutoFillBackground(true);
    m_tableHeaderview->setStyleSheet(QStringLiteral("background:white;"));
    m_headerBackgroundImageView = new platform::ImageView(platform::imageNamed(QStringLiteral("class_circle_banner_bg")),
                                                          m_tableHeaderview);
    m_headerBackgroundImageView->setContentMode(platform::ImageView::ContentMode::ScaleAspectFill);
    auto *change = new QPushButton(QStringLiteral("更换背景"), m_tableHeaderview);
    change->setObjectName(QStringLiteral("changeBackground"));
    change->setStyleSheet(QStringLiteral(
        "QPushButton{color:white;font-size:13px;border-radius:14px;background:rgba(0,0,0,0.4);border:none;}"));
    // Starting 80 from the right edge with a width of 68 leaves a margin of 12, the same as above
    // the button.
    change->setGeometry(UIScreenBounds::width() - 80, 12, 68, 28);
    connect(change, &QPushButton::clicked, this, &LQFriendViewController::changeBtnClick);
    m_userHeadPhotoImageView = new platform::ImageView(m_tableHeaderview);
    m_userHeadPhotoImageView->setContentMode(platform::ImageView::ContentMode::ScaleAspectFill);
    m_userHeadPhotoImageView->setBackgroundColor(QColor(211, 211, 211));
    m_userHeadPhotoImageView->setBorder(2, Qt::white);
    m_userHeadPhotoImageView->setUserInteractionEnabled(true);
    connect(m_userHeadPhotoImageView, &platform::ImageView::tapped, this, &LQFriendViewController::headPhotoImageViewTap);
    const auto user = UserModel::restoreMyself();
    const QImage placeholder = platform::imageNamed(QStringLiteral("teacherholderImage"));
    // Without a stored user or a picture path there is no address to load, so the placeholder is
    // set directly; otherwise it is handed over along with the address.
    if (user && !user->picturePath.isEmpty())
        m_userHeadPhotoImageView->setImageWithURL(QUrl(ServiceConfig::pictureUrl(user->picturePath)), placeholder);
    else
        m_userHeadPhotoImageView->setImage(placeholder);
    layoutHeader();
    m_tableView->setTableHeaderView(m_tableHeaderview);
}

// Places everything in the header from the screen size. On a 320 by 568 screen the banner is 200
// high and the header 220, or 271 with the notice bar. After the header's height changes, the
// table must be given the header again, as showMessageNotice and hideMessageNotice do.
void LQFriendViewController::layoutHeader()
{
    if (!m_tableHeaderview)
        return;
    const double width = UIScreenBounds::width();
    const double banner = bannerHeight();
    // isHidden() tells whether the bar itself was hidden. isVisible() would also be false while
    // the whole screen is not showing, and the bar would then lose its space.
    const bool notice = m_messageNoticeView && !m_messageNoticeView->isHidden();
    m_tableHeaderview->setFixedSize(int(width), int(banner + 20 + (notice ? 36 + 15 : 0)));
    m_headerBackgroundImageView->setGeometry(QRectF(0, 0, width, banner).toRect());
    const double side = width * 0.1875;
    // The photo hangs 15 below the banner. At a width of 320 its side is 60, so it sits at x 245
    // and y 155 and ends at 215.
    m_userHeadPhotoImageView->setGeometry(QRectF(width - side - 15, banner - side + 15, side, side).toRect());
    m_userHeadPhotoImageView->raise();
    if (notice && m_messageNoticeLabel) {
        const int labelWidth = m_messageNoticeLabel->fontMetrics().horizontalAdvance(m_messageNoticeLabel->text());
        // Left margin, icon, gap, text and right margin. A text 70 wide gives 127, which on a
        // width of 320 starts at x 96. The label's own x of 44 is the sum of the first three.
        const int noticeWidth = 10 + 24 + 10 + labelWidth + 13;
        m_messageNoticeView->setGeometry(int((width - noticeWidth) / 2), int(banner + 33), noticeWidth, 36);
        m_messageNoticeLabel->setGeometry(44, 0, labelWidth, 36);
    }
}

void LQFriendViewController::addHttpData()
{
    // A first page replaces the whole list. It is asked for on loading, after a post is published
    // and from addCell.
    requestPage(ListPulls::Page::First);
    fetchCurrentBackground();
}

void LQFriendViewController::fetchCurrentBackground()
{
    QPointer<LQFriendViewController> self(this);
    UserModel::getCurrentBackground(
        [self](const QImage &image) {
            // An empty image or a failed request leaves the present banner in place.
            if (self && !image.isNull())
                self->m_headerBackgroundImageView->setImage(image);
        },
        [](const platform::Error &) {});
}

// The request is made after the paging delay, and the header keeps spinning until then, because
// requestPage is what stops it. The guarded pointer covers a screen closed during the wait.
void LQFriendViewController::loadNewData()
{
    QPointer<LQFriendViewController> self(this);
    platform::after(s_pagingDelay, [self] {
        if (self)
            self->requestPage(ListPulls::Page::Refresh);
    });
}

void LQFriendViewController::loadMoreData()
{
    QPointer<LQFriendViewController> self(this);
    platform::after(s_pagingDelay, [self] {
        if (self)
            self->requestPage(ListPulls::Page::More);
    });
}

// Asks for one page and passes an accepted reply to applyPage. Say a load-more leaves at
// generation 3 and a refresh then moves it to 4: the late load-more reply still carries 3 and is
// dropped, so old rows are not appended to a fresh list.
void LQFriendViewController::requestPage(ListPulls::Page page)
{
    // A new first page makes every older page reply stale; a load-more
    // keeps the generation, so it is dropped when a refresh overtakes it.
    if (page != ListPulls::Page::More)
        ++m_pageGeneration;
    const int generation = m_pageGeneration;
    // The offset is the number of posts held now. With 20 in the list, load-more asks from 20,
    // while a first page or a refresh asks from 0.
    const qsizetype start = page == ListPulls::Page::More ? m_friednList.size() : 0;
    ++m_pendingPages;
    QPointer<LQFriendViewController> self(this);
    LQHttpDownload::download(
        kListAction, {{QStringLiteral("start"), QString::number(start)}, {QStringLiteral("limit"), QString::number(kPageSize)}},
        [self, page, generation](const QByteArray &, const QJsonDocument &json, const std::optional<platform::Error> &error) {
            if (!self)
                return;
            // Counted down before the stale check, so replies that are about to be dropped are
            // counted as well.
            --self->m_pendingPages;
            auto *footer = self->m_tableView->refreshFooter();
            // Checked ahead of the error and the status, so a request that has been overtaken does
            // not put up a message about itself.
            if (generation != self->m_pageGeneration)
                return;
            if (error) {
                self->showMessageWithHUD(error->domain);
                return;
            }
            // A refused page says why: it is neither "nothing new" nor the
            // end of the list, and a later pull asks again.
            if (const auto status = LQHttpDownload::statusOf(json); status != 1) {
                self->showMessageWithHUD(OCServiceStatusCode::descriptionWithCode(int(status)));
                return;
            }
            self->applyPage(page, json.object());
        });
    // The pull and the load-more spin only until the page is asked for:
    // the list answers by itself when the reply comes.
    if (auto *header = m_tableView->refreshHeader(); page == ListPulls::Page::Refresh && header)
        header->endRefreshing();
    if (auto *footer = m_tableView->refreshFooter();
        page == ListPulls::Page::More && footer && footer->state() == platform::RefreshFooter::State::Refreshing)
        footer->endRefreshing();
}

// Turns the reply into a flat list: "classTalkRecords" holds groups, and each group holds its
// posts under "talkRecords". A reply without groups and a reply whose groups hold no posts are
// different cases, and the branches below treat them differently.
void LQFriendViewController::applyPage(ListPulls::Page page, const QJsonObject &reply)
{
    const QJsonArray entries = reply.value(QLatin1String("classTalkRecords")).toArray();
    QList<LQFriendModelPtr> posts;
    for (const auto &entry : entries) {
        for (const auto &post : entry.toObject().value(QLatin1String("talkRecords")).toArray()) {
            if (post.isObject())
                posts.append(LQFriendModel::friendWithDict(post.toObject()));
        }
    }
    auto *footer = m_tableView->refreshFooter();
    if (page == ListPulls::Page::First) {
        // Replacing the list releases its hold on the old models. Weak pointers to them, such as
        // the comment target, may expire here, which is why their users lock and test them.
        m_friednList = posts;
        m_hasList = true;
    } else if (page == ListPulls::Page::Refresh) {
        // A refresh with no groups keeps the posts on screen. With groups but no posts the list
        // becomes empty and the message says so.
        if (entries.isEmpty())
            return;
        m_friednList = posts;
        m_hasList = true;
        // The list starts over, so a footer that had reached the end must be able to load again.
        if (footer)
            footer->resetNoMoreData();
        if (posts.isEmpty())
            showMessageWithHUD(kNoNewData);
    } else {
        if (entries.isEmpty())
            return;
        // Groups without posts mark the end of the list. A reply without any groups has already
        // returned above and leaves the footer's state alone.
        if (posts.isEmpty() && footer)
            footer->endRefreshingWithNoMoreData();
        m_friednList.append(posts);
        m_hasList = true;
    }
    m_tableView->reloadData();
}

void LQFriendViewController::requestNotice()
{
    QPointer<LQFriendViewController> self(this);
    LQHttpDownload::download(kRemindsAction, {},
                             [self](const QByteArray &, const QJsonDocument &json, const std::optional<platform::Error> &error) {
                                 // An error alone does not end this: if a JSON object came with
                                 // it, the status in that object decides. Failures stay silent, as
                                 // the user did not ask for this request.
                                 if (!self || (error && !json.isObject()) || LQHttpDownload::statusOf(json) != 1)
                                     return;
                                 const QJsonObject reply = json.object();
                                 QList<LQTalkReminds> reminds;
                                 for (const auto &entry : reply.value(QLatin1String("reminds")).toArray()) {
                                     // Entries that cannot be read are skipped, so the number
                                     // shown in the notice matches the list that opens from it.
                                     if (auto remind = LQTalkReminds::initWithDictionary(entry))
                                         reminds.append(*remind);
                                 }
                                 self->m_remindsArray = reminds;
                                 if (!reminds.isEmpty())
                                     self->showMessageNotice(reminds.size(),
                                                             reply.value(QLatin1String("picturePath")).toString());
                             });
}

void LQFriendViewController::showMessageNotice(qint64 count, const QString &picturePath)
{
    // The bar is built on the first notice and reused afterwards. It is a child of the header, so
    // buildHeader must have run.
    if (!m_messageNoticeView) {
        m_messageNoticeView = new TapArea(m_tableHeaderview, [this] { messsageNoticeViewTap(); });
        m_messageNoticeView->setObjectName(QStringLiteral("messageNoticeView"));
        m_messageNoticeView->setAttribute(Qt::WA_StyledBackground);
        m_messageNoticeView->setStyleSheet(QStringLiteral("background:rgb(51,51,51);border-radius:6px;"));
        m_messageNoticeImageView = new platform::ImageView(m_messageNoticeView);
        m_messageNoticeImageView->setBackgroundColor(Qt::red);
        m_messageNoticeImageView->setGeometry(10, 6, 24, 24);
        // The icon and the label let mouse events through, so a tap on either one reaches the bar
        // behind them.
        m_messageNoticeImageView->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_messageNoticeLabel = new QLabel(m_messageNoticeView);
        m_messageNoticeLabel->setTextFormat(Qt::PlainText);
        m_messageNoticeLabel->setFont(UIScreenBounds::systemFont(14));
        m_messageNoticeLabel->setStyleSheet(QStringLiteral("color:white;background:transparent;"));
        m_messageNoticeLabel->setAlignment(Qt::AlignCenter);
        m_messageNoticeLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    m_messageNoticeImageView->setImageWithURL(QUrl(ServiceConfig::pictureUrl(picturePath)),
                                              platform::imageNamed(QStringLiteral("teacherholderImage")));
    // The text is set and the bar shown before layoutHeader, which measures the text for the width
    // and reserves space just for a bar that is not hidden.
    m_messageNoticeLabel->setText(kNewMessages.arg(count));
    m_messageNoticeView->show();
    layoutHeader();
    // The table is given the header again so that it takes up the new height.
    m_tableView->setTableHeaderView(m_tableHeaderview);
}

void LQFriendViewController::hideMessageNotice()
{
    // Hidden first, since layoutHeader decides the header's height by whether the bar is hidden.
    // On a 320 by 568 screen it goes back from 271 to 220.
    if (m_messageNoticeView)
        m_messageNoticeView->hide();
    layoutHeader();
    m_tableView->setTableHeaderView(m_tableHeaderview);
}

void LQFriendViewController::messsageNoticeViewTap()
{
    auto *reminds = new LQTalkRemindsViewController;
    // The screen gets the reminders from the last accepted reply, the same ones the notice
    // counted.
    reminds->setRemindArray(m_remindsArray);
    FeedSupport::push(this, reminds);
    // Removed once the tap is over, not inside its own event.
    QPointer<LQFriendViewController> self(this);
    platform::dispatchMain([self] {
        if (self)
            self->hideMessageNotice();
    });
}

void LQFriendViewController::reportBtnClick()
{
    // Closes the comment bar and drops its target, so no half-open comment waits under the
    // composer.
    endComment();
    auto *composer = new LQFriendSendViewController;
    composer->setDelegate(this);
    FeedSupport::push(this, composer);
}

void LQFriendViewController::headPhotoImageViewTap()
{
    const auto user = UserModel::restoreMyself();
    auto *record = new LQGrowthRecordViewController;
    record->setIsForMyself(true);
    record->setIsForTeacher(true);
    // The stored user can be absent. The name and photo path are then empty, while the id comes
    // from a separate call.
    record->setUserName(user ? user->nick : QString());
    record->setUserId(FeedSupport::myUserId());
    record->setPhotoPath(user ? user->picturePath : QString());
    FeedSupport::push(this, record);
}

void LQFriendViewController::changeBtnClick()
{
    QPointer<LQFriendViewController> self(this);
    auto *sheet = new HSActionSheet(
        QStringLiteral("更换背景"), QStringLiteral("取消"), {}, {QStringLiteral("拍照"), QStringLiteral("从相册中选择")},
        [self](int index, bool cancelled) {
            // The sheet, the picker and the upload each answer later, so the screen is checked
            // again at every step.
            if (!self || cancelled || index < 0)
                return;
            BaseImagePickerController::pickOne(
                self,
                index == 0 ? BaseImagePickerController::SourceType::Camera
                           : BaseImagePickerController::SourceType::PhotoLibrary,
                true, [self](const QImage &image) {
                    if (!self || image.isNull())
                        return;
                    UserModel::setUserCurrentBackground(
                        image,
                        [self, image](const UserModel &) {
                            if (!self)
                                return;
                            self->m_headerBackgroundImageView->setImage(image);
                            // What the server keeps may differ from what was picked.
                            self->fetchCurrentBackground();
                        },
                        [self](const platform::Error &) {
                            if (self)
                                self->showMessageWithHUD(QStringLiteral("背景图片上传失败，请稍后再试"));
                        });
                });
        });
    sheet->setTag(1001);
    sheet->show();
}

platform::TableViewCell *LQFriendViewController::cellForRowAtIndexPath(platform::TableView *tableView,
                                                                     const platform::IndexPath &indexPath)
{
    // The row is used without a bounds check. That holds as long as each change to the list is
    // followed by a table reload, a rule to keep when adding code that edits the list.
    const auto &post = m_friednList.at(indexPath.row);
    auto *cell = static_cast<FriendTableViewCell *>(tableView->dequeueReusableCell(
        post->videoModel ? QStringLiteral("FriendVideoCell") : QStringLiteral("FriendCell"), indexPath));
    cell->setDelegate(this);
    cell->setFriendModel(post);
    // The comment input is named by its row plus 10000, so row 3 becomes "10003".
    cell->commentInput()->setObjectName(QString::number(indexPath.row + 10000));
    // Cells are reused, so the video view has to be set both ways: shown for a post with a clip
    // path, and hidden again otherwise, even for a video post whose path is empty.
    if (post->videoModel && !post->videoModel->videoPath.isEmpty()) {
        cell->videoView()->show();
        LQSmallVideoManager::sharedInstance()->singleTapResponse(cell);
        LQSmallVideoManager::sharedInstance()->layoutVideoWithModel(*post->videoModel, cell, indexPath);
    } else {
        cell->videoView()->hide();
    }
    return cell;
}

qreal LQFriendViewController::heightForRowAtIndexPath(platform::TableView *, const platform::IndexPath &indexPath)
{
    // The height is stored in the model, so it has to be right before the table is reloaded.
    return m_friednList.at(indexPath.row)->cellHeight;
}

void LQFriendViewController::didSelectRowAtIndexPath(platform::TableView *, const platform::IndexPath &indexPath)
{
    auto *detail = new FriendDetailViewController;
    // The detail screen receives the same shared post, not a copy, so edits made there are seen
    // here after the reload in viewWillAppear.
    detail->setFriendModel(m_friednList.at(indexPath.row));
    detail->setIndexPath(indexPath);
    detail->setDelegate(this);
    FeedSupport::push(this, detail);
}

void LQFriendViewController::didEndDisplayingCell(platform::TableView *, platform::TableViewCell *,
                                                  const platform::IndexPath &indexPath)
{
    // The list may have become shorter by the time the table reports a departed cell, so the row
    // is tested before it is used.
    if (indexPath.row < 0 || indexPath.row >= m_friednList.size())
        return;
    const auto &video = m_friednList.at(indexPath.row)->videoModel;
    if (video && !video->videoPath.isEmpty())
        LQSmallVideoManager::cancelVideo(LQSmallVideoManager::localPathForVideoPath(video->videoPath));
}

QImage LQFriendViewController::firstPicture(FriendTableViewCell *cell) const
{
    // Gives a null image when the cell is gone or shows no pictures.
    return cell && !cell->imgViewArray().isEmpty() ? cell->imgViewArray().first()->image() : QImage();
}

void LQFriendViewController::friendTableViewCellImageViewTaped(FriendTableViewCell *cell, int index,
                                                               const QList<platform::ImageView *> &imageViewArray)
{
    if (const auto post = cell->friendModel())
        FeedSupport::openPhotos(this, post->contentImageArray, post->contentThumbnailArray, imageViewArray, index);
}

void LQFriendViewController::friendTableViewCellSeeBtnClick(FriendTableViewCell *, const LQFriendModelPtr &post)
{
    FeedSupport::openVisibility(this, post->talkRecordId);
}

void LQFriendViewController::friendTableViewCellMoreButtonClicked(FriendTableViewCell *cell, const LQFriendModelPtr &post)
{
    QPointer<LQFriendViewController> self(this);
    QPointer<FriendTableViewCell> selectedCell(cell);
    // The menu may stay open while a refresh replaces the list. The weak pointer does not keep a
    // dropped post alive, and a choice made for one that has expired is ignored.
    std::weak_ptr<LQFriendModel> selected = post;
    FeedSupport::showPostMenu(*post, [self, selectedCell, selected](FeedSupport::MenuItem item) {
        const auto post = selected.lock();
        if (!self || !post)
            return;
        switch (item) {
        case FeedSupport::MenuItem::Freeze:
        case FeedSupport::MenuItem::Unfreeze:
            FeedSupport::changeFreeze(self, post, item == FeedSupport::MenuItem::Freeze);
            break;
        // The entry is shown for a post frozen by someone else and does nothing when chosen.
        case FeedSupport::MenuItem::FrozenByOther:
            break;
        case FeedSupport::MenuItem::Delete:
            FeedSupport::confirmDelete(self, *post, [self, selected] {
                if (self)
                    self->removePost(selected.lock());
            });
            break;
        case FeedSupport::MenuItem::Share:
            FeedSupport::sharePost(self, *post, self->firstPicture(selectedCell));
            break;
        }
    });
}

void LQFriendViewController::friendTableViewCellHeadImageTap(FriendTableViewCell *, const LQFriendModelPtr &post)
{
    FeedSupport::openPersonCard(this, *post);
}

void LQFriendViewController::friendTableViewCellShareButtonClicked(FriendTableViewCell *cell, const LQFriendModelPtr &post)
{
    FeedSupport::sharePost(this, *post, firstPicture(cell));
}

// Both the menu and the detail screen delete through here. The row leaves the table when
// deletePost calls back, not when the request is made.
void LQFriendViewController::removePost(const LQFriendModelPtr &post)
{
    QPointer<LQFriendViewController> self(this);
    std::weak_ptr<LQFriendModel> weak = post;
    FeedSupport::deletePost(this, post, [self, weak] {
        const auto post = weak.lock();
        if (!self || !post)
            return;
        // Found by the record, never by a row number that may have moved.
        self->m_friednList.removeAll(post);
        self->m_tableView->reloadData();
    });
}

void LQFriendViewController::friendDetailViewControllerRemoveTalkRecord(FriendDetailViewController *,
                                                                         const LQFriendModelPtr &post)
{
    removePost(post);
}

bool LQFriendViewController::friendTableViewCellCommentInputTapped(FriendTableViewCell *cell)
{
    const auto post = cell->friendModel();
    // The null pointer says the comment answers the post itself and not another comment; the name
    // is for the placeholder.
    if (post)
        beginComment(post, nullptr, post->nick);
    return true;
}

void LQFriendViewController::friendTableViewCellCommentClicked(FriendTableViewCell *cell, const LQDiscussModel &discuss,
                                                               int, FriendDiscussCell *)
{
    // A tap on one's own comment offers to delete it, and a tap on another person's starts a
    // reply.
    if (discuss.userId.toLongLong() == FeedSupport::myUserId()) {
        QPointer<LQFriendViewController> self(this);
        (new HSActionSheet({}, QStringLiteral("取消"), QStringLiteral("删除评论"), {},
                           [self, discuss](int index, bool cancelled) {
                               if (self && !cancelled && index == 0)
                                   self->deleteDiscuss(discuss);
                           }))
            ->show();
        return;
    }
    if (const auto post = cell->friendModel())
        beginComment(post, &discuss, discuss.nick);
}

// Sets who is being answered and brings up the bar. The target is a weak pointer to the post plus
// a copy of the answered comment, if there is one. Answering a comment under one's own post does
// set a target, since answered is then not null.
void LQFriendViewController::beginComment(const LQFriendModelPtr &post, const LQDiscussModel *answered, const QString &nick)
{
    // Commenting on one's own post sets no target: the bar comes up and sends nothing.
    const bool ownPost = !answered && post->userId == Preference::defaultPreference().orbitCampusUserId();
    if (ownPost) {
        m_currentRefFriendModel.reset();
        m_currentRefDiscussModel.reset();
    } else {
        // For the nick Anna the placeholder reads "回复 Anna:".
        m_commentTextField->setPlaceholderText(kCommentReply.arg(nick));
        m_currentRefFriendModel = post;
        m_currentRefDiscussModel = answered ? std::optional<LQDiscussModel>(*answered) : std::nullopt;
    }
    m_commentMaskView->show();
    // The mask is raised first and the bar after it, so the bar lies on top: taps on the bar reach
    // the field, and taps elsewhere in the content area end the comment.
    m_commentMaskView->raise();
    m_commentSubmitView->show();
    m_commentSubmitView->raise();
    m_commentTextField->setFocus();
}

// Drops the target and hides the bar but leaves the typed text in the field, so it is there again
// when the bar next opens.
void LQFriendViewController::endComment()
{
    m_currentRefFriendModel.reset();
    m_currentRefDiscussModel.reset();
    m_commentMaskView->hide();
    m_commentSubmitView->hide();
    m_commentTextField->clearFocus();
}

void LQFriendViewController::sendComment()
{
    const QString text = m_commentTextField->text();
    const auto post = m_currentRefFriendModel.lock();
    // Without text, a live post or a record id there is nothing to send, and the bar stays open.
    if (text.isEmpty() || !post || post->talkRecordId.isEmpty())
        return;
    // Copied before endComment, which resets the member. The reply handler needs it to fill in
    // whom the new comment answers.
    const std::optional<LQDiscussModel> answered = m_currentRefDiscussModel;
    QVariantMap form{{QStringLiteral("talkRecordId"), post->talkRecordId}, {QStringLiteral("contents"), text}};
    if (answered && !answered->discussId.isEmpty())
        form.insert(QStringLiteral("refDiscussId"), answered->discussId);
    endComment();
    QPointer<LQFriendViewController> self(this);
    std::weak_ptr<LQFriendModel> weakPost = post;
    LQHttpDownload::download(
        FriendTableViewCell::kAddDiscussAction, form,
        [self, weakPost, answered, text](const QByteArray &, const QJsonDocument &json,
                                         const std::optional<platform::Error> &error) {
            if (!self)
                return;
            self->m_commentTextField->clear();
            const auto post = weakPost.lock();
            if (error || LQHttpDownload::statusOf(json) != 1 || !post)
                return;
            // The new comment is put together here from the text and the returned id, so the page
            // need not be loaded again to show it.
            LQDiscussModel discuss;
            discuss.contents = text;
            discuss.userId = Preference::defaultPreference().userId();
            // Going through QVariant accepts the id as a number or as a string: 12 and "12" both
            // become "12".
            discuss.discussId = QString::number(json.object().value(QLatin1String("discussId")).toVariant().toLongLong());
            discuss.talkRecordId = post->talkRecordId;
            if (answered) {
                discuss.refDiscussId = answered->discussId;
                discuss.refUserId = answered->userId;
                discuss.refNick = answered->nick;
            }
            // This link back to the post is what deleteDiscuss later uses to find where the
            // comment belongs.
            discuss.refFriendModel = post;
            const auto user = UserModel::restoreMyself();
            discuss.nick = user && !user->nick.isNull() ? user->nick : QStringLiteral("我");
            // Called once the fields above are filled and before the comment joins the post.
            discuss.discussModelHandel();
            post->addDisscuss(discuss);
            self->m_tableView->reloadData();
        });
}

void LQFriendViewController::deleteDiscuss(const LQDiscussModel &discuss)
{
    QPointer<LQFriendViewController> self(this);
    // The link to the post and the id are taken out now, so the callback does not need the
    // comment. The weak link means a post dropped in the meantime is simply not edited.
    const auto weakPost = discuss.refFriendModel;
    const QString id = discuss.discussId;
    FeedSupport::deleteComment(this, id, [self, weakPost, id] {
        if (const auto post = weakPost.lock())
            post->removeDisscuss(id);
        self->m_tableView->reloadData();
    });
}

void LQFriendViewController::addCell(FriendTableViewCell *)
{
    addHttpData();
}

// Picture form: the clip path and cover passed on are empty, which is how publishLetter later
// tells it from a video post.
QString LQFriendViewController::SendClassDiscuss(const QString &text, const QVariantList &images, int shareIndex,
                                                 const QString &permissionType, const QList<ClassModel> &classArray,
                                                 const QString &replacing)
{
    return post(text, images, {}, {}, shareIndex, permissionType, classArray, replacing);
}

// Clip form: no pictures are passed on, as a letter with a clip is published without them.
QString LQFriendViewController::SendClassDiscuss(const QString &text, const QString &videoPath, const QImage &thumbnail,
                                                 int shareIndex, const QString &permissionType,
                                                 const QList<ClassModel> &classArray, const QString &replacing)
{
    return post(text, {}, videoPath, thumbnail, shareIndex, permissionType, classArray, replacing);
}

// Builds the fields kept with the letter and hands it to the outbox. An empty result means the
// letter was accepted, and otherwise the text to show is returned. Success here does not mean
// published; that is reported through whenPublished.
QString LQFriendViewController::post(const QString &text, const QVariantList &images, const QString &videoPath,
                                     const QImage &thumbnail, int shareIndex, const QString &permissionType,
                                     const QList<ClassModel> &classArray, const QString &replacing)
{
    const QJsonObject fields{
        {QStringLiteral("text"), text},
        {QStringLiteral("share"), shareIndex},
        {QStringLiteral("permissionType"), permissionType},
        {QStringLiteral("classes"), Outbox::keepClasses(classArray)},
    };
    if (!Outbox::post(outboxKind(), fields, images, videoPath, thumbnail, replacing, this, whenPublished()))
        return Outbox::kSaveFailed;
    return {};
}

// Used for new letters and for unsent ones offered on loading, so whatever it needs comes from the
// letter and the reply and not from the composer. The share members must be filled before
// sharePostToPlatform, which takes no arguments.
Outbox::Sent LQFriendViewController::whenPublished()
{
    QPointer<LQFriendViewController> self(this);
    return [self](const Outbox::Letter &letter, const QJsonObject &reply) {
        if (!self)
            return;
        // A letter without the field gives 0, and then nothing is shared.
        self->m_sharePlatform = letter.fields.value(QStringLiteral("share")).toInt();
        self->m_shareContent = letter.text();
        // The share picture is the first picture's thumbnail, or the clip's cover.
        const QImage first(letter.pictures.isEmpty() ? letter.clipCover : letter.pictures.first());
        // A picture is fitted into 200 by 200 with its proportions kept, so 1200 by 800 becomes
        // 200 by 133. A clip's cover or an image that failed to load is passed on as it is.
        self->m_shareImage = first.isNull() || letter.pictures.isEmpty()
            ? first
            : first.scaled(200, 200, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        self->m_shareTalkRecordId = reply.value(QLatin1String("talkRecordId")).toVariant().toString();
        self->m_shareToken = reply.value(FeedSupport::kShareTokenKey).toString();
        self->addHttpData();
        self->sharePostToPlatform();
    };
}

void LQFriendViewController::sharePostToPlatform()
{
    // The platform number is used directly as the index, so the first entry is an empty filler for
    // 0, which stands for no sharing.
    static const QStringList kPlatforms = {{}, ShareSheet::kTimelineKey, QStringLiteral("qzone"), QStringLiteral("sina")};
    // Also keeps at() below within the list, whose last index is 3.
    if (m_sharePlatform < 1 || m_sharePlatform > 3)
        return;
    ShareSheet::Request request;
    request.link = QUrl(FeedSupport::shareLink(m_shareTalkRecordId, m_shareToken));
    request.text = FeedSupport::shareTitle(m_shareContent);
    // Platform 2, the "qzone" entry, takes the school's name as its title; the other two repeat
    // the text there.
    request.title = m_sharePlatform == 2 ? FeedSupport::schoolName() : request.text;
    request.image = m_shareImage;
    // A post without a picture is shared with a named stock image instead.
    if (m_shareImage.isNull())
        request.imageName = QStringLiteral("shareImage.png");
    ShareSheet::postTo(kPlatforms.at(m_sharePlatform), request);
}
