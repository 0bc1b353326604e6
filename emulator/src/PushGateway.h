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

// The push service. A device connects with GET
// "/push/connect?token=&alias=&tags=a,b" and keeps the reply open: one JSON
// object per line (first {"registered": true, …}, then each payload; empty
// lines keep the connection alive). "/push/register" changes alias and tags
// of a token, "/push/badge" sets its badge. "/push/send" (loopback only)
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
    };

    void connect(const httplib::Request &request, httplib::Response &response);
    void registerDevice(const httplib::Request &request, httplib::Response &response);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::map<std::uint64_t, std::shared_ptr<Device>> m_devices;
    std::uint64_t m_nextId = 1;
    bool m_stopping = false;
};
