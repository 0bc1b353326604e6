// Routes and answers: the route table, the handlers' runs, and answers
// made whole or read from a source as the reader takes them.
#include "HttpEngineParts.h"

#include <cerrno>
#include <cstring>
#include <strings.h>
#include <system_error>

namespace http::detail {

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

} // namespace http::detail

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

void Engine::Get(const std::string &pattern, Handler handler)
{
    m_routes.push_back({"GET", std::regex(pattern), std::move(handler), {}});
}

void Engine::Post(const std::string &pattern, Handler handler, ConsumerFactory consumer)
{
    m_routes.push_back({"POST", std::regex(pattern), std::move(handler), std::move(consumer)});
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
        std::size_t counts = 0;
        const auto result = m_handlers.pull(lines, counts);
        for (const auto &line : lines)
            m_out += line;
        m_lastPullGave = !m_out.empty();
        if (m_lastPullGave) {
            m_given.push_back({m_handed + m_out.size(), counts});
            // A cut reaches back no further than a socket's and the
            // daemon's buffers: what lies far behind is known taken.
            while (m_given.size() > 1 && m_given.front().end + kGivenReach < m_handed)
                m_given.pop_front();
        }
        if (result == Pull::End)
            m_ending = true;
        else if (m_out.empty() && now - m_lastWrite >= std::chrono::seconds(m_keepAliveSeconds))
            m_out = "\n"; // a quiet stream tells its reader it is alive
    }
    if (m_sent < m_out.size()) {
        const size_t piece = std::min(max, m_out.size() - m_sent);
        std::memcpy(buffer, m_out.data() + m_sent, piece);
        m_sent += piece;
        m_handed += piece;
        m_lastWrite = now;
        return static_cast<long>(piece);
    }
    return m_ending ? kEnd : kWait;
}

void LineStream::untaken(std::uint64_t bytes)
{
    m_untaken = bytes;
}

void LineStream::finished()
{
    auto closed = std::move(m_handlers.closed);
    if (!closed)
        return;
    // A cut one: the lines whose bytes end past what the reader took.
    // Otherwise the last pull's lines count unless the daemon asked for
    // more after them, as only then were they all in the socket.
    std::size_t lost = 0;
    if (m_untaken) {
        const auto reached = m_handed - std::min(m_handed, *m_untaken);
        for (auto it = m_given.rbegin(); it != m_given.rend() && it->end > reached; ++it)
            lost += it->counts;
    } else if (m_lastPullGave && !m_given.empty()) {
        lost = m_given.back().counts;
    }
    closed(lost);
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
                holder->fd = state.fd;
                {
                    // A kept-alive connection's earlier answer is none of this one's.
                    std::lock_guard hold(state.piecesMutex);
                    state.pieces.clear();
                    state.bodyHanded = 0;
                    state.untaken.reset();
                }
                holder->chunked = response.length < 0 && exchange.request.version != "HTTP/1.0";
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
    const auto *state = holder->connection ? static_cast<const Connection *>(holder->connection.get()) : nullptr;
    if (holder->stopping->load() || (state && state->hungUp))
        return MHD_CONTENT_READER_END_WITH_ERROR;
    const long got = holder->source->read(position, buffer, max);
    if (got > 0) {
        if (holder->progressMs)
            *holder->progressMs = nowMs();
        if (holder->connection) {
            // The daemon asks only once what it held is all in the socket:
            // this piece ends where the socket's bytes do now, plus itself
            // (and its chunk's frame).
            auto &state = *std::static_pointer_cast<Connection>(holder->connection);
            const auto acknowledged = detail::acknowledgedBytes(holder->fd);
            auto wireEnd = acknowledged + std::uint64_t(detail::heldBytes(holder->fd)) + std::uint64_t(got);
            if (holder->chunked) {
                char hex[24];
                wireEnd += std::uint64_t(std::snprintf(hex, sizeof hex, "%lx", got)) + 4;
            }
            std::lock_guard hold(state.piecesMutex);
            while (!state.pieces.empty() && state.pieces.front().wireEnd <= acknowledged)
                state.pieces.pop_front();
            state.pieces.push_back({wireEnd, state.bodyHanded});
            state.bodyHanded += std::uint64_t(got);
        }
        return got;
    }
    if (got == Source::kEnd)
        return MHD_CONTENT_READER_END_OF_STREAM;
    if (got != Source::kWait || !holder->waker)
        return MHD_CONTENT_READER_END_WITH_ERROR;
    auto &waker = *holder->waker;
    std::lock_guard lock(waker.m_mutex);
    // A hang-up seen meanwhile finds it parked, or it sees the hang-up here.
    if (waker.m_done || holder->stopping->load() || (state && state->hungUp))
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
    if (holder->connection) {
        auto &state = *std::static_pointer_cast<Connection>(holder->connection);
        std::optional<std::uint64_t> untaken;
        {
            std::lock_guard hold(state.piecesMutex);
            untaken = state.untaken;
        }
        if (untaken)
            holder->source->untaken(*untaken);
    }
    holder->source->finished();
    delete holder;
}

} // namespace http
