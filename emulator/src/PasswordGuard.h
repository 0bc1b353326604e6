#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>

// Wrong passwords per account: after kMaxFailures within kWindow the account
// takes no password, right or wrong, until the lock has run out. Guessing
// through any door (login, the join page, notice reads) counts alike.
class PasswordGuard final
{
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kMaxFailures = 5;
    static constexpr auto kWindow = std::chrono::minutes(15);

    [[nodiscard]] bool locked(std::int64_t userId);
    // Counts a wrong password; the lock (when this one completes the count) lasts lockFor.
    void failed(std::int64_t userId, std::chrono::seconds lockFor);
    void succeeded(std::int64_t userId);

private:
    struct Record
    {
        std::deque<Clock::time_point> failures;
        Clock::time_point lockedUntil;
    };

    std::mutex m_mutex;
    std::map<std::int64_t, Record> m_records;
};
