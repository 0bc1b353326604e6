#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QObject>

#include <memory>

class QTimer;

namespace platform {

class SoundStream;

// Records voice as 8 kHz mono 16-bit WAV, from the microphone, or from a
// made-up voice (a tone rising and falling) where the machine has none. The
// file is complete when stop() returns. Play it back with a MediaPlayer.
class AudioRecorder : public QObject
{
    Q_OBJECT

public:
    static constexpr int kSampleRate = 8000;
    static constexpr int kErrorFile = -3521;

    explicit AudioRecorder(QObject *parent = nullptr);
    ~AudioRecorder() override; // an unfinished file is removed

    // Starts a new file; false (see errorText()) when it cannot be written.
    bool start(const QString &path);
    // Finishes the file; the length recorded, in milliseconds (-1 when
    // nothing was recording or the file could not be finished).
    qint64 stop();
    // Stops and removes the file.
    void cancel();

    [[nodiscard]] bool isRecording() const { return m_file.isOpen(); }
    [[nodiscard]] qint64 duration() const;
    // The loudness of the last piece heard, 0 to 1, for a level meter.
    [[nodiscard]] double level() const { return m_level; }
    [[nodiscard]] QString errorText() const { return m_errorText; }

private:
    void take();
    void write(const QByteArray &samples);
    void stopDevice();

    QFile m_file;
    qint64 m_samples = 0;
    double m_level = 0;
    QString m_errorText;
    QElapsedTimer m_clock;
    std::unique_ptr<SoundStream> m_microphone;
    QTimer *m_voiceTimer = nullptr;
};

} // namespace platform
