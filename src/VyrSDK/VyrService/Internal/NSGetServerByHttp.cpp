#include "VyrSDK/VyrService/Internal/NSGetServerByHttp.h"

#include "VyrSDK/VyrService/Internal/CTcpClient.h"
#include "VyrSDK/VyrService/Internal/CVyrCallBackManager.h"
#include "VyrSDK/VyrService/Internal/CVyrPlayManager.h"
#include "VyrSDK/VyrService/Internal/Global.h"
#include "VyrSDK/VyrService/Internal/VyrJson.h"
#include "VyrSDK/VyrService/Internal/VyrRuntime.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kMaxResponse = 65536;
constexpr int kTimeoutSeconds = 10;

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

bool isHostText(const std::string &host)
{
    if (host.empty() || host.size() > 253 || host.front() == '-' || host.front() == '.')
        return false;
    for (unsigned char c : host)
        if (!(std::isalnum(c) || c == '.' || c == '-' || c == ':'))
            return false;
    return true;
}

// Status code and body of an HTTP/1.x response read to the end; false when
// the text is not a response.
bool parseResponse(const std::string &response, int &status, std::string &body)
{
    const size_t headerEnd = response.find("\r\n\r\n");
    if (headerEnd == std::string::npos || response.compare(0, 7, "HTTP/1.") != 0)
        return false;
    const size_t space = response.find(' ');
    if (space == std::string::npos || space > headerEnd)
        return false;
    status = std::atoi(response.c_str() + space + 1);
    std::string headers = response.substr(0, headerEnd);
    for (auto &c : headers)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (headers.find("transfer-encoding: chunked") != std::string::npos)
        return false;
    body = response.substr(headerEnd + 4);
    const size_t lengthAt = headers.find("content-length:");
    if (lengthAt != std::string::npos) {
        const long long length = std::atoll(headers.c_str() + lengthAt + 15);
        if (length < 0 || size_t(length) > body.size())
            return false;
        body.resize(size_t(length));
    }
    return true;
}

} // namespace

NSGetServerByHttp::NSGetServerByHttp() : m_thread([this] { Worker(); }) {}

NSGetServerByHttp::~NSGetServerByHttp()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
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
    long long number = -1;
    if (p.isInt64()) { // an unsigned value beyond int64 would make jsoncpp throw
        number = p.asInt64();
    } else if (p.isString()) {
        const std::string text = p.asString();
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
        Run(job);
    }
}

void NSGetServerByHttp::Run(const Job &job)
{
    const std::string path = "/MasterController/LogicalServices_" + percentEncode(job.user);
    VyrLog("StartGetServerInfo ::http://%s:%d/MasterController/LogicalServices_<user>", job.host.c_str(), job.port);
    std::string response;
    bool ok = false;
    CTcpClient http;
    if (http.Open(job.host, job.port, kTimeoutSeconds)) {
        const std::string request = "GET " + path + " HTTP/1.1\r\nHost: " + job.host + ":" + std::to_string(job.port)
            + "\r\nAccept: application/json\r\nCache-Control: no-cache\r\nPragma: no-cache\r\nConnection: close\r\n\r\n";
        if (http.Send(request.data(), int(request.size()), nullptr, 0, kTimeoutSeconds) == int(request.size())) {
            char chunk[4096];
            int got = 0;
            while (response.size() < kMaxResponse && (got = http.Receive(chunk, sizeof chunk, kTimeoutSeconds)) > 0)
                response.append(chunk, size_t(got));
            ok = !response.empty() && response.size() <= kMaxResponse;
        }
        http.Close();
    }
    int status = 0;
    std::string body;
    std::string ip;
    std::string port;
    // A status outside 2xx or an answer that does not name a usable server
    // is a failed discovery: the login hash is never sent to it.
    if (!ok || !parseResponse(response, status, body) || status < 200 || status > 299
        || !GetServerDataFromHttp(body, ip, port)) {
        if (job.callback)
            job.callback->OnResult(-2);
        return;
    }
    VyrLog("ip %s:%s", ip.c_str(), port.c_str());
    {
        auto &global = Global::Instance();
        auto lock = global.Lock();
        global.m_strServerIp = ip;
        global.m_strServerPort = port;
    }
    CVyrPlayManager::Instance().StartLogin(job.callback);
}
