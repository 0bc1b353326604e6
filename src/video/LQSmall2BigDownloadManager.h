#pragma once

#include "video/LQSmall2BigSessionModel.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class LQSmall2BigDownloadTask;

// Told after every piece a download stores, on the main thread.
class LQSmall2BigDownloadDelegate
{
public:
    virtual ~LQSmall2BigDownloadDelegate() = default;
    virtual void downloadResponse(const std::shared_ptr<LQSmall2BigSessionModel> &sessionModel) = 0;
};

// The short-video cache: every clip the app has shown or uploaded is a file in
// Caches/"LQSmall2BigCache", named by the last component of its download URL
// (reduced to a safe name). Missing files are fetched from the configured
// video file server with a signed, resumable request; what is known of each
// clip (URL, name, expected length) is archived in "downloadDetail.data".
// Everything, the download callbacks included, runs on the main thread.
class LQSmall2BigDownloadManager final : public QObject
{
    Q_OBJECT

public:
    using SessionModel = std::shared_ptr<LQSmall2BigSessionModel>;
    using ProgressBlock = LQSmall2BigSessionModel::ProgressBlock;
    using StateBlock = LQSmall2BigSessionModel::StateBlock;

    enum State { Downloading = 0, Paused = 1, Complete = 2, Failed = 3 };

    static inline const QString kArchiveName = QStringLiteral("downloadDetail.data");

    static LQSmall2BigDownloadManager *sharedInstance();

    // The folder, and the file a URL is cached in: empty when the URL's name
    // cannot be a cache file (nothing is then downloaded, played or moved).
    [[nodiscard]] static QString cacheDirectory();
    [[nodiscard]] static QString cacheFileName(const QString &url);
    [[nodiscard]] static QString cachePath(const QString &url);
    // Only clips of the configured video file server are downloaded.
    [[nodiscard]] static bool isVideoServerUrl(const QString &url);
    // MD5 hex of fileId + salt + ts, as the server checks it.
    [[nodiscard]] static QString token(const QString &fileId, const QString &ts);

    void setDelegate(LQSmall2BigDownloadDelegate *delegate) { m_delegate = delegate; }
    [[nodiscard]] LQSmall2BigDownloadDelegate *delegate() const { return m_delegate; }

    // Starts, pauses or resumes the download of a clip, or reports at once
    // that it is complete (state 2, no request). A URL that is not the video
    // server's, or has no usable name, reports 3 at once.
    void download(const QString &url, const QString &fileId, ProgressBlock progress, StateBlock state);
    [[nodiscard]] bool isCompletion(const QString &url);
    // An upload of the user's own: complete from now on. Call after the file
    // is in place; its size becomes the expected length, so the clip stays
    // complete after a relaunch too.
    void addNewSessionModelWithVideoUrl(const QString &url);

    [[nodiscard]] static int getNumOfFileInCachePath(const QString &path);
    // Cancels every download and removes the folder, archive included.
    void deleteVideoCache() { deleteAllFile(); }
    void deleteAllFile();
    void deleteFile(const QString &url);

    void handle(const QString &url);
    void start(const QString &url);
    void pause(const QString &url);

    [[nodiscard]] qint64 fileTotalLength(const QString &url);
    [[nodiscard]] bool isSelfVideoOrNot(const QString &url);
    [[nodiscard]] double progress(const QString &url);
    [[nodiscard]] bool isFileDownloadingForUrl(const QString &url, ProgressBlock progress = {});
    [[nodiscard]] QStringList currentDownloads() const;
    [[nodiscard]] SessionModel sessionModelForUrl(const QString &url);

    [[nodiscard]] QList<SessionModel> sessionModelsArray();
    [[nodiscard]] QList<SessionModel> downloadedArray();
    [[nodiscard]] QList<SessionModel> downloadingArray();
    [[nodiscard]] bool hasTask(const QString &url) const;

private:
    explicit LQSmall2BigDownloadManager(QObject *parent = nullptr);
    ~LQSmall2BigDownloadManager() override;

    void loadIfNeeded();
    void save();
    void send(LQSmall2BigDownloadTask *task);
    void replyReceived(LQSmall2BigDownloadTask *task, qint64 total);
    void dataReceived(LQSmall2BigDownloadTask *task);
    void completed(LQSmall2BigDownloadTask *task, int httpStatus, int errorCode, bool failed);
    void forget(LQSmall2BigDownloadTask *task);
    [[nodiscard]] LQSmall2BigDownloadTask *taskFor(const QString &url) const;
    // The URL's one record; one made now is listed as downloading, and
    // `created` (when given) says whether it was made now.
    [[nodiscard]] SessionModel sessionModelMadeForUrl(const QString &url, bool *created);

    LQSmall2BigDownloadDelegate *m_delegate = nullptr;
    QHash<QString, LQSmall2BigDownloadTask *> m_tasks;     // by cache file name
    QHash<QString, SessionModel> m_sessionModels;          // by task id text
    QList<SessionModel> m_sessionModelsArray;
    QList<SessionModel> m_downloadedArray;
    QList<SessionModel> m_downloadingArray;
    bool m_loaded = false;
    quint32 m_nextTaskId = 0;
};
