/*
 * Binds one UDP socket to a literal address and reads single datagrams from it with a time limit.
 * Open fills in the members only after the bind has worked, so a failed Open leaves the object
 * closed; Receive then works on that descriptor, and Close marks the object closed again. No lock
 * is taken here, so the caller has to keep calls on one object from overlapping.
 */
#include "VyrSDK/VyrService/Internal/CUdpSocket.h"

#include "VyrSDK/VyrService/Internal/VyrRuntime.h"

#include <arpa/inet.h>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

CUdpSocket::~CUdpSocket()
{
    Close();
}

bool CUdpSocket::Open(const std::string &host, int port)
{
    // Drops an earlier socket first, so reopening leaks no descriptor and a failure below leaves
    // the object closed.
    Close();
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    // Numeric host and port only: a host name fails here instead of starting a DNS lookup.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
    addrinfo *result = nullptr;
    const std::string service = std::to_string(port < 0 ? 0 : port);
    if (getaddrinfo(host.c_str(), service.c_str(), &hints, &result) != 0 || !result)
        return false;
    const int fd = ::socket(result->ai_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::bind(fd, result->ai_addr, result->ai_addrlen) != 0) {
        if (fd >= 0)
            ::close(fd);
        freeaddrinfo(result);
        return false;
    }
    m_ipv4 = result->ai_family == AF_INET;
    freeaddrinfo(result);
    // Asks the socket itself for its port, since a bind to port 0 gets a number chosen by the
    // system.
    sockaddr_storage bound {};
    socklen_t size = sizeof bound;
    getsockname(fd, reinterpret_cast<sockaddr *>(&bound), &size);
    m_port = m_ipv4 ? ntohs(reinterpret_cast<sockaddr_in *>(&bound)->sin_port)
                    : ntohs(reinterpret_cast<sockaddr_in6 *>(&bound)->sin6_port);
    m_socket = fd;
    m_initialised = true;
    return true;
}

int CUdpSocket::Receive(void *buffer, int size, std::string *remoteAddress, uint32_t *remotePort, int timeoutSeconds)
{
    if (!buffer || size <= 0 || timeoutSeconds <= 0)
        return -2;
    if (!m_initialised) {
        VyrLog("Receive Failed ,Not Init.");
        return -1;
    }
    // Set on each call, because the time-out stays with the socket and the next caller may want
    // another one.
    timeval tv {};
    tv.tv_sec = timeoutSeconds;
    setsockopt(m_socket, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_storage from {};
    socklen_t fromSize = sizeof from;
    const ssize_t got = ::recvfrom(m_socket, buffer, size_t(size), 0, reinterpret_cast<sockaddr *>(&from), &fromSize);
    // 0 is an empty datagram, -1 a time-out or error; the sender outputs stay untouched in both
    // cases.
    if (got <= 0)
        return int(got);
    // Room for any IPv6 text (46 bytes), not just an IPv4 one.
    char text[INET6_ADDRSTRLEN] = {};
    uint32_t port = 0;
    if (from.ss_family == AF_INET) {
        const auto *a = reinterpret_cast<const sockaddr_in *>(&from);
        inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
        port = ntohs(a->sin_port);
    } else if (from.ss_family == AF_INET6) {
        const auto *a = reinterpret_cast<const sockaddr_in6 *>(&from);
        inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
        port = ntohs(a->sin6_port);
    }
    if (remoteAddress)
        *remoteAddress = text;
    if (remotePort)
        *remotePort = port;
    return int(got);
}

void CUdpSocket::Close()
{
    if (m_socket >= 0) {
        ::close(m_socket);
        VyrLog("Close UDp socket=%d ", m_socket);
    }
    // Also reset when no socket was open, so Close can be called repeatedly, as Open and the
    // destructor do.
    m_initialised = false;
    m_socket = -1;
    m_port = -1;
}
