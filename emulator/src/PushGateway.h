#pragma once

#include "HttpService.h"

#include <json/value.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>

// The push service. "/push/register?token=&alias=&tags=a,b" binds a device
// token to the signed-in session whose cookie ("JSESSIONID" of the school
// server) comes with it: an alias or tags are taken only from the session's
// own user ("user<id>"); empty ones unbind the token. A device connects with
// GET "/push/connect?token=&alias=&tags=a,b" and keeps the reply open: one
// JSON object per line (first {"registered": true, …}, then each payload;
// empty lines keep the connection alive). A connection naming an alias or tags
// needs its token bound to them by a session that has not signed out (403
// otherwise); a bare token receives only what is sent to the token.
// "/push/badge" sets a token's badge. "/push/send" (loopback only)
// takes {"alias"|"tag"|"token": …, "payload": {…}} and answers how many
// devices got it.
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
    };

    // What a signed-in session registered for a token.
    struct Binding
    {
        std::string session;
        std::int64_t userId = 0;
        std::string alias;
        std::set<std::string> tags;
    };

    // The user of a binding's session while it has not signed out; 0 otherwise.
    [[nodiscard]] bool stillSignedIn(const std::string &session, std::int64_t userId);

    void connect(const httplib::Request &request, httplib::Response &response);
    void registerDevice(const httplib::Request &request, httplib::Response &response);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::map<std::uint64_t, std::shared_ptr<Device>> m_devices;
    std::map<std::string, Binding> m_bindings; // by token
    std::uint64_t m_nextId = 1;
    bool m_stopping = false;
};
