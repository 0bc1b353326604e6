// The decode thread on the emulator's test clips: nothing is decoded before a
// key frame (also after a restart that keeps the decoder's references), and a
// change of picture size is followed.
#include "H264Clip.h"

#include "VyrSDK/VyrService/Internal/CVYRH264Decode.h"
#include "VyrSDK/VyrService/Internal/CVyrCallBackManager.h"
#include "VyrSDK/VyrService/Internal/CVyrQueueData.h"
#include "VyrSDK/VyrService/Internal/VyrSDKSettings.h"

#include <QTest>

#include <gtest/gtest.h>

#include <atomic>

namespace {

void push(CVyrQueueData &queue, const H264Clip::AccessUnit &unit)
{
    uint8_t header[28] = {};
    header[15] = unit.key ? 1 : 0;
    header[24] = 15;
    ASSERT_TRUE(queue.PushFrame(reinterpret_cast<const uint8_t *>(unit.bytes.data()), int(unit.bytes.size()),
                                header, nullptr, 0));
}

} // namespace

TEST(DecoderTest, WaitsForKeyFramesAndFollowsSizeChanges)
{
    VyrSDKSettings settings;
    settings.pacing = false;
    VyrSetSettings(settings);
    H264Clip clip;
    std::string error;
    ASSERT_TRUE(clip.load(ORBIT_CAMERA_CLIP, &error)) << error;
    ASSERT_TRUE(clip.units.size() >= 45 && clip.units[0].key && clip.units[15].key && clip.units[30].key)
        << "the clip has a key frame every 15 frames";

    CVyrQueueData queue(300);
    std::atomic<int> rate {15};
    CVYRH264Decode decoder(&queue, &rate);
    std::atomic<int> pictures {0};
    std::atomic<int> width {0};
    CVyrCallBackManager callback;
    callback.onImage = [&](const VyrPicture &picture) {
        width = picture.width;
        ++pictures;
    };

    decoder.SetCallback(&callback);
    for (size_t i = 1; i < 15; ++i) // a stream joined after its key frame
        push(queue, clip.units[i]);
    ASSERT_TRUE(decoder.Start());
    EXPECT_FALSE(QTest::qWaitFor([&] { return pictures > 0; }, 300));
    for (size_t i = 15; i < 30; ++i)
        push(queue, clip.units[i]);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pictures == 15; }, 5000));
    EXPECT_EQ(width.load(), ORBIT_CAMERA_CLIP_WIDTH);

    // A restart keeps the codec (and its references) but waits for a key frame again.
    decoder.Stop();
    decoder.SetCallback(&callback);
    ASSERT_TRUE(decoder.Start());
    for (size_t i = 31; i < 45; ++i)
        push(queue, clip.units[i]);
    EXPECT_FALSE(QTest::qWaitFor([&] { return pictures > 15; }, 300));
    for (size_t i = 0; i < 15; ++i)
        push(queue, clip.units[i]);
    EXPECT_TRUE(QTest::qWaitFor([&] { return pictures == 30; }, 5000));

    // A stream that changes its picture size gets pictures of the new size.
    H264Clip small;
    ASSERT_TRUE(small.load(ORBIT_CAMERA_SMALL_CLIP, &error)) << error;
    for (const auto &unit : small.units)
        push(queue, unit);
    EXPECT_TRUE(QTest::qWaitFor([&] { return pictures == 30 + int(small.units.size()); }, 5000));
    EXPECT_EQ(width.load(), 176);
    decoder.Stop();
}
