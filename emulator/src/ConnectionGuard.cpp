#include "ConnectionGuard.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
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

ConnectionGuard::ConnectionGuard(size_t perAddress)
    : m_perAddress(perAddress)
{
}

ConnectionGuard::~ConnectionGuard()
{
    std::lock_guard lock(registryMutex());
    if (m_port != 0 && registry()[m_port] == this)
        registry().erase(m_port);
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
    connection.idleSince = std::chrono::steady_clock::now();
    std::lock_guard lock(m_mutex);
    auto &count = m_perAddressCount[connection.address];
    if (count >= m_perAddress)
        return false;
    ++count;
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
        found->second.idleSince = std::chrono::steady_clock::now();
    }
}

void ConnectionGuard::finished(std::uint64_t id)
{
    std::lock_guard lock(m_mutex);
    const auto found = m_connections.find(id);
    if (found == m_connections.end())
        return;
    const auto count = m_perAddressCount.find(found->second.address);
    if (count != m_perAddressCount.end() && --count->second == 0)
        m_perAddressCount.erase(count);
    m_connections.erase(found);
}

void ConnectionGuard::requestBegins(const std::string &address, int port)
{
    std::lock_guard lock(m_mutex);
    for (auto &[id, connection] : m_connections) {
        if (connection.port == port && connection.address == address)
            connection.inRequest = true;
    }
}

void ConnectionGuard::requestEnds(const std::string &address, int port)
{
    std::lock_guard lock(m_mutex);
    for (auto &[id, connection] : m_connections) {
        if (connection.port == port && connection.address == address) {
            connection.inRequest = false;
            connection.idleSince = std::chrono::steady_clock::now();
        }
    }
}

bool ConnectionGuard::dropIdlest()
{
    std::lock_guard lock(m_mutex);
    Connection *idlest = nullptr;
    for (auto &[id, connection] : m_connections) {
        if (connection.running && !connection.inRequest && connection.fd >= 0
            && (!idlest || connection.idleSince < idlest->idleSince))
            idlest = &connection;
    }
    if (!idlest)
        return false;
    // Its worker still holds the socket (the connection is only forgotten
    // once the worker is done); the peer check makes sure it is that one.
    std::string address;
    int port = 0;
    if (peerOf(idlest->fd, address, port) && address == idlest->address && port == idlest->port)
        ::shutdown(idlest->fd, SHUT_RDWR);
    idlest->fd = -1; // dropped once is enough
    return true;
}
