/*
 * Passes video frames from a producer to a consumer through a ring of reused entries, with
 * variants that wait for room or for a frame. Entries change under m_operation and the positions
 * under m_index as well, taken in that order. Waiters sleep on a separate mutex and are counted,
 * so a push or pop without waiters skips the wake-up.
 */
#include "VyrSDK/VyrService/Internal/CVyrQueueData.h"

#include <chrono>
#include <cstring>

bool CVyrQueueData::PushFrame(const uint8_t *bytes, int length, const uint8_t *headerA,
                              const uint8_t *headerB, int32_t history)
{
    if (!bytes || length < 1)
        return false;
    {
        std::lock_guard op(m_operation);
        // Full while one entry is still free, because equal head and tail mean empty.
        if (m_head == Next(m_tail))
            return false;
        SVyrData &slot = m_entries[size_t(m_tail)];
        slot.bytes.assign(reinterpret_cast<const char *>(bytes), size_t(length));
        // A given header must have at least kHeaderSize readable bytes; a null one clears what the
        // reused entry held before.
        if (headerA)
            std::memcpy(slot.headerA.data(), headerA, SVyrData::kHeaderSize);
        else
            slot.headerA.fill(0);
        if (headerB)
            std::memcpy(slot.headerB.data(), headerB, SVyrData::kHeaderSize);
        else
            slot.headerB.fill(0);
        slot.history = history;
        std::lock_guard index(m_index);
        m_tail = Next(m_tail);
        ++m_count;
    }
    // Passing through m_waitMutex before the notify ensures that a counted waiter is either
    // already asleep or has yet to test the count, so the wake-up cannot fall in between.
    if (m_arrivalWaiters.load() > 0) {
        { std::lock_guard wake(m_waitMutex); }
        m_arrived.notify_one();
    }
    return true;
}

// A result with empty bytes means there was no frame; PushFrame refuses empty ones, so the two
// cannot be confused.
SVyrData CVyrQueueData::PopFrame()
{
    SVyrData out;
    int left = 0;
    {
        std::lock_guard op(m_operation);
        if (m_head == m_tail || m_count <= 0 || m_entries[size_t(m_head)].bytes.empty())
            return {};
        out = std::move(m_entries[size_t(m_head)]);
        // A moved-from string has unspecified content, so it is emptied explicitly.
        m_entries[size_t(m_head)].bytes.clear();
        std::lock_guard index(m_index);
        m_head = Next(m_head);
        left = --m_count;
    }
    if (left <= RoomMark())
        WakeRoomWaiter();
    return out;
}

void CVyrQueueData::WakeRoomWaiter()
{
    if (m_roomWaiters.load() == 0)
        return;
    { std::lock_guard wake(m_waitMutex); }
    m_room.notify_one();
}

bool CVyrQueueData::PushFrameWait(const uint8_t *bytes, int length, const uint8_t *headerA,
                                  const uint8_t *headerB, int32_t history, int milliseconds)
{
    if (PushFrame(bytes, length, headerA, headerB, history))
        return true;
    {
        std::unique_lock lock(m_waitMutex);
        ++m_roomWaiters;
        // Waits until the count falls to RoomMark, not just for one free entry. The push is tried
        // again even after a time-out.
        m_room.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return Count() <= RoomMark(); });
        --m_roomWaiters;
    }
    return PushFrame(bytes, length, headerA, headerB, history);
}

SVyrData CVyrQueueData::PopFrameWait(int milliseconds)
{
    SVyrData out = PopFrame();
    if (!out.bytes.empty() || milliseconds <= 0)
        return out;
    {
        std::unique_lock lock(m_waitMutex);
        ++m_arrivalWaiters;
        m_arrived.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return Count() > 0; });
        --m_arrivalWaiters;
    }
    // Can still come back empty, after a time-out or when another consumer was faster.
    return PopFrame();
}

void CVyrQueueData::Clear()
{
    {
        std::lock_guard op(m_operation);
        std::lock_guard index(m_index);
        for (auto &entry : m_entries)
            entry.bytes.clear();
        m_head = m_tail = m_count = 0;
    }
    WakeRoomWaiter();
}
