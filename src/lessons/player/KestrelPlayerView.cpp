/*
 * Connects an on-demand player to the lesson player's control bar. Choosing an item hands it to
 * the player with this view as delegate, and the player's reports then drive the state, slider and
 * time labels. Dragging the slider or panning sideways pauses play, and letting go seeks to the
 * slider's value and resumes. At the end of a part an end screen appears, left by a replay, a
 * newly chosen part or the end block. Positions and durations are in milliseconds throughout.
 */
#include "lessons/player/KestrelPlayerView.h"

#include "lessons/player/BrightnessView.h"
#include "lessons/player/PlayerControlView.h"

#include "platform/kits/live/VodDocumentView.h"
#include "platform/media/MediaPlayer.h"
#include "platform/media/VideoView.h"
#include "platform/ui/DeviceOrientation.h"
#include "platform/ui/ImageNamed.h"

#include <QResizeEvent>
#include <QSlider>

KestrelPlayerView::KestrelPlayerView(QWidget *parent)
    : LessonPlayerView(new KestrelPlayerControlView, kHideDelayMs, parent)
{
    auto *controls = controlView();
    auto *slider = controls->videoSlider();
    connect(slider, &QSlider::sliderPressed, this, [this] { cancelAutoFadeOutControlBar(); });
    connect(slider, &QSlider::valueChanged, this, [this, slider] {
        // Position reports move the slider as well and emit the same signal; only a change made
        // while the handle is held counts as a drag.
        if (slider->isSliderDown())
            progressSliderValueChanged();
    });
    connect(slider, &QSlider::sliderReleased, this, &KestrelPlayerView::progressSliderTouchEnded);
    connect(controls->hiddenDocVideoBtn(), &QAbstractButton::clicked, this, [this] {
        if (m_hiddenDocVideoBlock)
            m_hiddenDocVideoBlock();
    });
    setHasShare(false);
    setPanEnabled(true);
}

KestrelPlayerView::~KestrelPlayerView()
{
    if (m_demandPlayer) {
        // Detached before stopping, so that nothing the player reports from here on reaches a view
        // being destroyed.
        m_demandPlayer->setDelegate(nullptr);
        m_demandPlayer->stop();
    }
}

KestrelPlayerControlView *KestrelPlayerView::kestrelControlView() const
{
    // Valid because the constructor gives the base class a KestrelPlayerControlView.
    return static_cast<KestrelPlayerControlView *>(controlView());
}

BrightnessView *KestrelPlayerView::brightnessView() const
{
    return KestrelBrightnessView::sharedBrightnesView();
}

QString KestrelPlayerView::timeText(qint64 ms)
{
    // Whole seconds, rounded down: 61999 ms is shown as 61 s.
    return durationStringWithTime(ms / 1000);
}

void KestrelPlayerView::setHasShare(bool share)
{
    m_hasShare = share;
    controlView()->shareBtn()->setVisible(share);
}

void KestrelPlayerView::setHasHiddenDocVideo(bool has)
{
    controlView()->hiddenDocVideoBtn()->setVisible(has);
}

void KestrelPlayerView::configKestrelPlayer()
{
    m_placeholder = platform::imageNamed(QStringLiteral("QPPlayer.bundle/loading_bgView"));
    setPlayDidEnd(false);
    onDeviceOrientationChange();
    animateShow();
    autoFadeOutControlBar();
    // Stays at buffering until the player reports: onVodInit() moves it to playing.
    setState(Buffering);
    controlView()->startBtn()->setSelected(true);
    setIsPauseByUser(false);
    fillWithContent();
}

void KestrelPlayerView::resizeEvent(QResizeEvent *event)
{
    LessonPlayerView::resizeEvent(event);
    fillWithContent();
}

void KestrelPlayerView::fillWithContent()
{
    // Looks at direct children only, so the view filling this window is found by its type, whether
    // video or document. Placing it under the controls keeps them visible and touchable, and
    // stackUnder() requires both to be siblings.
    for (auto *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (qobject_cast<platform::VideoView *>(child) || qobject_cast<platform::VodDocumentView *>(child)) {
            child->setGeometry(rect());
            child->stackUnder(controlView());
        }
    }
}

void KestrelPlayerView::setTableView(platform::TableView *tableView, const platform::IndexPath &indexPath,
                                     int cellImageViewTag)
{
    beginListPlacement(tableView, indexPath, cellImageViewTag);
    onDeviceOrientationChange();
    if (!platform::DeviceOrientation::isLandscape())
        setOrientationPortrait();
}

void KestrelPlayerView::closePlayer()
{
    resetPlayer();
    hide();
}

void KestrelPlayerView::setItem(const platform::VodItem &item)
{
    // A part chosen on the end screen plays as a replay does: out of the end
    // screen's veil, its controls back.
    if (playDidEnd())
        leaveEndOfPlay();
    m_item = item;
    m_initReported = false;
    const auto stored = platform::VodItemStore::shared().find(item.downloadId);
    // Without a stored item or a player nothing starts, though m_item already holds the new
    // choice.
    if (!stored || !m_demandPlayer)
        return;
    m_demandPlayer->setPlayItem(*stored);
    // The item and delegate are set before the start, so that the first reports come to this view.
    m_demandPlayer->setDelegate(this);
    m_demandPlayer->startOnline(true);
    play();
}

void KestrelPlayerView::play()
{
    if (m_demandPlayer)
        m_demandPlayer->resume();
}

double KestrelPlayerView::volume() const
{
    // Reads as silence while there is no player.
    return m_demandPlayer ? m_demandPlayer->media()->volume() : 0.0;
}

void KestrelPlayerView::setVolume(double volume)
{
    if (m_demandPlayer)
        m_demandPlayer->media()->setVolume(volume);
}

void KestrelPlayerView::pause()
{
    if (m_demandPlayer)
        m_demandPlayer->pause();
}

void KestrelPlayerView::resetPlayer()
{
    setPlayDidEnd(false);
    if (m_demandPlayer) {
        // Same order as in the destructor: detach, then stop. The player is let go, not deleted,
        // and play(), pause() and setVolume() do nothing until another one is set.
        m_demandPlayer->setDelegate(nullptr);
        m_demandPlayer->stop();
        m_demandPlayer = nullptr;
        m_item.reset();
    }
    m_initReported = false;
    controlView()->resetControlView();
    endListPlacement();
}

bool KestrelPlayerView::itemPlayable() const
{
    // Also proves that m_demandPlayer is set, which progressSliderTouchEnded() relies on when it
    // seeks without a check of its own.
    return m_demandPlayer && m_demandPlayer->playItem() && m_demandPlayer->playItem()->state == 0;
}

void KestrelPlayerView::onVodInit(int, bool, int durationMs, const QList<QUrl> &)
{
    m_videoDuraton = durationMs;
    m_initReported = true;
    // Has to be tested before the state is set to playing below, or the end of the previous run
    // could no longer be recognised.
    if (state() == Stopped && m_demandPlayer)
        m_demandPlayer->seek(0); // a replay after the end
    setState(Playing);
    controlView()->repeatBtn()->hide();
    controlView()->horizontalLabel()->hide();
    if (m_demandPlayer) {
        m_demandPlayer->requestChatPage(1);
        m_demandPlayer->requestQaPage(1);
    }
}

void KestrelPlayerView::onVodPosition(int positionMs)
{
    auto *controls = controlView();
    auto *slider = controls->videoSlider();
    // While the handle is held the user's position wins over the player's reports.
    if (!slider->isSliderDown()) {
        // The maximum goes first, because a slider clamps its value to the range: with an old
        // maximum of 30000, a position of 45000 would stick at 30000. The lower bound of 1 keeps
        // the range from collapsing when the duration is 0.
        slider->setMaximum(qMax(1, m_videoDuraton));
        slider->setValue(positionMs);
    }
    controls->currentTimeLabel()->setText(timeText(positionMs));
    controls->totalTimeLabel()->setText(timeText(m_videoDuraton));
}

void KestrelPlayerView::onVodStop()
{
    pause();
    showEndOfPlay();
    // The block answers whether play goes on. With no block, or on false, the end screen stays up.
    if (m_videoEndBlock && m_videoEndBlock())
        leaveEndOfPlay();
}

// Resets only flags and controls; starting the player is left to whoever leads out of the end
// screen.
void KestrelPlayerView::leaveEndOfPlay()
{
    setPlayDidEnd(false);
    controlView()->resetControlView();
    controlView()->startBtn()->setSelected(true);
    setIsPauseByUser(false);
    showControlsAgain();
}

void KestrelPlayerView::onVodBuffering(bool buffering)
{
    // A late buffering report must not turn a failed or finished run back into a playing one.
    if (state() == Failed || state() == Stopped)
        return;
    setState(buffering ? Buffering : Playing);
}

void KestrelPlayerView::onVodFailed(int, const QString &)
{
    setState(Failed);
}

void KestrelPlayerView::repeatPlay()
{
    leaveEndOfPlay();
    if (m_demandPlayer) {
        m_demandPlayer->seek(0);
        m_demandPlayer->resume();
    }
    // Set directly, since onVodBuffering() ignores reports for as long as the state is stopped.
    setState(Playing);
}

void KestrelPlayerView::progressSliderValueChanged()
{
    if (!itemPlayable())
        return;
    auto *slider = controlView()->videoSlider();
    const int value = slider->value();
    // Compared with the value at the previous call: going from 30000 to 42000 shows ">>" with the
    // time for 42 s, and an equal value shows no arrow.
    const QString arrow = value > m_sliderLastValue ? QStringLiteral(">>")
                          : value < m_sliderLastValue ? QStringLiteral("<<") : QString();
    m_sliderLastValue = value;
    pause();
    if (m_videoDuraton < 1000) {
        // Under one second there is nothing to seek in. Moving the handle back emits valueChanged
        // and enters this method again, but the value is then already 0, so no further signal
        // follows.
        slider->setValue(0);
        return;
    }
    const QString dragged = timeText(value);
    controlView()->currentTimeLabel()->setText(dragged);
    showCentreLabel(QStringLiteral("%1 %2 / %3").arg(arrow, dragged, timeText(m_videoDuraton)));
}

void KestrelPlayerView::progressSliderTouchEnded()
{
    if (!itemPlayable())
        return;
    hideCentreLabelLater();
    controlView()->startBtn()->setSelected(true);
    setIsPauseByUser(false);
    // Pressing the slider cancelled the automatic hiding, so it is started again here.
    autoFadeOutControlBar();
    m_demandPlayer->seek(controlView()->videoSlider()->value());
    m_demandPlayer->resume();
}

void KestrelPlayerView::horizontalBegan()
{
    // The pan's running total begins at the current position, not at zero.
    m_sumTime = controlView()->videoSlider()->value();
    pause();
}

void KestrelPlayerView::horizontalEnded()
{
    play();
    hideCentreLabelLater();
    controlView()->startBtn()->setSelected(true);
    setIsPauseByUser(false);
    // The target comes from the slider rather than m_sumTime, so the slider must already stand at
    // the panned position when the gesture ends.
    if (m_demandPlayer && m_demandPlayer->playItem())
        m_demandPlayer->seek(controlView()->videoSlider()->value());
    m_sumTime = 0;
}
