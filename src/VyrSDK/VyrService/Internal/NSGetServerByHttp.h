#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

class CVyrCallBackManager;

// Server discovery: asks the discovery service which control server serves
// the user (HTTP GET "/MasterController/LogicalServices_<user>"), then starts
// the login. Requests run one after another on a worker thread of their own,
// so the caller (the app's main thread) never waits for the network.
class NSGetServerByHttp final
{
public:
    NSGetServerByHttp();
    ~NSGetServerByHttp();
    NSGetServerByHttp(const NSGetServerByHttp &) = delete;
    NSGetServerByHttp &operator=(const NSGetServerByHttp &) = delete;

    // Uses the discovery host, port and user name stored in Global.
    void StartGetServerInfo(const CVyrCallBackManager *callback);

    // "http://host:port/MasterController/LogicalServices_<user>", the user
    // name percent-encoded.
    [[nodiscard]] static std::string DiscoveryUrl(const std::string &host, int port, const std::string &user);
    // Checks a discovery answer: "ip" a host name or address literal, "port"
    // 1..65535. False leaves the outputs empty.
    [[nodiscard]] static bool GetServerDataFromHttp(const std::string &body, std::string &ip, std::string &port);

private:
    struct Job
    {
        std::string host;
        int port = 0;
        std::string user;
        const CVyrCallBackManager *callback = nullptr;
    };

    void Worker();
    void Run(const Job &job);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    bool m_quit = false;
    std::thread m_thread;
};
