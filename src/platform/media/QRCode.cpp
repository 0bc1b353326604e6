/*
 * Reads QR codes by handing zbar a tightly packed grey copy of the picture, and draws them by
 * painting one black square for each dark module libqrencode reports. The two directions share no
 * state, and the libraries' objects are freed on every return path.
 */
#include "platform/media/QRCode.h"

#include <QPainter>

#include <qrencode.h>
#include <zbar.h>

#include <memory>

using namespace zbar;

namespace platform::QRCode {

QStringList decode(const QImage &image)
{
    if (image.isNull())
        return {};
    // zbar reads 8-bit grey ("Y800") pixels, one byte each, rows packed.
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    const int width = grey.width();
    const int height = grey.height();
    // QImage pads each row to a multiple of 4 bytes, so a 5-pixel row takes 8. Copying row by row
    // drops that padding.
    QByteArray pixels(qsizetype(width) * height, Qt::Uninitialized);
    for (int y = 0; y < height; ++y)
        std::memcpy(pixels.data() + qsizetype(y) * width, grey.constScanLine(y), size_t(width));

    std::unique_ptr<zbar_image_scanner_t, decltype(&zbar_image_scanner_destroy)> scanner(
        zbar_image_scanner_create(), &zbar_image_scanner_destroy);
    // Everything is switched off first, then QR alone on; the other order would leave nothing
    // enabled.
    zbar_image_scanner_set_config(scanner.get(), ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
    zbar_image_scanner_set_config(scanner.get(), ZBAR_QRCODE, ZBAR_CFG_ENABLE, 1);
    std::unique_ptr<zbar_image_t, decltype(&zbar_image_destroy)> zimage(zbar_image_create(), &zbar_image_destroy);
    zbar_image_set_format(zimage.get(), zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(zimage.get(), unsigned(width), unsigned(height));
    // With no cleanup handler zbar does not free the pixels. `pixels` is declared before `zimage`
    // and so outlives it.
    zbar_image_set_data(zimage.get(), pixels.constData(), size_t(pixels.size()), nullptr);

    QStringList texts;
    // Zero means no symbol was found and a negative result an error; both give an empty list.
    if (zbar_scan_image(scanner.get(), zimage.get()) <= 0)
        return texts;
    for (auto *symbol = zbar_image_first_symbol(zimage.get()); symbol; symbol = zbar_symbol_next(symbol)) {
        const char *data = zbar_symbol_get_data(symbol);
        const unsigned length = zbar_symbol_get_data_length(symbol);
        texts.append(QString::fromUtf8(data, int(length)));
    }
    return texts;
}

QImage encode(const QString &text, int moduleSize)
{
    const QByteArray utf8 = text.toUtf8();
    // Version 0 lets the library choose the smallest symbol that fits the text.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_M), &QRcode_free);
    if (!code || moduleSize < 1)
        return {};
    constexpr int kQuietZone = 4;
    const int modules = code->width;
    // The margin counts on both sides: 21 modules at 8 pixels give (21 + 8) * 8 = 232.
    const int side = (modules + 2 * kQuietZone) * moduleSize;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < modules; ++y) {
        for (int x = 0; x < modules; ++x) {
            // Only the lowest bit tells dark from light; the higher bits describe the module's
            // role.
            if (code->data[y * modules + x] & 1)
                painter.fillRect((x + kQuietZone) * moduleSize, (y + kQuietZone) * moduleSize, moduleSize,
                                 moduleSize, Qt::black);
        }
    }
    return image;
}

} // namespace platform::QRCode
