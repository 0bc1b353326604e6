#pragma once

#include "EmulatorState.h"
#include "HttpService.h"
#include "RefillBucket.h"

#include <json/value.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// The broadcast service's live rooms. A viewer joins through the live
// server's "kestrel_roomJoin.action" (domain, serviceType, number, nickName,
// password), which answers the kit's result code (6 joined, 11 not started,
// 12 full, 0 no such room, 4 wrong password) and, on 6, a token, the viewer's
// own user (id, name, role), the room's video (HLS on the video file server),
// its document pages and the addresses below. The watch password is a
// ticket the live server hands a signed-in user for that lesson
// (ticketFor): it names the user, whose school record gives the name and
// role everybody sees (the nickname sent is not used), and the session it
// was given in; it opens the room only while that session is signed in (an
// idled-out session counts until its device signs out or in again, and a
// silent re-login passes the ticket and the place on to its new session). A
// user is one viewer per room: joining again (a reconnect) takes over the old
// place, with the lines waiting in it and the count of those she lost,
// without anybody seeing a leave or a second join. The token lives as long
// as that session: once it is signed out, chat and events with the token are
// refused (403). Then, on this service's port:
//   GET  /room/events?token=   kept open; one JSON object per line:
//        {"event":"online","count"} {"event":"join"|"leave","user":{id,name,role}}
//        {"event":"chat","user":{…},"text"} {"event":"page","index"} {"event":"end"}
//        (empty lines keep the connection alive)
//        A full room's stream is answered 503 {"result":12}, as its join is.
//        The streams are written by one thread of their own, never by a
//        request worker; past the service's total a stream is answered 503.
//   POST /room/chat   token, text: to everybody else in the room, named by the
//        token's user (never by the request); a burst, then one a second per
//        user and room (leaving and joining again starts nothing afresh)
//   POST /room/leave  token (she leaves the live server's count too)
//   POST /room/admin  (loopback only) number, do = say (name, text, role) | page
//        (index) | end | drop (cut every event stream) | state (state = L/N) |
//        raw (the request body, or "line", sent to the room's viewers as it stands) |
//        ticket (phone: that user's ticket) | sweep (forget now every viewer
//        without an event stream) | streams (max: the service's total of streams)
// Rooms live in the table live_rooms; rooms marked demo get a line of chat
// every few seconds and a new page now and then while somebody watches.
class LiveRoomService final : public HttpService
{
public:
    explicit LiveRoomService(EmulatorState &state);
    ~LiveRoomService() override;

    struct JoinAnswer
    {
        Json::Value reply;
        int retryAfterSeconds = 0; // past a limit: answered HTTP 429, to come back after this
    };
    // What "kestrel_roomJoin.action" answers. A ticket that checks joins
    // unless its user has joined that room too often lately; `client` is the
    // caller's address, whose wrong tickets past a few are refused at once
    // (429) until the window lets it try again.
    [[nodiscard]] JoinAnswer join(const std::string &domain, const std::string &serviceType, const std::string &number,
                                  const std::string &password, const std::string &client);
    // The watch password of `userId` for room `number`, good while the session
    // `sessionId` of `base` stays signed in as that user; "" for no such room.
    [[nodiscard]] std::string ticketFor(const std::string &number, std::int64_t userId, Base base,
                                        const std::string &sessionId);

    void start() override;
    void stop() override;

    static constexpr int kJoined = 6;
    static constexpr int kNotStarted = 11;
    static constexpr int kFull = 12;
    static constexpr int kNoRoom = 0;
    static constexpr int kWrongPassword = 4;

private:
    struct TicketSession
    {
        Base base = Base::Live;
        std::string id;
        std::int64_t userId = 0;
    };
    // Her place's lines, shared by the tokens of her joins in turn (a rejoin
    // takes it over with what is waiting and what she was not told of).
    struct Place
    {
        std::string token; // the token it is hers under now
        std::deque<std::string> lines;
        size_t dropped = 0; // lines lost (her queue full, her connection cut) and not yet told
        std::uint64_t streamGeneration = 0; // a newer event stream ends the older one
        std::shared_ptr<http::Waker> waker; // of her open event stream
    };
    struct Viewer
    {
        std::string token;
        std::int64_t userId = 0;
        std::string id;
        std::string name;
        std::string number;
        TicketSession session; // the one her ticket was given in
        int role = 0; // what the school says the viewer is: 1 parent, 2 teacher, 3 director, 0 unknown
        std::shared_ptr<Place> place;
        int streams = 0;
        std::int64_t lastSeen = 0; // seconds
        std::uint64_t dropGeneration = 0;
    };
    struct Room
    {
        int page = 0;
        int pageCount = 0;
        std::uint64_t dropGeneration = 0;
        std::int64_t lastDemo = 0;
        int demoStep = 0;
        // Her viewers, by token (those of m_viewers in this room): a line to
        // a room costs the same however many other rooms stream.
        std::map<std::string, std::shared_ptr<Viewer>> viewers;
    };

    void events(const http::Request &request, http::Response &response);
    void chat(const http::Request &request, http::Response &response);
    void leave(const http::Request &request, http::Response &response);
    void admin(const http::Request &request, http::Response &response);
    void tick();
    // The user a ticket names when its mac checks, else 0; `session` is the
    // session it was given in, unknown when the service has forgotten it.
    [[nodiscard]] std::int64_t ticketUser(const std::string &roomPassword, const std::string &number,
                                          const std::string &ticket, std::optional<TicketSession> &session);
    // Counts a wrong ticket of `client`; the seconds it is to wait when it
    // has had its fair share, else 0.
    [[nodiscard]] int wrongTryLocked(const std::string &client);
    // A viewer by token while the session her ticket came from is signed in
    // as her; the place of one signed out is given up.
    [[nodiscard]] std::shared_ptr<Viewer> liveViewer(const std::string &token);
    // The live server's count of watchers loses users the room forgot by time.
    void forgetWatching(const std::vector<std::pair<std::int64_t, std::string>> &gone);
    void forgetEndedTickets();
    // Whether the session still speaks for its user: signed in, even if it
    // only idled out, or renewed by her re-login into one that is, which
    // `session` then names.
    [[nodiscard]] bool speaksFor(TicketSession &session);
    // Her open event streams end with her session too.
    void forgetSignedOut();

    // Under m_mutex.
    void broadcastLocked(const std::string &number, const Json::Value &event, const std::string &except = {});
    // Queues a line for her stream (dropped, and counted, while her queue is
    // full, unless it is the room as it stands now, which she always gets).
    void queueLocked(Viewer &viewer, const std::string &line, bool state = false);
    void wakeRoomLocked(const std::string &number);
    void addLocked(const std::shared_ptr<Viewer> &viewer);
    // Forgets her place without a word to the room.
    void eraseLocked(const Viewer &viewer);
    void removeLocked(const std::string &token);
    // Viewers without an event stream, all or only those quiet since `before`; their user and room.
    std::vector<std::pair<std::int64_t, std::string>> forgetQuietLocked(std::optional<std::int64_t> before);
    [[nodiscard]] int countLocked(const std::string &number) const;
    Room &roomLocked(const std::string &number);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::map<std::string, std::shared_ptr<Viewer>> m_viewers; // by token
    std::map<std::string, Room> m_rooms;                      // by number
    std::map<std::string, std::deque<std::int64_t>> m_wrongTries; // by client address: seconds
    std::map<std::string, TicketSession> m_ticketSessions;        // by the tag a ticket carries
    // Per room and user, outliving her place: leaving and joining again
    // fills neither.
    std::map<std::pair<std::string, std::int64_t>, RefillBucket> m_chatAllowance;
    std::map<std::pair<std::string, std::int64_t>, RefillBucket> m_joinAllowance;
    bool m_stopping = false;
    std::thread m_ticker;
    size_t m_streamCount = 0;
    size_t m_letGo = 0; // streams closed and viewers forgotten since memory was last given back
    size_t m_maxStreams;
};

class Database;
class ImageStore;
// The demo rooms' broadcast domain and watch password, and the messaging
// chat room of a room number (one per live lesson, made by the school side).
inline constexpr const char *kLiveRoomDomain = "live.orbitcast.local";
[[nodiscard]] inline std::string liveChatRoomOf(const std::string &number) { return "lr" + number; }
// The demo school's live rooms and their document pages.
void seedLiveRooms(Database &db, ImageStore &images);
