/*
 * Delivers JSON messages to devices over HTTP streams that stay open. A device first registers its
 * token under a signed-in session, which stores a Binding; connect() checks that binding and adds
 * a Device with its own queue of lines. send() appends to the queues of matching devices and wakes
 * them, and the stream's pull handler empties the queue. m_mutex guards the devices, bindings,
 * counters and stop flag, and methods ending in Locked expect the caller to hold it. Sessions are
 * checked again at delivery, so a sign-out takes effect on streams already open.
 */
#include "PushGateway.h"

#include "EmulatorState.h"
#include "Form.h"
#include "JsonText.h"
#include "SchoolServer.h"

#include <algorithm>
#include <chrono>

namespace {

// Measured with the closing newline, which leaves 4095 bytes for the JSON itself.
constexpr size_t kMaxPayloadBytes = 4096;
// send() passes over a stream whose reader has fallen this far behind. With the payload limit, at
// most 1 MiB of pushes waits per stream.
constexpr size_t kMaxQueuedPushLines = 256;
// A user has a few phones; a newer token pushes the user's oldest out.
constexpr size_t kMaxTokensPerUser = 16;
constexpr size_t kMaxStreamsPerUser = 16;
// Phones behind one address (a school's network) share this many streams:
// as many as the address's share of a server's connections, so every
// teacher of a school behind one address gets hers.
constexpr size_t kMaxStreamsPerAddress = 256;
constexpr int kPushKeepAliveSeconds = 10;

// The limit is 64 bytes, not characters. A comma would split a tag in two, and a line break is
// refused as well. Empty text passes, so callers that need a value must test for it themselves.
bool validName(const std::string &text)
{
    return text.size() <= 64 && isValidUtf8(text) && text.find_first_of("\r\n,") == std::string::npos;
}

// Empty pieces are skipped, so "a,,b" gives a and b, and empty text gives an empty set. nullopt
// means a bad name or more than 32 tags, and callers must tell it apart from the empty set.
std::optional<std::set<std::string>> parseTags(const std::string &text)
{
    std::set<std::string> tags;
    size_t pos = 0;
    while (pos < text.size()) {
        auto end = text.find(',', pos);
        if (end == std::string::npos)
            end = text.size();
        const auto tag = text.substr(pos, end - pos);
        if (!tag.empty()) {
            if (!validName(tag) || tags.size() >= 32)
                return std::nullopt;
            tags.insert(tag);
        }
        pos = end + 1;
    }
    return tags;
}

Json::Value describe(const std::string &token, const std::string &alias, const std::set<std::string> &tags)
{
    Json::Value value(Json::objectValue);
    value["registered"] = true;
    value["token"] = token;
    value["alias"] = alias;
    // Set as an array up front so that no tags are written as [] and not as null.
    value["tags"] = Json::Value(Json::arrayValue);
    for (const auto &tag : tags)
        value["tags"].append(tag);
    return value;
}

} // namespace

PushGateway::PushGateway(EmulatorState &state)
    : HttpService(state, "push", 64 * 1024)
{
    m_server.Get("/push/connect", [this](const http::Request &request, http::Response &response) {
        connect(request, response);
    });
    m_server.Post("/push/register", [this](const http::Request &request, http::Response &response) {
        registerDevice(request, response);
    });
    m_server.Post("/push/badge", [this](const http::Request &request, http::Response &response) {
        setBadge(request, response);
    });
    m_server.Post("/push/send", [this](const http::Request &request, http::Response &response) {
        if (!isLoopback(request)) {
            sendJson(response, R"({"error":"loopback only"})", 403);
            return;
        }
        const auto body = jsontext::parse(request.body);
        if (!body || !body->isObject() || !(*body)["payload"].isObject()) {
            sendJson(response, R"({"error":"expected {\"alias\"|\"tag\"|\"token\": …, \"payload\": {…}}"})", 400);
            return;
        }
        // Stays at -1 when the body names no target or send() refuses it, and both get the 400.
        // Zero is a normal answer: no open stream took the message.
        int delivered = -1;
        for (const char *key : {"alias", "tag", "token"}) {
            if ((*body)[key].isString())
                delivered = send(key, (*body)[key].asString(), (*body)["payload"]);
        }
        if (delivered < 0) {
            sendJson(response, R"({"error":"name an alias, a tag or a token; payload at most 4096 bytes"})", 400);
            return;
        }
        Json::Value reply(Json::objectValue);
        reply["delivered"] = delivered;
        sendJson(response, jsontext::write(reply));
    });
}

// Sets the flag and wakes every stream, so that each pull handler sees it and ends its stream. The
// lock is released before HttpService::stop(), because the pull and closed handlers take the same
// mutex.
void PushGateway::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        for (auto &[id, device] : m_devices)
            if (device->waker)
                device->waker->wake();
    }
    HttpService::stop();
}

int PushGateway::send(const std::string &key, const std::string &target, const Json::Value &payload)
{
    const auto line = jsontext::write(payload) + "\n";
    // An empty target must be refused: it would equal the empty alias of every stream that has
    // been unbound.
    if (line.size() > kMaxPayloadBytes || target.empty())
        return -1;
    int delivered = 0;
    {
        std::lock_guard lock(m_mutex);
        for (auto &[id, device] : m_devices) {
            const bool match = (key == "alias" && device->alias == target)
                || (key == "tag" && device->tags.count(target) != 0) || (key == "token" && device->token == target);
            // A replaced stream stays in the map until its closed handler runs, so without the
            // ended test one device could be counted twice.
            if (!match || device->ended || device->lines.size() >= kMaxQueuedPushLines)
                continue;
            // A teacher who signed out since gets nothing more for their alias or tags.
            if (key != "token" && !followLocked(device->token, device->session, device->userId)) {
                // The stream stays open and can still be reached by token. With alias and tags
                // empty it no longer matches here, so later pushes skip the session check for it.
                device->alias.clear();
                device->tags.clear();
                continue;
            }
            queueLocked(*device, line);
            ++delivered;
        }
    }
    return delivered;
}

// Returns false once no session speaks for the user any more. Otherwise it may rewrite `session`,
// which refers to the binding's or the stream's own field, so callers should read the id after
// this call and not before.
bool PushGateway::followLocked(const std::string &token, std::string &session, std::int64_t userId)
{
    // A re-login behind the scenes renewed the session: the phone's pushes
    // pass to the new one, if it is the same user's.
    const auto speaking = m_state.sessions(Base::Main).speakingFor(session, userId);
    if (speaking.empty())
        return false;
    if (speaking == session)
        return true;
    // A copy is needed because the assignment below overwrites the very field that `session`
    // refers to, and the old id is still needed to find the other records.
    const auto old = session;
    session = speaking;
    if (const auto binding = m_bindings.find(token); binding != m_bindings.end() && binding->second.session == old)
        binding->second.session = speaking;
    // Streams of the same token move along if they held the same old id; those bound by another
    // session are left alone. Just a field changes, not the map, so send() can call this while it
    // walks m_devices.
    for (auto &[id, device] : m_devices) {
        if (device->token == token && device->session == old)
            device->session = speaking;
    }
    return true;
}

// For a parent at school 1 with a child in class 2 the result is "class2" and "school1". An
// unknown user gets an empty set, which allows no tags at all.
std::set<std::string> PushGateway::ownTags(std::int64_t userId)
{
    std::set<std::string> tags;
    auto &db = m_state.db();
    const auto user = db.queryOne("SELECT role, school_id FROM users WHERE id = ?", {userId});
    if (!user)
        return tags;
    // Without a positive school id there is no school tag, and the role 3 branch of the query
    // finds no classes either. UNION drops a class that is reached in two ways.
    const auto schoolId = user->integer("school_id");
    if (schoolId > 0)
        tags.insert("school" + std::to_string(schoolId));
    // A director listens to every class of the school, a teacher to the
    // classes taught, a parent to the children's classes.
    const auto classes = db.query("SELECT id FROM classes WHERE ?2 = 3 AND ?3 > 0 AND school_id = ?3 "
                                  "UNION SELECT class_id FROM class_teachers WHERE user_id = ?1 "
                                  "UNION SELECT s.class_id FROM students s JOIN parents p ON p.student_id = s.id "
                                  "WHERE p.user_id = ?1",
                                  {userId, user->integer("role"), schoolId});
    for (const auto &row : classes)
        tags.insert("class" + std::to_string(row.integer("id")));
    return tags;
}

// A request may carry several cookies of this name; the first with a live session wins. User 0
// stands for nobody.
std::pair<std::string, std::int64_t> PushGateway::signedInSession(const http::Request &request)
{
    // Only a live session (not one that idled out) speaks for its user.
    for (const auto &id : cookieValues(request.get_header_value("Cookie"), SchoolServer::kSessionCookie)) {
        if (const auto user = m_state.sessions(Base::Main).signedInUser(id))
            return {id, user};
    }
    return {{}, 0};
}

// The first test does not ask whether the session is still live, which lets a phone unbind itself
// after its sign-out. The second cannot match a signed-out caller, since bindings are stored just
// for users other than 0. It runs under m_mutex, so nothing called from here may lock it again.
bool PushGateway::mayChange(const http::Request &request, const Binding &binding)
{
    const auto cookies = cookieValues(request.get_header_value("Cookie"), SchoolServer::kSessionCookie);
    if (std::find(cookies.begin(), cookies.end(), binding.session) != cookies.end())
        return true; // the device that bound it, signed out or not
    return signedInSession(request).second == binding.userId;
}

// Streams of the token stay open and are told of their now empty alias and tags. Pass a string
// that lives outside m_bindings: a reference to the map's own key would dangle after the erase.
void PushGateway::unbindLocked(const std::string &token)
{
    m_bindings.erase(token);
    for (auto &[id, device] : m_devices) {
        if (device->token != token)
            continue;
        device->alias.clear();
        device->tags.clear();
        device->session.clear();
        queueLocked(*device, jsontext::write(describe(token, {}, {})) + "\n");
    }
}

// Binds, rebinds or unbinds a token, depending on who asks. Without a signed-in user it can just
// unbind. With one, alias and tags are checked against that user before the lock is taken, then
// the binding is replaced and open streams are updated in place.
void PushGateway::registerDevice(const http::Request &request, http::Response &response)
{
    const auto token = request.get_param_value("token");
    const auto alias = request.get_param_value("alias");
    const auto tags = parseTags(request.get_param_value("tags"));
    if (token.empty() || !validName(token) || !validName(alias) || !tags) {
        sendJson(response, R"({"error":"bad token, alias or tags"})", 400);
        return;
    }
    const auto [session, userId] = signedInSession(request);
    const bool named = !alias.empty() || !tags->empty();
    if (userId == 0) {
        if (named) {
            sendJson(response, R"({"error":"an alias or tags need the session of a signed-in user"})", 403);
            return;
        }
        // Unbinding after the sign-out: by the session that bound the token,
        // or by anyone once that session has signed out.
        std::lock_guard lock(m_mutex);
        const auto binding = m_bindings.find(token);
        if (binding != m_bindings.end()) {
            // While the binding's session lives, the caller must prove a right to the token.
            // followLocked() goes first, so mayChange() compares the cookie with the renewed
            // session id. Once the session is gone, the second test is skipped.
            if (followLocked(token, binding->second.session, binding->second.userId)
                && !mayChange(request, binding->second)) {
                sendJson(response, R"({"error":"the token is bound to another session"})", 403);
                return;
            }
            unbindLocked(token);
        }
        sendJson(response, R"({"ok":true,"updated":0})");
        return;
    }
    // User 7 may register "user7" or no alias at all.
    if (!alias.empty() && alias != "user" + std::to_string(userId)) {
        sendJson(response, R"({"error":"the alias is not the signed-in user's"})", 403);
        return;
    }
    // The database is read before m_mutex is taken, so pushes do not wait for the queries.
    const auto allowed = ownTags(userId);
    // std::includes needs both ranges sorted, which std::set provides. Someone allowed "class2"
    // and "school1" may ask for either, both or none, but not for "class3".
    if (!std::includes(allowed.begin(), allowed.end(), tags->begin(), tags->end())) {
        sendJson(response, R"({"error":"tags of a school or class that is not the user's"})", 403);
        return;
    }
    int updated = 0;
    {
        std::lock_guard lock(m_mutex);
        const auto existing = m_bindings.find(token);
        // A token still bound by another signed-in user stays theirs.
        if (existing != m_bindings.end() && existing->second.userId != userId
            && followLocked(token, existing->second.session, existing->second.userId)
            && !mayChange(request, existing->second)) {
            sendJson(response, R"({"error":"the token is bound to another user"})", 403);
            return;
        }
        // A fresh order number makes a token that registers again the newest, so the trimming
        // below never drops the one just stored.
        m_bindings[token] = Binding{session, userId, alias, *tags, m_nextOrder++};
        // Each user keeps the newest few tokens.
        std::vector<std::pair<std::uint64_t, std::string>> mine;
        // The keys are copied out first because unbindLocked() erases from m_bindings, which must
        // not happen while this loop walks it.
        for (const auto &[key, binding] : m_bindings) {
            if (binding.userId == userId)
                mine.emplace_back(binding.order, key);
        }
        std::sort(mine.begin(), mine.end());
        // Oldest first: with 17 tokens just index 0 is dropped, with 16 none. Adding on the left
        // avoids the unsigned wrap that size() - 16 would give for shorter lists.
        for (size_t i = 0; i + kMaxTokensPerUser < mine.size(); ++i)
            unbindLocked(mine[i].second);
        // Streams already open take the new binding without a reconnect. `updated` stays 0 when
        // the device has none.
        for (auto &[id, device] : m_devices) {
            if (device->token != token)
                continue;
            device->alias = alias;
            device->tags = *tags;
            device->session = session;
            device->userId = userId;
            queueLocked(*device, jsontext::write(describe(token, alias, *tags)) + "\n");
            ++updated;
        }
    }
    Json::Value reply(Json::objectValue);
    reply["ok"] = true;
    reply["updated"] = updated;
    sendJson(response, jsontext::write(reply));
}

// The badge lives on the open stream and not on the binding: with no stream there is nothing to
// set, and a new stream starts from 0. Text that is not a number also sets 0.
void PushGateway::setBadge(const http::Request &request, http::Response &response)
{
    const auto token = request.get_param_value("token");
    const auto badge = parseInteger(request.get_param_value("badge"));
    std::lock_guard lock(m_mutex);
    const auto binding = m_bindings.find(token);
    if (binding == m_bindings.end() || !mayChange(request, binding->second)) {
        sendJson(response, R"({"error":"the badge of a token needs the session that registered it"})", 403);
        return;
    }
    for (auto &[id, device] : m_devices) {
        if (device->token == token)
            device->badge = badge ? static_cast<int>(*badge) : 0;
    }
    sendJson(response, R"({"ok":true})");
}

void PushGateway::connect(const http::Request &request, http::Response &response)
{
    // Shared between m_devices and the pull handler, so the handler's device stays valid after its
    // map entry is erased.
    auto device = std::make_shared<Device>();
    device->token = request.get_param_value("token");
    device->alias = request.get_param_value("alias");
    device->address = request.remote_addr;
    const auto tags = parseTags(request.get_param_value("tags"));
    if (device->token.empty() || !validName(device->token) || !validName(device->alias) || !tags) {
        sendJson(response, R"({"error":"bad token, alias or tags"})", 400);
        return;
    }
    device->tags = *tags;
    std::uint64_t id = 0;
    {
        std::lock_guard lock(m_mutex);
        // Whoever opens a stream proves it with a token its signed-in session registered.
        const auto binding = m_bindings.find(device->token);
        // The alias must be exactly the registered one, while the tags may be a part of them: a
        // token bound to "class2" and "school1" may open a stream for "class2" alone.
        if (binding == m_bindings.end() || binding->second.alias != device->alias
            || !std::includes(binding->second.tags.begin(), binding->second.tags.end(), device->tags.begin(),
                              device->tags.end())) {
            sendJson(response, R"({"error":"register the token with a signed-in session first"})", 403);
            return;
        }
        if (!followLocked(device->token, binding->second.session, binding->second.userId)) {
            unbindLocked(device->token);
            sendJson(response, R"({"error":"the session that registered the token has signed out"})", 403);
            return;
        }
        // Copied after followLocked(), which may just have renewed the id in the binding.
        device->session = binding->second.session;
        device->userId = binding->second.userId;
        // Read under the lock that stop() holds while it sets the flag, so no stream can enter the
        // map after stop() has woken them all.
        if (m_stopping) {
            sendJson(response, R"({"error":"stopping"})", 503);
            return;
        }
        // One stream per device: a reconnect ends the stream it replaces.
        size_t ofUser = 0;
        size_t ofAddress = 0;
        // Ends the token's earlier stream and counts the others in one pass. The replaced stream
        // is left out of the count, so a user with 16 open streams can still reconnect one of
        // them.
        for (auto &[other, open] : m_devices) {
            if (open->ended)
                continue;
            if (open->token == device->token) {
                open->ended = true;
                if (open->waker)
                    open->waker->wake();
                continue;
            }
            ofUser += open->userId == device->userId ? 1 : 0;
            ofAddress += open->address == device->address ? 1 : 0;
        }
        if (ofUser >= kMaxStreamsPerUser || ofAddress >= kMaxStreamsPerAddress) {
            sendJson(response, R"({"error":"too many streams"})", 429);
            return;
        }
        id = m_nextId++;
        device->waker = std::make_shared<http::Waker>();
        // Queued before the device enters the map, so the registration line comes ahead of any
        // push.
        device->lines.push_back(jsontext::write(describe(device->token, device->alias, device->tags)) + "\n");
        m_devices.emplace(id, device);
    }
    // The stream is written by the engine as its reader takes it: no worker
    // waits on it.
    http::LineStream::Handlers handlers;
    // Takes the whole queue at once under the lock. Lines still queued when the stream is ended or
    // the service stops are not handed over. Both handlers capture `this`, so the gateway must
    // outlive its streams.
    handlers.pull = [this, device](std::deque<std::string> &lines, std::size_t &) {
        std::lock_guard lock(m_mutex);
        if (m_stopping || device->ended)
            return http::LineStream::Pull::End;
        lines.swap(device->lines);
        return http::LineStream::Pull::More;
    };
    // Erases by stream id and not by token, so the late close of a replaced stream leaves its
    // successor in place.
    handlers.closed = [this, id](std::size_t) {
        std::lock_guard lock(m_mutex);
        m_devices.erase(id);
    };
    response.set_line_stream(std::make_shared<http::LineStream>(std::move(handlers), device->waker, kPushKeepAliveSeconds),
                             0);
}

// Has no limit of its own: send() checks the queue length before calling, while registration lines
// get in even when the queue is full.
void PushGateway::queueLocked(Device &device, std::string line)
{
    device.lines.push_back(std::move(line));
    if (device.waker)
        device.waker->wake();
}
