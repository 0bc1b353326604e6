#pragma once

#include "EmulatorService.h"

#include <httplib.h>

#include <deque>
#include <memory>
#include <string>
#include <thread>

class ConnectionGuard;
class EmulatorState;

// An EmulatorService on cpp-httplib with body limits, timeouts and JSON error
// pages; subclasses add their routes in their constructors.
class HttpService : public EmulatorService
{
public:
    ~HttpService() override;
    [[nodiscard]] std::string name() const override { return m_name; }
    [[nodiscard]] int bind(int port) override;
    void start() override;
    void stop() override;

protected:
    HttpService(EmulatorState &state, std::string name, size_t maxBodyBytes, size_t threads = 8);

    // A request's head, before its body is read: true when `response` now
    // answers it, and its body is then never read.
    [[nodiscard]] virtual bool refuseBeforeBody(const httplib::Request &, httplib::Response &) { return false; }
    // The route reads this body in pieces, never whole into memory.
    [[nodiscard]] virtual bool readsBodyInPieces(const httplib::Request &) const { return false; }
    // The request is answered without its body being read (all of it): the
    // connection ends with the answer.
    void endAfterAnswer(const httplib::Request &request, httplib::Response &response);
    static void sendBusy(httplib::Response &response); // 503 with Retry-After

    [[nodiscard]] static bool isLoopback(const httplib::Request &request);
    static void sendJson(httplib::Response &response, const std::string &json, int httpStatus = 200);
    // One round of a line stream: the queued lines, or a lone newline that
    // keeps a quiet stream open. False once the peer has gone.
    [[nodiscard]] static bool writeLines(httplib::DataSink &sink, std::deque<std::string> &lines);

    EmulatorState &m_state;
    httplib::Server m_server;

private:
    std::string m_name;
    std::thread m_thread;
    std::unique_ptr<ConnectionGuard> m_guard;
};
