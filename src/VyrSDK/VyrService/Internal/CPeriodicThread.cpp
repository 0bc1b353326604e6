/*
 * Runs one function on an owned thread, with m_running as the flag that both the loop and the
 * stopping caller use.
 */
#include "VyrSDK/VyrService/Internal/CPeriodicThread.h"

#include "VyrSDK/VyrService/Internal/VyrRuntime.h"

#include <algorithm>

CPeriodicThread::~CPeriodicThread()
{
    StopAndJoin();
}

void CPeriodicThread::Init()
{
    StopAndJoin();
    m_finished = false;
    m_period = 0;
    m_once = false;
    m_function = nullptr;
}

int CPeriodicThread::Start(std::function<void()> function, int periodMs, bool once)
{
    if (m_running)
        return 0;
    // A run that ended by itself is still joinable, and assigning over a joinable std::thread
    // would terminate the process.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
    m_function = std::move(function);
    m_period = periodMs;
    m_once = once;
    m_running = true;
    m_finished = false;
    m_thread = std::thread([this] { Loop(); });
    return 0;
}

void CPeriodicThread::StopAndJoin()
{
    m_running = false;
    // A thread cannot join itself, so a call from inside the function only clears the flag.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

void CPeriodicThread::Loop()
{
    while (m_running) {
        if (m_function)
            m_function();
        if (m_once) {
            m_running = false;
            m_finished = true;
            return;
        }
        // A period of 500 sleeps 300, then 200; a period of 0 starts the next run at once.
        for (int remaining = m_period; remaining > 0 && m_running; remaining -= 300)
            SleepMs(std::min(remaining, 300));
    }
}
