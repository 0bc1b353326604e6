#include "feed/FeedContent.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

bool isWebAddress(const QString &path)
{
    return path.startsWith(QLatin1String("http://")) || path.startsWith(QLatin1String("https://"));
}

void decodeLegacy(const QJsonArray &array, FeedContent::LegacyThumbnails legacy, FeedContent &content)
{
    if (array.isEmpty())
        return;
    // A first entry that is not a string counts as no words; the entries after it are still read
    // as pictures.
    content.text = array.at(0).isString() ? array.at(0).toString() : QString();
    if (array.size() < 2)
        return;
    for (int i = 1; i < array.size(); ++i) {
        const QString image = array.at(i).toString();
        content.images.append(image);
        if (legacy == FeedContent::LegacyThumbnails::WidthQuery && isWebAddress(image))
            content.thumbnails.append(image + (image.contains(QLatin1Char('?')) ? QStringLiteral("&w=200")
                                                                                 : QStringLiteral("?w=200")));
        else
            content.thumbnails.append(FeedContent::prefixedThumbnail(image));
    }
    if (content.text.isEmpty())
        content.text = FeedContent::kSharedPictures;
}

void decodeObject(const QJsonObject &object, FeedContent &content)
{
    content.text = object.value(QLatin1String("text")).toString();
    const QJsonValue pictures = object.value(QLatin1String("pic_urls"));
    // A "pic_urls" that is not a list counts as absent.
    if (pictures.isArray()) {
        for (const auto &entry : pictures.toArray()) {
            const QJsonObject picture = entry.toObject();
            const QString thumbnail = picture.value(QLatin1String("thumbnail_pic")).toString();
            // With "image" present, "thumbnail_pic" is only the small version, and the image
            // stands in when that key is absent. Without "image", the thumbnail serves as both.
            if (picture.contains(QLatin1String("image"))) {
                const QString image = picture.value(QLatin1String("image")).toString();
                content.images.append(image);
                content.thumbnails.append(picture.contains(QLatin1String("thumbnail_pic")) ? thumbnail : image);
            } else {
                content.images.append(thumbnail);
                content.thumbnails.append(thumbnail);
            }
        }
        if (content.text.isEmpty() && !content.images.isEmpty())
            content.text = FeedContent::kSharedPictures;
        // A picture list, even an empty one, settles the kind of post, so a "video" beside it is
        // not read.
        return;
    }
    const QJsonValue video = object.value(QLatin1String("video"));
    if (!video.isObject())
        return;
    const QJsonObject clip = video.toObject();
    LQSmallVideoModel model;
    model.url = clip.value(QLatin1String("url")).toString();
    model.groupName = clip.value(QLatin1String("groupName")).toString();
    model.fileId = clip.value(QLatin1String("fileId")).toString();
    model.videoThumbnail = clip.value(QLatin1String("thumbnail_pic")).toString();
    // Passing the three parts in one call keeps a "%1" inside a part from being replaced as a
    // placeholder.
    model.videoPath = QStringLiteral("%1/%2/%3").arg(model.url, model.groupName, model.fileId);
    content.videoThumbnail = model.videoThumbnail;
    content.video = model;
    if (content.text.isEmpty())
        content.text = FeedContent::kSharedVideo;
}

} // namespace

QString FeedContent::prefixedThumbnail(const QString &path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const QString directory = slash < 0 ? QString() : path.left(slash);
    const QString name = slash < 0 ? path : path.mid(slash + 1);
    return QStringLiteral("%1/%2").arg(directory, QStringLiteral("thumbnail_") + name);
}

FeedContent FeedContent::decode(const QString &stored, LegacyThumbnails legacy, Fallback fallback)
{
    FeedContent content;
    QJsonParseError error{};
    // An ordinary sentence fails to parse as JSON, which is how plain-text posts reach the last
    // branch below.
    const QJsonDocument document = QJsonDocument::fromJson(stored.toUtf8(), &error);
    if (error.error == QJsonParseError::NoError && document.isArray())
        decodeLegacy(document.array(), legacy, content);
    else if (error.error == QJsonParseError::NoError && document.isObject())
        decodeObject(document.object(), content);
    else
        content.text = stored;
    const bool clipBlocks = fallback == Fallback::WithoutPicturesOrClip && content.video;
    // Reached with nothing to show by "[]", "{}" or an empty stored string.
    if (content.text.isEmpty() && content.images.isEmpty() && !clipBlocks)
        content.text = kProductName;
    return content;
}
