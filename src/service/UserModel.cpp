/*
 * Fetches and edits user profiles over HTTP, keeping the signed-in user's record both in memory
 * and in an archive on disk, with a PNG cache for photos. Saving takes two ordered steps: a record
 * is copied over currUser(), then saveMyself() archives whatever currUser() holds. Changing a
 * photo uploads the picture first and then sends its address to the profile action. Reading a
 * photo tries the disk cache before the downloader, with file work on pool threads and results
 * handed back on the main thread.
 */
#include "service/UserModel.h"

#include "platform/foundation/Archiver.h"
#include "platform/foundation/Digest.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RecordMapper.h"
#include "platform/foundation/Sandbox.h"
#include "platform/net/ImageCache.h"
#include "service/LQHttpDownload.h"
#include "service/SessionRequest.h"
#include "service/OCServiceStatusCode.h"
#include "service/ServiceConfig.h"
#include "service/THCImageUploadManager.h"
#include "service/THCImageUploadTask.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonObject>
#include <QSaveFile>
#include <QThreadPool>
#include <QUrl>

#include <span>

namespace {

// The record is copied into the variant, so observers receive a snapshot that later changes to
// currUser() don't touch.
void postChange(const UserModel &record)
{
    platform::NotificationCenter::defaultCenter().post(UserModel::kUserInfoChangeNotification,
                                                       QVariant::fromValue(record));
}

// A status these profile calls word in their own way.
struct Refusal
{
    qint64 status;
    QString message;
    // Code handed to the caller, which is separate from the server's status: the not-logged-in
    // status, for example, is reported as -500.
    int code;
};

// The reply object on status 1; otherwise `failure` hears the layer's error,
// the call's own wording of the status, or the status's message.
std::optional<QJsonObject> accepted(const QJsonDocument &json, const std::optional<platform::Error> &error,
                                    std::span<const Refusal> refusals, const UserModel::Failure &failure)
{
    // The table is consulted only when the transfer itself worked; a status found there returns at
    // once, so `failure` is called a single time. Other statuses, 1 included, fall through to
    // acceptedReply.
    if (!error) {
        const auto status = LQHttpDownload::statusOf(json);
        for (const auto &refusal : refusals) {
            if (refusal.status != status)
                continue;
            if (failure)
                failure(platform::Error{refusal.message, refusal.code, {}});
            return std::nullopt;
        }
    }
    return LQHttpDownload::acceptedReply(json, error, failure);
}

// Shared by the cache writer, photoCachePath() and removeAllCacheImages(), which must agree on the
// folder or clearing would miss written files.
QString headPhotoFolder()
{
    return platform::Sandbox::documents() + QStringLiteral("/HeadPhoto");
}

// Selects the form field sent and the record member updated; only Head also posts the change
// notification.
enum class Photo { Head, Background };

const QString kUploadFailed = QStringLiteral("上传失败");

// Two chained requests: the upload yields an address, which user_setInfo.action then stores under
// a single field. The local record changes only after the second is accepted, so a failure at
// either stage leaves memory and archive as they were.
void changePhoto(Photo which, const QImage &image, UserModel::Success success, UserModel::Failure failure)
{
    THCImageUploadManager::uploadImages2ImageServer(
        {QVariant::fromValue(image)},
        [which, success, failure](const QStringList &images, const QStringList &) {
            // An upload can succeed with an empty list; this guard keeps first() from being called
            // on it and reports a failure instead.
            if (images.isEmpty()) {
                if (failure)
                    failure(platform::Error{kUploadFailed, -1, {}});
                return;
            }
            const auto url = images.first();
            const auto field = which == Photo::Head ? QStringLiteral("picturePath")
                                                    : QStringLiteral("backgroundPath");
            LQHttpDownload::download(
                QStringLiteral("user_setInfo.action"), {{field, url}},
                [which, url, success, failure](const QByteArray &, const QJsonDocument &json,
                                               const std::optional<platform::Error> &error) {
                    const auto reply = LQHttpDownload::acceptedReply(json, error, failure);
                    if (!reply)
                        return;
                    // The base is the archived record, not currUser(), which is overwritten as a
                    // whole below. With no archive, the base is an empty record that carries just
                    // the new address.
                    auto record = UserModel::restoreMyself().value_or(UserModel{});
                    if (which == Photo::Head)
                        record.picturePath = url;
                    else
                        record.backgroundPath = url;
                    // Must precede saveMyself(), which takes no argument and archives currUser().
                    record.copyToObject(UserModel::currUser());
                    UserModel::saveMyself();
                    if (which == Photo::Head)
                        postChange(record);
                    if (success)
                        success(record);
                });
        },
        [failure](const platform::Error &error) {
            if (!failure)
                return;
            // The upload reports "no picture gathered" as a failure of its
            // own; for a photo change that is the upload that gave no URL.
            if (error.code == THCImageUploadTask::kNothingToUploadCode)
                failure(platform::Error{kUploadFailed, -1, {}});
            else
                failure(error);
        });
}

// Runs on a pool thread. A null image writes nothing, so a failed download leaves no cache file
// behind and the next request tries again.
void writePhotoCache(const QImage &image, const QString &path)
{
    if (image.isNull())
        return;
    QDir().mkpath(headPhotoFolder());
    // QSaveFile writes to a temporary file and replaces the target on commit(), so a concurrent
    // reader doesn't meet a half-written PNG.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    if (!image.save(&file, "PNG")) {
        file.cancelWriting();
        return;
    }
    file.commit();
}

void deliverPhoto(const UserModel::ImageSuccess &success, const QImage &image)
{
    platform::dispatchMain([success, image] {
        if (success)
            success(image);
    });
}

// Goes from the caller to a pool thread for the cache lookup, to the main thread to start a
// download, and back to the pool to write the file. Both outcomes end in deliverPhoto().
void loadPhoto(const QString &storedPath, UserModel::ImageSuccess success)
{
    const auto cachePath = UserModel::photoCachePath(storedPath);
    QThreadPool::globalInstance()->start([storedPath, cachePath, success] {
        if (QFileInfo::exists(cachePath)) {
            QImage cached(cachePath);
            // A cache file that exists but can't be decoded counts as a miss; the download then
            // replaces it.
            if (!cached.isNull()) {
                deliverPhoto(success, cached);
                return;
            }
        }
        platform::dispatchMain([storedPath, cachePath, success] {
            const QUrl url(ServiceConfig::urlForAction(ServiceConfig::mainBase(), storedPath));
            // Through the shared downloader, so a photo the screens already
            // show is not fetched twice; a failed download gives a null image.
            platform::ImageCache::shared().load(
                url, nullptr, [cachePath, success](const QImage &image, const std::optional<platform::Error> &) {
                    QThreadPool::globalInstance()->start([image, cachePath, success] {
                        // Written before delivery, so a successfully cached file is already in
                        // place when `success` runs. PNG encoding stays off the main thread.
                        writePhotoCache(image, cachePath);
                        deliverPhoto(success, image);
                    });
                });
        });
    });
}

} // namespace

UserModel &UserModel::currUser()
{
    // Created empty on first use and not filled from the archive here; callers share this one
    // mutable object.
    static UserModel current;
    return current;
}

QString UserModel::archivePath()
{
    return platform::Sandbox::libraryCaches() + QStringLiteral("/user");
}

bool UserModel::saveMyself()
{
    return platform::Archiver::archive(currUser(), archivePath());
}

std::optional<UserModel> UserModel::restoreMyself()
{
    return platform::Archiver::unarchive<UserModel>(archivePath());
}

bool UserModel::isExistMyself()
{
    // Restores the whole record, so the answer is whether a profile can be read back, not merely
    // whether a file is there.
    return restoreMyself().has_value();
}

void UserModel::deleteSaveMyself()
{
    platform::Archiver::remove(archivePath());
}

QString UserModel::photoCachePath(const QString &storedPath)
{
    // Hashing turns a path with slashes into one flat file name, and a changed path gets a new
    // file, so an old photo isn't served for a new address. The two-argument arg() fills both
    // places at once, leaving any "%1" inside the folder name alone.
    return QStringLiteral("%1/%2.png").arg(headPhotoFolder(), platform::md5Hex(storedPath));
}

void UserModel::getCurrentUserInfo(Success success, Failure failure)
{
    SessionRequest::downloadAccepted(
        QStringLiteral("user_getInfo.action"), {},
        failure, [success](const QJsonObject &reply) {
            const auto record = platform::RecordMapper::fromJson<UserModel>(reply);
            // Posted even without `success`, and before currUser() is updated, so observers should
            // read the record carried by the notification.
            postChange(record);
            if (!success)
                return;
            record.copyToObject(currUser());
            // Because the old archive goes first, a failed save leaves no profile on disk rather
            // than the previous one.
            deleteSaveMyself();
            saveMyself();
            success(record);
        });
}

void UserModel::setCurrentUserInfo(const UserModel &user, Success success, Failure failure)
{
    // Tests for null, not empty: a `sign` of "" passes and is sent, while a default-constructed
    // QString stops the call.
    if (user.nick.isNull() || user.sex.isNull() || user.addressId.isNull() || user.sign.isNull()) {
        if (failure)
            failure(platform::Error{QStringLiteral("当前用户信息不能为空"), -1, {}});
        return;
    }
    const QVariantMap form{{QStringLiteral("nick"), user.nick},
                           {QStringLiteral("sex"), user.sex},
                           {QStringLiteral("addressId"), user.addressId},
                           {QStringLiteral("sign"), user.sign}};
    LQHttpDownload::download(
        QStringLiteral("user_setInfo.action"), form,
        [user, success, failure](const QByteArray &, const QJsonDocument &json,
                                 const std::optional<platform::Error> &error) {
            // A refusal of any kind must not be saved as the user's profile.
            const Refusal refusals[] = {{LQHttpDownload::kNotLoggedInStatus, QStringLiteral("账号未登录"), -500},
                                        {-1, QStringLiteral("设置用户信息失败"), -1}};
            if (!accepted(json, error, refusals, failure))
                return;
            postChange(user);
            if (!success)
                return;
            // Replaces the entire current record, not just the four fields sent. Callers should
            // pass a complete record; one with only `nick`, `sex`, `addressId` and `sign` set
            // would blank picturePath and schoolId locally.
            user.copyToObject(currUser());
            saveMyself();
            success(user);
        });
}

// The result goes to the caller alone: currUser(), the archive and the notification are left out,
// since this is someone else's profile.
void UserModel::getOtherUserInfo(const QString &userId, Success success, Failure failure)
{
    LQHttpDownload::download(
        QStringLiteral("user_getOtherInfo.action"), {{QStringLiteral("userId"), userId}},
        [success, failure](const QByteArray &, const QJsonDocument &json,
                           const std::optional<platform::Error> &error) {
            // Any refusal (an unknown user, another school) is no empty profile.
            const Refusal refusals[] = {{LQHttpDownload::kNotLoggedInStatus, QStringLiteral("账号未登录"), -500},
                                        {-5, QStringLiteral("旧密码错误"), -1},
                                        {-1, QStringLiteral("获取其他用户信息失败"), -1}};
            const auto reply = accepted(json, error, refusals, failure);
            if (reply && success)
                success(platform::RecordMapper::fromJson<UserModel>(*reply));
        });
}

void UserModel::removeAllCacheImages(std::function<void()> completion)
{
    const auto folder = headPhotoFolder();
    QThreadPool::globalInstance()->start([folder, completion] {
        // Hidden and system files are listed too; subfolders are not entered.
        const auto entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
        for (const auto &entry : entries)
            QFile::remove(entry.absoluteFilePath());
        // Runs whether or not each removal succeeded, so completion means the pass has ended. A
        // photo load running on another pool thread may add a file again meanwhile.
        platform::dispatchMain([completion] {
            if (completion)
                completion();
        });
    });
}

void UserModel::setCurrentUserHeadImage(const QImage &image, Success success, Failure failure)
{
    changePhoto(Photo::Head, image, std::move(success), std::move(failure));
}

void UserModel::setUserCurrentBackground(const QImage &image, Success success, Failure failure)
{
    changePhoto(Photo::Background, image, std::move(success), std::move(failure));
}

// The failure callback is ignored; a null image passed to `success` is the sign that no photo
// could be had.
void UserModel::getCurrentUserHeadImage(ImageSuccess success, Failure)
{
    const auto record = restoreMyself();
    loadPhoto(record ? record->picturePath : QString(), std::move(success));
}

void UserModel::getCurrentBackground(ImageSuccess success, Failure failure)
{
    const auto record = restoreMyself();
    const auto path = record ? record->backgroundPath : QString();
    // The early exit needs both a null path and a `failure` to call. Without a callback, the null
    // path goes on to loadPhoto() and the outcome arrives through `success`.
    if (path.isNull() && failure) {
        failure(platform::Error{QStringLiteral("暂时没有设置背景图片"), kNoBackgroundCode, {}});
        return;
    }
    loadPhoto(path, std::move(success));
}
