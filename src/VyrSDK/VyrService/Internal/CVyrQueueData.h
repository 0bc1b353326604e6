#pragma once

#include "VyrSDK/VyrService/Internal/CVyrQueueBase.h"
#include "VyrSDK/VyrService/Internal/SVyrData.h"

#include <condition_variable>

// Frame queue between the video receiver and the decode thread (capacity
// 300, at most 299 waiting).
class CVyrQueueData final : public CVyrQueueBase<SVyrData>
{
public:
    explicit CVyrQueueData(int capacity = 300) : CVyrQueueBase<SVyrData>(capacity) {}

    // Refuses null bytes or length < 1; drops the frame when full.
    bool PushFrame(const uint8_t *bytes, int length, const uint8_t *headerA,
                   const uint8_t *headerB, int32_t history);
    // A copy of the head entry, or an entry with empty bytes.
    [[nodiscard]] SVyrData PopFrame();
    // As PopFrame, but waits up to `milliseconds` for a frame to arrive so the
    // decode thread does not spin on an empty queue.
    [[nodiscard]] SVyrData PopFrameWait(int milliseconds);
    // As PushFrame, but waits up to `milliseconds` for room instead of dropping.
    bool PushFrameWait(const uint8_t *bytes, int length, const uint8_t *headerA, const uint8_t *headerB,
                       int32_t history, int milliseconds);
    void Clear() override;

private:
    std::mutex m_waitMutex;
    std::condition_variable m_arrived;
    std::condition_variable m_room;
};
