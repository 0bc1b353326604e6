/*
 * Turns the content text of a body into words, pictures and a video, and back. Reading tries JSON
 * first, then takes one of three routes: object, older array, or plain words. Reading fills the
 * picture and thumbnail lists in step, so one index serves both. Writing knows only the object
 * form, so an older body that is read and written again comes out in the newer shape.
 */
#include "service/OCContentModel.h"

#include "service/ServiceConfig.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString kText = QStringLiteral("text");
const QString kPicUrls = QStringLiteral("pic_urls");
const QString kImage = QStringLiteral("image");
const QString kThumbnail = QStringLiteral("thumbnail_pic");
const QString kVideo = QStringLiteral("video");
const QString kUrl = QStringLiteral("url");
const QString kGroupName = QStringLiteral("groupName");
const QString kFileId = QStringLiteral("fileId");

bool isWebAddress(const QString &address)
{
    return address.startsWith(QLatin1String("http://")) || address.startsWith(QLatin1String("https://"));
}

// Thumbnails of the older array form, derived from each picture's address.
QString derivedThumbnail(const QString &address)
{
    // The suffix joins an existing query or starts one: a web address ending in "p.jpg" gains
    // "?w=200", one ending in "p.jpg?v=1" gains "&w=200".
    if (isWebAddress(address))
        return address + (address.contains(QLatin1Char('?')) ? QStringLiteral("&w=200") : QStringLiteral("?w=200"));
    const auto slash = address.lastIndexOf(QLatin1Char('/'));
    const auto folder = slash < 0 ? QString() : address.left(slash);
    const auto name = slash < 0 ? address : address.mid(slash + 1);
    // The prefix goes on the file name, not the folder: "a/b.jpg" gives "a/thumbnail_b.jpg". Both
    // values go into one arg call, so a "%2" inside the folder is not taken for a place marker.
    return QStringLiteral("%1/thumbnail_%2").arg(folder, name);
}

// Members that are not strings count as missing.
QString stringMember(const QJsonObject &object, const QString &key)
{
    const auto value = object.value(key);
    return value.isString() ? value.toString() : QString();
}

} // namespace

OCContentModel::OCContentModel(const QString &jsonString)
{
    if (jsonString.isNull())
        return;
    QJsonParseError error{};
    const auto document = QJsonDocument::fromJson(jsonString.toUtf8(), &error);
    // Words that merely look like JSON, such as "[ok]", fail to parse and are kept whole.
    if (error.error != QJsonParseError::NoError || (!document.isObject() && !document.isArray())) {
        m_text = jsonString;
        return;
    }
    if (document.isObject()) {
        const auto object = document.object();
        m_text = stringMember(object, kText);
        const auto video = object.value(kVideo);
        if (video.isObject()) {
            const auto v = video.toObject();
            LQSmallVideoModel model;
            model.url = stringMember(v, kUrl);
            model.groupName = stringMember(v, kGroupName);
            model.fileId = stringMember(v, kFileId);
            model.videoThumbnail = stringMember(v, kThumbnail);
            // The cover is held twice. jsonString() writes this copy, so changing the cover in the
            // video model alone does not alter the text sent.
            m_videoThumbnail = model.videoThumbnail;
            // Only a complete address is worth building.
            if (!model.url.isEmpty() && !model.groupName.isEmpty() && !model.fileId.isEmpty()) {
                model.videoPath = model.url.endsWith(QLatin1Char('/'))
                                      ? QStringLiteral("%1%2/%3").arg(model.url, model.groupName, model.fileId)
                                      : QStringLiteral("%1/%2/%3").arg(model.url, model.groupName, model.fileId);
            }
            // Kept even when parts of the address are missing; videoPath is then null.
            m_videoModel = model;
        }
        const auto pictures = object.value(kPicUrls);
        if (pictures.isArray()) {
            for (const auto &element : pictures.toArray()) {
                // An element that is not an object becomes an empty one here, so it has no picture
                // address and is skipped.
                const auto picture = element.toObject();
                const auto image = stringMember(picture, kImage);
                if (image.isNull())
                    continue;
                const auto thumbnail = stringMember(picture, kThumbnail);
                m_imageArray.append(image);
                // The picture stands in for a missing thumbnail, which keeps both lists the same
                // length.
                m_thumbnailArray.append(thumbnail.isNull() ? image : thumbnail);
            }
        }
        return;
    }
    const auto array = document.array();
    if (array.isEmpty())
        return;
    // The first slot belongs to the words even when it is not a string: ["hi", "p/a.jpg"] gives
    // the words "hi", the picture "p/a.jpg" and the thumbnail "p/thumbnail_a.jpg".
    m_text = array.first().isString() ? array.first().toString() : QString(QLatin1String(""));
    if (array.size() > 1) {
        for (qsizetype i = 1; i < array.size(); ++i) {
            if (!array.at(i).isString())
                continue;
            const auto address = array.at(i).toString();
            m_imageArray.append(address);
            m_thumbnailArray.append(derivedThumbnail(address));
        }
        if (m_text.isEmpty())
            m_text = QLatin1String("");
    }
}

OCContentModel OCContentModel::initWidthJsonString(const QString &jsonString)
{
    return OCContentModel(jsonString);
}

QString OCContentModel::jsonString() const
{
    // A video is not looked at here: without words or a picture beside it the result is null.
    if (m_text.isEmpty() && m_imageArray.isEmpty())
        return {};
    QJsonObject body;
    if (m_videoModel) {
        if (m_videoModel->groupName.isEmpty() || m_videoModel->fileId.isEmpty())
            return {};
        // The base comes from the configuration, not from the model's url, so a body read from one
        // server and written again points at the configured one.
        QJsonObject video{{kUrl, ServiceConfig::videoFileBase()},
                          {kGroupName, m_videoModel->groupName},
                          {kFileId, m_videoModel->fileId}};
        if (!m_videoThumbnail.isNull())
            video.insert(kThumbnail, m_videoThumbnail);
        body.insert(kVideo, video);
    } else if (!m_imageArray.isEmpty()) {
        QJsonArray pictures;
        for (qsizetype i = 0; i < m_imageArray.size(); ++i) {
            QJsonObject picture{{kImage, m_imageArray.at(i)}};
            // The setters do not keep the lists in step. A picture without a thumbnail is written
            // without that member, and reading it back uses the picture itself.
            if (i < m_thumbnailArray.size())
                picture.insert(kThumbnail, m_thumbnailArray.at(i));
            pictures.append(picture);
        }
        body.insert(kPicUrls, pictures);
    }
    if (!m_text.isNull())
        body.insert(kText, m_text);
    return QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Indented));
}
