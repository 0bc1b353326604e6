/*
 * Wraps one TCP socket that several threads may use while another opens or closes it. m_openMutex
 * serialises opening and closing; m_useMutex is held shared during socket calls and exclusively
 * while the descriptor is replaced or closed. Where both are needed, m_openMutex comes first. Each
 * successful open raises m_generation, which lets a reader detect that its connection was
 * replaced. Send and Receive use socket time-outs in seconds, while the By variants work against
 * an absolute deadline.
 */
#include "VyrSDK/VyrService/Internal/CTcpClient.h"

#include "VyrSDK/VyrService/Internal/VyrRuntime.h"
#include "VyrSDK/VyrService/Internal/VyrSDKSettings.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The setting applies to the whole process: a write to a closed peer then fails with an error
// instead of ending the program.
void ignoreBrokenPipe()
{
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    sigaction(SIGPIPE, &action, nullptr);
}

void setTimeout(int fd, int option, int seconds)
{
    timeval tv {};
    tv.tv_sec = seconds;
    setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv);
}

// A descriptor of 0 is never used: code elsewhere treats 0 as "no socket".
int makeSocket(int family)
{
    int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd == 0) {
        // The second socket is made while descriptor 0 is still held, so the system cannot hand
        // out 0 again.
        const int other = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
        ::close(fd);
        fd = other;
    }
    return fd;
}

// Milliseconds left until `deadline`, rounded up; 0 once it has passed.
int millisecondsLeft(CTcpClient::Deadline deadline)
{
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero())
        return 0;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    // Rounding up turns 0.4 ms into 1, so a deadline still ahead does not look expired. The cap of
    // one day, 86400000 ms, fits an int.
    return ms > 24 * 3600 * 1000 ? 24 * 3600 * 1000 : int(ms);
}

// poll() on one descriptor until `deadline`; 0 once it has passed.
int pollBy(int fd, short events, CTcpClient::Deadline deadline)
{
    pollfd p {fd, events, 0};
    const int left = millisecondsLeft(deadline);
    // An expired deadline gives 0, the same answer as a poll that timed out.
    return left > 0 ? ::poll(&p, 1, left) : 0;
}

bool connectWithin(int fd, const sockaddr *address, socklen_t length, CTcpClient::Deadline deadline)
{
    const int flags = fcntl(fd, F_GETFL, 0);
    // A blocking connect could outlast the deadline; in non-blocking mode the wait moves to
    // pollBy.
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    int rc = ::connect(fd, address, length);
    if (rc != 0 && errno == EINPROGRESS) {
        rc = pollBy(fd, POLLOUT, deadline);
        if (rc <= 0) {
            VyrLog("Connect Time Out");
            return false;
        }
        int error = 0;
        socklen_t size = sizeof error;
        // Writable only means that the attempt has ended; SO_ERROR tells whether it succeeded.
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
        if (error != 0) {
            VyrLog("Connect failed error=%d", error);
            return false;
        }
    } else if (rc != 0) {
        VyrLog("Connect failed error=%d", errno);
        return false;
    }
    // Blocking mode is restored because the time-outs set by Send and Receive have no effect on a
    // non-blocking socket.
    fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return true;
}

} // namespace

CTcpClient::~CTcpClient()
{
    Close();
}

std::string CTcpClient::Host() const
{
    std::lock_guard lock(m_openMutex);
    return m_host;
}

bool CTcpClient::ProbeAddressFamily(const std::string &host)
{
    const std::string configured = VyrGetSettings().probeHost;
    const std::string target = configured.empty() ? host : configured;
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *result = nullptr;
    // When there is no name or the lookup fails, the last known family stands. Otherwise the first
    // address found decides.
    if (target.empty() || getaddrinfo(target.c_str(), nullptr, &hints, &result) != 0 || !result)
        return m_ipv4;
    m_ipv4 = result->ai_family == AF_INET;
    freeaddrinfo(result);
    return m_ipv4;
}

bool CTcpClient::Open(const std::string &host, int port, int timeoutSeconds)
{
    if (timeoutSeconds <= 0)
        return false;
    return OpenBy(host, port, std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds));
}

bool CTcpClient::OpenBy(const std::string &host, int port, Deadline deadline)
{
    if (host.empty() || port <= 0 || port > 65535)
        return false;
    std::lock_guard lock(m_openMutex);
    // An open connection counts as success; host and port are not compared with the current ones.
    if (m_connected)
        return true;
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo *result = nullptr;
    const std::string service = std::to_string(port);
    if (getaddrinfo(host.c_str(), service.c_str(), &hints, &result) != 0 || !result) {
        VyrLog(" socket failed cannot get ip from server.");
        return false;
    }
    int fd = -1;
    // The addresses share one deadline: with 5 seconds in total, a first attempt that fails after
    // 3 leaves 2 for the rest.
    for (addrinfo *a = result; a; a = a->ai_next) {
        fd = makeSocket(a->ai_family);
        if (fd < 0) {
            VyrLog(" TCP socket init failed.error=%d", errno);
            continue;
        }
        if (connectWithin(fd, a->ai_addr, a->ai_addrlen, deadline)) {
            m_ipv4 = a->ai_family == AF_INET;
            break;
        }
        ::close(fd);
        fd = -1;
    }
    freeaddrinfo(result);
    if (fd < 0)
        return false;
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    SetBuffers(fd);
    // Taken only after connecting, so the exclusive lock is held just while the new socket's
    // fields are set together.
    std::unique_lock use(m_useMutex);
    m_host = host;
    m_port = port;
    m_socket = fd;
    ++m_generation;
    m_connected = true;
    VyrLog("TCP OPen ip=%s:%d ,msocket=%d", host.c_str(), port, fd);
    return true;
}

bool CTcpClient::Close()
{
    std::lock_guard lock(m_openMutex);
    const int fd = m_socket;
    if (fd < 0)
        return true;
    // The order matters: clearing the flag turns new users away, shutdown ends blocked calls, and
    // the exclusive lock then waits until they have let go. Closing earlier could let the system
    // reuse the number while a call still works on it.
    m_connected = false;
    ::shutdown(fd, SHUT_RDWR); // wakes a Receive or Send in progress
    std::unique_lock use(m_useMutex);
    const int rc = ::close(fd);
    VyrLog("TCP Close socket %s:%d ,msocket=%d,nret=%d", m_host.c_str(), int(m_port), fd, rc);
    m_socket = -1;
    m_host.clear();
    m_port = 0;
    return true;
}

// The caller must keep the returned lock for as long as it uses the descriptor, since Close waits
// on that lock. The descriptor is -1 when there is no connection.
std::pair<std::shared_lock<std::shared_mutex>, int> CTcpClient::UseSocket()
{
    std::shared_lock use(m_useMutex);
    const int fd = m_socket;
    return {std::move(use), fd >= 0 && m_connected ? fd : -1};
}

void CTcpClient::SetBuffers(int fd)
{
    // 0x40000 is 262144 bytes, requested for each direction.
    int size = 0x40000;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
}

int CTcpClient::Send(const void *data, int length, const char *host, int port, int timeoutSeconds)
{
    if (!data || length <= 0 || timeoutSeconds <= 0)
        return -1;
    if (!m_connected) {
        if (!host || port == 0)
            return -1;
        // Open needs m_useMutex exclusively, so it has to run before UseSocket takes the shared
        // lock.
        if (!Open(host, port, timeoutSeconds))
            return -1;
    }
    const auto [use, fd] = UseSocket();
    if (fd < 0)
        return -1;
    ignoreBrokenPipe();
    setTimeout(fd, SO_SNDTIMEO, timeoutSeconds);
    const ssize_t sent = ::send(fd, data, size_t(length), MSG_NOSIGNAL);
    // The count may be smaller than length; the remainder is left to the caller.
    return int(sent);
}

int CTcpClient::Receive(void *buffer, int size, int timeoutSeconds, uint64_t generation)
{
    if (!buffer || size <= 0 || timeoutSeconds <= 0)
        return -1;
    const auto [use, fd] = UseSocket();
    // A generation of 0 skips the check and accepts whichever connection is current.
    if (fd < 0 || (generation && generation != m_generation)) {
        VyrLog("TCP Receive Failed,Not Connected.");
        return -1;
    }
    setTimeout(fd, SO_RCVTIMEO, timeoutSeconds);
    const ssize_t got = ::recv(fd, buffer, size_t(size), 0);
    // End of stream, time-out and error all become -1; CheckClosed separates them.
    return got > 0 ? int(got) : -1;
}

int CTcpClient::SendBy(const void *data, int length, Deadline deadline)
{
    if (!data || length <= 0)
        return -1;
    const auto [use, fd] = UseSocket();
    if (fd < 0)
        return -1;
    ignoreBrokenPipe();
    if (pollBy(fd, POLLOUT, deadline) <= 0)
        return -1;
    // MSG_DONTWAIT sends what fits now instead of blocking past the deadline, so the count may be
    // partial.
    const ssize_t sent = ::send(fd, data, size_t(length), MSG_NOSIGNAL | MSG_DONTWAIT);
    return sent > 0 ? int(sent) : -1;
}

int CTcpClient::ReceiveBy(void *buffer, int size, Deadline deadline, ReceiveEnd &end)
{
    // Preset so that each early return below reports a failure unless it sets something else.
    end = ReceiveEnd::Failed;
    if (!buffer || size <= 0)
        return -1;
    const auto [use, fd] = UseSocket();
    if (fd < 0)
        return -1;
    const int ready = pollBy(fd, POLLIN, deadline);
    if (ready == 0) {
        end = ReceiveEnd::TimedOut;
        return -1;
    }
    if (ready < 0)
        return -1;
    // Another reader may have taken the data since the poll; the call then fails at once instead
    // of blocking.
    const ssize_t got = ::recv(fd, buffer, size_t(size), MSG_DONTWAIT);
    if (got > 0) {
        end = ReceiveEnd::Data;
        return int(got);
    }
    if (got == 0)
        end = ReceiveEnd::Closed;
    return -1;
}

bool CTcpClient::WaitReady(bool forWrite, int milliseconds)
{
    std::shared_lock use(m_useMutex);
    const int fd = m_socket;
    if (fd < 0)
        return false;
    pollfd p {fd, short(forWrite ? POLLOUT : POLLIN), 0};
    // poll also returns a positive count for an error or hang-up alone, so the requested event is
    // checked as well.
    return ::poll(&p, 1, milliseconds) > 0 && (p.revents & (forWrite ? POLLOUT : POLLIN));
}

bool CTcpClient::IsWritable()
{
    return WaitReady(true, 100);
}

bool CTcpClient::IsReadable()
{
    return WaitReady(false, 100);
}

// Answers true when the connection is gone or replaced. Finding out may consume one byte of the
// stream, which the caller must add to its data when gotByte is set.
bool CTcpClient::CheckClosed(uint8_t &byte, bool &gotByte, uint64_t generation)
{
    gotByte = false;
    std::shared_lock use(m_useMutex);
    const int fd = m_socket;
    if (fd < 0 || !m_connected || (generation && generation != m_generation))
        return true;
    pollfd p {fd, POLLIN, 0};
    const int rc = ::poll(&p, 1, 100);
    if (rc < 0)
        return true;
    // Silence for 100 ms is not a close.
    if (rc == 0)
        return false;
    uint8_t b = 0;
    const ssize_t got = ::recv(fd, &b, 1, MSG_DONTWAIT);
    // Readable with zero bytes means that the peer has ended its stream.
    if (got == 0)
        return true;
    // These errors only mean that nothing could be read now; any other counts as closed.
    if (got < 0)
        return !(errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
    byte = b;
    gotByte = true;
    return false;
}
