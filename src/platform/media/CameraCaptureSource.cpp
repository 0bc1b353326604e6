#include "platform/media/CameraCaptureSource.h"

#include "platform/foundation/Dispatch.h"

#include <QCamera>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPointer>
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
            captured(self->m_image, std::nullopt);
    });
}

} // namespace platform
