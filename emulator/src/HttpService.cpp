#include "HttpService.h"

#include "EmulatorState.h"

#include <cstdio>

HttpService::HttpService(EmulatorState &state, std::string name, size_t maxBodyBytes, size_t threads)
    : m_state(state)
    , m_name(std::move(name))
{
    m_server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    m_server.set_payload_max_length(maxBodyBytes);
    m_server.set_read_timeout(10, 0);
    m_server.set_write_timeout(10, 0);
    m_server.set_keep_alive_max_count(1000);
    // Short: a stop waits for idle kept-alive connections to time out, and
    // clients open a new connection at no visible cost.
    m_server.set_keep_alive_timeout(1);
    m_server.set_tcp_nodelay(true);
    m_server.set_exception_handler([](const httplib::Request &, httplib::Response &response, std::exception_ptr) {
        sendJson(response, R"({"status":-1,"error":"internal error"})", 500);
    });
    m_server.set_error_handler([](const httplib::Request &, httplib::Response &response) {
        if (!response.body.empty())
            return;
        const std::string text = response.status == 413 ? "body too large"
                                 : response.status == 404 ? "not found"
                                                          : "bad request";
        response.set_content(R"({"status":-1,"error":")" + text + "\"}", "application/json;charset=UTF-8");
    });
}

HttpService::~HttpService()
{
    stop();
}

int HttpService::bind(int port)
{
    if (port == 0)
        return m_server.bind_to_any_port("127.0.0.1");
    return m_server.bind_to_port("127.0.0.1", port) ? port : -1;
}

void HttpService::start()
{
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
}

void HttpService::stop()
{
    m_server.stop();
    if (m_thread.joinable())
        m_thread.join();
}

bool HttpService::isLoopback(const httplib::Request &request)
{
    return request.remote_addr == "127.0.0.1" || request.remote_addr == "::1"
        || request.remote_addr == "::ffff:127.0.0.1";
}

void HttpService::sendJson(httplib::Response &response, const std::string &json, int httpStatus)
{
    response.status = httpStatus;
    response.set_content(json, "application/json;charset=UTF-8");
}
