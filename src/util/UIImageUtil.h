#pragma once

#include <QColor>
#include <QImage>
#include <QImageIOHandler>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTransform>

// Image operations on a bitmap plus the orientation it is shown in (a photo
// straight from the camera is stored sideways and shown upright). Results are
// upright bitmaps of scale 1: their pixel size is their point size.
class UIImageUtil final
{
public:
    UIImageUtil() = delete;

    // In the order of the platform's own numbering.
    enum class Orientation { Up, Down, Left, Right, UpMirrored, DownMirrored, LeftMirrored, RightMirrored };
    enum class ContentMode { ScaleToFill = 0, AspectFit = 1, AspectFill = 2 };
    enum class InterpolationQuality { Default, None, Low, Medium, High };

    [[nodiscard]] static Orientation orientationFromTransformation(QImageIOHandler::Transformations t);
    // The size as shown (width and height swapped for the sideways orientations).
    [[nodiscard]] static QSize displaySize(const QImage &image, Orientation orientation);
    [[nodiscard]] static QImage imageUpright(const QImage &image, Orientation orientation);

    // The receiver's shape in one colour.
    [[nodiscard]] static QImage imageMaskedWithColor(const QImage &image, const QColor &color);
    // The part inside `rect` (bitmap coordinates), clipped to the bitmap.
    [[nodiscard]] static QImage cropToRect(const QImage &image, const QRect &rect);
    [[nodiscard]] static QImage croppedImage(const QImage &image, const QRect &rect);
    // `image` (not a receiver) drawn at `alpha` over transparency.
    [[nodiscard]] static QImage imageByApplyingAlpha(qreal alpha, const QImage &image);
    [[nodiscard]] static QImage imageWithColor(const QColor &color, const QSize &size);
    // Blur of radius `level`, darkened by black at `alpha`.
    [[nodiscard]] static QImage blurryImageWithBlurLevel(const QImage &image, qreal level, qreal alpha);

    // Never enlarges: an image smaller than the size in both directions comes back unchanged.
    [[nodiscard]] static QImage imageByScalingProportionallyToSize(const QImage &image, const QSizeF &size);
    [[nodiscard]] static QImage imageByScalingProportionallyToWidth(const QImage &image, qreal width);

    // Upright, at `size` (rounded outwards to whole pixels).
    [[nodiscard]] static QImage resizedImage(const QImage &image, const QSizeF &size,
                                             InterpolationQuality quality,
                                             Orientation orientation = Orientation::Up);
    // The transform that turns a bitmap of `orientation` upright on a canvas of
    // `size` (the upright size) in y-up drawing coordinates: the bitmap is drawn
    // into (0, 0, width, height), width and height swapped for the sideways
    // orientations, and lands exactly on the canvas.
    [[nodiscard]] static QTransform transformForOrientation(Orientation orientation, const QSizeF &size);

    // Aspect fit (1) or fill (2) into `bounds`; may enlarge. Any other mode
    // throws std::invalid_argument("Unsupported content mode: <n>").
    [[nodiscard]] static QImage resizedImageWithContentMode(const QImage &image, int contentMode,
                                                            const QSizeF &bounds,
                                                            InterpolationQuality quality,
                                                            Orientation orientation = Orientation::Up);

    // The receiver (cut to whole pixels) with `mark` drawn into `rect`.
    [[nodiscard]] static QImage watermarkWithImage(const QImage &image, const QImage &mark, const QRectF &rect);
    // JPEG bytes at quality 0-100 (transparency flattened); empty on failure.
    [[nodiscard]] static QByteArray jpegData(const QImage &image, int quality);
    // Upright size of an image file without decoding it; invalid when unreadable.
    [[nodiscard]] static QSize fileDisplaySize(const QString &path);

    [[nodiscard]] static QImage watermarkWithText(const QImage &image, const QString &text, const QRectF &rect);
};
