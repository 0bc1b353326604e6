/*
 * Presents a clip on a black screen, opening with a zoom of its cover. viewDidLoad prepares the
 * player view paused and hidden; presentFromViewController presents the screen and then calls
 * startZoom, which animates a temporary label and, when it finishes, shows and starts the player.
 * The clip path, cover address and thumbnail must therefore be set before presenting. Closing goes
 * through dismissViewController, either from the player's go-back block or from closePlayer.
 */
#include "video/LQSmall2BigPlayerViewController.h"

#include "platform/net/ImageCache.h"
#include "platform/ui/ImageNamed.h"
#include "video/LQSmall2BigPlayerView.h"
#include "video/LQSmallVideoManager.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QUrl>

namespace {

const QString kPlaceholder = QStringLiteral("londing_talvern_bg");

} // namespace

LQSmall2BigPlayerViewController::LQSmall2BigPlayerViewController(QWidget *parent)
    : platform::ViewController(parent)
{
}

LQSmall2BigPlayerViewController::~LQSmall2BigPlayerViewController()
{
    // resetPlayer clears the view's parent, so Qt's child cleanup would no longer free it and it
    // is deleted by hand.
    if (m_playerView) {
        m_playerView->resetPlayer();
        delete m_playerView.data();
    }
}

void LQSmall2BigPlayerViewController::setFirstImageView(QWidget *view)
{
    if (!view)
        return;
    QWidget *top = view->window();
    // Stored in coordinates of the thumbnail's window, because this screen may not have its final
    // place yet; startZoom maps it back.
    m_firstImageVFrame = QRect(view->mapTo(top, QPoint(0, 0)), view->size());
    m_hasFirstImageFrame = true;
}

void LQSmall2BigPlayerViewController::viewDidLoad()
{
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
    m_playerView = new LQSmall2BigPlayerView(this);
    layoutPlayer();
    // setVideoURL has to precede the gravity call, which does nothing without a picture view. It
    // also starts playback, hence the pause and hide below until the zoom is over.
    m_playerView->setVideoURL(QUrl::fromLocalFile(m_videoUrl));
    m_playerView->setPlayerLayerGravity(2);
    QPointer<LQSmall2BigPlayerViewController> self(this);
    m_playerView->setGoBackBlock([self] {
        if (self)
            self->dismissViewController(false);
    });
    m_playerView->pause();
    m_playerView->hide();
}

void LQSmall2BigPlayerViewController::layoutPlayer()
{
    if (!m_playerView)
        return;
    const int w = width();
    // The player takes the full width at a fixed ratio, centred vertically: a 400 x 800 screen
    // gives a height of 275 and a top of 262.
    const int h = int(w * 0.6875);
    m_playerView->setGeometry(0, (height() - h) / 2, w, h);
}

void LQSmall2BigPlayerViewController::resizeEvent(QResizeEvent *event)
{
    platform::ViewController::resizeEvent(event);
    layoutPlayer();
}

void LQSmall2BigPlayerViewController::presentFromViewController(platform::ViewController *controller)
{
    if (!controller)
        return;
    // The completion may run after this controller is deleted; the QPointer then reads null and no
    // zoom starts.
    QPointer<LQSmall2BigPlayerViewController> self(this);
    controller->presentViewController(this, false, [self] {
        if (self)
            self->startZoom();
    });
}

void LQSmall2BigPlayerViewController::startZoom()
{
    loadViewIfNeeded();
    auto &images = platform::ImageCache::shared();
    const QUrl cover(m_firstImageUrlPath);
    QImage picture;
    if (!m_firstImageUrlPath.isEmpty() && images.isOnDisk(cover))
        picture = images.readFromDisk(cover); // the disk cache only: no fetch for the zoom
    // Covers three cases: no cover address, a cover not on disk, and a file that gives no image.
    if (picture.isNull())
        picture = platform::imageNamed(kPlaceholder);
    const int w = width();
    const int h = height();
    // Without a recorded thumbnail the zoom grows from a single pixel at the middle.
    const QRect start = m_hasFirstImageFrame ? QRect(mapFrom(window(), m_firstImageVFrame.topLeft()), m_firstImageVFrame.size())
                                             : QRect(w / 2, h / 2, 1, 1);
    m_snapshot = new QLabel(this);
    m_snapshot->setStyleSheet(QStringLiteral("background: lightgray;"));
    m_snapshot->setScaledContents(true);
    m_snapshot->setPixmap(QPixmap::fromImage(picture));
    m_snapshot->setGeometry(start);
    m_snapshot->show();
    m_snapshot->raise();
    // The label is the animation's parent, so both go together.
    auto *zoom = new QPropertyAnimation(m_snapshot, "geometry", m_snapshot);
    zoom->setDuration(kZoomMs);
    zoom->setStartValue(start);
    // For a 400 x 800 screen the cover ends at y = 400 - 125 = 275, 400 wide and 250 high.
    zoom->setEndValue(QRect(0, int(h / 2.0 - 0.3125 * w), w, int(0.625 * w)));
    connect(zoom, &QPropertyAnimation::finished, this, [this] {
        // Deferred, because a direct delete would destroy the animation while it is still emitting
        // finished.
        if (m_snapshot)
            m_snapshot->deleteLater();
        if (m_playerView) {
            m_playerView->show();
            m_playerView->play();
        }
    });
    zoom->start();
}

// Receives releases outside the player view, such as on the black bands, and closes at once
// without the tap timer's wait.
void LQSmall2BigPlayerViewController::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        closePlayer();
}

void LQSmall2BigPlayerViewController::closePlayer()
{
    LQSmallVideoManager::sharedInstance()->setIsSmallToBig(false);
    dismissViewController(false);
}
