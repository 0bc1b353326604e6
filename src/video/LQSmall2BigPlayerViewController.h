#pragma once

#include "platform/ui/ViewController.h"

#include <QLabel>
#include <QPointer>
#include <QRect>
#include <QString>

#include "video/LQSmall2BigPlayerView.h"


// A short video full screen: the cover grows from the tapped thumbnail to
// the middle of a black screen, then the clip plays with sound, in a loop,
// from its local file; a tap anywhere closes it.
class LQSmall2BigPlayerViewController final : public platform::ViewController
{
    Q_OBJECT

public:
    static constexpr int kZoomMs = 350;

    explicit LQSmall2BigPlayerViewController(QWidget *parent = nullptr);
    ~LQSmall2BigPlayerViewController() override;

    // The local file; set before the view is first used.
    [[nodiscard]] QString videoUrl() const { return m_videoUrl; }
    void setVideoUrl(const QString &path) { m_videoUrl = path; }
    [[nodiscard]] QString firstImageUrlPath() const { return m_firstImageUrlPath; }
    void setFirstImageUrlPath(const QString &url) { m_firstImageUrlPath = url; }
    // Records the view's place in the window, where the opening zoom starts;
    // the view itself is not kept.
    void setFirstImageView(QWidget *view);
    [[nodiscard]] QRect firstImageVFrame() const { return m_firstImageVFrame; }

    // Presents the player without animation and runs the opening zoom.
    void presentFromViewController(platform::ViewController *controller);

    [[nodiscard]] LQSmall2BigPlayerView *playerView() const { return m_playerView; }
    [[nodiscard]] QWidget *snapshotView() const { return m_snapshot; }

    [[nodiscard]] bool shouldAutorotate() const override { return false; }

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void startZoom();
    void closePlayer();
    void layoutPlayer();

    QString m_videoUrl;
    QString m_firstImageUrlPath;
    QRect m_firstImageVFrame;
    bool m_hasFirstImageFrame = false;
    QPointer<LQSmall2BigPlayerView> m_playerView;
    QPointer<QLabel> m_snapshot;
};
