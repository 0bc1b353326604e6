/*
 * Queues silent decodings, one per path, and runs up to ten at a time. A start registers the
 * operation by path, appends it to the waiting list and calls startNext, which moves operations to
 * the running list while slots are free. An operation leaves either through cancelVideo, which
 * silences it, or through ended, which its completion block calls.
 */
#include "video/LQSmallVideoPlayManager.h"

LQSmallVideoPlayManager *LQSmallVideoPlayManager::sharedInstance()
{
    static LQSmallVideoPlayManager *instance = new LQSmallVideoPlayManager;
    return instance;
}

LQSmallVideoPlayManager::LQSmallVideoPlayManager(QObject *parent)
    : QObject(parent)
{
}

LQSmallVideoPlayOperation *LQSmallVideoPlayManager::startWithLocalPath(const QString &path,
                                                                       LQSmallVideoPlayOperation::VideoBlock block)
{
    return checkVideoPath(path, std::move(block));
}

LQSmallVideoPlayOperation *LQSmallVideoPlayManager::checkVideoPath(const QString &path,
                                                                   LQSmallVideoPlayOperation::VideoBlock block)
{
    // Two operations under one path would overwrite each other's entry in the map.
    cancelVideo(path);
    auto *operation = new LQSmallVideoPlayOperation(path, this);
    operation->setVideoBlock(std::move(block));
    QPointer<LQSmallVideoPlayOperation> guard(operation);
    operation->setCompletionBlock([this, guard] {
        if (guard)
            ended(guard);
    });
    // Registered before startNext, because an operation without a picture handler finishes inside
    // that call, and ended must find it in the map.
    m_videoDecode.insert(path, operation);
    m_waiting.append(operation);
    startNext();
    return operation;
}

void LQSmallVideoPlayManager::reloadVideo(LQSmallVideoPlayOperation::StopBlock stop, const QString &path)
{
    if (auto *operation = m_videoDecode.value(path).data())
        operation->setStopBlock(std::move(stop));
}

// Drops the operation from the map and both lists, then hands its slot to the next one waiting. An
// unknown path does nothing.
void LQSmallVideoPlayManager::cancelVideo(const QString &path)
{
    auto *operation = m_videoDecode.value(path).data();
    if (!operation || operation->isCancelled())
        return;
    operation->cancel();
    m_videoDecode.remove(path);
    m_waiting.removeAll(operation);
    m_running.removeAll(operation);
    operation->deleteLater();
    startNext();
}

void LQSmallVideoPlayManager::cancelAllVideo()
{
    // A copy of the keys, since cancelVideo changes the map during the loop. Each cancel may start
    // a waiting operation, which the loop cancels in its turn.
    const auto paths = m_videoDecode.keys();
    for (const auto &path : paths)
        cancelVideo(path);
    m_videoDecode.clear();
    for (const auto &operation : std::exchange(m_waiting, {})) {
        if (operation) {
            operation->cancel();
            operation->deleteLater();
        }
    }
}

void LQSmallVideoPlayManager::ended(LQSmallVideoPlayOperation *operation)
{
    // The entry goes only if it still names this operation; a newer decoding of the same path
    // keeps its own.
    if (m_videoDecode.value(operation->path()) == operation)
        m_videoDecode.remove(operation->path());
    m_running.removeAll(operation);
    m_waiting.removeAll(operation);
    // Deferred because the operation's finish() is still running and reads its path for the stop
    // handler afterwards.
    operation->deleteLater();
    // The stop handler runs after this (and may start the path again).
    QMetaObject::invokeMethod(this, [this] { startNext(); }, Qt::QueuedConnection);
}

// Destroyed operations are dropped first so that they hold no slot. With 12 clips requested, 10
// run and 2 wait until a slot frees.
void LQSmallVideoPlayManager::startNext()
{
    m_running.removeAll(nullptr);
    m_waiting.removeAll(nullptr);
    while (m_running.size() < kMaxConcurrentOperationCount && !m_waiting.isEmpty()) {
        auto operation = m_waiting.takeFirst();
        // Listed as running before the task starts, as the task may end at once and ended then has
        // to remove it.
        m_running.append(operation);
        operation->videoPlayTask();
    }
}
