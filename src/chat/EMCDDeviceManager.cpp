#include "chat/EMCDDeviceManager.h"

#include "chat/EMAudioPlayerUtil.h"
#include "chat/EMAudioRecorderUtil.h"
#include "chat/EMVoiceConverter.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Sandbox.h"
#include "platform/media/AudioRecorder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

namespace {

platform::Error error(const char *text, int code)
{
    return platform::Error{QString::fromLatin1(text), code, {}};
}


} // namespace

EMCDDeviceManager::EMCDDeviceManager(QObject *parent)
    : QObject(parent)
{
}

EMCDDeviceManager *EMCDDeviceManager::sharedInstance()
{
    static auto *instance = new EMCDDeviceManager(QCoreApplication::instance());
    return instance;
}

std::optional<platform::Error> EMCDDeviceManager::setupAudioSessionCategory(int category, bool isActive)
{
    // The desktop has one shared audio output and no session to (de)activate:
    // only the state the chat asked for is kept.
    m_currActive = isActive;
    m_currCategory = category;
    return std::nullopt;
}

void EMCDDeviceManager::asyncStartRecordingWithFileName(const QString &fileName, Completion completion)
{
    if (EMAudioRecorderUtil::isRecording()) {
        if (completion)
            completion(error("Record voice is not over yet", -102));
        return;
    }
    if (fileName.isEmpty()) {
        if (completion)
            completion(error("File name not exist", 1010));
        return;
    }
    setupAudioSessionCategory(Record, true);
    m_recorderStartDate = QDateTime::currentDateTime();
    // The name is the chat's own (a time stamp); kept to one file name all the same.
    const QString folder = QDir(platform::Sandbox::library()).filePath(QStringLiteral("appdata/chatbuffer"));
    QDir().mkpath(folder);
    EMAudioRecorderUtil::asyncStartRecordingWithPreparePath(
        QDir(folder).filePath(platform::Sandbox::safeFileName(fileName)), std::move(completion));
}

void EMCDDeviceManager::asyncStopRecordingWithCompletion(StopCompletion completion)
{
    if (!EMAudioRecorderUtil::isRecording()) {
        if (completion)
            completion(QString(), 0, error("Recording has not yet begun", -103));
        return;
    }
    m_recorderEndDate = QDateTime::currentDateTime();
    const double seconds = m_recorderStartDate.msecsTo(m_recorderEndDate) / 1000.0;
    if (seconds < recordMinDuration()) {
        if (completion)
            completion(QString(), 0, error("Recording time is too short", -100));
        platform::after(1000, this, [this] {
            EMAudioRecorderUtil::asyncStopRecordingWithCompletion(
                [this](const QString &) { setupAudioSessionCategory(Ambient, false); });
        });
        return;
    }
    EMAudioRecorderUtil::asyncStopRecordingWithCompletion([this, seconds, completion](const QString &wavPath) {
        if (wavPath.isEmpty() || !completion) {
            setupAudioSessionCategory(Ambient, false);
            return;
        }
        // Encoding takes a moment for a long message: off the main thread.
        QThreadPool::globalInstance()->start([this, seconds, completion, wavPath] {
            const QString amrPath = EMVoiceConverter::pathWithExtension(wavPath, QStringLiteral("amr"));
            const bool converted = convertWAV(wavPath, amrPath);
            if (converted)
                QFile::remove(wavPath);
            platform::dispatchMain([this, seconds, completion, amrPath, converted] {
                // No AMR file, no voice message: the caller sends nothing
                // rather than a message whose file does not exist.
                if (converted)
                    completion(amrPath, int(seconds), std::nullopt);
                else
                    completion(QString(), 0, error("File format conversion failed", -101));
                setupAudioSessionCategory(Ambient, false);
            });
        });
    });
}

void EMCDDeviceManager::cancelCurrentRecording()
{
    EMAudioRecorderUtil::cancelCurrentRecording();
}

bool EMCDDeviceManager::isRecording() const
{
    return EMAudioRecorderUtil::isRecording();
}

void EMCDDeviceManager::asyncPlayingWithPath(const QString &amrPath, Completion completion)
{
    if (EMAudioPlayerUtil::isPlaying())
        EMAudioPlayerUtil::stopCurrentPlaying();
    else
        setupAudioSessionCategory(Playback, true);
    const QString wavPath = EMVoiceConverter::pathWithExtension(amrPath, QStringLiteral("wav"));
    if (QFile::exists(wavPath) || convertAMR(amrPath, wavPath)) {
        EMAudioPlayerUtil::asyncPlayingWithPath(wavPath, [this, completion](std::optional<platform::Error> result) {
            setupAudioSessionCategory(Ambient, false);
            if (completion)
                completion(std::move(result));
        });
        return;
    }
    if (completion)
        completion(error("File format conversion failed", -101));
}

void EMCDDeviceManager::stopPlaying()
{
    EMAudioPlayerUtil::stopCurrentPlaying();
    setupAudioSessionCategory(Ambient, false);
}

bool EMCDDeviceManager::isPlaying() const
{
    return EMAudioPlayerUtil::isPlaying();
}

bool EMCDDeviceManager::convertAMR(const QString &amrPath, const QString &wavPath)
{
    if (!QFile::exists(amrPath))
        return false;
    // A failed conversion leaves no partial file that later plays would take.
    if (EMVoiceConverter::amrToWav(amrPath, wavPath) != 0) {
        QFile::remove(wavPath);
        return false;
    }
    return QFileInfo(wavPath).isFile();
}

bool EMCDDeviceManager::convertWAV(const QString &wavPath, const QString &amrPath)
{
    if (!QFile::exists(wavPath))
        return false;
    // A failed conversion must not cost the recording: its WAV file is only
    // removed when a real AMR file stands beside it.
    if (EMVoiceConverter::wavToAmr(wavPath, amrPath) != 0) {
        QFile::remove(amrPath);
        return false;
    }
    return QFileInfo(amrPath).isFile();
}

bool EMCDDeviceManager::emCheckMicrophoneAvailability()
{
    // The desktop asks no permission: recording is allowed (and falls back
    // to a made-up voice where there is no microphone).
    return true;
}

double EMCDDeviceManager::emPeekRecorderVoiceMeter()
{
    platform::AudioRecorder *recorder = EMAudioRecorderUtil::recorder();
    return recorder && recorder->isRecording() ? recorder->level() : 0.0;
}

bool EMCDDeviceManager::enableProximitySensor()
{
    return m_isSupportProximitySensor;
}

bool EMCDDeviceManager::disableProximitySensor()
{
    if (!m_isSupportProximitySensor)
        return false;
    m_isCloseToUser = false;
    return true;
}

void EMCDDeviceManager::sensorStateChanged(bool isCloseToUser)
{
    m_isCloseToUser = isCloseToUser;
    if (m_delegate)
        m_delegate->proximitySensorChanged(isCloseToUser);
}
