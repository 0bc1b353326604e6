#pragma once

#include <QElapsedTimer>
#include <QPoint>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

class BrightnessView;
class PlayerControlView;

namespace platform {
class ProgressHUD;
}

// What both lesson players share: the overlay and its showing and hiding,
// the play states, the tap and pan gestures (a vertical pan changes the
// volume on the right half and the screen's brightness on the left), the
// screen lock, full screen in landscape (the window turns) and the app's
// going to and coming back from the background.
class LessonPlayerView : public QWidget
{
    Q_OBJECT

public:
    enum State { Failed = 0, Buffering = 1, Playing = 2, Stopped = 3, Paused = 4 };
    static const QString kLoadFailedText; // "视频加载失败"
    static const QString kMobileDataText; // "您当前使用的是流量，建议切换到wifi"

    ~LessonPlayerView() override;

    [[nodiscard]] PlayerControlView *controlView() const { return m_controlView; }
    [[nodiscard]] int state() const { return m_state; }
    void setState(int state);

    void setGoBackBlock(std::function<void()> block) { m_goBackBlock = std::move(block); }
    void setShareBlock(std::function<void()> block) { m_shareBlock = std::move(block); }

    [[nodiscard]] bool hasDownload() const { return m_hasDownload; }
    void setHasDownload(bool has);
    [[nodiscard]] bool isFullScreen() const { return m_isFullScreen; }
    [[nodiscard]] bool isLocked() const { return m_isLocked; }
    [[nodiscard]] bool isMaskShowing() const { return m_isMaskShowing; }
    [[nodiscard]] bool isPauseByUser() const { return m_isPauseByUser; }
    [[nodiscard]] bool playDidEnd() const { return m_playDidEnd; }
    // The volume the right-half pan sets (the machine's own is not reachable).
    [[nodiscard]] double volume() const { return m_volume; }

    virtual void play() = 0;
    virtual void pause() = 0;

    // Stops the pending hiding of the overlay.
    void cancelAutoFadeOutControlBar();
    // A text toast over the player for two seconds.
    platform::ProgressHUD *showMessageWithHUD(const QString &text);
    // Installs the warning shown when the network turns to mobile data.
    void setHasMonitorNetwork(bool monitor);
    [[nodiscard]] bool hasMonitorNetwork() const { return m_hasMonitorNetwork; }

    // "mm:ss" of whole seconds; minutes are not wrapped at 60.
    [[nodiscard]] static QString durationStringWithTime(qint64 seconds);

    void animateShow();
    void hideControlView();
    void autoFadeOutControlBar();
    void lockScreenAction();
    void unLockTheScreen();
    void fullScreenAction();
    // 1 portrait, 3 or 4 landscape: turns the window.
    void interfaceOrientation(int orientation);
    void onDeviceOrientationChange();

protected:
    LessonPlayerView(PlayerControlView *controlView, int hideDelayMs, QWidget *parent);

    // The twin indicator of this player kind.
    [[nodiscard]] virtual BrightnessView *brightnessView() const = 0;
    virtual void backButtonAction();
    virtual void repeatPlay() = 0;
    virtual void startAction();
    // A horizontal pan: begins with its velocity, moves, ends.
    virtual void horizontalBegan() = 0;
    virtual void horizontalMoved(double velocity) { Q_UNUSED(velocity) }
    virtual void horizontalEnded() = 0;
    virtual void appDidEnterBackground();
    virtual void appDidEnterPlayGround();
    // Ends the current play: the overlay darkens and offers replay.
    void showEndOfPlay();
    void setPanEnabled(bool enabled) { m_panEnabled = enabled; }
    void setPlayDidEnd(bool ended) { m_playDidEnd = ended; }
    void setIsPauseByUser(bool paused) { m_isPauseByUser = paused; }
    void hideCentreLabelLater();
    void showCentreLabel(const QString &text);

    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

    QImage m_placeholder;

private:
    void tapAction();
    void verticalMoved(double velocity);
    void setBackButtonForOrientation();

    PlayerControlView *const m_controlView;
    QTimer *const m_hideTimer;
    std::function<void()> m_goBackBlock;
    std::function<void()> m_shareBlock;
    int m_state = Failed;
    int m_panDirection = 0; // 0 horizontal, 1 vertical
    bool m_isFullScreen = false;
    bool m_isLocked = false;
    bool m_isMaskShowing = true;
    bool m_isPauseByUser = false;
    bool m_isVolume = false;
    bool m_playDidEnd = false;
    bool m_hasDownload = false;
    bool m_hasMonitorNetwork = false;
    bool m_panEnabled = false;
    double m_volume = 1.0;
    int m_lastOrientation = -1;
    // The pan in progress, from mouse events.
    bool m_pressed = false;
    bool m_panning = false;
    bool m_panAllowed = false;
    QPoint m_pressPos;
    QPoint m_lastPos;
    QElapsedTimer m_moveClock;
    QMetaObject::Connection m_networkWatch;
};
