#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

// The connections of one server, as its listening socket accepts them.
// cpp-httplib gives a connection a worker until the client has sent its
// request, however slowly it trickles in, so the guard keeps slow clients
// from holding every worker: each client address gets a share of the
// connections (the accept of one more closes it at once), and when no
// worker is free, the connection idle longest between two requests (or
// before its first) is shut down. The guard sees each accepted connection
// through the process's accept(), which it wraps for the listening ports
// it watches.
class ConnectionGuard final
{
public:
    explicit ConnectionGuard(size_t perAddress);
    ~ConnectionGuard();
    ConnectionGuard(const ConnectionGuard &) = delete;
    ConnectionGuard &operator=(const ConnectionGuard &) = delete;

    // Guards what the listener bound to `port` (loopback) accepts.
    void watch(int port);

    // On the listening thread, right after an accept: the connection this
    // guard just admitted there (0 for none); the worker reports on it.
    [[nodiscard]] std::uint64_t takeAdmitted();
    void started(std::uint64_t id);
    void finished(std::uint64_t id);
    // A request of the connection from `address`:`port` is being served.
    void requestBegins(const std::string &address, int port);
    void requestEnds(const std::string &address, int port);
    // Every worker is taken: shuts down the idlest connection between
    // requests; false when none is.
    bool dropIdlest();

    // From the wrapped accept(): false when the peer's address has its share.
    [[nodiscard]] bool admit(int fd);

private:
    struct Connection
    {
        int fd = -1;
        std::string address;
        int port = 0;
        bool running = false; // a worker serves it
        bool inRequest = false;
        std::chrono::steady_clock::time_point idleSince;
    };

    const size_t m_perAddress;
    std::mutex m_mutex;
    std::map<std::uint64_t, Connection> m_connections;
    std::map<std::string, size_t> m_perAddressCount;
    std::uint64_t m_nextId = 1;
    int m_port = 0;
};
