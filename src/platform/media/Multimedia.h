#pragma once

#include <QImage>

#include <functional>
#include <memory>

class QIODevice;
class QObject;
class QUrl;
class QWidget;

namespace platform {

// A stream of 16-bit samples on the machine's default sound device, in push
// mode: recorded samples are read from device(), samples to play are written
// to it. Destroying the stream stops the device.
class SoundStream
{
public:
    virtual ~SoundStream() = default;
    [[nodiscard]] virtual QIODevice *device() const = 0;
    // The device's own volume, 0 (silent) to 1 (full).
    virtual void setVolume(double volume) = 0;
};

// How the machine's sound outputs changed: headphones plugged in bring an
// output, pulled out take one away.
enum class SoundRouteChange { NewDeviceAvailable, OldDeviceUnavailable };

// The machine's first camera, or another of its cameras once selected.
class CameraDevice
{
public:
    virtual ~CameraDevice() = default;
    [[nodiscard]] virtual int cameraCount() const = 0;
    [[nodiscard]] virtual int cameraIndex() const = 0;
    // Turns to the machine's camera `index` (0 to cameraCount() - 1); the
    // viewfinder and the frames follow.
    virtual void selectCamera(int index) = 0;
    // A live picture of what the camera sees, owned by `parent`.
    [[nodiscard]] virtual QWidget *createViewfinder(QWidget *parent) = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    [[nodiscard]] virtual bool isReadyForCapture() const = 0;
    // One still; a null image when the capture failed. On the main thread.
    virtual void capture(std::function<void(const QImage &image)> captured) = 0;
    // The camera's own moving pictures until stopFrames().
    virtual void startFrames(std::function<void(const QImage &frame)> handler) = 0;
    virtual void stopFrames() = 0;
};

// The sound and camera devices, from Qt Multimedia in a module of the app's
// own that is opened the first time a sound plays, a voice or clip records
// or a camera opens: Qt Multimedia and the sound server's libraries it
// brings cost every start more than the rest of the app's libraries together.
class Multimedia
{
public:
    virtual ~Multimedia() = default;

    // A short sound from `source`; its play() slot plays it.
    [[nodiscard]] virtual QObject *createSoundEffect(const QUrl &source, QObject *parent) = 0;
    [[nodiscard]] virtual bool hasSoundOutput() = 0;
    // Null when there is no such device or it refuses the format.
    [[nodiscard]] virtual std::unique_ptr<SoundStream> openSoundInput(int sampleRate, int channels) = 0;
    [[nodiscard]] virtual std::unique_ptr<SoundStream> openSoundOutput(int sampleRate, int channels,
                                                                       int bufferBytes) = 0;
    // `changed` runs on the main thread, for as long as `context` lives, each
    // time an output comes or goes (a switch of headphones reports both).
    virtual void watchSoundOutputs(QObject *context, std::function<void(SoundRouteChange change)> changed) = 0;
    [[nodiscard]] virtual bool hasCamera() = 0;
    // Null without a camera.
    [[nodiscard]] virtual std::unique_ptr<CameraDevice> openCamera() = 0;
};

// The module's devices, opened on the first call; null (with one warning)
// when the module cannot be opened, which the callers treat as a machine
// without sound or camera devices.
[[nodiscard]] Multimedia *multimedia();

} // namespace platform

// The module's one entry point.
using OrbitMultimediaEntry = platform::Multimedia *();
