/*
 * Turns signals into a growing counter, so a timed wait compares numbers instead of relying on
 * being asleep when the signal comes.
 */
#include "VyrSDK/VyrService/Internal/CEvent.h"

#include <chrono>

uint64_t CEvent::Generation()
{
    std::lock_guard lock(m_mutex);
    return m_generation;
}

bool CEvent::WaitNewer(uint64_t generation, int milliseconds)
{
    std::unique_lock lock(m_mutex);
    // With generation 4 and the counter already at 5, this returns true without sleeping.
    return m_condition.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                [&] { return m_generation > generation; });
}

bool CEvent::Wait(int milliseconds)
{
    return WaitNewer(Generation(), milliseconds);
}

void CEvent::Signal()
{
    {
        std::lock_guard lock(m_mutex);
        ++m_generation;
    }
    m_condition.notify_one();
}
