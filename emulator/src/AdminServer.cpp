/*
 * Lets tests and the demo steer the emulator over HTTP and look at what it recorded. The
 * constructor registers every route, each wrapped in the same loopback check, and the handlers
 * then work on the shared emulator state: its database, request log, session stores and settings.
 * Changes therefore show up in what the school servers do next, not in the admin reply itself. Bad
 * input is answered with a JSON error and a 4xx code before anything is changed.
 */
#include "AdminServer.h"

#include "ChatAccounts.h"
#include "EmulatorState.h"
#include "Form.h"
#include "ImageStore.h"
#include "JsonText.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

// Any name other than the two known ones, the empty one included, selects both bases.
std::vector<Base> basesOf(const std::string &name)
{
    if (name == "main")
        return {Base::Main};
    if (name == "live")
        return {Base::Live};
    return {Base::Main, Base::Live};
}

// Filler bytes, made as the reader takes them.
class Filler final : public http::Source
{
public:
    explicit Filler(std::int64_t total) : m_total(total) {}
    long read(std::uint64_t offset, char *buffer, size_t max) override
    {
        // With a total of 100000 and a max of 65536, the first read gives 65536 bytes, the read at
        // offset 65536 gives the remaining 34464, and the one at 100000 ends the body. Nothing is
        // remembered between reads, as the offset alone decides.
        if (std::int64_t(offset) >= m_total)
            return kEnd;
        const auto piece = std::min<std::int64_t>(std::int64_t(max), m_total - std::int64_t(offset));
        std::memset(buffer, 'x', size_t(piece));
        return static_cast<long>(piece);
    }

private:
    std::int64_t m_total;
};

} // namespace

AdminServer::AdminServer(EmulatorState &state)
    : HttpService(state, "admin", 64 * 1024)
{
    const auto guarded = [this](std::function<void(const http::Request &, http::Response &)> handler) {
        // The handler is captured by value because the returned wrapper outlives this constructor,
        // in which the handler was a temporary. The check runs before the handler, so a refused
        // caller causes no side effect.
        return [this, handler](const http::Request &request, http::Response &response) {
            if (!isLoopback(request)) {
                sendJson(response, R"({"error":"loopback only"})", 403);
                return;
            }
            handler(request, response);
        };
    };

    // Sends a text as a demo user (a parent), so that the app sees messages
    // arrive: POST form "from" (phone), "to" (phone or family group id), "text".
    m_server.Post("/admin/chat/send", guarded([this](const http::Request &request, http::Response &response) {
        // Success means that the line was put in the XMPP server's outbox folder; delivery is not
        // awaited. On failure sendAs fills in the reason, such as an unknown sender or a sender
        // outside the family group.
        std::string error;
        if (!chataccounts::sendAs(m_state.db(), m_state.options().xmppDir, request.get_param_value("from"),
                                  request.get_param_value("to"), request.get_param_value("text"), &error)) {
            // The reason is variable text, so it goes through the JSON writer to be escaped,
            // unlike the fixed replies written as literals.
            Json::Value reply(Json::objectValue);
            reply["error"] = error;
            sendJson(response, jsontext::write(reply), 400);
            return;
        }
        sendJson(response, R"({"ok":true})");
    }));

    m_server.Get("/admin/health", guarded([](const http::Request &, http::Response &response) {
        sendJson(response, R"({"ok":true})");
    }));

    // "size" bytes of filler (at most 256 MiB), with their length told or
    // chunked ("chunked=1"): tests of the client's reply limits.
    m_server.Get("/admin/bytes", guarded([](const http::Request &request, http::Response &response) {
        const auto size = parseInteger(request.get_param_value("size"));
        // A missing or non-numeric size is refused along with those out of range. Both ends are
        // allowed: 0 gives an empty body, and 268435456 is exactly 256 MiB.
        if (!size || *size < 0 || *size > 256ll * 1024 * 1024) {
            sendJson(response, R"({"error":"size from 0 to 268435456"})", 400);
            return;
        }
        const auto total = static_cast<std::int64_t>(*size);
        // A length of -1 stands for an unknown one, which makes the reply chunked. The source
        // produces the same bytes either way, and no buffer of the full size is ever allocated.
        response.set_source(std::make_shared<Filler>(total), request.get_param_value("chunked") == "1" ? -1 : total,
                            "application/octet-stream");
    }));

    m_server.Get("/admin/thumbnails", guarded([](const http::Request &, http::Response &response) {
        Json::Value reply(Json::objectValue);
        reply["mostAtOnce"] = ImageStore::mostThumbnailsAtOnce();
        sendJson(response, jsontext::write(reply));
    }));

    m_server.Get("/admin/sms", guarded([this](const http::Request &request, http::Response &response) {
        const auto row = m_state.db().queryOne("SELECT type, code FROM sms_codes WHERE phone = ?",
                                               {request.get_param_value("phone")});
        // A phone with no stored code gets a 404, so a test can tell this from a code that is
        // there.
        if (!row) {
            sendJson(response, R"({"error":"no code"})", 404);
            return;
        }
        Json::Value reply(Json::objectValue);
        reply["phone"] = request.get_param_value("phone");
        reply["type"] = row->text("type");
        reply["code"] = row->text("code");
        sendJson(response, jsontext::write(reply));
    }));

    // The actions the school servers answered ("base" main or live; both
    // without), oldest first: {"requests": [{"base", "action", "status"}]}.
    m_server.Get("/admin/requests", guarded([this](const http::Request &request, http::Response &response) {
        // Without a base both are wanted, and the replies of the two servers stay interleaved in
        // log order.
        const auto wanted = basesOf(request.get_param_value("base"));
        Json::Value list(Json::arrayValue);
        for (const auto &served : m_state.requestLog()) {
            if (std::find(wanted.begin(), wanted.end(), served.base) == wanted.end())
                continue;
            Json::Value item(Json::objectValue);
            item["base"] = baseName(served.base);
            item["action"] = served.action;
            item["status"] = served.status;
            list.append(item);
        }
        Json::Value reply(Json::objectValue);
        reply["requests"] = list;
        sendJson(response, jsontext::write(reply));
    }));

    // Every message the SMS gateway was given, newest first (all phones when none is named).
    m_server.Get("/admin/sms/outbox", guarded([this](const http::Request &request, http::Response &response) {
        const auto phone = request.get_param_value("phone");
        // Both queries stop at 50 rows, so older messages drop out of the reply. Ordering by id
        // rather than by the created column keeps messages of the same moment in a definite order.
        const auto rows = phone.empty()
            ? m_state.db().query("SELECT phone, type, code, text, created FROM sms_outbox ORDER BY id DESC LIMIT 50")
            : m_state.db().query("SELECT phone, type, code, text, created FROM sms_outbox WHERE phone = ? "
                                 "ORDER BY id DESC LIMIT 50",
                                 {phone});
        Json::Value messages(Json::arrayValue);
        for (const auto &row : rows) {
            Json::Value message(Json::objectValue);
            message["phone"] = row.text("phone");
            message["type"] = row.text("type");
            message["code"] = row.text("code");
            message["text"] = row.text("text");
            message["created"] = Json::Int64(row.integer("created"));
            messages.append(message);
        }
        Json::Value reply(Json::objectValue);
        reply["messages"] = messages;
        sendJson(response, jsontext::write(reply));
    }));

    m_server.Post("/admin/inject", guarded([this](const http::Request &request, http::Response &response) {
        Injection injection;
        const auto status = parseInteger(request.get_param_value("status"));
        const auto http = parseInteger(request.get_param_value("http"));
        const auto count = parseInteger(request.get_param_value("count"));
        const auto delay = parseInteger(request.get_param_value("delayMs"));
        const auto answerDelay = parseInteger(request.get_param_value("answerDelayMs"));
        const auto action = request.get_param_value("action");
        // An absent delay is valid, but one that is given must lie from 1 to 30000 ms. A delayMs
        // of 0 is thus refused even when a status comes with it.
        const auto validDelay = [](const std::optional<std::int64_t> &ms) { return !ms || (*ms > 0 && *ms <= 30000); };
        // At least one effect must be named, and effects may be combined: http=503 with
        // delayMs=500 passes, while http=200 is refused whatever else is given.
        if (action.empty() || (!status && !http && !delay && !answerDelay) || (http && (*http < 400 || *http > 599))
            || !validDelay(delay) || !validDelay(answerDelay)) {
            sendJson(response,
                     R"({"error":"action and status (or http 400-599, or delayMs or answerDelayMs 1-30000) are required"})",
                     400);
            return;
        }
        // Zero marks an effect that was not asked for, which is why both delays must be positive
        // above.
        injection.delayMs = delay ? static_cast<int>(*delay) : 0;
        injection.answerDelayMs = answerDelay ? static_cast<int>(*answerDelay) : 0;
        injection.status = status ? static_cast<int>(*status) : 0;
        injection.httpStatus = http ? static_cast<int>(*http) : 0;
        // Without a count, or with one of zero or less, the injection applies to a single reply.
        injection.remaining = count && *count > 0 ? static_cast<int>(*count) : 1;
        // Here a missing base means main alone, unlike the other routes, where it means both. To
        // reach both, the caller passes some other non-empty name, which basesOf maps to the two
        // of them.
        for (const auto base : basesOf(request.get_param_value("base").empty() ? "main"
                                                                                : request.get_param_value("base")))
            m_state.inject(base, action, injection);
        sendJson(response, R"({"ok":true})");
    }));

    // Builds the handler for both session routes, which differ only in the store call made. The
    // flag is captured by value, since the handler runs long after this call has returned.
    const auto sessions = [this](bool replace) {
        return [this, replace](const http::Request &request, http::Response &response) {
            const auto user = m_state.db().queryOne("SELECT id FROM users WHERE phone = ?",
                                                    {request.get_param_value("phone")});
            if (!user) {
                sendJson(response, R"({"error":"no such user"})", 404);
                return;
            }
            int count = 0;
            // The reply's count is the sum over the chosen bases, so a user signed in to both can
            // give a higher number than one signed in to a single base.
            for (const auto base : basesOf(request.get_param_value("base"))) {
                auto &store = m_state.sessions(base);
                count += replace ? store.replaceUser(user->integer("id")) : store.expireUser(user->integer("id"));
            }
            Json::Value reply(Json::objectValue);
            reply["sessions"] = count;
            sendJson(response, jsontext::write(reply));
        };
    };
    m_server.Post("/admin/session/expire", guarded(sessions(false)));
    m_server.Post("/admin/session/replace", guarded(sessions(true)));

    m_server.Post("/admin/setting", guarded([this](const http::Request &request, http::Response &response) {
        const auto key = request.get_param_value("key");
        const auto value = request.get_param_value("value");
        // Starts out true, and each branch turns it false for a value it can't take, so one check
        // at the end covers unknown keys and bad values alike.
        bool known = true;
        if (key == "sms.hourlyLimit" || key == "sms.dailyLimit" || key == "sms.balance"
            || key == "password.lockSeconds") {
            // The value only has to parse as an integer; it is stored as the text that was sent.
            known = parseInteger(value).has_value();
            if (known)
                m_state.setSetting(key, value);
        } else if (key.rfind("appUpgrade.", 0) == 0 && !value.empty()) {
            // The prefix "appUpgrade." is 11 characters long, so "appUpgrade.demo" writes the row
            // for the flag "demo". An empty value doesn't enter this branch and ends up as an
            // unknown key.
            m_state.db().run("INSERT OR REPLACE INTO app_upgrade(flag, version_name) VALUES(?, ?)",
                             {key.substr(11), value});
        } else if (key == "media.fault") {
            known = value == "none" || value == "stall" || value == "cut";
            if (known)
                m_state.setSetting(key, value);
        } else if (key == "store.version" && !value.empty()) {
            // There is no WHERE clause, so every app in the store takes this version.
            m_state.db().run("UPDATE store_apps SET version = ?", {value});
        } else {
            known = false;
        }
        if (!known) {
            sendJson(response, R"({"error":"unknown key or bad value"})", 400);
            return;
        }
        sendJson(response, R"({"ok":true})");
    }));
}
