/*
 * Holds what the servers share: their ports and the URLs built from them, forced replies, the
 * request log, settings and rights. One mutex guards ports, forced replies and log, while settings
 * and rights go to the database without it. URLs are put together at each call, so setPort must
 * have run for a server before a URL naming it is asked for.
 */
#include "EmulatorState.h"

#include "Form.h"

const char *baseName(Base base)
{
    return base == Base::Main ? "main" : "live";
}

const char *basePath(Base base)
{
    return base == Base::Main ? "/OrbitCampus" : "/OrbitCast";
}

EmulatorState::EmulatorState(EmulatorOptions options)
    : m_options(std::move(options))
    , m_mainSessions(std::chrono::seconds(m_options.sessionIdleSeconds))
    , m_liveSessions(std::chrono::seconds(m_options.sessionIdleSeconds))
{
}

void EmulatorState::setPort(const std::string &name, int port)
{
    std::lock_guard lock(m_mutex);
    m_ports[name] = port;
}

int EmulatorState::port(const std::string &name) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_ports.find(name);
    return it == m_ports.end() ? 0 : it->second;
}

std::string EmulatorState::origin(const std::string &name) const
{
    // port() takes m_mutex, which is not recursive, so neither this nor the URL methods built on
    // it may be called with the mutex held.
    return "http://127.0.0.1:" + std::to_string(port(name));
}

std::string EmulatorState::imageServerUrl() const
{
    return origin("image") + "/images/";
}

std::string EmulatorState::mainFileUrl(const std::string &relativePath) const
{
    if (relativePath.empty() || relativePath.rfind("http://", 0) == 0 || relativePath.rfind("https://", 0) == 0)
        return relativePath;
    return origin("main") + basePath(Base::Main) + "/" + relativePath;
}

void EmulatorState::logRequest(ServedRequest request)
{
    std::lock_guard lock(m_mutex);
    if (m_requestLog.size() >= kRequestLogSize)
        m_requestLog.pop_front();
    m_requestLog.push_back(std::move(request));
}

std::vector<ServedRequest> EmulatorState::requestLog() const
{
    std::lock_guard lock(m_mutex);
    return {m_requestLog.begin(), m_requestLog.end()};
}

void EmulatorState::inject(Base base, const std::string &action, const Injection &injection)
{
    std::lock_guard lock(m_mutex);
    // Keyed like "main:login", so the same action on the other base is untouched; a second call
    // replaces the first along with its remaining count.
    m_injections[std::string(baseName(base)) + ":" + action] = injection;
}

std::optional<Injection> EmulatorState::takeInjection(Base base, const std::string &action)
{
    std::lock_guard lock(m_mutex);
    if (m_injections.empty())
        return std::nullopt;
    const auto it = m_injections.find(std::string(baseName(base)) + ":" + action);
    if (it == m_injections.end())
        return std::nullopt;
    // Copied first because the erase below destroys the entry. With remaining 2, the first call
    // leaves 1 and the second reaches 0 and removes it.
    Injection injection = it->second;
    if (--it->second.remaining <= 0)
        m_injections.erase(it);
    return injection;
}

std::string EmulatorState::setting(const std::string &key, const std::string &fallback) const
{
    const auto row = const_cast<Database &>(m_db).queryOne("SELECT value FROM settings WHERE key = ?", {key});
    return row ? row->text("value") : fallback;
}

std::int64_t EmulatorState::settingInt(const std::string &key, std::int64_t fallback) const
{
    const auto text = setting(key, {});
    const auto value = parseInteger(text);
    return value ? *value : fallback;
}

void EmulatorState::setSetting(const std::string &key, const std::string &value)
{
    m_db.run("INSERT INTO settings(key, value) VALUES(?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
             {key, value});
}

bool EmulatorState::hasRight(std::int64_t userId, const std::string &right)
{
    // An empty name means that no right is needed, so this holds even for a user id that does not
    // exist.
    if (right.empty())
        return true;
    return m_db.queryOne("SELECT 1 AS ok FROM users u JOIN authorities a ON a.role = u.role "
                         "WHERE u.id = ? AND a.right_name = ?",
                         {userId, right})
        .has_value();
}
