/*
 * Turns bytes of any length, even none, into 32 hex characters, two per digest byte.
 */
#include "platform/foundation/Digest.h"

#include <QCryptographicHash>

namespace platform {

QString md5Hex(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

QString md5Hex(const QString &text)
{
    return md5Hex(text.toUtf8());
}

} // namespace platform
