/*
 * Loops a recorded clip in a small widget by starting a new decoding whenever one reaches its end.
 * startPlayback gives the shared manager a picture handler and a stop handler; the first stores a
 * scaled frame for paintEvent, the second calls startPlayback again. Deleting the preview stops
 * playback, optionally removes the file, tells the owner and then destroys the widget.
 */
#include "video/LQSmallVideoView.h"

#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "video/LQSmall2BigPlayerViewController.h"
#include "video/LQSmallVideoBase.h"
#include "video/LQSmallVideoPlayManager.h"

#include <QFile>
#include <QMouseEvent>
#include <QTimer>

LQSmallVideoView::LQSmallVideoView(const QRect &frame, const QString &path, platform::ViewController *presentVC,
                                   QWidget *parent)
    : QWidget(parent)
    , m_videoPath(path)
    , m_presentVC(presentVC)
    , m_deleteVideoBtn(new QPushButton(this))
{
    setGeometry(frame);
    if (!path.isEmpty())
        startPlayback();
    // Needs the geometry set above. At a width of 60 the button spans x 30 to 65, so 5 pixels lie
    // past the right edge and 5 above the top, where Qt clips a child to its parent.
    m_deleteVideoBtn->setGeometry(width() - 30, -5, 35, 35);
    m_deleteVideoBtn->setFlat(true);
    m_deleteVideoBtn->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    m_deleteVideoBtn->setIcon(QIcon(QPixmap::fromImage(platform::imageNamed(QStringLiteral("deleteVideoBtn")))));
    m_deleteVideoBtn->setIconSize(QSize(35, 35));
    connect(m_deleteVideoBtn, &QPushButton::clicked, this, &LQSmallVideoView::deleteVideo);
}

// Stops every decoding of the shared manager, not just the one for this clip.
LQSmallVideoView::~LQSmallVideoView()
{
    LQSmallVideoPlayManager::sharedInstance()->cancelAllVideo();
}

void LQSmallVideoView::startPlayback()
{
    auto *manager = LQSmallVideoPlayManager::sharedInstance();
    QPointer<LQSmallVideoView> self(this);
    manager->startWithLocalPath(m_videoPath, [self](const QImage &image, const QString &path) {
        if (self && path == self->m_videoPath) {
            self->m_frameSize = image.size();
            // Fills the widget and keeps the proportions, so one side may stick out: a 480 by 360
            // picture in a 60 by 60 preview becomes 80 by 60.
            self->m_frame = image.scaled(self->size(), Qt::KeepAspectRatioByExpanding, Qt::FastTransformation);
            self->update();
        }
    });
    // Has to follow the start, because the handler is attached to the operation registered under
    // this path.
    manager->reloadVideo(
        [self](const QString &path) {
            // The restart waits for the event loop, so the pass that just ended has returned from
            // its own code before a new one begins.
            QTimer::singleShot(0, self, [self, path] {
                if (self && path == self->m_videoPath)
                    self->startPlayback();
            });
        },
        m_videoPath);
}

void LQSmallVideoView::deleteVideo()
{
    // Cancelled before the file goes, which also drops the stop handler, so the loop does not
    // start again on a deleted file.
    LQSmallVideoPlayManager::sharedInstance()->cancelAllVideo();
    if (m_deleteLocalSource && QFile::exists(m_videoPath))
        QFile::remove(m_videoPath); // a failure is ignored
    if (m_removeBlock)
        m_removeBlock(this);
    hide();
    setParent(nullptr);
    // Not deleted directly: this runs from the click of the delete button, which is a child of
    // this widget.
    deleteLater();
}

void LQSmallVideoView::openPlayer()
{
    // The presenting screen is held weakly and may be gone; a tap then does nothing.
    if (!m_presentVC)
        return;
    auto *player = new LQSmall2BigPlayerViewController;
    player->setVideoUrl(m_videoPath);
    // The zoom starts from a spot near the preview's corner.
    auto *spot = new platform::ImageView(this);
    spot->setGeometry(1, 1, 1, 1);
    player->setFirstImageView(spot);
    player->presentFromViewController(m_presentVC);
}

void LQSmallVideoView::paintEvent(QPaintEvent *)
{
    paintVideoFrame(this, m_frame);
}

void LQSmallVideoView::mouseReleaseEvent(QMouseEvent *event)
{
    // Dragging off the preview before letting go does not count as a tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        openPlayer();
}
