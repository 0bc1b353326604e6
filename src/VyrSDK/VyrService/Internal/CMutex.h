#pragma once

#include <mutex>

// Plain (non-recursive) mutex; also usable with std::lock_guard.
class CMutex final
{
public:
    void Init() {}
    void Destroy() {}
    void Lock() { m_mutex.lock(); }
    void Unlock() { m_mutex.unlock(); }
    void lock() { m_mutex.lock(); }
    void unlock() { m_mutex.unlock(); }

private:
    std::mutex m_mutex;
};
