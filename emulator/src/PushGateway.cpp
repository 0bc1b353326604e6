#include "PushGateway.h"

#include "EmulatorState.h"
#include "Form.h"
#include "JsonText.h"
#include "SchoolServer.h"

#include <algorithm>

#include <chrono>

namespace {

constexpr size_t kMaxStreams = 64;
constexpr size_t kMaxPayloadBytes = 4096;
constexpr size_t kMaxQueuedLines = 256;
constexpr size_t kMaxBindings = 20000;
constexpr auto kKeepAlive = std::chrono::seconds(10);

bool validName(const std::string &text)
{
    return text.size() <= 64 && isValidUtf8(text) && text.find_first_of("\r\n,") == std::string::npos;
}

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
    value["tags"] = Json::Value(Json::arrayValue);
    for (const auto &tag : tags)
        value["tags"].append(tag);
    return value;
}

} // namespace

PushGateway::PushGateway(EmulatorState &state)
    : HttpService(state, "push", 64 * 1024, kMaxStreams + 8)
{
    m_server.Get("/push/connect", [this](const httplib::Request &request, httplib::Response &response) {
        connect(request, response);
    });
    m_server.Post("/push/register", [this](const httplib::Request &request, httplib::Response &response) {
        registerDevice(request, response);
    });
    m_server.Post("/push/badge", [this](const httplib::Request &request, httplib::Response &response) {
        const auto token = request.get_param_value("token");
        const auto badge = parseInteger(request.get_param_value("badge"));
        std::lock_guard lock(m_mutex);
        for (auto &[id, device] : m_devices) {
            if (device->token == token)
                device->badge = badge ? static_cast<int>(*badge) : 0;
        }
        sendJson(response, R"({"ok":true})");
    });
    m_server.Post("/push/send", [this](const httplib::Request &request, httplib::Response &response) {
        if (!isLoopback(request)) {
            sendJson(response, R"({"error":"loopback only"})", 403);
            return;
        }
        const auto body = jsontext::parse(request.body);
        if (!body || !body->isObject() || !(*body)["payload"].isObject()) {
            sendJson(response, R"({"error":"expected {\"alias\"|\"tag\"|\"token\": …, \"payload\": {…}}"})", 400);
            return;
        }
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

void PushGateway::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    HttpService::stop();
}

int PushGateway::send(const std::string &key, const std::string &target, const Json::Value &payload)
{
    const auto line = jsontext::write(payload) + "\n";
    if (line.size() > kMaxPayloadBytes || target.empty())
        return -1;
    int delivered = 0;
    {
        std::lock_guard lock(m_mutex);
        for (auto &[id, device] : m_devices) {
            const bool match = (key == "alias" && device->alias == target)
                || (key == "tag" && device->tags.count(target) != 0) || (key == "token" && device->token == target);
            if (!match || device->lines.size() >= kMaxQueuedLines)
                continue;
            // A teacher who signed out since gets nothing more for their alias or tags.
            if (key != "token" && !stillSignedIn(device->session, device->userId)) {
                device->alias.clear();
                device->tags.clear();
                continue;
            }
            device->lines.push_back(line);
            ++delivered;
        }
    }
    m_wake.notify_all();
    return delivered;
}

bool PushGateway::stillSignedIn(const std::string &session, std::int64_t userId)
{
    return userId != 0 && m_state.sessions(Base::Main).signedInUser(session, true) == userId;
}

void PushGateway::registerDevice(const httplib::Request &request, httplib::Response &response)
{
    const auto token = request.get_param_value("token");
    const auto alias = request.get_param_value("alias");
    const auto tags = parseTags(request.get_param_value("tags"));
    if (token.empty() || !validName(token) || !validName(alias) || !tags) {
        sendJson(response, R"({"error":"bad token, alias or tags"})", 400);
        return;
    }
    Binding binding{{}, 0, alias, *tags};
    const bool named = !alias.empty() || !tags->empty();
    if (named) {
        // Only a live session (not one that idled out) may name who the device belongs to.
        for (const auto &id : cookieValues(request.get_header_value("Cookie"), SchoolServer::kSessionCookie)) {
            if (const auto user = m_state.sessions(Base::Main).signedInUser(id)) {
                binding.session = id;
                binding.userId = user;
                break;
            }
        }
        if (binding.userId == 0) {
            sendJson(response, R"({"error":"an alias or tags need the session of a signed-in user"})", 403);
            return;
        }
        if (!alias.empty() && alias != "user" + std::to_string(binding.userId)) {
            sendJson(response, R"({"error":"the alias is not the signed-in user's"})", 403);
            return;
        }
    }
    int updated = 0;
    {
        std::lock_guard lock(m_mutex);
        if (named) {
            if (m_bindings.size() >= kMaxBindings && m_bindings.count(token) == 0) {
                std::erase_if(m_bindings, [this](const auto &entry) {
                    return !stillSignedIn(entry.second.session, entry.second.userId);
                });
            }
            if (m_bindings.size() >= kMaxBindings && m_bindings.count(token) == 0) {
                sendJson(response, R"({"error":"too many devices"})", 503);
                return;
            }
            m_bindings[token] = binding;
        } else {
            m_bindings.erase(token);
        }
        for (auto &[id, device] : m_devices) {
            if (device->token != token)
                continue;
            device->alias = alias;
            device->tags = *tags;
            device->session = binding.session;
            device->userId = binding.userId;
            device->lines.push_back(jsontext::write(describe(token, alias, *tags)) + "\n");
            ++updated;
        }
    }
    m_wake.notify_all();
    Json::Value reply(Json::objectValue);
    reply["ok"] = true;
    reply["updated"] = updated;
    sendJson(response, jsontext::write(reply));
}

void PushGateway::connect(const httplib::Request &request, httplib::Response &response)
{
    auto device = std::make_shared<Device>();
    device->token = request.get_param_value("token");
    device->alias = request.get_param_value("alias");
    const auto tags = parseTags(request.get_param_value("tags"));
    if (device->token.empty() || !validName(device->token) || !validName(device->alias) || !tags) {
        sendJson(response, R"({"error":"bad token, alias or tags"})", 400);
        return;
    }
    device->tags = *tags;
    std::uint64_t id = 0;
    {
        std::lock_guard lock(m_mutex);
        if (!device->alias.empty() || !device->tags.empty()) {
            // Whoever names an alias or tags proves it with a token its session registered.
            const auto binding = m_bindings.find(device->token);
            if (binding == m_bindings.end() || binding->second.alias != device->alias
                || !std::includes(binding->second.tags.begin(), binding->second.tags.end(), device->tags.begin(),
                                  device->tags.end())) {
                sendJson(response, R"({"error":"register the token with a signed-in session first"})", 403);
                return;
            }
            if (!stillSignedIn(binding->second.session, binding->second.userId)) {
                m_bindings.erase(binding);
                sendJson(response, R"({"error":"the session that registered the token has signed out"})", 403);
                return;
            }
            device->session = binding->second.session;
            device->userId = binding->second.userId;
        }
        if (m_devices.size() >= kMaxStreams || m_stopping) {
            sendJson(response, R"({"error":"too many connections"})", 503);
            return;
        }
        id = m_nextId++;
        device->lines.push_back(jsontext::write(describe(device->token, device->alias, device->tags)) + "\n");
        m_devices.emplace(id, device);
    }
    response.set_header("Cache-Control", "no-cache");
    response.set_chunked_content_provider(
        "application/x-ndjson",
        [this, device](size_t, httplib::DataSink &sink) {
            std::deque<std::string> lines;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait_for(lock, kKeepAlive, [&] { return m_stopping || !device->lines.empty(); });
                if (m_stopping)
                    return false;
                lines.swap(device->lines);
            }
            if (lines.empty())
                lines.push_back("\n");
            for (const auto &line : lines) {
                if (!sink.write(line.data(), line.size()))
                    return false;
            }
            return true;
        },
        [this, id](bool) {
            std::lock_guard lock(m_mutex);
            m_devices.erase(id);
        });
}
