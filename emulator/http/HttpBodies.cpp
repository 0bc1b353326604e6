// Bodies and multipart: a request's head read one way, its body taken as it
// arrives (kept, or fed to a route's consumer) within its client's account.
#include "HttpEngineParts.h"

#include <cstring>
#include <strings.h>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace http::detail {

// Percent escapes are decoded in one pass, so decoded bytes are not looked at again: with
// plusIsSpace, "a%2Bb+c" gives "a+b c", the escaped plus surviving. An escape that is cut short or
// not hexadecimal, such as "%4" at the end or "%zz", stays as it was written.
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

// Pairs are split on the raw text and decoded afterwards, so an escaped "&" or "=" stays inside
// its name or value. "a=1&&b" gives a="1" and b="": the empty piece is skipped, and a name without
// "=" gets an empty value.
void parseQuery(const std::string &query, Params &params)
{
    size_t from = 0;
    // The <= lets an empty last piece through, which substr allows at from == size. The step to
    // end + 1 then passes the size and ends the loop.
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
    // Text made of nothing but blanks has to return here, since the subtraction below needs a real
    // first position. For " ab " first is 1 and the last is 2, so two characters are kept.
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

} // namespace http::detail

namespace http {

bool CaseLess::operator()(const std::string &a, const std::string &b) const
{
    // Names that differ only in case are neither less nor greater than each other, so an ordered
    // container using this treats them as the same key. The comparison must stay strict for such a
    // container to work.
    return ::strcasecmp(a.c_str(), b.c_str()) < 0;
}

std::string boundaryOf(const std::string &contentType)
{
    // The lowered copy serves just to find the parameter, whatever its case. The value is cut from
    // the original text at the same offset, because a boundary is compared case for case with the
    // body.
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
    // A missing boundary and one longer than 70 characters both come back empty, and
    // MultipartParser starts out failed on an empty boundary.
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

// Takes the body in pieces of whatever size and runs the states Preamble, Head, Content, and then
// Head again or Done. False is final: later calls return it at once. True means nothing has failed
// so far, not that the closing boundary was seen. No callback marks the end of a part; the next
// header call, or the end of the body, implies it.
bool MultipartParser::feed(const char *data, size_t size)
{
    if (m_state == State::Failed)
        return false;
    // Whatever follows the closing boundary is ignored without being buffered.
    if (m_state == State::Done)
        return true;
    m_buffer.append(data, size);
    constexpr size_t kMaxHead = 8 * 1024;
    for (;;) {
        if (m_state == State::Preamble || m_state == State::Content) {
            const auto at = m_buffer.find(m_delimiter);
            // Without a match, the tail could still be the start of a delimiter, so one byte less
            // than its length is held back. With 100 bytes buffered and a delimiter of 10, 91 are
            // usable and 9 wait for the next piece.
            const size_t usable = at != std::string::npos ? at
                : m_buffer.size() >= m_delimiter.size() ? m_buffer.size() - m_delimiter.size() + 1
                                                        : 0;
            // A part's content may arrive in several calls, or in none if it is empty. The pointer
            // leads into m_buffer, which is erased right after, so the callback must copy what it
            // wants to keep. Preamble bytes skip this call and are dropped.
            if (m_state == State::Content && usable > 0 && !m_content(m_buffer.data(), usable)) {
                m_state = State::Failed;
                return false;
            }
            if (at == std::string::npos) {
                m_buffer.erase(0, usable);
                return true;
            }
            // The delimiter begins with the line break before the dashes, so that break goes with
            // it and never reaches the part's content.
            m_buffer.erase(0, at + m_delimiter.size());
            m_state = State::Head;
        }
        if (m_state == State::Head) {
            if (m_buffer.size() < 2)
                return true;
            // Two bytes are needed to tell the closing boundary, followed by "--", from one that
            // opens another part.
            if (m_buffer.compare(0, 2, "--") == 0) {
                m_state = State::Done;
                m_buffer.clear();
                return true;
            }
            // The buffer still starts with the line break that ended the boundary line. A part
            // without any header lines therefore matches at 0 and yields an empty head.
            const auto end = m_buffer.find("\r\n\r\n");
            if (end == std::string::npos) {
                // Bounds what is buffered while waiting for the blank line that ends the head.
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
        // Also passes over the empty first line left by the boundary's own line break.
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
            // In form-data; name="a;b" the second field first finds the semicolon at 18, inside
            // the quotes that open at 16. The search then resumes from the closing quote at 20.
            // With no semicolon left, npos is greater than any quote position, so a quoted last
            // field takes this path too.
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
    // Called for every head, even one that gave no name; its answer decides whether parsing goes
    // on.
    return m_header(part);
}

std::string Request::get_header_value(const std::string &name) const
{
    // An absent header and an empty one look the same to the caller.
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
    // Just the first 19 characters are compared, the length of the media type, so parameters such
    // as the boundary may follow.
    return ::strncasecmp(get_header_value("Content-Type").c_str(), "multipart/form-data", 19) == 0;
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
    // The daemon's context pointer owns this heap-allocated shared_ptr, which onCompleted deletes.
    // Parked state and worker jobs hold copies of their own, so the exchange can outlive the
    // request.
    return new std::shared_ptr<Exchange>(std::move(exchange));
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
    // Method and version are set before access() calls begin(), which matches routes by method.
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
        // Ends the head's deadline, which tick() applies while inHead is set; onCompleted sets it
        // again for the next request.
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
    // The target is split before decoding, so an escaped "?" stays in the path. "/a%20b?x=1+2"
    // gives the path "/a b" and x="1 2", a plus being a space in the query alone.
    const auto mark = request.target.find('?');
    request.path = decode(request.target.substr(0, mark), false);
    if (mark != std::string::npos)
        parseQuery(request.target.substr(mark + 1), request.params);
    for (const auto &route : m_routes) {
        std::smatch match;
        if (route.method == request.method && std::regex_match(request.path, match, route.pattern)) {
            // A pointer into m_routes is kept for the life of the exchange, so the routes must
            // stay in place while requests are served. The first route that matches wins.
            exchange.route = &route;
            // The first entry is the whole path and the capture groups follow from index 1. They
            // are copied as strings, since the match itself points into request.path.
            for (const auto &group : match)
                request.matches.push_back(group.str());
            break;
        }
    }
    auto &response = exchange.response;
    const auto length = request.get_header_value("Content-Length");
    // At most 18 digits reach stoull, which fit in 64 bits, so it can neither overflow nor throw
    // on a stray character. A malformed length is treated as too large.
    const bool declaredTooLarge = !length.empty()
        && (length.size() > 18 || length.find_first_not_of("0123456789") != std::string::npos
            || std::stoull(length) > m_limits.maxBodyBytes);
    // Lengths that disagree leave the body's end to whoever reads it: refused.
    bool lengthsDisagree = false;
    // Repeated lengths are compared as text, so "5" and "05" disagree as well.
    for (auto [at, end] = request.headers.equal_range("Content-Length"); at != end; ++at)
        lengthsDisagree = lengthsDisagree || at->second != length;
    std::string coding = request.get_header_value("Transfer-Encoding");
    std::transform(coding.begin(), coding.end(), coding.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    const bool hasBody = (!length.empty() && length != "0") || coding.find("chunked") != std::string::npos;
    // Starts true so that each refusal below needs to set no more than its response. Their order
    // decides which one is reported when several apply, and the head check runs last, for a
    // request with a body and a route.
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
    // The route is set here, as a missing one was answered above. If the factory gives no
    // consumer, access() keeps the body in the spool.
    if (exchange.route->consumer)
        request.consumer = exchange.route->consumer(request);
    return true;
}

int Engine::access(MHD_Connection *connection, const std::shared_ptr<Exchange> &shared, const char *data,
                   size_t *size)
{
    auto &exchange = *shared;
    // The first call handles the head alone; the daemon calls again with the body's pieces, and
    // then with a size of 0 once all of it is in.
    if (!exchange.begun)
        return begin(connection, exchange) ? MHD_YES : MHD_NO;
    if (*size > 0) {
        // Setting the size to 0 tells the daemon the whole piece was taken; anything left would be
        // offered again. This holds for dropped pieces too.
        const size_t piece = *size;
        *size = 0;
        exchange.received += piece;
        // After a grace a body keeps a minimum rate on average, or is cut off.
        const auto elapsed = std::chrono::duration<double>(Clock::now() - exchange.bodySince).count();
        // With a grace of 10 seconds and a rate of 1000 bytes a second, a body must have brought
        // 5000 bytes by second 15. The test runs as a piece arrives.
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
            // A consumer that returns false wants no more: later pieces are dropped without being
            // charged to the account, and the request still goes on to its handler.
            exchange.consumerDone = !consumer->feed(data, piece);
        } else if (!exchange.spool.append(data, piece)) {
            exchange.overHeld = true;
        }
        return MHD_YES;
    }
    // The whole request is in.
    std::lock_guard lock(exchange.mutex);
    // The order of these tests matters, because the daemon comes back here after each resume. A
    // hang-up closes the connection, a finished answer is queued, and a request already handed
    // over is not posted twice.
    if (exchange.gone)
        return MHD_NO; // its client hung up while it waited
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
    {
        // Parked where a hang-up finds it, unless its client has hung up already.
        std::lock_guard hold(m_mutex);
        // m_mutex is taken while exchange.mutex is held. hungUp() lets go of m_mutex before it
        // locks the exchange, and taking both there in the opposite order could deadlock. Since
        // both sides use m_mutex, either the hang-up is seen here or hungUp() finds the parked
        // exchange.
        const auto it = m_connections.find(connection);
        if (it != m_connections.end()) {
            if (it->second->hungUp)
                return MHD_NO;
            it->second->parked = shared;
        }
    }
    exchange.dispatched = true;
    // The job locks the mutex this call still holds, so it cannot pass its first check until the
    // connection is suspended below. A quick answer thus cannot try to resume too early. The
    // captured shared_ptr keeps the exchange alive if the request completes first.
    const bool posted = m_pool->post(exchange.request.remote_addr, [this, connection, shared] {
        {
            // Its client hung up before its turn: nobody waits for its answer.
            std::lock_guard hold(shared->mutex);
            if (shared->gone)
                return;
        }
        run(*shared);
        std::shared_ptr<Source> dropped;
        {
            std::lock_guard hold(shared->mutex);
            shared->answered = true;
            // The connection is touched just while it is marked suspended, since the daemon keeps
            // it until it is resumed. Clearing the mark under the mutex ensures that either this
            // job or hungUp() resumes it, not both.
            if (shared->suspended) {
                shared->suspended = false;
                MHD_resume_connection(connection);
            } else if (shared->gone) {
                // The source is moved out so that finished() runs after the mutex is let go.
                dropped = std::move(shared->response.source);
            }
        }
        // An answer nobody will read is done with as one whose connection closed.
        if (dropped)
            dropped->finished();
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

} // namespace http
