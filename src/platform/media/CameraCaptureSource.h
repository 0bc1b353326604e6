#pragma once

#include "platform/foundation/Error.h"

#include <QImage>
#include <QObject>

#include <functional>
#include <optional>

class QTimer;
class QWidget;

namespace platform {

// Where still pictures come from: the machine's camera (Qt Multimedia) when
// it has one, or a source a test or the tour installs.
class CameraCaptureSource : public QObject
{
    Q_OBJECT

public:
    using Captured = std::function<void(const QImage &image, const std::optional<Error> &error)>;
    using FrameHandler = std::function<void(const QImage &frame)>;
    static constexpr int kErrorNoCamera = -3401;
    static constexpr int kErrorCaptureFailed = -3402;

    // The installed source, else the machine's camera, else null.
    [[nodiscard]] static CameraCaptureSource *current();
    // Not owned; null returns to the machine's camera.
    static void install(CameraCaptureSource *source);

    // A live picture of what the camera sees, owned by `parent`; may be null.
    [[nodiscard]] virtual QWidget *createViewfinder(QWidget *parent) { return nullptr; }
    virtual void start() {}
    virtual void stop() {}
    // The cameras this source can switch between (front and back on a
    // phone), and the one it shows.
    [[nodiscard]] virtual int cameraCount() const { return 1; }
    [[nodiscard]] virtual int cameraIndex() const { return 0; }
    virtual void selectCamera(int index) { Q_UNUSED(index) }
    // One picture, on the main thread.
    virtual void capture(Captured captured) = 0;

    // Moving pictures, about `framesPerSecond` a second, each on the main
    // thread, until stopFrames(); a new start replaces the handler. Unless a
    // source has a better way, it takes one capture after another.
    virtual void startFrames(FrameHandler handler, int framesPerSecond);
    virtual void stopFrames();

private:
    QTimer *m_frameTimer = nullptr;
    FrameHandler m_frameHandler;
    bool m_framePending = false;
};

// A source that hands out one fixed picture (tests, the tour); when moving,
// each picture carries a band that travels across it, so a recording of it
// shows motion.
class ImageCameraSource final : public CameraCaptureSource
{
    Q_OBJECT

public:
    explicit ImageCameraSource(const QImage &image, QObject *parent = nullptr);
    // One picture per camera.
    explicit ImageCameraSource(const QList<QImage> &cameras, QObject *parent = nullptr);
    void capture(Captured captured) override;
    [[nodiscard]] int cameraCount() const override { return int(m_cameras.size()); }
    [[nodiscard]] int cameraIndex() const override { return m_index; }
    void selectCamera(int index) override;
    [[nodiscard]] int captures() const { return m_captures; }
    void setMoving(bool moving) { m_moving = moving; }

private:
    [[nodiscard]] QImage picture() const;

    QList<QImage> m_cameras;
    int m_index = 0;
    int m_captures = 0;
    bool m_moving = false;
};

} // namespace platform
