#pragma once

#include "platform/media/AudioRecorder.h"

#include <QString>
#include <QTest>

#include <gtest/gtest.h>

// Records a voice message of about `ms` into `wav` (8 kHz mono; silence on a
// machine without a microphone). Call through ASSERT_NO_FATAL_FAILURE.
inline void recordVoice(const QString &wav, int ms)
{
    platform::AudioRecorder recorder;
    ASSERT_TRUE(recorder.start(wav));
    QTest::qWait(ms);
    ASSERT_NEAR(recorder.stop(), ms, 150);
}
