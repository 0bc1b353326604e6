/*
 * Writes many chunked HTTP answers from a single epoll thread. Other threads claim a place with
 * reserve(), pass the socket in through adopt() and signal the thread over an eventfd. Only run()
 * touches the open streams: it pulls lines from each stream's handler into that stream's buffer
 * and sends from there to the socket. The mutex guards just the list of adopted sockets, while the
 * place count and the stop flag are atomic.
 */
#include "LineStreamLoop.h"

#include <chrono>
#include <cstdio>
#include <map>

#include <cerrno>
#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// What a stream may have waiting in its socket's stead before it takes no
// more lines from its source (whose own queue then drops them).
constexpr size_t kMaxPendingBytes = 64 * 1024;

constexpr char kHead[] = "HTTP/1.1 200 OK\r\n"
                         "Content-Type: application/x-ndjson\r\n"
                         "Cache-Control: no-cache\r\n"
                         "Transfer-Encoding: chunked\r\n"
                         "Connection: close\r\n\r\n";
constexpr char kLastChunk[] = "0\r\n\r\n";

void appendChunk(std::string &out, const std::string &data)
{
    // A chunk of size zero ends a chunked body, so empty data must write nothing or the client
    // would take the answer as finished.
    if (data.empty())
        return;
    char size[24];
    // The size is in hex and leaves out the trailing line break: 26 bytes of data give "1a".
    std::snprintf(size, sizeof size, "%zx\r\n", data.size());
    out += size;
    out += data;
    out += "\r\n";
}

} // namespace

struct LineStreamLoop::Open
{
    int fd = -1;
    Stream stream;
    std::string out;
    // Set once the last chunk is in `out`: nothing more is pulled, and the stream closes when
    // `out` has drained.
    bool ending = false;
    bool waitingOut = false; // epoll also watches for room to write
    Clock::time_point lastWrite = Clock::now();
    Clock::time_point lastProgress = Clock::now();
};

LineStreamLoop::LineStreamLoop(size_t maxStreams)
    : m_max(maxStreams)
{
}

LineStreamLoop::~LineStreamLoop()
{
    stop();
}

void LineStreamLoop::start()
{
    m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
    m_event = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    epoll_event watch{};
    watch.events = EPOLLIN;
    watch.data.fd = m_event;
    ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_event, &watch);
    m_thread = std::thread([this] { run(); });
}

void LineStreamLoop::stop()
{
    // Covers a loop never started and a second stop(), such as the destructor's after an explicit
    // one.
    if (!m_thread.joinable())
        return;
    // Set before the wake, so the woken thread sees it at once instead of after another wait of up
    // to a second.
    m_stopping = true;
    wake();
    m_thread.join();
    ::close(m_epoll);
    ::close(m_event);
    m_epoll = m_event = -1;
}

bool LineStreamLoop::reserve()
{
    auto count = m_count.load();
    do {
        // A failed exchange reloads `count`, so the limit is tested again. With a limit of 10 and
        // 9 taken, two callers may both read 9, but one gets the place and the other then sees 10
        // and is refused.
        if (count >= m_max.load() || m_stopping)
            return false;
    } while (!m_count.compare_exchange_weak(count, count + 1));
    return true;
}

void LineStreamLoop::release()
{
    --m_count;
}

void LineStreamLoop::adopt(int fd, Stream stream)
{
    {
        std::lock_guard lock(m_mutex);
        // The count stays as it is, since reserve() already raised it; run() lowers it when the
        // socket closes.
        m_adopted.emplace_back(fd, std::move(stream));
    }
    wake();
}

void LineStreamLoop::wake()
{
    if (m_event < 0)
        return;
    // The eventfd adds these up, so several wakes before the thread reads it cost one round.
    const std::uint64_t one = 1;
    (void)!::write(m_event, &one, sizeof one);
}

void LineStreamLoop::run()
{
    std::map<int, Open> open;
    const auto close = [&](std::map<int, Open>::iterator it) {
        ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, it->first, nullptr);
        ::close(it->first);
        // Moved out first because the erase destroys the entry. The handler then runs last, with
        // the socket closed and the place free again.
        const auto closed = std::move(it->second.stream.closed);
        open.erase(it);
        --m_count;
        if (closed)
            closed();
    };
    // Writes what is pending; false once the stream is to be closed.
    const auto flush = [&](Open &stream, Clock::time_point now) {
        while (!stream.out.empty()) {
            const auto sent = ::send(stream.fd, stream.out.data(), stream.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent < 0) {
                if (errno == EINTR)
                    continue;
                // A full socket buffer is no failure: the rest stays in `out` until epoll reports
                // room.
                if (errno != EAGAIN && errno != EWOULDBLOCK)
                    return false;
                break;
            }
            stream.out.erase(0, static_cast<size_t>(sent));
            stream.lastWrite = stream.lastProgress = now;
        }
        if (stream.out.empty() && stream.ending)
            return false;
        const bool wantOut = !stream.out.empty();
        // EPOLLOUT is watched only while bytes are pending. An idle socket is nearly always
        // writable, so watching it constantly would make epoll_wait return at once each time.
        if (wantOut != stream.waitingOut) {
            epoll_event watch{};
            watch.events = EPOLLIN | EPOLLRDHUP | (wantOut ? std::uint32_t(EPOLLOUT) : 0u);
            watch.data.fd = stream.fd;
            ::epoll_ctl(m_epoll, EPOLL_CTL_MOD, stream.fd, &watch);
            stream.waitingOut = wantOut;
        }
        // With bytes pending, a stream whose last successful send was 29 seconds ago stays; at 30
        // it is closed.
        return !wantOut || now - stream.lastProgress < std::chrono::seconds(kStuckSeconds);
    };

    auto lastRound = Clock::now();
    epoll_event events[256];
    while (!m_stopping) {
        // The one-second timeout lets keep-alives and the stuck check run even when no event
        // arrives.
        const int ready = ::epoll_wait(m_epoll, events, static_cast<int>(std::size(events)), 1000);
        const auto now = Clock::now();
        bool pull = false;
        for (int i = 0; i < ready; ++i) {
            const int fd = events[i].data.fd;
            if (fd == m_event) {
                std::uint64_t count = 0;
                (void)!::read(m_event, &count, sizeof count);
                pull = true;
                continue;
            }
            const auto it = open.find(fd);
            if (it == open.end())
                continue;
            bool gone = (events[i].events & (EPOLLHUP | EPOLLERR | EPOLLRDHUP)) != 0;
            if (!gone && (events[i].events & EPOLLIN)) {
                // Nothing more is expected from the client: what it sends is dropped.
                char scrap[4096];
                const auto got = ::recv(fd, scrap, sizeof scrap, MSG_DONTWAIT);
                // Zero means the client closed its side; a read that would block or was
                // interrupted does not count as gone.
                gone = got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
            }
            if (!gone && (events[i].events & EPOLLOUT))
                gone = !flush(it->second, now);
            if (gone)
                close(it);
        }
        std::vector<std::pair<int, Stream>> adopted;
        {
            std::lock_guard lock(m_mutex);
            // Swapping keeps the lock short, so adopt() never waits for a pull handler.
            adopted.swap(m_adopted);
        }
        for (auto &[fd, stream] : adopted) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
            Open entry;
            entry.fd = fd;
            entry.stream = std::move(stream);
            // Queued ahead of any chunk, and sent by the round that `pull` forces below.
            entry.out = kHead;
            open.erase(fd); // cannot be: the number was closed before it came back
            open.emplace(fd, std::move(entry));
            epoll_event watch{};
            watch.events = EPOLLIN | EPOLLRDHUP;
            watch.data.fd = fd;
            ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &watch);
            pull = true;
        }
        const bool round = now - lastRound >= std::chrono::seconds(1);
        // Events on client sockets alone were dealt with above and need no pass over all streams.
        if (!pull && !round)
            continue;
        if (round)
            lastRound = now;
        for (auto it = open.begin(); it != open.end();) {
            auto &stream = it->second;
            // Checked before the pull, so one large batch may still carry `out` past the limit.
            if (stream.out.size() < kMaxPendingBytes && !stream.ending) {
                std::deque<std::string> lines;
                const auto result = stream.stream.pull(lines);
                std::string data;
                for (const auto &line : lines)
                    data += line;
                if (data.empty() && result == Pull::More && now - stream.lastWrite >= std::chrono::seconds(kKeepAliveSeconds))
                    data = "\n";
                appendChunk(stream.out, data);
                // Lines handed over together with End are already in `out`, ahead of the last
                // chunk.
                if (result == Pull::End) {
                    stream.out += kLastChunk;
                    stream.ending = true;
                }
            }
            // Taken before flush, because close() erases the entry and invalidates `it`.
            const auto next = std::next(it);
            if (!flush(stream, now))
                close(it);
            it = next;
        }
    }
    // Nothing is flushed at stop: bytes still pending are dropped with their streams.
    while (!open.empty())
        close(open.begin());
    // Sockets adopted but never opened hold a place too, so they are closed and counted off as
    // well. Their handlers run under this lock and must not call adopt(), which would deadlock.
    std::lock_guard lock(m_mutex);
    for (auto &[fd, stream] : m_adopted) {
        ::close(fd);
        --m_count;
        if (stream.closed)
            stream.closed();
    }
    m_adopted.clear();
}
