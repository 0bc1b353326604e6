/*
 * Carries one request through its handler and tracks what becomes of the caller's session.
 * Creating, renewing or ending a session goes to the store of this base, while the cookie fields
 * record what the reply must tell the client. The session held here is a snapshot, so each change
 * made through the store is followed by a fresh read.
 */
#include "ActionContext.h"

#include "JsonText.h"

ActionContext::ActionContext(EmulatorState &state, Base base, const Form &form, const http::Request &request,
                             std::optional<Session> session,
                             const std::multimap<std::string, http::MultipartFormData> &parts)
    : m_state(state)
    , m_base(base)
    , m_form(form)
    , m_request(request)
    , m_parts(parts)
    , m_session(std::move(session))
{
}

const http::MultipartFormData *ActionContext::part(const std::string &name) const
{
    const auto it = m_parts.find(name);
    return it == m_parts.end() ? nullptr : &it->second;
}

const Session &ActionContext::ensureSession()
{
    if (!m_session) {
        m_cookieToSet = m_state.sessions(m_base).create();
        // Undoes an earlier clearing in the same request, so that the new cookie is what counts.
        m_cookieCleared = false;
        reload();
    }
    return *m_session;
}

const Session &ActionContext::renewSession()
{
    auto &store = m_state.sessions(m_base);
    // The renewed session speaks through its renewal from now on: kept as
    // lapsed, it would outlive the renewal's logout.
    if (const auto &old = m_session ? m_session : m_lapsed)
        store.remove(old->id);
    // The old id is removed first, then the new one created, and only then can the store link the
    // two.
    m_cookieToSet = store.create();
    if (const auto &old = m_session ? m_session : m_lapsed)
        store.renewed(old->id, m_cookieToSet);
    m_cookieCleared = false;
    m_session.reset();
    reload();
    return *m_session;
}

void ActionContext::updateSession(const std::function<void(Session &)> &change)
{
    ensureSession();
    m_state.sessions(m_base).update(m_session->id, change);
    reload();
}

void ActionContext::endSession()
{
    // A session that idled out still speaks for her device (tickets, room
    // places, push bindings) until that device signs out.
    for (const auto *ended : {&m_session, &m_lapsed})
        if (*ended)
            m_state.sessions(m_base).remove((*ended)->id);
    m_session.reset();
    // An id created earlier in this request must not reach the client after a logout.
    m_cookieToSet.clear();
    m_cookieCleared = true;
}

void ActionContext::reload()
{
    // An id issued during this request takes precedence over the one the caller came with.
    const std::string id = !m_cookieToSet.empty() ? m_cookieToSet : (m_session ? m_session->id : std::string());
    m_session = m_state.sessions(m_base).find(id);
}

namespace reply {

Json::Value ok()
{
    return jsontext::status(1);
}

Json::Value status(int status)
{
    return jsontext::status(status);
}

Json::Value malformed(const std::string &why)
{
    auto value = jsontext::status(-1);
    value["error"] = why;
    return value;
}

} // namespace reply
