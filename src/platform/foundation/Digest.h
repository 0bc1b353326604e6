#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

[[nodiscard]] QString md5Hex(const QByteArray &data); // lower-case hex
[[nodiscard]] QString md5Hex(const QString &text);    // of the UTF-8 bytes

} // namespace platform
