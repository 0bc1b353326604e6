#pragma once

#include "ui/CommonViewController.h"

#include <QColor>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QUrl>

#include <functional>

class QLabel;
class QTimer;
namespace platform {
class CameraCaptureSource;
class ImageView;
} // namespace platform

// Joins a class by its QR code: read live through a camera when the machine
// has one, or from a picture of the photo library, then opened in the web page.
class LQJoinViewController final : public CommonViewController
{
    Q_OBJECT

public:
    static inline const QString kJoinPrefix = QStringLiteral("pages/joinclass.jsp?classId=");
    static constexpr int kWindowSide = 200;
    static constexpr int kWindowTop = 185;
    // How often a live frame is taken from the camera while reading.
    static constexpr int kFrameIntervalMs = 200;

    // What a scanned text opens: a page address (with the title to show),
    // or the text itself shown as plain content.
    struct ScanResult
    {
        QUrl url;
        QString title;
        QString text;
        [[nodiscard]] bool isPage() const { return url.isValid() && !url.isEmpty(); }
    };
    // Only an http(s) address with a host is opened; a join code only with
    // a numeric class id and a stored login, signed with the login name and
    // the password's MD5 on the configured school server.
    [[nodiscard]] static ScanResult resultForScannedText(const QString &text, const QString &loginName,
                                                         const QString &password);

    using Hook = std::function<void(LQJoinViewController *scanner)>;
    using SuccessHook = std::function<void(LQJoinViewController *scanner, const QString &text)>;

    explicit LQJoinViewController(QWidget *parent = nullptr);
    ~LQJoinViewController() override;

    // The screen the join page's back item returns to (not owned).
    void setLastTopViewController(platform::ViewController *controller) { m_lastTopViewController = controller; }
    [[nodiscard]] platform::ViewController *lastTopViewController() const { return m_lastTopViewController; }

    void scanRequestHandle(const QString &text);
    // The library path: every QR code in the picture, in zbar's order; an
    // alert "扫描结果" / "未找到二维码" when there is none. Answers the codes read.
    QStringList readPicture(const QImage &picture);
    void startQVQRCodeReading();
    void stopQVQRCodeReading();
    void cancleQVQRCodeReading();
    void photoClick();
    void goBack() override;

    [[nodiscard]] bool isReading() const;
    // Frames are read from the camera (only where the machine has one).
    [[nodiscard]] bool isCameraReading() const;
    // The part of a camera frame that shows through the scan window, the
    // frame filling the screen as the viewfinder does (aspect fill).
    [[nodiscard]] static QRect scanWindowInFrame(const QSize &frame, const QSize &view);
    [[nodiscard]] platform::ImageView *line() const { return m_line; }
    // Opens the page or text; replaceable so tests and the shell can watch.
    void setOpenResult(std::function<void(const ScanResult &)> open) { m_openResult = std::move(open); }

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // While the scanner shows, its bar is a translucent black band over the
    // viewfinder; leaving gives the bar back its tint.
    void darkenBar();
    void restoreBar();
    void buildOverlay();
    void layoutOverlay();
    void moveLine();
    void readFrame();
    void frameRead(const QImage &frame);
    void openResult(const ScanResult &result);

    QPointer<platform::ViewController> m_lastTopViewController;
    QColor m_preBarTinColor;
    platform::ImageView *m_line = nullptr;
    QTimer *const m_lineTimer;
    QTimer *const m_frameTimer;
    QPointer<platform::CameraCaptureSource> m_camera;
    QWidget *m_viewfinder = nullptr;
    bool m_frameOut = false;
    QList<QWidget *> m_masks;
    SuccessHook m_successBlock;
    Hook m_failBlock;
    Hook m_cancleBlock;
    std::function<void(const ScanResult &)> m_openResult;
};
