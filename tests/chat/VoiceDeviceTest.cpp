// Recording and playing voice messages through the audio device manager on
// the media engine (a made-up voice and silent, on-time playback here).
#include "chat/EMCDDeviceManager.h"

#include "platform/foundation/Sandbox.h"

#include "support/Wait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace {

using platform::Error;

// The tests take the shared device manager through recording, stopping and playing, and check both
// what its completions report and which files stay in the chat buffer folder. record() runs one
// start, wait and stop and gathers the outcome in a Stopped, whose path can then be handed to a
// play. Since the manager is a single instance used by all tests, each test records under its own
// names and TearDown ends whatever is still running. Completions write into local variables, so a
// test waits for them before it reads the result.
QString chatBuffer(const QString &name)
{
    return QDir(platform::Sandbox::library()).filePath(QStringLiteral("appdata/chatbuffer/") + name);
}

// The defaults tell a completion that never came from one that reported an empty path or a
// duration of 0.
struct Stopped {
    bool called = false;
    QString amrPath;
    int duration = -1;
    std::optional<Error> error;
    qint64 elapsedMs = 0; // from the start call to the end of the stop call: a busy machine overshoots `ms`
};

class VoiceDeviceTest : public ::testing::Test
{
protected:
    // Runs after a failed assertion as well, so a recording or playback left open does not make
    // the next test's start fail.
    void TearDown() override
    {
        manager->cancelCurrentRecording();
        manager->stopPlaying();
    }

    // Records `ms` of the made-up voice, then stops.
    Stopped record(const QString &name, int ms)
    {
        // Starts out as an error, so a completion that is never called fails the check below just
        // as a refusal would. Nothing waits in between, so the completion must run before the
        // start call returns.
        std::optional<Error> started = Error{QStringLiteral("not called"), 0, {}};
        QElapsedTimer clock;
        clock.start();
        manager->asyncStartRecordingWithFileName(name, [&](std::optional<Error> e) { started = e; });
        EXPECT_FALSE(started.has_value());
        QTest::qWait(ms);
        Stopped stopped;
        manager->asyncStopRecordingWithCompletion([&](const QString &path, int duration, std::optional<Error> e) {
            stopped = {true, path, duration, e};
        });
        // Read before the wait, so the time the conversion takes is not counted as recording time.
        // It is stored only afterwards, because the completion replaces the whole struct and would
        // set elapsedMs back to 0.
        const qint64 elapsed = clock.elapsed();
        EXPECT_TRUE(QTest::qWaitFor([&] { return stopped.called; }, 5000));
        stopped.elapsedMs = elapsed;
        return stopped;
    }

    EMCDDeviceManager *manager = EMCDDeviceManager::sharedInstance();
};

TEST_F(VoiceDeviceTest, RecordingBecomesAnAmrFileThatPlaysBack)
{
    const Stopped stopped = record(QStringLiteral("first.caf"), 1900);
    ASSERT_TRUE(stopped.called);
    EXPECT_FALSE(stopped.error.has_value());
    // Whole seconds, truncated: 1 on time, more only as far as the machine overshot.
    EXPECT_GE(stopped.duration, 1);
    // With 1905 ms elapsed only 1 is accepted; with 2100 ms a duration of 2 passes as well.
    EXPECT_LE(stopped.duration, stopped.elapsedMs / 1000);
    EXPECT_EQ(stopped.amrPath, chatBuffer(QStringLiteral("first.amr")));
    QFile amr(stopped.amrPath);
    ASSERT_TRUE(amr.open(QIODevice::ReadOnly));
    const QByteArray bytes = amr.readAll();
    EXPECT_TRUE(bytes.startsWith("#!AMR\n"));
    // 50 frames a second of what was recorded.
    const qint64 frames = (bytes.size() - 6) / 32;
    // The 6 bytes taken off are the file header, and each frame of 20 ms fills 32 bytes. 1900 ms
    // make 95 frames, with 8 allowed as slack; at 1920 ms elapsed the upper bound is 96 + 8 = 104.
    EXPECT_GE(frames, 95 - 8);
    EXPECT_LE(frames, stopped.elapsedMs / 20 + 8);
    EXPECT_FALSE(QFile::exists(chatBuffer(QStringLiteral("first.wav")))) << "the WAV goes once converted";
    EXPECT_FALSE(manager->isRecording());

    // The first play makes the WAV beside the AMR file and plays on time.
    std::optional<std::optional<Error>> played;
    QElapsedTimer clock;
    clock.start();
    // The outer optional says whether the completion has run, the inner one whether it brought an
    // error, so a success is a set outer value holding an empty inner one.
    manager->asyncPlayingWithPath(stopped.amrPath, [&](std::optional<Error> e) { played = e; });
    EXPECT_TRUE(manager->isPlaying());
    EXPECT_TRUE(QFile::exists(chatBuffer(QStringLiteral("first.wav"))));
    ASSERT_SOON(played.has_value(), 8000);
    EXPECT_FALSE(played->has_value());
    // Below the 1900 ms recorded to leave some slack, yet far too long for a play that ends at
    // once.
    EXPECT_GT(clock.elapsed(), 1500);
    EXPECT_FALSE(manager->isPlaying());

    // A later play takes the kept WAV even when the AMR file is gone.
    QFile::remove(stopped.amrPath);
    // Without the reset the wait below would be satisfied by the result of the first play.
    played.reset();
    manager->asyncPlayingWithPath(stopped.amrPath, [&](std::optional<Error> e) { played = e; });
    ASSERT_SOON(played.has_value(), 8000);
    EXPECT_FALSE(played->has_value());
}

TEST_F(VoiceDeviceTest, TooShortRecordingKeepsRunningOneMoreSecondUnconverted)
{
    const Stopped stopped = record(QStringLiteral("short"), 500);
    ASSERT_TRUE(stopped.called);
    ASSERT_TRUE(stopped.error.has_value());
    EXPECT_EQ(stopped.error->code, -100);
    EXPECT_EQ(stopped.error->domain, "Recording time is too short");
    EXPECT_TRUE(stopped.amrPath.isEmpty());

    // Still recording during the extra second: a new start is refused.
    EXPECT_TRUE(manager->isRecording());
    std::optional<Error> again;
    manager->asyncStartRecordingWithFileName(QStringLiteral("other"), [&](std::optional<Error> e) { again = e; });
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->code, -102);

    // The limit of three seconds covers the extra second with room for a slow machine.
    ASSERT_SOON(!manager->isRecording(), 3000);
    EXPECT_TRUE(QFile::exists(chatBuffer(QStringLiteral("short.wav"))));
    EXPECT_FALSE(QFile::exists(chatBuffer(QStringLiteral("short.amr"))));
    EXPECT_FALSE(QFile::exists(chatBuffer(QStringLiteral("other.wav"))));
}

TEST_F(VoiceDeviceTest, RefusalsReachTheCaller)
{
    Stopped stopped;
    manager->asyncStopRecordingWithCompletion([&](const QString &path, int duration, std::optional<Error> e) {
        stopped = {true, path, duration, e};
    });
    // Nothing is being recorded, so the refusal comes before the call returns and no wait is
    // needed. The same holds for the refusals below.
    ASSERT_TRUE(stopped.called && stopped.error.has_value());
    EXPECT_EQ(stopped.error->code, -103);

    std::optional<Error> started;
    manager->asyncStartRecordingWithFileName(QString(), [&](std::optional<Error> e) { started = e; });
    ASSERT_TRUE(started.has_value());
    EXPECT_EQ(started->code, 1010);
    EXPECT_EQ(started->domain, "File name not exist");

    // A damaged voice message: no WAV is made and the play is refused.
    const QString damaged = chatBuffer(QStringLiteral("damaged.amr"));
    // The folder may not exist yet when this test runs first or alone.
    QDir().mkpath(QFileInfo(damaged).absolutePath());
    QFile file(damaged);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file opens with the right AMR header, so the refusal has to come from the data after it.
    file.write(QByteArray("#!AMR\n") + QByteArray(1, char(0x7c)) + QByteArray(64, '\x01'));
    file.close();
    std::optional<Error> played;
    manager->asyncPlayingWithPath(damaged, [&](std::optional<Error> e) { played = e; });
    ASSERT_TRUE(played.has_value());
    EXPECT_EQ(played->code, -101);
    EXPECT_FALSE(QFile::exists(chatBuffer(QStringLiteral("damaged.wav"))));
    EXPECT_FALSE(manager->isPlaying());

    EXPECT_FALSE(manager->enableProximitySensor());
    EXPECT_FALSE(manager->disableProximitySensor());
    EXPECT_FALSE(manager->isSupportProximitySensor());
    EXPECT_DOUBLE_EQ(manager->emPeekRecorderVoiceMeter(), 0.0);
}

TEST_F(VoiceDeviceTest, FailedConversionSendsNothingAndKeepsTheRecording)
{
    // A folder where the AMR file would go makes the conversion fail.
    ASSERT_TRUE(QDir().mkpath(chatBuffer(QStringLiteral("blocked.amr"))));
    // Long enough not to be refused as too short, so the stop gets as far as the conversion and
    // reports -101, not -100.
    const Stopped stopped = record(QStringLiteral("blocked"), 1100);
    ASSERT_TRUE(stopped.called);
    ASSERT_TRUE(stopped.error.has_value());
    EXPECT_EQ(stopped.error->code, -101);
    EXPECT_TRUE(stopped.amrPath.isEmpty());
    EXPECT_TRUE(QFile::exists(chatBuffer(QStringLiteral("blocked.wav"))));
}

TEST_F(VoiceDeviceTest, SecondPlayStopsTheFirstWithoutItsCompletion)
{
    const Stopped one = record(QStringLiteral("one"), 1200);
    const Stopped two = record(QStringLiteral("two"), 1200);
    ASSERT_FALSE(one.error.has_value());
    ASSERT_FALSE(two.error.has_value());

    bool firstDone = false;
    std::optional<std::optional<Error>> secondDone;
    manager->asyncPlayingWithPath(one.amrPath, [&](std::optional<Error>) { firstDone = true; });
    // The first play is still well short of its end here, so it is the second call that cuts it
    // off.
    QTest::qWait(300);
    manager->asyncPlayingWithPath(two.amrPath, [&](std::optional<Error> e) { secondDone = e; });
    ASSERT_SOON(secondDone.has_value(), 8000);
    EXPECT_FALSE(secondDone->has_value());
    // By now the second recording has played to its end, longer than the first had left, so a late
    // completion of the first would have shown.
    EXPECT_FALSE(firstDone);
}

TEST_F(VoiceDeviceTest, MeterFollowsTheVoiceWhileRecording)
{
    std::optional<Error> started = Error{};
    manager->asyncStartRecordingWithFileName(QStringLiteral("meter"), [&](std::optional<Error> e) { started = e; });
    ASSERT_FALSE(started.has_value());
    double loudest = 0;
    QElapsedTimer clock;
    clock.start();
    // About sixteen readings are taken and the loudest is kept, since a single one could fall on a
    // quiet moment.
    while (clock.elapsed() < 800) {
        QTest::qWait(50);
        loudest = std::max(loudest, manager->emPeekRecorderVoiceMeter());
    }
    EXPECT_GT(loudest, 0.05);
    EXPECT_LE(loudest, 1.0);
    // Cancelling takes effect before the call returns, so the state is checked without a wait.
    manager->cancelCurrentRecording();
    EXPECT_FALSE(manager->isRecording());
}

} // namespace
