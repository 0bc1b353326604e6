// Frames of the control link and the relay link, cut and decoded from
// untrusted bytes: truncated, oversized and garbage input must be refused or
// skipped without reading past the buffer.
#include "VyrSDK/VyrService/Internal/CVyrControlLink.h"
#include "VyrSDK/VyrService/Internal/CVyrQueueData.h"
#include "VyrSDK/VyrService/Internal/CVyrVideoReceiver.h"
#include "VyrSDK/VyrService/Internal/MsgAnalysisJson.h"
#include "VyrSDK/VyrService/Internal/ParseBrenmoorCmd.h"
#include "VyrSDK/VyrService/Internal/VyrSendFrame.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace std::string_literals;

namespace {

// The cast to unsigned keeps the shifts well defined for negative lengths: -7 becomes the bytes f9
// ff ff ff.
std::string le32(int32_t n)
{
    const auto u = uint32_t(n);
    return {char(u & 0xff), char((u >> 8) & 0xff), char((u >> 16) & 0xff), char((u >> 24) & 0xff)};
}

// The scrambled body is made with Unscramble itself, which relies on that function being its own
// inverse and keeping the size. lengthDelta falsifies the declared length only; the bytes that
// follow stay the same.
std::string controlFrame(const std::string &payload, uint8_t flag = 0, int32_t lengthDelta = 0)
{
    std::string body = flag == kScrambledFlag ? Unscramble(payload) : payload;
    return le32(int32_t(payload.size() + 2) + lengthDelta) + char(flag) + body + '\0';
}

// The declared length adds 30 to the picture data: one flag byte, 28 header bytes and the closing
// zero. Byte 15 of the header marks a key frame and byte 24 carries the frame rate.
std::string mediaFrame(const std::string &h264, bool key, int rate = 15)
{
    std::string header(28, '\0');
    header[15] = key ? 1 : 0;
    header[24] = char(rate);
    return le32(int32_t(h264.size() + 30)) + '\x01' + header + h264 + '\0';
}

std::string jsonFrame(const std::string &pretty)
{
    return le32(int32_t(pretty.size() + 2)) + '\0' + pretty + '\0';
}

} // namespace

TEST(VyrSendFrameTest, PayloadLimits)
{
    auto frame = std::make_unique<VyrSendFrame>();
    const std::string largest(VyrSendFrame::kMaxPayload, '{');
    ASSERT_TRUE(frame->Build(0, largest.data(), int(largest.size())));
    EXPECT_EQ(frame->Length(), 30720);
    // The total of 30720 includes the four length bytes, so the field itself must read 30716, or
    // 0x77FC. Shifts bind tighter than the bitwise or, so the bytes combine low byte first without
    // parentheses.
    EXPECT_EQ(frame->Data()[0] | frame->Data()[1] << 8 | frame->Data()[2] << 16, 30716);
    EXPECT_EQ(frame->Data()[frame->Length() - 1], 0);

    const std::string tooLong(VyrSendFrame::kMaxPayload + 1, '{');
    EXPECT_FALSE(frame->Build(0, tooLong.data(), int(tooLong.size())));
    EXPECT_EQ(frame->Length(), 30720) << "a refused build leaves the record untouched";
    EXPECT_FALSE(frame->Build(0, "", 0));
}

TEST(MsgAnalysisJsonTest, FinderTable)
{
    const std::string json = R"({"msgType":4})";
    // The limit applies to the whole frame, the four length bytes included: 102395 declared makes
    // 102399 and is waited for, while 102396 makes 102400 and is dropped. A declared length of 2
    // covers just the flag and the closing zero, which leaves no payload.
    const struct {
        const char *name;
        std::string buffer;
        bool start;
        bool complete;
        bool emptied;
    } cases[] = {
        {"whole plain frame", controlFrame(json), true, true, false},
        {"scrambled frame starts with '{' once unscrambled", controlFrame(json, kScrambledFlag), true, true, false},
        {"space before '{' drops the buffer", controlFrame(" " + json), false, false, true},
        {"fewer than six bytes wait", controlFrame(json).substr(0, 5), false, false, false},
        {"half a frame waits", controlFrame(json).substr(0, 10), true, false, false},
        {"frame length 102399 is waited for", le32(102395) + "\0{"s + std::string(10, 'x'), true, false, false},
        {"frame length 102400 drops the buffer", le32(102396) + "\0{"s + std::string(10, 'x'), true, false, true},
        {"negative length drops the buffer", le32(-7) + "\0{"s + std::string(10, 'x'), true, false, true},
        {"length too small for a payload drops the buffer", le32(2) + "\0{"s + std::string(10, 'x'), true, false, true},
        {"garbage drops the buffer", std::string("\x13\x37garbage!"), false, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        MsgAnalysisJson analysis;
        // A copy, because both calls may empty the buffer they are given.
        std::string buffer = c.buffer;
        const bool start = analysis.IsFrameStart(buffer);
        EXPECT_EQ(start, c.start);
        // IsFrameComplete is asked only once a start has been found, so a case can fail at either
        // step.
        const bool complete = start && analysis.IsFrameComplete(buffer);
        EXPECT_EQ(complete, c.complete);
        // Waiting and dropping both report false; only the emptied buffer tells them apart. Ten
        // bytes of a good frame must be kept, since the rest may still arrive.
        EXPECT_EQ(buffer.empty(), c.emptied);
    }
}

TEST(ParseBrenmoorCmdTest, DecoderTable)
{
    const std::string reply = R"({"id":7,"msgType":5,"realm":11,"params":{"status":1}})";
    // The declared length has to match the frame exactly: one too few is refused just like 1000
    // too many. A missing msgType is accepted as 0, but one of the wrong type is refused.
    const struct {
        const char *name;
        std::string frame;
        bool ok;
        int msgType;
        int realm;
    } cases[] = {
        {"plain reply", controlFrame(reply), true, 5, 11},
        {"scrambled payload is unscrambled whole", controlFrame(reply, kScrambledFlag), true, 5, 11},
        {"heartbeat without params", controlFrame(R"({"id":1,"msgType":1,"realm":11})"), true, 1, 11},
        {"missing msgType reads 0", controlFrame(R"({"realm":3})"), true, 0, 3},
        {"length one short of the size", controlFrame(reply, 0, -1), false, 0, 0},
        {"length beyond the size", controlFrame(reply, 0, 1000), false, 0, 0},
        {"negative length", le32(-1) + "\0{}\0"s, false, 0, 0},
        {"truncated frame", controlFrame(reply).substr(0, 20), false, 0, 0},
        {"shorter than six bytes", std::string("\x02\0\0\0\0", 5), false, 0, 0},
        {"payload not JSON", controlFrame("{not json"), false, 0, 0},
        {"JSON that is not an object", controlFrame("[1,2,3]"), false, 0, 0},
        {"msgType as text", controlFrame(R"({"msgType":"5","realm":11})"), false, 0, 0},
        {"binary garbage", le32(9) + std::string("\x00\xff\xfe\x80\x7f\x01\x02\x03\x00", 9), false, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Starting at -1 makes the row that expects msgType 0 meaningful: the 0 must have been
        // written by the parser. After a refusal the outputs are not checked.
        int32_t length = 0, msgType = -1, realm = -1;
        uint8_t flag = 0;
        Json::Value params;
        EXPECT_EQ(ParseBrenmoorCmd(c.frame, length, flag, msgType, realm, params), c.ok);
        if (c.ok) {
            EXPECT_EQ(msgType, c.msgType);
            EXPECT_EQ(realm, c.realm);
            EXPECT_EQ(length, int32_t(c.frame.size()) - 4);
        }
    }
}

TEST(ParseBrenmoorCmdTest, RequesterReadsRepliesWithoutUnscrambling)
{
    // Replies to requests are read as sent; only the router unscrambles.
    Json::Value params;
    ASSERT_TRUE(CVyrControlLink::ReadReply(controlFrame(R"({"params":{"status":1}})"), params));
    EXPECT_EQ(params["status"].asInt(), 1);
    // The same payload as above, but scrambled, is no longer JSON when read as it stands, so the
    // reply is refused.
    EXPECT_FALSE(CVyrControlLink::ReadReply(controlFrame(R"({"params":{"status":1}})", kScrambledFlag), params));
    EXPECT_FALSE(CVyrControlLink::ReadReply("\x01\0\0", params));
}

TEST(VideoFrameScanTest, FrameStartTable)
{
    const std::string media = mediaFrame(std::string(50, '\x65'), true);
    const std::string json = jsonFrame("{\n  \"msgType\" : 1\n}");
    // The start is the offset of the flag byte, just past the length: 4 at the front, and 13
    // behind the nine characters of "garbage!!". The media frame declares 80 and takes 84 bytes,
    // so its first 40 are incomplete and worth waiting for. A declared 300000 is no start at all,
    // so a nonsense length does not leave the scan waiting for data. The 29 is one short of the 30
    // bytes that surround the picture data.
    const struct {
        const char *name;
        std::string buffer;
        CVyrVideoReceiver::Scan scan;
        int start;
    } cases[] = {
        {"media frame at the front", media, CVyrVideoReceiver::Scan::Frame, 4},
        {"JSON frame at the front", json, CVyrVideoReceiver::Scan::Frame, 4},
        {"garbage before a frame is skipped", "garbage!!" + media, CVyrVideoReceiver::Scan::Frame, 13},
        {"incomplete frame waits", media.substr(0, 40), CVyrVideoReceiver::Scan::Incomplete, 4},
        {"media length below its header is no start", le32(29) + '\x01' + std::string(40, '\0'),
         CVyrVideoReceiver::Scan::None, 0},
        {"zero length is no start", le32(0) + '\x01' + std::string(40, '\0'), CVyrVideoReceiver::Scan::None, 0},
        {"length beyond the buffer is no start", le32(300000) + '\x01' + std::string(40, '\0'),
         CVyrVideoReceiver::Scan::None, 0},
        {"negative length is no start", le32(-5) + '\0' + "{\n  x" + std::string(10, 'x'),
         CVyrVideoReceiver::Scan::None, 0},
        {"nothing but garbage", std::string(64, '\x55'), CVyrVideoReceiver::Scan::None, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes(c.buffer.begin(), c.buffer.end()); // exact size: no slack to read into
        int start = -1;
        int32_t length = 0;
        const auto scan = CVyrVideoReceiver::FindFrame(bytes.data(), int(bytes.size()), 0, start, length);
        EXPECT_EQ(scan, c.scan);
        // Without a frame there is no start to compare, and the 0 in those rows is only a filler.
        if (c.scan != CVyrVideoReceiver::Scan::None) {
            EXPECT_EQ(start, c.start);
        }
    }
}

// Delta frames build on earlier pictures, so a backlog can be thrown away only when the next frame
// decodes on its own.
TEST(VideoFrameScanTest, BacklogIsDroppedOnlyAtAKeyFrame)
{
    CVyrQueueData queue(300);
    std::atomic<int> rate {0};
    CVyrVideoReceiver receiver(&queue, &rate);
    const std::string delta = mediaFrame("delta", false, 12);
    const std::string key = mediaFrame("key", true, 12);
    const auto feed = [&](const std::string &frame) {
        // HandleFrame takes the frame from its flag byte on, so the four length bytes are skipped
        // in the pointer and left out of the size.
        receiver.HandleFrame(reinterpret_cast<const uint8_t *>(frame.data()) + 4, int32_t(frame.size() - 4));
    };
    for (int i = 0; i < 59; ++i)
        feed(delta);
    // With 59 frames waiting, the first key frame is just queued and makes 60. The second one
    // finds 60, clears them and stays as the only entry.
    feed(key);
    EXPECT_EQ(queue.Count(), 60) << "59 queued: the key frame queues behind them";
    feed(key);
    EXPECT_EQ(queue.Count(), 1) << "60 queued: the key frame clears the backlog first";
    // The one frame left must be the key frame itself, which shows that the clearing came before
    // the push.
    EXPECT_TRUE(queue.PopFrame().IsKeyFrame());
    // The rate began at 0, so 12 can only have come from the frame headers.
    EXPECT_EQ(rate.load(), 12);
}
