/*
 * Turns button clicks, mouse events, app state changes and table scrolling into calls on the hooks
 * a subclass implements (play, pause, repeatPlay, the horizontal pan), and keeps the overlay in
 * step with them. Where a list's player sits follows from m_isCellVideo, m_isBottomVideo and
 * m_isFullScreen: in a row's picture, in a corner of the key window, or over the whole window. A
 * rotation arrives through interfaceOrientation or through a resize; both refresh the flags in
 * onDeviceOrientationChange, and interfaceOrientation then also moves a list's player.
 * beginListPlacement has to run first, because handleScrollOffset and the two setOrientation
 * methods return at once while m_isCellVideo is false.
 */
#include "lessons/player/LessonPlayerView.h"

#include "lessons/player/BrightnessView.h"
#include "lessons/player/PlayerControlView.h"

#include "platform/foundation/Reachability.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/DeviceOrientation.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PhoneWindow.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/ScreenBrightness.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>

const QString LessonPlayerView::kLoadFailedText = QStringLiteral("视频加载失败");
const QString LessonPlayerView::kMobileDataText = QStringLiteral("您当前使用的是流量，建议切换到wifi");

namespace {

// A touch that moves less than this is a tap.
constexpr int kPanThreshold = 6;
// The bottom bar's band, where the slider takes the touches.
constexpr int kBottomBand = 40;
// A move event closer than this to the previous one counts as this long
// apart, so the velocity stays finite.
constexpr qint64 kMinEventGapMs = 16;
const QString kCloseImage = QStringLiteral("lesson-player-close");
const QString kBackImage = QStringLiteral("play_back_full");

} // namespace

LessonPlayerView::LessonPlayerView(PlayerControlView *controlView, int hideDelayMs, QWidget *parent)
    : QWidget(parent)
    , m_controlView(controlView)
    , m_hideTimer(new QTimer(this))
{
    // The overlay becomes a child of this view, so it is drawn over it and destroyed with it.
    m_controlView->setParent(this);
    m_hideTimer->setSingleShot(true);
    m_hideTimer->setInterval(hideDelayMs);
    connect(m_hideTimer, &QTimer::timeout, this, &LessonPlayerView::hideControlView);

    auto *controls = m_controlView;
    // startAction, backButtonAction and repeatPlay are virtual and run at click time, when the
    // subclass is complete, so its versions are the ones called.
    connect(controls->startBtn(), &QAbstractButton::clicked, this, [this] { startAction(); });
    connect(controls->backBtn(), &QAbstractButton::clicked, this, [this] { backButtonAction(); });
    connect(controls->fullScreenBtn(), &QAbstractButton::clicked, this, [this] { fullScreenAction(); });
    connect(controls->lockBtn(), &QAbstractButton::clicked, this, [this] { lockScreenAction(); });
    connect(controls->repeatBtn(), &QAbstractButton::clicked, this, [this] { repeatPlay(); });
    connect(controls->shareBtn(), &QAbstractButton::clicked, this, [this] {
        if (m_shareBlock)
            m_shareBlock();
    });
    // Inactive counts as going to the background, so losing the focus to another application
    // pauses the video too. Having this view as context ends the connection when the view is
    // destroyed.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            appDidEnterPlayGround();
        else if (state == Qt::ApplicationInactive || state == Qt::ApplicationSuspended)
            appDidEnterBackground();
    });
    // Hidden until onDeviceOrientationChange finds the player in full screen.
    controls->lockBtn()->setVisible(false);
    if (auto *devices = platform::multimedia())
        devices->watchSoundOutputs(this, [this](platform::SoundRouteChange change) {
            audioRouteChangeListenerCallback(change);
        });
}

LessonPlayerView::~LessonPlayerView() = default;

// The spinner turns only in Buffering; any other state stops it, so callers need not stop it
// themselves.
void LessonPlayerView::setState(int state)
{
    m_state = state;
    auto *controls = m_controlView;
    if (state == Buffering)
        controls->activity()->startAnimating();
    else
        controls->activity()->stopAnimating();
    if (state == Failed) {
        controls->downLoadBtn()->setEnabled(false);
        showCentreLabel(kLoadFailedText);
    }
    // paintEvent chooses between black and the placeholder by m_state, so a new state needs a
    // repaint.
    update();
}

void LessonPlayerView::audioRouteChangeListenerCallback(platform::SoundRouteChange change)
{
    // Plugging in is only logged. Every other kind of change goes on to the check below, which may
    // restart the video.
    if (change == platform::SoundRouteChange::NewDeviceAvailable) {
        qInfo() << "耳机插入";
        return;
    }
    qInfo() << "耳机拔掉";
    // A pause the teacher chose, or the end of the video, stays as it is.
    if (!m_isPauseByUser && !m_playDidEnd)
        play();
}

void LessonPlayerView::setHasDownload(bool has)
{
    m_hasDownload = has;
    m_controlView->downLoadBtn()->setVisible(has);
}

void LessonPlayerView::cancelAutoFadeOutControlBar()
{
    m_hideTimer->stop();
}

platform::ProgressHUD *LessonPlayerView::showMessageWithHUD(const QString &text)
{
    platform::ToastOptions options;
    options.durationMs = 2000;
    return platform::ProgressHUD::toast(this, text, options);
}

void LessonPlayerView::setHasMonitorNetwork(bool monitor)
{
    // The flag is stored before the early return because the installed handler reads it. Switching
    // off keeps the connection and merely silences it, so on, off, on still leaves one connection
    // and one toast per change.
    m_hasMonitorNetwork = monitor;
    if (!monitor || m_networkWatch)
        return;
    auto &reachability = platform::Reachability::shared();
    m_networkWatch = connect(&reachability, &platform::Reachability::statusChanged, this,
                             [this](platform::Reachability::Status status) {
                                 if (m_hasMonitorNetwork && status == platform::Reachability::Status::ViaWWAN)
                                     showMessageWithHUD(kMobileDataText);
                             });
}

QString LessonPlayerView::durationStringWithTime(qint64 seconds)
{
    // Negative times show as "00:00". 3725 seconds give 62 minutes and 5 seconds, so "62:05".
    seconds = qMax<qint64>(0, seconds);
    return QStringLiteral("%1:%2").arg(seconds / 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// m_isMaskShowing means that the overlay has had its turn, not that the bars are visible: it is
// set here even when the bars stay hidden at the end of play or in the small window. Callers that
// need the overlay set up again, such as showEndOfPlay, clear the flag first, or this returns
// without doing anything.
void LessonPlayerView::animateShow()
{
    if (m_isMaskShowing)
        return;
    m_controlView->backBtn()->setVisible(true);
    // The small window shows no bars: a tap there goes full screen.
    if (m_playDidEnd || floatingOutsideFullScreen())
        m_controlView->hideControlView();
    else
        m_controlView->showControlView();
    m_isMaskShowing = true;
    autoFadeOutControlBar();
}

void LessonPlayerView::hideControlView()
{
    // If a tap has already hidden the bars, the timer still running ends here without effect.
    if (!m_isMaskShowing)
        return;
    m_controlView->hideControlView();
    m_controlView->backBtn()->setVisible(floatingOutsideFullScreen()); // it closes the small window
    m_isMaskShowing = false;
}

void LessonPlayerView::autoFadeOutControlBar()
{
    // Starting a running QTimer restarts it, so each call grants the full delay again.
    if (m_isMaskShowing)
        m_hideTimer->start();
}

void LessonPlayerView::startAction()
{
    auto *button = m_controlView->startBtn();
    // At the end, play is a replay: it does not run on under the end screen.
    if (m_playDidEnd) {
        button->setSelected(true);
        m_isPauseByUser = false;
        repeatPlay();
        return;
    }
    // The button's selected state means "playing" and is flipped before it is read. A click during
    // play turns it off, so m_isPauseByUser becomes true and the pause branch runs.
    button->setSelected(!button->isSelected());
    m_isPauseByUser = !button->isSelected();
    // Paused, the controls stay up with the button to go on; played again,
    // they fade a while after this tap.
    if (button->isSelected()) {
        play();
        // Only Paused turns into Playing here. In Buffering the state stays, and the spinner with
        // it, until something reports a change; the pause branch likewise touches only Playing.
        if (m_state == Paused)
            setState(Playing);
        autoFadeOutControlBar();
    } else {
        pause();
        if (m_state == Playing)
            setState(Paused);
        cancelAutoFadeOutControlBar();
    }
}

// Each press undoes one layer, in this order: the lock (which also leaves full screen), full
// screen, the list's player, and last the page itself. Testing full screen before the list lets a
// list's player return to its row instead of closing.
void LessonPlayerView::backButtonAction()
{
    if (m_isLocked) {
        unLockTheScreen();
    } else if (m_isFullScreen) {
        interfaceOrientation(1);
    } else if (m_isCellVideo) {
        closePlayer();
    } else {
        pause();
        if (m_goBackBlock)
            m_goBackBlock();
    }
}

void LessonPlayerView::lockScreenAction()
{
    auto *button = m_controlView->lockBtn();
    button->setSelected(!button->isSelected());
    // While this is set, onDeviceOrientationChange keeps m_isFullScreen true whichever way the
    // window is turned.
    m_isLocked = button->isSelected();
    if (auto *indicator = brightnessView())
        indicator->setIsLockScreen(m_isLocked);
}

void LessonPlayerView::unLockTheScreen()
{
    if (auto *indicator = brightnessView())
        indicator->setIsLockScreen(false);
    m_controlView->lockBtn()->setSelected(false);
    // Must be cleared before interfaceOrientation: onDeviceOrientationChange returns early for a
    // locked player and would leave it marked as full screen.
    m_isLocked = false;
    interfaceOrientation(1);
}

void LessonPlayerView::fullScreenAction()
{
    if (m_isLocked) {
        unLockTheScreen();
        return;
    }
    // A list's player already in full screen only goes back. Its landscape permission is withdrawn
    // in onDeviceOrientationChange.
    if (m_isCellVideo && m_controlView->fullScreenBtn()->isSelected()) {
        interfaceOrientation(1);
        return;
    }
    auto *indicator = brightnessView();
    const bool toLandscape = !m_isFullScreen;
    // The permission has to be given before the window turns, since onDeviceOrientationChange
    // cancels full screen for a list's player whose indicator does not allow landscape.
    if (indicator)
        indicator->setIsAllowLandscape(toLandscape);
    interfaceOrientation(toLandscape ? 3 : 1);
}

void LessonPlayerView::interfaceOrientation(int orientation)
{
    // The phone's rotation is the window's: the screen is laid out again for
    // its new side and this view follows in its resize.
    if (orientation == 3 || orientation == 4)
        platform::DeviceOrientation::enterFullScreen();
    else if (orientation == 1)
        platform::DeviceOrientation::exitFullScreen();
    // Runs after the window has turned, because it reads the new side from DeviceOrientation, and
    // before the player is moved, because it may scroll the row back into view for
    // setOrientationPortrait. An orientation other than 1, 3 or 4 does no more than this refresh.
    onDeviceOrientationChange();
    if (orientation == 3 || orientation == 4)
        setOrientationLandscape();
    else if (orientation == 1)
        setOrientationPortrait();
}

void LessonPlayerView::onDeviceOrientationChange()
{
    const bool landscape = platform::DeviceOrientation::isLandscape();
    // resizeEvent compares with this value, so later resizes on the same side do not repeat the
    // work.
    m_lastOrientation = landscape ? 1 : 0;
    if (m_isLocked) {
        m_isFullScreen = true;
        return;
    }
    const bool wasFullScreen = m_isFullScreen;
    m_controlView->fullScreenBtn()->setSelected(landscape);
    m_isFullScreen = landscape;
    // Stays null for a player outside a list, which skips both permission checks below.
    auto *indicator = m_isCellVideo ? brightnessView() : nullptr;
    if (!landscape && m_isCellVideo && indicator)
        indicator->setIsAllowLandscape(false);
    setBackButtonForOrientation();
    m_controlView->lockBtn()->setVisible(m_isFullScreen);
    // A list's player goes full screen only through its button.
    if (m_isCellVideo && indicator && !indicator->isAllowLandscape()) {
        m_controlView->fullScreenBtn()->setSelected(false);
        m_controlView->lockBtn()->setVisible(false);
        m_isFullScreen = false;
        setBackButtonForOrientation();
    }
    // setOrientationLandscape dropped the scroll connection, so it is made again on the way back.
    // Scrolling comes first: the row is visible again when its picture is looked up, and a
    // didScroll sent during the call does not reach handleScrollOffset.
    if (!landscape && wasFullScreen && m_isCellVideo && m_tableView) {
        m_tableView->scrollToRowAtIndexPath(m_indexPath, platform::TableViewScrollPosition::Middle, false);
        watchTable(m_tableView);
    }
}

void LessonPlayerView::setBackButtonForOrientation()
{
    // Only a list's player changes its image, because outside full screen its back button closes
    // the player rather than leaving a page.
    if (m_isCellVideo)
        m_controlView->backBtn()->setNormalImage(m_isFullScreen ? kBackImage : kCloseImage);
    if (m_isFullScreen)
        m_controlView->setBackButtonOffsets(20, 15);
    else if (m_isCellVideo)
        m_controlView->setBackButtonOffsets(5, 5);
    else
        m_controlView->setBackButtonOffsets(5, 15);
}

// Only records the row and watches the table. The view itself is moved by setOrientationPortrait,
// which finds the picture from these fields.
void LessonPlayerView::beginListPlacement(platform::TableView *table, const platform::IndexPath &indexPath,
                                          int cellImageViewTag)
{
    m_isCellVideo = true;
    m_viewDisappear = false;
    m_cellImageViewTag = cellImageViewTag;
    m_indexPath = indexPath;
    watchTable(table);
}

void LessonPlayerView::endListPlacement()
{
    m_isBottomVideo = false;
    if (!m_isCellVideo)
        return;
    m_viewDisappear = true;
    m_isCellVideo = false;
    watchTable(nullptr);
    // The same "no row" value the field starts with.
    m_indexPath = {-1, -1};
    m_controlView->backBtn()->setNormalImage(kBackImage);
}

void LessonPlayerView::watchTable(platform::TableView *table)
{
    // Dropping the old connection first keeps at most one table driving the player; passing null
    // just stops the watching. m_tableView is a QPointer and turns null if the table is destroyed.
    disconnect(m_scrollWatch);
    m_tableView = table;
    if (table)
        m_scrollWatch = connect(table, &platform::ScrollView::didScroll, this, &LessonPlayerView::handleScrollOffset);
}

// Null when the table is gone, the row has no cell, the cell is not among the visible ones, or no
// image in it carries the tag. Callers take null to mean that the row is off screen and float the
// player. The result is looked up anew each time and not kept.
QWidget *LessonPlayerView::cellImageView() const
{
    auto *cell = m_tableView ? m_tableView->cellForRowAtIndexPath(m_indexPath) : nullptr;
    if (!cell || !m_tableView->visibleCells().contains(cell))
        return nullptr;
    for (auto *image : cell->findChildren<platform::ImageView *>())
        if (image->tag() == m_cellImageViewTag)
            return image;
    return nullptr;
}

void LessonPlayerView::handleScrollOffset()
{
    // In landscape the player fills the window, so scrolling must not pull it out.
    if (!m_isCellVideo || platform::DeviceOrientation::isLandscape())
        return;
    // This runs on every scroll step, but both methods return early when the player is already in
    // place, so the widget moves only when the row leaves or comes back.
    if (cellImageView())
        updataPlayerViewToCell();
    else
        updataPlayerViewToBottom();
}

void LessonPlayerView::setOrientationPortrait()
{
    if (!m_isCellVideo)
        return;
    // Cleared before the lookup, since updataPlayerViewToBottom does nothing while the flag is
    // set.
    m_isBottomVideo = false;
    if (auto *image = cellImageView()) {
        // In the row's picture, edge to edge.
        setParent(image);
        setGeometry(image->rect());
        // Lets eventFilter follow the picture's size. Installing the same filter again does not
        // make it run twice.
        image->installEventFilter(this);
        // setParent hides a widget, so it must be shown again after each move.
        show();
    } else {
        updataPlayerViewToBottom();
    }
}

void LessonPlayerView::updataPlayerViewToBottom()
{
    if (m_isBottomVideo)
        return;
    m_isBottomVideo = true;
    // A finished video is closed rather than floated once its row scrolls away.
    if (m_playDidEnd) {
        closePlayer();
        return;
    }
    auto *window = platform::PhoneWindow::keyWindow();
    if (!window)
        return;
    // Half the screen wide less 20 points, 16:9 (3:2 on a 320 x 480 screen),
    // 10 points from the right and above the table's bottom inset.
    const int width = window->width() / 2 - 20;
    const bool small = window->size() == QSize(320, 480);
    // A window 400 wide gives a width of 180 and a height of 101 (101.25 rounded). On 320 x 480
    // the width is 140 and the height 93, by integer division.
    const int height = small ? width * 320 / 480 : qRound(width * 0.5625);
    const int inset = m_tableView ? int(m_tableView->contentInset().bottom()) : 0;
    setParent(window);
    // In a 400 x 800 window without inset the 180 x 101 player lands at x = 210, y = 689.
    setGeometry(window->width() - 10 - width, window->height() - 10 - inset - height, width, height);
    show();
    raise();
    m_controlView->hideControlView();
    m_controlView->backBtn()->setVisible(true);
}

void LessonPlayerView::updataPlayerViewToCell()
{
    // Only a floating player is brought back; one already in its row keeps its geometry and its
    // bars as they are.
    if (!m_isBottomVideo)
        return;
    m_isBottomVideo = false;
    setOrientationPortrait();
    m_controlView->showControlView();
    m_controlView->backBtn()->setVisible(true);
}

void LessonPlayerView::setOrientationLandscape()
{
    if (!m_isCellVideo)
        return;
    // Only the connection is dropped. m_tableView and the row are kept for the way back to
    // portrait.
    disconnect(m_scrollWatch);
    m_isBottomVideo = false;
    auto *window = platform::PhoneWindow::keyWindow();
    if (!window)
        return;
    setParent(window);
    setGeometry(window->rect());
    window->installEventFilter(this);
    show();
    raise();
    if (auto *indicator = brightnessView())
        indicator->raise(); // the player lies just below the indicator
    m_controlView->showControlView();
}

// Filters stay installed on earlier holders, so the test against parentWidget() makes their
// resizes count for nothing. The small window is left out because it has its own geometry.
bool LessonPlayerView::eventFilter(QObject *watched, QEvent *event)
{
    // Edge to edge with whatever holds the player (the row's picture, or the
    // window in full screen), also when it changes size.
    if (event->type() == QEvent::Resize && watched == parentWidget() && (m_isCellVideo && !m_isBottomVideo))
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void LessonPlayerView::appDidEnterBackground()
{
    // Pauses without setting m_isPauseByUser, which is how appDidEnterPlayGround can tell this
    // pause from one the user chose and resume by itself.
    pause();
    if (m_state != Failed)
        setState(Paused);
    cancelAutoFadeOutControlBar();
}

void LessonPlayerView::appDidEnterPlayGround()
{
    // Cleared so that animateShow does not return early and the fade timer starts afresh.
    m_isMaskShowing = false;
    animateShow();
    if (!m_isPauseByUser) {
        // Still opening: the spinner goes on until the first picture; a
        // video that failed stays failed.
        if (m_state != Failed)
            setState(isReadyToPlay() ? Playing : Buffering);
        // Keeps the button in step with the play below; otherwise the next click would ask for
        // play again instead of pause.
        m_controlView->startBtn()->setSelected(true);
        m_isPauseByUser = false;
        play();
    }
}

void LessonPlayerView::showEndOfPlay()
{
    setState(Stopped);
    if (floatingOutsideFullScreen()) {
        closePlayer(); // the small window closes at the end
        return;
    }
    m_controlView->setBackgroundColor(QColor(0, 0, 0, 153));
    // Set before animateShow, which then keeps the bars hidden and leaves the back button over the
    // veil, next to the replay button. The veil is black at 153 of 255, so 60 percent opaque.
    m_playDidEnd = true;
    m_controlView->repeatBtn()->show();
    m_isMaskShowing = false;
    animateShow();
}

void LessonPlayerView::showControlsAgain()
{
    m_isMaskShowing = false;
    animateShow();
}

void LessonPlayerView::showCentreLabel(const QString &text)
{
    m_controlView->horizontalLabel()->setText(text);
    m_controlView->horizontalLabel()->show();
}

void LessonPlayerView::hideCentreLabelLater()
{
    // With this view as context, the call is dropped if the player is destroyed within the second.
    QTimer::singleShot(1000, this, [this] { m_controlView->horizontalLabel()->hide(); });
}

void LessonPlayerView::tapAction()
{
    if (floatingOutsideFullScreen()) {
        fullScreenAction();
        return;
    }
    if (m_isMaskShowing)
        hideControlView();
    else
        animateShow();
}

void LessonPlayerView::verticalMoved(double velocity)
{
    // Upward movement has a negative velocity, so the sign is turned: 500 pixels a second upwards
    // adds 0.05 per move event. From a volume of 0.98 that is cut to 1.0.
    const double step = velocity / -10000;
    if (m_isVolume) {
        const double volume = qBound(0.0, this->volume() + step, 1.0);
        setVolume(volume);
        if (auto *indicator = PlayerVolumeView::sharedVolumeView())
            indicator->showVolume(volume);
        return;
    }
    brightnessView(); // the indicator exists once a player has asked for it
    auto &screen = platform::ScreenBrightness::shared();
    screen.setBrightness(screen.brightness() + step);
}

void LessonPlayerView::mousePressEvent(QMouseEvent *event)
{
    m_pressed = true;
    m_panning = false;
    m_pressPos = m_lastPos = event->position().toPoint();
    m_moveClock.start();
    // Decided once for the whole gesture. In a view 200 high, presses down to y = 160 may pan. In
    // a list only full screen allows it. When it is false no pan can start, so the release counts
    // as a tap however far the pointer moved.
    m_panAllowed = m_panEnabled && !m_playDidEnd && m_pressPos.y() <= height() - kBottomBand
                   && (!m_isCellVideo || m_isFullScreen);
    event->accept();
}

void LessonPlayerView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed || !m_panAllowed)
        return;
    const QPoint pos = event->position().toPoint();
    // restart() returns the time since the previous event and starts counting anew. 4 pixels in 2
    // ms are taken as 4 in 16 ms, giving 250 pixels a second instead of 2000.
    const qint64 gap = qMax(kMinEventGapMs, m_moveClock.restart());
    const QPointF velocity = QPointF(pos - m_lastPos) * (1000.0 / double(gap));
    m_lastPos = pos;
    if (!m_panning) {
        // The length is the sum of both axes: a move of (3, 2) makes 5 and is still a tap, (4, 2)
        // makes 6 and starts a pan.
        if ((pos - m_pressPos).manhattanLength() < kPanThreshold)
            return;
        m_panning = true;
        // Measured from the press point, so the whole travel so far decides the direction. Both
        // axes share the same factor, which therefore does not affect the comparison.
        const QPointF start = QPointF(pos - m_pressPos) * (1000.0 / double(gap));
        if (qAbs(start.x()) > qAbs(start.y())) {
            m_panDirection = 0;
            horizontalBegan();
        } else if (qAbs(start.x()) < qAbs(start.y())) {
            m_panDirection = 1;
            // Taken from where the press began, so drifting across the middle does not switch from
            // volume to brightness.
            m_isVolume = m_pressPos.x() > width() / 2;
        }
    }
    if (m_panDirection == 0)
        horizontalMoved(velocity.x());
    else
        verticalMoved(velocity.y());
}

void LessonPlayerView::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressed)
        return;
    m_pressed = false;
    // m_panning becomes true only past the threshold, which makes its absence the test for a tap.
    if (!m_panning) {
        tapAction();
        event->accept();
        return;
    }
    m_panning = false;
    if (m_panDirection == 0) {
        horizontalEnded();
    } else {
        m_isVolume = false;
        hideCentreLabelLater();
    }
}

void LessonPlayerView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_controlView->setGeometry(rect());
    // m_lastOrientation starts at -1, which matches neither side, so the first resize sets up the
    // buttons unless an orientation change has already done so.
    const int orientation = platform::DeviceOrientation::isLandscape() ? 1 : 0;
    if (orientation != m_lastOrientation)
        onDeviceOrientationChange();
}

void LessonPlayerView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // While playing, or without a placeholder, the background is plain black; in the other states
    // the placeholder is drawn.
    if (m_state == Playing || m_placeholder.isNull()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    painter.fillRect(rect(), QColor(27, 27, 27));
    // Fits the whole image and centres it: 400 x 300 in a 320 x 180 view becomes 240 x 180 with 40
    // free on either side.
    const QSizeF size = m_placeholder.deviceIndependentSize().scaled(QSizeF(this->size()), Qt::KeepAspectRatio);
    painter.drawImage(QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size),
                      m_placeholder);
}
