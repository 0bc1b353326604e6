#pragma once

#include "support/LocalHttpServer.h"

#include <httplib.h>

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// A loopback HTTP server that answers each path with a scripted reply, for
// reply shapes the emulator never sends (HTML error pages, bodies that are
// not JSON, a refusing image server). Records every request it receives.
class ScriptedServer final
{
public:
    struct Reply
    {
        int status = 200;
        std::string body;
        std::string contentType = "application/json";
    };
    struct Request
    {
        std::string path;
        std::string body;
        std::string contentType;
        std::map<std::string, std::string> form;
        std::map<std::string, httplib::MultipartFormData> parts; // multipart bodies, by part name
    };
    using Script = std::function<Reply(const Request &request, int count)>;

    ScriptedServer()
    {
        m_http.server().Post(R"(/.*)", [this](const httplib::Request &request, httplib::Response &response) {
            Request seen{request.path, request.body, request.get_header_value("Content-Type"), {}, {}};
            for (const auto &[key, value] : request.params)
                seen.form[key] = value;
            for (const auto &[name, part] : request.files)
                seen.parts[name] = part;
            Script script;
            int count = 0;
            {
                std::lock_guard lock(m_mutex);
                m_requests.push_back(seen);
                count = ++m_counts[request.path];
                const auto found = m_scripts.find(request.path);
                if (found != m_scripts.end())
                    script = found->second;
            }
            const auto reply = script ? script(seen, count) : Reply{404, "not found", "text/plain"};
            response.status = reply.status;
            response.set_content(reply.body, reply.contentType.c_str());
        });
        // The tests cannot go on without it: a failed start shows as refused requests.
        (void)m_http.start();
    }

    void on(const std::string &path, Script script)
    {
        std::lock_guard lock(m_mutex);
        m_scripts[path] = std::move(script);
    }

    void reply(const std::string &path, Reply reply)
    {
        on(path, [reply](const Request &, int) { return reply; });
    }

    [[nodiscard]] int count(const std::string &path) const
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_counts.find(path);
        return found == m_counts.end() ? 0 : found->second;
    }

    [[nodiscard]] std::vector<Request> requests() const
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

    [[nodiscard]] QString base(const QString &path = {}) const
    {
        return m_http.url(path).toString();
    }

private:
    mutable std::mutex m_mutex;
    std::map<std::string, Script> m_scripts;
    std::map<std::string, int> m_counts;
    std::vector<Request> m_requests;
    // Last, so its threads stop before the state they use goes away.
    LocalHttpServer m_http;
};
