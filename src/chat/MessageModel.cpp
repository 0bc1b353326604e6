#include "chat/MessageModel.h"

#include "chat/Emoji.h"

#include "platform/foundation/Dispatch.h"
#include "platform/kits/im/ImKit.h"
#include "platform/map/MapTypes.h"

#include <QPointer>
#include <QThread>
#include <QCoreApplication>

using platform::ImBodyType;

namespace {

const QString kIsPlayedKey = QStringLiteral("isPlayed");

QUrl remoteUrl(const QString &path)
{
    return path.isEmpty() ? QUrl() : QUrl(path);
}

QImage pictureAt(const QString &path)
{
    return path.isEmpty() ? QImage() : QImage(path);
}

// The kit's store is written on the main thread.
void storeExt(const platform::ImMessagePtr &message)
{
    auto write = [message] { (void)platform::ImKit::shared().updateMessageExtToDB(message); };
    if (QThread::currentThread() == QCoreApplication::instance()->thread())
        write();
    else
        platform::dispatchMain(std::move(write));
}

} // namespace

MessageModelPtr MessageModelManager::modelWithMessage(const platform::ImMessagePtr &message)
{
    return modelWithMessage(message, platform::ImKit::shared().loginInfo().value(QStringLiteral("username")).toString());
}

MessageModelPtr MessageModelManager::modelWithMessage(const platform::ImMessagePtr &message,
                                                      const QString &signedInName)
{
    auto model = std::make_shared<MessageModel>();
    if (!message)
        return model;
    const auto *body = message->firstBody();
    const QString sender = message->messageType != platform::ImMessageType::Chat ? message->groupSenderName
                                                                                  : message->from;
    model->isSender = !signedInName.isEmpty() && signedInName == sender;
    model->isRead = message->isRead;
    model->message = message;
    model->isPlaying = false;
    model->messageType = int(message->messageType);
    model->username = sender;
    if (!body)
        return model;
    model->messageBody = *body;
    model->type = int(body->type);
    switch (body->type) {
    case ImBodyType::Text:
        model->content = ConvertToCommonEmoticonsHelper::convertToSystemEmoticons(body->text);
        break;
    case ImBodyType::Image:
        model->thumbnailSize = body->thumbnailSize.isValid() ? QSizeF(body->thumbnailSize) : QSizeF(body->size);
        model->size = QSizeF(body->size);
        model->localPath = body->localPath;
        model->thumbnailImage = pictureAt(body->thumbnailLocalPath);
        if (model->thumbnailImage.isNull() && body->pendingImage)
            model->thumbnailImage = *body->pendingImage; // a picture just sent, not yet written by the kit
        if (model->thumbnailSize.isEmpty())
            model->thumbnailSize = QSizeF(model->thumbnailImage.size());
        model->thumbnailRemoteURL = remoteUrl(body->thumbnailRemotePath);
        if (model->isSender)
            model->image = model->thumbnailImage;
        else
            model->imageRemoteURL = remoteUrl(body->remotePath);
        break;
    case ImBodyType::Video:
    case ImBodyType::File:
        // Kinds this app never sends have no cell of their own: a text row says what came.
        model->type = int(ImBodyType::Text);
        model->content = body->type == ImBodyType::Video ? MessageModel::kVideoText : MessageModel::kFileText;
        break;
    case ImBodyType::Location: {
        // A peer writes these: an address cut to what a row shows, a point only when on the globe.
        model->address = body->address;
        if (model->address.size() > MessageModel::kMaxAddressLength) {
            int end = MessageModel::kMaxAddressLength;
            if (model->address.at(end - 1).isHighSurrogate())
                --end;
            model->address.truncate(end);
        }
        const platform::Coordinate point{body->latitude, body->longitude};
        model->hasLocation = point.isValid();
        model->latitude = model->hasLocation ? point.latitude : 0;
        model->longitude = model->hasLocation ? point.longitude : 0;
        break;
    }
    case ImBodyType::Voice:
        // The sender writes the length: never longer than a voice message can be, nor negative.
        model->time = qBound(0, body->duration, MessageModel::kLongestVoiceSeconds);
        if (!message->ext.isEmpty()) {
            model->isPlayed = message->ext.value(kIsPlayedKey).toBool();
        } else {
            message->ext = {{kIsPlayedKey, false}};
            storeExt(message);
        }
        model->localPath = body->localPath;
        model->remotePath = body->remotePath;
        break;
    case ImBodyType::Command:
        model->content = body->action;
        model->params = body->params;
        break;
    }
    return model;
}
