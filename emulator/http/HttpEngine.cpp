#include "HttpEngine.h"

#include <microhttpd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <system_error>
#include <utility>

#include <arpa/inet.h>
#include <malloc.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace http {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

namespace {

using Clock = std::chrono::steady_clock;

// A body is held in memory up to this much; past it, it goes to a temporary
// file as it arrives.
constexpr size_t kBodyInMemory = 64 * 1024;
// Connections from one address: a school's staff behind one address, many
// times over.
constexpr unsigned kMaxConnectionsPerAddress = 1024;
// Within what the daemon takes from malloc rather than mapping for each connection.
constexpr size_t kConnectionMemory = 32 * 1024;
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
unsigned pollingThreads()
{
    return std::clamp(std::thread::hardware_concurrency(), 2u, 16u);
}
// Connections closed since the last look past which the memory they held is
// handed back to the system (the allocator keeps it otherwise).
constexpr size_t kTrimAfterClosed = 256;

std::atomic<int> g_streamStallSeconds{30};

// The limit as it stands now (it can be changed from outside the process).
std::uint64_t descriptorLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 1u << 20;
    return limit.rlim_cur;
}

// Whether fewer than the reserve of descriptors are left: the system hands
// out the lowest free number, so the next one's number is what is in use.
bool descriptorsLow()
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

std::string decode(const std::string &text, bool plusIsSpace)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%' && i + 2 < text.size()) {
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += plusIsSpace && c == '+' ? ' ' : c;
    }
    return out;
}

void parseQuery(const std::string &query, Params &params)
{
    size_t from = 0;
    while (from <= query.size()) {
        auto end = query.find('&', from);
        if (end == std::string::npos)
            end = query.size();
        const auto pair = query.substr(from, end - from);
        if (!pair.empty()) {
            const auto equals = pair.find('=');
            params.emplace(decode(pair.substr(0, equals), true),
                           equals == std::string::npos ? std::string() : decode(pair.substr(equals + 1), true));
        }
        from = end + 1;
    }
}

std::string trim(const std::string &text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string errorText(int status)
{
    const char *text = status == 413 ? "body too large" : status == 404 ? "not found" : "bad request";
    return std::string(R"({"status":-1,"error":")") + text + "\"}";
}

void busy(Response &response)
{
    response.set_header("Retry-After", std::to_string(Engine::kRetryAfterSeconds));
    response.status = 503;
    response.set_content(R"({"status":-1,"error":"server busy"})", "application/json;charset=UTF-8");
}

} // namespace

bool CaseLess::operator()(const std::string &a, const std::string &b) const
{
    return ::strcasecmp(a.c_str(), b.c_str()) < 0;
}

std::string boundaryOf(const std::string &contentType)
{
    std::string lower = contentType;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    const auto at = lower.find("boundary=");
    if (at == std::string::npos)
        return {};
    auto value = trim(contentType.substr(at + 9, contentType.find(';', at) == std::string::npos
                                                     ? std::string::npos
                                                     : contentType.find(';', at) - at - 9));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    return value.size() <= 70 ? value : std::string();
}

MultipartParser::MultipartParser(const std::string &boundary, Header header, Content content)
    : m_delimiter("\r\n--" + boundary)
    , m_header(std::move(header))
    , m_content(std::move(content))
    , m_buffer("\r\n") // the first boundary has no line break of its own before it
{
    if (boundary.empty())
        m_state = State::Failed;
}

bool MultipartParser::feed(const char *data, size_t size)
{
    if (m_state == State::Failed)
        return false;
    if (m_state == State::Done)
        return true;
    m_buffer.append(data, size);
    constexpr size_t kMaxHead = 8 * 1024;
    for (;;) {
        if (m_state == State::Preamble || m_state == State::Content) {
            const auto at = m_buffer.find(m_delimiter);
            const size_t usable = at != std::string::npos ? at
                : m_buffer.size() >= m_delimiter.size() ? m_buffer.size() - m_delimiter.size() + 1
                                                        : 0;
            if (m_state == State::Content && usable > 0 && !m_content(m_buffer.data(), usable)) {
                m_state = State::Failed;
                return false;
            }
            if (at == std::string::npos) {
                m_buffer.erase(0, usable);
                return true;
            }
            m_buffer.erase(0, at + m_delimiter.size());
            m_state = State::Head;
        }
        if (m_state == State::Head) {
            if (m_buffer.size() < 2)
                return true;
            if (m_buffer.compare(0, 2, "--") == 0) {
                m_state = State::Done;
                m_buffer.clear();
                return true;
            }
            const auto end = m_buffer.find("\r\n\r\n");
            if (end == std::string::npos) {
                if (m_buffer.size() > kMaxHead) {
                    m_state = State::Failed;
                    return false;
                }
                return true;
            }
            const auto head = m_buffer.substr(0, end);
            m_buffer.erase(0, end + 4);
            if (!parseHead(head)) {
                m_state = State::Failed;
                return false;
            }
            m_state = State::Content;
        }
    }
}

bool MultipartParser::parseHead(const std::string &head)
{
    MultipartFormData part;
    size_t from = 0;
    while (from < head.size()) {
        auto end = head.find("\r\n", from);
        if (end == std::string::npos)
            end = head.size();
        const auto line = head.substr(from, end - from);
        from = end + 2;
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const auto name = trim(line.substr(0, colon));
        const auto value = trim(line.substr(colon + 1));
        if (::strcasecmp(name.c_str(), "Content-Type") == 0) {
            part.content_type = value;
            continue;
        }
        if (::strcasecmp(name.c_str(), "Content-Disposition") != 0)
            continue;
        size_t at = 0;
        while (at < value.size()) {
            auto semicolon = value.find(';', at);
            // A quoted value may hold a semicolon.
            const auto quote = value.find('"', at);
            if (quote != std::string::npos && quote < semicolon) {
                const auto closing = value.find('"', quote + 1);
                semicolon = closing == std::string::npos ? std::string::npos : value.find(';', closing);
            }
            const auto field = trim(value.substr(at, semicolon == std::string::npos ? std::string::npos : semicolon - at));
            at = semicolon == std::string::npos ? value.size() : semicolon + 1;
            const auto equals = field.find('=');
            if (equals == std::string::npos)
                continue;
            const auto key = trim(field.substr(0, equals));
            auto text = trim(field.substr(equals + 1));
            if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
                text = text.substr(1, text.size() - 2);
            if (::strcasecmp(key.c_str(), "name") == 0)
                part.name = text;
            else if (::strcasecmp(key.c_str(), "filename") == 0)
                part.filename = text;
        }
    }
    return m_header(part);
}

std::string Request::get_header_value(const std::string &name) const
{
    const auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
}

std::string Request::get_param_value(const std::string &name) const
{
    const auto it = params.find(name);
    return it == params.end() ? std::string() : it->second;
}

bool Request::is_multipart_form_data() const
{
    return ::strncasecmp(get_header_value("Content-Type").c_str(), "multipart/form-data", 19) == 0;
}

void Response::set_header(const std::string &name, const std::string &value)
{
    headers.emplace(name, value);
}

void Response::set_content(const std::string &text, const std::string &type)
{
    body = text;
    headers.erase("Content-Type");
    headers.emplace("Content-Type", type);
}

void Response::set_source(std::shared_ptr<Source> from, std::int64_t size, const std::string &type,
                          std::shared_ptr<Waker> wakeWith)
{
    source = std::move(from);
    length = size;
    waker = std::move(wakeWith);
    headers.erase("Content-Type");
    headers.emplace("Content-Type", type);
}

void Response::set_line_stream(std::shared_ptr<LineStream> stream, int stall)
{
    auto wakeWith = stream->waker();
    set_source(std::move(stream), -1, "application/x-ndjson", std::move(wakeWith));
    set_header("Cache-Control", "no-cache");
    stallSeconds = stall > 0 ? stall : Engine::streamStallSeconds();
}

LineStream::LineStream(Handlers handlers, std::shared_ptr<Waker> waker, int keepAliveSeconds)
    : m_handlers(std::move(handlers))
    , m_waker(std::move(waker))
    , m_keepAliveSeconds(keepAliveSeconds)
{
}

long LineStream::read(std::uint64_t, char *buffer, size_t max)
{
    const auto now = Clock::now();
    if (m_sent >= m_out.size() && !m_ending) {
        m_out.clear();
        m_sent = 0;
        std::deque<std::string> lines;
        const auto result = m_handlers.pull(lines);
        for (const auto &line : lines)
            m_out += line;
        if (result == Pull::End)
            m_ending = true;
        else if (m_out.empty() && now - m_lastWrite >= std::chrono::seconds(m_keepAliveSeconds))
            m_out = "\n"; // a quiet stream tells its reader it is alive
    }
    if (m_sent < m_out.size()) {
        const size_t piece = std::min(max, m_out.size() - m_sent);
        std::memcpy(buffer, m_out.data() + m_sent, piece);
        m_sent += piece;
        m_lastWrite = now;
        return static_cast<long>(piece);
    }
    return m_ending ? kEnd : kWait;
}

void LineStream::finished()
{
    if (auto closed = std::move(m_handlers.closed))
        closed();
}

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
    int queued = 0;               // bytes the socket held for the reader at the last look
};

namespace {
std::int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}
} // namespace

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
};

namespace {
struct SourceHolder
{
    std::shared_ptr<Source> source;
    std::shared_ptr<Waker> waker;
    Engine *engine = nullptr;
    std::atomic<bool> *stopping = nullptr;
    std::shared_ptr<void> connection; // Engine::Connection, for its progress
    std::atomic<std::int64_t> *progressMs = nullptr;
};
} // namespace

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

void Engine::Get(const std::string &pattern, Handler handler)
{
    m_routes.push_back({"GET", std::regex(pattern), std::move(handler), {}});
}

void Engine::Post(const std::string &pattern, Handler handler, ConsumerFactory consumer)
{
    m_routes.push_back({"POST", std::regex(pattern), std::move(handler), std::move(consumer)});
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
        ::close(m_listener);
        m_listener = -1;
        return false;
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
        // Handed back after many closes, and once closes have stopped.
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
        // that is empty.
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
            int queued = 0;
            (void)::ioctl(state->fd, SIOCOUTQ, &queued);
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
                // Cut off: what the reader never took is dropped with the connection.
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
        }
        engine->m_connections[connection] = std::move(state);
    } else if (engine->m_connections.erase(connection) != 0) {
        ++engine->m_closedSinceTrim;
    }
}

void *Engine::onUri(void *, const char *uri, MHD_Connection *connection)
{
    std::string address;
    int port = 0;
    if (const auto *info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS)) {
        const auto *peer = reinterpret_cast<const sockaddr_in *>(info->client_addr);
        char text[INET_ADDRSTRLEN] = {};
        if (peer && peer->sin_family == AF_INET && ::inet_ntop(AF_INET, &peer->sin_addr, text, sizeof text)) {
            address = text;
            port = ntohs(peer->sin_port);
        }
    }
    auto exchange = std::make_shared<Exchange>(address);
    exchange->request.target = uri ? uri : "";
    exchange->request.remote_addr = address;
    exchange->request.remote_port = port;
    return new std::shared_ptr<Exchange>(std::move(exchange));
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
    }
}

int Engine::onAccess(void *cls, MHD_Connection *connection, const char *, const char *method, const char *version,
                     const char *uploadData, size_t *uploadSize, void **context)
{
    auto *engine = static_cast<Engine *>(cls);
    if (!*context) {
        // Only when the request line never reached the log callback.
        *context = onUri(cls, "/", connection);
    }
    const auto &shared = *static_cast<std::shared_ptr<Exchange> *>(*context);
    if (!shared->begun) {
        shared->request.method = method ? method : "";
        shared->request.version = version ? version : "";
    }
    return engine->access(connection, shared, uploadData, uploadSize);
}

bool Engine::begin(MHD_Connection *connection, Exchange &exchange)
{
    exchange.begun = true;
    exchange.bodySince = Clock::now();
    {
        std::lock_guard lock(m_mutex);
        if (const auto it = m_connections.find(connection); it != m_connections.end())
            it->second->inHead = false;
    }
    auto &request = exchange.request;
    request.local_port = m_port;
    MHD_get_connection_values(
        connection, MHD_HEADER_KIND,
        [](void *cls, MHD_ValueKind, const char *key, const char *value) {
            static_cast<Headers *>(cls)->emplace(key ? key : "", value ? value : "");
            return MHD_YES;
        },
        &request.headers);
    const auto mark = request.target.find('?');
    request.path = decode(request.target.substr(0, mark), false);
    if (mark != std::string::npos)
        parseQuery(request.target.substr(mark + 1), request.params);
    for (const auto &route : m_routes) {
        std::smatch match;
        if (route.method == request.method && std::regex_match(request.path, match, route.pattern)) {
            exchange.route = &route;
            for (const auto &group : match)
                request.matches.push_back(group.str());
            break;
        }
    }
    auto &response = exchange.response;
    const auto length = request.get_header_value("Content-Length");
    const bool declaredTooLarge = !length.empty()
        && (length.size() > 18 || length.find_first_not_of("0123456789") != std::string::npos
            || std::stoull(length) > m_limits.maxBodyBytes);
    // Lengths that disagree leave the body's end to whoever reads it: refused.
    bool lengthsDisagree = false;
    for (auto [at, end] = request.headers.equal_range("Content-Length"); at != end; ++at)
        lengthsDisagree = lengthsDisagree || at->second != length;
    std::string coding = request.get_header_value("Transfer-Encoding");
    std::transform(coding.begin(), coding.end(), coding.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    const bool hasBody = (!length.empty() && length != "0") || coding.find("chunked") != std::string::npos;
    bool answered = true;
    if (lengthsDisagree)
        response.status = 400;
    else if (m_stopping || descriptorsLow() || HeldBytes::instance().full(request.remote_addr))
        busy(response);
    else if (!exchange.route)
        response.status = 404;
    else if (declaredTooLarge)
        response.status = 413;
    else
        answered = hasBody && m_headCheck && m_headCheck(request, response);
    if (answered) {
        // Answered by its head: a body that follows is never read.
        return queue(connection, exchange, true) == MHD_YES;
    }
    if (exchange.route->consumer)
        request.consumer = exchange.route->consumer(request);
    return true;
}

int Engine::access(MHD_Connection *connection, const std::shared_ptr<Exchange> &shared, const char *data,
                   size_t *size)
{
    auto &exchange = *shared;
    if (!exchange.begun)
        return begin(connection, exchange) ? MHD_YES : MHD_NO;
    if (*size > 0) {
        const size_t piece = *size;
        *size = 0;
        exchange.received += piece;
        // After a grace a body keeps a minimum rate on average, or is cut off.
        const auto elapsed = std::chrono::duration<double>(Clock::now() - exchange.bodySince).count();
        if (elapsed > m_limits.bodyGraceSeconds
            && double(exchange.received) < double(m_limits.minBodyRate) * (elapsed - m_limits.bodyGraceSeconds))
            return MHD_NO;
        if (exchange.received > m_limits.maxBodyBytes) {
            // A chunked body past the limit: read and dropped, then refused;
            // one that will not end is cut off.
            exchange.tooLarge = true;
            return exchange.received > 2 * m_limits.maxBodyBytes + (1u << 20) ? MHD_NO : MHD_YES;
        }
        if (exchange.overHeld)
            return MHD_YES;
        if (auto &consumer = exchange.request.consumer) {
            // What a route's consumer takes it holds (in memory or a file of
            // its own), in the same account as a body the engine keeps.
            if (exchange.consumerDone)
                return MHD_YES;
            if (!exchange.account.take(piece)) {
                exchange.overHeld = true;
                consumer.reset(); // lets go of what it held
                return MHD_YES;
            }
            exchange.consumerDone = !consumer->feed(data, piece);
        } else if (!exchange.spool.append(data, piece)) {
            exchange.overHeld = true;
        }
        return MHD_YES;
    }
    // The whole request is in.
    std::lock_guard lock(exchange.mutex);
    if (exchange.answered)
        return queue(connection, exchange, false);
    if (exchange.dispatched)
        return MHD_YES;
    if (exchange.tooLarge || exchange.overHeld) {
        if (exchange.tooLarge)
            exchange.response.status = 413;
        else
            busy(exchange.response);
        exchange.answered = true;
        return queue(connection, exchange, false);
    }
    exchange.dispatched = true;
    const bool posted = m_pool->post(exchange.request.remote_addr, [this, connection, shared] {
        run(*shared);
        std::lock_guard hold(shared->mutex);
        shared->answered = true;
        if (shared->suspended) {
            shared->suspended = false;
            MHD_resume_connection(connection);
        }
    });
    if (!posted) {
        busy(exchange.response);
        exchange.answered = true;
        return queue(connection, exchange, false);
    }
    // Parked until the worker has the answer; the daemon then asks again.
    exchange.suspended = true;
    MHD_suspend_connection(connection);
    return MHD_YES;
}

void Engine::run(Exchange &exchange)
{
    auto &request = exchange.request;
    auto &response = exchange.response;
    if (!exchange.route->consumer && !exchange.spool.readAll(request.body)) {
        busy(response);
        return;
    }
    // A form's fields are the request's parameters too, as the query's are.
    if (::strncasecmp(request.get_header_value("Content-Type").c_str(), "application/x-www-form-urlencoded", 33) == 0)
        parseQuery(request.body, request.params);
    try {
        exchange.route->handler(request, response);
    } catch (const std::system_error &error) {
        response = Response{};
        // Out of descriptors (or memory for one): come back, never "internal error".
        if (error.code().value() == EMFILE || error.code().value() == ENFILE) {
            busy(response);
        } else {
            response.status = 500;
            response.set_content(R"({"status":-1,"error":"internal error"})", "application/json;charset=UTF-8");
        }
    } catch (...) {
        response = Response{};
        response.status = 500;
        response.set_content(R"({"status":-1,"error":"internal error"})", "application/json;charset=UTF-8");
    }
    // The handler is done with the body: what it held is given back before
    // the answer is counted.
    request.consumer.reset();
    std::string().swap(request.body);
    exchange.spool.clear();
    exchange.account.release();
}

namespace {

// An answer's source that waits on storage, read on the workers (in its
// client's turn) a block ahead of the reader, never on a polling thread: the
// block it holds is counted in its client's account.
class Offloaded final : public Source, public std::enable_shared_from_this<Offloaded>
{
public:
    using Post = std::function<bool(std::function<void()>)>;
    Offloaded(std::shared_ptr<Source> inner, std::shared_ptr<Waker> waker, Post post, const std::string &address)
        : m_inner(std::move(inner)), m_waker(std::move(waker)), m_post(std::move(post)), m_account(address)
    {
        m_account.force(kSourceBlock);
    }

    long read(std::uint64_t, char *buffer, size_t max) override
    {
        std::lock_guard lock(m_mutex);
        if (m_taken < m_have) {
            const size_t piece = std::min(max, m_have - m_taken);
            std::memcpy(buffer, m_block.data() + m_taken, piece);
            m_taken += piece;
            return static_cast<long>(piece);
        }
        if (m_last != 0)
            return m_last;
        if (!m_reading) {
            m_reading = true;
            if (!m_post([self = shared_from_this()] { self->fill(); })) {
                m_reading = false;
                m_last = kFail;
                return kFail;
            }
        }
        return kWait;
    }
    // The source is let go by whoever is last with it: this, or a read in flight.
    void finished() override
    {
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
            if (m_reading)
                return;
        }
        m_inner->finished();
    }

private:
    // On a worker; the reader has taken all of the last block.
    void fill()
    {
        bool finished = false;
        {
            std::lock_guard lock(m_mutex);
            finished = m_finished;
        }
        if (m_block.empty() && !finished)
            m_block.resize(kSourceBlock);
        const long got = finished ? kFail : m_inner->read(m_next, m_block.data(), m_block.size());
        {
            std::lock_guard lock(m_mutex);
            m_reading = false;
            finished = m_finished;
            if (got > 0) {
                m_have = static_cast<size_t>(got);
                m_taken = 0;
                m_next += static_cast<std::uint64_t>(got);
            } else if (got != kWait) {
                m_last = got;
            }
        }
        if (finished)
            m_inner->finished();
        else if (got != kWait) // a source that waits wakes its reader itself
            m_waker->wake();
    }

    std::shared_ptr<Source> m_inner;
    std::shared_ptr<Waker> m_waker;
    Post m_post;
    Account m_account;
    std::mutex m_mutex;
    std::vector<char> m_block;
    size_t m_have = 0;
    size_t m_taken = 0;
    std::uint64_t m_next = 0;
    long m_last = 0; // kEnd or kFail once the source said so
    bool m_reading = false;
    bool m_finished = false;
};

// An answer held whole until it is sent, with its bytes in its client's account.
struct HeldAnswer
{
    explicit HeldAnswer(const std::string &address) : account(address) {}
    std::string body;
    Account account;
};

void freeHeldAnswer(void *cls)
{
    delete static_cast<HeldAnswer *>(cls);
}

} // namespace

int Engine::queue(MHD_Connection *connection, Exchange &exchange, bool closeAfter)
{
    auto &response = exchange.response;
    const auto &address = exchange.request.remote_addr;
    if (response.status >= 400 && response.body.empty() && !response.source)
        response.set_content(errorText(response.status), "application/json;charset=UTF-8");
    MHD_Response *answer = nullptr;
    if (response.source && response.source->blocks()) {
        if (!response.waker)
            response.waker = std::make_shared<Waker>();
        auto post = [pool = m_pool.get(), address](std::function<void()> job) { return pool->post(address, std::move(job)); };
        response.source = std::make_shared<Offloaded>(std::move(response.source), response.waker, std::move(post), address);
    }
    if (response.source) {
        auto *holder = new SourceHolder{response.source, response.waker, this, &m_stopping, {}, nullptr};
        {
            std::lock_guard lock(m_mutex);
            if (const auto it = m_connections.find(connection); it != m_connections.end()) {
                auto &state = *it->second;
                state.answering = true;
                state.progressMs = nowMs();
                state.stallSeconds = response.stallSeconds > 0 ? response.stallSeconds : m_limits.idleSeconds;
                state.waker = response.waker;
                holder->connection = it->second;
                holder->progressMs = &state.progressMs;
            }
        }
        answer = MHD_create_response_from_callback(
            response.length < 0 ? MHD_SIZE_UNKNOWN : static_cast<std::uint64_t>(response.length), kSourceBlock,
            reinterpret_cast<MHD_ContentReaderCallback>(&Engine::onRead), holder, &Engine::onFree);
        if (!answer) {
            delete holder;
        } else if (const auto &waker = response.waker) {
            const auto *stream = dynamic_cast<const LineStream *>(response.source.get());
            {
                std::lock_guard hold(waker->m_mutex);
                waker->m_connection = connection;
                waker->m_engine = this;
                waker->m_self = waker;
                waker->m_keepAliveSeconds = stream ? stream->keepAliveSeconds() : 0;
            }
            std::lock_guard lock(m_mutex);
            m_wakers.push_back(waker);
        }
    } else {
        // Made already: counted past the bounds if need be (the next
        // request from its address is then not begun until it is sent).
        auto *held = new HeldAnswer(address);
        held->body = std::move(response.body);
        held->account.force(held->body.size());
        answer = MHD_create_response_from_buffer_with_free_callback_cls(held->body.size(), held->body.data(),
                                                                        &freeHeldAnswer, held);
        if (!answer)
            delete held;
    }
    if (!answer)
        return MHD_NO;
    for (const auto &[name, value] : response.headers)
        MHD_add_response_header(answer, name.c_str(), value.c_str());
    if (closeAfter)
        MHD_add_response_header(answer, "Connection", "close");
    if (response.stallSeconds > 0)
        MHD_set_connection_option(connection, MHD_CONNECTION_OPTION_TIMEOUT,
                                  static_cast<unsigned>(response.stallSeconds + kBackstopSeconds));
    const auto result = MHD_queue_response(connection, static_cast<unsigned>(response.status), answer);
    MHD_destroy_response(answer);
    return result;
}

long Engine::onRead(void *cls, std::uint64_t position, char *buffer, size_t max)
{
    auto *holder = static_cast<SourceHolder *>(cls);
    if (holder->stopping->load())
        return MHD_CONTENT_READER_END_WITH_ERROR;
    const long got = holder->source->read(position, buffer, max);
    if (got > 0) {
        if (holder->progressMs)
            *holder->progressMs = nowMs();
        return got;
    }
    if (got == Source::kEnd)
        return MHD_CONTENT_READER_END_OF_STREAM;
    if (got != Source::kWait || !holder->waker)
        return MHD_CONTENT_READER_END_WITH_ERROR;
    auto &waker = *holder->waker;
    std::lock_guard lock(waker.m_mutex);
    if (waker.m_done || holder->stopping->load())
        return MHD_CONTENT_READER_END_WITH_ERROR;
    if (waker.m_pending) {
        waker.m_pending = false; // woken meanwhile: asked again at once
        return 0;
    }
    waker.m_suspended = true;
    waker.m_parkedSince = Clock::now();
    MHD_suspend_connection(waker.m_connection);
    return 0;
}

void Engine::onFree(void *cls)
{
    auto *holder = static_cast<SourceHolder *>(cls);
    if (holder->waker) {
        std::lock_guard lock(holder->waker->m_mutex);
        holder->waker->m_done = true;
        holder->waker->m_suspended = false;
    }
    holder->source->finished();
    delete holder;
}

} // namespace http
