/*
 * Turns the chat's input into outgoing messages. Each public sender wraps what it is given in a
 * message body and passes it, through sendMessage or directly, to the local send function. That
 * function creates the message, sets its flag, type and ext, and gives it to the kit. What the
 * kit's call returns goes straight back to the caller, and nothing is kept here between calls.
 */
#include "chat/ChatSendHelper.h"

#include "chat/Emoji.h"

#include "platform/kits/im/ImKit.h"

using platform::ImMessageBody;

namespace {

const QString kImageDisplayName = QStringLiteral("image.jpg");

platform::ImMessageType messageTypeOf(int value)
{
    // 1 gives GroupChat and 2 gives ChatRoom; any other value, 0 and negative numbers included,
    // falls back to Chat rather than being refused.
    return value == 1 ? platform::ImMessageType::GroupChat
                      : value == 2 ? platform::ImMessageType::ChatRoom : platform::ImMessageType::Chat;
}

platform::ImMessagePtr send(const QString &toUsername, const ImMessageBody &body, int messageType,
                            std::optional<bool> requireEncryption, const QVariantMap &ext)
{
    // An empty requireEncryption leaves isEncrypted as the constructor set it, while true or false
    // overwrites it. sendCommand relies on that difference.
    auto message = std::make_shared<platform::ImMessage>(toUsername, body, messageTypeOf(messageType));
    if (requireEncryption)
        message->isEncrypted = *requireEncryption;
    message->messageType = messageTypeOf(messageType);
    message->ext = ext;
    return platform::ImKit::shared().asyncSendMessage(message);
}

} // namespace

platform::ImMessagePtr ChatSendHelper::sendTextMessageWithString(const QString &text, const QString &toUsername,
                                                                 int messageType, bool requireEncryption,
                                                                 const QVariantMap &ext)
{
    const auto body = ImMessageBody::textBody(ConvertToCommonEmoticonsHelper::convertToCommonEmoticons(text));
    return sendMessage(toUsername, body, messageType, requireEncryption, ext);
}

platform::ImMessagePtr ChatSendHelper::sendImageMessageWithImage(const QImage &image, const QString &toUsername,
                                                                 int messageType, bool requireEncryption,
                                                                 const QVariantMap &ext)
{
    // The default-built options supply the quality, 0.6, so changing the default in
    // ChatImageOptions changes what is sent here.
    const ChatImageOptions options;
    const auto body = ImMessageBody::imageBody(image, kImageDisplayName, options.compressionQuality);
    return sendMessage(toUsername, body, messageType, requireEncryption, ext);
}

platform::ImMessagePtr ChatSendHelper::sendVoice(const ImMessageBody &voice, const QString &toUsername,
                                                 int messageType, bool requireEncryption, const QVariantMap &ext)
{
    return sendMessage(toUsername, voice, messageType, requireEncryption, ext);
}

platform::ImMessagePtr ChatSendHelper::sendLocationLatitude(double latitude, double longitude, const QString &address,
                                                            const QString &toUsername, int messageType,
                                                            bool requireEncryption, const QVariantMap &ext)
{
    return sendMessage(toUsername, ImMessageBody::locationBody(latitude, longitude, address), messageType,
                       requireEncryption, ext);
}

platform::ImMessagePtr ChatSendHelper::sendCommand(const ImMessageBody &command, const QString &toUsername,
                                                   int messageType, bool, const QVariantMap &ext)
{
    // Calls send directly because sendMessage takes a plain bool, which would always fill the
    // optional.
    return send(toUsername, command, messageType, std::nullopt, ext);
}

platform::ImMessagePtr ChatSendHelper::sendMessage(const QString &toUsername, const ImMessageBody &messageBody,
                                                   int messageType, bool requireEncryption, const QVariantMap &ext)
{
    // The bool becomes a filled optional here, so false is written to the message just as true is.
    return send(toUsername, messageBody, messageType, requireEncryption, ext);
}
