/*
 * Counts wrong passwords per user in memory and turns a full count into a timed lock. locked()
 * changes nothing, so a caller has to ask it first and then report failed() or succeeded().
 */
#include "PasswordGuard.h"

namespace {
constexpr size_t kMaxAccounts = 100000; // a flood of names stays bounded
}

bool PasswordGuard::locked(std::int64_t userId)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_records.find(userId);
    return it != m_records.end() && Clock::now() < it->second.lockedUntil;
}

void PasswordGuard::failed(std::int64_t userId, std::chrono::seconds lockFor)
{
    const auto now = Clock::now();
    std::lock_guard lock(m_mutex);
    // A new user at the cap first sweeps out records with neither a running lock nor a recent
    // failure.
    if (m_records.size() >= kMaxAccounts && !m_records.count(userId)) {
        for (auto it = m_records.begin(); it != m_records.end();) {
            const bool stale = it->second.lockedUntil <= now
                && (it->second.failures.empty() || now - it->second.failures.back() > kWindow);
            it = stale ? m_records.erase(it) : std::next(it);
        }
    }
    auto &record = m_records[userId];
    while (!record.failures.empty() && now - record.failures.front() > kWindow)
        record.failures.pop_front();
    record.failures.push_back(now);
    if (record.failures.size() >= kMaxFailures) {
        record.lockedUntil = now + lockFor;
        // Emptied so that the next lock takes five new failures.
        record.failures.clear();
    }
}

void PasswordGuard::succeeded(std::int64_t userId)
{
    std::lock_guard lock(m_mutex);
    m_records.erase(userId);
}
