#include "ConnectionGuard.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <linux/tcp.h>
#include <sys/ioctl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace {

std::mutex &registryMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Guards by the port of the listener they watch.
std::map<int, ConnectionGuard *> &registry()
{
    static std::map<int, ConnectionGuard *> guards;
    return guards;
}

// What the listening thread's last accept admitted, for its pool to pick up.
thread_local ConnectionGuard *t_admittedBy = nullptr;
thread_local std::uint64_t t_admitted = 0;

bool peerOf(int fd, std::string &address, int &port)
{
    sockaddr_storage storage {};
    socklen_t size = sizeof storage;
    if (::getpeername(fd, reinterpret_cast<sockaddr *>(&storage), &size) != 0)
        return false;
    char text[INET6_ADDRSTRLEN] = {};
    if (storage.ss_family == AF_INET) {
        const auto *in = reinterpret_cast<const sockaddr_in *>(&storage);
        ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
        port = ntohs(in->sin_port);
    } else if (storage.ss_family == AF_INET6) {
        const auto *in6 = reinterpret_cast<const sockaddr_in6 *>(&storage);
        ::inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
        port = ntohs(in6->sin6_port);
    } else {
        return false;
    }
    address = text;
    return true;
}

// Every byte the peer has sent on the connection so far, read or not.
std::uint64_t bytesReceived(int fd)
{
    tcp_info info {};
    socklen_t size = sizeof info;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0
        || size < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received)
        return 0;
    return info.tcpi_bytes_received;
}

struct TcpState
{
    std::uint64_t acked = 0;          // bytes of the answers the peer has taken in
    std::uint32_t quietMs = 0;        // since the peer last sent anything
};

TcpState tcpState(int fd)
{
    tcp_info info {};
    socklen_t size = sizeof info;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0)
        return {};
    TcpState state;
    if (size >= offsetof(tcp_info, tcpi_bytes_acked) + sizeof info.tcpi_bytes_acked)
        state.acked = info.tcpi_bytes_acked;
    state.quietMs = info.tcpi_last_data_recv;
    return state;
}

// Bytes written that the peer has not taken in yet.
int unsentBytes(int fd)
{
    int queued = 0;
    return ::ioctl(fd, SIOCOUTQ, &queued) == 0 ? queued : 0;
}

// The memory for bodies held whole, shared by every server of the process:
// one pool for the machine's sake, with a share for each address within it.
struct BodyMemory
{
    std::mutex mutex;
    std::uint64_t total = 0;
    std::map<std::string, std::uint64_t> perAddress;
};

BodyMemory &bodyMemory()
{
    static BodyMemory memory;
    return memory;
}

int localPort(int fd)
{
    sockaddr_storage storage {};
    socklen_t size = sizeof storage;
    if (::getsockname(fd, reinterpret_cast<sockaddr *>(&storage), &size) != 0)
        return 0;
    if (storage.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in *>(&storage)->sin_port);
    if (storage.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6 *>(&storage)->sin6_port);
    return 0;
}

} // namespace

// cpp-httplib accepts with the C library's accept() and hands the socket to a
// worker at once; this definition sees it first, for the watched listeners.
extern "C" int accept(int listener, sockaddr *__restrict address, socklen_t *__restrict length)
{
    while (true) {
        const int fd = ::accept4(listener, address, length, 0);
        if (fd < 0)
            return fd;
        ConnectionGuard *guard = nullptr;
        {
            std::lock_guard lock(registryMutex());
            if (!registry().empty()) {
                const auto found = registry().find(localPort(listener));
                guard = found == registry().end() ? nullptr : found->second;
            }
        }
        if (!guard || guard->admit(fd))
            return fd;
        ::close(fd); // the address has its share: the client sees the connection closed
    }
}

ConnectionGuard::ConnectionGuard(size_t perAddress, std::uint64_t maxBodyBytes)
    : m_perAddress(perAddress)
    , m_maxBodyBytes(maxBodyBytes)
    , m_bodyWatch([this] { watchBodies(); })
{
}

ConnectionGuard::~ConnectionGuard()
{
    {
        std::lock_guard lock(registryMutex());
        if (m_port != 0 && registry()[m_port] == this)
            registry().erase(m_port);
    }
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_bodyWatch.join();
}

void ConnectionGuard::watch(int port)
{
    std::lock_guard lock(registryMutex());
    m_port = port;
    registry()[port] = this;
}

bool ConnectionGuard::admit(int fd)
{
    Connection connection;
    connection.fd = fd;
    if (!peerOf(fd, connection.address, connection.port))
        return true;
    connection.idleSince = Clock::now();
    const auto &address = connection.address;
    std::lock_guard lock(m_mutex);
    if (m_perAddressCount[address] >= m_perAddress) {
        // Room for it: the address's connection idle longest, or sending its
        // body or reading its answer slowest; a request still arriving never
        // outranks a new one.
        if (const auto victims = victimsLocked(&address, std::chrono::seconds(1), 1); !victims.empty()) {
            shedLocked(*victims.front());
        } else {
            if (m_refusingCount[address] >= kMaxRefusingPerAddress) {
                auto *waiting = refusedWaitingLocked(address);
                if (!waiting)
                    return false;
                shedLocked(*waiting);
            }
            connection.counted = false;
            connection.refused = true;
            ++m_refusingCount[address];
        }
    }
    if (connection.counted)
        ++m_perAddressCount[address];
    const auto id = m_nextId++;
    m_connections.emplace(id, std::move(connection));
    t_admittedBy = this;
    t_admitted = id;
    return true;
}

std::uint64_t ConnectionGuard::takeAdmitted()
{
    if (t_admittedBy != this)
        return 0;
    t_admittedBy = nullptr;
    return std::exchange(t_admitted, 0);
}

void ConnectionGuard::started(std::uint64_t id)
{
    std::lock_guard lock(m_mutex);
    if (const auto found = m_connections.find(id); found != m_connections.end()) {
        found->second.running = true;
        found->second.idleSince = Clock::now();
    }
}

void ConnectionGuard::finished(std::uint64_t id)
{
    std::lock_guard lock(m_mutex);
    const auto found = m_connections.find(id);
    if (found == m_connections.end())
        return;
    found->second.fd = -1; // the worker has closed it
    releaseBodyLocked(found->second);
    shedLocked(found->second); // gives back its place in the counts
    m_connections.erase(found);
}

ConnectionGuard::Connection *ConnectionGuard::findLocked(const std::string &address, int port)
{
    for (auto &[id, connection] : m_connections) {
        if (connection.port == port && connection.address == address && connection.fd >= 0)
            return &connection;
    }
    return nullptr;
}

bool ConnectionGuard::requestBegins(const std::string &address, int port, std::uint64_t headBytes,
                                    std::int64_t bodyBytes)
{
    std::lock_guard lock(m_mutex);
    auto *connection = findLocked(address, port);
    if (!connection)
        return true;
    connection->inRequest = true;
    releaseBodyLocked(*connection);
    if (connection->refused)
        return false;
    const auto now = Clock::now();
    // The head has arrived whole by now: fewer bytes than counted means this
    // client writes its head otherwise than counted, and where its bodies
    // end is not known.
    if (connection->tracked && bytesReceived(connection->fd) < connection->consumed + headBytes)
        connection->tracked = false;
    if (bodyBytes == 0) {
        connection->consumed += headBytes;
        return true;
    }
    connection->inBody = true;
    connection->bodySince = now;
    if (bodyBytes < 0)
        connection->tracked = false; // where its next request begins is lost
    if (connection->tracked) {
        connection->bodyStart = connection->consumed + headBytes;
        connection->consumed = connection->bodyStart + static_cast<std::uint64_t>(bodyBytes);
    } else {
        connection->bodyStart = bytesReceived(connection->fd);
    }
    const auto length = bodyBytes < 0 ? m_maxBodyBytes : static_cast<std::uint64_t>(bodyBytes);
    connection->bodyDeadline = now + kBodyGrace + std::chrono::seconds(length / kMinBodyBytesPerSecond);
    return true;
}

void ConnectionGuard::answerBegins(const std::string &address, int port)
{
    std::lock_guard lock(m_mutex);
    auto *connection = findLocked(address, port);
    if (!connection)
        return;
    connection->inBody = false;
    connection->answering = true;
    connection->readerBehind = false;
    connection->answerSince = Clock::now();
    connection->ackedAtAnswer = tcpState(connection->fd).acked;
}

void ConnectionGuard::requestEnds(const std::string &address, int port)
{
    std::lock_guard lock(m_mutex);
    auto *connection = findLocked(address, port);
    if (!connection)
        return;
    connection->inRequest = false;
    connection->inBody = false;
    connection->answering = false;
    connection->idleSince = Clock::now();
    releaseBodyLocked(*connection);
    if (connection->endAfter && connection->fd >= 0) {
        // The answer goes out with the end of the stream after it. The
        // worker (this thread) still owns the descriptor: it reads an end
        // from /dev/null in its place instead of the unread body, and the
        // socket itself is closed here.
        ::shutdown(connection->fd, SHUT_WR);
        const int nothing = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        if (nothing >= 0) {
            ::dup2(nothing, connection->fd);
            ::close(nothing);
        }
        connection->fd = -1;
        shedLocked(*connection);
        return;
    }
    // Its 503 is written; what else it sends is not read.
    if (connection->refused)
        shedLocked(*connection);
}

bool ConnectionGuard::holdBody(const std::string &address, int port, std::uint64_t bytes)
{
    std::lock_guard lock(m_mutex);
    auto *connection = findLocked(address, port);
    auto &memory = bodyMemory();
    std::lock_guard memoryLock(memory.mutex);
    auto &ofAddress = memory.perAddress[address];
    if (memory.total + bytes > kBodyMemoryBytes || ofAddress + bytes > kBodyMemoryPerAddressBytes) {
        if (ofAddress == 0)
            memory.perAddress.erase(address);
        return false;
    }
    if (!connection) {
        // Not a connection of this guard's (a test's own listener): nothing to account.
        if (ofAddress == 0)
            memory.perAddress.erase(address);
        return true;
    }
    memory.total += bytes;
    ofAddress += bytes;
    connection->heldBytes += bytes;
    return true;
}

void ConnectionGuard::endAfterAnswer(const std::string &address, int port)
{
    std::lock_guard lock(m_mutex);
    if (auto *connection = findLocked(address, port))
        connection->endAfter = true;
}

void ConnectionGuard::releaseBodyLocked(Connection &connection)
{
    if (connection.heldBytes == 0)
        return;
    auto &memory = bodyMemory();
    std::lock_guard memoryLock(memory.mutex);
    memory.total -= std::min(memory.total, connection.heldBytes);
    if (const auto found = memory.perAddress.find(connection.address); found != memory.perAddress.end()) {
        found->second -= std::min(found->second, connection.heldBytes);
        if (found->second == 0)
            memory.perAddress.erase(found);
    }
    connection.heldBytes = 0;
}

bool ConnectionGuard::bodyArrivingLocked(Connection &connection)
{
    if (!connection.inBody || connection.fd < 0)
        return false;
    if (connection.tracked && bytesReceived(connection.fd) >= connection.consumed)
        connection.inBody = false;
    return connection.inBody;
}

double ConnectionGuard::bodyRateLocked(const Connection &connection, Clock::time_point now)
{
    const auto received = bytesReceived(connection.fd);
    const double got = received > connection.bodyStart ? double(received - connection.bodyStart) : 0.0;
    const double seconds = std::chrono::duration<double>(now - connection.bodySince).count();
    return got / std::max(seconds, 1.0);
}

ConnectionGuard::Connection *ConnectionGuard::refusedWaitingLocked(const std::string &address)
{
    // Past the share it gets a 503 at best: one that has not begun its
    // request yet gives way to a newer one, however recently it sent.
    Connection *oldest = nullptr;
    for (auto &[id, connection] : m_connections) {
        if (connection.address != address || !connection.refused || !connection.running || connection.inRequest
            || connection.fd < 0)
            continue;
        if (!oldest || connection.idleSince < oldest->idleSince)
            oldest = &connection;
    }
    return oldest;
}

bool ConnectionGuard::isIdleLocked(const Connection &connection)
{
    if (!connection.running || connection.inRequest || connection.fd < 0)
        return false;
    // Nothing new since its last request (or nothing yet): idle at once.
    if (connection.tracked && bytesReceived(connection.fd) == connection.consumed)
        return true;
    // Else a request may have arrived and be waiting to be parsed; only a
    // client silent for a while (a head stalled halfway, or none) is idle.
    return tcpState(connection.fd).quietMs >= kQuietBeforeIdle.count();
}

std::vector<ConnectionGuard::Connection *> ConnectionGuard::victimsLocked(const std::string *address,
                                                                         Clock::duration minimumAge, size_t count)
{
    // One pass over the connections: idle ones first (idle longest
    // first), then bodies (slowest first), then readers of answers the
    // server waits on (slowest first).
    struct Candidate
    {
        int rank;
        double order;
        Connection *connection;
        bool operator<(const Candidate &other) const
        {
            return rank != other.rank ? rank < other.rank : order < other.order;
        }
    };
    const auto now = Clock::now();
    std::vector<Candidate> candidates;
    for (auto &[id, connection] : m_connections) {
        if (connection.fd < 0 || (address && connection.address != *address))
            continue;
        if (isIdleLocked(connection)) {
            if (!address || connection.counted)
                candidates.push_back({0, -std::chrono::duration<double>(now - connection.idleSince).count(), &connection});
        } else if (bodyArrivingLocked(connection)) {
            if (now - connection.bodySince >= minimumAge)
                candidates.push_back({1, bodyRateLocked(connection, now), &connection});
        } else if (connection.answering && now - connection.answerSince >= minimumAge
                   && unsentBytes(connection.fd) > 0) {
            const auto acked = tcpState(connection.fd).acked;
            const double taken = double(acked - std::min(acked, connection.ackedAtAnswer));
            const double seconds = std::chrono::duration<double>(now - connection.answerSince).count();
            candidates.push_back({2, taken / std::max(seconds, 1.0), &connection});
        }
    }
    count = std::min(count, candidates.size());
    std::partial_sort(candidates.begin(), candidates.begin() + std::ptrdiff_t(count), candidates.end());
    std::vector<Connection *> victims;
    for (size_t i = 0; i < count; ++i)
        victims.push_back(candidates[i].connection);
    return victims;
}

void ConnectionGuard::shedLocked(Connection &connection)
{
    if (connection.fd >= 0 && connection.answering) {
        // What its reader has not taken is dropped, not sent after the end:
        // the close resets the connection.
        const linger now{1, 0};
        ::setsockopt(connection.fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
    }
    if (connection.fd >= 0) {
        // Its worker still holds the socket (the connection is only
        // forgotten once the worker is done); the peer check makes sure it
        // is that one.
        std::string address;
        int port = 0;
        if (peerOf(connection.fd, address, port) && address == connection.address && port == connection.port)
            ::shutdown(connection.fd, SHUT_RDWR);
        connection.fd = -1; // dropped once is enough
    }
    const auto release = [&connection](std::map<std::string, size_t> &counts) {
        const auto count = counts.find(connection.address);
        if (count != counts.end() && --count->second == 0)
            counts.erase(count);
    };
    if (std::exchange(connection.counted, false))
        release(m_perAddressCount);
    if (std::exchange(connection.refused, false))
        release(m_refusingCount);
}

bool ConnectionGuard::dropIdlest()
{
    std::lock_guard lock(m_mutex);
    const auto victims = victimsLocked(nullptr, Clock::duration::zero(), 1);
    for (auto *victim : victims)
        shedLocked(*victim);
    return !victims.empty();
}

void ConnectionGuard::watchReadersLocked(Clock::time_point now)
{
    for (auto &[id, connection] : m_connections) {
        if (!connection.answering || connection.fd < 0)
            continue;
        // Only while written bytes wait on the reader: a stream the server
        // has nothing for (a quiet push stream) is not behind.
        if (unsentBytes(connection.fd) <= 0) {
            connection.readerBehind = false;
            continue;
        }
        const auto acked = tcpState(connection.fd).acked;
        if (!connection.readerBehind) {
            connection.readerBehind = true;
            connection.readerSince = now;
            connection.ackedAtWait = acked;
            continue;
        }
        const auto waited = now - connection.readerSince;
        if (waited < kAnswerWindow)
            continue;
        const auto taken = acked - std::min(acked, connection.ackedAtWait);
        const auto seconds = std::chrono::duration<double>(waited).count();
        if (double(taken) < seconds * double(kMinAnswerBytesPerSecond)) {
            shedLocked(connection);
            continue;
        }
        connection.readerSince = now;
        connection.ackedAtWait = acked;
    }
}

void ConnectionGuard::setWaiting(size_t jobs)
{
    m_waiting = jobs;
    if (jobs > 0) {
        m_roomWanted = true;
        m_wake.notify_one();
    }
}

void ConnectionGuard::makeRoomLocked()
{
    // Connections already shut down free their workers any moment.
    size_t freeing = 0;
    for (const auto &[id, connection] : m_connections)
        freeing += connection.running && connection.fd < 0 ? 1 : 0;
    const size_t waiting = m_waiting;
    if (waiting > freeing) {
        for (auto *victim : victimsLocked(nullptr, Clock::duration::zero(), waiting - freeing))
            shedLocked(*victim);
    }
}

void ConnectionGuard::watchBodies()
{
    std::unique_lock lock(m_mutex);
    auto nextRound = Clock::now();
    while (!m_stopping) {
        // Woken early when connections wait for a worker.
        m_wake.wait_until(lock, nextRound, [this] { return m_stopping || m_roomWanted; });
        if (m_stopping)
            break;
        if (m_roomWanted.exchange(false))
            makeRoomLocked();
        const auto now = Clock::now();
        if (now < nextRound)
            continue;
        nextRound = now + kWatchInterval;
        for (auto &[id, connection] : m_connections) {
            if (!bodyArrivingLocked(connection))
                continue;
            const auto late = now - connection.bodySince - kBodyGrace;
            const auto lateSeconds = std::chrono::duration<double>(late).count();
            const auto received = bytesReceived(connection.fd);
            const auto got = received > connection.bodyStart ? received - connection.bodyStart : 0;
            // Where a body ends is not known, the rate of a whole one
            // waiting for its answer cannot be told from a stalled one.
            const bool behind = connection.tracked && lateSeconds > 0
                && double(got) < lateSeconds * double(kMinBodyBytesPerSecond);
            if (now > connection.bodyDeadline || behind)
                shedLocked(connection);
        }
        watchReadersLocked(now);
        makeRoomLocked();
    }
}
