#include "VyrSDK/VyrService/Internal/ReplySlot.h"

#include "VyrSDK/VyrService/Internal/VyrRuntime.h"

#include <chrono>

void ReplySlot::Arm()
{
    std::lock_guard lock(m_mutex);
    m_armed = true;
    m_filled = false;
    m_text.clear();
}

bool ReplySlot::WaitReply(int milliseconds, std::string &frame)
{
    std::unique_lock lock(m_mutex);
    const bool got = m_condition.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                          [this] { return m_filled; });
    if (got) {
        frame = m_text;
    } else {
        ++m_staleExpected;
        m_staleSince = GetTickMs();
    }
    m_armed = false;
    m_filled = false;
    return got;
}

void ReplySlot::Disarm()
{
    std::lock_guard lock(m_mutex);
    m_armed = false;
    m_filled = false;
}

bool ReplySlot::Store(const std::string &frame)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_staleExpected > 0 && uint32_t(GetTickMs() - m_staleSince) > kStaleWindowMs)
            m_staleExpected = 0;
        if (m_staleExpected > 0) {
            --m_staleExpected; // the late reply of a request that gave up
            return false;
        }
        if (!m_armed || m_filled)
            return false;
        m_text = frame;
        m_filled = true;
    }
    m_condition.notify_all();
    return true;
}
