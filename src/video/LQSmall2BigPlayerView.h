#pragma once

#include "platform/media/MediaPlayer.h"
#include "platform/media/VideoView.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>

class QTimer;

namespace platform {
class MediaPlayer;
class VideoView;
} // namespace platform

// The full-screen player's picture: plays a local clip with sound, in a loop;
// pauses while the app is inactive. A single tap closes (through
// goBackBlock), a double tap does nothing.
class LQSmall2BigPlayerView final : public QWidget
{
    Q_OBJECT

public:
    enum State { Failed = 0, Buffering = 1, Playing = 2, Stopped = 3, Pause = 4 };

    explicit LQSmall2BigPlayerView(QWidget *parent = nullptr);
    ~LQSmall2BigPlayerView() override;

    // A clip the short-video cache holds whole plays from its cache file.
    void setVideoURL(const QUrl &url);
    [[nodiscard]] QUrl videoURL() const { return m_videoURL; }
    // 0, 1: whole picture inside; 2: view covered, edges cut.
    void setPlayerLayerGravity(int gravity);
    void setGoBackBlock(std::function<void()> block) { m_goBackBlock = std::move(block); }
    void play();
    void pause();
    void resetPlayer();

    [[nodiscard]] int state() const { return m_state; }
    [[nodiscard]] bool isFullScreen() const { return m_isFullScreen; }
    [[nodiscard]] bool didEnterBackground() const { return m_didEnterBackground; }
    [[nodiscard]] platform::MediaPlayer *player() const { return m_player; }
    [[nodiscard]] platform::VideoView *videoView() const { return m_videoView; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void setState(int state);
    void singleTap();

    QUrl m_videoURL;
    QPointer<platform::MediaPlayer> m_player;
    QPointer<platform::VideoView> m_videoView;
    QTimer *const m_tapTimer;
    int m_state = Failed;
    bool m_isFullScreen = false;
    bool m_didEnterBackground = false;
    std::function<void()> m_goBackBlock;
};
