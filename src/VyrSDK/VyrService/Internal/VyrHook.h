#pragma once

#include <mutex>

// A process-wide callback the app installs and SDK threads call: set and
// copied under a lock, run outside it, so a hook may be replaced while
// another thread is inside the old one.
template<typename Fn>
class VyrHook final
{
public:
    void Set(Fn fn)
    {
        std::lock_guard lock(m_mutex);
        m_fn = std::move(fn);
    }

    [[nodiscard]] Fn Get() const
    {
        std::lock_guard lock(m_mutex);
        return m_fn;
    }

private:
    mutable std::mutex m_mutex;
    Fn m_fn;
};
