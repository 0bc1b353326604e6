/*
 * Puts the HTTP engine behind the EmulatorService calls and gives subclasses shared helpers for
 * replies. Every request head goes through refuseBeforeBody before its body is read.
 */
#include "HttpService.h"

#include "EmulatorState.h"

HttpService::HttpService(EmulatorState &state, std::string name, size_t maxBodyBytes, size_t workers)
    : m_state(state)
    , m_server(http::Limits{.maxBodyBytes = maxBodyBytes, .workers = workers})
    , m_name(std::move(name))
{
    // The virtual call is made per request, so a subclass's override applies once its object is
    // built; start() belongs after construction.
    m_server.setHeadCheck([this](const http::Request &request, http::Response &response) {
        return refuseBeforeBody(request, response);
    });
}

HttpService::~HttpService()
{
    stop();
}

int HttpService::bind(int port)
{
    return m_server.bind(port);
}

void HttpService::start()
{
    (void)m_server.start();
}

void HttpService::stop()
{
    m_server.stop();
}

bool HttpService::isLoopback(const http::Request &request)
{
    return request.remote_addr == "127.0.0.1" || request.remote_addr == "::1"
        || request.remote_addr == "::ffff:127.0.0.1";
}

void HttpService::endAfterAnswer(http::Response &response)
{
    // Unread body bytes would otherwise be taken for the next request on a kept connection.
    response.set_header("Connection", "close");
}

void HttpService::sendBusy(http::Response &response)
{
    response.set_header("Retry-After", std::to_string(http::Engine::kRetryAfterSeconds));
    sendJson(response, R"({"status":-1,"error":"server busy"})", 503);
}

void HttpService::sendJson(http::Response &response, const std::string &json, int httpStatus)
{
    response.status = httpStatus;
    response.set_content(json, "application/json;charset=UTF-8");
}
