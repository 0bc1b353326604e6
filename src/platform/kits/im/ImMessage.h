#pragma once

#include <QJsonObject>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

class QImage;

namespace platform {

// The kit's vocabulary; the numbers are those the chat screens compare.
enum class ImMessageType { Chat = 0, GroupChat = 1, ChatRoom = 2 };
enum class ImBodyType { Text = 1, Image = 2, Video = 3, Location = 4, Voice = 5, File = 6, Command = 7 };
enum class ImDeliveryState { Pending = 0, Delivering = 1, Delivered = 2, Failed = 3 };
// The numbers are the ones the message cells compare ("downloaded" is 1) and
// the ones the store keeps.
enum class ImDownloadState { Downloading = 0, Successed = 1, Failed = 2, Pending = 3 };

// The kit's error codes, as the screens test them.
namespace ImErrorCode {
inline constexpr int kNotFound = 404;
inline constexpr int kNotLoggedIn = 1002;
inline constexpr int kServerNotReachable = 1003;
inline constexpr int kServerTimeout = 1004;
inline constexpr int kAuthenticationFailure = 1005;
inline constexpr int kGroupOwnerCannotBlock = 1008;
inline constexpr int kNetworkNotConnected = 1039;
inline constexpr int kAlreadyInChatroom = 1044;
inline constexpr int kMessageTooLarge = 1045;
inline constexpr int kFailure = 1;
} // namespace ImErrorCode

// One payload of a message. Which fields count depends on `type`.
struct ImMessageBody
{
    ImBodyType type = ImBodyType::Text;
    QString text;          // text
    QString action;        // command
    QStringList params;    // command
    double latitude = 0;   // location
    double longitude = 0;  // location
    QString address;       // location
    QString displayName;   // image, voice, file: a label only, never a file name on disk
    QString localPath;     // image, voice, file: the kit's own copy
    QString remotePath;    // image, voice, file: address on the file store
    qint64 fileLength = 0;
    QSize size;            // image
    QString thumbnailLocalPath;
    QString thumbnailRemotePath;
    QSize thumbnailSize;
    int duration = 0;      // voice, in whole seconds
    ImDownloadState attachmentDownloadState = ImDownloadState::Pending;
    ImDownloadState thumbnailDownloadState = ImDownloadState::Pending;

    [[nodiscard]] static ImMessageBody textBody(const QString &text);
    // The picture is written as JPEG of that quality (0..1) when sent.
    [[nodiscard]] static ImMessageBody imageBody(const QImage &image, const QString &displayName, double quality);
    [[nodiscard]] static ImMessageBody voiceBody(const QString &amrPath, int duration, const QString &displayName);
    [[nodiscard]] static ImMessageBody locationBody(double latitude, double longitude, const QString &address);
    [[nodiscard]] static ImMessageBody commandBody(const QString &action);

    [[nodiscard]] bool hasAttachment() const
    {
        return type == ImBodyType::Image || type == ImBodyType::Voice || type == ImBodyType::File
            || type == ImBodyType::Video;
    }

    // What travels to the peer (no local paths or states) and what is stored.
    [[nodiscard]] QJsonObject toWire() const;
    [[nodiscard]] QJsonObject toStored() const;
    [[nodiscard]] static ImMessageBody fromJson(const QJsonObject &object);

    // Set by imageBody until the kit has written the picture.
    std::shared_ptr<const QImage> pendingImage;
    double pendingQuality = 0.6;
};

// One message. The kit shares the object with the screens: delivery and
// download states change on it (on the main thread) as they happen.
struct ImMessage
{
    QString messageId;
    QString conversationChatter; // the peer, group id or chat room id
    QString from;                // account name of the sender (the server's word for it)
    QString to;
    QString groupSenderName;     // group and chat room: the occupant the server vouched for
    ImMessageType messageType = ImMessageType::Chat;
    bool isRead = false;
    bool isEncrypted = false;
    ImDeliveryState deliveryState = ImDeliveryState::Pending;
    qint64 timestamp = 0;        // milliseconds since 1970
    QList<ImMessageBody> bodies;
    QVariantMap ext;

    ImMessage() = default;
    ImMessage(const QString &receiver, const ImMessageBody &body, ImMessageType type = ImMessageType::Chat);

    [[nodiscard]] const ImMessageBody *firstBody() const { return bodies.isEmpty() ? nullptr : &bodies.first(); }
};
using ImMessagePtr = std::shared_ptr<ImMessage>;

} // namespace platform
