#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

struct MHD_Connection;
struct MHD_Daemon;

// The emulator's HTTP servers, on libmicrohttpd: connections are served by
// a few polling threads (epoll), so waiting on the network costs a socket
// and a bounded buffer, never a thread. A request is handed to a small pool
// of workers only once it has arrived whole, and long answers (files,
// stored pictures, line streams) are read out piece by piece as the reader
// takes them.
namespace http {

struct CaseLess
{
    bool operator()(const std::string &a, const std::string &b) const;
};
using Headers = std::multimap<std::string, std::string, CaseLess>;
using Params = std::multimap<std::string, std::string>;

struct MultipartFormData
{
    std::string name;
    std::string content;
    std::string filename;
    std::string content_type;
};
using MultipartFormDataMap = std::multimap<std::string, MultipartFormData>;

// The boundary a multipart Content-Type names; empty when it names none.
[[nodiscard]] std::string boundaryOf(const std::string &contentType);

// A multipart/form-data body read as it arrives, in pieces of any size:
// each part's head (name, file name, type), then its content in pieces.
class MultipartParser final
{
public:
    using Header = std::function<bool(const MultipartFormData &)>; // content empty; false: stop
    using Content = std::function<bool(const char *, size_t)>;      // false: stop
    MultipartParser(const std::string &boundary, Header header, Content content);

    // False once the body is malformed or a callback said stop.
    bool feed(const char *data, size_t size);
    // The closing boundary has been read.
    [[nodiscard]] bool complete() const { return m_state == State::Done; }

private:
    enum class State { Preamble, Head, Content, Done, Failed };
    bool parseHead(const std::string &head);

    std::string m_delimiter; // "\r\n--boundary"
    Header m_header;
    Content m_content;
    State m_state = State::Preamble;
    std::string m_buffer;
};

// Takes a request's body as it arrives, for a route that reads it in pieces
// instead of whole; the handler finds it in Request::consumer.
class BodyConsumer
{
public:
    virtual ~BodyConsumer() = default;
    // False: the rest of the body is not wanted (it is read and dropped).
    virtual bool feed(const char *data, size_t size) = 0;
};

struct Request
{
    std::string method;
    std::string path;   // decoded, without the query
    std::string target; // as sent: path and query
    std::string version;
    Headers headers;
    Params params; // the query's
    std::string body;
    std::vector<std::string> matches; // the route's pattern groups, [0] the whole path
    std::string remote_addr;
    int remote_port = 0;
    int local_port = 0;
    std::shared_ptr<BodyConsumer> consumer; // routes that read their body in pieces

    [[nodiscard]] bool has_header(const std::string &name) const { return headers.count(name) != 0; }
    [[nodiscard]] std::string get_header_value(const std::string &name) const;
    [[nodiscard]] bool has_param(const std::string &name) const { return params.count(name) != 0; }
    [[nodiscard]] std::string get_param_value(const std::string &name) const;
    [[nodiscard]] bool is_multipart_form_data() const;
};

class Engine;

// Lets an answer that had nothing to send go on: an answer whose source said
// "wait" is parked (its connection suspended, no thread held) until wake().
class Waker final
{
public:
    void wake();
    // Wakes it once `milliseconds` have passed (the source polls a condition).
    void wakeAfter(int milliseconds);

private:
    friend class Engine;
    std::mutex m_mutex;
    MHD_Connection *m_connection = nullptr;
    Engine *m_engine = nullptr;
    std::weak_ptr<Waker> m_self;
    bool m_suspended = false;
    bool m_pending = false; // woken while not parked: try again at once
    bool m_done = false;
    int m_keepAliveSeconds = 0; // parked this long: woken to send a keep-alive
    std::chrono::steady_clock::time_point m_parkedSince;
};

// An answer's body produced as the reader takes it.
class Source
{
public:
    static constexpr long kWait = 0;  // nothing now: parked until its Waker wakes it
    static constexpr long kEnd = -1;  // complete
    static constexpr long kFail = -2; // cut off: the connection is closed
    virtual ~Source() = default;
    // Copies up to `max` bytes at `offset` (the sum of what it gave before).
    virtual long read(std::uint64_t offset, char *buffer, size_t max) = 0;
    // Just before finished(), when the engine cut the connection: how many
    // of the bytes it gave the reader never took (still in the server's
    // socket or the daemon's buffer, or not yet asked for).
    virtual void untaken(std::uint64_t bytes) { (void)bytes; }
    // The connection is done with it (answered, closed or cut).
    virtual void finished() {}
    // Whether read() waits on storage (a file, the database): it is then
    // called on a worker, a block ahead of the reader, never on a polling
    // thread, which serves every other connection meanwhile.
    [[nodiscard]] virtual bool blocks() const { return false; }
};

// A long-lived answer of lines (application/x-ndjson, chunked). Its lines
// come from `pull`, called only when what it has already given is written
// out, so a reader that stops reading holds at most one connection's
// buffer here; the caller's own queue decides what such a reader loses.
class LineStream final : public Source
{
public:
    enum class Pull { More, End };
    struct Handlers
    {
        // On an engine thread, when the stream has room: the lines to send
        // now (none: nothing new), or End once it is over (after these),
        // and how many lines of the caller's they stand for.
        std::function<Pull(std::deque<std::string> &lines, std::size_t &counts)> pull;
        // Once the connection is done with it (closed, cut or stopped): how
        // many of the lines counted by `pull` never reached the reader, as
        // far as the engine knows (a cut one: what its socket still held).
        std::function<void(std::size_t lost)> closed;
    };
    LineStream(Handlers handlers, std::shared_ptr<Waker> waker, int keepAliveSeconds);

    long read(std::uint64_t offset, char *buffer, size_t max) override;
    void untaken(std::uint64_t bytes) override;
    void finished() override;
    [[nodiscard]] const std::shared_ptr<Waker> &waker() const { return m_waker; }
    [[nodiscard]] int keepAliveSeconds() const { return m_keepAliveSeconds; }

private:
    Handlers m_handlers;
    std::shared_ptr<Waker> m_waker;
    int m_keepAliveSeconds;
    std::string m_out;
    size_t m_sent = 0;
    bool m_ending = false;
    // What each pull that gave lines stood for, by where its bytes end in
    // the body: as far back as a cut's untaken bytes can reach.
    struct Given
    {
        std::uint64_t end;
        std::size_t counts;
    };
    static constexpr std::uint64_t kGivenReach = 16 * 1024 * 1024;
    std::deque<Given> m_given;
    std::uint64_t m_handed = 0; // body bytes given to the engine
    bool m_lastPullGave = false;
    std::optional<std::uint64_t> m_untaken;
    std::chrono::steady_clock::time_point m_lastWrite = std::chrono::steady_clock::now();
};

struct Response
{
    int status = 200;
    Headers headers;
    std::string body;
    // A body produced as the reader takes it, instead of `body`.
    std::shared_ptr<Source> source;
    std::shared_ptr<Waker> waker; // for a source that can say "wait"
    std::int64_t length = -1;     // of the source; -1: unknown (chunked)
    int stallSeconds = 0; // a reader that takes nothing this long is cut off (0: the engine's idle time)

    void set_header(const std::string &name, const std::string &value);
    void set_content(const std::string &text, const std::string &type);
    // A body of `size` bytes, or of unknown size (-1: chunked), from `source`.
    void set_source(std::shared_ptr<Source> from, std::int64_t size, const std::string &type,
                    std::shared_ptr<Waker> wakeWith = {});
    void set_line_stream(std::shared_ptr<LineStream> stream, int stall);
};

using Handler = std::function<void(const Request &, Response &)>;
// Whether to read this request's body in pieces, and with what; null: whole.
using ConsumerFactory = std::function<std::shared_ptr<BodyConsumer>(const Request &)>;

struct Limits
{
    std::uint64_t maxBodyBytes = 64 * 1024;
    size_t workers = 4;             // handler threads to start with; more start while all are busy
    int idleSeconds = 10;           // a connection that moves nothing this long is closed
    int headSeconds = 10;           // a request's head must be whole this long after it may begin
    int bodyGraceSeconds = 5;       // a body's first seconds, free of the minimum rate
    std::uint64_t minBodyRate = 1024; // bytes a second a body must keep on average after the grace
};

// One HTTP server: a route table and the daemon that serves it.
class Engine final
{
public:
    explicit Engine(Limits limits);
    ~Engine();
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;

    void Get(const std::string &pattern, Handler handler);
    void Post(const std::string &pattern, Handler handler, ConsumerFactory consumer = {});
    // Before the body is read: true when `response` now answers the request
    // (its body then never read), false to go on.
    void setHeadCheck(std::function<bool(const Request &, Response &)> check) { m_headCheck = std::move(check); }

    // Listens on `host` (port 0: a free one); the port, or -1.
    int bind(int port, const std::string &host = "127.0.0.1");
    bool start();
    void stop();

    // For streams: a stream whose reader takes nothing this long is closed
    // (the default of set_line_stream's `stall` when it is 0).
    static void setStreamStallSeconds(int seconds);
    [[nodiscard]] static int streamStallSeconds();
    // For tests only: the timer pauses this long, its lock held, before it
    // looks at the parked answers' wakers, so that answers ending on the
    // polling threads meanwhile let go of theirs in the middle of its pass.
    static void setWakerPassPause(int milliseconds);
    // Raises the descriptor limit to the hard limit; the limit now.
    static std::uint64_t raiseDescriptorLimit();
    // What the servers of this process may hold for their clients at once
    // (bodies being received, answers being read out): per client address,
    // and in all.
    static void setHeldBytesBounds(std::uint64_t perAddress, std::uint64_t total);
    // What they hold now.
    [[nodiscard]] static std::uint64_t heldBytes();

    static constexpr int kRetryAfterSeconds = 2;

private:
    struct Exchange;
    struct Connection;
    struct Route
    {
        std::string method;
        std::regex pattern;
        Handler handler;
        ConsumerFactory consumer;
    };
    class WorkerPool;

    static void *onUri(void *cls, const char *uri, MHD_Connection *connection);
    static int onAccess(void *cls, MHD_Connection *connection, const char *url, const char *method,
                        const char *version, const char *uploadData, size_t *uploadSize, void **context);
    static void onCompleted(void *cls, MHD_Connection *connection, void **context, int reason);
    static void onConnection(void *cls, MHD_Connection *connection, void **socketContext, int code);
    static long onRead(void *cls, std::uint64_t position, char *buffer, size_t max);
    static void onFree(void *cls);

    int access(MHD_Connection *connection, const std::shared_ptr<Exchange> &shared, const char *data, size_t *size);
    bool begin(MHD_Connection *connection, Exchange &exchange);
    int queue(MHD_Connection *connection, Exchange &exchange, bool closeAfter);
    void run(Exchange &exchange);
    void tick();
    void hungUp(std::uint64_t serial);
    void closeHangupWatch();

    Limits m_limits;
    std::vector<Route> m_routes;
    std::function<bool(const Request &, Response &)> m_headCheck;
    int m_listener = -1;
    int m_port = -1;
    MHD_Daemon *m_daemon = nullptr;
    std::unique_ptr<WorkerPool> m_pool;
    std::atomic<bool> m_stopping{false};

    std::mutex m_mutex; // connections and wakers
    std::map<MHD_Connection *, std::shared_ptr<Connection>> m_connections;
    std::vector<std::weak_ptr<Waker>> m_wakers;
    size_t m_closedSinceTrim = 0;
    size_t m_closedAtLastLook = 0;
    std::chrono::steady_clock::time_point m_lastTrim;
    std::multimap<std::chrono::steady_clock::time_point, std::weak_ptr<Waker>> m_timers;
    std::condition_variable m_tickWake;
    std::thread m_ticker;
    // Sees a client hang up while its connection is parked (the daemon does
    // not look at a parked connection's socket).
    int m_hangups = -1;     // epoll
    int m_stopWatching = -1; // eventfd
    std::uint64_t m_nextSerial = 0;
    std::map<std::uint64_t, MHD_Connection *> m_serials;
    std::thread m_hangupWatcher;

    friend class Waker;
};

// The value of one hexadecimal digit of a percent escape, -1 for any other character.
[[nodiscard]] int hexValue(char c);

} // namespace http
