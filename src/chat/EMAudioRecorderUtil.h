#pragma once

#include "platform/foundation/Error.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

namespace platform {
class AudioRecorder;
} // namespace platform

// The voice recorder beneath the audio device manager: one recording at a
// time on the media engine's recorder (8 kHz, 16-bit mono WAV; a made-up
// voice where the machine has no microphone). Main thread.
class EMAudioRecorderUtil : public QObject
{
    Q_OBJECT

public:
    using StartCompletion = std::function<void(std::optional<platform::Error>)>;
    // The recorded file's path, or a null string when the recording failed.
    using StopCompletion = std::function<void(const QString &path)>;

    static EMAudioRecorderUtil *sharedInstance();

    static bool isRecording();
    // Records into `path` with its extension replaced by "wav".
    static void asyncStartRecordingWithPreparePath(const QString &path, StartCompletion completion);
    // Stops after the current event, then hands over the file; replaces an
    // earlier pending completion.
    static void asyncStopRecordingWithCompletion(StopCompletion completion);
    static void cancelCurrentRecording();
    // The running recorder, or null.
    static platform::AudioRecorder *recorder();

private:
    explicit EMAudioRecorderUtil(QObject *parent = nullptr);
    ~EMAudioRecorderUtil() override;
    void finishStop();

    QPointer<platform::AudioRecorder> m_recorder;
    QString m_path;
    StopCompletion m_recordFinish;
    bool m_stopping = false;
};
