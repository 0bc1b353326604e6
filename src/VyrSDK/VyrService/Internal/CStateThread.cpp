/*
 * Keeps the routine apart from its thread: each Start copies the stored routine into a new thread,
 * leaving it available for later runs.
 */
#include "VyrSDK/VyrService/Internal/CStateThread.h"

CStateThread::~CStateThread()
{
    Join();
}

void CStateThread::Create(std::function<void()> function)
{
    m_function = std::move(function);
}

void CStateThread::Start()
{
    Join();
    if (m_function)
        m_thread = std::thread(m_function);
}

void CStateThread::Join()
{
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}
