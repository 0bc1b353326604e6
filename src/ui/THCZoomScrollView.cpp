/*
 * Fits a picture to the page, then zooms, pans and routes taps over it using one set of numbers: a
 * fitted frame at 1x, a scale, a content size and a scroll offset. Pictures arrive through
 * setPhotoModel or setAsset and end in setImage, which refits and drops the zoom. Wheel, double
 * tap and animation steps change the scale through applyZoom, and layoutImage turns the state into
 * widget geometry. A drag is settled once per gesture, either panning here or replayed to the
 * enclosing pager. A load generation number keeps late URL results off a page that has moved on to
 * another picture.
 */
#include "ui/THCZoomScrollView.h"

#include "platform/net/ImageCache.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/DeviceOrientation.h"
#include "platform/ui/ScrollView.h"
#include "ui/UIScreenBounds.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

const QString THCZoomScrollView::kLoadFailedText = QStringLiteral("抱歉，图片加载失败了");

namespace {

// In pixels, and it has to be exceeded: a press that moved 8 is still a tap, 9 starts a drag.
constexpr int kDragThreshold = 8;
constexpr int kZoomMs = 250;
const QColor kHintColor(93, 93, 93);

// The round loading indicator: a ring that fills with the progress.
class CircularProgressView final : public QWidget
{
public:
    explicit CircularProgressView(QWidget *parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents, true);
        resize(36, 36);
    }
    qreal progress = 0.4;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The inset of 3 keeps the 4 pixel pen, which spills 2 to either side of the outline,
        // inside the widget.
        const QRectF ring = QRectF(rect()).adjusted(3, 3, -3, -3);
        painter.setPen(QPen(QColor(0, 0, 0, 178), 4, Qt::SolidLine, Qt::RoundCap));
        painter.drawEllipse(ring);
        painter.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arcs in sixteenths of a degree from three o'clock, counterclockwise. 90 * 16
        // starts at the top and the negative span runs clockwise: progress 0.25 gives -1440, a
        // quarter turn.
        painter.drawArc(ring, 90 * 16, -int(360 * 16 * std::clamp<qreal>(progress, 0, 1)));
    }
};

// Walks up the parents and returns the nearest scroll view, or null when the page stands alone.
platform::ScrollView *enclosingPager(QWidget *page)
{
    for (auto *parent = page->parentWidget(); parent; parent = parent->parentWidget()) {
        if (auto *pager = qobject_cast<platform::ScrollView *>(parent))
            return pager;
    }
    return nullptr;
}

} // namespace

THCZoomScrollView::THCZoomScrollView(QWidget *parent)
    : QWidget(parent)
    , m_imageView(new platform::ImageView(this))
    , m_progressView(new CircularProgressView(this))
    , m_hintImageView(new platform::ImageView(this))
    , m_hintLabel(new QLabel(this))
    , m_singleTapTimer(new QTimer(this))
{
    // Starting value for the comparison in resizeEvent, so the first resize does not count as a
    // rotation unless the orientation really changed.
    m_lastLandscape = isLandscape();
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);

    m_imageView->setContentMode(platform::ImageView::ContentMode::ScaleAspectFit);
    m_imageView->setGeometry(0, 0, 0, 0);
    // The child widgets let the mouse through, so presses over the picture or the hint reach the
    // page's own handlers and tapAt decides what was hit.
    m_imageView->setAttribute(Qt::WA_TransparentForMouseEvents, true);

    m_progressView->hide();

    const int side = UIScreenBounds::width();
    m_hintImageView->setImage(platform::imageNamed(QStringLiteral("THCPhotoBrowser.bundle/thc_pb_load_failed_icon")));
    m_hintImageView->setContentMode(platform::ImageView::ContentMode::Center);
    m_hintImageView->resize(side, side);
    m_hintImageView->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    m_hintImageView->hide();

    m_hintLabel->setTextFormat(Qt::PlainText);
    m_hintLabel->setText(kLoadFailedText);
    m_hintLabel->setAlignment(Qt::AlignCenter);
    m_hintLabel->setStyleSheet(QStringLiteral("color: rgb(93,93,93); background: transparent;"));
    m_hintLabel->resize(side, 30);
    m_hintLabel->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    m_hintLabel->hide();

    m_singleTapTimer->setSingleShot(true);
    // A first tap on the picture waits this long for a second one before it is handled as a single
    // tap.
    m_singleTapTimer->setInterval(QApplication::doubleClickInterval());
    connect(m_singleTapTimer, &QTimer::timeout, this, [this] { singleTapOnImage(m_pendingTap); });
    m_contentSize = size();
}

THCZoomScrollView::~THCZoomScrollView()
{
    // The request's callback uses this directly, so a request still open is cancelled before the
    // page goes. Zero means none is open.
    if (m_assetRequest)
        platform::PhotoLibrary::shared().cancelImageRequest(m_assetRequest);
}

bool THCZoomScrollView::isLandscape() const
{
    return platform::DeviceOrientation::isLandscape();
}

// Works out the 1x frame and, as a side effect, resets m_contentSize, so callers must clear the
// zoom state along with it. Without a picture or page area the frame is empty and the content is
// the page size.
QRectF THCZoomScrollView::frameForImageView()
{
    const QImage image = m_imageView->image();
    const QSizeF F = size();
    m_contentSize = F;
    if (image.isNull() || F.isEmpty())
        return {};
    const QSizeF s = image.deviceIndependentSize();
    const qreal w = s.width();
    const qreal h = s.height();
    QRectF frame;
    // Portrait fits the width, landscape the height. A picture more than twice as tall as wide
    // fits the width in landscape too, as it would otherwise be a thin strip: 300x900 on a 700x400
    // page becomes 700x2100 instead of about 133x400.
    if (!isLandscape() || h / w > 2) {
        const qreal height = h / (w / F.width());
        frame = QRectF(0, (F.height() - height) / 2, F.width(), height);
    } else {
        const qreal width = w / (h / F.height());
        frame = QRectF((F.width() - width) / 2, 0, width, F.height());
    }
    // A frame taller than the page starts at the top and scrolls. In portrait, 300x600 on a
    // 400x700 page becomes 400x800, leaving 100 to scroll.
    if (frame.height() > F.height()) {
        m_contentSize = QSizeF(F.width(), frame.height());
        frame.moveTop(0);
    }
    return frame;
}

QRectF THCZoomScrollView::imageViewFrame() const
{
    if (!m_zoomLayout)
        return m_baseFrame;
    // After a zoom step the picture is centred in whatever room is left.
    const qreal offX = width() > m_contentSize.width() ? (width() - m_contentSize.width()) / 2 : 0;
    // Example: a 400x200 base frame at 1.5x is 600x300, so on a 400x700 page it sits at x 0 and y
    // 200.
    const qreal offY = height() > m_contentSize.height() ? (height() - m_contentSize.height()) / 2 : 0;
    return QRectF(QPointF(offX, offY), m_baseFrame.size() * m_zoomScale);
}

void THCZoomScrollView::layoutImage()
{
    // The frame is in content coordinates; subtracting the offset gives page coordinates. The
    // rectangle is rounded outwards to whole pixels.
    m_imageView->setGeometry(imageViewFrame().translated(-m_contentOffset).toAlignedRect());
}

void THCZoomScrollView::setImage(const QImage &image)
{
    m_imageView->setImage(image);
    // A null image empties the view but leaves frame, zoom and offset as they were.
    if (image.isNull())
        return;
    m_zoomLayout = false;
    m_zoomScale = 1.0;
    m_contentOffset = {};
    m_baseFrame = frameForImageView();
    layoutImage();
}

// Keeps the offset within the content. With 400x800 content on a 400x700 page, (-20, 150) becomes
// (0, 100); an axis that fits the page stays at 0.
QPointF THCZoomScrollView::clampedOffset(const QPointF &offset) const
{
    const qreal maxX = std::max<qreal>(0, m_contentSize.width() - width());
    const qreal maxY = std::max<qreal>(0, m_contentSize.height() - height());
    return {std::clamp<qreal>(offset.x(), 0, maxX), std::clamp<qreal>(offset.y(), 0, maxY)};
}

void THCZoomScrollView::setContentOffset(const QPointF &offset)
{
    m_contentOffset = clampedOffset(offset);
    layoutImage();
}

// Sets scale, content size and offset together. The content size must come before the clamp, which
// reads it.
void THCZoomScrollView::applyZoom(qreal scale, const QPointF &offset)
{
    m_zoomScale = std::clamp(scale, kMinimumZoomScale, kMaximumZoomScale);
    m_zoomLayout = true;
    m_contentSize = m_baseFrame.size() * m_zoomScale;
    m_contentOffset = clampedOffset(offset);
    layoutImage();
}

void THCZoomScrollView::setZoomScale(qreal scale, const QPointF &anchor)
{
    if (m_baseFrame.isEmpty())
        return;
    const qreal target = std::clamp(scale, kMinimumZoomScale, kMaximumZoomScale);
    // The picture point under the anchor, in unzoomed coordinates; it has to be taken before the
    // scale changes.
    const QPointF picturePoint = (anchor + m_contentOffset - imageViewFrame().topLeft()) / m_zoomScale;
    const qreal old = m_zoomScale;
    // This first pass only settles the new scale and centring, which the next line reads; the
    // second pass sets the real offset. Example: a 400x200 frame at y 100 on a 400x400 page,
    // anchor (100, 200), from 1x to 2x: the picture point is (100, 100), the content point (200,
    // 200) and the offset (100, 0).
    applyZoom(target, {});
    const QPointF contentPoint = imageViewFrame().topLeft() + picturePoint * target;
    applyZoom(target, contentPoint - anchor);
    if (old != target)
        m_isZooming = target > kMinimumZoomScale;
}

// The part of the picture that fills the page at this scale, centred on the given point. On a
// 400x700 page, 2.5 around (200, 300) gives 160x280 at (120, 160).
QRectF THCZoomScrollView::zoomRectForScale(qreal scale, const QPointF &center) const
{
    const qreal w = width() / scale;
    const qreal h = height() / scale;
    return {center.x() - w / 2, center.y() - h / 2, w, h};
}

bool THCZoomScrollView::isZoomAnimating() const
{
    return m_zoomAnimation && m_zoomAnimation->state() == QAbstractAnimation::Running;
}

void THCZoomScrollView::zoomToRect(const QRectF &rect, bool animated)
{
    if (m_baseFrame.isEmpty() || rect.width() <= 0)
        return;
    // The rectangle's width alone sets the scale; its height is not consulted.
    const qreal scale = std::clamp(width() / rect.width(), kMinimumZoomScale, kMaximumZoomScale);
    // Where the rectangle's corner lands in the content at that scale.
    const QSizeF content = m_baseFrame.size() * scale;
    const qreal offX = width() > content.width() ? (width() - content.width()) / 2 : 0;
    const qreal offY = height() > content.height() ? (height() - content.height()) / 2 : 0;
    const QPointF targetOffset = QPointF(offX, offY) + rect.topLeft() * scale;
    // Stopped first, so an earlier run cannot keep calling applyZoom against this one.
    if (m_zoomAnimation)
        m_zoomAnimation->stop();
    if (!animated) {
        applyZoom(scale, targetOffset);
        return;
    }
    const qreal fromScale = m_zoomScale;
    const QPointF fromOffset = m_contentOffset;
    auto *animation = new QVariantAnimation(this);
    m_zoomAnimation = animation;
    animation->setDuration(kZoomMs);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    // Scale and offset move together from their values at the start. applyZoom clamps the offset
    // at each step against that step's content size.
    connect(animation, &QVariantAnimation::valueChanged, this, [=, this](const QVariant &value) {
        const qreal p = value.toReal();
        applyZoom(fromScale + (scale - fromScale) * p, fromOffset + (targetOffset - fromOffset) * p);
    });
    connect(animation, &QVariantAnimation::finished, this, [=, this] {
        applyZoom(scale, targetOffset);
        animation->deleteLater();
    });
    animation->start();
}

// Returns to 1x and refits the picture to the present page size. The zoom flag goes first, because
// imageViewFrame uses the base frame only while it is off.
void THCZoomScrollView::zoomScrollViewWillRotate()
{
    m_isZooming = false;
    m_zoomLayout = false;
    m_zoomScale = 1.0;
    m_contentOffset = {};
    m_baseFrame = frameForImageView();
    layoutImage();
}

QSize THCZoomScrollView::assetTargetSize() const
{
    // Fractions are dropped and 1 is the least: a ratio of 1.5 asks for the page size itself, 2.0
    // on a 400x700 page for 800x1400.
    const int scale = std::max(1, int(std::floor(devicePixelRatioF())));
    return size() * scale;
}

void THCZoomScrollView::setPhotoModel(const THCPhotoModelPtr &model)
{
    m_photoModel = model;
    // Raised even for a null model, so results of an earlier URL load no longer match and are
    // dropped.
    const int generation = ++m_loadGeneration;
    if (!model)
        return;
    auto *source = model->sourceImageView();
    // Shows the source view's picture while the full one loads. It bypasses setImage, so frame and
    // zoom stay untouched until the load answers.
    m_imageView->setImage(source ? source->image() : QImage());
    // A valid library asset takes precedence and the URL is not loaded.
    if (model->asset.isValid()) {
        setAsset(model->asset);
        return;
    }
    QPointer<THCZoomScrollView> self(this);
    platform::ImageCache::shared().load(
        model->originalphotoURL, this,
        [self, generation](const QImage &image, const std::optional<platform::Error> &error) {
            if (!self || generation != self->m_loadGeneration)
                return;
            self->m_progressView->hide();
            self->loadImageResultHandle(!error);
            // Set before the delegate is called, so a delegate that asks loadImageFailed() gets
            // this load's result.
            self->m_loadImageFailed = error.has_value();
            self->setImage(image);
            if (auto *delegate = self->m_delegate.get())
                delegate->zoomscrollviewLoadState(self, !error);
        },
        [self, generation](qint64 done, qint64 total) {
            // Besides stale loads, this drops reports without a known total, which would divide by
            // zero.
            if (!self || generation != self->m_loadGeneration || total <= 0)
                return;
            // The cast holds because the constructor creates this widget as a
            // CircularProgressView.
            auto *progress = static_cast<CircularProgressView *>(self->m_progressView);
            progress->show();
            progress->progress = float(done) / float(total);
            progress->update();
        });
}

void THCZoomScrollView::setAsset(const platform::PhotoAsset &asset)
{
    m_asset = asset;
    auto &library = platform::PhotoLibrary::shared();
    // One library request at a time: the previous one is cancelled even when the new asset is
    // invalid.
    if (m_assetRequest)
        library.cancelImageRequest(m_assetRequest);
    m_assetRequest = 0;
    if (!asset.isValid())
        return;
    m_assetRequest = library.requestImage(asset, assetTargetSize(), platform::PhotoLibrary::ContentMode::AspectFit,
                                          this, [this](const QImage &image) {
                                              m_assetRequest = 0;
                                              // A null result leaves the picture already shown in
                                              // place.
                                              if (!image.isNull())
                                                  setImage(image);
                                          });
}

void THCZoomScrollView::loadImageResultHandle(bool success)
{
    m_hintImageView->setVisible(!success);
    m_hintLabel->setVisible(!success);
    if (!success) {
        m_hintImageView->raise();
        // Raised last because the label lies within the area of the hint image, which is as wide
        // as the screen.
        m_hintLabel->raise();
    }
}

void THCZoomScrollView::prepareForReuse()
{
    m_index = 0;
    m_photoModel.reset();
    // Makes a URL load still under way miss its generation check, so it cannot fill the reused
    // page.
    ++m_loadGeneration;
    if (m_assetRequest)
        platform::PhotoLibrary::shared().cancelImageRequest(m_assetRequest);
    m_assetRequest = 0;
    m_asset = {};
    m_imageView->setImage({});
    m_isZooming = false;
    // Must stop before the scale is reset, or its next step would zoom the page again.
    if (m_zoomAnimation)
        m_zoomAnimation->stop();
    // Otherwise a tap on the old picture would be reported after the page was reused.
    m_singleTapTimer->stop();
    // The frame of the last picture stays until the next picture arrives.
    m_zoomLayout = false;
    m_zoomScale = 1.0;
    m_contentOffset = {};
    m_contentSize = size();
    auto *progress = static_cast<CircularProgressView *>(m_progressView);
    progress->progress = 0;
    progress->hide();
    layoutImage();
}

// Centres the ring, with the icon 50 above the middle and the text 25 below: on a 700 high page
// their centres are at 350, 300 and 375.
void THCZoomScrollView::placeHints()
{
    const QPoint centre(width() / 2, height() / 2);
    m_progressView->move(centre - QPoint(m_progressView->width() / 2, m_progressView->height() / 2));
    m_hintImageView->move(centre.x() - m_hintImageView->width() / 2, centre.y() - 50 - m_hintImageView->height() / 2);
    m_hintLabel->move(centre.x() - m_hintLabel->width() / 2, centre.y() + 25 - m_hintLabel->height() / 2);
}

void THCZoomScrollView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (isLandscape() != m_lastLandscape)
        zoomScrollViewWillRotate();
    m_lastLandscape = isLandscape();
    // Once zoomed, the content size belongs to applyZoom and is left alone here.
    if (!m_zoomLayout)
        m_contentSize = m_baseFrame.height() > height() ? QSizeF(width(), m_baseFrame.height()) : QSizeF(size());
    placeHints();
    layoutImage();
}

// Undoes the layout: add the offset, take off the frame's corner, divide by the scale. The result
// is in unzoomed picture coordinates, as zoomToRect expects.
QPointF THCZoomScrollView::toImageViewPoint(const QPointF &pagePoint) const
{
    const QRectF frame = imageViewFrame();
    return (pagePoint + m_contentOffset - frame.topLeft()) / m_zoomScale;
}

bool THCZoomScrollView::isInImageView(const QPointF &pagePoint) const
{
    const QPointF p = toImageViewPoint(pagePoint);
    // The edges count as inside.
    return p.x() >= 0 && p.y() >= 0 && p.x() <= m_baseFrame.width() && p.y() <= m_baseFrame.height();
}

void THCZoomScrollView::tapAt(const QPointF &point)
{
    // A failed load's hint is what the retry tap is aimed at, even when no
    // picture ever arrived to give the image view a frame.
    if (m_loadImageFailed && (m_hintImageView->geometry().contains(point.toPoint())
                              || m_hintLabel->geometry().contains(point.toPoint()))
        && !isInImageView(point)) {
        setPhotoModel(m_photoModel);
        return;
    }
    // Taps beside the picture have no double tap to wait for and are reported at once.
    if (!isInImageView(point)) {
        singleTapOnPage(point);
        return;
    }
    // A running timer means the picture was tapped moments ago, so this is the second tap.
    // Stopping the timer keeps the first from also counting as a single tap.
    if (m_singleTapTimer->isActive()) {
        m_singleTapTimer->stop();
        doubleTapOnImage(point);
        return;
    }
    m_pendingTap = point;
    m_singleTapTimer->start();
}

void THCZoomScrollView::singleTapOnImage(const QPointF &point)
{
    // After a failed load a tap on the picture area retries instead of reaching the delegate.
    if (m_loadImageFailed) {
        setPhotoModel(m_photoModel);
        return;
    }
    if (auto *delegate = m_delegate.get())
        delegate->zoomScrollView(this, point, true);
}

void THCZoomScrollView::singleTapOnPage(const QPointF &point)
{
    if (auto *delegate = m_delegate.get())
        delegate->zoomScrollView(this, point, false);
}

void THCZoomScrollView::doubleTapOnImage(const QPointF &point)
{
    if (m_loadImageFailed)
        return;
    // Toggles between 1x and 2.5x. The flag is flipped here because zoomToRect does not touch it.
    const qreal scale = m_isZooming ? kMinimumZoomScale : kMaximumZoomScale;
    m_isZooming = !m_isZooming;
    zoomToRect(zoomRectForScale(scale, toImageViewPoint(point)), true);
    if (auto *delegate = m_delegate.get())
        delegate->zoomscrollviewDoubleTapInImageView(this, point);
}

void THCZoomScrollView::forward(QMouseEvent *event, QEvent::Type type)
{
    if (!m_pager)
        return;
    // The press is replayed from where the finger went down, so the pager's drag includes the
    // distance spent deciding.
    const QPointF local = type == QEvent::MouseButtonPress ? m_pressPos : event->position();
    QMouseEvent copy(type, mapTo(m_pager, local), event->scenePosition(), event->globalPosition(),
                     Qt::LeftButton, type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                     event->modifiers(), event->pointingDevice());
    copy.setTimestamp(event->timestamp());
    QCoreApplication::sendEvent(m_pager, &copy);
}

void THCZoomScrollView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        // Other buttons are left to the parent widget.
        event->ignore();
        return;
    }
    event->accept();
    m_pressed = true;
    m_panning = false;
    m_forwarding = false;
    m_pressPos = event->position();
    m_pressOffset = m_contentOffset;
    // Looked up at each press, so a page moved to another parent finds its present pager.
    m_pager = enclosingPager(this);
}

void THCZoomScrollView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed)
        return;
    const QPointF delta = event->position() - m_pressPos;
    // Decided once, when the drag first passes the threshold; the choice then holds until release.
    if (!m_panning && !m_forwarding) {
        if (std::abs(delta.x()) <= kDragThreshold && std::abs(delta.y()) <= kDragThreshold)
            return;
        const bool sideways = std::abs(delta.x()) > std::abs(delta.y());
        // The main direction counts, and the half pixel absorbs rounding. A 400x800 picture on a
        // 400x700 page pans up and down, while a sideways drag goes to the pager.
        const bool canPan = sideways ? m_contentSize.width() > width() + 0.5 : m_contentSize.height() > height() + 0.5;
        if (canPan || !m_pager) {
            m_panning = true;
        } else {
            m_forwarding = true;
            forward(event, QEvent::MouseButtonPress);
        }
    }
    if (m_forwarding)
        forward(event, QEvent::MouseMove);
    else
        setContentOffset(m_pressOffset - delta);
}

void THCZoomScrollView::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressed)
        return;
    m_pressed = false;
    if (m_forwarding) {
        m_forwarding = false;
        forward(event, QEvent::MouseButtonRelease);
        return;
    }
    // A pan ends without a tap; tapAt is reached when the press never became a drag.
    if (m_panning) {
        m_panning = false;
        return;
    }
    tapAt(event->position());
}

void THCZoomScrollView::wheelEvent(QWheelEvent *event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        // A pinch on a touch pad arrives as a wheel with control held.
        const qreal steps = event->angleDelta().y() / 120.0;
        // One 120 unit step zooms by 1.25, two by 1.5625, and negative steps shrink. The point
        // under the cursor is the anchor.
        setZoomScale(m_zoomScale * std::pow(1.25, steps), event->position());
        event->accept();
        return;
    }
    if (m_contentSize.height() > height() || m_contentSize.width() > width()) {
        // A step of 120 scrolls 30 pixels; turning the wheel up is positive and so lowers the
        // offset.
        setContentOffset(m_contentOffset - QPointF(event->angleDelta()) / 4.0);
        event->accept();
        return;
    }
    // With nothing to scroll, the event is left for the parent widget.
    event->ignore();
}
