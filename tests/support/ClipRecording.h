#pragma once

// For screen tests whose composers take a short clip through the capture
// screen: a camera that films motion, and the teacher's hold on the record
// button.

#include "support/Wait.h"

#include "platform/media/CameraCaptureSource.h"
#include "video/LQVideoCaptureViewController.h"

#include <QColor>
#include <QImage>
#include <QTest>
#include <QWidget>

// A camera filming a blue picture crossed by a moving band; it is the
// machine's camera for as long as it lives.
class MovingTestCamera final
{
public:
    MovingTestCamera()
        : m_camera(still())
    {
        m_camera.setMoving(true);
        platform::CameraCaptureSource::install(&m_camera);
    }
    ~MovingTestCamera() { platform::CameraCaptureSource::install(nullptr); }
    MovingTestCamera(const MovingTestCamera &) = delete;
    MovingTestCamera &operator=(const MovingTestCamera &) = delete;

private:
    static QImage still()
    {
        QImage picture(640, 480, QImage::Format_RGB32);
        picture.fill(QColor(90, 140, 200));
        return picture;
    }

    platform::ImageCameraSource m_camera;
};

// In the capture screen opening in `window`: holds the record button a
// little over three seconds (shorter clips are thrown away) and accepts the
// clip. Call through ASSERT_NO_FATAL_FAILURE.
inline void recordClipInCaptureScreen(QWidget *window, int waitMs)
{
    LQVideoCaptureViewController *capture = nullptr;
    ASSERT_SOON((capture = window->findChild<LQVideoCaptureViewController *>()) != nullptr && capture->isVisible()
                    && capture->recordButton(),
                waitMs);
    QTest::mousePress(capture->recordButton(), Qt::LeftButton);
    QTest::qWait(3400);
    QTest::mouseRelease(capture->recordButton(), Qt::LeftButton);
    ASSERT_SOON(capture->acceptButton()->isVisible(), waitMs);
    QTest::mouseClick(capture->acceptButton(), Qt::LeftButton);
}
