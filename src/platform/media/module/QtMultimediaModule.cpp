// The app's multimedia module: the sound and camera devices of Qt
// Multimedia behind the interfaces in Multimedia.h. Built as a module of its
// own and opened on first use, so the program itself never links Qt
// Multimedia (and the sound server's libraries it brings).
#include "platform/media/Multimedia.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QAudioSource>
#include <QCamera>
#include <QCoreApplication>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMetaObject>
#include <QPointer>
#include <QSet>
#include <QSoundEffect>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>

namespace {

// The one sample format for both directions: 16-bit integers, so a mono sample takes two bytes.
QAudioFormat format16(int sampleRate, int channels)
{
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(channels);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

// Serves QAudioSource and QAudioSink alike, as both have stop() and setVolume().
template <typename Device>
class QtSoundStream final : public platform::SoundStream
{
public:
    // Expects a device that is already started; `io` is what its start() returned.
    QtSoundStream(std::unique_ptr<Device> device, QIODevice *io)
        : m_device(std::move(device))
        , m_io(io)
    {
    }
    ~QtSoundStream() override { m_device->stop(); }
    QIODevice *device() const override { return m_io; }
    void setVolume(double volume) override { m_device->setVolume(volume); }

private:
    std::unique_ptr<Device> m_device;
    // Belongs to m_device and is valid only as long as that lives, so users of device() must let
    // go of it before the stream is destroyed.
    QIODevice *m_io;
};

// Joins camera, still capture and picture output in one capture session. A still goes through
// m_pending, which is answered once by either the captured or the error signal; moving pictures go
// straight from a video sink to the handler given to startFrames().
class QtCamera final : public platform::CameraDevice
{
public:
    QtCamera()
        : m_camera(new QCamera(QMediaDevices::defaultVideoInput()))
        , m_capture(new QImageCapture)
    {
        m_session.setCamera(m_camera.get());
        m_session.setImageCapture(m_capture.get());
        QObject::connect(m_capture.get(), &QImageCapture::imageCaptured, m_capture.get(), [this](int, const QImage &image) {
            // Empties m_pending before the call, so the callback runs once and may itself ask for
            // the next capture.
            if (auto done = std::exchange(m_pending, {}))
                done(image);
        });
        QObject::connect(m_capture.get(), &QImageCapture::errorOccurred, m_capture.get(),
                         [this](int, QImageCapture::Error, const QString &) {
                             // A failed capture still answers, with a null image, so the caller is
                             // not left waiting.
                             if (auto done = std::exchange(m_pending, {}))
                                 done({});
                         });
    }
    // The sink may be the viewfinder's, which belongs to its parent widget and can outlive this
    // object; without this it would go on calling the handler.
    ~QtCamera() override { QObject::disconnect(m_frames); }

    QWidget *createViewfinder(QWidget *parent) override
    {
        // Owned by `parent`, not by this camera.
        auto *viewfinder = new QVideoWidget(parent);
        m_session.setVideoOutput(viewfinder);
        return viewfinder;
    }
    void start() override { m_camera->start(); }
    void stop() override { m_camera->stop(); }
    int cameraCount() const override { return int(QMediaDevices::videoInputs().size()); }
    int cameraIndex() const override { return m_index; }
    void selectCamera(int index) override
    {
        const auto inputs = QMediaDevices::videoInputs();
        // An index out of range, or the one already selected, changes nothing.
        if (index < 0 || index >= inputs.size() || index == m_index)
            return;
        m_index = index;
        m_camera->setCameraDevice(inputs.at(index));
    }
    bool isReadyForCapture() const override { return m_capture->isReadyForCapture(); }
    void capture(std::function<void(const QImage &)> captured) override
    {
        // Stored before the capture starts, so either signal finds it.
        m_pending = std::move(captured);
        m_capture->capture();
    }
    // From the viewfinder's sink when one is shown.
    void startFrames(std::function<void(const QImage &)> handler) override
    {
        // One handler at a time: the former connection goes before the new one is made, otherwise
        // frames would reach both.
        stopFrames();
        // Null while the session has no video output; a sink of our own then takes the frames
        // without showing them.
        QVideoSink *sink = m_session.videoSink();
        if (!sink) {
            m_sink = std::make_unique<QVideoSink>();
            sink = m_sink.get();
            m_session.setVideoSink(sink);
        }
        m_frames = QObject::connect(sink, &QVideoSink::videoFrameChanged, sink, [handler](const QVideoFrame &frame) {
            const QImage image = frame.toImage();
            // Frames that cannot be turned into an image are skipped, so the handler never sees a
            // null one.
            if (!image.isNull())
                handler(image);
        });
        m_camera->start();
    }
    // Ends only the delivery of frames; the camera itself runs until stop().
    void stopFrames() override { QObject::disconnect(m_frames); }

private:
    QMediaCaptureSession m_session;
    std::unique_ptr<QCamera> m_camera;
    std::unique_ptr<QImageCapture> m_capture;
    std::unique_ptr<QVideoSink> m_sink;
    std::function<void(const QImage &)> m_pending;
    QMetaObject::Connection m_frames;
    int m_index = 0;
};

class QtMultimedia final : public platform::Multimedia
{
public:
    QObject *createSoundEffect(const QUrl &source, QObject *parent) override
    {
        auto *effect = new QSoundEffect(parent);
        effect->setSource(source);
        return effect;
    }

    bool hasSoundOutput() override { return !QMediaDevices::defaultAudioOutput().isNull(); }

    // Null when there is no input, it does not take the format, or it does not start.
    // VideoRecorder makes its tone in that case.
    std::unique_ptr<platform::SoundStream> openSoundInput(int sampleRate, int channels) override
    {
        const QAudioFormat format = format16(sampleRate, channels);
        const QAudioDevice input = QMediaDevices::defaultAudioInput();
        if (input.isNull() || !input.isFormatSupported(format))
            return nullptr;
        auto source = std::make_unique<QAudioSource>(input, format);
        QIODevice *io = source->start();
        if (!io)
            return nullptr;
        // Moving the pointer leaves the audio source where it is, so `io` stays valid.
        return std::make_unique<QtSoundStream<QAudioSource>>(std::move(source), io);
    }

    std::unique_ptr<platform::SoundStream> openSoundOutput(int sampleRate, int channels, int bufferBytes) override
    {
        const QAudioFormat format = format16(sampleRate, channels);
        const QAudioDevice output = QMediaDevices::defaultAudioOutput();
        if (output.isNull() || !output.isFormatSupported(format))
            return nullptr;
        auto sink = std::make_unique<QAudioSink>(output, format);
        // Must come before start(), as a later change has no effect on a running sink.
        sink->setBufferSize(bufferBytes);
        QIODevice *io = sink->start();
        if (!io)
            return nullptr;
        return std::make_unique<QtSoundStream<QAudioSink>>(std::move(sink), io);
    }

    void watchSoundOutputs(QObject *context, std::function<void(platform::SoundRouteChange)> changed) override
    {
        // Qt tells that the list changed, not how: the ids before and after say.
        // Owned by the application, so it goes before Qt Multimedia's backend.
        if (!m_devices)
            m_devices = new QMediaDevices(QCoreApplication::instance());
        // Each call adds a watcher with its own list of known ids, taken now, so devices already
        // present are not reported. The connection ends when `context` is destroyed.
        QObject::connect(m_devices.data(), &QMediaDevices::audioOutputsChanged, context,
                         [changed = std::move(changed), known = outputIds()]() mutable {
                             const QSet<QByteArray> now = outputIds();
                             // From A and B to B and C, A is gone and C came: `changed` is called
                             // twice, the loss first. If the ids are the same as before, it is not
                             // called.
                             const bool gone = !(known - now).isEmpty();
                             const bool came = !(now - known).isEmpty();
                             // Updated before the calls, so a change that arrives during one is
                             // compared with the new list.
                             known = now;
                             if (gone)
                                 changed(platform::SoundRouteChange::OldDeviceUnavailable);
                             if (came)
                                 changed(platform::SoundRouteChange::NewDeviceAvailable);
                         });
    }

    bool hasCamera() override { return !QMediaDevices::videoInputs().isEmpty(); }

    std::unique_ptr<platform::CameraDevice> openCamera() override
    {
        // Checked here because QtCamera takes the default input without looking whether there is
        // one.
        if (!hasCamera())
            return nullptr;
        return std::make_unique<QtCamera>();
    }

private:
    // A set, so a different order of the same devices does not count as a change.
    static QSet<QByteArray> outputIds()
    {
        QSet<QByteArray> ids;
        for (const QAudioDevice &output : QMediaDevices::audioOutputs())
            ids.insert(output.id());
        return ids;
    }

    // Becomes null by itself when the application deletes the object.
    QPointer<QMediaDevices> m_devices;
};

} // namespace

// C linkage keeps the name plain, so it can be looked up by name once the module is opened. The
// object is made on the first call and shared by all callers, who must not delete it.
extern "C" Q_DECL_EXPORT platform::Multimedia *orbitMultimedia()
{
    static QtMultimedia devices;
    return &devices;
}
