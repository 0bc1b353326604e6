#include "VyrSDK/VyrService/Internal/ReplySlot.h"

#include "VyrSDK/VyrService/Internal/VyrRuntime.h"

#include <chrono>

void ReplySlot::LapseStaleLocked()
{
    if (m_staleExpected > 0 && uint32_t(GetTickMs() - m_staleSince) > kStaleWindowMs)
        m_staleExpected = 0;
}

void ReplySlot::Arm()
{
    std::lock_guard lock(m_mutex);
    LapseStaleLocked();
    m_armed = true;
    m_received.clear();
}

bool ReplySlot::WaitReply(int milliseconds, std::string &frame)
{
    std::unique_lock lock(m_mutex);
    // Every late reply still expected lands before ours on the one link.
    const size_t wanted = size_t(m_staleExpected) + 1;
    m_condition.wait_for(lock, std::chrono::milliseconds(milliseconds),
                         [&] { return m_received.size() >= wanted; });
    const bool got = !m_received.empty();
    if (got) {
        // With fewer replies than wanted, the expected late ones never came
        // (the server ignored those requests): the last one is ours.
        frame = m_received.back();
        m_staleExpected = 0;
    } else {
        ++m_staleExpected;
        m_staleSince = GetTickMs();
    }
    m_armed = false;
    m_received.clear();
    return got;
}

void ReplySlot::Disarm()
{
    std::lock_guard lock(m_mutex);
    m_armed = false;
    m_received.clear();
}

bool ReplySlot::Store(const std::string &frame)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_armed) {
            LapseStaleLocked();
            if (m_staleExpected > 0)
                --m_staleExpected; // the late reply of a request that gave up
            return false;
        }
        if (m_received.size() >= kMaxKept) // a flooding server cannot grow it
            m_received.erase(m_received.begin());
        m_received.push_back(frame);
    }
    m_condition.notify_all();
    return true;
}
