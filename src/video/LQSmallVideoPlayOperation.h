#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace platform {
class MediaPlayer;
} // namespace platform

// One silent pass over a local clip: the media engine decodes it on its worker
// threads and each picture reaches `videoBlock` on the main thread at the
// pace of the track. Made and run by LQSmallVideoPlayManager.
class LQSmallVideoPlayOperation final : public QObject
{
    Q_OBJECT

public:
    using VideoBlock = std::function<void(const QImage &image, const QString &path)>;
    using StopBlock = std::function<void(const QString &path)>;

    explicit LQSmallVideoPlayOperation(const QString &path, QObject *parent = nullptr);
    ~LQSmallVideoPlayOperation() override;

    [[nodiscard]] QString path() const { return m_path; }
    void setVideoBlock(VideoBlock block) { m_videoBlock = std::move(block); }
    [[nodiscard]] bool hasVideoBlock() const { return bool(m_videoBlock); }
    void setStopBlock(StopBlock block) { m_stopBlock = std::move(block); }
    void setCompletionBlock(std::function<void()> block) { m_completion = std::move(block); }

    // Starts decoding (the manager does, when a slot is free).
    void videoPlayTask();
    // Ends without a stop call: no further picture reaches the handler.
    void cancel();
    [[nodiscard]] bool isCancelled() const { return m_cancelled; }
    [[nodiscard]] bool isExecuting() const { return m_player != nullptr; }
    [[nodiscard]] bool isFinished() const { return m_finished; }
    // Pictures handed out so far in this pass.
    [[nodiscard]] int frameCount() const { return m_frames; }

private:
    void finish();

    const QString m_path;
    VideoBlock m_videoBlock;
    StopBlock m_stopBlock;
    std::function<void()> m_completion;
    platform::MediaPlayer *m_player = nullptr;
    bool m_cancelled = false;
    bool m_finished = false;
    int m_frames = 0;
};
