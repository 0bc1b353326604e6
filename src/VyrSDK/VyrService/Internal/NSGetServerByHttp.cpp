/*
 * Looks up a user's control server over HTTP and, once a valid address is stored in Global, starts
 * the login. StartGetServerInfo() copies its inputs from Global into a job and wakes the worker,
 * which takes jobs in order and runs each through the request, the check of the answer and the
 * hand-over to CVyrPlayManager. m_mutex guards the job queue and the quit flag; Global has its own
 * lock.
 */
#include "VyrSDK/VyrService/Internal/NSGetServerByHttp.h"

#include "VyrSDK/VyrService/Internal/CVyrCallBackManager.h"
#include "VyrSDK/VyrService/Internal/CVyrPlayManager.h"
#include "VyrSDK/VyrService/Internal/Global.h"
#include "VyrSDK/VyrService/Internal/VyrHttpGet.h"
#include "VyrSDK/VyrService/Internal/VyrJson.h"
#include "VyrSDK/VyrService/Internal/VyrRuntime.h"


#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kMaxResponse = 65536;
constexpr int kTimeoutSeconds = 10;

// Works byte by byte, so a space becomes %20 and a multi-byte character becomes several escapes.
// The unsigned loop variable keeps std::isalnum within its valid range.
std::string percentEncode(const std::string &text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// Admits only letters, digits, dots, hyphens and colons, so a host cannot carry a slash, a space
// or a user part into a later request.
bool isHostText(const std::string &host)
{
    if (host.empty() || host.size() > 253 || host.front() == '-' || host.front() == '.')
        return false;
    for (unsigned char c : host)
        if (!(std::isalnum(c) || c == '.' || c == '-' || c == ':'))
            return false;
    return true;
}

} // namespace

// The worker starts here; m_thread is declared last, so the mutex, condition and queue it uses
// already exist.
NSGetServerByHttp::NSGetServerByHttp() : m_thread([this] { Worker(); }) {}

NSGetServerByHttp::~NSGetServerByHttp()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
        // Waiting jobs are dropped without a callback; a job already running is finished before
        // the join returns.
        m_jobs.clear();
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

std::string NSGetServerByHttp::DiscoveryUrl(const std::string &host, int port, const std::string &user)
{
    return "http://" + host + ":" + std::to_string(port) + "/MasterController/LogicalServices_" + percentEncode(user);
}

bool NSGetServerByHttp::GetServerDataFromHttp(const std::string &body, std::string &ip, std::string &port)
{
    ip.clear();
    port.clear();
    Json::Value root;
    if (!VyrParseJson(body, root) || !root.isObject())
        return false;
    const std::string host = VyrReadText(root, "ip");
    if (!isHostText(host) || !root.isMember("port"))
        return false;
    const Json::Value &p = root["port"];
    // Stays -1 for any other JSON type and so fails the range check below.
    long long number = -1;
    if (p.isInt64()) { // an unsigned value beyond int64 would make jsoncpp throw
        number = p.asInt64();
    } else if (p.isString()) {
        const std::string text = p.asString();
        // At most five digits, so the conversion cannot overflow. "00080" passes and is returned
        // as "80".
        if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
            return false;
        number = std::atoll(text.c_str());
    }
    if (number < 1 || number > 65535)
        return false;
    ip = host;
    port = std::to_string(number);
    return true;
}

void NSGetServerByHttp::StartGetServerInfo(const CVyrCallBackManager *callback)
{
    Job job;
    {
        // The job keeps its own copy, so later changes to Global do not affect a queued request.
        // The callback is only a pointer and must stay valid until the job ends.
        auto &global = Global::Instance();
        auto lock = global.Lock();
        job.host = global.m_strMasterHost;
        job.port = global.m_nMasterPort;
        job.user = global.m_strUserName;
    }
    job.callback = callback;
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void NSGetServerByHttp::Worker()
{
    while (true) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_quit || !m_jobs.empty(); });
            if (m_quit)
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        // Runs without m_mutex, so new requests can be queued during a slow lookup.
        Run(job);
    }
}

void NSGetServerByHttp::Run(const Job &job)
{
    const std::string path = "/MasterController/LogicalServices_" + percentEncode(job.user);
    VyrLog("StartGetServerInfo ::http://%s:%d/MasterController/LogicalServices_<user>", job.host.c_str(), job.port);
    // An answer beyond kMaxResponse fails the request.
    VyrHttpAnswer answer;
    const bool answered = VyrHttpGet(job.host, job.port, path,
                                     {{"Accept", "application/json"}, {"Cache-Control", "no-cache"}, {"Pragma", "no-cache"}},
                                     kMaxResponse, kTimeoutSeconds, answer);
    std::string ip;
    std::string port;
    // A status outside 2xx or an answer that does not name a usable server
    // is a failed discovery: the login hash is never sent to it.
    if (!answered || answer.status < 200 || answer.status > 299 || !GetServerDataFromHttp(answer.body, ip, port)) {
        if (job.callback)
            job.callback->OnResult(-2);
        return;
    }
    VyrLog("ip %s:%s", ip.c_str(), port.c_str());
    {
        // Both fields change under one lock, so a reader holding it never sees a new address with
        // an old port.
        auto &global = Global::Instance();
        auto lock = global.Lock();
        global.m_strServerIp = ip;
        global.m_strServerPort = port;
    }
    CVyrPlayManager::Instance().StartLogin(job.callback);
}
