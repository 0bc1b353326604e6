#pragma once

#include "platform/media/Multimedia.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/TableView.h"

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
} // namespace platform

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
    // The sound's volume, 0 to 1: the right-half pan moves it.
    [[nodiscard]] virtual double volume() const = 0;
    virtual void setVolume(double volume) = 0;

    virtual void play() = 0;
    virtual void pause() = 0;

    // Headphones plugged in or pulled out: the video plays on through the
    // output that is left.
    void audioRouteChangeListenerCallback(platform::SoundRouteChange change);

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

    // In-list playback: the player sits in the picture of one row (the
    // cell's ImageView whose tag is `cellImageViewTag`), floats in a small
    // window at the bottom right of the screen while that row is scrolled
    // away and comes back when it returns; the full-screen button fills
    // the window with it.
    [[nodiscard]] bool isCellVideo() const { return m_isCellVideo; }
    [[nodiscard]] bool isBottomVideo() const { return m_isBottomVideo; }
    [[nodiscard]] platform::TableView *tableView() const { return m_tableView; }
    [[nodiscard]] platform::IndexPath indexPath() const { return m_indexPath; }
    void handleScrollOffset();
    void updataPlayerViewToBottom();
    void updataPlayerViewToCell();
    void setOrientationPortrait();
    void setOrientationLandscape();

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
    // The bars come back, also when the overlay counts as shown while its
    // bars are hidden (after the end of play).
    void showControlsAgain();
    // A picture (or, for sound alone, the sound) has arrived.
    [[nodiscard]] virtual bool isReadyToPlay() const = 0;
    // Ends the playback and takes the view off screen (the in-list close).
    virtual void closePlayer() = 0;
    // Starts in-list placement; the player then plays its source.
    void beginListPlacement(platform::TableView *table, const platform::IndexPath &indexPath, int cellImageViewTag);
    // A reset of in-list playback: the row is let go.
    void endListPlacement();
    [[nodiscard]] bool viewDisappear() const { return m_viewDisappear; }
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
    bool eventFilter(QObject *watched, QEvent *event) override;

    QImage m_placeholder;

private:
    void tapAction();
    void verticalMoved(double velocity);
    void setBackButtonForOrientation();
    void watchTable(platform::TableView *table);
    [[nodiscard]] QWidget *cellImageView() const;
    [[nodiscard]] bool floatingOutsideFullScreen() const { return m_isBottomVideo && !m_isFullScreen; }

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
    int m_lastOrientation = -1;
    // The pan in progress, from mouse events.
    bool m_pressed = false;
    bool m_panning = false;
    bool m_panAllowed = false;
    QPoint m_pressPos;
    QPoint m_lastPos;
    QElapsedTimer m_moveClock;
    QMetaObject::Connection m_networkWatch;
    // In-list playback.
    QPointer<platform::TableView> m_tableView;
    QMetaObject::Connection m_scrollWatch;
    platform::IndexPath m_indexPath{-1, -1};
    int m_cellImageViewTag = 0;
    bool m_isCellVideo = false;
    bool m_isBottomVideo = false;
    bool m_viewDisappear = false;
    QPointer<QWidget> m_pageParent; // where the player sat before it filled the window
};
