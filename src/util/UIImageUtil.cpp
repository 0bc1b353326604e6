/*
 * Turns stored bitmaps upright, and crops, scales, tints, blurs, watermarks and encodes them.
 * Orientation work rests on transformationOf, which maps an Orientation to Qt's flags; the
 * quarter-turn flag tells where width and height swap. resizedImageWithContentMode works out an
 * upright size and hands it to resizedImage, which scales the stored bitmap and lets imageUpright
 * turn it. Results are new values and the caller's image is left as it was.
 */
#include "util/UIImageUtil.h"

#include <QBuffer>
#include <QFont>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace {

using Orientation = UIImageUtil::Orientation;

// The eight cases cover each combination of Qt's mirror, flip and quarter-turn bits once, which
// lets orientationFromTransformation search this table backwards.
QImageIOHandler::Transformations transformationOf(Orientation orientation)
{
    switch (orientation) {
    case Orientation::Up: return QImageIOHandler::TransformationNone;
    case Orientation::Down: return QImageIOHandler::TransformationRotate180;
    case Orientation::Left: return QImageIOHandler::TransformationRotate270;
    case Orientation::Right: return QImageIOHandler::TransformationRotate90;
    case Orientation::UpMirrored: return QImageIOHandler::TransformationMirror;
    case Orientation::DownMirrored: return QImageIOHandler::TransformationFlip;
    case Orientation::LeftMirrored: return QImageIOHandler::TransformationFlipAndRotate90;
    case Orientation::RightMirrored: return QImageIOHandler::TransformationMirrorAndRotate90;
    }
    return QImageIOHandler::TransformationNone;
}

// Rotate270 and both mirrored quarter turns contain the Rotate90 bit, so one test finds the four
// orientations whose sides are swapped.
bool isSideways(Orientation orientation)
{
    return transformationOf(orientation) & QImageIOHandler::TransformationRotate90;
}

Qt::TransformationMode modeOf(UIImageUtil::InterpolationQuality quality)
{
    return (quality == UIImageUtil::InterpolationQuality::None
            || quality == UIImageUtil::InterpolationQuality::Low)
               ? Qt::FastTransformation
               : Qt::SmoothTransformation;
}

// A new QImage of a given size holds uninitialised memory, so the fill is needed before anything
// is blended onto it.
QImage transparentCanvas(const QSize &size)
{
    QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    return canvas;
}

// One horizontal box-blur pass over premultiplied ARGB rows, then the same on columns.
void boxBlur(QImage &image, int radius)
{
    if (radius < 1 || image.isNull())
        return;
    const int width = image.width();
    const int height = image.height();
    // The pixel itself plus `radius` on each side. The inverse is rounded up so that flat areas
    // keep their value: for radius 1 it is 5592406, and three pixels of 255 sum to 765, which
    // gives 255 again; rounded down it would give 254.
    const quint64 window = quint64(2 * radius + 1);
    // Fixed-point division by the window. A channel's sum is at most
    // 255 * window, so sum * inverse stays below 2^32 and two channels
    // share one 64-bit multiply, one in each half.
    const quint64 inverse = ((quint64(1) << 24) + window - 1) / window;
    // One detach, then plain pointer steps: scanLine() per pixel costs more
    // than the blur itself on the home screen's start-up path.
    auto *bits = reinterpret_cast<QRgb *>(image.bits());
    // Converted from bytes to pixels, because the pointer moves in QRgb steps.
    const qsizetype stride = image.bytesPerLine() / qsizetype(sizeof(QRgb));
    // Sized for the longer side, so rows and columns can share one buffer.
    std::vector<QRgb> line(size_t(std::max(width, height)));
    // Alpha and green in one word, red and blue in the other, each channel
    // in its own 32-bit half.
    const auto spreadAG = [](QRgb p) { return (quint64(p >> 24) << 32) | ((p >> 8) & 0xff); };
    const auto spreadRB = [](QRgb p) { return (quint64((p >> 16) & 0xff) << 32) | (p & 0xff); };
    // Blurs `length` pixels starting at `first`, `step` apart, in place.
    const auto blurLine = [&](QRgb *first, qsizetype step, int length) {
        // Sums must read the unblurred pixels, but the output overwrites them in place, hence the
        // copy.
        const QRgb *source = line.data();
        for (int i = 0; i < length; ++i)
            line[size_t(i)] = first[i * step];
        // Positions beyond an end repeat the edge pixel. With radius 2, pixel 0 averages pixels 0,
        // 0, 0, 1 and 2, so the window stays full and edges don't fade.
        const auto at = [&](int i) { return source[i < 0 ? 0 : (i >= length ? length - 1 : i)]; };
        quint64 ag = 0;
        quint64 rb = 0;
        // Fills the sums for pixel 0. From there the window slides, so the cost per pixel doesn't
        // grow with the radius.
        for (int i = -radius; i <= radius; ++i) {
            ag += spreadAG(at(i));
            rb += spreadRB(at(i));
        }
        QRgb *out = first;
        for (int i = 0; i < length; ++i, out += step) {
            const quint64 a_g = ag * inverse;
            const quint64 r_b = rb * inverse;
            *out = (QRgb((a_g >> 56) & 0xff) << 24) | (QRgb((r_b >> 56) & 0xff) << 16)
                | (QRgb((a_g >> 24) & 0xff) << 8) | QRgb((r_b >> 24) & 0xff);
            // Adding before taking away keeps every half from going below zero.
            const QRgb enter = at(i + radius + 1);
            // With radius 2 at pixel 5 the sums hold pixels 3 to 7; pixel 8 enters and pixel 3
            // leaves, ready for pixel 6.
            const QRgb leave = at(i - radius);
            ag = ag + spreadAG(enter) - spreadAG(leave);
            rb = rb + spreadRB(enter) - spreadRB(leave);
        }
    };
    // Columns are blurred from the result of the rows, and together the two passes average a
    // square around each pixel.
    for (int y = 0; y < height; ++y)
        blurLine(bits + y * stride, 1, width);
    for (int x = 0; x < width; ++x)
        blurLine(bits + x, stride, height);
}

} // namespace

// Tries each orientation by number, so the enum values must run without gaps from 0 to
// RightMirrored.
UIImageUtil::Orientation UIImageUtil::orientationFromTransformation(QImageIOHandler::Transformations t)
{
    for (int i = 0; i <= int(Orientation::RightMirrored); ++i) {
        if (transformationOf(Orientation(i)) == t)
            return Orientation(i);
    }
    return Orientation::Up;
}

// `size` is the upright canvas, not the bitmap. Each call on a QTransform acts on points before
// the earlier ones, so a bitmap is mirrored first, then turned, then moved back into view. For
// Left on a 300 x 200 canvas, (x, y) goes to (300 - y, x), which puts a 200 x 300 bitmap exactly
// over it.
QTransform UIImageUtil::transformForOrientation(Orientation orientation, const QSizeF &size)
{
    const qreal w = size.width();
    const qreal h = size.height();
    QTransform transform;
    switch (orientation) {
    case Orientation::Down:
    case Orientation::DownMirrored:
        transform.translate(w, h).rotate(180);
        break;
    case Orientation::Left:
    case Orientation::LeftMirrored:
        transform.translate(w, 0).rotate(90);
        break;
    case Orientation::Right:
    case Orientation::RightMirrored:
        transform.translate(0, h).rotate(-90);
        break;
    case Orientation::Up:
    case Orientation::UpMirrored:
        break;
    }
    switch (orientation) {
    case Orientation::UpMirrored:
    case Orientation::DownMirrored:
        transform.translate(w, 0).scale(-1, 1);
        break;
    case Orientation::LeftMirrored:
    case Orientation::RightMirrored:
        // The bitmap is drawn transposed: its width is the canvas height.
        transform.translate(h, 0).scale(-1, 1);
        break;
    default:
        break;
    }
    return transform;
}

// A bitmap stored as 4000 x 3000 with a sideways orientation is shown as 3000 x 4000.
QSize UIImageUtil::displaySize(const QImage &image, Orientation orientation)
{
    return isSideways(orientation) ? image.size().transposed() : image.size();
}

QImage UIImageUtil::imageUpright(const QImage &image, Orientation orientation)
{
    const auto t = transformationOf(orientation);
    if (image.isNull() || t == QImageIOHandler::TransformationNone)
        return image;
    // Rotate270 has all three bits set, so the steps below would reach the same picture by
    // mirroring, flipping and turning; this does it in one turn.
    if (t == QImageIOHandler::TransformationRotate270)
        return image.transformed(QTransform().rotate(270));
    auto result = image.mirrored(t & QImageIOHandler::TransformationMirror,
                                 t & QImageIOHandler::TransformationFlip);
    // The turn must follow the mirroring: in the other order, a mirrored quarter turn would come
    // out upside down.
    if (t & QImageIOHandler::TransformationRotate90)
        result = result.transformed(QTransform().rotate(90));
    return result;
}

QImage UIImageUtil::imageMaskedWithColor(const QImage &image, const QColor &color)
{
    if (image.isNull())
        return {};
    auto result = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&result);
    // SourceIn keeps the fill where the image has alpha and scales it by that alpha. The shape
    // survives while its own colours are lost, and an opaque image becomes a plain rectangle.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(result.rect(), color);
    return result;
}

QImage UIImageUtil::cropToRect(const QImage &image, const QRect &rect)
{
    // QImage::copy pads areas outside the image, so the rectangle is cut down first: (80, 80, 50,
    // 50) on a 100 x 100 image yields 20 x 20 pixels.
    const auto inside = rect.intersected(image.rect());
    if (inside.isEmpty())
        return {};
    return image.copy(inside);
}

QImage UIImageUtil::croppedImage(const QImage &image, const QRect &rect)
{
    return cropToRect(image, rect);
}

QImage UIImageUtil::imageByApplyingAlpha(qreal alpha, const QImage &image)
{
    if (image.isNull())
        return {};
    auto result = transparentCanvas(image.size());
    QPainter painter(&result);
    // Over a fully transparent canvas, Multiply leaves the source colours as they are, so the
    // opacity is what changes: 0.5 halves each pixel's alpha.
    painter.setCompositionMode(QPainter::CompositionMode_Multiply);
    painter.setOpacity(std::clamp(alpha, 0.0, 1.0));
    painter.drawImage(0, 0, image);
    return result;
}

QImage UIImageUtil::imageWithColor(const QColor &color, const QSize &size)
{
    if (size.isEmpty())
        return {};
    auto result = transparentCanvas(size);
    // Replaces the pixels instead of blending, so a translucent colour keeps its alpha.
    result.fill(color);
    return result;
}

QImage UIImageUtil::blurryImageWithBlurLevel(const QImage &image, qreal level, qreal alpha)
{
    if (image.isNull())
        return {};
    // boxBlur reads 32-bit pixels, and averaging premultiplied colours stops hidden colours of
    // transparent pixels from bleeding into their neighbours.
    auto result = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int radius = std::clamp(int(std::lround(level)), 0, 100);
    // Three box passes come close to a Gaussian of that radius.
    for (int pass = 0; pass < 3; ++pass)
        boxBlur(result, radius);
    QPainter painter(&result);
    // SourceAtop darkens without touching the image's alpha, so transparent areas stay clear. An
    // alpha of 0.3 becomes black at 76 of 255, and level 0 skips the blur but still darkens.
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    painter.fillRect(result.rect(), QColor(0, 0, 0, int(std::clamp(alpha, 0.0, 1.0) * 255)));
    return result;
}

QImage UIImageUtil::imageByScalingProportionallyToSize(const QImage &image, const QSizeF &size)
{
    if (image.isNull())
        return {};
    const qreal w = image.width();
    const qreal h = image.height();
    if (w < size.width() && h < size.height())
        return image;
    QSizeF target(w, h);
    if (!(w == size.width() && h == size.height())) {
        // The tighter side decides: 400 x 200 into 100 x 100 gives ratios 0.25 and 0.5, hence 100
        // x 50. As one side is at least as large as its limit here, the ratio never exceeds 1 and
        // nothing is enlarged.
        const qreal ratio = std::min(size.width() / w, size.height() / h);
        target = QSizeF(w * ratio, h * ratio);
    }
    // At least one pixel per side, since a very thin image could otherwise round to zero and scale
    // to nothing.
    const QSize pixels(std::max(1, int(std::lround(target.width()))), std::max(1, int(std::lround(target.height()))));
    return image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage UIImageUtil::imageByScalingProportionallyToWidth(const QImage &image, qreal width)
{
    if (image.isNull() || image.width() == 0 || width <= 0)
        return {};
    // Unlike scaling to a size, this also enlarges: 400 x 300 becomes 200 x 150 for width 200 and
    // 800 x 600 for width 800.
    const qreal factor = width / image.width();
    const QSize pixels(std::max(1, int(std::lround(width))),
                       std::max(1, int(std::lround(image.height() * factor))));
    return image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage UIImageUtil::resizedImage(const QImage &image, const QSizeF &size, InterpolationQuality quality,
                                 Orientation orientation)
{
    if (image.isNull() || size.isEmpty())
        return {};
    // Fractions round up, but the tiny amount taken off first absorbs floating-point noise, so a
    // computed 100.0000000001 stays 100 and doesn't become 101.
    const QSize pixels(int(std::ceil(size.width() - 1e-9)), int(std::ceil(size.height() - 1e-9)));
    // Far beyond any screen or upload: refused rather than allocated.
    if (qint64(pixels.width()) * pixels.height() > 200'000'000LL)
        return {};
    // Scaling the stored bitmap first keeps the rotation cheap for large photos.
    const auto storedTarget = isSideways(orientation) ? pixels.transposed() : pixels;
    // A bitmap that already has the right size is not resampled, which saves time and keeps it
    // sharp.
    const auto scaled = image.size() == storedTarget
                            ? image
                            : image.scaled(storedTarget, Qt::IgnoreAspectRatio, modeOf(quality));
    return imageUpright(scaled, orientation);
}

QImage UIImageUtil::resizedImageWithContentMode(const QImage &image, int contentMode, const QSizeF &bounds,
                                                InterpolationQuality quality, Orientation orientation)
{
    // Checked before the image, so an unsupported mode throws even when the image is null.
    if (contentMode != int(ContentMode::AspectFit) && contentMode != int(ContentMode::AspectFill))
        throw std::invalid_argument(QStringLiteral("Unsupported content mode: %1").arg(contentMode).toStdString());
    if (image.isNull())
        return {};
    const auto shown = displaySize(image, orientation);
    const qreal horizontal = bounds.width() / shown.width();
    const qreal vertical = bounds.height() / shown.height();
    // For a shown size of 3000 x 4000 in bounds of 300 x 300 the ratios are 0.1 and 0.075.
    // AspectFit gives 225 x 300; AspectFill gives 300 x 400, which covers the bounds and reaches
    // past them, as nothing is cropped here.
    const qreal ratio = contentMode == int(ContentMode::AspectFit) ? std::min(horizontal, vertical)
                                                                    : std::max(horizontal, vertical);
    return resizedImage(image, QSizeF(shown.width() * ratio, shown.height() * ratio), quality, orientation);
}

QImage UIImageUtil::watermarkWithImage(const QImage &image, const QImage &mark, const QRectF &rect)
{
    if (image.isNull())
        return {};
    auto result = transparentCanvas(image.size());
    QPainter painter(&result);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QPoint(0, 0), image);
    // The mark is stretched to fill `rect` whatever its own proportions; without a mark the result
    // is a plain copy.
    if (!mark.isNull())
        painter.drawImage(rect, mark);
    return result;
}

QImage UIImageUtil::watermarkWithText(const QImage &image, const QString &text, const QRectF &rect)
{
    if (image.isNull())
        return {};
    auto result = transparentCanvas(image.size());
    QPainter painter(&result);
    painter.drawImage(QPoint(0, 0), image);
    QFont font;
    // Set in pixels, so the text keeps its size on the bitmap and looks smaller on a large photo.
    font.setPixelSize(20);
    painter.setFont(font);
    painter.setPen(Qt::blue);
    painter.drawText(rect, Qt::TextWordWrap, text);
    return result;
}

QByteArray UIImageUtil::jpegData(const QImage &image, int quality)
{
    if (image.isNull())
        return {};
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(std::clamp(quality, 0, 100));
    // JPEG has no alpha channel, so it is removed first. A failed write returns empty bytes and
    // drops whatever had reached the buffer.
    if (!writer.write(image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_RGB32) : image))
        return {};
    return data;
}

QSize UIImageUtil::fileDisplaySize(const QString &path)
{
    QImageReader reader(path);
    // Asks the reader for the size without loading the picture; a file it can't size gives an
    // invalid QSize.
    const auto stored = reader.size();
    if (!stored.isValid() || stored.isEmpty())
        return {};
    // The size is that of the stored bitmap, so it is swapped when the file's metadata calls for a
    // quarter turn, matching displaySize.
    return (reader.transformation() & QImageIOHandler::TransformationRotate90) ? stored.transposed() : stored;
}
