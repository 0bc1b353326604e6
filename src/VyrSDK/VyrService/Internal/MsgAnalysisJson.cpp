/*
 * Decides from the first bytes of a receive buffer whether a control frame starts there, how long
 * it is and whether it has fully arrived. The layout is a four-byte length, a flag, the payload
 * and a terminator; the length excludes its own four bytes.
 */
#include "VyrSDK/VyrService/Internal/MsgAnalysisJson.h"

#include "VyrSDK/VyrService/Internal/ParseBrenmoorCmd.h"

int32_t MsgAnalysisJson::ReadLength(const std::string &bytes)
{
    const auto *p = reinterpret_cast<const uint8_t *>(bytes.data());
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

bool MsgAnalysisJson::IsFrameStart(std::string &buffer)
{
    if (buffer.size() < 6)
        return false;
    uint8_t first = uint8_t(buffer[5]);
    // A scrambled payload hides its opening brace, so the byte is unscrambled before the test.
    if (uint8_t(buffer[4]) == kScrambledFlag)
        first ^= kVyrScrambleKey;
    if (first == '{')
        return true;
    buffer.clear();
    return false;
}

int32_t MsgAnalysisJson::GetFrameLength(const std::string &buffer)
{
    if (buffer.size() < 4)
        return 0;
    const int64_t length = int64_t(ReadLength(buffer)) + 4;
    return length > kMaxFrame ? kMaxFrame : int32_t(length);
}

bool MsgAnalysisJson::IsFrameComplete(std::string &buffer)
{
    if (buffer.size() < 6)
        return false;
    const int32_t n = ReadLength(buffer);
    // N must cover the flag, at least one payload byte and the terminator.
    if (n < 3 || int64_t(n) + 4 >= kMaxFrame) {
        buffer.clear();
        return false;
    }
    // A length of 20 needs 24 buffered bytes.
    return buffer.size() >= size_t(n) + 4;
}
