#pragma once

#include "video/LQSmallVideoPlayOperation.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

// Silent looping pictures for list rows, headers and the composer preview:
// one decoding per local file path, at most maxConcurrentOperationCount at
// once (the rest wait in start order). Starts and stops on the main thread;
// pictures and stop calls arrive there too.
class LQSmallVideoPlayManager final : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMaxConcurrentOperationCount = 10;

    static LQSmallVideoPlayManager *sharedInstance();

    // Starts decoding `path`; a decoding already running for it is stopped first.
    LQSmallVideoPlayOperation *startWithLocalPath(const QString &path, LQSmallVideoPlayOperation::VideoBlock block);
    LQSmallVideoPlayOperation *checkVideoPath(const QString &path, LQSmallVideoPlayOperation::VideoBlock block);
    // The handler run when the decoding of `path` reaches the end of the clip.
    void reloadVideo(LQSmallVideoPlayOperation::StopBlock stop, const QString &path);
    void cancelVideo(const QString &path);
    void cancelAllVideo();

    [[nodiscard]] bool isDecoding(const QString &path) const { return m_videoDecode.contains(path); }
    [[nodiscard]] int runningCount() const { return m_running.size(); }
    [[nodiscard]] int waitingCount() const { return m_waiting.size(); }
    [[nodiscard]] LQSmallVideoPlayOperation *operationFor(const QString &path) const { return m_videoDecode.value(path).data(); }

private:
    explicit LQSmallVideoPlayManager(QObject *parent = nullptr);
    void startNext();
    void ended(LQSmallVideoPlayOperation *operation);

    QHash<QString, QPointer<LQSmallVideoPlayOperation>> m_videoDecode;
    QList<QPointer<LQSmallVideoPlayOperation>> m_waiting;
    QList<QPointer<LQSmallVideoPlayOperation>> m_running;
};
