#pragma once

#include "lessons/player/QPSessionModel.h"

#include "platform/net/HttpClient.h"
#include "ui/AppNames.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>

// Keeps resumable downloads of lesson videos for the player: one file per
// URL in Documents/"QPCache" (the folder "清空缓存" empties), fetched with a
// Range request after the bytes already there, and the list of downloads in
// "downloadDetail.data" beside them, so that a whole file is played later in
// place of the stream. Transfers run on the app's HTTP client: an answer
// that ignores the range starts the file again instead of being appended.
// Main thread only; callbacks come on the main thread.
class QPDownloadManager final : public QObject
{
    Q_OBJECT

public:
    enum State { Downloading = 0, Suspended = 1, Completed = 2, Failed = 3 };
    static inline const QString kFolderName = AppNames::kPlayerDownloadFolder;
    static inline const QString kListFileName = QStringLiteral("downloadDetail.data");

    static QPDownloadManager &sharedInstance();

    // Starts, pauses, resumes or reports (complete: state 2) the download of `url`.
    void download(const QString &url, QPSessionModel::Progress progress, QPSessionModel::State state);
    [[nodiscard]] bool isCompletion(const QString &url) const;
    [[nodiscard]] double progress(const QString &url) const;
    [[nodiscard]] qint64 fileTotalLength(const QString &url) const;
    // Pauses a running transfer, else resumes it.
    void handle(const QString &url);
    void start(const QString &url);
    void pause(const QString &url);
    [[nodiscard]] bool isFileDownloadingForUrl(const QString &url, QPSessionModel::Progress progress = {});
    [[nodiscard]] QStringList currentDownloads() const;
    void deleteFile(const QString &url);
    void deleteAllFile();

    [[nodiscard]] static QString cacheDirectory();
    // Where the download of `url` is kept (whether or not it exists yet).
    [[nodiscard]] static QString filePathForUrl(const QString &url);
    [[nodiscard]] static QString fileNameForUrl(const QString &url);
    // The task id the transfer of `url` runs under; 0 when none runs.
    [[nodiscard]] int taskIdentifier(const QString &url) const;
    // "%d 小时 ", "%d 分 ", "%d 秒" pieces of a remaining time.
    [[nodiscard]] static QString remainingText(qint64 seconds);

    // Forgets what is in memory; the next use reads the list file again
    // (a restart of the app, for tests).
    void reloadForTesting();

private:
    struct Transfer
    {
        int id = 0;
        QString url;
        platform::HttpClient::Task task;
        QPSessionModel::Progress progress;
        QPSessionModel::State state;
        QDateTime startTime;
        qint64 startBytes = 0;
        bool running = false;
    };

    QPDownloadManager() = default;
    QList<QPSessionModel> &sessionModelsArray();
    void save();
    [[nodiscard]] QPSessionModel *recordFor(const QString &url);
    [[nodiscard]] const QPSessionModel *recordFor(const QString &url) const;
    void report(Transfer &transfer, int state);
    void chunk(const QString &url, qint64 written, qint64 total);
    void finished(const QString &url, const platform::HttpResponse &response);

    QHash<QString, Transfer> m_tasks; // by URL
    std::optional<QList<QPSessionModel>> m_list;
    int m_nextTaskId = 0;
};
