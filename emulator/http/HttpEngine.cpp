// Connections and their accounts: the daemon, its polling threads and
// their timer (cuts, keep-alives, memory handed back), parked answers'
// wakers, and what each client holds.
#include "HttpEngineParts.h"

#include <malloc.h>

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

namespace http {

namespace detail {

std::uint64_t acknowledgedBytes(int fd)
{
    tcp_info info{};
    socklen_t size = sizeof info;
    if (fd < 0 || ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0
        || size < offsetof(tcp_info, tcpi_bytes_acked) + sizeof info.tcpi_bytes_acked)
        return 0;
    return info.tcpi_bytes_acked;
}

int heldBytes(int fd)
{
    int queued = 0;
    if (fd < 0 || ::ioctl(fd, SIOCOUTQ, &queued) != 0)
        return 0;
    return queued;
}

} // namespace detail

void Waker::wake()
{
    std::lock_guard lock(m_mutex);
    if (m_done)
        return;
    if (m_suspended) {
        m_suspended = false;
        MHD_resume_connection(m_connection);
    } else {
        m_pending = true;
    }
}

void Waker::wakeAfter(int milliseconds)
{
    Engine *engine = nullptr;
    std::shared_ptr<Waker> self;
    {
        std::lock_guard lock(m_mutex);
        if (!m_done) {
            engine = m_engine;
            self = m_self.lock();
        }
    }
    if (!engine || !self) {
        wake();
        return;
    }
    {
        std::lock_guard lock(engine->m_mutex);
        engine->m_timers.emplace(Clock::now() + std::chrono::milliseconds(milliseconds), std::move(self));
    }
    engine->m_tickWake.notify_all();
}

Engine::Engine(Limits limits)
    : m_limits(limits)
{
}

Engine::~Engine()
{
    stop();
}

void Engine::setStreamStallSeconds(int seconds)
{
    g_streamStallSeconds = std::max(1, seconds);
}

int Engine::streamStallSeconds()
{
    return g_streamStallSeconds;
}

void Engine::setWakerPassPause(int milliseconds)
{
    g_wakerPassPauseMs = std::max(0, milliseconds);
}

void Engine::setHeldBytesBounds(std::uint64_t perAddress, std::uint64_t total)
{
    HeldBytes::instance().setBounds(perAddress, total);
}

std::uint64_t Engine::heldBytes()
{
    return HeldBytes::instance().total();
}

std::uint64_t Engine::raiseDescriptorLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        (void)::setrlimit(RLIMIT_NOFILE, &limit);
    }
    return descriptorLimit();
}

int Engine::bind(int port, const std::string &host)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener < 0)
        return -1;
    int yes = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) {
        ::close(listener);
        return -1;
    }
    socklen_t size = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(listener, SOMAXCONN) != 0
        || ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &size) != 0) {
        ::close(listener);
        return -1;
    }
    m_listener = listener;
    m_port = ntohs(address.sin_port);
    return m_port;
}

bool Engine::start()
{
    if (m_listener < 0 || m_daemon)
        return m_daemon != nullptr;
    m_pool = std::make_unique<WorkerPool>(m_limits.workers);
    // Before the daemon, which tells each connection's start to it.
    m_hangups = ::epoll_create1(EPOLL_CLOEXEC);
    m_stopWatching = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event stop{};
    stop.events = EPOLLIN;
    stop.data.u64 = 0;
    if (m_hangups >= 0 && (m_stopWatching < 0 || ::epoll_ctl(m_hangups, EPOLL_CTL_ADD, m_stopWatching, &stop) != 0)) {
        ::close(m_hangups);
        m_hangups = -1;
    }
    const auto limit = descriptorLimit();
    const unsigned connections = static_cast<unsigned>(std::min<std::uint64_t>(
        limit > kDescriptorReserve ? limit - kDescriptorReserve / 2 : limit, 1u << 20));
    m_daemon = MHD_start_daemon(
        MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME, 0, nullptr, nullptr,
        reinterpret_cast<MHD_AccessHandlerCallback>(&Engine::onAccess), this,
        MHD_OPTION_LISTEN_SOCKET, m_listener,
        MHD_OPTION_THREAD_POOL_SIZE, pollingThreads(),
        MHD_OPTION_CONNECTION_LIMIT, connections,
        MHD_OPTION_PER_IP_CONNECTION_LIMIT, kMaxConnectionsPerAddress,
        // The daemon's own timeout only backs up the engine's cuts (which
        // drop what the reader never took, where the daemon would leave it
        // queued behind its close).
        MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(m_limits.idleSeconds + kBackstopSeconds),
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemory,
        MHD_OPTION_URI_LOG_CALLBACK, &Engine::onUri, this,
        MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<MHD_RequestCompletedCallback>(&Engine::onCompleted), this,
        MHD_OPTION_NOTIFY_CONNECTION, reinterpret_cast<MHD_NotifyConnectionCallback>(&Engine::onConnection), this,
        MHD_OPTION_END);
    if (!m_daemon) {
        m_pool.reset();
        closeHangupWatch();
        ::close(m_listener);
        m_listener = -1;
        return false;
    }
    if (m_hangups >= 0) {
        m_hangupWatcher = std::thread([this] {
            epoll_event events[64];
            while (!m_stopping) {
                const int count = ::epoll_wait(m_hangups, events, 64, 500);
                for (int i = 0; i < count; ++i) {
                    if (events[i].data.u64 != 0) // 0: woken to stop
                        hungUp(events[i].data.u64);
                }
            }
        });
    }
    m_ticker = std::thread([this] {
        std::unique_lock lock(m_mutex);
        while (!m_stopping) {
            const auto next = m_timers.empty() ? Clock::now() + std::chrono::milliseconds(500)
                                               : std::min(m_timers.begin()->first,
                                                          Clock::now() + std::chrono::milliseconds(500));
            m_tickWake.wait_until(lock, next);
            if (m_stopping)
                break;
            lock.unlock();
            tick();
            lock.lock();
        }
    });
    return true;
}

void Engine::stop()
{
    if (!m_daemon) {
        if (m_listener >= 0)
            ::close(m_listener);
        m_listener = -1;
        return;
    }
    m_stopping = true;
    // Requests being handled are answered; parked answers are let go.
    m_pool->shutdown();
    {
        std::lock_guard lock(m_mutex);
        for (const auto &weak : m_wakers) {
            const auto waker = weak.lock();
            if (!waker)
                continue;
            std::lock_guard hold(waker->m_mutex);
            if (waker->m_suspended) {
                waker->m_suspended = false;
                MHD_resume_connection(waker->m_connection);
            }
            waker->m_done = true;
        }
    }
    m_tickWake.notify_all();
    if (m_ticker.joinable())
        m_ticker.join();
    if (m_stopWatching >= 0)
        (void)::eventfd_write(m_stopWatching, 1);
    if (m_hangupWatcher.joinable())
        m_hangupWatcher.join();
    closeHangupWatch();
    MHD_stop_daemon(m_daemon);
    m_daemon = nullptr;
    m_listener = -1; // closed by the daemon
    m_pool.reset();
}

void Engine::tick()
{
    const auto now = Clock::now();
    std::vector<std::shared_ptr<Waker>> due;
    bool trim = false;
    {
        std::lock_guard lock(m_mutex);
        // What closed connections held stays with the allocator, each
        // polling thread's arena its own, unless it is handed back.
        // Handed back after many closes, and once closes have stopped; at
        // most twice a second.
        if (now - m_lastTrim >= std::chrono::milliseconds(500)) {
            trim = m_closedSinceTrim >= kTrimAfterClosed
                || (m_closedSinceTrim > 0 && m_closedSinceTrim == m_closedAtLastLook);
            m_closedAtLastLook = trim ? 0 : m_closedSinceTrim;
            if (trim) {
                m_closedSinceTrim = 0;
                m_lastTrim = now;
            }
        }
        while (!m_timers.empty() && m_timers.begin()->first <= now) {
            if (auto waker = m_timers.begin()->second.lock())
                due.push_back(std::move(waker));
            m_timers.erase(m_timers.begin());
        }
        // Quiet streams are woken to send their keep-alive. A waker's last
        // owner can let go of it on a polling thread at any moment: each is
        // used only through the reference its lock gave, and dropped when
        // that is empty. (Tests widen that moment with a pause here.)
        if (const int pause = g_wakerPassPauseMs.load(std::memory_order_relaxed); pause > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(pause));
        std::erase_if(m_wakers, [&](const std::weak_ptr<Waker> &weak) {
            auto waker = weak.lock();
            if (!waker)
                return true;
            std::lock_guard hold(waker->m_mutex);
            if (waker->m_suspended && waker->m_keepAliveSeconds > 0
                && now - waker->m_parkedSince >= std::chrono::seconds(waker->m_keepAliveSeconds))
                due.push_back(std::move(waker));
            return false;
        });
        // A head that trickles in is cut off at its deadline, whatever its
        // pace, and an answer whose reader has taken nothing for its while
        // (not one waiting for its source to have more). The descriptor
        // stays the daemon's, which sees the end of the connection and
        // closes it; it is not closed before this lock is let go (the daemon
        // tells its close here first).
        const auto nowInMs = nowMs();
        for (auto &[connection, state] : m_connections) {
            if (state->fd < 0)
                continue;
            // What the socket still holds for the reader: taking it is progress too.
            const int queued = detail::heldBytes(state->fd);
            if (queued < state->queued) {
                state->progressMs = nowInMs;
                state->headSince = now;
            }
            state->queued = queued;
            bool cut = false;
            if (state->inHead) {
                // Until the last answer is taken, the reader's while counts, not the head's.
                cut = now - state->headSince >= std::chrono::seconds(queued > 0 ? m_limits.idleSeconds : m_limits.headSeconds);
            } else if (state->answering && nowInMs - state->progressMs >= std::int64_t(state->stallSeconds) * 1000) {
                bool parked = false;
                if (state->waker) {
                    std::lock_guard hold(state->waker->m_mutex);
                    parked = state->waker->m_suspended;
                }
                cut = !parked;
                if (parked)
                    state->progressMs = nowInMs; // its while starts when it has something to send
            }
            if (cut) {
                // Cut off: what the reader never took is dropped with the
                // connection, and its source is told how much of it that was.
                {
                    const auto acknowledged = detail::acknowledgedBytes(state->fd);
                    std::lock_guard hold(state->piecesMutex);
                    auto untaken = std::uint64_t(0);
                    for (const auto &piece : state->pieces) {
                        if (piece.wireEnd > acknowledged) {
                            untaken = state->bodyHanded - piece.bodyStart;
                            break;
                        }
                    }
                    state->untaken = untaken;
                }
                const linger reset{1, 0};
                ::setsockopt(state->fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
                ::shutdown(state->fd, SHUT_RDWR);
                state->fd = -1;
            }
        }
    }
    for (const auto &waker : due)
        waker->wake();
    if (trim)
        ::malloc_trim(0);
}

void Engine::closeHangupWatch()
{
    for (int *fd : {&m_hangups, &m_stopWatching}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

// A client that hangs up while its connection is parked (waiting for a
// worker, or its answer for its source) gives its connection back now, not
// once the answer would have been sent: the parked side is let go, and the
// daemon then finds the connection done and closes it. What was parked
// finds the connection gone when it comes back, and drops its answer.
void Engine::hungUp(std::uint64_t serial)
{
    MHD_Connection *connection = nullptr;
    std::shared_ptr<Exchange> exchange;
    std::shared_ptr<Waker> waker;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_serials.find(serial);
        if (it == m_serials.end())
            return;
        connection = it->second;
        const auto state = m_connections.find(connection);
        if (state == m_connections.end())
            return;
        state->second->hungUp = true;
        exchange = state->second->parked;
        waker = state->second->waker;
    }
    // A parked connection stays the daemon's until it is let go: while it is
    // marked parked here, it is there to let go.
    if (exchange) {
        std::lock_guard hold(exchange->mutex);
        if (exchange->suspended) {
            exchange->suspended = false;
            exchange->gone = true;
            MHD_resume_connection(connection);
        }
    }
    if (waker) {
        std::lock_guard hold(waker->m_mutex);
        if (waker->m_suspended && !waker->m_done) {
            waker->m_suspended = false;
            MHD_resume_connection(waker->m_connection);
        }
    }
}

void Engine::onConnection(void *cls, MHD_Connection *connection, void **, int code)
{
    auto *engine = static_cast<Engine *>(cls);
    std::lock_guard lock(engine->m_mutex);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
        auto state = std::make_shared<Connection>();
        if (const auto *info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD)) {
            state->fd = info->connect_fd;
            // What waits in the kernel for a reader is bounded too: a crowd
            // of slow readers holds a little each, not megabytes.
            const int sendBuffer = kSocketSendBuffer;
            ::setsockopt(state->fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
            // Told once when the client hangs up; the registration goes with the socket.
            state->serial = ++engine->m_nextSerial;
            epoll_event hangup{};
            hangup.events = EPOLLRDHUP | EPOLLET;
            hangup.data.u64 = state->serial;
            if (engine->m_hangups >= 0 && ::epoll_ctl(engine->m_hangups, EPOLL_CTL_ADD, state->fd, &hangup) == 0)
                engine->m_serials[state->serial] = connection;
        }
        engine->m_connections[connection] = std::move(state);
    } else if (const auto it = engine->m_connections.find(connection); it != engine->m_connections.end()) {
        engine->m_serials.erase(it->second->serial);
        engine->m_connections.erase(it);
        ++engine->m_closedSinceTrim;
    }
}

void Engine::onCompleted(void *cls, MHD_Connection *connection, void **context, int)
{
    auto *engine = static_cast<Engine *>(cls);
    delete static_cast<std::shared_ptr<Exchange> *>(*context);
    *context = nullptr;
    // A kept-alive connection waits for its next head from now.
    std::lock_guard lock(engine->m_mutex);
    if (const auto it = engine->m_connections.find(connection); it != engine->m_connections.end()) {
        it->second->inHead = true;
        it->second->headSince = Clock::now();
        it->second->answering = false;
        it->second->waker.reset();
        it->second->parked.reset();
    }
}

} // namespace http
