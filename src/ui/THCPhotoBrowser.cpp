/*
 * Shows pictures full screen, one page per picture, in a sideways paging scroll view. Scrolling
 * and resizing run tilePages, which pools the pages that left the view and fills the ones that
 * came in from photoAtIndex, where a delegate's answer goes before the photo array. Modal use
 * starts with presentFromViewController, which zooms a temporary image view out of the thumbnail
 * and then reveals the pager, and ends with dismiss, which zooms back. m_currentItemIndex follows
 * the page on screen once a swipe has come to rest; the label, saving and closing all rely on it.
 */
#include "ui/THCPhotoBrowser.h"

#include "platform/net/ImageCache.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PhoneWindow.h"
#include "platform/ui/ProgressHUD.h"
#include "ui/UIScreenBounds.h"

#include <QLabel>
#include <QVariantAnimation>

#include <cmath>

const QString THCPhotoBrowser::kSaveTitle = QStringLiteral("保存");
const QString THCPhotoBrowser::kSaveSucceeded = QStringLiteral("保存成功");
const QString THCPhotoBrowser::kSaveFailed = QStringLiteral("保存失败");

namespace {

// Runs `step` with 0 ... 1 over `ms`, then `done`.
void animate(QObject *owner, int ms, std::function<void(qreal)> step, std::function<void()> done)
{
    // The owner is both the parent and the receiver of the connections, so destroying it also
    // stops the callbacks.
    auto *animation = new QVariantAnimation(owner);
    // The duration setters accept any number; zero or less becomes 1 ms, so the end still arrives
    // through the running animation.
    animation->setDuration(std::max(1, ms));
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    QObject::connect(animation, &QVariantAnimation::valueChanged, owner,
                     [step](const QVariant &value) { step(value.toReal()); });
    QObject::connect(animation, &QVariantAnimation::finished, owner, [animation, done] {
        // Deleted later because this runs inside the animation's own signal.
        animation->deleteLater();
        if (done)
            done();
    });
    animation->start();
}

QRectF lerp(const QRectF &a, const QRectF &b, qreal p)
{
    // Moves each edge value in a straight line: a width going from 80 to 320 is 80 + 240 * 0.25 =
    // 140 at p = 0.25.
    return {a.x() + (b.x() - a.x()) * p, a.y() + (b.y() - a.y()) * p, a.width() + (b.width() - a.width()) * p,
            a.height() + (b.height() - a.height()) * p};
}

} // namespace

THCPhotoBrowser::THCPhotoBrowser(QWidget *parent)
    : platform::ViewController(parent)
{
}

THCPhotoBrowser::~THCPhotoBrowser()
{
    // Pooled pages are still children of the scroll view's content. Deleting them here, before the
    // base destructor runs, takes them out of that child list, so they are not deleted twice.
    // Visible pages are left to their parent.
    qDeleteAll(m_reusablePages);
}

void THCPhotoBrowser::setPhotoArray(const QList<THCPhotoModelPtr> &photos)
{
    m_photoArray = photos;
    // The largest int marks the count as unknown, so the next numberOfPhotos call works it out
    // again. The pager's content size follows when it is next laid out or reloaded.
    m_photoCount = std::numeric_limits<int>::max();
}

bool THCPhotoBrowser::isInNavigationStack() const
{
    return navigationController() != nullptr;
}

int THCPhotoBrowser::numberOfPhotos()
{
    // The answer is cached after the first call. Setting a new photo array clears the cache;
    // setting a delegate does not.
    if (m_photoCount == std::numeric_limits<int>::max()) {
        int count = -1;
        if (auto *delegate = m_delegate.get())
            count = delegate->numberOfPhotosInPhotoBrowser(this);
        // Zero from the delegate is a real answer and means no pages; a negative one falls back to
        // the array.
        m_photoCount = count >= 0 ? count : int(m_photoArray.size());
    }
    return m_photoCount == std::numeric_limits<int>::max() ? 0 : m_photoCount;
}

THCPhotoModelPtr THCPhotoBrowser::photoAtIndex(int index)
{
    if (index < 0 || index >= numberOfPhotos())
        return {};
    if (auto *delegate = m_delegate.get()) {
        if (auto item = delegate->photoBrowser(this, index))
            return item;
    }
    // The delegate may report more pictures than the array holds. With a count of 5 and an array
    // of 3, index 4 passes the range check and value() then gives a null model.
    return m_photoArray.value(index);
}

void THCPhotoBrowser::setCurrentIndex(int index)
{
    // Before the view is loaded this just records the start page, which viewDidLoad copies into
    // m_currentItemIndex.
    m_currentIndex = index;
    if (isViewLoaded())
        scrollToIndex(index);
}

void THCPhotoBrowser::viewDidLoad()
{
    platform::ViewController::viewDidLoad();
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);

    m_pagingScrollView = new platform::ScrollView(this);
    m_pagingScrollView->setPagingEnabled(true);
    m_pagingScrollView->setShowsVerticalScrollIndicator(false);
    m_pagingScrollView->setAlwaysBounceVertical(false);
    m_pagingScrollView->setBounces(false);
    m_pagingScrollView->setScrollDelegate(this);
    // Tiling hangs on this signal, so a neighbouring page appears while the swipe is still moving;
    // the delegate's scrollViewDidScroll can stay empty.
    connect(m_pagingScrollView, &platform::ScrollView::didScroll, this, [this] {
        if (!m_rotating)
            tilePages();
    });
    // Gives the pager its width before reloadData, because tilePages divides by that width and
    // gives up when it is zero.
    layoutPager();
    m_pagingScrollView->show();
    reloadData();
    // Stays hidden until the opening zoom has ended, or until the navigation stack check below.
    m_pagingScrollView->hide();

    m_pagingLabel = new QLabel(this);
    m_pagingLabel->setTextFormat(Qt::PlainText);
    m_pagingLabel->setAlignment(Qt::AlignCenter);
    m_pagingLabel->setFont(UIScreenBounds::systemFont(18, true));
    m_pagingLabel->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    m_pagingLabel->resize(100, 20);
    m_pagingLabel->move(width() / 2 - 50, 30 - 10);

    m_saveButton = new QPushButton(kSaveTitle, this);
    m_saveButton->setFont(UIScreenBounds::systemFont(15));
    m_saveButton->setStyleSheet(QStringLiteral(
        "QPushButton { color: white; background: rgba(0,0,0,128); border: 1px solid rgba(255,255,255,204);"
        " border-radius: 3px; } QPushButton:disabled { color: rgba(255,255,255,128); }"));
    m_saveButton->setGeometry(15, UIScreenBounds::height() - 40, 45, 25);
    connect(m_saveButton, &QPushButton::clicked, this, [this] { saveButtonClicked(); });
    m_saveButton->hide();

    // presentFromViewController has already set both to the same value; a pushed browser takes its
    // start page from setCurrentIndex here, so the pager must be scrolled again below.
    m_currentItemIndex = m_currentIndex;
    updatePagingLabel();
    scrollToIndex(m_currentItemIndex);

    // No opening zoom runs for a pushed browser, so nothing else would reveal the pager.
    if (isInNavigationStack()) {
        m_pagingScrollView->show();
        m_saveButton->hide();
        m_pagingLabel->hide();
    }
}

void THCPhotoBrowser::updatePagingLabel()
{
    if (!m_pagingLabel)
        return;
    // Index 0 of 12 gives "1/12". With one picture or none the text is left alone, which after
    // loading means an empty label.
    if (numberOfPhotos() > 1)
        m_pagingLabel->setText(QStringLiteral("%1/%2").arg(m_currentItemIndex + 1).arg(numberOfPhotos()));
}

void THCPhotoBrowser::layoutPager()
{
    if (!m_pagingScrollView)
        return;
    const int s = int(m_interitemSpacing);
    // The pager sticks out by the spacing on both sides, so a page step includes the gap. With a
    // width of 320 and a spacing of 10 it runs from -10 to 330 and W is 340. Page i starts at i *
    // 340 + 10 and is 320 wide, which leaves 20 pixels between neighbours and lines a page up with
    // the screen at offset i * 340.
    m_pagingScrollView->setGeometry(-s, 0, width() + 2 * s, height());
    const qreal W = m_pagingScrollView->width();
    const qreal H = m_pagingScrollView->height();
    m_pagingScrollView->setContentSize(QSizeF(W * numberOfPhotos(), H));
    // A new width changes the offset of every page but the first, so the offset is worked out from
    // the index again.
    m_pagingScrollView->setContentOffset(QPointF(m_currentItemIndex * W, 0));
    // Pooled pages are skipped; tilePages gives them a frame when it takes them back into use.
    for (auto *page : std::as_const(m_visiblePages))
        page->setGeometry(QRectF(page->index() * W + s, 0, W - 2 * s, H).toRect());
    if (m_pagingLabel)
        m_pagingLabel->move(width() / 2 - 50, 30 - 10);
    if (m_saveButton)
        m_saveButton->setGeometry(15, UIScreenBounds::height() - 40, 45, 25);
}

void THCPhotoBrowser::resizeEvent(QResizeEvent *event)
{
    platform::ViewController::resizeEvent(event);
    layoutPager();
    // Must follow layoutPager, since the range of visible pages is worked out from the new width
    // and offset.
    tilePages();
}

void THCPhotoBrowser::scrollToIndex(int index)
{
    if (!m_pagingScrollView)
        return;
    m_pagingScrollView->setContentOffset(QPointF(index * m_pagingScrollView->width(), 0));
    // Called directly, so the target page exists without waiting for the scroll signal.
    tilePages();
}

void THCPhotoBrowser::reloadData()
{
    if (!m_pagingScrollView)
        return;
    m_pagingScrollView->setContentSize(
        QSizeF(m_pagingScrollView->width() * numberOfPhotos(), m_pagingScrollView->height()));
    // Fills in missing pages; a page already on screen keeps the model it was given.
    tilePages();
}

QList<THCZoomScrollView *> THCPhotoBrowser::visiblePages() const
{
    return m_visiblePages;
}

THCZoomScrollView *THCPhotoBrowser::visiblePage(int index) const
{
    for (auto *page : m_visiblePages) {
        if (page->index() == index)
            return page;
    }
    return nullptr;
}

void THCPhotoBrowser::tilePages()
{
    if (!m_pagingScrollView || m_pagingScrollView->width() <= 0)
        return;
    const qreal s = m_interitemSpacing;
    const qreal W = m_pagingScrollView->width();
    const qreal H = m_pagingScrollView->height();
    const qreal minX = m_pagingScrollView->contentOffset().x();
    const qreal maxX = minX + W;
    // The screen begins one spacing inside the pager and a page ends one spacing before its step
    // does, hence twice the spacing. With W = 340 and a spacing of 10, offset 340 gives 360 / 340
    // = 1 and 659 / 340 = 1, so a resting pager needs one page. Halfway, at offset 510, the
    // results are 1 and 2, and both pages are kept.
    const int first = int(std::floor(float((minX + 2 * s) / W)));
    const int last = int(std::floor(float((maxX - 2 * s - 1) / W)));

    for (auto it = m_visiblePages.begin(); it != m_visiblePages.end();) {
        auto *page = *it;
        if (page->index() < first || page->index() > last) {
            page->prepareForReuse();
            page->hide();
            // The page remains a hidden child of the scroll view's content, ready to be shown at
            // another index.
            m_reusablePages.append(page);
            it = m_visiblePages.erase(it);
        } else {
            ++it;
        }
    }
    // Pages that left the range are pooled first and trimmed afterwards, so the pool may briefly
    // exceed its limit; what is over the limit is deleted before any page is reused.
    while (m_reusablePages.size() > kMaxPooledPages)
        delete m_reusablePages.takeLast();

    const int count = numberOfPhotos();
    for (int i = std::max(first, 0); i <= last && i < count; ++i) {
        if (visiblePage(i))
            continue;
        THCZoomScrollView *page = m_reusablePages.isEmpty() ? nullptr : m_reusablePages.takeFirst();
        if (!page)
            page = new THCZoomScrollView(m_pagingScrollView->contentView());
        m_visiblePages.append(page);
        page->setIndex(i);
        // A reused page still has the frame of its former index, so the frame is set for new and
        // pooled pages alike.
        page->setGeometry(QRectF(i * W + s, 0, W - 2 * s, H).toRect());
        page->setActionDelgate(this);
        // The model may be null when neither the delegate nor the array has one for this index.
        page->setPhotoModel(photoAtIndex(i));
        page->show();
    }
}

void THCPhotoBrowser::scrollViewDidScroll(platform::ScrollView *)
{
}

void THCPhotoBrowser::scrollViewDidEndDecelerating(platform::ScrollView *scrollView)
{
    if (scrollView != m_pagingScrollView || scrollView->width() <= 0)
        return;
    // At rest the offset is a whole number of pages, such as 1020 / 340 = 3. During a swipe the
    // index still names the page that was settled last.
    m_currentItemIndex = int(scrollView->contentOffset().x() / scrollView->width());
    updatePagingLabel();
    pageIndexChange(m_currentItemIndex);
}

QRectF THCPhotoBrowser::fullScreenFrame(const QSizeF &imageSize) const
{
    // Also keeps the divisions below away from a zero width or height.
    if (imageSize.isEmpty())
        return {};
    const qreal w = imageSize.width();
    const qreal h = imageSize.height();
    const QSizeF V = size();
    // Fits the width and lets the height follow. In a 320 by 568 view, a 1200 by 800 image becomes
    // about 213 high and starts at y = 177. A 500 by 1500 image has a ratio of 3, becomes 960 high
    // and starts at 0. At a ratio of exactly 2 it is still centred: 640 high, from y = -36.
    const qreal height = h / (w / V.width());
    // Portrait only: a tall picture starts at the top, others are centred.
    return {0, h / w > 2 ? 0 : (V.height() - height) / 2, V.width(), height};
}

QImage THCPhotoBrowser::cachedPicture(const THCPhotoModelPtr &item) const
{
    if (!item)
        return {};
    auto &cache = platform::ImageCache::shared();
    // The original goes before the thumbnail, and for each of them memory before disk, so an
    // original on disk wins over a thumbnail in memory. Nothing is downloaded; with neither cached
    // the result is a null image.
    for (const QUrl &url : {item->originalphotoURL, item->thumbnailPhotoURL}) {
        if (!url.isValid())
            continue;
        const QImage memory = cache.memoryImage(url);
        if (!memory.isNull())
            return memory;
        if (cache.isOnDisk(url)) {
            const QImage disk = cache.readFromDisk(url);
            if (!disk.isNull())
                return disk;
        }
    }
    return {};
}

void THCPhotoBrowser::presentFromViewController(platform::ViewController *controller, int index)
{
    if (!controller)
        return;
    // Both are set before presenting, because viewDidLoad overwrites m_currentItemIndex with
    // m_currentIndex.
    m_currentItemIndex = index;
    m_currentIndex = index;
    m_fromViewController = controller;
    // The screen in front as it looks now, for the closing zoom.
    platform::ViewController *top = controller;
    if (auto *window = qobject_cast<platform::PhoneWindow *>(controller->window()))
        top = window->topViewController() ? window->topViewController() : controller;
    // Has no parent yet; runOpeningZoom makes it a child of the browser, which then owns it.
    auto *snapshot = new QLabel;
    snapshot->setPixmap(top->grab());
    snapshot->hide();
    m_snapshot = snapshot;

    QPointer<THCPhotoBrowser> self(this);
    // Presented without animation, since the zoom started on completion takes its place.
    controller->presentViewController(this, false, [self] {
        if (self)
            self->runOpeningZoom();
    });
}

void THCPhotoBrowser::runOpeningZoom()
{
    // It becomes a child of the browser but stays hidden until dismiss shows it.
    if (m_snapshot && m_snapshot->parent() != this)
        m_snapshot->setParent(this);
    scrollToIndex(m_currentItemIndex);
    const auto item = photoAtIndex(m_currentItemIndex);
    auto *transition = new platform::ImageView(this);
    m_transitionImageView = transition;
    transition->setContentMode(platform::ImageView::ContentMode::ScaleAspectFill);
    // Without a model the rectangle is empty, and the zoom grows out of the top left corner.
    const QRectF from = item ? item->soucreRect() : QRectF();
    if (item && item->sourceImageView())
        transition->setBackgroundColor(item->sourceImageView()->backgroundColor());
    const QImage image = cachedPicture(item);
    transition->setImage(image);
    transition->setGeometry(from.toRect());
    transition->show();
    transition->raise();
    m_pagingScrollView->hide();
    QRectF to;
    if (!image.isNull()) {
        to = fullScreenFrame(image.deviceIndependentSize());
    } else {
        // With no cached picture the size is unknown, so the zoom ends on a centred square as wide
        // as the shorter screen side: on a 320 by 568 screen it spans y = 124 to 444.
        const qreal side = std::min(UIScreenBounds::width(), UIScreenBounds::height());
        to = QRectF(0, 0, side, side);
        to.moveCenter(QRectF(rect()).center());
    }
    QPointer<THCPhotoBrowser> self(this);
    animate(
        this, m_presentMs, [self, transition, from, to](qreal p) {
            // Skips the step when the browser is gone or another transition view has taken this
            // one's place.
            if (self && self->m_transitionImageView == transition)
                transition->setGeometry(lerp(from, to, p).toRect());
        },
        [self, transition] {
            if (!self)
                return;
            // Deleting the view clears the weak m_transitionImageView, which ends isTransitioning
            // and lets dismiss(true) work again.
            delete transition;
            self->m_pagingLabel->show();
            self->m_pagingScrollView->show();
            self->m_saveButton->show();
            self->m_saveButton->raise();
            self->m_pagingLabel->raise();
        });
}

void THCPhotoBrowser::dismiss(bool animated)
{
    if (!animated) {
        dismissViewController(false);
        return;
    }
    // A tap during a running zoom is ignored. The closing zoom leaves its view in place, so
    // further taps cannot start a second one.
    if (m_transitionImageView)
        return;
    m_pagingLabel->hide();
    m_pagingScrollView->hide();
    m_saveButton->hide();
    // The picture of the former screen goes behind everything else, so the shrinking image seems
    // to fall back onto it.
    if (m_snapshot) {
        m_snapshot->setParent(this);
        m_snapshot->setGeometry(rect());
        m_snapshot->show();
        m_snapshot->lower();
    }
    const auto item = photoAtIndex(m_currentItemIndex);
    // The page's whole picture first: the cell it zooms back to may hold a
    // copy decoded only at the cell's size.
    QImage image = cachedPicture(item);
    // With nothing in the cache, the image the thumbnail itself shows is better than an empty
    // zoom.
    if (image.isNull() && item && item->sourceImageView())
        image = item->sourceImageView()->image();
    auto *transition = new platform::ImageView(this);
    m_transitionImageView = transition;
    transition->setContentMode(platform::ImageView::ContentMode::ScaleAspectFill);
    transition->setImage(image);
    const QRectF from = fullScreenFrame(image.deviceIndependentSize());
    const QRectF to = item ? item->soucreRect() : QRectF();
    transition->setGeometry(from.toRect());
    transition->show();
    transition->raise();
    QPointer<THCPhotoBrowser> self(this);
    // The zoom is the visible transition, so the real dismissal at its end is not animated.
    animate(
        this, m_dismissMs,
        [transition, from, to](qreal p) { transition->setGeometry(lerp(from, to, p).toRect()); },
        [self] {
            if (self)
                self->dismissViewController(false);
        });
}

void THCPhotoBrowser::zoomScrollView(THCZoomScrollView *, const QPointF &, bool)
{
    // Any single tap closes, on the picture or beside it; subclasses can override this.
    dismiss(true);
}

void THCPhotoBrowser::viewDidAppear(bool animated)
{
    platform::ViewController::viewDidAppear(animated);
    // The app draws no status bar of its own; the state is kept for the
    // subclass that shows one.
    m_preStatusBarHidden = true;
}

void THCPhotoBrowser::viewWillDisappear(bool animated)
{
    platform::ViewController::viewWillDisappear(animated);
}

void THCPhotoBrowser::saveButtonClicked()
{
    auto *page = visiblePage(m_currentItemIndex);
    if (!page)
        return;
    // Saves the image the page holds now; if none is there yet, the click has no effect.
    const QImage image = page->imageView()->image();
    if (image.isNull())
        return;
    // Blocks a second click while the save runs; photoSavedToPhotosAlbum enables the button again.
    if (m_saveButton)
        m_saveButton->setEnabled(false);
    QPointer<THCPhotoBrowser> self(this);
    platform::PhotoLibrary::shared().saveImage(image, this, [self](const std::optional<platform::Error> &error) {
        if (self)
            self->photoSavedToPhotosAlbum(!error);
    });
}

void THCPhotoBrowser::photoSavedToPhotosAlbum(bool succeeded)
{
    auto *hud = platform::ProgressHUD::showHUDAddedTo(view(), true);
    hud->setMode(platform::ProgressHUD::Mode::CustomView);
    hud->setCornerRadius(5);
    hud->setOpacity(0.75);
    hud->setLabelFont(UIScreenBounds::systemFont(15));
    hud->setMargin(10);
    auto *custom = new QWidget;
    custom->resize(100, 50);
    auto *icon = new platform::ImageView(custom);
    // Centres the 48-pixel icon in the 100 by 50 box: 26 left and right, 1 above and below.
    icon->setGeometry(26, 1, 48, 48);
    icon->setContentMode(platform::ImageView::ContentMode::ScaleAspectFit);
    icon->setImage(platform::imageNamed(QStringLiteral("THCPhotoBrowser.bundle/%1")
                                            .arg(succeeded ? QStringLiteral("thc_pb_success_icon.png")
                                                           : QStringLiteral("thc_pb_error_icon.png"))));
    hud->setCustomView(custom);
    hud->setLabelText(succeeded ? kSaveSucceeded : kSaveFailed);
    // Each save adds a new HUD, so one that stayed after hiding would pile up in the view.
    hud->setRemoveFromSuperViewOnHide(true);
    hud->hide(true, 2000);
    // Runs for both results, so a failed save can be tried again.
    if (m_saveButton)
        m_saveButton->setEnabled(true);
}
