#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

namespace platform {

// QR codes in pictures: reading (zbar) and drawing (libqrencode).
namespace QRCode {

// The text of every QR code zbar finds in the picture, in the order it
// lists them; empty when there is none (or the picture is null).
[[nodiscard]] QStringList decode(const QImage &image);

// A black-on-white picture of `text` with a quiet zone, `moduleSize`
// pixels a module; null when the text cannot be encoded.
[[nodiscard]] QImage encode(const QString &text, int moduleSize = 8);

} // namespace QRCode

} // namespace platform
