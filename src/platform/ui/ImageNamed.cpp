#include "platform/ui/ImageNamed.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QHash>
#include <QImageReader>
#include <QMutex>
#include <QPainter>
#include <QSet>
#include <QSvgRenderer>
#include <QThreadPool>
#include <QWaitCondition>

#include <algorithm>
#include <functional>
#include <cmath>

namespace platform {

namespace {

const QString kRoot = QStringLiteral(":/images/");

// Pixels per point: the screen's, rounded up to a whole number. Drawing a
// banner at twice the pixels a plain screen shows costs four times the
// work, and its label shrinks it again on every paint.
qreal drawingScale()
{
    static const qreal scale = [] {
        const auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
        if (!app || !QGuiApplication::primaryScreen())
            return 2.0;
        return std::max(1.0, std::ceil(QGuiApplication::primaryScreen()->devicePixelRatio()));
    }();
    return scale;
}

QImage renderSvg(const QString &path)
{
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        return {};
    const QSizeF size = renderer.defaultSize().isEmpty() ? renderer.viewBoxF().size() : QSizeF(renderer.defaultSize());
    if (size.isEmpty())
        return {};
    const qreal scale = drawingScale();
    QImage image((size * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    painter.end();
    image.setDevicePixelRatio(scale);
    return image;
}

// A picture with no see-through pixel is kept opaque. Found here, on the
// thread that draws it (most often start-up's worker), instead of by
// QPixmap::fromImage on the main thread, which looks at every pixel of a
// picture that may have one and then converts it; an opaque picture also
// paints without blending. The home's banner cost the first frame 1.5 ms.
QImage opaqueWhereItIs(QImage image)
{
    const auto format = image.format();
    if (format != QImage::Format_ARGB32_Premultiplied && format != QImage::Format_ARGB32)
        return image;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) != 255)
                return image;
        }
    }
    // Every pixel is 0xffRRGGBB already: the same memory, read as opaque.
    image.reinterpretAsFormat(QImage::Format_RGB32);
    return image;
}

QImage loadPicture(const QString &name)
{
    QString base = name;
    for (const auto *suffix : {".png", ".jpg", ".jpeg", ".svg"}) {
        if (base.endsWith(QLatin1String(suffix), Qt::CaseInsensitive)) {
            base.chop(int(qstrlen(suffix)));
            break;
        }
    }
    if (base.endsWith(QLatin1String("@2x")))
        base.chop(3);
    const QString svg = kRoot + base + QStringLiteral(".svg");
    if (QFile::exists(svg))
        return renderSvg(svg);
    for (const auto &[suffix, scale] : {std::pair{QStringLiteral("@2x.png"), 2.0}, std::pair{QStringLiteral(".png"), 1.0},
                                        std::pair{QStringLiteral(".jpg"), 1.0}}) {
        const QString path = kRoot + base + suffix;
        if (!QFile::exists(path))
            continue;
        QImage image(path);
        if (!image.isNull())
            image.setDevicePixelRatio(scale);
        return image;
    }
    return {};
}

QImage load(const QString &name)
{
    return opaqueWhereItIs(loadPicture(name));
}

// Drawn pictures, shared by the main thread and a prefetch. A name is drawn
// once: whoever finds it neither drawn nor being drawn draws it, and a caller
// asking for a name being drawn waits for it rather than drawing it twice.
struct Cache
{
    QMutex mutex;
    QWaitCondition drawn;
    QHash<QString, QImage> images;
    QSet<QString> drawing;
    QSet<QString> missing; // pictures warned about once
};

Cache &cache()
{
    static Cache shared;
    return shared;
}

// Takes `key` for this thread to draw: false when it is drawn (found in
// `*found`) or, with `wait` false, being drawn. With `wait`, waits for a
// drawing under way.
bool claim(Cache &c, const QString &key, bool wait, QImage *found)
{
    QMutexLocker lock(&c.mutex);
    for (;;) {
        const auto it = c.images.constFind(key);
        if (it != c.images.constEnd()) {
            *found = *it;
            return false;
        }
        if (!c.drawing.contains(key))
            break;
        if (!wait)
            return false;
        c.drawn.wait(&c.mutex);
    }
    c.drawing.insert(key);
    return true;
}

// Ends a claim: keeps a drawn image and wakes whoever waits for it.
void settle(Cache &c, const QString &key, const QImage &image)
{
    QMutexLocker lock(&c.mutex);
    c.drawing.remove(key);
    if (!image.isNull())
        c.images.insert(key, image);
    c.drawn.wakeAll();
}

QImage drawOnce(const QString &key, const std::function<QImage()> &draw)
{
    auto &c = cache();
    QImage image;
    if (!claim(c, key, true, &image))
        return image;
    image = draw();
    settle(c, key, image);
    return image;
}

} // namespace

QImage imageNamed(const QString &name)
{
    if (name.isEmpty())
        return {};
    const QImage image = drawOnce(name, [&name] { return load(name); });
    if (image.isNull()) {
        auto &c = cache();
        const QMutexLocker lock(&c.mutex);
        if (!c.missing.contains(name)) {
            c.missing.insert(name);
            qWarning("imageNamed: no image \"%s\"", qPrintable(name));
        }
    }
    return image;
}

QImage drawnImage(const QString &key, const std::function<QImage()> &draw)
{
    if (key.isEmpty() || !draw)
        return {};
    return drawOnce(key, draw);
}

void prefetchImages(const QList<ImageToDraw> &images)
{
    if (images.isEmpty())
        return;
    drawingScale(); // read on this thread: the screen belongs to it
    QThreadPool::globalInstance()->start([images] {
        auto &c = cache();
        for (const auto &image : images) {
            QImage found;
            // What the caller reached first it draws itself.
            if (image.key.isEmpty() || !claim(c, image.key, false, &found))
                continue;
            settle(c, image.key, image.draw ? image.draw() : load(image.key));
        }
    });
}

} // namespace platform
