#pragma once

#include "EmulatorService.h"

#include "HttpEngine.h"

#include <string>

class EmulatorState;

// An EmulatorService on the emulator's HTTP engine with body limits and JSON
// error pages; subclasses add their routes in their constructors.
class HttpService : public EmulatorService
{
public:
    ~HttpService() override;
    [[nodiscard]] std::string name() const override { return m_name; }
    [[nodiscard]] int bind(int port) override;
    void start() override;
    void stop() override;

protected:
    HttpService(EmulatorState &state, std::string name, size_t maxBodyBytes, size_t workers = 4);

    // A request's head, before its body is read: true when `response` now
    // answers it, and its body is then never read.
    [[nodiscard]] virtual bool refuseBeforeBody(const http::Request &, http::Response &) { return false; }
    // The request is answered without its body being read (all of it): the
    // connection ends with the answer.
    static void endAfterAnswer(http::Response &response);
    static void sendBusy(http::Response &response); // 503 with Retry-After

    [[nodiscard]] static bool isLoopback(const http::Request &request);
    static void sendJson(http::Response &response, const std::string &json, int httpStatus = 200);

    EmulatorState &m_state;
    http::Engine m_server;

private:
    std::string m_name;
};
