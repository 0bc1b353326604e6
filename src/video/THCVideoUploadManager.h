#pragma once

#include "platform/foundation/Error.h"

#include <QImage>
#include <QString>

#include <functional>

// Sends a recorded clip to the video file server with the signed multipart
// upload, moves the file into the short-video cache so the author's own clip
// plays without a download, and answers the stored file and group names
// (and, with a cover, the cover's address on the image server). Call from
// the main thread; exactly one handler runs, later, on the main thread.
class THCVideoUploadManager final
{
public:
    using Success = std::function<void(const QString &fileName, const QString &groupName)>;
    using SuccessWithCover =
        std::function<void(const QString &fileName, const QString &groupName, const QString &thumbnailUrl)>;
    using Failure = std::function<void(const platform::Error &error)>;
    using Progress = std::function<void(double progress)>; // accepted, never called

    static constexpr int kErrorReply = -3601; // not JSON, or a name missing
    static inline const QString kUploadAction = QStringLiteral("/FdfsHttp/fdfs_uploadFile.action");
    static inline const QString kUploadFailed = QStringLiteral("视频上传失败");

    static THCVideoUploadManager &shareManager();

    [[nodiscard]] static QString uploadUrl();
    // The address lists build for the stored clip (its videoPath).
    [[nodiscard]] static QString downloadUrl(const QString &groupName, const QString &fileName);

    static void uploadVideo2VideoServer(const QString &videoPath, Success success, Failure failure,
                                        Progress progress = {});
    // With a null cover no image is uploaded and the address is empty; a
    // failed cover upload fails the call although the clip is stored.
    static void uploadVideo2VideoServer(const QString &videoPath, const QImage &thumbnail,
                                        SuccessWithCover success, Failure failure, Progress progress = {});

private:
    THCVideoUploadManager() = default;
};
