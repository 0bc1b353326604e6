/*
 * Plays one clip through a MediaPlayer drawn by a child VideoView and records progress in m_state.
 * setVideoURL picks the source, builds a fresh player and picture view and starts playback; after
 * that the player's signals and the application's state drive setState, play and pause. A left
 * release starts m_tapTimer, whose timeout runs singleTap and passes control to the go-back block.
 * resetPlayer takes the playback objects down and leaves the widget without a parent.
 */
#include "video/LQSmall2BigPlayerView.h"

#include "platform/media/MediaPlayer.h"
#include "platform/media/VideoView.h"
#include "video/LQSmall2BigDownloadManager.h"
#include "video/LQSmallVideoManager.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <QTimer>

LQSmall2BigPlayerView::LQSmall2BigPlayerView(QWidget *parent)
    : QWidget(parent)
    , m_tapTimer(new QTimer(this))
{
    m_tapTimer->setSingleShot(true);
    connect(m_tapTimer, &QTimer::timeout, this, &LQSmall2BigPlayerView::singleTap);
}

LQSmall2BigPlayerView::~LQSmall2BigPlayerView() = default;

void LQSmall2BigPlayerView::setVideoURL(const QUrl &url)
{
    auto *cache = LQSmall2BigDownloadManager::sharedInstance();
    const auto text = url.toString();
    m_videoURL = url;
    // The cache is asked with the original URL text, so a finished remote clip is swapped for its
    // cache file while a local URL is kept as given.
    if (!url.isLocalFile() && cache->isCompletion(text))
        m_videoURL = QUrl::fromLocalFile(LQSmall2BigDownloadManager::cachePath(text));

    // Any state other than active, inactive included, counts as background here and pauses the
    // clip.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) {
            m_didEnterBackground = false;
            setState(Playing);
            play();
        } else {
            m_didEnterBackground = true;
            pause();
            setState(Pause);
        }
    });

    // Deleting the old player also drops its signal connections, so a former clip can't change the
    // state of the new one.
    delete m_player.data();
    delete m_videoView.data();
    m_player = new platform::MediaPlayer(this);
    m_videoView = new platform::VideoView(this);
    // Mouse events pass through the picture to this widget, which does the tap handling.
    m_videoView->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_videoView->setGeometry(rect());
    m_videoView->setPlayer(m_player);
    m_videoView->lower();
    m_videoView->setVisible(true);
    connect(m_player, &platform::MediaPlayer::stateChanged, this, [this](platform::MediaPlayer::State state) {
        if (state == platform::MediaPlayer::State::Failed)
            setState(Failed);
    });
    // The end of buffering restores Playing only from Buffering, so a Failed or Pause set
    // meanwhile is kept.
    connect(m_player, &platform::MediaPlayer::bufferingChanged, this, [this](bool buffering) {
        if (buffering)
            setState(Buffering);
        else if (m_state == Buffering)
            setState(Playing);
    });
    connect(m_player, &platform::MediaPlayer::finished, this, [this] {
        // The clip loops until the player is closed.
        setState(Stopped);
        m_player->seek(0);
        m_player->play();
        setState(Playing);
    });
    // Only local files: the player never streams from the network.
    m_player->setSource(m_videoURL.isLocalFile() ? m_videoURL : QUrl::fromLocalFile(m_videoURL.toString()));
    setState(Playing);
    m_player->play();
}

// Needs the view that setVideoURL makes, so call it afterwards, and again after each new URL.
// Other values leave the fill unchanged.
void LQSmall2BigPlayerView::setPlayerLayerGravity(int gravity)
{
    if (!m_videoView)
        return;
    if (gravity == 0 || gravity == 1)
        m_videoView->setFill(platform::VideoView::Fill::Fit);
    else if (gravity == 2)
        m_videoView->setFill(platform::VideoView::Fill::Fill);
}

void LQSmall2BigPlayerView::play()
{
    if (m_player)
        m_player->play();
}

void LQSmall2BigPlayerView::pause()
{
    if (m_player)
        m_player->pause();
}

void LQSmall2BigPlayerView::resetPlayer()
{
    // Cut first, so a later activation can't set a closed player back to Playing.
    disconnect(qApp, nullptr, this, nullptr);
    if (m_player) {
        m_player->pause();
        m_player->stop();
        delete m_player.data();
    }
    delete m_videoView.data();
    // From here no parent deletes this widget; the caller has to.
    setParent(nullptr);
}

void LQSmall2BigPlayerView::setState(int state)
{
    m_state = state;
}

void LQSmall2BigPlayerView::resizeEvent(QResizeEvent *)
{
    // The widget can be resized before setVideoURL has made the picture view.
    if (m_videoView)
        m_videoView->setGeometry(rect());
}

void LQSmall2BigPlayerView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A single tap counts once a double tap can no longer follow.
    if (!m_tapTimer->isActive())
        m_tapTimer->start(QGuiApplication::styleHints()->mouseDoubleClickInterval());
}

void LQSmall2BigPlayerView::mouseDoubleClickEvent(QMouseEvent *)
{
    m_tapTimer->stop();
}

void LQSmall2BigPlayerView::singleTap()
{
    LQSmallVideoManager::sharedInstance()->setIsSmallToBig(false);
    if (m_isFullScreen)
        return;
    // Pausing comes before the block, which may dismiss the screen that holds this view.
    pause();
    if (m_goBackBlock)
        m_goBackBlock();
}
