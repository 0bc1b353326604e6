#pragma once

#include "VyrSDK/VyrService/Internal/CVyrQueueBase.h"
#include "VyrSDK/VyrService/Internal/SVyrData.h"

#include <atomic>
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
    // As PushFrame, but when the queue is full waits, up to `milliseconds`,
    // until it has drained to RoomMark before trying again.
    bool PushFrameWait(const uint8_t *bytes, int length, const uint8_t *headerA, const uint8_t *headerB,
                       int32_t history, int milliseconds);
    void Clear() override;

    // A producer waiting for room is woken once the queue has drained to this
    // many entries, not at every entry taken: waking a thread is a system
    // call on the decode thread, which cost more than a tenth of its time
    // when paid per frame; woken at the mark, the producer refills in a burst.
    [[nodiscard]] int RoomMark() const { return Capacity() / 2; }

private:
    void WakeRoomWaiter();

    std::mutex m_waitMutex;
    std::condition_variable m_arrived;
    std::condition_variable m_room;
    // Threads inside a wait, so that a push or pop with nobody waiting skips
    // the wait mutex and the wake-up altogether. Raised under m_waitMutex
    // before the waiter tests the count; the other side reads it after
    // changing the count, so a wake-up is never lost.
    std::atomic<int> m_arrivalWaiters {0};
    std::atomic<int> m_roomWaiters {0};
};
