/*
 * Runs a video area that switches between a cover and silent pictures of a cached clip.
 * awakeFromNib builds the frame layer with the cover above it, and the three stateOf methods
 * choose what is visible and whether taps count. For a cached clip, playLocalVideoWithVideoUrlStr
 * reveals the frame layer and reloadStart asks the play manager for pictures, starting again each
 * time the clip ends. Since rows are reused, m_videoUrlStr decides which pictures and end notices
 * still belong here.
 */
#include "video/LQSmallVideoBase.h"

#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "video/LQSmall2BigDownloadManager.h"
#include "video/LQSmallVideoPlayManager.h"
#include "video/ProgressOverlayView.h"

#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

namespace {

const QString kVideoPlaceholder = QStringLiteral("londing_talvern_bg");
const QString kPlayButtonImage = QStringLiteral("smallVideoPlayBtn");

} // namespace

void paintVideoFrame(QWidget *widget, const QImage &frame)
{
    QPainter painter(widget);
    if (frame.isNull()) {
        painter.fillRect(widget->rect(), Qt::black);
        return;
    }
    // Takes the middle of the frame at its own scale: a 320 x 240 frame in a 320 x 180 widget
    // gives an offset of (0, 30), so 30 rows are cut at the top and 30 at the bottom.
    const QPoint offset((frame.width() - widget->width()) / 2, (frame.height() - widget->height()) / 2);
    painter.drawImage(QPoint(0, 0), frame, QRect(offset, widget->size()));
}

// The video area's pictures (the "layer contents"), under the cover layer;
// a tap on it opens the player while the clip plays.
class LQSmallVideoFrameLayer final : public QWidget
{
public:
    explicit LQSmallVideoFrameLayer(LQSmallVideoBase *base, QWidget *parent)
        : QWidget(parent)
        , m_base(base)
    {
        // Tells Qt not to clear the background first. This holds because paintVideoFrame covers
        // the whole widget, with black when there is no frame.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    // Scaled once as it arrives, so painting (which may happen several times
    // a picture) only copies pixels, and the decoder gets its buffer back.
    void setFrame(const QImage &frame)
    {
        // The clip's own size is kept before scaling, as m_frame no longer shows it. A 640 x 480
        // picture for a 320 x 180 layer is stored as 320 x 240.
        m_frameSize = frame.size();
        m_frame = frame.isNull() ? QImage()
                                 : frame.scaled(size(), Qt::KeepAspectRatioByExpanding, Qt::FastTransformation);
        update();
    }
    [[nodiscard]] QImage frame() const { return m_frame; }
    [[nodiscard]] QSize videoFrameSize() const { return m_frameSize; }

protected:
    void paintEvent(QPaintEvent *) override { paintVideoFrame(this, m_frame); }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A press dragged off the area and released outside is not a tap.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_base->tapAction();
    }

private:
    // A plain pointer is enough because the base's destructor deletes this layer, so the layer
    // doesn't outlive it.
    LQSmallVideoBase *const m_base;
    QImage m_frame;
    QSize m_frameSize;
};

LQSmallVideoBase::LQSmallVideoBase(const QColor &coverColor)
    : m_coverColor(coverColor)
{
}

LQSmallVideoBase::~LQSmallVideoBase()
{
    // Pictures still on their way must not reach a base that is gone.
    delete m_frameLayer.data();
}

// Does nothing without a video area or on a second call. Sizes are read once here, so the area
// must already have its final size.
void LQSmallVideoBase::awakeFromNib()
{
    if (!m_videoView || m_firstView)
        return;
    const QSize size = m_videoView->size();
    m_frameLayer = new LQSmallVideoFrameLayer(this, m_videoView);
    m_frameLayer->setGeometry(0, 0, size.width(), size.height());

    // Created after the frame layer, and so stacked above it: pictures become visible only when
    // this cover is hidden. The image, overlay and button are its descendants and hide with it.
    m_firstView = new QWidget(m_videoView);
    m_firstView->setGeometry(0, 0, size.width(), size.height());
    m_firstView->setAutoFillBackground(true);
    QPalette palette = m_firstView->palette();
    palette.setColor(QPalette::Window, m_coverColor);
    m_firstView->setPalette(palette);

    m_firstImageView = new platform::ImageView(m_firstView);
    m_firstImageView->setGeometry(m_firstView->rect());
    m_firstImageView->setContentMode(platform::ImageView::ContentMode::ScaleAspectFill);

    m_progressOverlayView = new ProgressOverlayView(m_firstImageView);
    m_progressOverlayView->setGeometry(m_firstImageView->rect());
    m_progressOverlayView->displayOperationWillTriggerAnimation();

    m_playBtn = new QPushButton(m_firstView);
    // Centres the 40-pixel button: an area of 320 x 180 puts it at (140, 70).
    m_playBtn->setGeometry((size.width() - 40) / 2, (size.height() - 40) / 2, 40, 40);
    m_playBtn->setFlat(true);
    m_playBtn->setIcon(QIcon(QPixmap::fromImage(platform::imageNamed(kPlayButtonImage))));
    m_playBtn->setIconSize(QSize(40, 40));
    m_playBtn->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    m_playBtn->setCursor(Qt::PointingHandCursor);
    QObject::connect(m_playBtn, &QPushButton::clicked, m_playBtn, [this] { playNetVideoBtnClicked(); });
    m_tapEnabled = false;
}

void LQSmallVideoBase::setSessionModel(const std::shared_ptr<LQSmall2BigSessionModel> &model)
{
    m_sessionModel = model;
    // The length test also prevents a division by zero; while the length is unknown the overlay
    // keeps its earlier progress.
    if (model && m_progressOverlayView && model->totalLength > 0) {
        const auto path = LQSmall2BigDownloadManager::cachePath(model->url);
        // A file not yet there has size 0, so progress starts at 0; 250000 of 1000000 bytes give
        // 0.25.
        const qint64 size = path.isEmpty() ? 0 : QFileInfo(path).size();
        m_progressOverlayView->setProgress(double(size) / double(model->totalLength));
    }
}

void LQSmallVideoBase::stateOfPlayLocalVideo()
{
    if (m_firstView)
        m_firstView->hide();
    if (m_progressOverlayView)
        m_progressOverlayView->hide();
    // The one state in which taps count; the other two turn them off again.
    m_tapEnabled = true;
}

void LQSmallVideoBase::stateOfPrepareToPlayNetVideo()
{
    if (m_firstView)
        m_firstView->show();
    // Shown explicitly because a download state or a click may have hidden the button earlier in
    // this row's use.
    if (m_playBtn)
        m_playBtn->show();
    if (m_progressOverlayView)
        m_progressOverlayView->hide();
    m_tapEnabled = false;
}

void LQSmallVideoBase::stateOfDownloadingNetVideo()
{
    if (m_firstView)
        m_firstView->show();
    if (m_playBtn)
        m_playBtn->hide();
    if (m_progressOverlayView)
        m_progressOverlayView->show();
    m_tapEnabled = false;
}

void LQSmallVideoBase::showCover(const QString &url, const QString &imageUrl)
{
    m_videoUrlStr = url;
    m_firstImageUrl = imageUrl;
    // Drops the former clip's picture, so that a reused row can't show it once the cover goes.
    if (m_frameLayer)
        m_frameLayer->setFrame({});
    if (m_firstImageView) {
        const QUrl address(imageUrl);
        // QUrl gives the scheme in lower case, so "HTTPS" matches too. Any other address, such as
        // a bare file name, is replaced by an empty URL and only the placeholder is passed along.
        const bool web = address.scheme() == QLatin1String("http") || address.scheme() == QLatin1String("https");
        m_firstImageView->setImageWithURL(web ? address : QUrl(), platform::imageNamed(kVideoPlaceholder));
    }
}

void LQSmallVideoBase::prepareToPlayNetVideoWithUrlStr(const QString &url, const QImage &, const QString &imageUrl)
{
    stateOfPrepareToPlayNetVideo();
    showCover(url, imageUrl);
}

void LQSmallVideoBase::downloadDownloading(const QString &url, const QImage &, const QString &imageUrl)
{
    stateOfDownloadingNetVideo();
    showCover(url, imageUrl);
}

void LQSmallVideoBase::playLocalVideoWithVideoUrlStr(const QString &url, const QString &imageUrl)
{
    // Compared before the new URL is stored. Repeating the call for the same clip keeps the
    // current picture instead of flashing black.
    if (m_videoUrlStr != url && m_frameLayer)
        m_frameLayer->setFrame({});
    m_videoUrlStr = url;
    m_firstImageUrl = imageUrl;
    stateOfPlayLocalVideo();
    // Must come last, since it takes the clip from m_videoUrlStr.
    reloadStart();
}

// Hands the manager a picture handler and an end handler for the current clip; the end handler
// calls this method again, which makes the loop. An empty cache path or a missing layer ends it.
void LQSmallVideoBase::reloadStart()
{
    const auto path = LQSmall2BigDownloadManager::cachePath(m_videoUrlStr);
    if (path.isEmpty() || !m_frameLayer)
        return;
    auto *manager = LQSmallVideoPlayManager::sharedInstance();
    QPointer<LQSmallVideoFrameLayer> layer(m_frameLayer);
    // Both handlers capture a bare this, so they test this weak pointer before they read any
    // member; keep it first in each condition.
    const std::weak_ptr<int> alive = m_lifetime;
    // A reused row ignores pictures and ends of the clip it showed before;
    // a row that is gone ignores them all.
    manager->startWithLocalPath(path, [this, layer, alive](const QImage &image, const QString &framePath) {
        // The cache path is worked out anew for each picture, so a changed m_videoUrlStr shuts out
        // the old clip immediately.
        if (!alive.expired() && layer && framePath == LQSmall2BigDownloadManager::cachePath(m_videoUrlStr))
            layer->setFrame(image);
    });
    manager->reloadVideo(
        [this, layer, alive](const QString &stoppedPath) {
            if (alive.expired() || !layer)
                return;
            // Restarts from the event loop rather than inside the manager's own end callback. With
            // the layer as context, the call is dropped if the layer is deleted first.
            QTimer::singleShot(0, layer, [this, alive, stoppedPath] {
                // Checked again because the row may have been destroyed or given another clip
                // since the call was queued.
                if (!alive.expired() && stoppedPath == LQSmall2BigDownloadManager::cachePath(m_videoUrlStr))
                    reloadStart();
            });
        },
        path);
}

void LQSmallVideoBase::addDownloadAnimation()
{
    if (m_progressOverlayView)
        m_progressOverlayView->show();
}

void LQSmallVideoBase::removeDownloadAnimtion()
{
    if (m_progressOverlayView)
        m_progressOverlayView->hide();
}

QImage LQSmallVideoBase::currentFrame() const
{
    return m_frameLayer ? m_frameLayer->frame() : QImage();
}

QSize LQSmallVideoBase::videoFrameSize() const
{
    return m_frameLayer ? m_frameLayer->videoFrameSize() : QSize();
}

// The overlay and button change before the block runs, so a state the block sets itself, such as
// local playback, is not overwritten.
void LQSmallVideoBase::playNetVideoBtnClicked()
{
    if (m_progressOverlayView)
        m_progressOverlayView->show();
    if (m_playBtn)
        m_playBtn->hide();
    if (m_downloadBlock)
        m_downloadBlock();
}

void LQSmallVideoBase::tapAction()
{
    // The block gets the clip's URL as it was set, not the path of its cache file.
    if (m_tapEnabled && m_tapBlock)
        m_tapBlock(m_videoUrlStr);
}
