#pragma once

#include "HttpService.h"

#include <json/value.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>

// The push service. "/push/register?token=&alias=&tags=a,b" binds a device
// token to the signed-in session whose cookie ("JSESSIONID" of the school
// server) comes with it: the alias is the session's own user ("user<id>"),
// the tags only those of the user's school and classes. Empty alias and tags
// from a signed-out or absent session unbind the token, which only the
// session that bound it (or one of its user's) may do. A device connects with
// GET "/push/connect?token=&alias=&tags=a,b" and keeps the reply open: one
// JSON object per line (first {"registered": true, …}, then each payload;
// empty lines keep the connection alive). A stream needs its token bound by a
// session that has not signed out, to that alias and those tags (or more).
// Open streams are limited per user and per address, bound tokens per user.
// "/push/badge" sets a token's badge for the session that bound it.
// "/push/send" (loopback only) takes {"alias"|"tag"|"token": …, "payload": {…}}
// and answers how many devices got it.
class PushGateway final : public HttpService
{
public:
    explicit PushGateway(EmulatorState &state);

    int send(const std::string &key, const std::string &target, const Json::Value &payload);
    void stop() override;

private:
    struct Device
    {
        std::string token;
        std::string alias;
        std::set<std::string> tags;
        std::deque<std::string> lines;
        int badge = 0;
        std::string session; // the session that bound the alias and tags
        std::int64_t userId = 0;
        std::string address; // the peer, for the limit per address
        bool ended = false;  // replaced by a newer stream of its token
        std::shared_ptr<http::Waker> waker; // of its open stream
    };

    // What a signed-in session registered for a token.
    struct Binding
    {
        std::string session;
        std::int64_t userId = 0;
        std::string alias;
        std::set<std::string> tags;
        std::uint64_t order = 0; // registration order, to drop a user's oldest
    };

    // Whether `session` (of the token's binding or stream) still speaks for
    // `userId`, passing it on to the session a re-login renewed it into.
    [[nodiscard]] bool followLocked(const std::string &token, std::string &session, std::int64_t userId);
    // The tags a user may listen to: "school<id>" of its school, "class<id>" of its classes.
    [[nodiscard]] std::set<std::string> ownTags(std::int64_t userId);
    // The cookie's signed-in session of the school server and its user, if any.
    [[nodiscard]] std::pair<std::string, std::int64_t> signedInSession(const http::Request &request);
    // The caller may act for the token: its cookie names the session that
    // bound it, or a live session of the same user.
    [[nodiscard]] bool mayChange(const http::Request &request, const Binding &binding);

    void connect(const http::Request &request, http::Response &response);
    void registerDevice(const http::Request &request, http::Response &response);
    void setBadge(const http::Request &request, http::Response &response);
    void unbindLocked(const std::string &token);
    // Queues a line for the device's stream and wakes it.
    static void queueLocked(Device &device, std::string line);

    std::mutex m_mutex;
    std::map<std::uint64_t, std::shared_ptr<Device>> m_devices;
    std::map<std::string, Binding> m_bindings; // by token
    std::uint64_t m_nextId = 1;
    std::uint64_t m_nextOrder = 1;
    bool m_stopping = false;
};
