/*
 * Records one WAV file at a time through a single shared object; a non-null recorder means a
 * recording is under way. Starting reports its result before it returns, while stopping sets a
 * mark and leaves the work to finishStop() in a later turn of the event loop. A cancel or a new
 * start clears that mark, which finishStop() checks before it acts.
 */
#include "chat/EMAudioRecorderUtil.h"

#include "chat/EMVoiceConverter.h"

#include "platform/media/AudioRecorder.h"

#include <QCoreApplication>
#include <QTimer>


EMAudioRecorderUtil::EMAudioRecorderUtil(QObject *parent)
    : QObject(parent)
{
}

EMAudioRecorderUtil::~EMAudioRecorderUtil()
{
    delete m_recorder; // an unfinished recording is removed with it
}

EMAudioRecorderUtil *EMAudioRecorderUtil::sharedInstance()
{
    static auto *instance = new EMAudioRecorderUtil(QCoreApplication::instance());
    return instance;
}

bool EMAudioRecorderUtil::isRecording()
{
    return !sharedInstance()->m_recorder.isNull();
}

platform::AudioRecorder *EMAudioRecorderUtil::recorder()
{
    return sharedInstance()->m_recorder;
}

void EMAudioRecorderUtil::asyncStartRecordingWithPreparePath(const QString &path, StartCompletion completion)
{
    EMAudioRecorderUtil *self = sharedInstance();
    // Deleting the recorder also nulls the QPointer, so isRecording() is false if the start below
    // fails.
    delete self->m_recorder;
    self->m_path = EMVoiceConverter::pathWithExtension(path, QStringLiteral("wav"));
    self->m_stopping = false;
    auto *recorder = new platform::AudioRecorder(self);
    if (!recorder->start(self->m_path)) {
        delete recorder;
        if (completion)
            completion(platform::Error{QStringLiteral("Failed to initialize AVAudioRecorder"), 1038, {}});
        return;
    }
    self->m_recorder = recorder;
    if (completion)
        completion(std::nullopt);
}

void EMAudioRecorderUtil::asyncStopRecordingWithCompletion(StopCompletion completion)
{
    EMAudioRecorderUtil *self = sharedInstance();
    self->m_recordFinish = std::move(completion);
    // A second stop while one is queued only swaps the completion; the single queued finishStop()
    // serves the newer caller.
    if (self->m_stopping || !self->m_recorder)
        return;
    self->m_stopping = true;
    // The caller's own step ends before the file is handed over.
    QTimer::singleShot(0, self, [self] { self->finishStop(); });
}

void EMAudioRecorderUtil::finishStop()
{
    if (!m_stopping || !m_recorder)
        return;
    m_stopping = false;
    // A negative result counts as failure and gives the completion a null path. The recorder is
    // deleted before that call, so the completion can start the next recording.
    const bool finished = m_recorder->stop() >= 0;
    delete m_recorder;
    StopCompletion finish = std::move(m_recordFinish);
    m_recordFinish = nullptr;
    if (finish)
        finish(finished ? m_path : QString());
}

void EMAudioRecorderUtil::cancelCurrentRecording()
{
    EMAudioRecorderUtil *self = sharedInstance();
    self->m_stopping = false;
    // A caller still waiting for a queued stop is dropped without being called.
    self->m_recordFinish = nullptr;
    if (self->m_recorder) {
        self->m_recorder->cancel();
        delete self->m_recorder;
    }
}
