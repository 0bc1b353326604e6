#include "platform/media/CameraCaptureSource.h"

#include "platform/foundation/Dispatch.h"

#include <QCamera>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>

namespace platform {

namespace {

QPointer<CameraCaptureSource> g_installed;

// The machine's first camera through Qt Multimedia.
class SystemCameraSource final : public CameraCaptureSource
{
public:
    SystemCameraSource()
        : m_camera(new QCamera(QMediaDevices::defaultVideoInput(), this))
        , m_capture(new QImageCapture(this))
    {
        m_session.setCamera(m_camera);
        m_session.setImageCapture(m_capture);
        connect(m_capture, &QImageCapture::imageCaptured, this, [this](int, const QImage &image) {
            if (auto done = std::exchange(m_pending, {}))
                done(image, std::nullopt);
        });
        connect(m_capture, &QImageCapture::errorOccurred, this, [this](int, QImageCapture::Error, const QString &) {
            if (auto done = std::exchange(m_pending, {}))
                done({}, Error{QStringLiteral("CameraCaptureSource"), kErrorCaptureFailed, {}});
        });
    }

    QWidget *createViewfinder(QWidget *parent) override
    {
        auto *viewfinder = new QVideoWidget(parent);
        m_session.setVideoOutput(viewfinder);
        return viewfinder;
    }
    void start() override { m_camera->start(); }
    void stop() override { m_camera->stop(); }
    // The camera's own frames, from the viewfinder's sink when one is shown.
    void startFrames(FrameHandler handler, int) override
    {
        stopFrames();
        QVideoSink *sink = m_session.videoSink();
        if (!sink) {
            sink = new QVideoSink(this);
            m_session.setVideoSink(sink);
        }
        m_frames = connect(sink, &QVideoSink::videoFrameChanged, this, [handler](const QVideoFrame &frame) {
            const QImage image = frame.toImage();
            if (!image.isNull())
                handler(image);
        });
        m_camera->start();
    }
    void stopFrames() override { disconnect(m_frames); }
    void capture(Captured captured) override
    {
        if (!m_capture->isReadyForCapture()) {
            dispatchMain([captured] {
                captured({}, Error{QStringLiteral("CameraCaptureSource"), kErrorCaptureFailed, {}});
            });
            return;
        }
        m_pending = std::move(captured);
        m_capture->capture();
    }

private:
    QMediaCaptureSession m_session;
    QCamera *const m_camera;
    QImageCapture *const m_capture;
    Captured m_pending;
    QMetaObject::Connection m_frames;
};

} // namespace

CameraCaptureSource *CameraCaptureSource::current()
{
    if (g_installed)
        return g_installed;
    static QPointer<CameraCaptureSource> system;
    if (!system && !QMediaDevices::videoInputs().isEmpty())
        system = new SystemCameraSource;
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
            m_framePending = true;
            QPointer<CameraCaptureSource> self(this);
            capture([self](const QImage &image, const std::optional<Error> &error) {
                if (!self)
                    return;
                self->m_framePending = false;
                if (!error && !image.isNull() && self->m_frameHandler && self->m_frameTimer->isActive())
                    self->m_frameHandler(image);
            });
        });
    }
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
    : m_image(image)
{
    setParent(parent);
}

void ImageCameraSource::capture(Captured captured)
{
    ++m_captures;
    QPointer<ImageCameraSource> self(this);
    dispatchMain([self, captured] {
        if (self && captured)
            captured(self->picture(), std::nullopt);
    });
}

QImage ImageCameraSource::picture() const
{
    if (!m_moving || m_image.isNull())
        return m_image;
    QImage moved = m_image.convertToFormat(QImage::Format_RGB32);
    QPainter painter(&moved);
    const int band = std::max(4, moved.width() / 8);
    const int x = (m_captures * band / 2) % std::max(1, moved.width());
    painter.fillRect(QRect(x, 0, band, moved.height()), QColor::fromHsv((m_captures * 17) % 360, 200, 230));
    return moved;
}

} // namespace platform
