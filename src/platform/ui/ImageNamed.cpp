#include "platform/ui/ImageNamed.h"

#include <QFile>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QSet>
#include <QSvgRenderer>

namespace platform {

namespace {

constexpr qreal kScale = 2.0;
const QString kRoot = QStringLiteral(":/images/");

QImage renderSvg(const QString &path)
{
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        return {};
    const QSizeF size = renderer.defaultSize().isEmpty() ? renderer.viewBoxF().size() : QSizeF(renderer.defaultSize());
    if (size.isEmpty())
        return {};
    QImage image((size * kScale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    painter.end();
    image.setDevicePixelRatio(kScale);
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
