#pragma once

#include "platform/kits/im/ImMessage.h"

#include <QImage>
#include <QString>
#include <QVariantMap>

// The image options the kit's image payload reads.
struct ChatImageOptions
{
    double compressionQuality = 0.6; // JPEG quality, 0..1
};

// Every message the app sends goes through here: one body, the message type,
// the encryption flag and the ext, handed to the kit's asynchronous send.
// Each returns the message being sent (the kit reports delivery later).
// Main thread only.
class ChatSendHelper final
{
public:
    ChatSendHelper() = delete;

    static platform::ImMessagePtr sendTextMessageWithString(const QString &text, const QString &toUsername,
                                                            int messageType, bool requireEncryption,
                                                            const QVariantMap &ext);
    static platform::ImMessagePtr sendImageMessageWithImage(const QImage &image, const QString &toUsername,
                                                            int messageType, bool requireEncryption,
                                                            const QVariantMap &ext);
    static platform::ImMessagePtr sendVoice(const platform::ImMessageBody &voice, const QString &toUsername,
                                            int messageType, bool requireEncryption, const QVariantMap &ext);
    static platform::ImMessagePtr sendLocationLatitude(double latitude, double longitude, const QString &address,
                                                       const QString &toUsername, int messageType,
                                                       bool requireEncryption, const QVariantMap &ext);
    // The encryption flag is not applied to commands.
    static platform::ImMessagePtr sendCommand(const platform::ImMessageBody &command, const QString &toUsername,
                                              int messageType, bool requireEncryption, const QVariantMap &ext);
    static platform::ImMessagePtr sendMessage(const QString &toUsername, const platform::ImMessageBody &messageBody,
                                              int messageType, bool requireEncryption, const QVariantMap &ext);
};
