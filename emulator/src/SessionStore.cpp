/*
 * Keeps the sessions of signed-in and anonymous clients in memory, keyed by cookie id, under one
 * mutex. A session that idles out, or is pushed out by its user's cap, moves from the live map to
 * a lapsed map if somebody was signed in; there it can still be looked up but is not revived.
 * Sessions ended by a sign-in elsewhere stay in place with a replaced flag. A third map follows an
 * old id to the one that renewed it. Methods ending in Locked expect the caller to hold the mutex.
 */
#include "SessionStore.h"

#include "Crypto.h"

#include <algorithm>

namespace {
// Lapsed cookies kept for each user: her devices' last few.
constexpr size_t kMaxLapsedPerUser = 2 * SessionStore::kMaxSessionsPerUser;
}

// Returns the values of all cookies with this name, in header order. "a=1; id=x; id=y" asked for
// "id" gives x and y.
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
        // Comparing the whole part before the first "=" makes the name match exactly, not as a
        // prefix. Pairs without "=" are skipped, and a value may contain further "=" signs.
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

// Applies to sessions that already exist too, since their age is worked out anew at each check.
void SessionStore::setIdleLimit(std::chrono::seconds limit)
{
    std::lock_guard lock(m_mutex);
    m_idleLimit = limit;
}

// A hit renews the last use and returns a copy, so changes must go through update. An idle session
// is moved to the lapsed ones at the moment it is asked for.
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

// Copies the session, so it must be called before the original is erased from the live map, as the
// callers here do.
void SessionStore::lapseLocked(const Session &session)
{
    // Sessions of the live server name no device, and are kept all the same:
    // what was opened in them (a room's place) outlives the idling.
    if (session.userId == 0)
        return;
    if (!m_lapsed.emplace(session.id, session).second)
        return;
    auto &own = m_lapsedByUser[session.userId];
    own.push_back(session.id);
    // The list is in order of lapsing, so the front is the one that lapsed first.
    while (own.size() > kMaxLapsedPerUser) {
        m_lapsed.erase(own.front());
        own.pop_front();
    }
}

void SessionStore::capUserLocked(std::int64_t userId)
{
    std::vector<std::pair<std::chrono::steady_clock::time_point, std::string>> own;
    for (const auto &[id, session] : m_sessions) {
        if (session.userId == userId)
            own.emplace_back(session.lastUse, id);
    }
    if (own.size() <= kMaxSessionsPerUser)
        return;
    std::sort(own.begin(), own.end());
    // Sorted by last use, oldest first. With two sessions over the limit, the loop runs for i = 0
    // and 1 and stops, which leaves exactly the limit.
    for (size_t i = 0; i + kMaxSessionsPerUser < own.size(); ++i) {
        const auto it = m_sessions.find(own[i].second);
        lapseLocked(it->second);
        m_sessions.erase(it);
    }
}

std::string SessionStore::create()
{
    const auto now = std::chrono::steady_clock::now();
    Session session;
    session.id = crypto::randomHex(16);
    session.lastUse = now;
    std::lock_guard lock(m_mutex);
    // A full pass over the sessions is costly, so it waits until the count reaches the mark set by
    // the last prune.
    if (m_sessions.size() >= m_pruneAt)
        pruneLocked(now);
    m_sessions.emplace(session.id, session);
    return session.id;
}

void SessionStore::pruneLocked(std::chrono::steady_clock::time_point now)
{
    // Signed-in sessions are bounded per user, so only idling ends them
    // here; cookies nobody signed in with make the room for new ones.
    std::vector<std::pair<std::chrono::steady_clock::time_point, std::string>> anonymous;
    for (auto it = m_sessions.begin(); it != m_sessions.end();) {
        if (now - it->second.lastUse > m_idleLimit) {
            lapseLocked(it->second);
            it = m_sessions.erase(it);
            continue;
        }
        if (it->second.userId == 0)
            anonymous.emplace_back(it->second.lastUse, it->first);
        ++it;
    }
    if (anonymous.size() >= kMaxAnonymousSessions) {
        // The least recently used half goes.
        std::sort(anonymous.begin(), anonymous.end());
        for (size_t i = 0; i < anonymous.size() / 2; ++i)
            m_sessions.erase(anonymous[i].second);
        // Just the size is used from here on. Of 5 anonymous sessions 2 were erased, so 3 are left
        // to count.
        anonymous.resize(anonymous.size() - anonymous.size() / 2);
    }
    // This equals the sessions that are not anonymous plus the anonymous limit. With 10 of those
    // and 3 anonymous ones the mark is 13 + limit - 3, so new cookies can fill the remaining room
    // before the next pass.
    m_pruneAt = m_sessions.size() + kMaxAnonymousSessions - anonymous.size();
}

// Returns 0 for an unknown or replaced session. Unlike find, it does not renew the last use, so
// asking does not keep a session alive.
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

// The change runs with the mutex held. The user's cap is applied afterwards, and just when the
// change signed in a different user.
bool SessionStore::update(const std::string &id, const std::function<void(Session &)> &change)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_sessions.find(id);
    if (it == m_sessions.end())
        return false;
    const auto before = it->second.userId;
    change(it->second);
    if (const auto userId = it->second.userId; userId != 0 && userId != before)
        capUserLocked(userId);
    return true;
}

// Clears both maps, so an id removed on purpose cannot be found as a lapsed one.
void SessionStore::remove(const std::string &id)
{
    std::lock_guard lock(m_mutex);
    m_sessions.erase(id);
    m_lapsed.erase(id);
}

void SessionStore::renewed(const std::string &from, const std::string &to)
{
    std::lock_guard lock(m_mutex);
    // Renewing the same id again replaces its target but adds no second entry to the order list,
    // so map and list stay in step.
    if (!m_renewals.insert_or_assign(from, to).second)
        return;
    m_renewalOrder.push_back(from);
    while (m_renewalOrder.size() > kMaxRenewals) {
        m_renewals.erase(m_renewalOrder.front());
        m_renewalOrder.pop_front();
    }
}

std::string SessionStore::speakingFor(const std::string &id, std::int64_t userId)
{
    // Needed because signedInUser gives 0 for an unknown id, which would otherwise match a userId
    // of 0.
    if (userId == 0)
        return {};
    if (signedInUser(id, true) == userId)
        return id;
    const auto renewal = renewalOf(id);
    return !renewal.empty() && signedInUser(renewal, true) == userId ? renewal : std::string();
}

// Follows the chain to its end: with A renewed by B and B by C, asking for A gives C. Empty when
// the id was never renewed.
std::string SessionStore::renewalOf(const std::string &id)
{
    std::lock_guard lock(m_mutex);
    std::string newest;
    auto it = m_renewals.find(id);
    // Renewals only ever name newer sessions; the bound stops a loop all the same.
    for (int hops = 0; it != m_renewals.end() && hops < 64; ++hops) {
        newest = it->second;
        it = m_renewals.find(newest);
    }
    return newest;
}

// Flags the sessions instead of erasing them, so their clients can be told that they were replaced
// (-502 in SchoolServer) and not merely that they are signed out. Sessions on the same device are
// spared; with an empty device, just keepId is.
int SessionStore::replaceOthers(std::int64_t userId, const std::string &device, const std::string &keepId)
{
    std::lock_guard lock(m_mutex);
    int count = 0;
    // A lapsed session's device is still signed in (its pushes, its room
    // places): a sign-in elsewhere ends it as it ends a live one.
    for (auto *sessions : {&m_sessions, &m_lapsed}) {
        for (auto &[id, session] : *sessions) {
            if (id == keepId || session.userId != userId || session.replaced)
                continue;
            if (!device.empty() && session.device == device)
                continue;
            session.replaced = true;
            ++count;
        }
    }
    return count;
}

int SessionStore::expireUser(std::int64_t userId)
{
    std::lock_guard lock(m_mutex);
    int count = 0;
    for (auto it = m_sessions.begin(); it != m_sessions.end();) {
        // Also ends sessions where this user is still pending. Those with userId 0 are erased
        // without a lapsed copy.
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

// Flags the user's live sessions with no exception for a device or an id, and leaves the lapsed
// ones as they are.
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
