// A stanza from the chat server, as the messaging kit reads it: XML to an
// element, then the message payload to bodies and extension.
#include "platform/kits/im/ImMessage.h"
#include "platform/kits/im/XmppConnection.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray xml(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto element = platform::XmppConnection::elementFromXml(xml);
    if (!element)
        return 0;
    const auto *orbit = element->child(QStringLiteral("orbit"), QStringLiteral("urn:orbitcampus:im:0"));
    if (!orbit)
        return 0;
    const auto payload = QJsonDocument::fromJson(orbit->text.toUtf8()).object();
    (void)payload.value(QStringLiteral("ts")).toInteger(0);
    for (const auto &value : payload.value(QStringLiteral("bodies")).toArray()) {
        const auto body = platform::ImMessageBody::fromJson(value.toObject());
        (void)body.toStored();
    }
    (void)payload.value(QStringLiteral("ext")).toObject().toVariantMap();
    return 0;
}
