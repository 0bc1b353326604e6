#pragma once

#include "platform/ui/ImageView.h"
#include "video/ProgressOverlayView.h"
#include <QPushButton>

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QPushButton;
class QWidget;
struct LQSmall2BigSessionModel;

namespace platform {
class ImageView;
} // namespace platform

class LQSmallVideoFrameLayer;

// Paints `frame` (already scaled to cover the widget) centred over `widget`,
// its edges cut as the cover picture's are; black before the first picture.
void paintVideoFrame(QWidget *widget, const QImage &frame);

// What a list row (LQSmallVideoCell) and a detail header
// (LQSmallVideoPlayView) share: a video area with a cover layer (picture,
// play button, download overlay) that gives way to silent looping pictures
// once the clip is in the cache.
//
// A subclass first makes its video area (a plain widget of the size the
// video should have), hands it to setVideoView() inside its own widget tree,
// then calls awakeFromNib(), which builds the cover layer at that size. The
// subclass shows or hides the video area; the rest belongs to this base.
class LQSmallVideoBase
{
public:
    using DownloadBlock = std::function<void()>;
    using TapBlock = std::function<void(const QString &videoUrlStr)>;

    virtual ~LQSmallVideoBase();

    LQSmallVideoBase(const LQSmallVideoBase &) = delete;
    LQSmallVideoBase &operator=(const LQSmallVideoBase &) = delete;

    [[nodiscard]] QWidget *videoView() const { return m_videoView; }
    void setVideoView(QWidget *videoView) { m_videoView = videoView; }
    void awakeFromNib();

    [[nodiscard]] ProgressOverlayView *progressOverlayView() const { return m_progressOverlayView; }
    [[nodiscard]] QWidget *firstView() const { return m_firstView; }
    [[nodiscard]] platform::ImageView *firstImageView() const { return m_firstImageView; }
    [[nodiscard]] QPushButton *playBtn() const { return m_playBtn; }
    [[nodiscard]] bool isTapEnabled() const { return m_tapEnabled; }

    [[nodiscard]] QString videoUrlStr() const { return m_videoUrlStr; }
    void setVideoUrlStr(const QString &url) { m_videoUrlStr = url; }
    [[nodiscard]] QString firstImageUrl() const { return m_firstImageUrl; }
    void setDownloadBlock(DownloadBlock block) { m_downloadBlock = std::move(block); }
    void setTapBlock(TapBlock block) { m_tapBlock = std::move(block); }
    [[nodiscard]] std::shared_ptr<LQSmall2BigSessionModel> sessionModel() const { return m_sessionModel; }
    // Also sets the overlay to the share of the clip already cached.
    void setSessionModel(const std::shared_ptr<LQSmall2BigSessionModel> &model);

    // Cover with the play button / cover with the overlay (the picture
    // argument is not used) / silent looping pictures of the cached clip.
    void prepareToPlayNetVideoWithUrlStr(const QString &url, const QImage &image, const QString &imageUrl);
    void downloadDownloading(const QString &url, const QImage &image, const QString &imageUrl);
    void playLocalVideoWithVideoUrlStr(const QString &url, const QString &imageUrl);

    void addDownloadAnimation();
    void removeDownloadAnimtion();

    void stateOfPlayLocalVideo();
    void stateOfPrepareToPlayNetVideo();
    void stateOfDownloadingNetVideo();

    // The picture shown in the video area now, fitted to it (null before the
    // first), and the size of the clip's picture it came from.
    [[nodiscard]] QImage currentFrame() const;
    [[nodiscard]] QSize videoFrameSize() const;
    // The widget the base lives in (the row or the header).
    [[nodiscard]] virtual QWidget *hostWidget() = 0;

    void playNetVideoBtnClicked();
    void tapAction();

protected:
    explicit LQSmallVideoBase(const QColor &coverColor);

private:
    void showCover(const QString &url, const QString &imageUrl);
    void reloadStart();

    const QColor m_coverColor;
    QPointer<QWidget> m_videoView;
    QPointer<LQSmallVideoFrameLayer> m_frameLayer;
    QPointer<QWidget> m_firstView;
    QPointer<platform::ImageView> m_firstImageView;
    QPointer<ProgressOverlayView> m_progressOverlayView;
    QPointer<QPushButton> m_playBtn;
    bool m_tapEnabled = false;
    QString m_videoUrlStr;
    QString m_firstImageUrl;
    DownloadBlock m_downloadBlock;
    TapBlock m_tapBlock;
    std::shared_ptr<LQSmall2BigSessionModel> m_sessionModel;
    // Held by the base alone: handlers that outlive it see it expire.
    const std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};
