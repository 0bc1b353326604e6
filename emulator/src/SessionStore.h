#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// One server session, named by the cookie the client carries.
struct Session
{
    std::string id;
    std::int64_t userId = 0;        // the signed-in user; 0 while nobody is
    std::int64_t pendingUserId = 0; // a login from an unknown device waits for its SMS check
    std::string device;             // "identifyCode" of the login that opened it
    bool replaced = false;          // a newer login of the account on another device
    std::string verifiedPhone;      // phone proven by an SMS code in this session
    std::string verifiedType;       // the code's "type"
    std::chrono::steady_clock::time_point verifiedAt;
    std::chrono::steady_clock::time_point lastUse;
};

// The values of every cookie called `name` in a "Cookie" header.
[[nodiscard]] std::vector<std::string> cookieValues(const std::string &header, const std::string &name);

// Sessions of one base; thread-safe. Idle sessions expire. A user keeps a
// few sessions at most (one per device she uses, with room to spare): her
// next login ends her own least recently used one, never another user's, and
// an ended session stays known as lapsed so its device can sign in silently.
class SessionStore final
{
public:
    explicit SessionStore(std::chrono::seconds idleLimit);

    [[nodiscard]] std::optional<Session> find(const std::string &id);
    // A signed-in session that ended by idling or by the server's choice (not
    // by a logout): its cookie still tells which device it was opened from.
    [[nodiscard]] std::optional<Session> lapsed(const std::string &id);
    [[nodiscard]] std::string create();
    // Changes a session under the lock; false when it no longer exists.
    bool update(const std::string &id, const std::function<void(Session &)> &change);
    // The user a session is signed in as, without counting as a use; 0 when it
    // is unknown, logged out, replaced or not signed in. `evenLapsed` also
    // accepts a session that ended by idling (its device never signed out).
    [[nodiscard]] std::int64_t signedInUser(const std::string &id, bool evenLapsed = false);
    void remove(const std::string &id);

    // Marks every other session of the user opened from another device,
    // lapsed ones too.
    int replaceOthers(std::int64_t userId, const std::string &device, const std::string &keepId);
    int expireUser(std::int64_t userId);  // the next call answers "not signed in"
    int replaceUser(std::int64_t userId); // the next call answers "signed in elsewhere"
    void setIdleLimit(std::chrono::seconds limit);
    // A login renewed the session `from` into `to`: what the old session
    // owned elsewhere (the phone's push bindings) may pass to the new one.
    void renewed(const std::string &from, const std::string &to);
    // The newest session `id` was renewed into, through every renewal since;
    // "" when it never was.
    [[nodiscard]] std::string renewalOf(const std::string &id);
    // The session that speaks for `userId` where `id` did: `id` itself while
    // it is signed in as her (lapsed or not), else the newest session a
    // re-login renewed it into, if that one is; "" when neither is.
    [[nodiscard]] std::string speakingFor(const std::string &id, std::int64_t userId);

    static constexpr size_t kMaxSessionsPerUser = 32;
    // Cookies nobody has signed in with yet (every first request opens one).
    static constexpr size_t kMaxAnonymousSessions = 20000;
    static constexpr size_t kMaxRenewals = 20000; // the oldest are forgotten first

private:
    void pruneLocked(std::chrono::steady_clock::time_point now);
    void lapseLocked(const Session &session);
    void capUserLocked(std::int64_t userId);

    std::mutex m_mutex;
    std::unordered_map<std::string, Session> m_sessions;
    std::unordered_map<std::string, Session> m_lapsed;
    // Each user's lapsed cookies, oldest first, so one user's many logins
    // only ever forget her own.
    std::unordered_map<std::int64_t, std::deque<std::string>> m_lapsedByUser;
    std::unordered_map<std::string, std::string> m_renewals;
    std::deque<std::string> m_renewalOrder;
    size_t m_pruneAt = kMaxAnonymousSessions; // the store's size that calls for a prune
    std::chrono::seconds m_idleLimit;
};
