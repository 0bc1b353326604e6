/*
 * Uploads photos to the school server as JPEG parts of a multipart form and reports the stored
 * names. Batch and single uploads share post(), which reduces each reply to a good object or one
 * error. A batch is a chain: sendItem() prepares one photo on a pool thread, returns to the main
 * thread to post it, and the reply starts the next index until finishBatch() reports. The single
 * uploads prepare their JPEG on the calling thread.
 */
#include "service/OrbitCampusService.h"

#include "platform/foundation/Dispatch.h"
#include "platform/net/HttpClient.h"
#include "service/LQHttpDownload.h"
#include "service/OCServiceStatusCode.h"
#include "service/ServiceConfig.h"
#include "util/UIImageUtil.h"

#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThreadPool>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

using Outcome = std::function<void(std::optional<QJsonObject> good, const platform::Error &error)>;

// The common request; `done` gets the reply object when its status is 1.
void post(const QByteArray &jpeg, const QString &fileName, Outcome done)
{
    const QUrl url(ServiceConfig::urlForAction(ServiceConfig::mainBase(), QStringLiteral("file_uploadImage.action")));
    // Only the file part carries the caller's file name; the "imageFileName" field is "image.jpg"
    // for every upload.
    const QList<platform::HttpPart> parts{
        {QStringLiteral("imageFileName"), QByteArrayLiteral("image.jpg"), {}, {}},
        {QStringLiteral("image"), jpeg, fileName, QStringLiteral("image/jpeg")},
    };
    // Each path through the reply calls `done` exactly once. The batch relies on this: a path
    // without the call would stop the chain, and a second call would send items twice.
    platform::HttpClient::shared().postMultipart(
        url, parts, &platform::HttpClient::shared(), [done](const platform::HttpResponse &response) {
            if (response.error) {
                done(std::nullopt, *response.error);
                return;
            }
            const auto json = QJsonDocument::fromJson(response.body);
            // A body that is not JSON becomes -10001. JSON without a status gives 0, which is not
            // 1 and so fails as well.
            const auto status = json.isNull() ? qint64(OCServiceStatusCode::kNoDataStatus)
                                              : LQHttpDownload::statusOf(json);
            if (status != 1) {
                done(std::nullopt, OCServiceStatusCode::errorWithCode(status));
                return;
            }
            // Status 1 can only come from a JSON object, so object() is the real reply here.
            done(json.object(), {});
        });
}

// State of one running batch, kept alive by the shared pointer that each pending step captures.
// The pool job works on its own copy of the item and leaves these lists alone, so they need no
// lock.
struct Batch
{
    QVariantList assets;
    QStringList fileNames;
    // Same length and order as fileNames. Failed items leave no gap, so an index here need not
    // match the one in assets.
    QStringList thumbnailNames;
    QVariantList failed;
    OrbitCampusService::BatchSuccess success;
    OrbitCampusService::Failure failure;
};

// Both blocks may run, success first. With 11 items and one failure among the nine sent, success
// gets 8 names, then failure gets 3 items: the failed one and the two past the limit.
void finishBatch(const std::shared_ptr<Batch> &batch)
{
    if (!batch->fileNames.isEmpty() && batch->success)
        batch->success(batch->fileNames, batch->thumbnailNames);
    if (batch->fileNames.size() < batch->assets.size() && batch->failure) {
        batch->failure(platform::Error{QStringLiteral("部分图片未上传成功"), OCServiceStatusCode::kNoDataStatus,
                                       {{OrbitCampusService::kFailedToUploadKey, batch->failed}}});
    }
}

void sendItem(const std::shared_ptr<Batch> &batch, int index)
{
    // For 12 items this is 9, so index 9 ends the chain and items 9 to 11 join the failed ones.
    const int sendable = std::min<int>(int(batch->assets.size()), OrbitCampusService::kMaxBatch);
    if (index >= sendable) {
        // Items past the ninth are never sent; they are reported as not stored.
        for (int i = sendable; i < batch->assets.size(); ++i)
            batch->failed.append(batch->assets.at(i));
        finishBatch(batch);
        return;
    }
    const auto item = batch->assets.at(index);
    // Decoding and encoding are slow, so they run off the main thread. The next photo is not
    // started before this one is settled, which leaves one photo in work at a time.
    QThreadPool::globalInstance()->start([batch, index, item] {
        QByteArray jpeg;
        // An item that is not a path string leaves the JPEG empty and is counted as failed without
        // a request.
        if (item.typeId() == QMetaType::QString) {
            const auto thumbnail = OrbitCampusService::thumbnailForAsset(item.toString(), 1080);
            jpeg = UIImageUtil::jpegData(UIImageUtil::imageByScalingProportionallyToSize(thumbnail, QSizeF(1024, 1024)),
                              OrbitCampusService::kBatchJpegQuality);
        }
        platform::dispatchMain([batch, index, item, jpeg] {
            if (jpeg.isEmpty()) {
                batch->failed.append(item);
                sendItem(batch, index + 1);
                return;
            }
            post(jpeg, QStringLiteral("image.jpg"),
                 [batch, index, item](std::optional<QJsonObject> good, const platform::Error &) {
                     if (good) {
                         batch->fileNames.append(good->value(QStringLiteral("fileName")).toString());
                         // A reply without this name still appends an empty string, which keeps
                         // the two name lists aligned.
                         batch->thumbnailNames.append(good->value(QStringLiteral("thumbnailFileName")).toString());
                     } else {
                         // The cause of a single failure is dropped; the closing error carries
                         // only the items.
                         batch->failed.append(item);
                     }
                     sendItem(batch, index + 1);
                 });
        });
    });
}

void uploadSingle(const QByteArray &jpeg, const QString &fileName, OrbitCampusService::Success success,
                  OrbitCampusService::Failure failure)
{
    if (jpeg.isEmpty()) {
        // Reports the same error as a reply that is not JSON, and does so before returning.
        if (failure)
            failure(OCServiceStatusCode::errorWithCode(OCServiceStatusCode::kNoDataStatus));
        return;
    }
    post(jpeg, fileName, [success, failure](std::optional<QJsonObject> good, const platform::Error &error) {
        if (good) {
            if (success)
                success(good->value(QStringLiteral("fileName")).toString());
        } else if (failure) {
            failure(error);
        }
    });
}

} // namespace

void OrbitCampusService::uploadImages(const QVariantList &assets, BatchSuccess success, Failure failure)
{
    if (assets.isEmpty()) {
        // This code, -100010, differs from the -10001 of a partly failed batch, so a caller can
        // tell the two apart.
        if (failure)
            failure(platform::Error{QStringLiteral("没有要上传的图片"), -100010, {}});
        return;
    }
    auto batch = std::make_shared<Batch>();
    batch->assets = assets;
    batch->success = std::move(success);
    batch->failure = std::move(failure);
    sendItem(batch, 0);
}

void OrbitCampusService::uploadImage(const QImage &image, Success success, Failure failure)
{
    QImage resized;
    if (!image.isNull()) {
        resized = UIImageUtil::resizedImageWithContentMode(image, int(UIImageUtil::ContentMode::AspectFit),
                                                           QSizeF(750, 750),
                                                           UIImageUtil::InterpolationQuality::Medium);
    }
    uploadSingle(UIImageUtil::jpegData(resized, 80), QStringLiteral("zirov.jpg"), std::move(success), std::move(failure));
}

void OrbitCampusService::uploadImageScaleSize(const QImage &image, const QSize &, Success success,
                                              Failure failure)
{
    // There is no resize step here, and a new UUID gives each upload its own file name.
    uploadSingle(UIImageUtil::jpegData(image, 85), QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".jpg"),
                 std::move(success), std::move(failure));
}

QImage OrbitCampusService::thumbnailForAsset(const QString &path, int maxPixelSize)
{
    if (maxPixelSize <= 0)
        return {};
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const auto shown = UIImageUtil::fileDisplaySize(path);
    if (!shown.isValid())
        return {};
    // The four orientations that swap width and height all contain the Rotate90 bit, so this one
    // test also catches Rotate270 and the mirrored quarter turns.
    const bool sideways = reader.transformation() & QImageIOHandler::TransformationRotate90;
    // Decoded straight at the thumbnail size: never the full photo in memory.
    const double scale = std::min(1.0, double(maxPixelSize) / double(std::max(shown.width(), shown.height())));
    // With a limit of 1080, 4000x3000 gives a scale of 0.27 and 1080x810. Smaller photos are not
    // enlarged. The lower bound of 1 matters for thin strips: 5000x2 would otherwise round to a
    // height of 0.
    const QSize size(std::max(1, int(std::lround(shown.width() * scale))),
                     std::max(1, int(std::lround(shown.height() * scale))));
    // The reader scales before it rotates, so a sideways photo needs its size in stored order:
    // 810x1080 as shown is requested as 1080x810.
    if (size != shown)
        reader.setScaledSize(sideways ? size.transposed() : size);
    return reader.read();
}
