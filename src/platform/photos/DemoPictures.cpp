/*
 * Draws small landscape scenes with QPainter and stocks a folder with them as JPEG files. The
 * writing loop hands its index to the painter as the seed, then backdates each saved file, because
 * the photo library takes a picture's modification time as its creation date. The returned list is
 * read back from disk, so it covers pictures that were there before as well as new ones.
 */
#include "platform/photos/DemoPictures.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>

#include <algorithm>

namespace platform::DemoPictures {

namespace {

// UTF-8 bytes, decoded when painted. The seed picks by remainder, so a thirteenth entry would
// change the caption of seed 12 from the first to the new one.
const char *const kCaptions[] = {"晨间活动", "户外游戏", "美术课", "音乐律动", "午餐时间", "绘本阅读",
                                 "科学小实验", "运动会", "手工课", "生日会", "种植园", "毕业照"};

} // namespace

QImage paint(int seed, const QSize &size)
{
    // All randomness in a picture comes from this one generator, in code order: adding, dropping
    // or moving a draw alters everything painted after it.
    QRandomGenerator random(quint32(seed) * 2654435761u + 17);
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal w = size.width();
    const qreal h = size.height();

    QLinearGradient sky(0, 0, 0, h * 0.65);
    const int hue = int(random.bounded(180, 230));
    sky.setColorAt(0, QColor::fromHsv(hue, 120, 250));
    sky.setColorAt(1, QColor::fromHsv(hue, 40, 255));
    painter.fillRect(image.rect(), sky);

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 214, 90));
    const qreal sun = h * 0.12;
    painter.drawEllipse(QPointF(w * (0.15 + random.generateDouble() * 0.7), h * 0.2), sun, sun);

    for (int layer = 0; layer < 3; ++layer) {
        QPainterPath hill;
        hill.moveTo(0, h);
        const qreal base = h * (0.55 + 0.12 * layer);
        hill.lineTo(0, base);
        // Four arcs, each a quarter of the width. Both ends sit on the base line, so a control
        // point lifted by up to 0.15 h raises the curve by at most half of that.
        for (int i = 1; i <= 4; ++i)
            hill.quadTo(w * (i - 0.5) / 4, base - h * 0.15 * random.generateDouble(), w * i / 4, base);
        hill.lineTo(w, h);
        painter.setBrush(QColor::fromHsv(int(random.bounded(80, 140)), 150, 200 - layer * 40));
        painter.drawPath(hill);
    }

    // Children: a head and a body each, in bright clothes.
    const int children = int(random.bounded(2, 5));
    for (int i = 0; i < children; ++i) {
        const qreal x = w * (i + 1) / (children + 1);
        const qreal y = h * 0.78;
        const qreal s = h * 0.07;
        painter.setBrush(QColor::fromHsv(int(random.bounded(360)), 200, 230));
        painter.drawRoundedRect(QRectF(x - s * 0.8, y - s * 0.4, s * 1.6, s * 2.2), s * 0.4, s * 0.4);
        painter.setBrush(QColor(250, 220, 190));
        painter.drawEllipse(QPointF(x, y - s), s * 0.7, s * 0.7);
    }

    QFont font;
    font.setPixelSize(int(h * 0.07));
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(255, 255, 255, 230));
    const QString caption = QString::fromUtf8(kCaptions[std::abs(seed) % std::size(kCaptions)]);
    // Bottom left, clear of the page dots a carousel draws at its bottom centre,
    // and inside the picture's middle 4:3: a view that fills a narrower frame
    // (a carousel on a 320-point phone) cuts the sides away.
    const qreal left = std::max(w * 0.04, (w - h * 4.0 / 3.0) / 2.0 + h * 0.02);
    // At 1200x900 the left edge is max(48, 18) = 48; at 2400x900 it is max(96, 618) = 618.
    painter.drawText(QRectF(left, h * 0.86, w * 0.5, h * 0.12), Qt::AlignLeft | Qt::AlignVCenter, caption);
    return image;
}

QStringList seed(const QString &folder, int count)
{
    QDir dir(folder);
    dir.mkpath(QStringLiteral("."));
    const QStringList filters = {QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"), QStringLiteral("*.png")};
    if (dir.entryList(filters, QDir::Files).isEmpty()) {
        const QDateTime newest = QDateTime::currentDateTime().addSecs(-3600);
        for (int i = 0; i < count; ++i) {
            const QString path = dir.filePath(QStringLiteral("DEMO_%1.jpg").arg(i + 1, 4, 10, QLatin1Char('0')));
            // Index 3 is upright, index 4 wide enough for the panorama album (2400 >= 2 * 900).
            // Index 19 matches both tests and comes out upright.
            const QSize size = i % 4 == 3 ? QSize(900, 1200) : (i % 5 == 4 ? QSize(2400, 900) : QSize(1200, 900));
            QImageWriter writer(path, "jpg");
            writer.setQuality(88);
            if (!writer.write(paint(i, size)))
                continue;
            // Reopened because a file's time can only be set while it is open. With 12 pictures,
            // index 11 gets `newest` and index 0 eleven days earlier.
            QFile file(path);
            if (file.open(QIODevice::ReadWrite))
                file.setFileTime(newest.addDays(i - count + 1), QFileDevice::FileModificationTime);
        }
    }
    QStringList files;
    for (const auto &name : dir.entryList(filters, QDir::Files, QDir::Name))
        files.append(dir.filePath(name));
    return files;
}

} // namespace platform::DemoPictures
