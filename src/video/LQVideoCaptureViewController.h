#pragma once

#include "ui/CommonViewController.h"
#include "video/LQCaptureFocusView.h"

#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QString>

#include <memory>


class LQVideoCaptureViewController;
class QTimer;

namespace platform {
class CameraCaptureSource;
class VideoRecorder;
} // namespace platform

// Told the recorded clip: the mp4 file (the receiver owns it now) and its
// cover; both calls come, in this order, on the main thread, at most once
// per screen. The screen closes itself afterwards.
class LQVideoCaptureViewControllerDelegate
{
public:
    virtual ~LQVideoCaptureViewControllerDelegate() = default;
    virtual void VideoCaptureViewControllerVideoPath(LQVideoCaptureViewController *controller,
                                                     const QString &videoPath)
    {
    }
    virtual void VideoCaptureViewControllerVideoPathThumbnail(LQVideoCaptureViewController *controller,
                                                              const QString &videoPath, const QImage &thumbnail)
    {
    }
};

// Hold to record a 3-10 s clip, in pieces if the finger lets go; present it
// modally. Records from the installed camera source, else the machine's
// camera, else a made-up moving picture.
class LQVideoCaptureViewController final : public CommonViewController
{
    Q_OBJECT

public:
    static constexpr qint64 kMinDurationMs = 3000;
    static constexpr qint64 kMaxDurationMs = 10000;
    static inline const QString kTooShort = QStringLiteral("视频太短了");
    static inline const QString kReleaseToPause = QStringLiteral("松开暂停录制");
    static inline const QString kRecordedFormat = QStringLiteral("已录制%1秒");

    explicit LQVideoCaptureViewController(QWidget *parent = nullptr);
    ~LQVideoCaptureViewController() override;

    // Not owned; it must outlive the screen or be cleared.
    void setDelegate(LQVideoCaptureViewControllerDelegate *delegate) { m_delegate = delegate; }
    [[nodiscard]] bool isCancel() const { return m_isCancel; }

    [[nodiscard]] QPushButton *recordButton() const { return m_recordButton; }
    [[nodiscard]] QPushButton *cancelButton() const { return m_cancelButton; }
    [[nodiscard]] QPushButton *acceptButton() const { return m_acceptButton; }
    [[nodiscard]] QPushButton *leaveButton() const { return m_leaveButton; }
    [[nodiscard]] QPushButton *switchButton() const { return m_switchButton; }
    [[nodiscard]] QWidget *cameraPreviewView() const { return m_cameraPreviewView; }
    [[nodiscard]] QWidget *recordProgressBgView() const { return m_recordProgressBgView; }
    [[nodiscard]] QWidget *recordProgressView() const { return m_recordProgressView; }
    [[nodiscard]] QLabel *shortHintView();
    [[nodiscard]] LQCaptureFocusView *focusView() const { return m_focusView; }
    [[nodiscard]] qint64 recordedMs() const;
    [[nodiscard]] bool isFrontCamera() const { return m_frontCamera; }

protected:
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildViews();
    void pressRecord();
    void releaseRecord();
    void accept();
    void discard();
    void leave();
    void delivered(const QString &path, const QImage &cover);
    void showHint(const QString &text);
    void hideHint();
    void focusAt(const QPoint &point);
    void setProgressMs(qint64 ms);
    void showPreviewFrame(const QImage &frame);

    LQVideoCaptureViewControllerDelegate *m_delegate = nullptr;
    bool m_isCancel = false;
    bool m_hasCapture = false;
    bool m_frontCamera = false;
    QPointer<platform::CameraCaptureSource> m_source;
    std::unique_ptr<platform::CameraCaptureSource> m_syntheticSource;
    platform::VideoRecorder *m_recorder = nullptr;
    QWidget *m_topBar = nullptr;
    QPushButton *m_leaveButton = nullptr;
    QPushButton *m_switchButton = nullptr;
    QWidget *m_cameraPreviewView = nullptr;
    QLabel *m_previewPicture = nullptr;
    QWidget *m_bottomPanel = nullptr;
    QWidget *m_recordProgressBgView = nullptr;
    QWidget *m_recordProgressView = nullptr;
    QPushButton *m_recordButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
    QPushButton *m_acceptButton = nullptr;
    QPointer<QLabel> m_shortHintView;
    QPointer<LQCaptureFocusView> m_focusView;
    QTimer *m_hintTimer = nullptr;
    QTimer *m_previewTimer = nullptr;
};
