/*
 * Posts a clip as a multipart form with a time-based MD5 token, reads the stored file and group
 * names from the JSON reply, and files the clip in the local cache under the address those names
 * form. The overload with a cover runs this upload first and sends the picture to the image server
 * from its success handler, so an error in either step reaches the same failure handler. The
 * functions are static and keep no state between calls.
 */
#include "video/THCVideoUploadManager.h"

#include "platform/foundation/Digest.h"
#include "platform/net/HttpClient.h"
#include "service/ServiceConfig.h"
#include "service/THCImageUploadManager.h"
#include "video/LQSmall2BigDownloadManager.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>
#include <QVariant>

namespace {

// For a reply that arrived but cannot be used; transport errors are passed on unchanged, so the
// code tells the two apart.
platform::Error replyError(const QString &reason)
{
    return platform::Error{THCVideoUploadManager::kUploadFailed, THCVideoUploadManager::kErrorReply,
                           {{QStringLiteral("reason"), reason}}};
}

// Moves the uploaded clip into the cache under the server's name; only a
// clip that is really there is registered as the user's own, complete one.
void keepInCache(const QString &videoPath, const QString &groupName, const QString &fileName)
{
    // The cache path is derived from the download address, so the clip is found later by the same
    // address that others use to fetch it.
    const auto url = THCVideoUploadManager::downloadUrl(groupName, fileName);
    const auto target = LQSmall2BigDownloadManager::cachePath(url);
    if (target.isEmpty())
        return; // no usable name: the clip is downloaded like any other
    QDir().mkpath(LQSmall2BigDownloadManager::cacheDirectory());
    // Neither rename nor copy in QFile overwrites an existing file, so an older one has to go
    // first.
    if (QFile::exists(target))
        QFile::remove(target);
    bool moved = QFile::rename(videoPath, target);
    // The source is deleted only after the copy succeeded; if both ways fail, the clip stays at
    // videoPath and nothing is registered.
    if (!moved && QFile::copy(videoPath, target)) {
        QFile::remove(videoPath);
        moved = true;
    }
    if (moved)
        LQSmall2BigDownloadManager::sharedInstance()->addNewSessionModelWithVideoUrl(url);
}

} // namespace

THCVideoUploadManager &THCVideoUploadManager::shareManager()
{
    static THCVideoUploadManager manager;
    return manager;
}

QString THCVideoUploadManager::uploadUrl()
{
    return ServiceConfig::videoFileBase() + kUploadAction;
}

QString THCVideoUploadManager::downloadUrl(const QString &groupName, const QString &fileName)
{
    return ServiceConfig::videoFileBase() + QLatin1Char('/') + groupName + QLatin1Char('/') + fileName;
}

void THCVideoUploadManager::uploadVideo2VideoServer(const QString &videoPath, Success success, Failure failure,
                                                    Progress)
{
    // Read the clock once: the digest and the ts field must carry the same text, and a second
    // reading could fall into the next second.
    const auto ts = QString::number(QDateTime::currentSecsSinceEpoch());
    const auto token = platform::md5Hex(kUploadAction + ServiceConfig::videoSigningSalt() + ts);
    const QList<platform::HttpPart> fields{
        {QStringLiteral("ts"), ts.toUtf8(), {}, {}},
        {QStringLiteral("token"), token.toUtf8(), {}, {}},
    };
    // The part gets a fresh UUID as its file name, so two clips do not share one.
    const QList<platform::HttpFilePart> files{
        {QStringLiteral("video"), videoPath,
         QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".mp4"),
         QStringLiteral("video/mp4")},
    };
    platform::HttpClient::shared().postMultipart(
        QUrl(uploadUrl()), fields, nullptr,
        [videoPath, success, failure](const platform::HttpResponse &response) {
            if (response.error) {
                if (failure)
                    failure(*response.error);
                return;
            }
            const auto json = QJsonDocument::fromJson(response.body);
            if (!json.isObject()) {
                if (failure)
                    failure(replyError(QStringLiteral("not JSON")));
                return;
            }
            const auto fileName = json.object().value(QStringLiteral("fileName")).toString();
            const auto groupName = json.object().value(QStringLiteral("groupName")).toString();
            // Without both names the attachment would point nowhere.
            if (fileName.isEmpty() || groupName.isEmpty()) {
                if (failure)
                    failure(replyError(QStringLiteral("fileName or groupName missing")));
                return;
            }
            // Done before success runs, so the handler already finds the clip in the cache; after
            // a move, videoPath no longer holds it.
            keepInCache(videoPath, groupName, fileName);
            if (success)
                success(fileName, groupName);
        },
        {}, {}, files);
}

void THCVideoUploadManager::uploadVideo2VideoServer(const QString &videoPath, const QImage &thumbnail,
                                                    SuccessWithCover success, Failure failure, Progress progress)
{
    uploadVideo2VideoServer(
        videoPath,
        [thumbnail, success, failure](const QString &fileName, const QString &groupName) {
            // Without a cover the chain ends here as a success.
            if (thumbnail.isNull()) {
                if (success)
                    success(fileName, groupName, QString());
                return;
            }
            THCImageUploadManager::uploadImages2ImageServer(
                QVariantList{QVariant::fromValue(thumbnail)},
                [fileName, groupName, success](const QStringList &images, const QStringList &) {
                    // value(0) yields an empty string for an empty list, where indexing would be
                    // out of range.
                    if (success)
                        success(fileName, groupName, images.value(0));
                },
                failure);
        },
        failure, std::move(progress));
}
