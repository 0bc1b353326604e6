// Relay playback through the SDK against the camera-cloud emulator: decoded
// pictures, messages, stop, switch and the stop-then-start race.
#include "CameraCloudFixture.h"

#include "VyrSDK/VyrService/Internal/Global.h"

#include "support/Wait.h"

#include <chrono>
#include <random>
#include <thread>

namespace {

// What the play and stop callbacks received.
struct PlayProbe
{
    // The callbacks capture this probe's address, so it must stay in place for as long as the SDK
    // may call them.
    PlayProbe()
    {
        // Size and row check are written before the count goes up, so a test that has seen enough
        // pictures finds them filled in. They describe the latest picture only. A row needs three
        // bytes a pixel: a width of 100 needs a stride of at least 300.
        play.onImage = [this](const VyrPicture &picture) {
            std::lock_guard lock(mutex);
            width = picture.width;
            height = picture.height;
            validRows = picture.data && picture.stride >= picture.width * 3;
            ++pictures;
        };
        play.onMessage = [this](const VyrStreamParams &params, int code) {
            std::lock_guard lock(mutex);
            codes.push_back(code);
            // The text is taken from code 1 alone, so later messages with other codes leave it as
            // it was.
            if (code == 1)
                dis = params.dis;
        };
        // A count rather than a flag lets one manager serve many stops: the storm test expects i +
        // 1 after round i.
        stop.onFinished = [this] { ++finished; };
    }

    // The codes are never cleared, so this answers for every playback since the probe was made,
    // not just the current one.
    bool hasCode(int code)
    {
        std::lock_guard lock(mutex);
        return std::find(codes.begin(), codes.end(), code) != codes.end();
    }

    CVyrCallBackManager play;
    CVyrCallBackManager stop;
    std::mutex mutex;
    std::vector<int> codes;
    std::string dis;
    int width = 0;
    int height = 0;
    bool validRows = false;
    std::atomic<int> pictures {0};
    std::atomic<int> finished {0};
};

} // namespace

class PlaybackTest : public CameraCloudFixture
{
protected:
    // Port 0 selects the emulator's own relay. A test passes another port to start from a relay
    // address that does not work.
    VyrNetTreeSXT camera(const std::string &id, int port = 0) const
    {
        VyrNetTreeSXT record;
        record.cameraId = id;
        record.transpondIP = "127.0.0.1";
        record.transpondPort = port ? port : m_emulator.relayPort();
        record.active = 1;
        return record;
    }

    void TearDown() override
    {
        // The SDK keeps the callbacks' addresses until its stop has finished.
        const int finished = m_probe.finished;
        // The count was read before this call, so a completion that arrives before the wait begins
        // still shows as newer. False means nothing was playing: no completion is due, and waiting
        // would only use up the 10 s.
        if (VyrStopPlay(&m_probe.stop)) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return m_probe.finished > finished; }, 10000));
        }
        CameraCloudFixture::TearDown();
    }

    // gtest builds a new fixture for each case, so the counters start at zero, which checks such
    // as finished == 1 rely on.
    PlayProbe m_probe;
};

TEST_F(PlaybackTest, PlayDeliversPicturesOfTheClipSize)
{
    ASSERT_EQ(login(), 0); // starts the keep-alive, which also beats on the video link
    VyrStartPlay(camera("sxt-1001-1"), false, &m_probe.play);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_probe.pictures >= 5; }, 10000));
    {
        // Playback is still running, so the callbacks may be writing these fields at this moment.
        std::lock_guard lock(m_probe.mutex);
        EXPECT_EQ(m_probe.width, ORBIT_CAMERA_CLIP_WIDTH);
        EXPECT_EQ(m_probe.height, ORBIT_CAMERA_CLIP_HEIGHT);
        EXPECT_TRUE(m_probe.validRows);
        EXPECT_EQ(m_probe.dis, std::to_string(ORBIT_CAMERA_CLIP_WIDTH) + "x" + std::to_string(ORBIT_CAMERA_CLIP_HEIGHT));
    }
    EXPECT_TRUE(m_probe.hasCode(0)) << "play reply";
    EXPECT_TRUE(m_probe.hasCode(1)) << "stream parameters";
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_emulator.videoHeartbeatCount() > 0; }, 3000));

    // A start while playing is ignored: the caller has to stop first.
    VyrStartPlay(camera("sxt-1002-1"), false, &m_probe.play);
    // The first start accounts for one request, so a second would show here. The check passes only
    // after the full 500 ms.
    EXPECT_FALSE(QTest::qWaitFor([&] { return m_emulator.playRequestCount() > 1; }, 500));

    ASSERT_TRUE(VyrStopPlay(&m_probe.stop));
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_probe.finished == 1; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_emulator.activeStreams() == 0; }, 3000)) << "relay link closed";
    // Read after the completion, so pictures delivered while the stop was under way are not held
    // against it.
    const int pictures = m_probe.pictures;
    EXPECT_FALSE(QTest::qWaitFor([&] { return m_probe.pictures > pictures; }, 300)) << "no picture after the stop";
}

TEST_F(PlaybackTest, StopWhenIdleNeverCompletes)
{
    EXPECT_FALSE(VyrStopPlay(&m_probe.stop));
    EXPECT_FALSE(QTest::qWaitFor([&] { return m_probe.finished > 0; }, 300));
}

TEST_F(PlaybackTest, StartRightAfterStopPlaysTheNewCamera)
{
    VyrStartPlay(camera("sxt-1001-1"), false, &m_probe.play);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_probe.pictures >= 2; }, 10000));
    ASSERT_TRUE(VyrStopPlay(&m_probe.stop));
    VyrStartPlay(camera("sxt-1002-1"), false, &m_probe.play); // while the stop is under way
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_probe.finished == 1; }, 5000));
    // The first camera's stop has completed by now, so the five further pictures have to come from
    // the second one.
    const int before = m_probe.pictures;
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_probe.pictures >= before + 5; }, 10000));
    EXPECT_EQ(m_emulator.lastPlayedCamera(), "sxt-1002-1");

    // Switch as the wrapper does: stop, then start from the completion.
    CVyrCallBackManager switchStop;
    // Set only after the start call has returned, so whoever sees it true knows the new playback
    // was requested. It is atomic because the completion may run on another thread.
    std::atomic<bool> switched {false};
    switchStop.onFinished = [&] {
        VyrStartPlay(camera("sxt-1001-2"), false, &m_probe.play);
        switched = true;
    };
    ASSERT_TRUE(VyrStopPlay(&switchStop));
    ASSERT_TRUE(QTest::qWaitFor([&] { return switched.load(); }, 5000));
    const int atSwitch = m_probe.pictures;
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_probe.pictures >= atSwitch + 5; }, 10000));
    EXPECT_EQ(m_emulator.lastPlayedCamera(), "sxt-1001-2");
}

// A stop that comes before the play thread has started the decoder must not
// leave a decode thread running on the codec the stop frees: the playback
// after the storm still shows pictures (and the sanitizer build stays clean).
TEST_F(PlaybackTest, StartStopStormLeavesTheNextPlaybackWorking)
{
    VyrSDKSettings settings = VyrGetSettings();
    settings.stopSettleMs = 0;
    VyrSetSettings(settings);
    // The fixed seed repeats the same series of delays on every run, which keeps a failing round
    // number meaningful.
    std::mt19937 random(20261214);
    std::uniform_int_distribution<int> delayUs(0, 3000);
    for (int i = 0; i < 300; ++i) {
        SCOPED_TRACE(i);
        VyrStartPlay(camera("sxt-1001-1"), false, &m_probe.play);
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
        // Even after a delay of 0 µs the stop must be accepted, so a start has to count as playing
        // by the time it returns.
        ASSERT_TRUE(VyrStopPlay(&m_probe.stop));
        // Waiting for this round's completion keeps the next start from overlapping the stop, and
        // the exact count shows that no stop completed twice.
        ASSERT_SOON(m_probe.finished == i + 1, 5000);
    }
    const int before = m_probe.pictures;
    VyrStartPlay(camera("sxt-1001-1"), false, &m_probe.play);
    EXPECT_SOON(m_probe.pictures >= before + 5, 10000);
}

TEST_F(PlaybackTest, UnreachableRelayAfterLookupReportsMinusTwo)
{
    // The closed port alone would not do: StaleRelayIsReplacedByALookup shows that a known camera
    // can recover from it. The unknown id leaves the lookup nothing to offer.
    VyrStartPlay(camera("no such camera", closedPort()), false, &m_probe.play);
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_probe.hasCode(-2); }, 10000));
    EXPECT_EQ(m_probe.pictures.load(), 0);
}

TEST_F(PlaybackTest, StaleRelayIsReplacedByALookup)
{
    ASSERT_EQ(login(), 0);
    // Nothing can arrive through the port in this record, so any picture proves that the SDK found
    // another relay address by itself.
    VyrStartPlay(camera("sxt-1001-1", closedPort()), false, &m_probe.play);
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_probe.pictures >= 3; }, 10000));
}

TEST_F(PlaybackTest, RefusedPlayAndLostRelayReachTheMessageCallback)
{
    VyrSDKSettings settings = VyrGetSettings();
    settings.relayPassword = "not the relay's";
    VyrSetSettings(settings);
    VyrStartPlay(camera("sxt-1001-1"), false, &m_probe.play);
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_probe.hasCode(-10); }, 5000));
    // A refused play still occupies the player: the stop is accepted and completes, and only then
    // can the next start take effect.
    ASSERT_TRUE(VyrStopPlay(&m_probe.stop));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_probe.finished == 1; }, 5000));

    settings.relayPassword = "zqj";
    VyrSetSettings(settings);
    VyrStartPlay(camera("sxt-1001-1"), false, &m_probe.play);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_probe.pictures >= 2; }, 10000));
    // Pictures are already flowing, so this breaks an established link rather than a connection
    // attempt, yet the code is the same -2.
    m_emulator.dropRelayLinks();
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_probe.hasCode(-2); }, 5000)) << "a dead link is reported";
}
