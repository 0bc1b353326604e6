#pragma once

#include "platform/ui/ViewController.h"

#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <functional>

// A composer's preview of a recorded clip: it loops silently in a small
// square, a delete button sits on its top-right corner, and a tap opens the
// full-screen player.
class LQSmallVideoView final : public QWidget
{
    Q_OBJECT

public:
    using RemoveBlock = std::function<void(LQSmallVideoView *view)>;

    // `path` may be empty; `presentVC` presents the full-screen player.
    LQSmallVideoView(const QRect &frame, const QString &path, platform::ViewController *presentVC,
                     QWidget *parent = nullptr);
    ~LQSmallVideoView() override;

    [[nodiscard]] QString videoPath() const { return m_videoPath; }
    [[nodiscard]] QPushButton *deleteVideoBtn() const { return m_deleteVideoBtn; }
    [[nodiscard]] bool isDeleteLocalSourceWhenRemoveVideo() const { return m_deleteLocalSource; }
    void setIsDeleteLocalSourceWhenRemoveVideo(bool value) { m_deleteLocalSource = value; }
    // Run on delete, after the file is removed and before the preview leaves its parent.
    void setRemoveBlock(RemoveBlock block) { m_removeBlock = std::move(block); }
    // The picture shown now (null before the first).
    [[nodiscard]] QImage currentFrame() const { return m_frame; }

    void deleteVideo();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void startPlayback();
    void openPlayer();

    QString m_videoPath;
    QPointer<platform::ViewController> m_presentVC;
    QPushButton *const m_deleteVideoBtn;
    bool m_deleteLocalSource = true;
    RemoveBlock m_removeBlock;
    QImage m_frame;
};
