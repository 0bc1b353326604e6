/*
 * Puts a navigation bar, a panel with the author and summary, and a toolbar for saving and liking
 * over the paged browser. pageIndexChange refills the panel and the like state when a page
 * settles, and a single tap fades the three overlays in or out instead of closing the screen. A
 * like goes through changePraise to the server, and the photo's record and the heart change after
 * a successful reply. toolBarView and summaryView build their widgets on first use and return the
 * same ones afterwards.
 */
#include "ui/THCPhotoBrowserViewController.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "service/LQHttpDownload.h"
#include "service/ServiceConfig.h"
#include "ui/ScreenLook.h"
#include "ui/THCPhotoModelExt.h"
#include "ui/UIScreenBounds.h"
#include "util/NSStringTextSize.h"
#include "util/UIImageUtil.h"

#include <QGraphicsOpacityEffect>
#include <QJsonObject>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>

const QString THCPhotoBrowserViewController::kLikeTitle = QStringLiteral("喜欢");
const QString THCPhotoBrowserViewController::kLikeAction = QStringLiteral("photoAlbum_addByPraiseCount.action");
const QString THCPhotoBrowserViewController::kUnlikeAction = QStringLiteral("photoAlbum_reductByPraiseCount.action");

namespace {

constexpr int kFadeMs = 300;
constexpr int kSummaryFont = 14;
const QString kPlaceholderHead = QStringLiteral("teacherholderImage");

std::shared_ptr<THCPhotoModelExt> extOf(const THCPhotoModelPtr &item)
{
    // Null for a null item and for a model of another type; callers then leave the overlays as
    // they are or do nothing.
    return std::dynamic_pointer_cast<THCPhotoModelExt>(item);
}

QLabel *whiteLabel(QWidget *parent, int fontSize)
{
    auto *label = new QLabel(parent);
    // Nicknames and summaries are shown letter for letter; by default QLabel would render text
    // that looks like HTML.
    label->setTextFormat(Qt::PlainText);
    label->setFont(UIScreenBounds::systemFont(fontSize));
    label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    return label;
}

} // namespace

THCPhotoBrowserViewController::THCPhotoBrowserViewController(QWidget *parent)
    : THCPhotoBrowser(parent)
{
}

THCPhotoBrowserViewController::~THCPhotoBrowserViewController() = default;

QUrl THCPhotoBrowserViewController::headImageAddress(const QString &headImageUrl)
{
    // An absolute address is used as it stands, while "head/7.png" is appended to the main base
    // after a slash. The comparison is case-sensitive, so a scheme in capitals counts as a
    // relative path.
    if (headImageUrl.startsWith(QLatin1String("http://")) || headImageUrl.startsWith(QLatin1String("https://")))
        return QUrl(headImageUrl);
    return QUrl(QStringLiteral("%1/%2").arg(ServiceConfig::mainBase(), headImageUrl));
}

void THCPhotoBrowserViewController::setNavTitle(const QString &title)
{
    // Kept because the navigation item may not exist yet; buildNavigationBar applies it later.
    m_navTitle = title;
    if (m_customNavigationItem)
        m_customNavigationItem->setTitle(title);
}

void THCPhotoBrowserViewController::viewDidLoad()
{
    THCPhotoBrowser::viewDidLoad();
    // Comes after the base has loaded, so the count worked out there rests on an earlier delegate
    // or the photo array.
    setDelegate(this);
    (void)toolBarView();
    (void)summaryView();
    buildNavigationBar();
    // Loading does not report a first page, so its details are filled in here. The overlays must
    // be built by now, because pageIndexChange writes to their widgets unchecked.
    if (numberOfPhotos() > 0)
        pageIndexChange(currentItemIndex());
}

void THCPhotoBrowserViewController::viewWillAppear(bool animated)
{
    THCPhotoBrowser::viewWillAppear(animated);
    // The screen's own bar stands in for the stack's while it is on top.
    if (auto *navigation = navigationController()) {
        m_stack = navigation;
        // Read before the bar is hidden, so that viewWillDisappear can put back the state the
        // stack had.
        m_barWasHidden = navigation->isNavigationBarHidden();
        navigation->setNavigationBarHidden(true, animated);
    }
}

void THCPhotoBrowserViewController::viewWillDisappear(bool animated)
{
    THCPhotoBrowser::viewWillDisappear(animated);
    // Popping may already have taken the screen off its stack.
    if (m_stack)
        m_stack->setNavigationBarHidden(m_barWasHidden, animated);
}

void THCPhotoBrowserViewController::buildNavigationBar()
{
    const int w = UIScreenBounds::width();
    m_navigationBar = new platform::NavigationBar(this);
    m_navigationBar->setGeometry(0, 0, w, kBarHeight);
    m_navigationBar->setTitleTextAttributes(UIScreenBounds::systemFont(18), Qt::white);
    m_navigationBar->setBackgroundImage(UIImageUtil::imageWithColor(QColor(0, 0, 0, 115), QSize(w, 65)));
    m_navigationBar->setShadowImage(QImage());
    m_customNavigationItem = new platform::NavigationItem(m_navigationBar);
    // The back item's callback holds a weak pointer, so it does nothing once the screen is gone.
    QPointer<THCPhotoBrowserViewController> self(this);
    m_customNavigationItem->setLeftBarButtonItem(ScreenLook::backItem(QStringLiteral("返回"), 16, [self] {
        if (self)
            self->backBtnClicked();
    }));
    // Tests for null, not for empty: a title set to an empty string is still applied.
    if (!m_navTitle.isNull())
        m_customNavigationItem->setTitle(m_navTitle);
    m_navigationBar->setItems(m_customNavigationItem, nullptr, {});
    m_navigationBar->show();
    m_navigationBar->raise();
}

void THCPhotoBrowserViewController::backBtnClicked()
{
    // Outside a navigation stack the back button has no effect.
    if (auto *navigation = navigationController())
        navigation->popViewController(true);
}

QWidget *THCPhotoBrowserViewController::toolBarView()
{
    if (m_toolBarView)
        return m_toolBarView;
    const int w = UIScreenBounds::width();
    m_toolBarView = new QWidget(this);
    m_toolBarView->setObjectName(QStringLiteral("albumToolBar"));
    m_toolBarView->setAttribute(Qt::WA_StyledBackground, true);
    // The id selector keeps this background on the bar itself; a plain rule would also reach the
    // widgets inside it.
    m_toolBarView->setStyleSheet(QStringLiteral("#albumToolBar { background: rgba(0,0,0,230); }"));
    m_toolBarView->setGeometry(0, UIScreenBounds::height() - kToolBarHeight, w, kToolBarHeight);
    auto *line = new QWidget(m_toolBarView);
    line->setAttribute(Qt::WA_StyledBackground, true);
    line->setStyleSheet(QStringLiteral("background: rgb(93,93,93);"));
    line->setGeometry(0, 0, w, 1);

    m_saveIcon = new QPushButton(m_toolBarView);
    m_saveIcon->setObjectName(QStringLiteral("albumSave"));
    m_saveIcon->setFlat(true);
    m_saveIcon->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    m_saveIcon->setIcon(QIcon(QPixmap::fromImage(platform::imageNamed(QStringLiteral("class_album_save_btn_icon")))));
    m_saveIcon->setIconSize(QSize(24, 24));
    m_saveIcon->setGeometry(0, 0, 60, kToolBarHeight);
    // Uses the base's save, which stores the visible page's image and shows the result.
    connect(m_saveIcon, &QPushButton::clicked, this, [this] { saveButtonClicked(); });

    m_likeCountLabel = new QLabel(m_toolBarView);
    m_likeCountLabel->setFont(UIScreenBounds::systemFont(15));
    m_likeCountLabel->setStyleSheet(QStringLiteral("color: rgb(93,93,93); background: transparent;"));

    m_likeBtn = new QPushButton(m_toolBarView);
    m_likeBtn->setObjectName(QStringLiteral("albumLike"));
    m_likeBtn->setCheckable(true);
    m_likeBtn->setFlat(true);
    m_likeBtn->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    // Two pixmaps tied to the checked state, so setChecked alone swaps the heart.
    QIcon heart;
    heart.addPixmap(QPixmap::fromImage(platform::imageNamed(QStringLiteral("class_album_like_btn_normal_icon"))),
                    QIcon::Normal, QIcon::Off);
    heart.addPixmap(QPixmap::fromImage(platform::imageNamed(QStringLiteral("class_album_like_btn_selected_icon"))),
                    QIcon::Normal, QIcon::On);
    m_likeBtn->setIcon(heart);
    m_likeBtn->setIconSize(QSize(24, 24));
    // The reply, not the tap, decides whether the photo is liked.
    connect(m_likeBtn, &QPushButton::clicked, this, [this] {
        // Qt has already flipped a checkable button when clicked is sent; flipping it once more
        // restores the old state until the reply sets it.
        m_likeBtn->setChecked(!m_likeBtn->isChecked());
        likeBtnAction();
    });
    m_toolBarView->show();
    m_toolBarView->raise();
    // setLikeCount calls toolBarView again, which returns early because m_toolBarView is set.
    // Called before that assignment it would recurse, and before the label and the button exist it
    // would use null pointers.
    setLikeCount(0);
    return m_toolBarView;
}

void THCPhotoBrowserViewController::setLikeCount(qint64 count)
{
    (void)toolBarView();
    // Three likes read "喜欢3"; zero or less shows the bare title.
    m_likeCountLabel->setText(count <= 0 ? kLikeTitle : QStringLiteral("喜欢%1").arg(count));
    // The label is aligned to the right and the heart sits against its left edge, so both move
    // with the text. On a 320 screen a 40-wide label starts at 265 and the button at 220.
    const int width = m_likeCountLabel->sizeHint().width();
    m_likeCountLabel->setGeometry(UIScreenBounds::width() - 15 - width, 0, width, kToolBarHeight);
    m_likeBtn->setGeometry(m_likeCountLabel->x() - 45, 0, 45, 45);
}

QWidget *THCPhotoBrowserViewController::summaryView()
{
    if (m_summaryView)
        return m_summaryView;
    const int w = UIScreenBounds::width();
    m_summaryView = new QWidget(this);
    m_summaryView->setObjectName(QStringLiteral("albumSummary"));
    m_summaryView->setAttribute(Qt::WA_StyledBackground, true);
    m_summaryView->setStyleSheet(QStringLiteral("#albumSummary { background: rgba(0,0,0,153); }"));
    // A first height; setSummaryDetilLabelText replaces it to fit the text.
    m_summaryView->setGeometry(0, UIScreenBounds::height() - kToolBarHeight - 100, w, 100);
    m_headImageView = new platform::ImageView(m_summaryView);
    m_headImageView->setGeometry(12, 8, 24, 24);
    m_headImageView->setBackgroundColor(Qt::blue);
    m_headImageView->setImage(platform::imageNamed(kPlaceholderHead));
    // Half of the 24-pixel side, which makes the picture round.
    m_headImageView->setCornerRadius(12);
    m_headImageView->setContentMode(platform::ImageView::ContentMode::ScaleAspectFill);
    const int headRight = 12 + 24;
    m_summaryNickLabel = whiteLabel(m_summaryView, 16);
    m_summaryNickLabel->setGeometry(headRight + 10, 0, w - headRight - 10 - 12, 40);
    m_summaryDetilLabel = whiteLabel(m_summaryView, kSummaryFont);
    m_summaryDetilLabel->setWordWrap(true);
    m_summaryDetilLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_summaryDetilLabel->setGeometry(12, 8 + 24 + 5, w - 24, 40);
    m_summaryView->show();
    m_summaryView->raise();
    return m_summaryView;
}

void THCPhotoBrowserViewController::setSummaryDetilLabelText(const QString &text)
{
    (void)summaryView();
    m_summaryDetilLabel->setText(text);
    const int w = UIScreenBounds::width();
    // Measured with the label's own font and width. If either differed, the lines would wrap
    // elsewhere and the height would not match the text.
    const int height = int(NSStringTextSize::textSizeWithFont(text, UIScreenBounds::systemFont(kSummaryFont),
                                                              NSStringTextSize::LineBreakMode::WordWrapping, w - 24));
    m_summaryDetilLabel->setGeometry(12, 8 + 24 + 5, w - 24, height);
    // The bottom edge stays on the toolbar and the panel grows upwards. A text 34 high gives 37 +
    // 34 + 6 = 77, so the panel starts 77 pixels above the toolbar.
    const int p = m_summaryDetilLabel->y() + height + 6;
    m_summaryView->setGeometry(0, UIScreenBounds::height() - kToolBarHeight - p, w, p);
}

void THCPhotoBrowserViewController::pageIndexChange(int index)
{
    const auto item = extOf(photoAtIndex(index));
    // For an index out of range or a model without the extra fields, the overlays keep what they
    // show.
    if (!item)
        return;
    m_headImageView->setImageWithURL(headImageAddress(item->headImageUrl), platform::imageNamed(kPlaceholderHead));
    m_summaryNickLabel->setText(item->nickName);
    setSummaryDetilLabelText(item->summary);
    const auto record = item->classPhotoModel;
    // A photo without a record shows no likes and an empty heart.
    setLikeCount(record ? qint64(record->praiseCount) : 0);
    m_likeBtn->setChecked(record && record->alreadyPraise);
}

void THCPhotoBrowserViewController::zoomScrollView(THCZoomScrollView *, const QPointF &, bool)
{
    // Replaces the base's closing on a tap; leaving the screen goes through the back button.
    setMaskViewHiden(!m_maskViewHiden);
}

void THCPhotoBrowserViewController::fade(QWidget *view, bool show)
{
    // A widget holds one graphics effect and setting another deletes the first, so the existing
    // one is reused while a fade may still be driving it.
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(view->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(view);
        // A new effect starts from what is on screen now, so the first fade does not jump.
        effect->setOpacity(view->isVisible() ? 1.0 : 0.0);
        view->setGraphicsEffect(effect);
    }
    if (show)
        view->show();
    auto *animation = new QPropertyAnimation(effect, "opacity", view);
    // No start value is set, so the fade begins at the current opacity: a tap at 0.4 turns back
    // from 0.4 instead of from an end point.
    animation->setDuration(kFadeMs);
    animation->setEndValue(show ? 1.0 : 0.0);
    // A widget at opacity 0 would still take clicks, so it is hidden as well, but not before the
    // fade has ended.
    if (!show) {
        QPointer<QWidget> target(view);
        QPointer<THCPhotoBrowserViewController> self(this);
        connect(animation, &QPropertyAnimation::finished, view, [target, self] {
            // A tap that showed them again meanwhile wins.
            if (target && self && self->m_maskViewHiden)
                target->hide();
        });
    }
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void THCPhotoBrowserViewController::setMaskViewHiden(bool hidden)
{
    // Set before the fades start, because their finished handlers read it to decide whether to
    // hide.
    m_maskViewHiden = hidden;
    for (auto *view : {toolBarView(), static_cast<QWidget *>(m_navigationBar), summaryView()}) {
        // The navigation bar is null until buildNavigationBar has run; the other two are built on
        // demand.
        if (view)
            fade(view, !hidden);
    }
}

void THCPhotoBrowserViewController::likeBtnAction()
{
    // The flag belongs to the screen, not to a photo, so a tap on another photo is also ignored
    // until the reply arrives.
    if (m_isChangingPraiseCount)
        return;
    const auto item = extOf(photoAtIndex(currentItemIndex()));
    if (!item || !item->classPhotoModel)
        return;
    // The photo's record decides the direction, not the button's checked state.
    if (item->classPhotoModel->alreadyPraise)
        requestReductByPraiseCount();
    else
        requestAddByPraiseCount();
}

void THCPhotoBrowserViewController::requestAddByPraiseCount()
{
    changePraise(true);
}

void THCPhotoBrowserViewController::requestReductByPraiseCount()
{
    changePraise(false);
}

void THCPhotoBrowserViewController::changePraise(bool like)
{
    const auto item = extOf(photoAtIndex(currentItemIndex()));
    if (!item || !item->classPhotoModel || item->classPhotoModel->photoAlbumId.isEmpty())
        return;
    // Set after the checks above, so an early return cannot leave the like button blocked.
    m_isChangingPraiseCount = true;
    const auto record = item->classPhotoModel;
    // The id goes through a number: "007" is sent as "7", and text that is not a number as "0".
    const QVariantMap form{{QStringLiteral("photoAlbumId"), QString::number(record->photoAlbumId.toLongLong())}};
    QPointer<THCPhotoBrowserViewController> self(this);
    // The callback keeps the record instead of the page index, since the user may have swiped on
    // before the reply comes.
    LQHttpDownload::download(like ? kLikeAction : kUnlikeAction, form,
                             [self, record, like](const QByteArray &, const QJsonDocument &json,
                                                  const std::optional<platform::Error> &error) {
                                 if (!self)
                                     return;
                                 // Cleared before the result is examined, so a failed request can
                                 // be repeated.
                                 self->m_isChangingPraiseCount = false;
                                 // A missing or non-numeric status reads as 0 and counts as
                                 // failure; the record and the bar then stay unchanged.
                                 if (error || !json.isObject()
                                     || json.object().value(QStringLiteral("status")).toInt() != 1)
                                     return;
                                 // A reply without a count gives 0. The record is kept at zero or
                                 // above, and setLikeCount treats a negative number like zero.
                                 const qint64 count = json.object().value(QStringLiteral("praiseCount")).toInteger();
                                 record->praiseCount = std::max<qint64>(0, count);
                                 record->alreadyPraise = like;
                                 // The reply belongs to its photo: the bar shows it
                                 // only while that photo is still the one on screen.
                                 const auto shown = extOf(self->photoAtIndex(self->currentItemIndex()));
                                 if (!shown || shown->classPhotoModel != record)
                                     return;
                                 self->m_likeBtn->setChecked(like);
                                 self->setLikeCount(count);
                             });
}

void THCPhotoBrowserViewController::resizeEvent(QResizeEvent *event)
{
    THCPhotoBrowser::resizeEvent(event);
    // Puts the overlays back above the pager. The toolbar is raised last, so it ends up on top of
    // the other two. Their frames come from the screen size and are not changed here.
    if (m_navigationBar)
        m_navigationBar->raise();
    if (m_summaryView)
        m_summaryView->raise();
    if (m_toolBarView)
        m_toolBarView->raise();
}
