#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The connections of one server, as its listening socket accepts them.
// cpp-httplib gives a connection a worker until the client has sent its
// request, however slowly it trickles in, so the guard keeps slow clients
// from holding every worker:
// - a request's body must keep a minimum rate once a grace period is over,
//   and arrive within a deadline its length sets; a body behind is shut down;
// - an answer must be read at a minimum rate whenever the server waits on
//   the reader; a reader behind is shut down;
// - when no worker is free, the connection idle longest between two requests
//   (or silent before its first) is shut down, or else the slowest body, or
//   else the slowest reader of an answer; a request that has arrived but is
//   not parsed yet is never idle;
// - bodies held whole in memory are capped across every server of the
//   process, and per client address within that;
// - each client address gets a share of the connections. Past it, a new
//   connection takes the place of the address's connection idle longest,
//   or sending its body or reading its answer slowest; when every one of
//   them is busy with a complete request, the new one is answered 503 with
//   a retry time (a few at a time; beyond those it is closed).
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
    // Judged over each stretch this long in which the server waits on the reader.
    static constexpr std::chrono::seconds kAnswerWindow{5};
    static constexpr std::uint64_t kMinAnswerBytesPerSecond = 1024;
    // A connection not in a request is idle while nothing new has come from
    // it; one with part of a request in counts as idle once it has sent
    // nothing more for this long.
    static constexpr std::chrono::milliseconds kQuietBeforeIdle{1000};
    static constexpr std::uint64_t kBodyMemoryBytes = 256ull << 20;
    static constexpr std::uint64_t kBodyMemoryPerAddressBytes = 64ull << 20;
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
    // The request's answer is about to be written: from here its reader's rate counts.
    void answerBegins(const std::string &address, int port);
    void requestEnds(const std::string &address, int port);
    // Reserves `bytes` of the memory for bodies for the request under way;
    // false when the cap (overall or the address's) would be passed. Given
    // back when the request ends.
    [[nodiscard]] bool holdBody(const std::string &address, int port, std::uint64_t bytes);
    // The request is answered without reading its body: once the answer is
    // written, the connection ends instead of reading the body as the next
    // request.
    void endAfterAnswer(const std::string &address, int port);
    // Every worker is taken: shuts down the idlest connection between
    // requests, or else the one sending its body slowest, or else the
    // slowest reader; false when none is.
    bool dropIdlest();
    // How many accepted connections wait for a worker; the guard makes room
    // for them as connections turn idle or slow.
    void setWaiting(size_t jobs);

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
        bool answering = false;      // its answer is being written
        bool endAfter = false;       // its body is not read: it ends with the answer
        bool readerBehind = false;   // the server waits on the reader since readerSince
        std::uint64_t ackedAtAnswer = 0;
        std::uint64_t ackedAtWait = 0;
        std::chrono::steady_clock::time_point answerSince;
        std::chrono::steady_clock::time_point readerSince;
        std::uint64_t heldBytes = 0; // of the memory for bodies
    };
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kWatchInterval{250};

    Connection *findLocked(const std::string &address, int port);
    [[nodiscard]] bool bodyArrivingLocked(Connection &connection);
    [[nodiscard]] double bodyRateLocked(const Connection &connection, Clock::time_point now);
    [[nodiscard]] bool isIdleLocked(const Connection &connection);
    // Up to `count` connections to shed, the first first; with `address`,
    // only its own (idle ones within its share).
    std::vector<Connection *> victimsLocked(const std::string *address, Clock::duration minimumAge, size_t count);
    void releaseBodyLocked(Connection &connection);
    void shedLocked(Connection &connection);
    void watchReadersLocked(Clock::time_point now);
    void makeRoomLocked();
    void watchBodies();

    Connection *refusedWaitingLocked(const std::string &address);

    const size_t m_perAddress;
    const std::uint64_t m_maxBodyBytes;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::map<std::uint64_t, Connection> m_connections;
    std::map<std::string, size_t> m_perAddressCount;
    std::map<std::string, size_t> m_refusingCount;
    std::uint64_t m_nextId = 1;
    std::atomic<size_t> m_waiting = 0;
    std::atomic<bool> m_roomWanted = false;
    int m_port = 0;
    std::thread m_bodyWatch;
};
