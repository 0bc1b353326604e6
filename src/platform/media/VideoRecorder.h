#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QPointer>

#include <memory>

class QTimer;

namespace platform {

class SoundStream;

class CameraCaptureSource;

// Records moving pictures from a camera source and sound from the
// microphone (a steady tone where the machine has none) into an mp4 file:
// H.264 (libx264) and AAC, the moov box at the front. Recording may pause and
// go on; it stops by itself at the longest length. Encoding runs on a worker
// thread; the cover is the clip's first picture.
class VideoRecorder : public QObject
{
    Q_OBJECT

public:
    static constexpr int kErrorUnavailable = -3511; // FFmpeg or its H.264 encoder missing
    static constexpr int kErrorNoCamera = -3512;
    static constexpr int kErrorEncode = -3513;      // the file cannot be written or encoded
    static constexpr int kErrorNothingRecorded = -3514;

    struct Settings
    {
        int width = 480; // the camera picture is scaled to fill this, edges cut
        int height = 360;
        int framesPerSecond = 15;
        int videoBitRate = 3500000;
        int audioBitRate = 64000;
        qint64 maxDurationMs = 10000;
    };

    explicit VideoRecorder(QObject *parent = nullptr);
    ~VideoRecorder() override; // an unfinished file is removed

    void setSettings(const Settings &settings) { m_settings = settings; }
    // Not owned; null (the default) uses CameraCaptureSource::current().
    void setCameraSource(CameraCaptureSource *source) { m_source = source; }

    // Starts a new file at `path`, or goes on after pause(); false (and
    // errorOccurred) when it cannot.
    bool record(const QString &path);
    void pause();
    // Finishes the file: finished() or errorOccurred() follows.
    void stop();
    // Drops the recording and its file.
    void cancel();

    [[nodiscard]] bool isRecording() const { return m_recording; }
    [[nodiscard]] qint64 duration() const;

signals:
    void durationChanged(qint64 ms);
    void finished(const QString &path, const QImage &cover, qint64 durationMs);
    void errorOccurred(int code, const QString &text);

private:
    class Encoder;

    void addFrame(const QImage &frame);
    void addSound();
    void fail(int code, const QString &text);
    void stopDevices();

    Settings m_settings;
    QPointer<CameraCaptureSource> m_source;
    QPointer<CameraCaptureSource> m_activeSource;
    std::unique_ptr<Encoder> m_encoder;
    QString m_path;
    bool m_recording = false;
    qint64 m_recordedMs = 0; // before the running piece
    QElapsedTimer m_piece;   // the running piece
    QImage m_cover;
    // Sound: the microphone's samples, or a tone made for the time recorded.
    std::unique_ptr<SoundStream> m_microphone;
    QTimer *m_toneTimer = nullptr;
    qint64 m_soundSamples = 0;
};

} // namespace platform
