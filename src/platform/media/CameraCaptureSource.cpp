/*
 * Supplies camera pictures from an installed source or, failing that, from the machine's camera,
 * which is opened on first need and then kept. A source without a frame stream of its own gets one
 * from a timer that asks for one capture after another and skips a beat while one is pending. The
 * image-backed source answers captures with stored pictures, on which it can paint a moving band.
 */
#include "platform/media/CameraCaptureSource.h"

#include "platform/foundation/Dispatch.h"

#include "platform/media/Multimedia.h"

#include <QPainter>
#include <QPointer>
#include <QTimer>

namespace platform {

namespace {

// Not owned. The QPointer turns null when the installed source is destroyed, so current() then
// falls back to the machine's camera.
QPointer<CameraCaptureSource> g_installed;

// The machine's first camera, from the multimedia module.
class SystemCameraSource final : public CameraCaptureSource
{
public:
    explicit SystemCameraSource(std::unique_ptr<CameraDevice> camera)
        : m_camera(std::move(camera))
    {
    }

    QWidget *createViewfinder(QWidget *parent) override { return m_camera->createViewfinder(parent); }
    void start() override { m_camera->start(); }
    void stop() override { m_camera->stop(); }
    int cameraCount() const override { return m_camera->cameraCount(); }
    int cameraIndex() const override { return m_camera->cameraIndex(); }
    void selectCamera(int index) override { m_camera->selectCamera(index); }
    // The camera's own frames, from the viewfinder's sink when one is shown.
    void startFrames(FrameHandler handler, int) override { m_camera->startFrames(std::move(handler)); }
    void stopFrames() override { m_camera->stopFrames(); }
    void capture(Captured captured) override
    {
        const auto failed = [] { return Error{QStringLiteral("CameraCaptureSource"), kErrorCaptureFailed, {}}; };
        if (!m_camera->isReadyForCapture()) {
            dispatchMain([captured, failed] { captured({}, failed()); });
            return;
        }
        // The camera may answer after this source is gone; the reply is then dropped without
        // calling the handler.
        QPointer<SystemCameraSource> self(this);
        m_camera->capture([self, captured, failed](const QImage &image) {
            if (!self)
                return;
            // A null image is how the device's reply tells of a failed capture.
            if (image.isNull())
                captured({}, failed());
            else
                captured(image, std::nullopt);
        });
    }

private:
    const std::unique_ptr<CameraDevice> m_camera;
};

} // namespace

CameraCaptureSource *CameraCaptureSource::current()
{
    if (g_installed)
        return g_installed;
    // Stays null while no camera is found, so each later call looks again; once made, the source
    // is reused.
    static QPointer<CameraCaptureSource> system;
    if (!system) {
        auto *devices = multimedia();
        if (auto camera = devices && devices->hasCamera() ? devices->openCamera() : nullptr)
            system = new SystemCameraSource(std::move(camera));
    }
    return system;
}

void CameraCaptureSource::install(CameraCaptureSource *source)
{
    g_installed = source;
}

void CameraCaptureSource::startFrames(FrameHandler handler, int framesPerSecond)
{
    m_frameHandler = std::move(handler);
    if (!m_frameTimer) {
        m_frameTimer = new QTimer(this);
        m_frameTimer->setTimerType(Qt::PreciseTimer);
        connect(m_frameTimer, &QTimer::timeout, this, [this] {
            if (m_framePending) // the last capture still runs: skip a beat
                return;
            // Set before capture(), so that a source answering within the call still leaves the
            // flag cleared.
            m_framePending = true;
            QPointer<CameraCaptureSource> self(this);
            capture([self](const QImage &image, const std::optional<Error> &error) {
                if (!self)
                    return;
                self->m_framePending = false;
                // A capture can end after stopFrames(); its picture is then discarded, as the
                // handler is empty and the timer stopped.
                if (!error && !image.isNull() && self->m_frameHandler && self->m_frameTimer->isActive())
                    self->m_frameHandler(image);
            });
        });
    }
    // Whole milliseconds: 30 a second gives 33 ms, 60 gives 16 ms, and 0 or less counts as 1 and
    // gives 1000 ms.
    m_frameTimer->start(1000 / std::clamp(framesPerSecond, 1, 60));
    start();
}

void CameraCaptureSource::stopFrames()
{
    if (m_frameTimer)
        m_frameTimer->stop();
    m_frameHandler = {};
}

ImageCameraSource::ImageCameraSource(const QImage &image, QObject *parent)
    : ImageCameraSource(QList<QImage>{image}, parent)
{
}

// An empty list becomes one null picture, so index 0 exists and picture() can use at() without a
// check.
ImageCameraSource::ImageCameraSource(const QList<QImage> &cameras, QObject *parent)
    : m_cameras(cameras.isEmpty() ? QList<QImage>{QImage()} : cameras)
{
    setParent(parent);
}

// An index out of range leaves the selection as it was, which keeps m_index valid for picture().
void ImageCameraSource::selectCamera(int index)
{
    if (index >= 0 && index < m_cameras.size())
        m_index = index;
}

void ImageCameraSource::capture(Captured captured)
{
    // Counted when asked for, not when delivered; picture() reads the count and the selected
    // camera only once the reply runs.
    ++m_captures;
    QPointer<ImageCameraSource> self(this);
    dispatchMain([self, captured] {
        if (self && captured)
            captured(self->picture(), std::nullopt);
    });
}

QImage ImageCameraSource::picture() const
{
    const QImage &image = m_cameras.at(m_index);
    if (!m_moving || image.isNull())
        return image;
    // Works on a copy in a format QPainter can draw on; the stored picture stays unpainted.
    QImage moved = image.convertToFormat(QImage::Format_RGB32);
    QPainter painter(&moved);
    // The band moves half its width with each capture: at 320 pixels wide it is 40 wide and moves
    // 20, so capture 1 draws it at 20 and capture 16 is back at 0.
    const int band = std::max(4, moved.width() / 8);
    const int x = (m_captures * band / 2) % std::max(1, moved.width());
    painter.fillRect(QRect(x, 0, band, moved.height()), QColor::fromHsv((m_captures * 17) % 360, 200, 230));
    return moved;
}

} // namespace platform
