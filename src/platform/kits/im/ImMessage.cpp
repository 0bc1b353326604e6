/*
 * Builds the payloads of a chat message and turns them into JSON and back. A body made by one of
 * the factory functions carries only the fields of its type, and toWire picks the keys to write by
 * that type. toStored starts from the wire form and adds what only this device knows, and fromJson
 * reads either form. The store writes bodies through toStored and reads them through fromJson, so
 * a key renamed in one must be renamed in the other.
 */
#include "platform/kits/im/ImMessage.h"

#include <QImage>
#include <QJsonArray>

namespace platform {

namespace {

QJsonObject sizeJson(const QSize &size)
{
    return QJsonObject{{QStringLiteral("w"), size.width()}, {QStringLiteral("h"), size.height()}};
}

// Anything but an object gives 0x0, and each negative side becomes 0: w -5, h 40 reads as 0x40. An
// unset QSize, written as -1 by -1, therefore comes back as 0x0.
QSize sizeFrom(const QJsonValue &value)
{
    const auto o = value.toObject();
    return QSize(qMax(0, o.value(QStringLiteral("w")).toInt()), qMax(0, o.value(QStringLiteral("h")).toInt()));
}

} // namespace

ImMessageBody ImMessageBody::textBody(const QString &text)
{
    ImMessageBody body;
    body.type = ImBodyType::Text;
    body.text = text;
    return body;
}

ImMessageBody ImMessageBody::imageBody(const QImage &image, const QString &displayName, double quality)
{
    ImMessageBody body;
    body.type = ImBodyType::Image;
    body.displayName = displayName;
    body.size = image.size();
    // Copies of the body share this one picture. Neither JSON form carries it, so a body read back
    // from the store has no pending picture.
    body.pendingImage = std::make_shared<const QImage>(image);
    body.pendingQuality = quality;
    return body;
}

ImMessageBody ImMessageBody::voiceBody(const QString &amrPath, int duration, const QString &displayName)
{
    ImMessageBody body;
    body.type = ImBodyType::Voice;
    body.localPath = amrPath;
    body.duration = duration;
    body.displayName = displayName;
    return body;
}

ImMessageBody ImMessageBody::locationBody(double latitude, double longitude, const QString &address)
{
    ImMessageBody body;
    body.type = ImBodyType::Location;
    body.latitude = latitude;
    body.longitude = longitude;
    body.address = address;
    return body;
}

// The params start empty; a caller that needs some appends them to the returned body.
ImMessageBody ImMessageBody::commandBody(const QString &action)
{
    ImMessageBody body;
    body.type = ImBodyType::Command;
    body.action = action;
    return body;
}

QJsonObject ImMessageBody::toWire() const
{
    // The enum's number itself goes to peers and into stored rows, so renumbering ImBodyType would
    // change the meaning of messages already written.
    QJsonObject o{{QStringLiteral("type"), int(type)}};
    switch (type) {
    case ImBodyType::Text:
        // The store's bodiesJson writes a lone text body by hand with just these keys; a key added
        // here has to be added there too.
        o.insert(QStringLiteral("text"), text);
        break;
    case ImBodyType::Command:
        o.insert(QStringLiteral("action"), action);
        o.insert(QStringLiteral("params"), QJsonArray::fromStringList(params));
        break;
    case ImBodyType::Location:
        o.insert(QStringLiteral("lat"), latitude);
        o.insert(QStringLiteral("lng"), longitude);
        o.insert(QStringLiteral("address"), address);
        break;
    // Image, Video, Voice and File land here, the same four that hasAttachment names.
    default:
        o.insert(QStringLiteral("name"), displayName);
        o.insert(QStringLiteral("url"), remotePath);
        o.insert(QStringLiteral("length"), fileLength);
        if (type == ImBodyType::Voice)
            o.insert(QStringLiteral("duration"), duration);
        if (type == ImBodyType::Image || type == ImBodyType::Video) {
            o.insert(QStringLiteral("size"), sizeJson(size));
            o.insert(QStringLiteral("thumb"), thumbnailRemotePath);
            o.insert(QStringLiteral("thumbSize"), sizeJson(thumbnailSize));
        }
        break;
    }
    return o;
}

QJsonObject ImMessageBody::toStored() const
{
    // For a text, command or location the stored form equals the wire form.
    QJsonObject o = toWire();
    if (hasAttachment()) {
        o.insert(QStringLiteral("local"), localPath);
        o.insert(QStringLiteral("thumbLocal"), thumbnailLocalPath);
        o.insert(QStringLiteral("state"), int(attachmentDownloadState));
        o.insert(QStringLiteral("thumbState"), int(thumbnailDownloadState));
    }
    return o;
}

ImMessageBody ImMessageBody::fromJson(const QJsonObject &o)
{
    ImMessageBody body;
    const int type = o.value(QStringLiteral("type")).toInt(int(ImBodyType::Text));
    // A number outside 1 to 7, such as 9, is read as Text, so the cast yields only named types.
    body.type = type >= 1 && type <= 7 ? ImBodyType(type) : ImBodyType::Text;
    body.text = o.value(QStringLiteral("text")).toString();
    body.action = o.value(QStringLiteral("action")).toString();
    // An entry that isn't a string becomes an empty one, which keeps the later params at their
    // positions.
    for (const auto &p : o.value(QStringLiteral("params")).toArray())
        body.params.append(p.toString());
    body.latitude = o.value(QStringLiteral("lat")).toDouble();
    body.longitude = o.value(QStringLiteral("lng")).toDouble();
    body.address = o.value(QStringLiteral("address")).toString();
    body.displayName = o.value(QStringLiteral("name")).toString();
    body.remotePath = o.value(QStringLiteral("url")).toString();
    // A sender may write any number here: one no qint64 holds counts as unknown.
    body.fileLength = qMax<qint64>(0, o.value(QStringLiteral("length")).toInteger(0));
    body.duration = qMax(0, o.value(QStringLiteral("duration")).toInt());
    body.size = sizeFrom(o.value(QStringLiteral("size")));
    body.thumbnailRemotePath = o.value(QStringLiteral("thumb")).toString();
    body.thumbnailSize = sizeFrom(o.value(QStringLiteral("thumbSize")));
    body.localPath = o.value(QStringLiteral("local")).toString();
    body.thumbnailLocalPath = o.value(QStringLiteral("thumbLocal")).toString();
    const auto state = [&](const char *key) {
        const int s = o.value(QLatin1String(key)).toInt();
        // A number past the enum's range, such as 7, becomes Pending.
        return s >= 0 && s <= 3 ? ImDownloadState(s) : ImDownloadState::Pending;
    };
    body.attachmentDownloadState = state("state");
    body.thumbnailDownloadState = state("thumbState");
    return body;
}

// The id, sender and timestamp stay unset here. The store keys its rows by messageId, so it must
// be filled in before saving.
ImMessage::ImMessage(const QString &receiver, const ImMessageBody &body, ImMessageType type)
    : conversationChatter(receiver), to(receiver), messageType(type), bodies{body}
{
}

} // namespace platform
