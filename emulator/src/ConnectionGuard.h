#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>

// The connections of one server, as its listening socket accepts them.
// cpp-httplib gives a connection a worker until the client has sent its
// request, however slowly it trickles in, so the guard keeps slow clients
// from holding every worker:
// - a request's body must keep a minimum rate once a grace period is over,
//   and arrive within a deadline its length sets; a body behind is shut down;
// - when no worker is free, the connection idle longest between two requests
//   (or before its first) is shut down, or else the slowest body;
// - each client address gets a share of the connections. Past it, a new
//   connection takes the place of the address's connection idle longest or
//   sending its body slowest; when every one of them is busy with a complete
//   request, the new one is answered 503 with a retry time (a few at a time;
//   beyond those it is closed).
// The guard sees each accepted connection through the process's accept(),
// which it wraps for the listening ports it watches.
class ConnectionGuard final
{
public:
    // `maxBodyBytes` bounds a body whose length its head does not give.
    ConnectionGuard(size_t perAddress, std::uint64_t maxBodyBytes);
    ~ConnectionGuard();
    ConnectionGuard(const ConnectionGuard &) = delete;
    ConnectionGuard &operator=(const ConnectionGuard &) = delete;

    static constexpr std::chrono::seconds kBodyGrace{5};
    static constexpr std::uint64_t kMinBodyBytesPerSecond = 1024;
    static constexpr size_t kMaxRefusingPerAddress = 32;
    static constexpr int kRetryAfterSeconds = 2;

    // Guards what the listener bound to `port` (loopback) accepts.
    void watch(int port);

    // On the listening thread, right after an accept: the connection this
    // guard just admitted there (0 for none); the worker reports on it.
    [[nodiscard]] std::uint64_t takeAdmitted();
    void started(std::uint64_t id);
    void finished(std::uint64_t id);
    // A request of the connection from `address`:`port` has its head
    // (`headBytes` long, as sent) and is being served; its body is
    // `bodyBytes` long, or -1 when the head does not say (chunked). False
    // when the connection came past its address's share and the request is
    // to be answered 503 (the connection ends with that answer).
    [[nodiscard]] bool requestBegins(const std::string &address, int port, std::uint64_t headBytes,
                                     std::int64_t bodyBytes);
    void requestEnds(const std::string &address, int port);
    // Every worker is taken: shuts down the idlest connection between
    // requests, or else the one sending its body slowest; false when none is.
    bool dropIdlest();

    // From the wrapped accept(): false when the connection is to be closed.
    [[nodiscard]] bool admit(int fd);

private:
    struct Connection
    {
        int fd = -1;
        std::string address;
        int port = 0;
        bool running = false;   // a worker serves it
        bool inRequest = false;
        bool counted = true;    // within its address's share
        bool refused = false;   // past the share: its request gets a 503
        bool inBody = false;    // its request's body is still arriving
        bool tracked = true;    // its bytes are accounted (no chunked body yet)
        std::uint64_t consumed = 0;  // bytes of its requests so far
        std::uint64_t bodyStart = 0; // where the current body begins
        std::chrono::steady_clock::time_point idleSince;
        std::chrono::steady_clock::time_point bodySince;
        std::chrono::steady_clock::time_point bodyDeadline;
    };
    using Clock = std::chrono::steady_clock;

    Connection *findLocked(const std::string &address, int port);
    [[nodiscard]] bool bodyArrivingLocked(Connection &connection);
    [[nodiscard]] double bodyRateLocked(const Connection &connection, Clock::time_point now);
    Connection *slowestBodyLocked(const std::string *address, Clock::duration minimumAge);
    void shedLocked(Connection &connection);
    void watchBodies();

    enum class Share { Counted, Refused, Any };
    Connection *idlestLocked(const std::string *address, Share share);

    const size_t m_perAddress;
    const std::uint64_t m_maxBodyBytes;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::map<std::uint64_t, Connection> m_connections;
    std::map<std::string, size_t> m_perAddressCount;
    std::map<std::string, size_t> m_refusingCount;
    std::uint64_t m_nextId = 1;
    int m_port = 0;
    std::thread m_bodyWatch;
};
