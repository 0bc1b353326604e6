#pragma once

#include "platform/foundation/Error.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

// Told when the phone comes near the ear or leaves it.
class EMCDDeviceManagerDelegate
{
public:
    virtual ~EMCDDeviceManagerDelegate() = default;
    virtual void proximitySensorChanged(bool isCloseToUser) {}
};

// The chat's audio device: recording voice messages to AMR files, playing
// received ones, the microphone level and permission, the audio session's
// category for each activity and the proximity sensor. Main thread; the
// completions run there too.
class EMCDDeviceManager : public QObject
{
    Q_OBJECT

public:
    // Audio session categories.
    enum Category { Ambient = 0, Playback = 1, Record = 2 };

    using Completion = std::function<void(std::optional<platform::Error>)>;
    using StopCompletion =
        std::function<void(const QString &amrPath, int durationSeconds, std::optional<platform::Error>)>;

    static EMCDDeviceManager *sharedInstance();
    static double recordMinDuration() { return 1.0; }

    // Records into Library/appdata/chatbuffer/<fileName with extension "wav">.
    void asyncStartRecordingWithFileName(const QString &fileName, Completion completion);
    // Converts the recording to AMR next to it and hands over its path and
    // whole seconds; shorter than recordMinDuration() is refused (-100) and
    // the recorder runs one more second before it stops, unconverted; a
    // failed conversion is reported (-101) and keeps the WAV file.
    void asyncStopRecordingWithCompletion(StopCompletion completion);
    void cancelCurrentRecording();
    [[nodiscard]] bool isRecording() const;

    // Plays an AMR file through the WAV file beside it, made on the first play.
    void asyncPlayingWithPath(const QString &amrPath, Completion completion);
    void stopPlaying();
    [[nodiscard]] bool isPlaying() const;

    std::optional<platform::Error> setupAudioSessionCategory(int category, bool isActive);

    // True when the source exists and was converted into the target file.
    bool convertAMR(const QString &amrPath, const QString &wavPath);
    bool convertWAV(const QString &wavPath, const QString &amrPath);

    bool emCheckMicrophoneAvailability();
    // The recorder's peak loudness, 0 to 1; 0 while nothing records.
    double emPeekRecorderVoiceMeter();

    // A computer has no proximity sensor: these answer false and do nothing.
    bool enableProximitySensor();
    bool disableProximitySensor();
    [[nodiscard]] bool isSupportProximitySensor() const { return m_isSupportProximitySensor; }
    void sensorStateChanged(bool isCloseToUser);

    void setDelegate(EMCDDeviceManagerDelegate *delegate) { m_delegate = delegate; } // not owned
    [[nodiscard]] EMCDDeviceManagerDelegate *delegate() const { return m_delegate; }

private:
    explicit EMCDDeviceManager(QObject *parent = nullptr);

    QDateTime m_recorderStartDate;
    QDateTime m_recorderEndDate;
    std::optional<int> m_currCategory;
    bool m_currActive = false;
    bool m_isSupportProximitySensor = false;
    bool m_isCloseToUser = false;
    EMCDDeviceManagerDelegate *m_delegate = nullptr;
};
