#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

// Event with a timed wait. Each Signal raises a generation counter under the
// mutex, so a waiter that took the generation before it sent its request
// cannot miss a signal that comes before it starts waiting, and a spurious
// wake-up is not taken for a signal.
class CEvent final
{
public:
    void Init() {}
    void Destroy() {}

    [[nodiscard]] uint64_t Generation();
    // Waits until a Signal newer than `generation`; false on time-out.
    [[nodiscard]] bool WaitNewer(uint64_t generation, int milliseconds);
    // Waits for a Signal issued after this call; false on time-out.
    [[nodiscard]] bool Wait(int milliseconds);
    void Signal();

private:
    std::mutex m_mutex;
    std::condition_variable m_condition;
    uint64_t m_generation = 0;
};
