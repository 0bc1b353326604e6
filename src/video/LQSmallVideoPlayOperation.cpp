/*
 * Plays one local file muted through a media player and hands each picture to the video block. The
 * operation ends once: finish() reports completion and then perhaps the stop handler, while
 * cancel() drops all handlers and reports nothing. Handlers have to be set before videoPlayTask,
 * which without a video block finishes immediately.
 */
#include "video/LQSmallVideoPlayOperation.h"

#include "platform/media/MediaPlayer.h"

#include <QUrl>

LQSmallVideoPlayOperation::LQSmallVideoPlayOperation(const QString &path, QObject *parent)
    : QObject(parent)
    , m_path(path)
{
}

LQSmallVideoPlayOperation::~LQSmallVideoPlayOperation() = default;

void LQSmallVideoPlayOperation::videoPlayTask()
{
    // An operation makes a single pass; looping needs a new operation.
    if (m_cancelled || m_finished || m_player)
        return;
    if (!m_videoBlock) {
        finish();
        return;
    }
    m_player = new platform::MediaPlayer(this);
    m_player->setMuted(true);
    connect(m_player, &platform::MediaPlayer::frameChanged, this, [this](const QImage &frame) {
        if (m_cancelled || !m_videoBlock)
            return;
        ++m_frames;
        // A copy: a handler may keep the picture while the next one is decoded.
        const auto block = m_videoBlock;
        // The handler may cancel this operation, which empties m_videoBlock; the local copy keeps
        // the function alive until it returns.
        block(frame, m_path);
    });
    // The end of the clip and an error take the same way out; m_frames tells them apart where it
    // matters.
    connect(m_player, &platform::MediaPlayer::finished, this, &LQSmallVideoPlayOperation::finish);
    connect(m_player, &platform::MediaPlayer::errorOccurred, this, &LQSmallVideoPlayOperation::finish);
    m_player->setSource(QUrl::fromLocalFile(m_path));
    m_player->play();
}

void LQSmallVideoPlayOperation::cancel()
{
    if (m_cancelled)
        return;
    m_cancelled = true;
    m_videoBlock = {};
    m_stopBlock = {};
    // The manager tidies its own lists on a cancel, so it must not be called back through ended.
    m_completion = {};
    if (m_player) {
        // Disconnected first, so that no signal arrives before the deferred deletion.
        m_player->disconnect(this);
        m_player->deleteLater(); // stops its workers
        m_player = nullptr;
    }
}

void LQSmallVideoPlayOperation::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    if (m_player) {
        m_player->disconnect(this);
        m_player->deleteLater();
        m_player = nullptr;
    }
    // Taken out of the member before the call, so it runs once. Completion goes first: the manager
    // has then released the path when the stop handler starts it again.
    const auto completion = std::exchange(m_completion, {});
    // A pass that showed nothing is not started again: an unreadable file
    // would otherwise restart at once, without end.
    const auto stop = m_frames > 0 && !m_cancelled ? std::exchange(m_stopBlock, {}) : StopBlock();
    if (completion)
        completion();
    if (stop)
        stop(m_path);
}
