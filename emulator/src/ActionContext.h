#pragma once

#include "EmulatorState.h"
#include "Form.h"
#include "SessionStore.h"

#include <json/value.h>

#include "HttpEngine.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

// What an action handler sees of one request.
class ActionContext final
{
public:
    ActionContext(EmulatorState &state, Base base, const Form &form, const http::Request &request,
                  std::optional<Session> session, const std::multimap<std::string, http::MultipartFormData> &parts);

    [[nodiscard]] EmulatorState &state() { return m_state; }
    [[nodiscard]] Database &db() { return m_state.db(); }
    [[nodiscard]] Base base() const { return m_base; }
    [[nodiscard]] const Form &form() const { return m_form; }
    [[nodiscard]] const http::Request &request() const { return m_request; }
    // Multipart parts (file parts included) of a multipart request.
    [[nodiscard]] const http::MultipartFormData *part(const std::string &name) const;

    [[nodiscard]] const std::optional<Session> &session() const { return m_session; }
    [[nodiscard]] std::int64_t userId() const { return m_session ? m_session->userId : 0; }
    // The session the caller's cookie named before it lapsed (none while it is live).
    [[nodiscard]] const std::optional<Session> &lapsedSession() const { return m_lapsed; }
    void setLapsedSession(std::optional<Session> session) { m_lapsed = std::move(session); }

    // Creates a session when the caller has none (the reply then sets its cookie).
    const Session &ensureSession();
    // Starts a fresh session in place of the caller's (a login never keeps the old id).
    const Session &renewSession();
    void updateSession(const std::function<void(Session &)> &change);
    void endSession();

    // The reply already written as JSON text, for a reply too large to build
    // as a tree of values first; it goes out in place of the handler's value,
    // which carries the same status.
    void setReplyText(std::string json) { m_replyText = std::move(json); }
    [[nodiscard]] const std::string &replyText() const { return m_replyText; }

    // A new session id to hand to the client, or "" (cookie unchanged).
    [[nodiscard]] const std::string &cookieToSet() const { return m_cookieToSet; }
    [[nodiscard]] bool cookieCleared() const { return m_cookieCleared; }

    // The reply goes out as HTTP `httpStatus` (429: too many) telling the
    // client to come back after `retryAfterSeconds`.
    void answerLater(int httpStatus, int retryAfterSeconds)
    {
        m_httpStatus = httpStatus;
        m_retryAfterSeconds = retryAfterSeconds;
    }
    [[nodiscard]] int httpStatus() const { return m_httpStatus; }
    [[nodiscard]] int retryAfterSeconds() const { return m_retryAfterSeconds; }

private:
    void reload();

    EmulatorState &m_state;
    Base m_base;
    const Form &m_form;
    const http::Request &m_request;
    const std::multimap<std::string, http::MultipartFormData> &m_parts;
    std::string m_replyText;
    std::optional<Session> m_session;
    std::optional<Session> m_lapsed;
    std::string m_cookieToSet;
    bool m_cookieCleared = false;
    int m_httpStatus = 200;
    int m_retryAfterSeconds = 0;
};

// Shapes shared by the handlers.
namespace reply {
[[nodiscard]] Json::Value ok();
[[nodiscard]] Json::Value status(int status);
// Refusal of a malformed or incomplete form.
[[nodiscard]] Json::Value malformed(const std::string &why);
} // namespace reply
