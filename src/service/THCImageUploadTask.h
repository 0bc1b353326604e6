#pragma once

#include "service/THCImageUploadManager.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QSize>

// One batch of THCImageUploadManager: prepares and uploads its pictures
// strictly one after the other and deletes itself when the batch ends.
class THCImageUploadTask final : public QObject
{
    Q_OBJECT

public:
    explicit THCImageUploadTask(QObject *parent = nullptr);

    // The failure of a batch that had no usable picture, so nothing was uploaded.
    static constexpr int kNothingToUploadCode = -100010;

    void setIsUploadToImageServer(bool value) { m_isUploadToImageServer = value; }
    void setUploadImageArray(const QVariantList &images) { m_uploadImageArray = images; }
    void setWatermaskOption(const std::optional<QVariantMap> &option) { m_watermaskOption = option; }
    void setUploadSuccessCallBack(THCImageUploadManager::Success block) { m_success = std::move(block); }
    void setUploadFailureCallBack(THCImageUploadManager::Failure block) { m_failure = std::move(block); }
    void setUploadProgressCallBack(THCImageUploadManager::Progress block) { m_progress = std::move(block); }

    void startUploadOperation();

    // Preparation, callable from any thread. Empty data: the picture cannot be read.
    [[nodiscard]] static QByteArray imageDataForAsset(const QString &path, bool watermark);
    [[nodiscard]] static QByteArray imageDataForUIImage(const QImage &image, bool watermark);
    // The size rule on the picture as shown: tall pictures (h/w >= 1.68) 720
    // wide at most, others within 850 x 850.
    [[nodiscard]] static QSize targetSizeFor(const QSize &shown);
    [[nodiscard]] static QImage addOrbitCampusWatermask(const QImage &image);
    [[nodiscard]] static QImage watermarkIcon();

    static constexpr int kJpegQuality = 80;

private:
    [[nodiscard]] qint64 nextSubTaskIndex();
    void step();
    void send(qint64 index, const QByteArray &data);
    void sendToImageServer(qint64 index, const QByteArray &data);
    void sendToSchoolServer(qint64 index, const QByteArray &data);
    void reportProgress(qint64 index, qint64 done, qint64 total);
    void succeedPicture(const QString &image, const QString &thumbnail);
    void fail(const platform::Error &error);
    void end();

    bool m_isUploadToImageServer = true;
    QVariantList m_uploadImageArray;
    std::optional<QVariantMap> m_watermaskOption;
    THCImageUploadManager::Success m_success;
    THCImageUploadManager::Failure m_failure;
    THCImageUploadManager::Progress m_progress;
    QStringList m_retImagePathArray;
    QStringList m_retThumbnailPathArray;
    qint64 m_currentIndex = -1;
    double m_uploadProgress = 0;
    double m_uploadProgressSingle = 0;
    QDateTime m_startTime;
    QDateTime m_endTime;
};
