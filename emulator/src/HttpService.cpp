#include "HttpService.h"

#include "ConnectionGuard.h"
#include "EmulatorState.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <vector>

#include <sys/socket.h>

namespace {

// The library serves one connection per worker for as long as the client
// keeps it alive or trickles a request in, so a fixed pool is starved by a
// few slow or busy clients. This pool starts a new worker whenever none is
// idle, up to a bound far above what the tests and the demo open.
class GrowingThreadPool final : public httplib::TaskQueue
{
public:
    GrowingThreadPool(size_t initial, size_t maximum, ConnectionGuard &guard)
        : m_maximum(std::max(initial, maximum))
        , m_guard(guard)
    {
        std::lock_guard lock(m_mutex);
        for (size_t i = 0; i < initial; ++i)
            startWorkerLocked();
    }

    ~GrowingThreadPool() override { shutdown(); }

    void enqueue(std::function<void()> job) override
    {
        // Each job serves the connection just accepted on this thread.
        if (const auto id = m_guard.takeAdmitted()) {
            job = [job = std::move(job), this, id] {
                m_guard.started(id);
                job();
                m_guard.finished(id);
            };
        }
        {
            std::lock_guard lock(m_mutex);
            m_jobs.push_back(std::move(job));
            if (m_idle < m_jobs.size() && m_workers.size() < m_maximum)
                startWorkerLocked();
            // Every worker is taken: the guard has the slowest client make room.
            tellWaitingLocked();
        }
        m_wake.notify_one();
    }

    void shutdown() override
    {
        std::vector<std::thread> workers;
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
            workers.swap(m_workers);
        }
        m_wake.notify_all();
        for (auto &worker : workers)
            worker.join();
    }

private:
    void tellWaitingLocked()
    {
        if (m_workers.size() < m_maximum)
            m_guard.setWaiting(0); // a worker is on its way for each job
        else
            m_guard.setWaiting(m_jobs.size() - std::min(m_jobs.size(), m_idle));
    }

    void startWorkerLocked()
    {
        m_workers.emplace_back([this] { run(); });
    }

    void run()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(m_mutex);
                ++m_idle;
                m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
                --m_idle;
                if (m_jobs.empty())
                    return; // stopping
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
                tellWaitingLocked();
            }
            job();
        }
    }

    const size_t m_maximum;
    ConnectionGuard &m_guard;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    std::vector<std::thread> m_workers;
    size_t m_idle = 0;
    bool m_stopping = false;
};

constexpr size_t kMaxWorkers = 512;
// One client address gets half the workers: a school's staff behind one
// address all get in, and the other half stays for everyone else.
constexpr size_t kMaxConnectionsPerAddress = kMaxWorkers / 2;

// The request's head as the client sent it, in bytes (the library adds the
// peer's address and port to the headers it parsed).
std::uint64_t headBytes(const httplib::Request &request)
{
    std::uint64_t bytes = request.method.size() + 1 + request.target.size() + 1 + request.version.size() + 2 + 2;
    for (const auto &[name, value] : request.headers) {
        if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT")
            continue;
        bytes += name.size() + 2 + value.size() + 2;
    }
    return bytes;
}

// The body's length as its head gives it; -1 when it does not (chunked).
std::int64_t bodyBytes(const httplib::Request &request)
{
    if (request.get_header_value("Transfer-Encoding").find("chunked") != std::string::npos)
        return -1;
    const auto length = request.get_header_value("Content-Length");
    if (length.empty() || length.find_first_not_of("0123456789") != std::string::npos || length.size() > 18)
        return 0;
    return std::stoll(length);
}

} // namespace

HttpService::HttpService(EmulatorState &state, std::string name, size_t maxBodyBytes, size_t threads)
    : m_state(state)
    , m_name(std::move(name))
    , m_guard(std::make_unique<ConnectionGuard>(kMaxConnectionsPerAddress, maxBodyBytes))
{
    m_server.new_task_queue = [threads, guard = m_guard.get()] {
        return new GrowingThreadPool(threads, kMaxWorkers, *guard);
    };
    // Called once the head is in and before the body is read: from here the
    // body's rate counts. A connection past its address's share is told to
    // come back (a client treats 503 as the server being busy). The body is
    // judged by its head: past the limit, refused by the service, or past
    // the memory for bodies, it is answered at once and never read.
    m_server.set_pre_routing_handler([this, maxBodyBytes](const httplib::Request &request,
                                                          httplib::Response &response) {
        const auto length = bodyBytes(request);
        if (!m_guard->requestBegins(request.remote_addr, request.remote_port, headBytes(request), length)) {
            response.set_header("Connection", "close");
            sendBusy(response);
            return httplib::Server::HandlerResponse::Handled;
        }
        const auto answered = [&] {
            if (length > 0 && static_cast<std::uint64_t>(length) > maxBodyBytes) {
                sendJson(response, R"({"status":-1,"error":"body too large"})", 413);
                return true;
            }
            if (refuseBeforeBody(request, response))
                return true;
            if (readsBodyInPieces(request)
                || m_guard->holdBody(request.remote_addr, request.remote_port,
                                     length < 0 ? maxBodyBytes : static_cast<std::uint64_t>(length)))
                return false;
            sendBusy(response);
            return true;
        };
        if (length == 0 || !answered())
            return httplib::Server::HandlerResponse::Unhandled;
        endAfterAnswer(request, response);
        return httplib::Server::HandlerResponse::Handled;
    });
    m_server.set_post_routing_handler([guard = m_guard.get()](const httplib::Request &request,
                                                              httplib::Response &) {
        guard->answerBegins(request.remote_addr, request.remote_port);
    });
    m_server.set_logger([guard = m_guard.get()](const httplib::Request &request, const httplib::Response &) {
        guard->requestEnds(request.remote_addr, request.remote_port);
    });
    m_server.set_payload_max_length(maxBodyBytes);
    // A client silent this long is dropped (slow uploads still trickle in).
    m_server.set_read_timeout(5, 0);
    m_server.set_write_timeout(10, 0);
    // A busy client hands its worker back now and then.
    m_server.set_keep_alive_max_count(100);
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
    int listener = -1;
    m_server.set_socket_options([&listener](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        listener = sock;
    });
    const int bound = port == 0 ? m_server.bind_to_any_port("127.0.0.1")
                                : (m_server.bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound > 0) {
        // The library listens with a queue of five: a burst of clients would
        // wait out the peer's retransmission of its connection request.
        if (listener >= 0)
            ::listen(listener, SOMAXCONN);
        m_guard->watch(bound);
    }
    return bound;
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

void HttpService::endAfterAnswer(const httplib::Request &request, httplib::Response &response)
{
    response.set_header("Connection", "close");
    m_guard->endAfterAnswer(request.remote_addr, request.remote_port);
}

void HttpService::sendBusy(httplib::Response &response)
{
    response.set_header("Retry-After", std::to_string(ConnectionGuard::kRetryAfterSeconds));
    sendJson(response, R"({"status":-1,"error":"server busy"})", 503);
}

void HttpService::sendJson(httplib::Response &response, const std::string &json, int httpStatus)
{
    response.status = httpStatus;
    response.set_content(json, "application/json;charset=UTF-8");
}

bool HttpService::writeLines(httplib::DataSink &sink, std::deque<std::string> &lines)
{
    if (lines.empty())
        lines.push_back("\n");
    for (const auto &line : lines) {
        if (!sink.write(line.data(), line.size()))
            return false;
    }
    return true;
}
