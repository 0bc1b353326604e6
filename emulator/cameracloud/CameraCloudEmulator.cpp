/*
 * Answers as a camera cloud on three TCP ports of one host: an HTTP discovery service, a control
 * link of framed JSON messages, and a relay link that streams H.264. A client asks discovery for
 * the control port, logs in there, learns the relay's address from the camera replies, then opens
 * a relay link whose play request starts the stream. start() opens both listeners before
 * discovery, because the discovery answer carries the control port, and each accepted connection
 * runs on its own thread. Those threads, the discovery handler and the caller's switches for
 * delays, ignored requests and overrides share state under m_mutex. stop() clears m_running, shuts
 * the sockets down and joins the threads.
 */
#include "CameraCloudEmulator.h"

#include "H264Clip.h"

#include "HttpEngine.h"

#include <json/json.h>
#include <md5.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#ifndef ORBIT_CAMERA_CLIP
#define ORBIT_CAMERA_CLIP ""
#endif
#ifndef ORBIT_CAMERA_CLIP_WIDTH
// Width and height apply when the build defines none; the constructor falls back on the pair when
// the options lack a positive size.
#define ORBIT_CAMERA_CLIP_WIDTH 320
#endif
#ifndef ORBIT_CAMERA_CLIP_HEIGHT
#define ORBIT_CAMERA_CLIP_HEIGHT 240
#endif

namespace {

// Same key as the camera cloud's clients; the emulator itself never
// scrambles what it sends.
constexpr int kMaxFrame = 102400;
// Sent as the user id in a successful login, and used as the author of a new discussion whose
// request names no userId.
constexpr int kUserId = 20150;

// The ids here are what Camera::place refers to, and what requests 4 and 202 accept as known
// nodes.
struct Place
{
    const char *id;
    const char *name;
    int active;
    const char *description;
};

// Ties a camera to a Place by the place's id. The flags are ints so that they can be summed or
// printed straight into the reply lists.
struct Camera
{
    const char *id;
    const char *name;
    const char *place;
    // At 0 the camera is still listed, but it is left out of the online count and the relay
    // refuses to play it.
    int active;
    int valid; // the "expiredList" entry: 1 while the school's service runs
};

// Replies walk this table in order, so entry i of each list in reply 3 describes the same place.
const Place kPlaces[] = {
    {"1001", "幼儿园一楼", 1, "一楼的教室和操场"},
    {"1002", "幼儿园二楼", 1, "二楼的教室和午睡室"},
};

// Place 1002 has one inactive camera, so request 3 reports camera counts "2;2" but online counts
// "2;1".
const Camera kCameras[] = {
    {"sxt-1001-1", "大一班教室", "1001", 1, 1},
    {"sxt-1001-2", "操场", "1001", 1, 1},
    {"sxt-1002-1", "小二班教室", "1002", 1, 1},
    {"sxt-1002-2", "午睡室", "1002", 0, 0},
};

// Returns a pointer into the static table, valid for the whole run, or null for an unknown or
// empty id; callers use the null as their validity test.
const Camera *findCamera(const std::string &id)
{
    for (const auto &c : kCameras)
        if (id == c.id)
            return &c;
    return nullptr;
}

// Converts text between encodings. If the converter cannot be opened the input comes back
// unchanged; if a sequence is invalid or cut short, what was converted up to that point comes
// back.
std::string iconvText(const char *to, const char *from, const std::string &in)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1))
        return in;
    std::string input = in;
    std::string out;
    char *src = input.data();
    size_t left = input.size();
    char buffer[4096];
    while (left > 0) {
        char *dst = buffer;
        size_t room = sizeof buffer;
        // iconv advances src and left itself, so each pass goes on where the last one stopped,
        // with an empty buffer.
        const size_t r = iconv(cd, &src, &left, &dst, &room);
        out.append(buffer, size_t(dst - buffer));
        // E2BIG only means the 4096-byte buffer is full, so the loop goes round again. Other
        // errors would repeat on the same bytes forever, hence the break.
        if (r == size_t(-1) && errno != E2BIG)
            break;
    }
    iconv_close(cd);
    return out;
}

std::string compact(const Json::Value &v)
{
    Json::StreamWriterBuilder b;
    b["indentation"] = "";
    b["emitUTF8"] = true;
    return Json::writeString(b, v);
}

// Indented form for the relay's JSON frames, also with raw UTF-8, which relayJsonFrame then
// converts.
std::string pretty(const Json::Value &v)
{
    Json::StreamWriterBuilder b;
    b["indentation"] = "  ";
    b["emitUTF8"] = true;
    return Json::writeString(b, v);
}

// Succeeds only for a JSON object, because callers go on to use get() with a key, which throws on
// other kinds of value. The parser can throw too, for example on very deep nesting, and that
// counts as a failed parse.
bool parse(const std::string &text, Json::Value &out)
{
    Json::CharReaderBuilder b;
    std::unique_ptr<Json::CharReader> r(b.newCharReader());
    std::string errors;
    try {
        return r->parse(text.data(), text.data() + text.size(), &out, &errors) && out.isObject();
    } catch (const Json::Exception &) {
        return false;
    }
}

// MD5 as upper-case hex, the form in which a login request must carry the password; the comparison
// there is case-sensitive. The cast to unsigned char keeps toupper within its allowed range.
std::string md5Upper(const std::string &text)
{
    char hex[MD5_DIGEST_STRING_LENGTH];
    MD5Data(reinterpret_cast<const uint8_t *>(text.data()), text.size(), hex);
    std::string out(hex);
    for (auto &c : out)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Writes n as four bytes, lowest first, whatever the host's byte order: 12 becomes 0c 00 00 00.
// readFrames decodes the same order.
void putLength(std::string &out, uint32_t n)
{
    out.push_back(char(n & 0xff));
    out.push_back(char((n >> 8) & 0xff));
    out.push_back(char((n >> 16) & 0xff));
    out.push_back(char((n >> 24) & 0xff));
}

// Control-link frame: N, flag 0, payload, terminator.
std::string controlFrame(const std::string &payload)
{
    std::string out;
    // The length counts the flag and the terminator but not its own four bytes: a 10-byte payload
    // gives N = 12 and a frame of 16 bytes.
    putLength(out, uint32_t(payload.size() + 2));
    out.push_back(0);
    out += payload;
    out.push_back(0);
    return out;
}

// Relay JSON frame: N, type 0, pretty JSON, NUL.
std::string relayJsonFrame(const Json::Value &message)
{
    const std::string text = iconvText("GB18030", "UTF-8", pretty(message));
    std::string out;
    // The size is taken after conversion to GB18030, since a Chinese character usually takes three
    // bytes in UTF-8 and two in GB18030.
    putLength(out, uint32_t(text.size() + 2));
    out.push_back(0);
    out += text;
    out.push_back(0);
    return out;
}

// Relay media frame: N, type 1, 28-byte header, H.264, one trailing byte.
std::string relayMediaFrame(const std::string &h264, bool key, int frameRate, uint32_t sequence)
{
    // Bytes that are not set below stay zero. The sequence number goes in bytes 4 to 7, lowest
    // first, and byte 15 marks a key frame.
    uint8_t header[28] = {};
    header[4] = uint8_t(sequence);
    header[5] = uint8_t(sequence >> 8);
    header[6] = uint8_t(sequence >> 16);
    header[7] = uint8_t(sequence >> 24);
    header[15] = key ? 1 : 0;
    // Only the low five bits are kept, so rates up to 31 pass unchanged and 32 would be sent as 0.
    header[24] = uint8_t(frameRate & 0x1f);
    std::string out;
    // 30 is the type byte, the 28-byte header and the trailing byte: 1,000 bytes of H.264 give N =
    // 1030 and 1,034 bytes on the wire.
    putLength(out, uint32_t(h264.size() + 30));
    out.push_back(1);
    out.append(reinterpret_cast<const char *>(header), sizeof header);
    out += h264;
    out.push_back(0);
    return out;
}

// Loops because send may accept only part of the bytes. False means the link is unusable, possibly
// after part of the frame has gone out, so the stream must not go on.
bool sendAll(int fd, const std::string &bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return; without it SIGPIPE
        // would end the process by default.
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

// Opens a listening IPv4 socket and returns it, or -1 with nothing left open. port goes both ways:
// pass 0 to let the system choose, and read the actual port back from it.
int listenOn(const std::string &host, int &port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    int one = 1;
    // Lets a restarted emulator bind a fixed port again while old connections on it are still in
    // TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    // inet_pton takes only a dotted IPv4 address, so a host name such as localhost fails here.
    if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1
        || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        return -1;
    }
    socklen_t size = sizeof address;
    // Needed for port 0, where only the bound socket knows which number the system picked.
    getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size);
    port = ntohs(address.sin_port);
    return fd;
}

// The camera cloud's message: {"id", "msgType", "realm", "params"}.
Json::Value envelope(const Json::Value &id, int msgType, int realm, const Json::Value &params)
{
    Json::Value message;
    message["id"] = id;
    message["msgType"] = msgType;
    message["realm"] = realm;
    message["params"] = params;
    return message;
}

// Joins one field of a place's cameras with semicolons in table order, so the id and name lists
// match index by index: for place 1001, pick = id gives "sxt-1001-1;sxt-1001-2". An unknown place
// gives an empty string.
std::string joinField(const char *(*pick)(const Camera &), const std::string &place)
{
    std::string out;
    for (const auto &c : kCameras) {
        if (place != c.place)
            continue;
        if (!out.empty())
            out += ';';
        out += pick(c);
    }
    return out;
}

} // namespace

// Holds the sockets, the discovery server and the discussions. A listener at -1 is not open, which
// is how stop() knows what to skip.
struct CameraCloudEmulator::Impl
{
    std::unique_ptr<http::Engine> discovery;
    int controlListen = -1;
    int relayListen = -1;
    // Held for one whole control frame, since a reply from a connection's thread and a notice
    // pushed by the caller can go to the same socket and must not mix their bytes.
    std::mutex sendMutex;
    // The ref fields are text so that an empty string can say the entry answers no other; they go
    // into the list replies unchanged.
    struct Discussion
    {
        int id;
        std::string camera;
        std::string content;
        std::string time;
        int userId;
        std::string nick;
        std::string refUserId;
        std::string refNick;
        std::string refDiscussId;
    };
    // Read and changed under m_mutex by requests 204, 205 and 206. The second entry answers the
    // first, so a list reply has both kinds from the start.
    std::vector<Discussion> discussions = {
        {101, "sxt-1001-1", "孩子们在做早操", "2026-12-01 09:10:00", 3001, "王老师", "", "", ""},
        {102, "sxt-1001-1", "今天的午餐很丰富", "2026-12-01 12:05:00", 3002, "李老师", "3001", "王老师", "101"},
    };
};

CameraCloudEmulator::CameraCloudEmulator() : CameraCloudEmulator(Options {}) {}

CameraCloudEmulator::CameraCloudEmulator(Options options)
    : m_options(std::move(options)), m_impl(std::make_unique<Impl>()), m_clip(std::make_unique<H264Clip>())
{
    if (m_options.clipPath.empty())
        m_options.clipPath = defaultClipPath();
    // Both sizes are replaced if either is missing, so a given width is not paired with the height
    // of another picture.
    if (m_options.streamWidth <= 0 || m_options.streamHeight <= 0) {
        m_options.streamWidth = ORBIT_CAMERA_CLIP_WIDTH;
        m_options.streamHeight = ORBIT_CAMERA_CLIP_HEIGHT;
    }
}

CameraCloudEmulator::~CameraCloudEmulator()
{
    // The connection threads use this object, so they must be joined before its members go away.
    stop();
}

// An empty variable counts as unset and leaves the default. One account variable fills both the
// user name and the password.
CameraCloudEmulator::Options CameraCloudEmulator::optionsFromEnvironment()
{
    Options options;
    if (const char *account = std::getenv("ORBIT_CAMERA_ACCOUNT"); account && *account)
        options.userName = options.password = account;
    if (const char *relay = std::getenv("ORBIT_CAMERA_RELAY_PASSWORD"); relay && *relay)
        options.relayPassword = relay;
    return options;
}

std::string CameraCloudEmulator::defaultClipPath()
{
    return ORBIT_CAMERA_CLIP;
}

// Loads the clip, opens the two listeners, then starts discovery. Calling it while running does
// nothing and returns true; a failure after the clip is loaded goes through stop(), which releases
// whatever was already open.
bool CameraCloudEmulator::start(std::string *error)
{
    if (m_running)
        return true;
    if (!m_clip->load(m_options.clipPath, error))
        return false;
    // The ports are copied because listenOn overwrites them with the real ones; m_options keeps
    // the request, so port 0 picks afresh on the next start.
    m_controlPort = m_options.controlPort;
    m_relayPort = m_options.relayPort;
    m_impl->controlListen = listenOn(m_options.host, m_controlPort);
    m_impl->relayListen = listenOn(m_options.host, m_relayPort);
    if (m_impl->controlListen < 0 || m_impl->relayListen < 0) {
        if (error)
            *error = "cannot listen on the control or relay port";
        stop();
        return false;
    }
    m_impl->discovery = std::make_unique<http::Engine>(http::Limits{});
    auto &server = *m_impl->discovery;
    // The part of the path after the underscore is the user name. Each request is counted and its
    // user recorded before an override or a 404 is chosen.
    server.Get(R"(/MasterController/LogicalServices_(.*))", [this](const http::Request &req, http::Response &res) {
        ++m_discoveries;
        const std::string user = req.matches[1];
        {
            std::lock_guard lock(m_mutex);
            m_lastDiscoveryUser = user;
            // An override wins over the user check, so it answers unknown users as well.
            if (m_discoveryOverride) {
                res.status = m_discoveryOverride->first;
                deliverDiscovery(res, m_discoveryOverride->second);
                return;
            }
        }
        if (user != m_options.userName) {
            res.status = 404;
            res.set_content("{\"error\":\"unknown user\"}", "application/json");
            return;
        }
        Json::Value answer;
        answer["ip"] = m_options.host;
        answer["port"] = m_controlPort;
        deliverDiscovery(res, compact(answer));
    });
    m_discoveryPort = server.bind(m_options.discoveryPort, m_options.host);
    if (m_discoveryPort <= 0 || !server.start()) {
        if (error)
            *error = m_options.discoveryPort > 0 ? "cannot listen on the discovery port" : "cannot listen on a discovery port";
        stop();
        return false;
    }
    // Must be set before the accept loops start, because they return as soon as they see it false.
    m_running = true;
    track(std::thread([this] { acceptLoop(m_impl->controlListen, false); }));
    track(std::thread([this] { acceptLoop(m_impl->relayListen, true); }));
    return true;
}

// Also cleans up after a half-finished start(), and a repeated call finds nothing left to release.
// The flag goes first so that loops woken by the shutdowns below end instead of waiting again.
void CameraCloudEmulator::stop()
{
    m_running = false;
    if (m_impl->discovery) {
        m_impl->discovery->stop();
        m_impl->discovery.reset();
    }
    // Only shut down here, not closed: the accept loops still poll these descriptors, and a closed
    // number could be reused for another socket.
    for (int *fd : {&m_impl->controlListen, &m_impl->relayListen}) {
        if (*fd >= 0)
            ::shutdown(*fd, SHUT_RDWR);
    }
    {
        std::lock_guard lock(m_mutex);
        for (const auto &[fd, relay] : m_connections)
            ::shutdown(fd, SHUT_RDWR);
    }
    // The threads are moved out and joined without the lock, because a connection's thread takes
    // m_mutex in removeConnection before it ends and would otherwise deadlock with the join.
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(m_mutex);
        threads.swap(m_threads);
    }
    for (auto &t : threads)
        if (t.joinable())
            t.join();
    // The accept loops have been joined by now, so the descriptors can be closed and reset to -1
    // for another start().
    for (int *fd : {&m_impl->controlListen, &m_impl->relayListen}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

// Keeps each accept and connection thread until stop() joins it, including those that have already
// finished.
void CameraCloudEmulator::track(std::thread thread)
{
    std::lock_guard lock(m_mutex);
    m_threads.push_back(std::move(thread));
}

// The flag stored with the descriptor tells relay links from control links, which is how the drop
// and push methods pick their targets.
void CameraCloudEmulator::addConnection(int fd, bool relay)
{
    std::lock_guard lock(m_mutex);
    m_connections[fd] = relay;
}

void CameraCloudEmulator::removeConnection(int fd)
{
    std::lock_guard lock(m_mutex);
    m_connections.erase(fd);
}

// Serves one listener. The 200 ms poll timeout bounds how long the loop can go without looking at
// m_running.
void CameraCloudEmulator::acceptLoop(int listenFd, bool relay)
{
    while (m_running) {
        pollfd p {listenFd, POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0)
            continue;
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        int one = 1;
        // Sends small frames at once instead of holding them back until earlier data is
        // acknowledged, which would disturb the pace of replies and pictures.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        addConnection(fd, relay);
        // stop() may have walked the connections just before this one was added, leaving it
        // without a shutdown, so the flag is checked again after adding.
        if (!m_running) {
            removeConnection(fd);
            ::close(fd);
            break;
        }
        track(std::thread([this, fd, relay] {
            if (relay)
                relayConnection(fd);
            else
                controlConnection(fd);
            // Removed before it is closed: afterwards the system may give the same number to a new
            // connection, whose entry this would erase.
            removeConnection(fd);
            ::close(fd);
        }));
    }
}

// Shuts the sockets down without closing them: the thread of each link sees the end of its data,
// leaves readFrames and closes its own descriptor. The listener stays open, so clients can connect
// again.
void CameraCloudEmulator::dropControlLinks()
{
    std::lock_guard lock(m_mutex);
    for (const auto &[fd, relay] : m_connections)
        if (!relay)
            ::shutdown(fd, SHUT_RDWR);
}

void CameraCloudEmulator::dropRelayLinks()
{
    std::lock_guard lock(m_mutex);
    for (const auto &[fd, relay] : m_connections)
        if (relay)
            ::shutdown(fd, SHUT_RDWR);
}

// Replies go out GB18030-encoded (requesters decode them so); pushed notices
// as UTF-8, which the client's router reads as is.
void CameraCloudEmulator::sendControl(int fd, const std::string &utf8Json, bool gb18030)
{
    // The conversion is done before the lock is taken, so sendMutex covers only the write.
    const std::string frame = controlFrame(gb18030 ? iconvText("GB18030", "UTF-8", utf8Json) : utf8Json);
    std::lock_guard lock(m_impl->sendMutex);
    sendAll(fd, frame);
}

void CameraCloudEmulator::pushTipNotice(int tipId, const std::string &title, const std::string &content)
{
    Json::Value params;
    params["realm"] = 11;
    params["cmd"] = 1;
    params["tipId"] = tipId;
    params["tipKindId"] = "1";
    params["tipKindName"] = "系统通知";
    params["tipTitle"] = title;
    params["tipContent"] = content;
    params["tipDatetime"] = "2026-12-14 08:00:00";
    // A pushed notice answers no request, so its id is 0.
    pushToControlLinks(envelope(0, 35, 11, params));
}

void CameraCloudEmulator::pushRelayNotice(int status, const std::string &ip, int port)
{
    Json::Value params;
    params["status"] = status;
    params["transpondIP"] = ip;
    params["transpondPort"] = port;
    pushToControlLinks(envelope(0, 11, 3, params));
}

// Reaches every open control link, logged in or not. The descriptors are copied first so that
// m_mutex is not held during sends, which can block.
void CameraCloudEmulator::pushToControlLinks(const Json::Value &message)
{
    std::vector<int> fds;
    {
        std::lock_guard lock(m_mutex);
        for (const auto &[fd, relay] : m_connections)
            if (!relay)
                fds.push_back(fd);
    }
    for (int fd : fds)
        sendControl(fd, compact(message), false);
}

// Holds back the next count replies of one type by delayMs each. A new call replaces what was left
// of the previous one.
void CameraCloudEmulator::delayReplies(int msgType, int delayMs, int count)
{
    std::lock_guard lock(m_mutex);
    m_delays[msgType] = {delayMs, count};
}

// Leaves the next count requests of one type without a reply; a count of 0 or less cancels that.
// With count 2, the first two go unanswered and the third gets its reply.
void CameraCloudEmulator::ignoreRequests(int msgType, int count)
{
    std::lock_guard lock(m_mutex);
    if (count > 0)
        m_ignored[msgType] = count;
    else
        m_ignored.erase(msgType);
}

void CameraCloudEmulator::setDiscoveryDelivery(Delivery delivery)
{
    // The value is atomic and read per request in deliverDiscovery, so no lock is taken and the
    // change applies from the next answer on.
    m_discoveryDelivery = delivery;
}

namespace {

// The discovery answer in pieces: at once (chunked), or one piece every
// 300 ms while the emulator runs.
class DiscoveryPieces final : public http::Source
{
public:
    // A null slowWhileRunning means no pauses, and the waker may then be null too, since it is
    // used only when pausing.
    DiscoveryPieces(std::string body, size_t piece, const std::atomic<bool> *slowWhileRunning,
                    std::shared_ptr<http::Waker> waker)
        : m_body(std::move(body)), m_piece(piece), m_running(slowWhileRunning), m_waker(std::move(waker))
    {
    }
    // Returns the number of bytes copied, or kEnd, kWait or kFail. The offset comes from the
    // caller, so the only state kept between calls is the time the next piece is due.
    long read(std::uint64_t offset, char *buffer, size_t max) override
    {
        if (offset >= m_body.size())
            return kEnd;
        if (m_running) {
            // Once the emulator stops, the answer breaks off instead of making the server wait for
            // the remaining pieces.
            if (!*m_running)
                return kFail;
            const auto now = std::chrono::steady_clock::now();
            // The first piece goes at once; later ones wait until 300 ms after the piece before.
            if (offset > 0 && now < m_due) {
                // The cast cuts off fractions, so 1 ms is added: with 120.7 ms left it wakes after
                // 121 ms, not at 120, when the piece would not yet be due.
                m_waker->wakeAfter(int(std::chrono::duration_cast<std::chrono::milliseconds>(m_due - now).count()) + 1);
                return kWait;
            }
            m_due = now + std::chrono::milliseconds(300);
        }
        // Takes the smallest of the piece size, the room in the buffer and what is left, so
        // neither end is overrun.
        const size_t piece = std::min({m_piece, max, m_body.size() - size_t(offset)});
        std::memcpy(buffer, m_body.data() + offset, piece);
        return long(piece);
    }

private:
    std::string m_body;
    size_t m_piece;
    const std::atomic<bool> *m_running;
    std::shared_ptr<http::Waker> m_waker;
    std::chrono::steady_clock::time_point m_due;
};

} // namespace

void CameraCloudEmulator::deliverDiscovery(http::Response &res, const std::string &body)
{
    constexpr const char *kType = "application/json";
    constexpr size_t kPieces = 3;
    // Rounds up so that three pieces suffice: a 40-byte body gives 14, 14 and 12 bytes. The
    // minimum of 1 keeps an empty body from giving a piece size of 0.
    const size_t piece = std::max<size_t>(1, (body.size() + kPieces - 1) / kPieces);
    switch (m_discoveryDelivery.load()) {
    case Delivery::Whole:
        res.set_content(body, kType);
        return;
    case Delivery::Chunked:
        res.set_source(std::make_shared<DiscoveryPieces>(body, piece, nullptr, nullptr), -1, kType);
        return;
    // The body length is announced up front while the bytes trickle in, so a 40-byte answer takes
    // about 600 ms. The source and the response share the waker.
    case Delivery::Slow: {
        auto waker = std::make_shared<http::Waker>();
        res.set_source(std::make_shared<DiscoveryPieces>(body, piece, &m_running, waker), std::int64_t(body.size()),
                       kType, waker);
        return;
    }
    }
}

// Applies to every later discovery request until another call replaces it.
void CameraCloudEmulator::overrideDiscovery(int status, const std::string &body)
{
    std::lock_guard lock(m_mutex);
    m_discoveryOverride = std::make_pair(status, body);
}

std::string CameraCloudEmulator::lastDiscoveryUser() const
{
    std::lock_guard lock(m_mutex);
    return m_lastDiscoveryUser;
}

// The decoded JSON text of the latest control request of this type, or an empty string if none
// came. Ignored requests and heartbeats are recorded too.
std::string CameraCloudEmulator::lastRequest(int msgType) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_lastRequests.find(msgType);
    return it == m_lastRequests.end() ? std::string() : it->second;
}

std::string CameraCloudEmulator::lastPlayedCamera() const
{
    std::lock_guard lock(m_mutex);
    return m_lastPlayedCamera;
}

// Reads client frames (N, flag, payload, terminator) from `fd` and calls
// `handle` with each payload; garbage or an impossible length drops the
// buffered bytes. Returns when the peer closes or the emulator stops.
template<typename Handle>
static void readFrames(int fd, const std::atomic<bool> &running, Handle handle)
{
    std::string pending;
    char chunk[4096];
    // The poll timeout lets an idle link notice within about 200 ms that the emulator is stopping.
    while (running) {
        pollfd p {fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, 200);
        if (ready == 0)
            continue;
        if (ready < 0)
            return;
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        // Zero means the peer closed or this side shut the socket down; both end the connection.
        if (got <= 0)
            return;
        pending.append(chunk, size_t(got));
        // One recv may bring several frames or only part of one, so complete frames are taken off
        // the front and the rest waits in pending.
        while (pending.size() >= 6) {
            const auto *b = reinterpret_cast<const uint8_t *>(pending.data());
            // Bytes are widened to uint32_t before shifting, as a set top bit would not fit in an
            // int. Such a length turns negative and fails the n < 3 test below.
            const int32_t n = int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
            // n covers the flag, at least one payload byte and the terminator, hence the minimum
            // of 3. After a bad length there is no telling where the next frame starts, so
            // everything buffered goes.
            if (n < 3 || n + 4 >= kMaxFrame) {
                pending.clear();
                break;
            }
            if (pending.size() < size_t(n) + 4)
                break;
            // For n = 12 the payload is the 10 bytes from index 5, after the four length bytes and
            // the flag; the terminator follows at index 15 and the whole frame is 16 bytes.
            std::string payload = pending.substr(5, size_t(n) - 2);
            const uint8_t flag = b[4];
            if (flag != 0)
                for (auto &c : payload)
                    c = char(uint8_t(c) ^ 0x5A);
            pending.erase(0, size_t(n) + 4);
            if (!handle(payload))
                return;
        }
    }
}

// Handles the requests of one link in turn, on that link's thread. loggedIn lives here, so a
// client that reconnects has to log in again.
void CameraCloudEmulator::controlConnection(int fd)
{
    bool loggedIn = false;
    readFrames(fd, m_running, [&](const std::string &payload) {
        // Requests 205, 34 and 209 come GB18030-encoded, the others UTF-8.
        Json::Value root;
        std::string text = payload;
        // Text that parses in neither encoding is skipped and the link stays open.
        if (!parse(text, root)) {
            text = iconvText("UTF-8", "GB18030", payload);
            if (!parse(text, root))
                return true;
        }
        const int msgType = root.get("msgType", 0).asInt();
        // GB18030 bytes inside a JSON string can pass the parser as if they were UTF-8, so the
        // first parse serves only to learn the type; these three are then decoded again from the
        // original payload.
        if (msgType == 205 || msgType == 34 || msgType == 209) {
            const std::string decoded = iconvText("UTF-8", "GB18030", payload);
            if (parse(decoded, root))
                text = decoded;
        }
        {
            std::lock_guard lock(m_mutex);
            m_lastRequests[msgType] = text;
        }
        // Heartbeats are counted and get no reply.
        if (msgType == 1 && root.get("realm", 0).asInt() == 11) {
            ++m_heartbeats;
            return true;
        }
        std::string reply;
        try {
            // Runs before the ignore and delay rules, so an ignored request still takes effect: a
            // login counts and a new discussion is stored, only the reply is missing.
            reply = handleRequest(fd, msgType, text, loggedIn);
        } catch (const Json::Exception &) {
            return true; // a request with fields of the wrong type gets no reply
        }
        if (reply.empty())
            return true;
        int delay = 0;
        {
            std::lock_guard lock(m_mutex);
            auto ignored = m_ignored.find(msgType);
            if (ignored != m_ignored.end()) {
                // An ignored request returns before the delay rule, so it does not use up a
                // delayed reply.
                if (--ignored->second <= 0)
                    m_ignored.erase(ignored);
                return true;
            }
            auto it = m_delays.find(msgType);
            if (it != m_delays.end() && it->second.second > 0) {
                delay = it->second.first;
                if (--it->second.second == 0)
                    m_delays.erase(it);
            }
        }
        // Sleeps without holding m_mutex, so other links go on; later requests on this link wait
        // behind the delayed one.
        if (delay > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        sendControl(fd, reply);
        return true;
    });
}

// Builds the reply for one request, or returns an empty string when none is due. Before login,
// every type but 2 is answered with status 0. Fields of the wrong kind throw, and
// controlConnection catches that.
std::string CameraCloudEmulator::handleRequest(int, int msgType, const std::string &json, bool &loggedIn)
{
    Json::Value request;
    if (!parse(json, request))
        return {};
    const Json::Value params = request.get("params", Json::Value(Json::objectValue));
    Json::Value out(Json::objectValue);
    const auto text = [&](const char *key) { return params.get(key, "").asString(); };
    if (msgType == 2) {
        // The client sends the MD5 of the password, so the configured one is hashed before
        // comparing.
        const bool ok = text("userName") == m_options.userName && text("password") == md5Upper(m_options.password)
            && text("oemId") == "1";
        if (ok) {
            loggedIn = true;
            ++m_logins;
            out["status"] = 1;
            out["userId"] = kUserId;
        } else {
            ++m_failedLogins;
            out["status"] = -3;
        }
        out["uploadUrl"] = "http://" + m_options.host + ":" + std::to_string(m_discoveryPort) + "/upload/";
        out["shareUrl"] = "http://" + m_options.host + ":" + std::to_string(m_discoveryPort) + "/share/";
        out["enableList"] = "1;1;0";
    } else if (!loggedIn) {
        out["status"] = 0;
    } else if (msgType == 3) {
        std::string names, ids, active, counts, online;
        for (const auto &place : kPlaces) {
            int count = 0, on = 0;
            for (const auto &c : kCameras)
                if (std::string(c.place) == place.id) {
                    ++count;
                    on += c.active;
                }
            // Adds the separator only when the list already has text, which works because none of
            // the values added here is empty.
            const auto add = [](std::string &list, const std::string &v) { list += (list.empty() ? "" : ";") + v; };
            add(names, place.name);
            add(ids, place.id);
            add(active, std::to_string(place.active));
            add(counts, std::to_string(count));
            add(online, std::to_string(on));
        }
        out["status"] = 1;
        out["nodeNameList"] = names;
        out["nodeIdList"] = ids;
        out["activeList"] = active;
        out["cameraCountList"] = counts;
        out["cameraOnlineCountList"] = online;
    } else if (msgType == 4) {
        const std::string place = text("nodeId");
        bool known = false;
        // An unknown node gets status 0 and no lists, which tells it apart from a node without
        // cameras.
        for (const auto &p : kPlaces)
            known = known || place == p.id;
        out["status"] = known ? 1 : 0;
        if (known) {
            const std::string ip = m_options.host;
            const std::string port = std::to_string(m_relayPort);
            out["cameraIdList"] = joinField([](const Camera &c) { return c.id; }, place);
            out["cameraNameList"] = joinField([](const Camera &c) { return c.name; }, place);
            std::string ips, ports, active, valid;
            // Walks the cameras in the same order as joinField, so these lists line up with the
            // ids and names. The relay address is the same for each camera but is repeated to keep
            // the counts equal.
            for (const auto &c : kCameras) {
                if (place != c.place)
                    continue;
                const auto add = [](std::string &list, const std::string &v) { list += (list.empty() ? "" : ";") + v; };
                add(ips, ip);
                add(ports, port);
                add(active, std::to_string(c.active));
                add(valid, std::to_string(c.valid));
            }
            out["transpondIPList"] = ips;
            out["transpondPortList"] = ports;
            out["activeList"] = active;
            out["expiredList"] = valid;
        }
    } else if (msgType == 5) {
        const Camera *camera = findCamera(text("cameraId"));
        out["status"] = camera ? 1 : 0;
        if (camera) {
            out["transpondIP"] = m_options.host;
            out["transpondPort"] = m_relayPort;
        }
    } else if (msgType == 200 || msgType == 201) {
        std::string province, district, city, address, location, description;
        const std::string ids = text("virtualNodeIdList");
        size_t start = 0;
        int index = 0;
        // Splits on semicolons: in "1001;1002" the parts end at 4 and 9, and start becomes 10,
        // past the size of 9. The <= lets an empty list or a trailing semicolon yield one empty
        // id.
        while (start <= ids.size()) {
            const size_t end = std::min(ids.find(';', start), ids.size());
            const std::string id = ids.substr(start, end - start);
            const char *desc = "";
            for (const auto &p : kPlaces)
                if (id == p.id)
                    desc = p.description;
            // The separator depends on the index, not on the text so far, so an unknown id with an
            // empty description keeps its position. index is already raised below: the first entry
            // gets number 1 and location "114,23".
            const std::string sep = index++ ? ";" : "";
            province += sep + "广东省";
            district += sep + "南山区";
            city += sep + "深圳市";
            address += sep + "科技园路" + std::to_string(index) + "号";
            location += sep + std::to_string(113 + index) + "," + std::to_string(22 + index);
            description += sep + desc;
            start = end + 1;
        }
        out["status"] = 1;
        if (msgType == 200) {
            out["provinceList"] = province;
            out["districtList"] = district;
            out["cityList"] = city;
            out["addressList"] = address;
            out["locationList"] = location;
        } else {
            out["descriptionList"] = description;
        }
    } else if (msgType == 202 || msgType == 203) {
        const std::string id = text(msgType == 202 ? "virtualNodeId" : "cameraId");
        // Request 203 looks among the cameras and 202 among the places, so an id of the other kind
        // is unknown.
        bool known = msgType == 203 ? findCamera(id) != nullptr : false;
        for (const auto &p : kPlaces)
            known = known || (msgType == 202 && id == p.id);
        out["status"] = known ? 1 : 0;
        if (known) {
            out["description"] = msgType == 202 ? "幼儿园教学楼" : "教室摄像头";
            out["phone"] = "0755-86000000";
            out["other"] = "";
            out["province"] = "广东省";
            out["district"] = "南山区";
            out["city"] = "深圳市";
            out["address"] = "科技园路1号";
            out["location"] = "113,22";
        }
    } else if (msgType == 204) {
        const std::string camera = text("cameraId");
        const int start = params.get("start", 0).asInt();
        const int limit = params.get("limit", 10).asInt();
        // Held to the end of this branch, because list points into the discussions and a new one
        // added by another link could move them in memory.
        std::lock_guard lock(m_mutex);
        std::vector<const Impl::Discussion *> list;
        for (const auto &d : m_impl->discussions)
            if (d.camera == camera)
                list.push_back(&d);
        std::string ids, contents, times, users, nicks, refUsers, refNicks, refIds;
        int taken = 0;
        // Pages through the matches: for sxt-1001-1 as first loaded, start 1 and limit 10 give
        // only discussion 102.
        for (int i = start; i < int(list.size()) && taken < limit; ++i, ++taken) {
            const auto *d = list[size_t(i)];
            const std::string sep = taken ? ";" : "";
            ids += sep + std::to_string(d->id);
            contents += sep + d->content;
            times += sep + d->time;
            users += sep + std::to_string(d->userId);
            nicks += sep + d->nick;
            refUsers += sep + d->refUserId;
            refNicks += sep + d->refNick;
            refIds += sep + d->refDiscussId;
        }
        out["status"] = 1;
        // The total for the camera, not the size of this page, so a client can tell whether more
        // pages follow.
        out["discussCount"] = int(list.size());
        out["discussIdList"] = ids;
        out["contentList"] = contents;
        out["discussTimeList"] = times;
        out["userIdList"] = users;
        out["userNickList"] = nicks;
        out["refUserIdList"] = refUsers;
        out["refNickList"] = refNicks;
        out["refDiscussIdList"] = refIds;
    } else if (msgType == 205) {
        const std::string camera = text("cameraId");
        const std::string content = text("content");
        // A discussion needs a known camera and some text; otherwise nothing is stored and no id
        // is used up.
        if (!findCamera(camera) || content.empty()) {
            out["status"] = 0;
        } else {
            const int id = ++m_nextDiscussId;
            std::lock_guard lock(m_mutex);
            m_impl->discussions.push_back({id, camera, content, "2026-12-14 08:00:00",
                                           params.get("userId", kUserId).asInt(), "演示用户", "", "",
                                           params.isMember("refDiscussId")
                                               ? std::to_string(params["refDiscussId"].asInt64())
                                               : std::string()});
            out["status"] = 1;
            out["discussId"] = id;
        }
    } else if (msgType == 206) {
        const int64_t id = params.get("discussId", 0).asInt64();
        std::lock_guard lock(m_mutex);
        auto &list = m_impl->discussions;
        const auto it = std::find_if(list.begin(), list.end(), [id](const auto &d) { return d.id == id; });
        // The status is set before the erase, which invalidates the iterator. Deleting the same id
        // twice gives 1, then 0.
        out["status"] = it == list.end() ? 0 : 1;
        if (it != list.end())
            list.erase(it);
    } else if (msgType == 34) {
        const Json::Value inner = params.get("params", Json::Value());
        // The query sits one level deeper, in a params object inside params, while cameraId stays
        // in the outer one. A missing inner object fails the isObject test.
        const bool ok = findCamera(text("cameraId")) && inner.isObject() && inner.get("realm", 0).asInt() == 5;
        out["status"] = ok ? 1 : 0;
        Json::Value names;
        names["nameList"] = ok ? "20261214080000;20261214090000" : "";
        out["params"] = names;
    } else if (msgType == 209) {
        const std::string camera = text("cameraId");
        out["status"] = findCamera(camera) ? 1 : 0;
        // sxt-1001-2 gets status 1 without a sharePath, so a client also meets a camera that has
        // no page to share.
        if (findCamera(camera) && camera != "sxt-1001-2")
            out["sharePath"] = camera + ".html";
    } else {
        return {};
    }
    // The reply carries the request's own id and type, by which the client can match it.
    return compact(envelope(request.get("id", 0), msgType, 11, out));
}

// Runs in two stages on one link: read until a play request arrives, then stream until the peer
// closes, a send fails or the emulator stops.
void CameraCloudEmulator::relayConnection(int fd)
{
    std::string camera;
    bool accepted = false;
    std::atomic<bool> closed {false};
    // The play request: the first frame on the link.
    readFrames(fd, m_running, [&](const std::string &payload) {
        Json::Value root;
        if (!parse(payload, root))
            return true;
        const Json::Value params = root.get("params", Json::Value(Json::objectValue));
        if (root.get("realm", 0).asInt() == 2 && root.get("msgType", -1).asInt() == 0) {
            ++m_videoHeartbeats;
            return true;
        }
        if (root.get("realm", 0).asInt() != 2 || root.get("msgType", 0).asInt() != 1)
            return true;
        ++m_playRequests;
        camera = params.get("sxtId", "").asString();
        const Camera *known = findCamera(camera);
        // A play needs the relay password and a known, active camera; sxt-1002-2 is therefore
        // refused even with the right password.
        accepted = params.get("pwd", "").asString() == m_options.relayPassword && known && known->active;
        // Ends readFrames so that this thread can turn to sending.
        return false;
    });
    // The peer left without a play request, or sent one without a camera id: nothing is answered.
    if (camera.empty() && !accepted)
        return;
    Json::Value result;
    // A refused request still gets its result, -10, before the link is closed.
    result["result"] = accepted ? 0 : -10;
    if (!sendAll(fd, relayJsonFrame(envelope(0, 1, 2, result))) || !accepted)
        return;
    {
        std::lock_guard lock(m_mutex);
        m_lastPlayedCamera = camera;
    }
    // Describes the stream before its first picture. Width and height go out as strings, the rate
    // as a number.
    Json::Value stream;
    stream["fr"] = m_options.frameRate;
    stream["qp"] = 28;
    stream["recoder"] = 1;
    stream["width"] = std::to_string(m_options.streamWidth);
    stream["height"] = std::to_string(m_options.streamHeight);
    if (!sendAll(fd, relayJsonFrame(envelope(0, 10, 2, stream))))
        return;
    // Heartbeats keep arriving while the stream runs.
    std::thread reader([&] {
        readFrames(fd, m_running, [&](const std::string &payload) {
            Json::Value root;
            if (parse(payload, root) && root.get("realm", 0).asInt() == 2 && root.get("msgType", -1).asInt() == 0)
                ++m_videoHeartbeats;
            return true;
        });
        closed = true;
    });
    ++m_activeStreams;
    // 25 frames a second give 40,000 microseconds; the minimum of 1 avoids dividing by zero.
    const auto period = std::chrono::microseconds(1000000 / std::max(1, m_options.frameRate));
    auto next = std::chrono::steady_clock::now();
    uint32_t sequence = 0;
    // Repeats the clip for as long as the link lives. The sequence number runs on across repeats,
    // so the client sees one continuous stream.
    while (m_running && !closed) {
        for (const auto &unit : m_clip->units) {
            if (!m_running || closed)
                break;
            if (!sendAll(fd, relayMediaFrame(unit.bytes, unit.key, m_options.frameRate, sequence++))) {
                closed = true;
                break;
            }
            if (m_options.realtime) {
                // Advances from the previous due time, not from now, so small delays do not add
                // up; after a late frame the next ones go out sooner until the pace is regained.
                next += period;
                std::this_thread::sleep_until(next);
            }
        }
    }
    --m_activeStreams;
    ::shutdown(fd, SHUT_RDWR);
    // The reader uses this function's local variables, so it must end before they go. The shutdown
    // just above wakes it even if the peer keeps its side open.
    reader.join();
}
