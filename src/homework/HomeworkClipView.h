#pragma once

#include "service/LQSmallVideoModel.h"

#include <QPointer>
#include <QWidget>

namespace platform {
class ImageView;
class ViewController;
} // namespace platform

// A short clip in a homework row or header: its cover with a play mark; a
// tap opens the full-screen player over `presenter`.
class HomeworkClipView final : public QWidget
{
    Q_OBJECT

public:
    explicit HomeworkClipView(QWidget *parent = nullptr);

    void setVideo(const LQSmallVideoModel &video, const QString &cover, platform::ViewController *presenter);
    [[nodiscard]] const LQSmallVideoModel &video() const { return m_video; }
    [[nodiscard]] platform::ImageView *coverView() const { return m_cover; }

    // Presents the player (what a tap does).
    void play();

    static inline const QString kPlayerScreen = QStringLiteral("LQSmall2BigPlayerViewController");

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    platform::ImageView *const m_cover;
    LQSmallVideoModel m_video;
    QPointer<platform::ViewController> m_presenter;
};
