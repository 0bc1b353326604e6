/*
 * Plays one URL: setVideoURL settles on the remote address or a downloaded file, and
 * configQPPlayer builds a new engine whose signals then drive the view state, the load progress
 * and the end of play. m_ready turns true at that engine's first Paused or Playing report, and
 * seeks and slider drags do nothing before it. Slider drags and horizontal pans both pause, work
 * out a target second and finish through seekToTime. resetPlayer takes the engine down again, and
 * m_repeatToPlay decides whether the view also hides and leaves its list row.
 */
#include "lessons/player/QPPlayerView.h"

#include "lessons/player/BrightnessView.h"
#include "lessons/player/PlayerControlView.h"
#include "lessons/player/QPDownloadManager.h"

#include "platform/media/MediaPlayer.h"
#include "platform/media/VideoView.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/DeviceOrientation.h"
#include "platform/ui/ImageNamed.h"

#include <QResizeEvent>
#include <QSlider>

#include <cmath>

QPPlayerView::QPPlayerView(QWidget *parent)
    : LessonPlayerView(new QPPlayerControlView, kHideDelayMs, parent)
    , m_videoView(new platform::VideoView(this))
    , m_timer(new QTimer(this))
{
    // The picture lies beneath the overlay and ignores the mouse, so that taps and pans reach the
    // player view and its controls.
    m_videoView->lower();
    m_videoView->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &QPPlayerView::playerTimerAction);
    auto *controls = controlView();
    auto *slider = controls->videoSlider();
    connect(slider, &QSlider::sliderPressed, this, &QPPlayerView::progressSliderTouchBegan);
    // valueChanged also fires when the clock moves the slider. Without the isSliderDown check each
    // such move would count as a drag and pause the video.
    connect(slider, &QSlider::valueChanged, this, [this, slider] {
        if (slider->isSliderDown())
            progressSliderValueChanged();
    });
    connect(slider, &QSlider::sliderReleased, this, &QPPlayerView::progressSliderTouchEnded);
    connect(controls->downLoadBtn(), &QAbstractButton::clicked, this, &QPPlayerView::downloadVideo);
    controls->shareBtn()->setEnabled(false);
    unLockTheScreen();
    setHasMonitorNetwork(true);
}

QPPlayerView::~QPPlayerView() = default;

QPPlayerControlView *QPPlayerView::qpControlView() const
{
    // The cast holds because the constructor hands a QPPlayerControlView to the base class.
    return static_cast<QPPlayerControlView *>(controlView());
}

BrightnessView *QPPlayerView::brightnessView() const
{
    return QPBrightnessView::sharedBrightnesView();
}

void QPPlayerView::setHasShare(bool share)
{
    m_hasShare = share;
    controlView()->shareBtn()->setEnabled(share);
}

void QPPlayerView::setVideoURL(const QUrl &url)
{
    m_videoURL = url;
    auto &downloads = QPDownloadManager::sharedInstance();
    // The lookup uses the text of the original URL. On a hit m_videoURL becomes a file URL, which
    // videoURL() then returns and configQPPlayer recognises as local.
    if (downloads.isCompletion(url.toString()))
        m_videoURL = QUrl::fromLocalFile(downloads.filePathForUrl(url.toString()));
    m_placeholder = platform::imageNamed(QStringLiteral("QPPlayer.bundle/loading_bgView"));
    m_videoView->setPlaceholder(m_placeholder);
    m_repeatToPlay = false;
    setPlayDidEnd(false);
    onDeviceOrientationChange();
    configQPPlayer();
}

void QPPlayerView::setVideoURL(const QUrl &url, platform::TableView *tableView, const platform::IndexPath &indexPath,
                               int cellImageViewTag)
{
    // Resetting ends the current list placement, so it has to come before beginListPlacement
    // records the new row.
    if (!viewDisappear() && m_player)
        resetPlayer();
    beginListPlacement(tableView, indexPath, cellImageViewTag);
    setVideoURL(url);
    if (!platform::DeviceOrientation::isLandscape())
        setOrientationPortrait();
}

void QPPlayerView::closePlayer()
{
    // With the flag cleared first, resetPlayer takes the branch that hides the view and ends the
    // list placement.
    m_repeatToPlay = false;
    setPlayDidEnd(false);
    resetPlayer();
}

void QPPlayerView::configQPPlayer()
{
    // Each video gets its own engine. Deleting the old one also drops its signal connections, and
    // m_ready goes back to false until the new engine reports.
    delete m_player.data();
    m_ready = false;
    m_player = new platform::MediaPlayer(this);
    auto *player = m_player.data();
    m_videoView->setPlayer(player);
    // The volume is kept in the view, so it carries over from one engine to the next.
    player->setVolume(m_volume);
    connect(player, &platform::MediaPlayer::loadedChanged, this, [this](qint64 ms) {
        // The duration can still be unknown here, and the check avoids dividing by zero. With
        // 30000 ms loaded of 120000 the bar shows 0.25.
        if (m_player && m_player->duration() > 0)
            controlView()->progressView()->setProgress(double(ms) / double(m_player->duration()));
    });
    connect(player, &platform::MediaPlayer::stateChanged, this, [this](platform::MediaPlayer::State state) {
        if (state == platform::MediaPlayer::State::Failed) {
            setState(Failed);
        } else if (!m_ready && (state == platform::MediaPlayer::State::Paused
                                || state == platform::MediaPlayer::State::Playing)) {
            // Ready to play: the pans start working, a wished start is applied.
            m_ready = true;
            setState(Playing);
            setPanEnabled(true);
            // 0 means no start was wished for. The seek must follow m_ready = true, because
            // seekToTime returns at once while the engine is not ready.
            if (m_seekTime != 0)
                seekToTime(m_seekTime);
        } else if (m_ready && state == platform::MediaPlayer::State::Playing && !m_player->isBuffering()) {
            setState(Playing); // a replay or a resume after the end
        }
    });
    connect(player, &platform::MediaPlayer::bufferingChanged, this, [this](bool buffering) {
        if (buffering) {
            bufferingSomeSecond();
        } else if (m_ready) {
            setState(Playing);
        }
    });
    connect(player, &platform::MediaPlayer::finished, this, &QPPlayerView::moviePlayDidEnd);
    // The source is set after all connections, so no early report of the engine is missed.
    player->setSource(m_videoURL);

    animateShow();
    autoFadeOutControlBar();
    m_timer->start();
    m_isLocalVideo = m_videoURL.isLocalFile();
    // A local file counts as playing at once and needs no download button; a remote one shows
    // Buffering until the engine reports that it is ready.
    if (m_isLocalVideo) {
        setState(Playing);
        controlView()->downLoadBtn()->setEnabled(false);
    } else {
        setState(Buffering);
    }
    play();
    controlView()->startBtn()->setSelected(true);
    // seekToTime and the stall retry resume playback only while this flag is false, so a new video
    // must not inherit an earlier pause.
    setIsPauseByUser(false);
}

void QPPlayerView::setVolume(double volume)
{
    m_volume = qBound(0.0, volume, 1.0);
    if (m_player)
        m_player->setVolume(m_volume);
}

void QPPlayerView::play()
{
    if (m_player)
        m_player->play();
}

void QPPlayerView::pause()
{
    if (m_player)
        m_player->pause();
}

bool QPPlayerView::isReady() const
{
    return m_player && m_ready;
}

double QPPlayerView::totalSeconds() const
{
    return m_player ? double(m_player->duration()) / 1000.0 : 0.0;
}

double QPPlayerView::sliderFraction() const
{
    const auto *slider = controlView()->videoSlider();
    return slider->maximum() > 0 ? double(slider->value()) / slider->maximum() : 0.0;
}

void QPPlayerView::playerTimerAction()
{
    if (!m_player || m_player->duration() <= 0)
        return;
    // Whole seconds are used for the total: 120500 ms gives 120, so at position 30000 a slider
    // with maximum 1000 moves to 250. While the user holds the slider the clock updates only the
    // time labels.
    const qint64 total = m_player->duration() / 1000;
    auto *controls = controlView();
    auto *slider = controls->videoSlider();
    // A video under a second has no whole total: the slider stays at 0.
    if (!slider->isSliderDown())
        slider->setValue(total > 0 ? int(std::lround(double(m_player->position()) / 1000.0 / double(total)
                                                     * slider->maximum()))
                                   : 0);
    controls->currentTimeLabel()->setText(durationStringWithTime(m_player->position() / 1000));
    controls->totalTimeLabel()->setText(durationStringWithTime(total));
}

void QPPlayerView::bufferingSomeSecond()
{
    // Pauses for a second so that data can gather, then plays again and repeats while the engine
    // still buffers. m_retrying is cleared before the repeated call, which would otherwise return
    // at its own check.
    setState(Buffering);
    if (m_retrying)
        return; // one retry loop at a time
    m_retrying = true;
    pause();
    QTimer::singleShot(1000, this, [this] {
        m_retrying = false;
        // A pause by the user during the wait ends the loop, as does the removal of the engine.
        if (isPauseByUser() || !m_player)
            return;
        play();
        if (m_player->isBuffering())
            bufferingSomeSecond();
    });
}

void QPPlayerView::moviePlayDidEnd()
{
    showEndOfPlay();
}

void QPPlayerView::repeatPlay()
{
    // Replays on the same engine: m_ready is still true, so the final seek to 0 is accepted, and
    // it also resumes playback unless the user has paused.
    setPlayDidEnd(false);
    m_repeatToPlay = false;
    controlView()->resetControlView();
    controlView()->setBackgroundColor(Qt::transparent);
    showControlsAgain();
    seekToTime(0);
}

void QPPlayerView::seekToTime(int seconds)
{
    if (!isReady())
        return;
    // The seconds are widened before the multiplication, so the milliseconds cannot overflow an
    // int.
    m_player->seek(qint64(seconds) * 1000);
    // After a pause by the user the seek moves the position without resuming. Gestures that should
    // resume clear the flag before calling this.
    if (!isPauseByUser()) {
        play();
        if (m_player->isBuffering() && !m_isLocalVideo)
            setState(Buffering);
    }
}

void QPPlayerView::progressSliderTouchBegan()
{
    cancelAutoFadeOutControlBar();
    if (isReady())
        m_timer->stop();
}

void QPPlayerView::progressSliderValueChanged()
{
    auto *slider = controlView()->videoSlider();
    if (!isReady()) {
        // This re-enters the handler at most once, since QSlider emits valueChanged only when the
        // value really changes.
        slider->setValue(0);
        return;
    }
    const double value = sliderFraction();
    // The arrow compares this fraction with the one of the previous move, so it follows the
    // current direction of the drag, not its distance from the start.
    const QString arrow = value > m_sliderLastValue ? QStringLiteral(">>")
                          : value < m_sliderLastValue ? QStringLiteral("<<") : QString();
    m_sliderLastValue = value;
    pause();
    const double total = totalSeconds();
    if (total <= 0) {
        slider->setValue(0);
        return;
    }
    // Only the labels follow the drag; the seek waits for the release, which rounds down in the
    // same way. Half of 125 s gives 62.
    const qint64 target = qint64(std::floor(total * value));
    controlView()->currentTimeLabel()->setText(durationStringWithTime(target));
    showCentreLabel(QStringLiteral("%1 %2 / %3").arg(arrow, durationStringWithTime(target),
                                                      durationStringWithTime(qint64(total))));
}

void QPPlayerView::progressSliderTouchEnded()
{
    if (!isReady())
        return;
    m_timer->start();
    hideCentreLabelLater();
    controlView()->startBtn()->setSelected(true);
    // The drag paused the engine, and seekToTime at the end restarts it only because this flag is
    // cleared first.
    setIsPauseByUser(false);
    autoFadeOutControlBar();
    seekToTime(int(std::floor(totalSeconds() * sliderFraction())));
}

void QPPlayerView::horizontalBegan()
{
    controlView()->horizontalLabel()->show();
    m_sumTime = m_player ? double(m_player->position() / 1000) : 0;
    pause();
    m_timer->stop();
}

void QPPlayerView::horizontalMoved(double velocity)
{
    const QString arrow = velocity < 0 ? QStringLiteral("<<") : velocity > 0 ? QStringLiteral(">>") : QString();
    // Every move adds to the target: a velocity of 400 adds 2 s, and -400 at 1 s gives -1, which
    // is held at 0. qMax keeps the upper bound from falling below the lower one, as qBound
    // requires.
    m_sumTime += velocity / 200;
    const double total = totalSeconds();
    m_sumTime = qBound(0.0, m_sumTime, qMax(0.0, total));
    showCentreLabel(QStringLiteral("%1 %2 / %3").arg(arrow, durationStringWithTime(qint64(m_sumTime)),
                                                      durationStringWithTime(qint64(total))));
}

void QPPlayerView::horizontalEnded()
{
    play();
    m_timer->start();
    hideCentreLabelLater();
    controlView()->startBtn()->setSelected(true);
    setIsPauseByUser(false);
    seekToTime(int(m_sumTime));
    m_sumTime = 0;
}

void QPPlayerView::backButtonAction()
{
    if (!isLocked() && !isFullScreen())
        m_timer->stop();
    LessonPlayerView::backButtonAction();
}

void QPPlayerView::downloadVideo()
{
    // The download may report after the button is gone, hence the guarded pointer. The first
    // progress report disables the button.
    QPointer<PlayerButton> button = controlView()->downLoadBtn();
    QPDownloadManager::sharedInstance().download(
        m_videoURL.toString(),
        [button](const QString &, const QString &, const QString &, const QString &, double) {
            if (button)
                button->setEnabled(false);
        },
        [](int) {});
}

void QPPlayerView::resetPlayer()
{
    setPlayDidEnd(false);
    // A wished start belongs to one video, so setSeekTime must be called after a reset, not before
    // it.
    m_seekTime = 0;
    m_timer->stop();
    pause();
    // The video view lets go of the engine before the engine is deleted, so it is not left with a
    // dangling pointer.
    m_videoView->setPlayer(nullptr);
    delete m_player.data();
    m_ready = false;
    setPanEnabled(false);
    controlView()->resetControlView();
    if (!m_repeatToPlay) {
        hide();
        endListPlacement();
    }
}

void QPPlayerView::resetToPlayNewURL()
{
    // The flag keeps the view visible and in its list row through the reset. It stays set until
    // setVideoURL, closePlayer or repeatPlay clears it.
    m_repeatToPlay = true;
    resetPlayer();
}

void QPPlayerView::resizeEvent(QResizeEvent *event)
{
    LessonPlayerView::resizeEvent(event);
    m_videoView->setGeometry(rect());
    m_videoView->lower();
}
