/*
 * Holds one picture and paints it scaled, clipped and framed to the view's current size. After
 * construction each change of picture goes through display(), which stores it, schedules a repaint
 * and emits imageChanged(). setImage, setImageWithURL and cancelCurrentImageLoad each raise
 * m_generation, and a load's answer counts only while the number it captured is still current. The
 * style setters just store a value and ask for a repaint, since paintEvent works out the geometry
 * afresh each time.
 */
#include "platform/ui/ImageView.h"

#include "platform/net/ImageCache.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace platform {

ImageView::ImageView(QWidget *parent)
    : QWidget(parent)
{
}

ImageView::ImageView(const QImage &image, QWidget *parent)
    : QWidget(parent)
    , m_image(image)
{
    // Only this constructor sizes the view to its picture; a later setImage leaves the size alone
    // until sizeToFit is called.
    if (!image.isNull())
        resize(sizeHint());
}

void ImageView::setImage(const QImage &image)
{
    ++m_generation; // an image set by hand wins over a load under way
    m_url.clear();
    display(image);
}

void ImageView::display(const QImage &image)
{
    m_image = image;
    update();
    emit imageChanged();
}

void ImageView::setContentMode(ContentMode mode)
{
    m_contentMode = mode;
    update();
}

void ImageView::setCornerRadius(qreal radius)
{
    m_cornerRadius = radius;
    update();
}

void ImageView::setBorder(qreal width, const QColor &color)
{
    m_borderWidth = width;
    m_borderColor = color;
    update();
}

void ImageView::setBackgroundColor(const QColor &color)
{
    m_backgroundColor = color;
    update();
}

void ImageView::setUserInteractionEnabled(bool enabled)
{
    m_interactive = enabled;
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void ImageView::setImageWithURL(const QUrl &url, const QImage &placeholder, Completion completion)
{
    const int generation = ++m_generation;
    m_url = url;
    // Shown before the load is asked for, so that the placeholder cannot replace an answer that
    // comes at once.
    display(placeholder);
    // A bad address is answered before this function returns, and the raised generation has
    // already cut off any older load.
    if (!url.isValid() || url.isEmpty()) {
        if (completion)
            completion({}, Error{QStringLiteral("invalid image URL"), ImageCache::kErrorBadUrl, {}});
        return;
    }
    QPointer<ImageView> self(this);
    QSize pixels;
    // A decode size of 40 x 30 points at a pixel ratio of 1.5 asks for 60 x 45 pixels.
    if (!m_decodeSize.isEmpty())
        pixels = (QSizeF(m_decodeSize) * devicePixelRatioF()).toSize();
    ImageCache::shared().load(url, pixels, this,
        [self, generation, completion = std::move(completion)](const QImage &image, const std::optional<Error> &error) {
            // If this load started as 3 and setImage has since made it 4, the answer stops here
            // and its completion is not called either.
            if (!self || generation != self->m_generation)
                return; // replaced by a newer image or load
            if (!error && !image.isNull())
                self->display(image);
            // Called after display(), so image() already gives the new picture; after a failure
            // the placeholder is still there.
            if (completion)
                completion(image, error);
        });
}

void ImageView::cancelCurrentImageLoad()
{
    // The URL and the picture on show stay as they are.
    ++m_generation;
}

QSize ImageView::sizeHint() const
{
    if (m_image.isNull())
        return {0, 0};
    // A picture of 200 x 100 pixels with a device pixel ratio of 2 measures 100 x 50 points.
    return m_image.deviceIndependentSize().toSize();
}

void ImageView::sizeToFit()
{
    resize(sizeHint());
}

void ImageView::mousePressEvent(QMouseEvent *event)
{
    // An ignored press goes on to the parent widget, so a view without interaction does not
    // swallow it.
    if (!m_interactive) {
        event->ignore();
        return;
    }
    m_pressed = true;
    event->accept();
}

void ImageView::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_interactive) {
        event->ignore();
        return;
    }
    // A tap needs both ends inside: a press dragged out of the view and released there emits
    // nothing.
    const bool inside = rect().contains(event->position().toPoint());
    if (m_pressed && inside)
        emit tapped();
    m_pressed = false;
}

void ImageView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF bounds = rect();
    // The clip rounds the background and the picture alike.
    if (m_cornerRadius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(bounds, m_cornerRadius, m_cornerRadius);
        painter.setClipPath(clip);
    }
    if (m_backgroundColor.alpha() > 0)
        painter.fillRect(bounds, m_backgroundColor);
    if (!m_image.isNull()) {
        const QSizeF natural = m_image.deviceIndependentSize();
        QRectF target = bounds;
        switch (m_contentMode) {
        case ContentMode::ScaleToFill:
            break;
        case ContentMode::ScaleAspectFit:
        case ContentMode::ScaleAspectFill: {
            // For a 200 x 100 picture in a 100 x 100 view, fitting gives 100 x 50 with 25 free
            // above and below; filling gives 200 x 100, of which 50 is cut off at each side.
            const QSizeF scaled = natural.scaled(bounds.size(), m_contentMode == ContentMode::ScaleAspectFit
                                                                     ? Qt::KeepAspectRatio
                                                                     : Qt::KeepAspectRatioByExpanding);
            target = QRectF(QPointF(0, 0), scaled);
            target.moveCenter(bounds.center());
            break;
        }
        case ContentMode::Center:
            target = QRectF(QPointF(0, 0), natural);
            target.moveCenter(bounds.center());
            break;
        }
        painter.drawImage(target, m_image);
    }
    if (m_borderWidth > 0) {
        painter.setClipping(false);
        painter.setPen(QPen(m_borderColor, m_borderWidth));
        painter.setBrush(Qt::NoBrush);
        // A stroke lies half on each side of its path, so the path moves in by half the width to
        // keep the whole border inside the view.
        const qreal half = m_borderWidth / 2;
        painter.drawRoundedRect(bounds.adjusted(half, half, -half, -half), m_cornerRadius, m_cornerRadius);
    }
}

} // namespace platform
