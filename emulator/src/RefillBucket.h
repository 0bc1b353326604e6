#pragma once

#include <algorithm>
#include <chrono>

// How often one user may do a thing: a burst at once, then one more every
// so often as the bucket refills. Not thread-safe: its owner's lock guards it.
class RefillBucket final
{
public:
    RefillBucket(double burst, double everySeconds)
        : m_burst(burst)
        , m_everySeconds(everySeconds)
        , m_tokens(burst)
    {
    }

    // True, and one less left, when the user may do it now.
    [[nodiscard]] bool take()
    {
        const auto now = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(now - m_at).count();
        m_tokens = std::min(m_burst, m_tokens + seconds / m_everySeconds);
        m_at = now;
        if (m_tokens < 1)
            return false;
        m_tokens -= 1;
        return true;
    }

    // Refilled whole: the same as a new one, so it may be forgotten.
    [[nodiscard]] bool isFull() const
    {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_at).count();
        return m_tokens + seconds / m_everySeconds >= m_burst;
    }

private:
    double m_burst;
    double m_everySeconds;
    double m_tokens;
    std::chrono::steady_clock::time_point m_at = std::chrono::steady_clock::now();
};
