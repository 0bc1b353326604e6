#include "LiveRoomService.h"

#include "Crypto.h"
#include "Database.h"
#include "DemoPhotos.h"
#include "EmulatorState.h"
#include "Form.h"
#include "ImageStore.h"
#include "JsonText.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QImage>
#include <QMessageAuthenticationCode>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cmath>

#include <malloc.h>


namespace {

constexpr size_t kMaxQueuedRoomLines = 256;
// Past this many closed streams and forgotten viewers, the ticker gives the
// memory their queues held back to the system (glibc keeps it otherwise).
constexpr size_t kGiveBackAfter = 64;
constexpr size_t kMaxNameBytes = 96;
constexpr size_t kMaxTextBytes = 1500;
constexpr std::int64_t kForgetAfterSeconds = 40; // a viewer without an event stream that long has gone
constexpr std::int64_t kDemoChatSeconds = 6;
constexpr int kDemoPageEvery = 4; // demo chat lines per page turn
// Wrong tickets of one client address within the window; past them each
// further wrong one is refused at once (429) until the oldest leaves the
// window. A right ticket always passes: the mac cannot be guessed, so
// nobody's tries lock out anybody else.
constexpr size_t kMaxWrongPerClient = 5;
constexpr std::int64_t kWrongWindowSeconds = 600;
constexpr size_t kMaxTicketBytes = 128;
// Chat per user and room: a burst, then one line a second (a bucket that refills).
constexpr double kChatBurst = 5;
constexpr double kChatEverySeconds = 1;
// Joins per user and room: a reconnect now and then, never a flood of
// joins and leaves for everybody to see.
constexpr double kJoinBurst = 10;
constexpr double kJoinEverySeconds = 3;
constexpr int kStreamRetrySeconds = 10; // what a refused event stream is told to wait
// Event streams of the whole service (each a socket): every room full, several times over.
constexpr size_t kMaxStreams = 4000;
// A quiet stream gets an empty line this often, so the client knows it is alive.
constexpr int kKeepAliveSeconds = 5;

constexpr auto kSchema = R"SQL(
CREATE TABLE IF NOT EXISTS live_rooms(number TEXT PRIMARY KEY, domain TEXT NOT NULL, service_type TEXT NOT NULL,
    password TEXT NOT NULL, state TEXT NOT NULL, capacity INTEGER NOT NULL, media TEXT NOT NULL,
    docs TEXT NOT NULL DEFAULT '', demo INTEGER NOT NULL DEFAULT 0, title TEXT NOT NULL DEFAULT '');
)SQL";

std::int64_t nowSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Cut to at most `bytes` without splitting a UTF-8 sequence.
std::string cutUtf8(const std::string &text, size_t bytes)
{
    if (text.size() <= bytes)
        return text;
    size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

std::string macOf(const std::string &key, const std::string &message)
{
    return QMessageAuthenticationCode::hash(QByteArray::fromStdString(message), QByteArray::fromStdString(key),
                                            QCryptographicHash::Sha256)
        .toHex()
        .left(32)
        .toStdString();
}

// The name the room shows for a school user: the role's word, then the nick.
std::string roomNameOf(int role, const std::string &nick)
{
    static const char *const words[] = {"", "[家长]", "[老师]", "[园长]"};
    return std::string(words[std::clamp(role, 0, 3)]) + nick;
}

Json::Value userJson(const std::string &id, const std::string &name, int role)
{
    Json::Value user(Json::objectValue);
    user["id"] = id;
    user["name"] = name;
    user["role"] = role;
    return user;
}

std::vector<std::string> splitDocs(const std::string &docs)
{
    std::vector<std::string> list;
    size_t from = 0;
    while (from <= docs.size()) {
        const auto comma = docs.find(',', from);
        const auto part = docs.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        if (!part.empty())
            list.push_back(part);
        if (comma == std::string::npos)
            break;
        from = comma + 1;
    }
    return list;
}

struct DemoLine
{
    const char *name;
    const char *text;
    int role;
};
// Viewers of the demo rooms and what they say.
constexpr DemoLine kDemoLines[] = {
    {"[家长]小雨妈妈", "老师讲得真好，孩子在家也爱听故事了", 1},
    {"[老师]周老师", "这个绘本导读的方法很实用", 2},
    {"[家长]乐乐爸爸", "请问课件在哪里下载？", 1},
    {"[园长]刘园长", "各位老师注意记笔记，下周教研课交流", 3},
    {"[老师]王老师", "👍 学到了", 2},
    {"小树苗", "第一次来听，支持！", 1},
};

} // namespace

LiveRoomService::LiveRoomService(EmulatorState &state)
    : HttpService(state, "room", 64 * 1024)
    , m_maxStreams(kMaxStreams)
{
    m_server.Get("/room/events", [this](const http::Request &request, http::Response &response) {
        events(request, response);
    });
    m_server.Post("/room/chat", [this](const http::Request &request, http::Response &response) {
        chat(request, response);
    });
    m_server.Post("/room/leave", [this](const http::Request &request, http::Response &response) {
        leave(request, response);
    });
    m_server.Post("/room/admin", [this](const http::Request &request, http::Response &response) {
        admin(request, response);
    });
}

LiveRoomService::~LiveRoomService()
{
    LiveRoomService::stop();
}

void LiveRoomService::start()
{
    HttpService::start();
    m_ticker = std::thread([this] {
        std::unique_lock lock(m_mutex);
        while (!m_stopping) {
            m_wake.wait_for(lock, std::chrono::seconds(1));
            if (m_stopping)
                break;
            lock.unlock();
            tick();
            lock.lock();
        }
    });
}

void LiveRoomService::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_ticker.joinable())
        m_ticker.join();
    HttpService::stop();
}

// A ticket: "<user id>.<session tag>.<mac>", the mac keyed by the room's
// own password, which never leaves the server. The tag stands for the
// session without showing its id.
std::string LiveRoomService::ticketFor(const std::string &number, std::int64_t userId, Base base,
                                       const std::string &sessionId)
{
    const auto room = m_state.db().queryOne("SELECT password FROM live_rooms WHERE number = ?", {number});
    if (!room || userId <= 0 || sessionId.empty())
        return {};
    const auto tag = crypto::sha256Hex(std::string(baseName(base)) + ":" + sessionId).substr(0, 16);
    {
        std::lock_guard lock(m_mutex);
        m_ticketSessions[tag] = TicketSession{base, sessionId, userId};
    }
    const auto user = std::to_string(userId);
    return user + "." + tag + "." + macOf(room->text("password"), number + ":" + user + ":" + tag);
}

std::int64_t LiveRoomService::ticketUser(const std::string &roomPassword, const std::string &number,
                                         const std::string &ticket, std::optional<TicketSession> &session)
{
    if (ticket.size() > kMaxTicketBytes)
        return 0;
    const auto first = ticket.find('.');
    const auto second = first == std::string::npos ? first : ticket.find('.', first + 1);
    if (second == std::string::npos)
        return 0;
    const auto id = parseInteger(ticket.substr(0, first));
    const auto tag = ticket.substr(first + 1, second - first - 1);
    const auto user = id ? std::to_string(*id) : std::string();
    if (!id || *id <= 0 || tag.empty()
        || !crypto::sameText(macOf(roomPassword, number + ":" + user + ":" + tag), ticket.substr(second + 1)))
        return 0;
    std::lock_guard lock(m_mutex);
    if (const auto it = m_ticketSessions.find(tag); it != m_ticketSessions.end())
        session = it->second;
    return *id;
}

LiveRoomService::JoinAnswer LiveRoomService::join(const std::string &domain, const std::string &serviceType,
                                                  const std::string &number, const std::string &password,
                                                  const std::string &client)
{
    JoinAnswer answer;
    auto &reply = answer.reply;
    reply = Json::Value(Json::objectValue);
    reply["status"] = 1;
    const auto row = m_state.db().queryOne("SELECT * FROM live_rooms WHERE number = ? AND domain = ? AND service_type = ?",
                                           {number, domain, serviceType});
    if (!row) {
        reply["result"] = kNoRoom;
        return answer;
    }
    // The ticket names its user; only the room's password makes a matching mac.
    std::optional<TicketSession> session;
    const auto userId = ticketUser(row->text("password"), number, password, session);
    if (userId == 0) {
        {
            std::lock_guard lock(m_mutex);
            answer.retryAfterSeconds = wrongTryLocked(client);
        }
        reply["result"] = kWrongPassword;
        return answer;
    }
    // A ticket of a session signed out or ended opens nothing any more.
    if (!session || session->userId != userId || !speaksFor(*session)) {
        reply["result"] = kWrongPassword;
        return answer;
    }
    const auto user = m_state.db().queryOne("SELECT nick, role FROM users WHERE id = ? AND disabled = 0", {userId});
    if (!user) {
        reply["result"] = kWrongPassword;
        return answer;
    }
    if (row->text("state") != "L") {
        reply["result"] = kNotStarted;
        return answer;
    }
    const int role = static_cast<int>(std::clamp<std::int64_t>(user->integer("role"), 0, 3));
    const auto docs = splitDocs(row->text("docs"));
    auto viewer = std::make_shared<Viewer>();
    {
        std::lock_guard lock(m_mutex);
        // The user's place in this room, if any: a reconnect takes it over.
        std::shared_ptr<Viewer> earlier;
        for (const auto &[token, other] : roomLocked(number).viewers)
            if (other->userId == userId)
                earlier = other;
        if (!earlier && countLocked(number) >= row->integer("capacity")) {
            reply["result"] = kFull;
            return answer;
        }
        if (!m_joinAllowance.try_emplace({number, userId}, kJoinBurst, kJoinEverySeconds).first->second.take()) {
            answer.retryAfterSeconds = static_cast<int>(std::ceil(kJoinEverySeconds));
            reply["status"] = -1;
            reply["error"] = "too many joins";
            return answer;
        }
        viewer->token = crypto::randomHex(16);
        viewer->userId = userId;
        viewer->session = *session;
        viewer->id = earlier ? earlier->id : "u" + std::to_string(userId);
        viewer->name = cutUtf8(roomNameOf(role, user->text("nick")), kMaxNameBytes);
        viewer->number = number;
        viewer->role = role;
        viewer->lastSeen = nowSeconds();
        auto &room = roomLocked(number);
        room.pageCount = static_cast<int>(docs.size());
        viewer->dropGeneration = room.dropGeneration;
        if (earlier) {
            // Her place goes on under the new token, with the lines the old
            // connection has not taken and the count of those she lost; the
            // old token is forgotten without a word to the room.
            viewer->place = earlier->place;
            viewer->place->token = viewer->token;
            eraseLocked(*earlier);
            if (viewer->place->waker)
                viewer->place->waker->wake(); // its stream ends
            addLocked(viewer);
            Json::Value online(Json::objectValue);
            online["event"] = "online";
            online["count"] = countLocked(number);
            queueLocked(*viewer, jsontext::write(online) + "\n", true);
        } else {
            viewer->place = std::make_shared<Place>();
            viewer->place->token = viewer->token;
            Json::Value joined(Json::objectValue);
            joined["event"] = "join";
            joined["user"] = userJson(viewer->id, viewer->name, viewer->role);
            broadcastLocked(number, joined);
            addLocked(viewer);
            Json::Value online(Json::objectValue);
            online["event"] = "online";
            online["count"] = countLocked(number);
            broadcastLocked(number, online);
        }
        Json::Value page(Json::objectValue);
        page["event"] = "page";
        page["index"] = room.page;
        queueLocked(*viewer, jsontext::write(page) + "\n", true);
    }
    const auto origin = m_state.origin("room");
    reply["result"] = kJoined;
    reply["token"] = viewer->token;
    reply["user"] = userJson(viewer->id, viewer->name, viewer->role);
    reply["title"] = row->text("title");
    reply["video"] = m_state.origin("files") + "/media/" + row->text("media");
    reply["docs"] = Json::Value(Json::arrayValue);
    for (const auto &doc : docs)
        reply["docs"].append(m_state.origin("live") + basePath(Base::Live) + "/" + doc);
    reply["events"] = origin + "/room/events?token=" + viewer->token;
    reply["chat"] = origin + "/room/chat";
    reply["leave"] = origin + "/room/leave";
    return answer;
}

int LiveRoomService::wrongTryLocked(const std::string &client)
{
    const auto now = nowSeconds();
    auto &times = m_wrongTries[client];
    while (!times.empty() && now - times.front() >= kWrongWindowSeconds)
        times.pop_front();
    if (times.size() < kMaxWrongPerClient * 4) // enough to know it keeps on; no more memory than that
        times.push_back(now);
    if (times.size() <= kMaxWrongPerClient)
        return 0;
    // Until enough of its tries have left the window for one more.
    return static_cast<int>(std::max<std::int64_t>(1, times[times.size() - kMaxWrongPerClient] + kWrongWindowSeconds - now));
}

std::shared_ptr<LiveRoomService::Viewer> LiveRoomService::liveViewer(const std::string &token)
{
    std::shared_ptr<Viewer> viewer;
    TicketSession session;
    {
        std::lock_guard lock(m_mutex);
        if (const auto it = m_viewers.find(token); it != m_viewers.end()) {
            viewer = it->second;
            session = viewer->session;
        }
    }
    // A session that only idled out still has her device signed in: watching
    // a long lesson is no reason to lose the place.
    if (!viewer)
        return viewer;
    if (speaksFor(session)) {
        std::lock_guard lock(m_mutex);
        viewer->session = session;
        return viewer;
    }
    {
        std::lock_guard lock(m_mutex);
        removeLocked(token);
    }
    forgetWatching({{viewer->userId, viewer->number}});
    return {};
}

void LiveRoomService::events(const http::Request &request, http::Response &response)
{
    const auto token = request.get_param_value("token");
    const auto known = liveViewer(token);
    // Each room has streams for as many viewers as it seats, whatever the
    // other rooms hold.
    const auto capacity = !known ? std::nullopt
                                 : m_state.db().queryOne("SELECT capacity FROM live_rooms WHERE number = ?",
                                                         {known->number});
    const auto refuse = [&](const std::string &json) {
        response.set_header("Retry-After", std::to_string(kStreamRetrySeconds));
        sendJson(response, json, 503);
    };
    auto waker = std::make_shared<http::Waker>();
    std::shared_ptr<Viewer> viewer;
    std::uint64_t generation = 0;
    std::uint64_t streamGeneration = 0;
    {
        std::lock_guard lock(m_mutex);
        if (m_streamCount >= m_maxStreams) {
            refuse(R"({"error":"too many streams"})");
            return;
        }
        const auto it = m_viewers.find(token);
        if (it == m_viewers.end() || it->second != known || m_stopping || !capacity) {
            sendJson(response, R"({"error":"not in the room"})", 403);
            return;
        }
        const auto &inRoom = roomLocked(known->number).viewers;
        const auto streaming = std::count_if(inRoom.begin(), inRoom.end(), [&](const auto &entry) {
            return entry.second->streams > 0 && entry.first != token;
        });
        if (streaming >= capacity->integer("capacity")) {
            Json::Value full(Json::objectValue);
            full["result"] = kFull;
            refuse(jsontext::write(full));
            return;
        }
        viewer = it->second;
        ++m_streamCount;
        ++viewer->streams;
        auto &place = *viewer->place;
        streamGeneration = ++place.streamGeneration;
        viewer->lastSeen = nowSeconds();
        generation = roomLocked(viewer->number).dropGeneration;
        if (place.waker)
            place.waker->wake(); // an older stream of her place ends
        place.waker = waker;
    }
    // The stream is written by the engine as its reader takes it: no worker
    // waits on it. It is given one line at a time, each counted as the lines
    // of hers it stands for: those the connection ends without her taking
    // (the engine's count, a cut one's socket included) she is told of.
    http::LineStream::Handlers handlers;
    handlers.pull = [this, viewer, generation, streamGeneration](std::deque<std::string> &lines, std::size_t &counts) {
        std::lock_guard lock(m_mutex);
        auto &place = *viewer->place;
        if (place.streamGeneration != streamGeneration || place.token != viewer->token)
            return http::LineStream::Pull::End; // a newer stream or a rejoin took her place over
        const bool present = m_viewers.count(viewer->token) != 0;
        const bool dropped = m_stopping || roomLocked(viewer->number).dropGeneration != generation || !present;
        // Lines still queued for a viewer who left are sent before the end.
        if (dropped && (present || (place.lines.empty() && place.dropped == 0)))
            return http::LineStream::Pull::End;
        if (!place.lines.empty()) {
            lines.push_back(std::move(place.lines.front()));
            place.lines.pop_front();
            counts = 1;
        } else if (place.dropped > 0) {
            // She was behind her queue: she is told how much she missed.
            Json::Value missed(Json::objectValue);
            missed["event"] = "dropped";
            missed["count"] = static_cast<Json::UInt64>(place.dropped);
            lines.push_back(jsontext::write(missed) + "\n");
            counts = std::exchange(place.dropped, 0);
        }
        viewer->lastSeen = nowSeconds();
        return http::LineStream::Pull::More;
    };
    handlers.closed = [this, viewer, waker](std::size_t lost) {
        std::lock_guard lock(m_mutex);
        --viewer->streams;
        --m_streamCount;
        ++m_letGo;
        viewer->lastSeen = nowSeconds();
        auto &place = *viewer->place;
        if (place.waker == waker)
            place.waker.reset();
        if (lost > 0) {
            // Ended before they reached her (a notice of lost lines is told
            // again): whichever stream of hers comes next says so.
            place.dropped += lost;
            if (place.waker)
                place.waker->wake();
        }
    };
    response.set_line_stream(std::make_shared<http::LineStream>(std::move(handlers), waker, kKeepAliveSeconds), 0);
}

void LiveRoomService::chat(const http::Request &request, http::Response &response)
{
    const auto token = request.get_param_value("token");
    const auto text = request.get_param_value("text");
    if (text.empty() || text.size() > kMaxTextBytes || !isValidUtf8(text)) {
        sendJson(response, R"({"ok":false,"error":"empty or too long text"})", 400);
        return;
    }
    const auto viewer = liveViewer(token);
    {
        std::lock_guard lock(m_mutex);
        if (!viewer || m_viewers.count(token) == 0) {
            sendJson(response, R"({"ok":false,"error":"not in the room"})", 403);
            return;
        }
        auto &allowance = m_chatAllowance.try_emplace({viewer->number, viewer->userId}, kChatBurst, kChatEverySeconds)
                              .first->second;
        if (!allowance.take()) {
            response.set_header("Retry-After", std::to_string(static_cast<int>(std::ceil(kChatEverySeconds))));
            sendJson(response, R"({"ok":false,"error":"too fast"})", 429);
            return;
        }
        Json::Value line(Json::objectValue);
        line["event"] = "chat";
        line["user"] = userJson(viewer->id, viewer->name, viewer->role);
        line["text"] = text;
        broadcastLocked(viewer->number, line, viewer->token);
    }
    sendJson(response, R"({"ok":true})");
}

void LiveRoomService::leave(const http::Request &request, http::Response &response)
{
    std::vector<std::pair<std::int64_t, std::string>> gone;
    {
        std::lock_guard lock(m_mutex);
        const auto token = request.get_param_value("token");
        if (const auto it = m_viewers.find(token); it != m_viewers.end()) {
            gone.emplace_back(it->second->userId, it->second->number);
            removeLocked(token);
        }
    }
    // She is no longer watching, whether or not her reduce of the count arrives.
    forgetWatching(gone);
    sendJson(response, R"({"ok":true})");
}

void LiveRoomService::admin(const http::Request &request, http::Response &response)
{
    if (!isLoopback(request)) {
        sendJson(response, R"({"error":"loopback only"})", 403);
        return;
    }
    const auto number = request.get_param_value("number");
    const auto what = request.get_param_value("do");
    if (what == "state") {
        const auto state = request.get_param_value("state");
        if (state != "L" && state != "N") {
            sendJson(response, R"({"error":"state is L or N"})", 400);
            return;
        }
        m_state.db().run("UPDATE live_rooms SET state = ? WHERE number = ?", {state, number});
        sendJson(response, R"({"ok":true})");
        return;
    }
    if (what == "ticket") {
        const auto room = m_state.db().queryOne("SELECT number FROM live_rooms WHERE number = ?", {number});
        const auto user = m_state.db().queryOne("SELECT id FROM users WHERE phone = ?", {request.get_param_value("phone")});
        if (!room || !user) {
            sendJson(response, R"({"error":"no such room or user"})", 404);
            return;
        }
        // As the live server would give it: in a live session of the user's own.
        auto &sessions = m_state.sessions(Base::Live);
        const auto session = sessions.create();
        const auto userId = user->integer("id");
        (void)sessions.update(session, [&](Session &opened) { opened.userId = userId; });
        Json::Value ticket(Json::objectValue);
        ticket["ticket"] = ticketFor(number, userId, Base::Live, session);
        sendJson(response, jsontext::write(ticket));
        return;
    }
    if (what == "capacity") {
        const auto capacity = parseInteger(request.get_param_value("capacity"));
        if (!capacity || *capacity < 0) {
            sendJson(response, R"({"error":"bad capacity"})", 400);
            return;
        }
        m_state.db().run("UPDATE live_rooms SET capacity = ? WHERE number = ?", {*capacity, number});
        sendJson(response, R"({"ok":true})");
        return;
    }
    std::vector<std::pair<std::int64_t, std::string>> forgotten;
    {
        std::lock_guard lock(m_mutex);
        auto &room = roomLocked(number);
        Json::Value event(Json::objectValue);
        if (what == "sweep") {
            forgotten = forgetQuietLocked(std::nullopt);
        } else if (what == "streams") {
            const auto max = parseInteger(request.get_param_value("max"));
            if (!max || *max < 0) {
                sendJson(response, R"({"error":"bad max"})", 400);
                return;
            }
            m_maxStreams = static_cast<size_t>(*max);
        } else if (what == "say") {
            event["event"] = "chat";
            const auto role = parseInteger(request.get_param_value("role")).value_or(0);
            event["user"] = userJson("demo", cutUtf8(request.get_param_value("name"), kMaxNameBytes),
                                     static_cast<int>(std::clamp<std::int64_t>(role, 0, 3)));
            event["text"] = cutUtf8(request.get_param_value("text"), kMaxTextBytes);
            broadcastLocked(number, event);
        } else if (what == "page") {
            const auto index = parseInteger(request.get_param_value("index"));
            if (!index || *index < 0) {
                sendJson(response, R"({"error":"bad index"})", 400);
                return;
            }
            room.page = static_cast<int>(*index);
            event["event"] = "page";
            event["index"] = room.page;
            broadcastLocked(number, event);
        } else if (what == "end") {
            event["event"] = "end";
            broadcastLocked(number, event);
        } else if (what == "drop") {
            ++room.dropGeneration;
            wakeRoomLocked(number);
        } else if (what == "raw") {
            // A line as it stands, for the client's handling of what it cannot read.
            // Given in the body as it stands (a form field may not be long enough).
            const auto line = request.has_param("line") ? request.get_param_value("line") : request.body;
            if (line.size() > 256 * 1024) {
                sendJson(response, R"({"error":"too long"})", 400);
                return;
            }
            for (auto &[token, viewer] : room.viewers)
                queueLocked(*viewer, line + "\n");
        } else {
            sendJson(response, R"({"error":"unknown do"})", 400);
            return;
        }
    }
    forgetWatching(forgotten);
    sendJson(response, R"({"ok":true})");
}

void LiveRoomService::tick()
{
    std::vector<std::string> demoRooms;
    for (const auto &row : m_state.db().query("SELECT number FROM live_rooms WHERE demo = 1"))
        demoRooms.push_back(row.text("number"));
    std::vector<std::pair<std::int64_t, std::string>> forgotten;
    bool giveBack = false;
    {
        std::lock_guard lock(m_mutex);
        const auto now = nowSeconds();
        forgotten = forgetQuietLocked(now - kForgetAfterSeconds);
        if (m_letGo >= kGiveBackAfter) {
            m_letGo = 0;
            giveBack = true;
        }
        for (auto *allowances : {&m_chatAllowance, &m_joinAllowance})
            std::erase_if(*allowances, [](const auto &entry) { return entry.second.isFull(); });
        for (auto it = m_wrongTries.begin(); it != m_wrongTries.end();) {
            auto &times = it->second;
            while (!times.empty() && now - times.front() >= kWrongWindowSeconds)
                times.pop_front();
            it = times.empty() ? m_wrongTries.erase(it) : std::next(it);
        }
        for (const auto &number : demoRooms) {
            if (countLocked(number) == 0)
                continue;
            auto &room = roomLocked(number);
            if (now - room.lastDemo < kDemoChatSeconds)
                continue;
            room.lastDemo = now;
            const auto &line = kDemoLines[room.demoStep % std::size(kDemoLines)];
            Json::Value event(Json::objectValue);
            event["event"] = "chat";
            event["user"] = userJson("demo" + std::to_string(room.demoStep % std::size(kDemoLines)), line.name, line.role);
            event["text"] = line.text;
            broadcastLocked(number, event);
            if (++room.demoStep % kDemoPageEvery == 0 && room.pageCount > 0) {
                room.page = (room.page + 1) % room.pageCount;
                Json::Value page(Json::objectValue);
                page["event"] = "page";
                page["index"] = room.page;
                broadcastLocked(number, page);
            }
        }
    }
    forgetWatching(forgotten);
    forgetEndedTickets();
    forgetSignedOut();
    // On this thread, never the engine's loop: it walks the whole heap.
    if (giveBack)
        malloc_trim(0);
}

void LiveRoomService::forgetSignedOut()
{
    std::vector<std::string> tokens;
    {
        std::lock_guard lock(m_mutex);
        for (const auto &[token, viewer] : m_viewers)
            tokens.push_back(token);
    }
    // liveViewer gives up the place of a viewer whose session has ended.
    for (const auto &token : tokens)
        (void)liveViewer(token);
}

std::vector<std::pair<std::int64_t, std::string>> LiveRoomService::forgetQuietLocked(std::optional<std::int64_t> before)
{
    std::vector<std::string> tokens;
    std::vector<std::pair<std::int64_t, std::string>> gone;
    for (const auto &[token, viewer] : m_viewers)
        if (viewer->streams == 0 && (!before || viewer->lastSeen < *before)) {
            tokens.push_back(token);
            gone.emplace_back(viewer->userId, viewer->number);
        }
    for (const auto &token : tokens)
        removeLocked(token);
    return gone;
}

void LiveRoomService::forgetWatching(const std::vector<std::pair<std::int64_t, std::string>> &gone)
{
    auto &db = m_state.db();
    for (const auto &[userId, number] : gone) {
        const auto lesson = db.queryOne("SELECT id FROM live_replays WHERE room_id = ?", {number});
        if (!lesson)
            continue;
        Database::Transaction transaction(db);
        if (db.run("DELETE FROM live_watching WHERE user_id = ? AND live_id = ?", {userId, lesson->integer("id")}) == 1)
            db.run("UPDATE live_replays SET live_count = MAX(0, live_count - 1) WHERE id = ?", {lesson->integer("id")});
        transaction.commit();
    }
}

void LiveRoomService::forgetEndedTickets()
{
    std::map<std::string, TicketSession> sessions;
    {
        std::lock_guard lock(m_mutex);
        sessions = m_ticketSessions;
    }
    std::vector<std::string> ended;
    for (auto &[tag, session] : sessions)
        if (!speaksFor(session))
            ended.push_back(tag);
    std::lock_guard lock(m_mutex);
    for (const auto &tag : ended)
        m_ticketSessions.erase(tag);
    for (const auto &[tag, session] : sessions) {
        if (const auto kept = m_ticketSessions.find(tag); kept != m_ticketSessions.end())
            kept->second.id = session.id;
    }
}

bool LiveRoomService::speaksFor(TicketSession &session)
{
    auto speaking = m_state.sessions(session.base).speakingFor(session.id, session.userId);
    if (speaking.empty())
        return false;
    session.id = std::move(speaking);
    return true;
}

void LiveRoomService::broadcastLocked(const std::string &number, const Json::Value &event, const std::string &except)
{
    const auto line = jsontext::write(event) + "\n";
    for (auto &[token, viewer] : roomLocked(number).viewers) {
        if (token != except)
            queueLocked(*viewer, line);
    }
}

void LiveRoomService::queueLocked(Viewer &viewer, const std::string &line, bool state)
{
    // Only a reader behind her whole queue loses lines (and is told so). A
    // rejoin's count and page go in all the same: the room as it is now is
    // what she needs most after what she missed.
    auto &place = *viewer.place;
    if (place.lines.size() >= kMaxQueuedRoomLines && !state)
        ++place.dropped;
    else
        place.lines.push_back(line);
    if (place.waker)
        place.waker->wake();
}

void LiveRoomService::wakeRoomLocked(const std::string &number)
{
    for (auto &[token, viewer] : roomLocked(number).viewers)
        if (viewer->place->waker)
            viewer->place->waker->wake();
}

void LiveRoomService::addLocked(const std::shared_ptr<Viewer> &viewer)
{
    m_viewers[viewer->token] = viewer;
    roomLocked(viewer->number).viewers[viewer->token] = viewer;
}

void LiveRoomService::eraseLocked(const Viewer &viewer)
{
    const auto token = viewer.token; // the maps may hold her last reference
    roomLocked(viewer.number).viewers.erase(token);
    m_viewers.erase(token);
}

void LiveRoomService::removeLocked(const std::string &token)
{
    const auto it = m_viewers.find(token);
    if (it == m_viewers.end())
        return;
    const auto viewer = it->second;
    eraseLocked(*viewer);
    ++m_letGo;
    if (viewer->place->waker)
        viewer->place->waker->wake(); // her stream ends
    Json::Value left(Json::objectValue);
    left["event"] = "leave";
    left["user"] = userJson(viewer->id, viewer->name, viewer->role);
    broadcastLocked(viewer->number, left);
    Json::Value online(Json::objectValue);
    online["event"] = "online";
    online["count"] = countLocked(viewer->number);
    broadcastLocked(viewer->number, online);
}

int LiveRoomService::countLocked(const std::string &number) const
{
    const auto room = m_rooms.find(number);
    return room == m_rooms.end() ? 0 : static_cast<int>(room->second.viewers.size());
}

LiveRoomService::Room &LiveRoomService::roomLocked(const std::string &number)
{
    return m_rooms[number];
}

namespace {

// One slide of a lesson's document: a coloured title band, a picture block
// and lines of "text" (the emulator has no fonts: shapes only).
std::string slide(int index)
{
    static const QColor colours[] = {QColor(77, 128, 43), QColor(44, 98, 160), QColor(200, 110, 40)};
    const QColor accent = colours[index % 3];
    QImage image(800, 450, QImage::Format_RGB32);
    image.fill(QColor(252, 251, 246));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRect(0, 0, 800, 96), accent);
    painter.fillRect(QRect(40, 30, 360, 36), QColor(255, 255, 255, 230));
    painter.fillRect(QRect(40, 124, 300 + 60 * index, 26), QColor(90, 90, 90));
    painter.setPen(Qt::NoPen);
    painter.setBrush(accent.lighter(165));
    painter.drawRoundedRect(QRect(40, 180, 280, 220), 14, 14);
    painter.setBrush(accent);
    painter.drawEllipse(QPointF(180, 290), 50 + 10 * index, 50 + 10 * index);
    for (int line = 0; line < 6; ++line)
        painter.fillRect(QRect(360, 195 + line * 33, 260 + (index * 41 + line * 57) % 130, 14), QColor(150, 150, 150));
    painter.end();
    return demophotos::jpeg(image, 88);
}

} // namespace

void seedLiveRooms(Database &db, ImageStore &images)
{
    if (!db.exec(kSchema))
        return;
    std::string docs;
    for (int index = 0; index < 3; ++index) {
        const auto bytes = slide(index);
        if (const auto md5 = images.put(bytes)) {
            const auto name = "live/slide-" + std::to_string(index + 1) + ".jpg";
            images.nameUpload(name, *md5);
            docs += (docs.empty() ? "" : ",") + std::string("upload/") + name;
        }
    }
    struct RoomSeed
    {
        const char *number, *serviceType, *state;
        int capacity, demo;
        const char *title;
    };
    // On air (demo chat), on air for tests (quiet), not started, and a full one.
    const RoomSeed rooms[] = {
        {"61020001", "webcast", "L", 500, 1, "绘本阅读与语言启蒙"},
        {"61020002", "webcast", "L", 500, 0, "幼儿园一日生活中的保育"},
        {"61020003", "training", "N", 500, 0, "春季传染病预防"},
        {"61020004", "webcast", "L", 0, 0, "园长沙龙：家园沟通"},
    };
    for (const auto &room : rooms)
        db.run("INSERT OR IGNORE INTO live_rooms(number, domain, service_type, password, state, capacity, media, docs, "
               "demo, title) VALUES(?, ?, ?, ?, ?, ?, 'live-1.m3u8', ?, ?, ?)",
               {std::string(room.number), std::string(kLiveRoomDomain), std::string(room.serviceType),
                crypto::randomHex(16), std::string(room.state), std::int64_t(room.capacity), docs,
                std::int64_t(room.demo), std::string(room.title)});
    // Every scheduled live lesson with a room: on air, or opening later. The
    // first lesson on air has demo viewers chatting.
    bool demo = true;
    for (const auto &lesson : db.query("SELECT room_id, service_type, domain, student_token, state, name FROM live_replays "
                                       "WHERE room_id <> '' ORDER BY id")) {
        const bool onAir = lesson.text("state") == "L";
        db.run("INSERT OR IGNORE INTO live_rooms(number, domain, service_type, password, state, capacity, media, docs, "
               "demo, title) VALUES(?, ?, ?, ?, ?, 500, 'live-1.m3u8', ?, ?, ?)",
               {lesson.text("room_id"), lesson.text("domain"), lesson.text("service_type"), lesson.text("student_token"),
                std::string(onAir ? "L" : "N"), docs, std::int64_t(onAir && demo ? 1 : 0), lesson.text("name")});
        if (onAir)
            demo = false;
    }
}
