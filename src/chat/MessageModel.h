#pragma once

#include "platform/kits/im/ImMessage.h"

#include <QImage>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

// One shown message: what the cells need, copied out of the kit message.
// Built on the chat screen's queue from a copy of the kit message that
// nobody else changes; read and changed on the main thread afterwards.
struct MessageModel
{
    platform::ImMessagePtr message;
    platform::ImMessageBody messageBody;
    int type = 0;        // body kind: 1 text, 2 image, 3 video, 4 location, 5 voice, 6 file, 7 command
    int messageType = 0; // 0 one-to-one, 1 group, 2 chat room
    bool isSender = false;
    bool isRead = false;
    QString username; // the sender
    QString nickName;
    QUrl headImageURL;
    QString content;
    QStringList params;
    QSizeF size;
    QSizeF thumbnailSize;
    QString localPath;
    QString remotePath;
    QImage image;
    QImage thumbnailImage;
    QUrl imageRemoteURL;
    QUrl thumbnailRemoteURL;
    int time = 0; // voice: seconds
    bool isPlaying = false;
    bool isPlayed = false;
    QString address;   // at most kMaxAddressLength UTF-16 units
    double latitude = 0;  // 0, 0 when the sender's point is off the globe
    double longitude = 0;
    bool hasLocation = false; // a point on the globe that a map can show

    static constexpr int kMaxAddressLength = 200;
    // The longest voice message shown, in seconds.
    static constexpr int kLongestVoiceSeconds = 60;
    // The rows of kinds this app never sends.
    static inline const QString kVideoText = QStringLiteral("[视频]");
    static inline const QString kFileText = QStringLiteral("[文件]");

    [[nodiscard]] QString messageId() const { return message ? message->messageId : QString(); }
    [[nodiscard]] int status() const { return message ? int(message->deliveryState) : 0; }
};
using MessageModelPtr = std::shared_ptr<MessageModel>;

class MessageModelManager final
{
public:
    MessageModelManager() = delete;

    // Main thread: the signed-in name comes from the kit.
    [[nodiscard]] static MessageModelPtr modelWithMessage(const platform::ImMessagePtr &message);
    // Any thread, given the signed-in messaging name (empty when signed out).
    [[nodiscard]] static MessageModelPtr modelWithMessage(const platform::ImMessagePtr &message,
                                                          const QString &signedInName);
};
