#include "platform/ui/ImageNamed.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QSet>
#include <QSvgRenderer>

#include <algorithm>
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

QImage load(const QString &name)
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

} // namespace

QImage imageNamed(const QString &name)
{
    static QHash<QString, QImage> cache;
    static QSet<QString> missing;
    if (name.isEmpty())
        return {};
    const auto it = cache.constFind(name);
    if (it != cache.constEnd())
        return *it;
    const QImage image = load(name);
    if (image.isNull()) {
        if (!missing.contains(name)) {
            missing.insert(name);
            qWarning("imageNamed: no image \"%s\"", qPrintable(name));
        }
        return {};
    }
    cache.insert(name, image);
    return image;
}

} // namespace platform
