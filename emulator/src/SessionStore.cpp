#include "SessionStore.h"

#include "Crypto.h"

#include <algorithm>

namespace {
constexpr size_t kMaxSessions = 20000;
}

std::vector<std::string> cookieValues(const std::string &header, const std::string &name)
{
    std::vector<std::string> values;
    size_t pos = 0;
    while (pos < header.size()) {
        size_t end = header.find(';', pos);
        if (end == std::string::npos)
            end = header.size();
        std::string pair = header.substr(pos, end - pos);
        const auto first = pair.find_first_not_of(' ');
        pair = first == std::string::npos ? std::string() : pair.substr(first);
        const auto eq = pair.find('=');
        if (eq != std::string::npos && pair.compare(0, eq, name) == 0)
            values.push_back(pair.substr(eq + 1));
        pos = end + 1;
    }
    return values;
}

SessionStore::SessionStore(std::chrono::seconds idleLimit)
    : m_idleLimit(idleLimit)
{
}

void SessionStore::setIdleLimit(std::chrono::seconds limit)
{
    std::lock_guard lock(m_mutex);
    m_idleLimit = limit;
}

std::optional<Session> SessionStore::find(const std::string &id)
{
    if (id.empty())
        return std::nullopt;
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(m_mutex);
    const auto it = m_sessions.find(id);
    if (it == m_sessions.end())
        return std::nullopt;
    if (now - it->second.lastUse > m_idleLimit) {
        lapseLocked(it->second);
        m_sessions.erase(it);
        return std::nullopt;
    }
    it->second.lastUse = now;
    return it->second;
}

std::optional<Session> SessionStore::lapsed(const std::string &id)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_lapsed.find(id);
    if (it == m_lapsed.end())
        return std::nullopt;
    return it->second;
}

void SessionStore::lapseLocked(const Session &session)
{
    if (session.userId == 0 || session.device.empty())
        return;
    if (m_lapsed.size() >= kMaxSessions)
        m_lapsed.clear();
    m_lapsed.emplace(session.id, session);
}

std::string SessionStore::create()
{
    const auto now = std::chrono::steady_clock::now();
    Session session;
    session.id = crypto::randomHex(16);
    session.lastUse = now;
    std::lock_guard lock(m_mutex);
    if (m_sessions.size() >= kMaxSessions)
        pruneLocked(now);
    m_sessions.emplace(session.id, session);
    return session.id;
}

void SessionStore::pruneLocked(std::chrono::steady_clock::time_point now)
{
    for (auto it = m_sessions.begin(); it != m_sessions.end();) {
        if (now - it->second.lastUse > m_idleLimit || it->second.userId == 0) {
            lapseLocked(it->second);
            it = m_sessions.erase(it);
        }
        else
            ++it;
    }
    if (m_sessions.size() < kMaxSessions)
        return;
    // Still full of live sessions: drop the least recently used half.
    std::vector<std::pair<std::chrono::steady_clock::time_point, std::string>> ages;
    ages.reserve(m_sessions.size());
    for (const auto &[id, session] : m_sessions)
        ages.emplace_back(session.lastUse, id);
    std::sort(ages.begin(), ages.end());
    for (size_t i = 0; i < ages.size() / 2; ++i)
        m_sessions.erase(ages[i].second);
}

std::int64_t SessionStore::signedInUser(const std::string &id, bool evenLapsed)
{
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(m_mutex);
    const Session *session = nullptr;
    if (const auto it = m_sessions.find(id); it != m_sessions.end()) {
        if (evenLapsed || now - it->second.lastUse <= m_idleLimit)
            session = &it->second;
    } else if (evenLapsed) {
        if (const auto lapsed = m_lapsed.find(id); lapsed != m_lapsed.end())
            session = &lapsed->second;
    }
    return session && !session->replaced ? session->userId : 0;
}

bool SessionStore::update(const std::string &id, const std::function<void(Session &)> &change)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_sessions.find(id);
    if (it == m_sessions.end())
        return false;
    change(it->second);
    return true;
}

void SessionStore::remove(const std::string &id)
{
    std::lock_guard lock(m_mutex);
    m_sessions.erase(id);
    m_lapsed.erase(id);
}

int SessionStore::replaceOthers(std::int64_t userId, const std::string &device, const std::string &keepId)
{
    std::lock_guard lock(m_mutex);
    int count = 0;
    for (auto &[id, session] : m_sessions) {
        if (id == keepId || session.userId != userId || session.replaced)
            continue;
        if (!device.empty() && session.device == device)
            continue;
        session.replaced = true;
        ++count;
    }
    return count;
}

int SessionStore::expireUser(std::int64_t userId)
{
    std::lock_guard lock(m_mutex);
    int count = 0;
    for (auto it = m_sessions.begin(); it != m_sessions.end();) {
        if (it->second.userId == userId || it->second.pendingUserId == userId) {
            lapseLocked(it->second);
            it = m_sessions.erase(it);
            ++count;
        } else {
            ++it;
        }
    }
    return count;
}

int SessionStore::replaceUser(std::int64_t userId)
{
    std::lock_guard lock(m_mutex);
    int count = 0;
    for (auto &[id, session] : m_sessions) {
        if (session.userId == userId && !session.replaced) {
            session.replaced = true;
            ++count;
        }
    }
    return count;
}
