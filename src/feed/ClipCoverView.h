#pragma once

#include "service/LQSmallVideoModel.h"

#include <QWidget>

namespace platform {
class ImageView;
class ViewController;
} // namespace platform

// A clip in a list: its cover with a play mark; a tap opens the full-screen
// player of the short-video screens.
class ClipCoverView final : public QWidget
{
    Q_OBJECT

public:
    explicit ClipCoverView(QWidget *parent = nullptr);

    void setVideoModel(const LQSmallVideoModel &model);
    [[nodiscard]] const LQSmallVideoModel &videoModel() const { return m_model; }
    [[nodiscard]] platform::ImageView *coverView() const { return m_cover; }
    // Opens the player over `screen`.
    void play(platform::ViewController *screen);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    platform::ImageView *const m_cover;
    QWidget *const m_mark;
    LQSmallVideoModel m_model;
};
