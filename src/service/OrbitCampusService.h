#pragma once

#include "platform/foundation/Error.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

// Photos stored as files of the school server ("file_uploadImage.action"),
// outside the request layer. Blocks run on the main thread; either may be empty.
class OrbitCampusService final
{
public:
    OrbitCampusService() = delete;

    using BatchSuccess = std::function<void(const QStringList &fileNames, const QStringList &thumbnailFileNames)>;
    using Success = std::function<void(const QString &fileName)>;
    using Failure = std::function<void(const platform::Error &error)>;

    // Photo files (photo-library assets, given by path), at most nine sent,
    // one request at a time. Ends with success(names of the stored ones) when
    // any was stored, then failure("部分图片未上传成功", -10001, userInfo
    // "FailedToUpload" = the items not stored, beyond the ninth included)
    // when any was not. An empty list fails at once, before returning.
    static void uploadImages(const QVariantList &assets, BatchSuccess success, Failure failure);

    static void uploadImage(const QImage &image, Success success, Failure failure);
    static void uploadImageScaleSize(const QImage &image, const QSize &scaleSize, Success success,
                                     Failure failure);

    // Upright, no side above maxPixelSize; null when the file cannot be read.
    [[nodiscard]] static QImage thumbnailForAsset(const QString &path, int maxPixelSize);

    static constexpr int kMaxBatch = 9;
    static constexpr int kBatchJpegQuality = 10;
    static inline const QString kFailedToUploadKey = QStringLiteral("FailedToUpload");
};
