/*
 * Answers the HTTP requests under one base path, as pages, uploaded pictures or JSON actions. Each
 * request enters through a route handler set up in the constructor, which gathers the body and
 * hands it to route; refuseBeforeBody judges a large body from the head alone. Actions and pages
 * both turn query and body into one form, find the session through the cookie, run a registered
 * handler on an ActionContext and then write the cookie that context asks for. The action path
 * adds injected failures and delays, the session and right checks, and a status for the request
 * log.
 */
#include "SchoolServer.h"

#include "ActionContext.h"
#include "JsonText.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

constexpr size_t kMaxBodyMain = 12 * 1024 * 1024; // photo uploads
constexpr size_t kMaxBodyLive = 1024 * 1024;
constexpr size_t kMaxParts = 64;
// Anyone may post a form this large; a larger body (a photo) needs a signed-in
// session with the action's right, judged by the head before it is read.
constexpr std::int64_t kMaxBodyWithoutSession = 64 * 1024;

std::string queryPart(const std::string &target)
{
    const auto mark = target.find('?');
    return mark == std::string::npos ? std::string() : target.substr(mark + 1);
}

// Searching backwards from position 0 can match at the very start and nowhere else, so a long text
// is not scanned.
bool startsWith(const std::string &text, const char *prefix)
{
    return text.rfind(prefix, 0) == 0;
}

} // namespace

// The base picks the path prefix and the body limit. The same limit goes to HttpService and,
// through m_maxBody, to the multipart reader. The route handlers capture this, so they must not
// run after the server object is gone.
SchoolServer::SchoolServer(EmulatorState &state, Base base)
    : HttpService(state, baseName(base), base == Base::Main ? kMaxBodyMain : kMaxBodyLive, 16)
    , m_base(base)
    , m_maxBody(base == Base::Main ? kMaxBodyMain : kMaxBodyLive)
    , m_images(state.db())
{
    const std::string prefix = basePath(base);
    // A GET passes an empty Body whose complete flag is true by default, so readForm takes its
    // fields from the query alone.
    m_server.Get(prefix + "/(.*)", [this](const http::Request &request, http::Response &response) {
        route(request, Body{}, response);
    });
    m_server.Post(prefix + "/(.*)", [this](const http::Request &request, http::Response &response) {
        Body body;
        if (request.is_multipart_form_data()) {
            MultipartReader parts(kMaxParts, m_maxBody);
            http::MultipartParser parser(
                http::boundaryOf(request.get_header_value("Content-Type")),
                [&](const http::MultipartFormData &header) { return parts.header(header); },
                [&](const char *data, size_t length) { return parts.content(data, length); });
            // Both halves are needed: feed may accept all bytes of a body that was cut short, and
            // then complete() is what tells. readForm refuses a body whose flag is false.
            body.complete = parser.feed(request.body.data(), request.body.size()) && parser.complete();
            // Tested before the parts are used. The 413 is sent without going through route, so
            // such a request does not reach the request log.
            if (parts.overLimit()) {
                response.status = 413;
                return;
            }
            body.parts = parts.finish(body.complete);
        } else {
            body.text = request.body;
        }
        route(request, body, response);
    });
}

// Returns true when the answer is already written and the body is not wanted, false to let the
// request go on to its route handler.
bool SchoolServer::refuseBeforeBody(const http::Request &request, http::Response &response)
{
    // A declared length up to 65536 bytes passes at once. A missing or unreadable length, or a
    // chunked body, tells nothing about the size, so it is treated like a large one.
    const auto declared = parseInteger(request.get_header_value("Content-Length"));
    if (declared && *declared <= kMaxBodyWithoutSession
        && request.get_header_value("Transfer-Encoding").find("chunked") == std::string::npos)
        return false;
    const std::string prefix = std::string(basePath(m_base)) + "/";
    const std::string rest = startsWith(request.path, prefix.c_str()) ? request.path.substr(prefix.size()) : std::string();
    // Pages come first in route too, so a name that is a page never counts as an action here, and
    // a large body sent to it gets the 413.
    const Action *action = m_pages.count(rest) != 0 ? nullptr : m_actions.find(rest);
    if (!action || action->access != Access::SignedIn) {
        sendJson(response, R"({"status":-1,"error":"a body this large needs a signed-in session"})", 413);
        return true;
    }
    // The answers the action itself would give without reading the body.
    int status = 0;
    // The checks stand in the same order as in handleAction, so a client gets the same status
    // whichever place refuses it. Keep the two in step.
    const auto session = sessionOf(request);
    if (!session || session->userId == 0)
        status = -500;
    else if (session->replaced)
        status = -502;
    else if (!m_state.hasRight(session->userId, action->right))
        status = -501;
    else
        return false;
    // Logged here because route, which logs the other action requests, does not run after a
    // refusal.
    m_state.logRequest({m_base, rest, status});
    sendJson(response, jsontext::write(jsontext::status(status)));
    return true;
}

// The captured part after the base decides: a registered page wins, then a GET below "upload/",
// and what is left is an action name. Just the last kind is written to the request log.
void SchoolServer::route(const http::Request &request, const Body &body, http::Response &response)
{
    const std::string rest = request.matches[1];
    if (const auto it = m_pages.find(rest); it != m_pages.end()) {
        handlePage(it->second, request, body, response);
        return;
    }
    // Both bases serve their pictures (covers, course pages) by upload path.
    if (request.method == "GET" && startsWith(rest, "upload/")) {
        // Seven characters are "upload/", so "upload/head/u5.jpg" is looked up as "head/u5.jpg",
        // the name that the seeding code gives to nameUpload.
        const auto md5 = m_images.digestOfUpload(rest.substr(7));
        if (!md5) {
            response.status = 404;
            return;
        }
        m_images.serve(*md5, request, response);
        return;
    }
    m_state.logRequest({m_base, rest, handleAction(rest, request, body, response)});
}

// Adding a page under a path already taken replaces the earlier page.
void SchoolServer::addPage(const std::string &path, Page page)
{
    m_pages[path] = std::move(page);
}

// Builds one form from the query and then the body. Returns nothing when either cannot be read;
// error may be null, so it is tested before each write here.
std::optional<Form> SchoolServer::readForm(const http::Request &request, const Body &body,
                                           std::string *error) const
{
    if (!body.complete) {
        if (error)
            *error = "unreadable body";
        return std::nullopt;
    }
    auto form = Form::parseUrlEncoded(queryPart(request.target), error);
    if (!form)
        return std::nullopt;
    const auto type = request.get_header_value("Content-Type");
    if (request.is_multipart_form_data()) {
        if (!addTextParts(*form, body.parts, error))
            return std::nullopt;
    } else if (!body.text.empty()) {
        // A body without a content type is read as a URL-encoded form. The prefix test lets
        // parameters through, as in "application/x-www-form-urlencoded; charset=UTF-8".
        if (!type.empty() && !startsWith(type, "application/x-www-form-urlencoded")) {
            if (error)
                *error = "unsupported content type";
            return std::nullopt;
        }
        const auto fields = Form::parseUrlEncoded(body.text, error);
        if (!fields)
            return std::nullopt;
        for (const auto &[name, value] : fields->fields())
            form->set(name, value);
    }
    return form;
}

std::vector<std::string> SchoolServer::cookieIds(const http::Request &request)
{
    return cookieValues(request.get_header_value("Cookie"), kSessionCookie);
}

// The lookup is not passive: SessionStore::find renews the session's last use, so each request
// that gets here keeps it from idling out.
std::optional<Session> SchoolServer::sessionOf(const http::Request &request)
{
    // A client may carry the cookies of both bases; the one this base knows counts.
    for (const auto &id : cookieIds(request)) {
        if (auto session = m_state.sessions(m_base).find(id))
            return session;
    }
    return std::nullopt;
}

std::optional<Session> SchoolServer::lapsedSessionOf(const http::Request &request)
{
    for (const auto &id : cookieIds(request)) {
        if (auto session = m_state.sessions(m_base).lapsed(id))
            return session;
    }
    return std::nullopt;
}

void SchoolServer::applyCookie(const ActionContext &context, http::Response &response) const
{
    // The path keeps the cookies of the two bases apart in the client. Clearing needs the same
    // path as setting, since a browser would otherwise treat it as another cookie and keep the old
    // one.
    const std::string attributes = std::string("; Path=") + basePath(m_base) + "; HttpOnly";
    if (!context.cookieToSet().empty())
        response.set_header("Set-Cookie", std::string(kSessionCookie) + "=" + context.cookieToSet() + attributes);
    else if (context.cookieCleared())
        response.set_header("Set-Cookie", std::string(kSessionCookie) + "=deleted" + attributes + "; Max-Age=0");
}

int SchoolServer::handleAction(const std::string &name, const http::Request &request, const Body &body,
                               http::Response &response)
{
    const std::string *replyText = nullptr; // the handler's own JSON text
    // Captures replyText by reference, so a pointer set further down is seen when the answer is
    // sent. The status for the log still comes from the JSON value, even when the handler's own
    // text goes out.
    const auto answer = [&response, &replyText](const Json::Value &reply, int httpStatus = 200) {
        sendJson(response, replyText ? *replyText : jsontext::write(reply), httpStatus);
        return reply["status"].isInt() ? reply["status"].asInt() : 0;
    };
    const Action *action = m_actions.find(name);
    if (!action) {
        Json::Value reply = jsontext::status(-1);
        reply["error"] = "unknown action";
        return answer(reply, 404);
    }
    // Taken before the form and session are looked at, so an injected failure also meets requests
    // that would have been refused. An unknown action returns earlier and uses up no injection.
    const auto injection = m_state.takeInjection(m_base, name);
    const int answerDelayMs = injection ? injection->answerDelayMs : 0;
    if (answerDelayMs > 0) {
        // Carried out now, answered after the wait below.
    } else if (injection && injection->status == 0 && injection->httpStatus == 0) {
        // A slow reply: the request is answered as usual, only later.
        std::this_thread::sleep_for(std::chrono::milliseconds(injection->delayMs));
    } else if (injection) {
        if (injection->httpStatus != 0) {
            response.status = injection->httpStatus;
            response.set_content("<html><body>injected failure</body></html>", "text/html");
            return 0;
        }
        return answer(jsontext::status(injection->status));
    }
    std::string error;
    const auto form = readForm(request, body, &error);
    if (!form)
        return answer(reply::malformed(error));
    auto session = sessionOf(request);
    if (action->access == Access::SignedIn) {
        if (!session || session->userId == 0)
            return answer(jsontext::status(-500));
        if (session->replaced)
            return answer(jsontext::status(-502));
        if (!m_state.hasRight(session->userId, action->right))
            return answer(jsontext::status(-501));
    }
    // True for any live session, even one nobody has signed in with; the lapsed one is looked up
    // just when no live session matches.
    const bool signedIn = session.has_value();
    ActionContext context(m_state, m_base, *form, request, std::move(session), body.parts);
    if (!signedIn)
        context.setLapsedSession(lapsedSessionOf(request));
    Json::Value reply = action->handler(context);
    // The pointer refers into context, which lives until this method returns, so the text is still
    // there when answer sends it.
    if (!context.replyText().empty())
        replyText = &context.replyText();
    // The log needs a status, so a reply without one becomes -1. If the handler set its own text,
    // the client still receives that text.
    if (!reply.isObject() || !reply.isMember("status"))
        reply = jsontext::status(-1);
    applyCookie(context, response);
    // The handler has done its work by now, so the client waits for a change already made.
    // Requests refused above return without this wait.
    if (answerDelayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(answerDelayMs));
    if (context.retryAfterSeconds() > 0)
        response.set_header("Retry-After", std::to_string(context.retryAfterSeconds()));
    return answer(reply, context.httpStatus());
}

// Takes the same form, session and cookie path as an action, but reports a bad form as an HTML
// page with status 400 instead of a JSON status.
void SchoolServer::handlePage(const Page &page, const http::Request &request, const Body &body,
                              http::Response &response)
{
    std::string error;
    const auto form = readForm(request, body, &error);
    if (!form) {
        response.status = 400;
        response.set_content("<html><body>bad request</body></html>", "text/html;charset=UTF-8");
        return;
    }
    ActionContext context(m_state, m_base, *form, request, sessionOf(request), body.parts);
    const std::string html = page.handler(context);
    applyCookie(context, response);
    response.set_content(html, "text/html;charset=UTF-8");
}
