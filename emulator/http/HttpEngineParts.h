#pragma once

// What the engine's parts (connections and their accounts; bodies and
// multipart; routes and answers) share, and nothing outside them sees.
#include "HttpEngine.h"

#include <microhttpd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace http::detail {

using Clock = std::chrono::steady_clock;

// A body is held in memory up to this much; past it, it goes to a temporary
// file as it arrives.
constexpr size_t kBodyInMemory = 64 * 1024;
// Connections from one address: a school's staff behind one address, many
// times over.
constexpr unsigned kMaxConnectionsPerAddress = 1024;
// Past what the daemon takes from malloc, so that each connection's buffer
// is a mapping of its own: an idle connection costs the pages it touched,
// and they go back to the system when it closes. From malloc they stayed
// with the polling thread's heap after thousands of connections closed.
constexpr size_t kConnectionMemory = 36 * 1024;
constexpr size_t kMaxWorkers = 64;
constexpr size_t kSourceBlock = 32 * 1024;
constexpr int kBackstopSeconds = 5;
constexpr int kSocketSendBuffer = 128 * 1024;
// Descriptors kept for files, the database and temporary bodies: a new
// request past this is told to come back.
constexpr std::uint64_t kDescriptorReserve = 128;
// Polling threads of each server: streams by the thousand are woken and
// written by them, so they are spread over the cores (each thread's
// parked connections are its own).
inline unsigned pollingThreads()
{
    return std::clamp(std::thread::hardware_concurrency(), 2u, 16u);
}
// Connections closed since the last look past which the memory they held is
// handed back to the system (the allocator keeps it otherwise).
constexpr size_t kTrimAfterClosed = 256;

inline std::atomic<int> g_streamStallSeconds{30};
inline std::atomic<int> g_wakerPassPauseMs{0};

// The limit as it stands now (it can be changed from outside the process).
inline std::uint64_t descriptorLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 1u << 20;
    return limit.rlim_cur;
}

// Whether fewer than the reserve of descriptors are left: the system hands
// out the lowest free number, so the next one's number is what is in use.
inline bool descriptorsLow()
{
    const int next = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (next < 0)
        return true;
    ::close(next);
    return std::uint64_t(next) + kDescriptorReserve >= descriptorLimit();
}

// What the servers of this process hold for their clients (bodies being
// received, in memory or in temporary files, and answers being read out),
// by the bytes actually held: in all, and per client address.
class HeldBytes final
{
public:
    static HeldBytes &instance()
    {
        static HeldBytes held;
        return held;
    }
    void setBounds(std::uint64_t perAddress, std::uint64_t total)
    {
        std::lock_guard lock(m_mutex);
        m_perAddress = perAddress;
        m_maxTotal = total;
    }
    // Adds "bytes" to an exchange's "held". What does not fit is refused and
    // gives back all it held in the same step: two bodies crossing the bound
    // side by side never both see the other's bytes and both refuse. Forced:
    // counted even past the bounds (an answer already made).
    bool take(const std::string &address, std::uint64_t bytes, std::uint64_t &held, bool force)
    {
        std::lock_guard lock(m_mutex);
        auto &mine = m_byAddress[address];
        if (!force && (m_total + bytes > m_maxTotal || mine + bytes > m_perAddress)) {
            giveLocked(address, std::exchange(held, 0));
            return false;
        }
        m_total += bytes;
        mine += bytes;
        held += bytes;
        return true;
    }
    void give(const std::string &address, std::uint64_t bytes)
    {
        if (bytes == 0)
            return;
        std::lock_guard lock(m_mutex);
        giveLocked(address, bytes);
    }
    // Whether the address, or all, is at its bound: its next request is not begun.
    [[nodiscard]] bool full(const std::string &address)
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_byAddress.find(address);
        return m_total >= m_maxTotal || (it != m_byAddress.end() && it->second >= m_perAddress);
    }
    [[nodiscard]] std::uint64_t total()
    {
        std::lock_guard lock(m_mutex);
        return m_total;
    }

private:
    void giveLocked(const std::string &address, std::uint64_t bytes)
    {
        m_total -= std::min(m_total, bytes);
        const auto it = m_byAddress.find(address);
        if (it == m_byAddress.end())
            return;
        it->second -= std::min(it->second, bytes);
        if (it->second == 0)
            m_byAddress.erase(it);
    }

    std::mutex m_mutex;
    std::uint64_t m_perAddress = 256ull << 20;
    std::uint64_t m_maxTotal = 1024ull << 20;
    std::uint64_t m_total = 0;
    std::map<std::string, std::uint64_t> m_byAddress;
};

// What one exchange holds in its address's account; given back with it.
class Account final
{
public:
    explicit Account(std::string address) : m_address(std::move(address)) {}
    ~Account() { release(); }
    Account(const Account &) = delete;
    Account &operator=(const Account &) = delete;

    // False when past a bound: all it held is given back.
    [[nodiscard]] bool take(std::uint64_t bytes) { return HeldBytes::instance().take(m_address, bytes, m_held, false); }
    void force(std::uint64_t bytes) { (void)HeldBytes::instance().take(m_address, bytes, m_held, true); }
    void release() { HeldBytes::instance().give(m_address, std::exchange(m_held, 0)); }
    [[nodiscard]] const std::string &address() const { return m_address; }

private:
    std::string m_address;
    std::uint64_t m_held = 0;
};

// A body as it arrives: in memory while small, then in a temporary file;
// every byte counted in its exchange's account.
class Spool final
{
public:
    explicit Spool(Account &account) : m_account(account) {}
    ~Spool() { clear(); }
    Spool(const Spool &) = delete;
    Spool &operator=(const Spool &) = delete;

    // False when the bytes are past what may be held, or cannot be written;
    // a body past what may be held keeps nothing.
    bool append(const char *data, size_t size)
    {
        if (!m_account.take(size)) {
            clear();
            return false;
        }
        m_size += size;
        if (!m_file && m_memory.size() + size > kBodyInMemory) {
            m_file = std::tmpfile();
            if (!m_file || std::fwrite(m_memory.data(), 1, m_memory.size(), m_file) != m_memory.size())
                return false;
            std::string().swap(m_memory);
        }
        if (m_file)
            return std::fwrite(data, 1, size, m_file) == size;
        m_memory.append(data, size);
        return true;
    }
    bool readAll(std::string &out)
    {
        if (!m_file) {
            out = std::move(m_memory);
            return true;
        }
        out.resize(m_size);
        std::rewind(m_file);
        return std::fread(out.data(), 1, out.size(), m_file) == out.size();
    }
    // Lets go of what it holds; the account is given back by its owner.
    void clear()
    {
        if (m_file)
            std::fclose(m_file);
        m_file = nullptr;
        std::string().swap(m_memory);
        m_size = 0;
    }

private:
    Account &m_account;
    std::string m_memory;
    std::FILE *m_file = nullptr;
    std::uint64_t m_size = 0;
};

[[nodiscard]] inline std::int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

// Bodies and multipart.
[[nodiscard]] std::string decode(const std::string &text, bool plusIsSpace);
void parseQuery(const std::string &query, Params &params);
[[nodiscard]] std::string trim(const std::string &text);

// What the peer of socket `fd` has acknowledged of all it was sent, and
// what the socket still holds for it (0 where it cannot tell).
[[nodiscard]] std::uint64_t acknowledgedBytes(int fd);
[[nodiscard]] int heldBytes(int fd);

// Routes and answers.
[[nodiscard]] std::string errorText(int status);
void busy(Response &response);

// What the daemon holds for an answer read from a source.
struct SourceHolder
{
    std::shared_ptr<Source> source;
    std::shared_ptr<Waker> waker;
    Engine *engine = nullptr;
    std::atomic<bool> *stopping = nullptr;
    std::shared_ptr<void> connection; // Engine::Connection, for its progress
    std::atomic<std::int64_t> *progressMs = nullptr;
    int fd = -1;          // the connection's socket, to see what it has sent
    bool chunked = false; // each piece goes out as a chunk of its own
};

} // namespace http::detail

namespace http {

using namespace detail;

// Handlers run here, never on the polling threads: a worker starts whenever
// none is idle, up to a bound (a handler may sleep, as an injected delay
// does). Client addresses take turns: a crowd of requests from a few
// addresses never queues another address's request behind all of theirs.
class Engine::WorkerPool final
{
public:
    explicit WorkerPool(size_t initial)
    {
        std::lock_guard lock(m_mutex);
        for (size_t i = 0; i < initial; ++i)
            m_threads.emplace_back([this] { work(); });
    }
    ~WorkerPool() { shutdown(); }

    bool post(const std::string &address, std::function<void()> job)
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping)
                return false;
            auto &queue = m_queues[address];
            if (queue.empty())
                m_turns.push_back(address);
            queue.push_back(std::move(job));
            ++m_queued;
            if (m_idle < m_queued && m_threads.size() < kMaxWorkers)
                m_threads.emplace_back([this] { work(); });
        }
        m_wake.notify_one();
        return true;
    }
    // Runs what is queued, then ends every worker.
    void shutdown()
    {
        std::vector<std::thread> threads;
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
            threads.swap(m_threads);
        }
        m_wake.notify_all();
        for (auto &thread : threads)
            thread.join();
    }

private:
    void work()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            ++m_idle;
            m_wake.wait(lock, [this] { return m_stopping || m_queued > 0; });
            --m_idle;
            if (m_queued == 0)
                return;
            const auto address = std::move(m_turns.front());
            m_turns.pop_front();
            auto &queue = m_queues[address];
            auto job = std::move(queue.front());
            queue.pop_front();
            --m_queued;
            if (queue.empty())
                m_queues.erase(address);
            else
                m_turns.push_back(address);
            lock.unlock();
            job();
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::map<std::string, std::deque<std::function<void()>>> m_queues; // by client address
    std::deque<std::string> m_turns;
    size_t m_queued = 0;
    std::vector<std::thread> m_threads;
    size_t m_idle = 0;
    bool m_stopping = false;
};

struct Engine::Connection
{
    int fd = -1;
    bool inHead = true; // waiting for (the rest of) a request's head
    Clock::time_point headSince = Clock::now();
    // While an answer from a source is being sent: when its source last
    // gave bytes (the daemon asks for more only once the reader has taken
    // what it holds), and how long it may go without.
    bool answering = false;
    std::atomic<std::int64_t> progressMs{0};
    int stallSeconds = 0;
    std::shared_ptr<Waker> waker; // a parked answer is waiting for its source, not its reader
    // Hang-ups: its client's, once seen, and the request waiting for a
    // worker (its connection parked) that one lets go.
    std::uint64_t serial = 0;
    std::atomic<bool> hungUp{false};
    std::shared_ptr<Exchange> parked;
    int queued = 0;               // bytes the socket held for the reader at the last look
    // Where each piece of a source's body ends on the wire (counted as the
    // socket counts what its reader acknowledged) and where it begins in
    // the body, while the reader may still not have it: a cut tells the
    // source how much of its body never reached the reader.
    struct Piece
    {
        std::uint64_t wireEnd;
        std::uint64_t bodyStart;
    };
    std::mutex piecesMutex;
    std::deque<Piece> pieces;
    std::uint64_t bodyHanded = 0;
    std::optional<std::uint64_t> untaken; // set by a cut
};

struct Engine::Exchange
{
    explicit Exchange(std::string address) : account(std::move(address)), spool(account) {}
    Request request;
    Response response;
    const Route *route = nullptr;
    bool begun = false;
    // The body's bytes, whether the engine keeps them or a route's consumer
    // does: given back once the handler is done with them.
    Account account;
    Spool spool;
    Clock::time_point bodySince;
    std::uint64_t received = 0;
    bool tooLarge = false;
    bool overHeld = false;
    bool consumerDone = false;
    // Between the polling thread and the worker.
    std::mutex mutex;
    bool dispatched = false;
    bool answered = false;
    bool suspended = false;
    bool gone = false; // its client hung up while it waited: its answer is dropped
};

} // namespace http
