#pragma once

#include "platform/media/AudioRecorder.h"

#include <QString>
#include <QTest>

#include <gtest/gtest.h>

// Records a voice message of at least `ms` into `wav` (8 kHz mono; silence
// on a machine without a microphone); `recorded` takes its length, which a
// busy machine makes longer. Call through ASSERT_NO_FATAL_FAILURE.
inline void recordVoice(const QString &wav, int ms, qint64 *recorded = nullptr)
{
    platform::AudioRecorder recorder;
    ASSERT_TRUE(recorder.start(wav));
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.duration() >= ms; }, ms + 30000))
        << "the recorder took " << recorder.duration() << " ms of voice";
    const qint64 length = recorder.stop();
    ASSERT_GE(length, ms);
    if (recorded)
        *recorded = length;
}
