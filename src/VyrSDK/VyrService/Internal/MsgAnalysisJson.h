#pragma once

#include "VyrSDK/VyrService/Internal/IMsgAnalysis.h"

// Frame finder of the control link. A buffer that cannot start a frame, or
// whose frame is oversized or too short to hold a payload, is dropped whole
// and the stream resynchronises on the next bytes.
class MsgAnalysisJson final : public IMsgAnalysis
{
public:
    static constexpr int32_t kMaxFrame = 102400;

    // Waits (false, buffer kept) while fewer than 6 bytes are buffered.
    bool IsFrameStart(std::string &buffer) override;
    int32_t GetFrameLength(const std::string &buffer) override;
    bool IsFrameComplete(std::string &buffer) override;

    // The little-endian length word at the start of a frame (at least 4 bytes).
    static int32_t ReadLength(const std::string &bytes);
};
