// The live room service under its own crowds: every room seated at once,
// wrong tickets by the thousand, chat floods however the sender comes and
// goes. Driven over plain sockets from several loopback addresses, as many
// phones behind many networks would.
#include "Database.h"
#include "EmulatorClient.h"
#include "ProcessMemory.h"

#include "support/EmulatorProcess.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <thread>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWaitMs = 20000;
const std::string kDomain = "live.orbitcast.local";
const std::string kDemoRoom = "61020001";  // seats 500, chats by itself
const std::string kQuietRoom = "61020002"; // seats 500
const std::string kSmallRoom = "61020004"; // seats none until told

long long msSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Waits a while without a poll of anything.
void pause(int ms)
{
    pollfd none{-1, 0, 0};
    (void)::poll(&none, 1, ms);
}

// What a viewer of a quiet room waits for: her join, her stream's first
// page, and her neighbour's line through it; -1 for what never came.
struct QuietRoomTimes
{
    long long join = -1;
    long long stream = -1;
    long long line = -1;
    std::string speaker; // her room token
};

long long medianOf(std::vector<long long> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A quiet room's rounds beside a crowd, each taking turns with the same
// round on an idle twin of the service: a busy machine slows both alike,
// while a crowd that holds the service up slows only its own side.
struct QuietRounds
{
    std::vector<long long> joins, streams, lines, twinJoins, twinStreams, twinLines;
    std::string speaker; // the last crowded round's, her room token

    void add(const QuietRoomTimes &idle, const QuietRoomTimes &crowded)
    {
        twinJoins.push_back(idle.join);
        twinStreams.push_back(idle.stream);
        twinLines.push_back(idle.line);
        joins.push_back(crowded.join);
        streams.push_back(crowded.stream);
        lines.push_back(crowded.line);
        speaker = crowded.speaker;
    }

    // Every round came, and the crowded side's medians stay within 10x the
    // idle twin's (or under 200 ms).
    void expectWithinTheTwin(const std::string &beside) const
    {
        std::printf("a quiet room beside %s (medians of %zu rounds): join %lld ms (idle twin %lld), stream %lld ms "
                    "(%lld), line %lld ms (%lld)\n",
                    beside.c_str(), joins.size(), medianOf(joins), medianOf(twinJoins), medianOf(streams),
                    medianOf(twinStreams), medianOf(lines), medianOf(twinLines));
        for (const auto *times : {&joins, &streams, &lines, &twinJoins, &twinStreams, &twinLines})
            EXPECT_EQ(std::count(times->begin(), times->end(), -1), 0) << "every join, stream and line came";
        EXPECT_LE(medianOf(joins), std::max(200LL, 10 * medianOf(twinJoins)));
        EXPECT_LE(medianOf(streams), std::max(200LL, 10 * medianOf(twinStreams)));
        EXPECT_LE(medianOf(lines), std::max(200LL, 10 * medianOf(twinLines)));
    }
};

// A connection from the loopback address `from` with `request` sent; -1 when none.
int sendRequest(const std::string &from, int port, const std::string &request)
{
    const int fd = connectFrom(port, from);
    if (fd >= 0 && ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::string formRequest(const std::string &path, const std::map<std::string, std::string> &form)
{
    std::string body;
    for (const auto &[name, value] : form)
        body += (body.empty() ? "" : "&") + name + "=" + value; // tokens, tickets and words of [0-9a-z.]
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
           "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: "
         + std::to_string(body.size()) + "\r\n\r\n" + body;
}

struct Answer
{
    int status = 0; // 0: none in time
    std::string head;
    std::string body; // as sent (a stream's chunks unparsed)
    [[nodiscard]] QJsonObject json() const
    {
        return QJsonDocument::fromJson(QByteArray::fromStdString(body)).object();
    }
};

// What arrives on `fd` within `ms`: the whole answer up to the peer's close,
// or only until `until` shows in it (a stream's head, a line).
Answer readAnswer(int fd, int ms, const std::string &until = {})
{
    Answer answer;
    std::string raw;
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const auto headEnd = raw.find("\r\n\r\n");
        if (!until.empty() && headEnd != std::string::npos && raw.find(until, headEnd) != std::string::npos)
            break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd wait{fd, POLLIN, 0};
        if (left <= 0 || ::poll(&wait, 1, static_cast<int>(left)) <= 0)
            return answer;
        char buffer[16384];
        const auto got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) {
            if (!until.empty())
                return answer;
            break;
        }
        raw.append(buffer, static_cast<size_t>(got));
    }
    const auto headEnd = raw.find("\r\n\r\n");
    if (raw.rfind("HTTP/1.1 ", 0) != 0 || headEnd == std::string::npos)
        return answer;
    answer.status = std::atoi(raw.c_str() + 9);
    answer.head = raw.substr(0, headEnd);
    answer.body = raw.substr(headEnd + 4);
    return answer;
}

// Whether `text` arrives on `fd` within `ms`.
bool arrives(int fd, const std::string &text, int ms)
{
    std::string raw;
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (raw.find(text) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd wait{fd, POLLIN, 0};
        char buffer[16384];
        if (left <= 0 || ::poll(&wait, 1, static_cast<int>(left)) <= 0)
            return false;
        const auto got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            return false;
        raw.append(buffer, static_cast<size_t>(got));
    }
    return true;
}

class EmulatorLiveRoomTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(m_emulator.start(&error)) << error.toStdString();
    }

    void TearDown() override
    {
        for (const int fd : m_open)
            ::close(fd);
    }

    int port(const char *service) const { return m_emulator.port(QString::fromLatin1(service)); }

    Answer post(const std::string &from, const char *service, const std::string &path,
                const std::map<std::string, std::string> &form, int ms = kWaitMs)
    {
        const int fd = sendRequest(from, port(service), formRequest(path, form));
        if (fd < 0)
            return {};
        auto answer = readAnswer(fd, ms);
        ::close(fd);
        return answer;
    }

    static std::string joinRequest(const std::string &room, const std::string &ticket)
    {
        return formRequest("/OrbitCast/kestrel_roomJoin.action", {{"domain", kDomain},
                                                                   {"serviceType", "webcast"},
                                                                   {"number", room},
                                                                   {"nickName", "x"},
                                                                   {"password", ticket}});
    }

    Answer join(const std::string &from, const std::string &room, const std::string &ticket, int ms = kWaitMs)
    {
        const int fd = sendRequest(from, port("live"), joinRequest(room, ticket));
        if (fd < 0)
            return {};
        auto answer = readAnswer(fd, ms);
        ::close(fd);
        return answer;
    }

    // The room token of a join that let her in, "" otherwise.
    static std::string tokenOf(const Answer &answer)
    {
        const auto reply = answer.json();
        return reply.value("result").toInt() == 6 ? reply.value("token").toString().toStdString() : std::string();
    }

    // An event stream asked for; its socket stays open until the test ends.
    int requestStream(const std::string &from, const std::string &token)
    {
        const int fd = sendRequest(from, port("room"),
                                   "GET /room/events?token=" + token + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        if (fd >= 0)
            m_open.push_back(fd);
        return fd;
    }

    std::string ticket(const std::string &room, const std::string &phone)
    {
        return m_emulator.liveRoomTicket(QString::fromStdString(room), QString::fromStdString(phone)).toStdString();
    }

    void roomAdmin(const std::map<std::string, std::string> &form)
    {
        ASSERT_EQ(post("127.0.0.1", "room", "/room/admin", form).status, 200);
    }

    // The id and room of a lesson on air with seats; empty when there is none.
    std::pair<std::string, std::string> lessonOnAir()
    {
        Database db;
        std::string error;
        EXPECT_TRUE(db.open(m_emulator.dbPath().toStdString(), &error)) << error;
        const auto lesson = db.queryOne("SELECT l.id, l.room_id FROM live_replays l JOIN live_rooms r "
                                        "ON r.number = l.room_id WHERE r.state = 'L' AND r.capacity > 0 ORDER BY l.id");
        return lesson ? std::pair(std::to_string(lesson->integer("id")), lesson->text("room_id"))
                      : std::pair<std::string, std::string>();
    }

    // A listener and a speaker of `phones` join the small room of
    // `emulator` (seats for them made first) from `from`; the listener
    // streams, the speaker says a line.
    QuietRoomTimes quietRoom(EmulatorProcess &emulator, const std::string &from, const std::string &listenerPhone,
                             const std::string &speakerPhone)
    {
        QuietRoomTimes times;
        const int live = emulator.port(QStringLiteral("live"));
        const int room = emulator.port(QStringLiteral("room"));
        const auto roomTicket = [&](const std::string &phone) {
            return emulator.liveRoomTicket(QString::fromStdString(kSmallRoom), QString::fromStdString(phone)).toStdString();
        };
        const auto once = [&](int port, const std::string &request) {
            const int fd = sendRequest(from, port, request);
            auto answer = fd >= 0 ? readAnswer(fd, 5000) : Answer{};
            if (fd >= 0)
                ::close(fd);
            return answer;
        };
        auto clock = Clock::now();
        const auto listener = tokenOf(once(live, joinRequest(kSmallRoom, roomTicket(listenerPhone))));
        if (listener.empty())
            return times;
        times.join = msSince(clock);
        const auto speaker = tokenOf(once(live, joinRequest(kSmallRoom, roomTicket(speakerPhone))));
        times.speaker = speaker;
        clock = Clock::now();
        const int stream = sendRequest(from, room, "GET /room/events?token=" + listener + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        if (stream < 0)
            return times;
        m_open.push_back(stream);
        if (readAnswer(stream, 5000, "\"page\"").status != 200)
            return times;
        times.stream = msSince(clock);
        clock = Clock::now();
        if (once(room, formRequest("/room/chat", {{"token", speaker}, {"text", "hello"}})).status == 200
            && arrives(stream, "hello", 5000))
            times.line = msSince(clock);
        return times;
    }

    // `count` more parents of the demo school, by phone.
    std::vector<std::string> addParents(int count) { return addParents(m_emulator, count); }
    static std::vector<std::string> addParents(EmulatorProcess &emulator, int count)
    {
        Database db;
        std::string error;
        EXPECT_TRUE(db.open(emulator.dbPath().toStdString(), &error)) << error;
        std::vector<std::string> phones;
        for (int i = 0; i < count; ++i) {
            const auto phone = "1770" + std::to_string(1000000 + i);
            EXPECT_GT(db.insert("INSERT INTO users(phone, pw_salt, pw_hash, role, nick) VALUES(?, 's', 'h', 1, ?)",
                                {phone, "parent" + std::to_string(i)}),
                      0);
            phones.push_back(phone);
        }
        return phones;
    }

    EmulatorProcess m_emulator;
    std::vector<int> m_open;
};

// Two rooms together hold more streams than the service has request
// workers, and a third, quiet room still lets a viewer in, streams to her
// and takes her neighbour's chat at once. Past what the service holds in
// all, a stream is refused with a time to come back, never left hanging.
TEST_F(EmulatorLiveRoomTest, EveryRoomStreamsItsSeatsAtOnceAndAQuietRoomStillAnswers)
{
    const auto parents = addParents(586);
    struct Seat
    {
        std::string from, room, token;
        int fd = -1;
    };
    std::vector<Seat> seats;
    for (size_t i = 0; i < 580; ++i) {
        Seat seat;
        seat.from = "127.0.1." + std::to_string(10 + i % 8);
        seat.room = i < 300 ? kDemoRoom : kQuietRoom;
        seat.token = tokenOf(join(seat.from, seat.room, ticket(seat.room, parents[i])));
        ASSERT_FALSE(seat.token.empty()) << i;
        seats.push_back(seat);
    }
    for (auto &seat : seats)
        ASSERT_GE(seat.fd = requestStream(seat.from, seat.token), 0);
    // Each stream's head, as soon as it comes; a stream not open within the
    // wait counts as refused (a busy machine takes its time with 580 of them).
    int streaming = 0;
    for (const auto &seat : seats)
        streaming += readAnswer(seat.fd, kWaitMs, "\r\n").status == 200 ? 1 : 0;
    EXPECT_EQ(streaming, 580) << "every seat's stream is open at once";

    // A quiet room, round by round with the same room on an idle twin of the service.
    constexpr int kRounds = 3;
    EmulatorProcess twin;
    QString error;
    ASSERT_TRUE(twin.start(&error)) << error.toStdString();
    const auto twinParents = addParents(twin, 2 * kRounds);
    roomAdmin({{"do", "capacity"}, {"number", kSmallRoom}, {"capacity", "10"}});
    ASSERT_FALSE(twin.roomAdmin(QUrlQuery{{QStringLiteral("do"), QStringLiteral("capacity")},
                                          {QStringLiteral("number"), QString::fromStdString(kSmallRoom)},
                                          {QStringLiteral("capacity"), QStringLiteral("10")}})
                     .isEmpty());
    const std::string here = "127.0.2.1";
    QuietRounds rounds;
    for (int round = 0; round < kRounds; ++round) {
        const auto idle = quietRoom(twin, "127.0.2.2", twinParents[size_t(2 * round)], twinParents[size_t(2 * round + 1)]);
        rounds.add(idle, quietRoom(m_emulator, here, parents[size_t(580 + 2 * round)], parents[size_t(581 + 2 * round)]));
    }
    rounds.expectWithinTheTwin("580 streams of two rooms");

    // The service's total, lowered below what it holds: new streams are told to come back.
    roomAdmin({{"do", "streams"}, {"max", "100"}});
    const auto clock = Clock::now();
    const auto refused = readAnswer(requestStream(here, rounds.speaker), 5000, "\r\n");
    EXPECT_EQ(refused.status, 503);
    EXPECT_NE(refused.head.find("Retry-After:"), std::string::npos) << refused.head;
    EXPECT_LT(msSince(clock), 1000);
    EXPECT_EQ(post(here, "room", "/room/chat", {{"token", rounds.speaker}, {"text", "still"}}, 5000).status, 200);
}

// Four addresses guessing tickets with hundreds of joins in flight hold no
// worker: a valid join from elsewhere is answered at once, and every guess
// is answered too (refused, with a time to come back). Its twin is the same
// crowd asking for a room that does not exist, answered without a guess
// counted: it carries what a thousand requests in flight cost the machine,
// so a busy machine slows both alike, while a worker held by a guess holds
// up only the join beside the guesses. Rounds of the two take turns; the
// first crowd a server meets also makes it start its workers and is not
// judged, and of the rest the quickest join of each side is.
TEST_F(EmulatorLiveRoomTest, GuessesInFlightDelayNoValidJoin)
{
    const std::string wrong = "7.00112233aabbccdd.0123456789abcdef0123456789abcdef";
    const std::string right = ticket(kQuietRoom, "13800000001");
    const std::string noRoom = "69999999";
    constexpr int kRounds = 4;
    long long guessMs[kRounds] = {};
    long long twinMs[kRounds] = {};
    std::map<int, int> statuses;
    std::map<int, int> twinStatuses;
    const auto crowdAndJoin = [&](const std::string &room, std::map<int, int> &answered) {
        std::vector<int> crowd;
        for (int address = 0; address < 4; ++address)
            for (int i = 0; i < 250; ++i)
                crowd.push_back(
                    sendRequest("127.0.3." + std::to_string(address + 1), port("live"), joinRequest(room, wrong)));
        const auto clock = Clock::now();
        const auto valid = join("127.0.3.9", kQuietRoom, right, 10000);
        const auto ms = msSince(clock);
        EXPECT_EQ(valid.json().value("result").toInt(), 6) << valid.body;
        for (const int fd : crowd) {
            ++answered[fd < 0 ? -1 : readAnswer(fd, 10000).status];
            if (fd >= 0)
                ::close(fd);
        }
        return ms;
    };
    for (int round = 0; round < kRounds; ++round) {
        guessMs[round] = crowdAndJoin(kQuietRoom, statuses);
        twinMs[round] = crowdAndJoin(noRoom, twinStatuses);
    }
    const long long quickest = *std::min_element(guessMs + 1, std::end(guessMs));
    const long long twinQuickest = *std::min_element(twinMs + 1, std::end(twinMs));
    std::printf("a valid join beside 1000 guesses in flight: %lld, %lld, %lld ms; beside 1000 asks for no room: "
                "%lld, %lld, %lld ms; quickest %lld against %lld (the server's first crowds: %lld, %lld ms)\n",
                guessMs[1], guessMs[2], guessMs[3], twinMs[1], twinMs[2], twinMs[3], quickest, twinQuickest,
                guessMs[0], twinMs[0]);
    EXPECT_LE(quickest, 2 * twinQuickest + 50) << "a guess in flight held a worker";
    EXPECT_EQ(twinStatuses[200], kRounds * 1000) << "the twin crowd is answered whole, none refused";
    // A guess closed unanswered (0) was shed by the connection guard while
    // every worker was busy, which is its own matter.
    std::printf("guesses answered 200: %d, 429: %d, none: %d\n", statuses[200], statuses[429], statuses[0]);
    EXPECT_EQ(statuses[200] + statuses[429] + statuses[0], kRounds * 1000) << "nothing but a refusal or a wrong ticket";
    EXPECT_LE(statuses[200], 4 * 5) << "past five each, every guess is refused";
    EXPECT_GT(statuses[429], 0);
}

// However a sender comes and goes, her lines reach the room at the chat
// rate: her allowance belongs to her and the room, not to her place in it.
TEST_F(EmulatorLiveRoomTest, AChatFloodKeepsTheRateHoweverTheSenderComesAndGoes)
{
    enum class Between { Nothing, Rejoin, LeaveAndJoin };
    const struct
    {
        const char *name;
        const char *phone;
        Between between;
    } senders[] = {
        {"a plain flood", "13800000001", Between::Nothing},
        {"a rejoin before each line", "13800000000", Between::Rejoin},
        {"a leave and a join before each line", "13900000001", Between::LeaveAndJoin},
    };
    const std::string from = "127.0.4.1";
    for (const auto &sender : senders) {
        SCOPED_TRACE(sender.name);
        const auto pass = ticket(kQuietRoom, sender.phone);
        auto token = tokenOf(join(from, kQuietRoom, pass));
        ASSERT_FALSE(token.empty());
        const auto start = Clock::now();
        int accepted = 0;
        int tries = 0;
        while (msSince(start) < 3000) {
            if (sender.between == Between::LeaveAndJoin)
                post(from, "room", "/room/leave", {{"token", token}});
            if (sender.between != Between::Nothing) {
                const auto again = tokenOf(join(from, kQuietRoom, pass));
                if (!again.empty())
                    token = again;
            }
            accepted += post(from, "room", "/room/chat", {{"token", token}, {"text", "line"}}).status == 200 ? 1 : 0;
            ++tries;
        }
        const auto seconds = static_cast<double>(msSince(start)) / 1000;
        std::printf("%s: %d of %d lines in %.1f s\n", sender.name, accepted, tries, seconds);
        EXPECT_GT(tries, 20) << "the flood was a flood";
        EXPECT_LE(accepted, 5 + static_cast<int>(seconds) + 1) << "a burst of five, then one a second";
        EXPECT_GE(accepted, 5);
    }
}

// Her place in a lesson's room lives as long as her device stays signed in:
// it outlives her session idling out, and her silent re-login after -500
// (which renews the session it was taken in) keeps it too; the ticket she
// got in that session still lets her back in, as a classroom resumed from
// the background rejoins with it.
TEST_F(EmulatorLiveRoomTest, HerPlaceOutlivesTheLapseAndTheSilentReLogin)
{
    const auto [liveId, room] = lessonOnAir();
    ASSERT_FALSE(room.empty());
    const std::string teacher = "13800000001";
    EmulatorClient live(m_emulator, QStringLiteral("live"), "/OrbitCast");
    ASSERT_EQ(live.login(teacher, "123456", {}).status(), 1);
    const auto info = live.post("sdLive_findKestrelInfoByLiveId.action", {{"liveId", liveId}});
    const auto pass = info.json.value("studentToken").toString().toStdString();
    ASSERT_FALSE(pass.empty()) << info.body;
    const std::string from = "127.0.5.1";
    auto token = tokenOf(join(from, room, pass));
    ASSERT_FALSE(token.empty());
    const auto chat = [&] { return post(from, "room", "/room/chat", {{"token", token}, {"text", "line"}}).status; };

    const struct
    {
        const char *name;
        std::string lapse;
    } ways[] = {
        {"her session idled out", "/admin/session/expire?base=live&phone=" + teacher},
        {"the server answered -500", "/admin/inject?base=live&action=user_getInfo.action&status=-500"},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        ASSERT_EQ(emulatoradmin::post(m_emulator, way.lapse), 200);
        // Her next request finds her signed out; the app signs in again behind the scenes.
        EXPECT_EQ(live.post("user_getInfo.action").status(), -500);
        EXPECT_EQ(chat(), 200) << "the place outlives the lapse";
        ASSERT_EQ(live.login(teacher, "123456", {}).status(), 1);
        EXPECT_EQ(live.post("user_getInfo.action").status(), 1);
        EXPECT_EQ(chat(), 200) << "the place outlives the silent re-login";
        const auto again = join(from, room, pass);
        EXPECT_EQ(again.json().value("result").toInt(), 6) << again.body;
        if (!tokenOf(again).empty())
            token = tokenOf(again);
    }
}

// Her ticket and her room token live as long as the phone she was given
// them on stays signed in: they end with every way that phone stops
// speaking for her, a session that only idled out included.
TEST_F(EmulatorLiveRoomTest, HerTicketAndTokenEndWithHerPhonesSession)
{
    const auto [liveId, room] = lessonOnAir();
    ASSERT_FALSE(room.empty());
    // The phone's own sign-in to the school server, on the device it proves with an SMS code.
    const auto signInOnPhone = [&](const std::string &phone, const std::string &device) {
        EmulatorClient main(m_emulator, QStringLiteral("main"), "/OrbitCampus");
        if (main.login(phone, "123456", device).status() == -410) {
            EXPECT_EQ(main.post("user_getUserCheckCode.action", {{"userName", phone}, {"type", "3"}, {"roleType", "2"}})
                          .status(),
                      1);
            EXPECT_EQ(main.post("user_isUserCheckCodeCorrect.action",
                                {{"userName", phone},
                                 {"checkCode", emulatoradmin::smsCode(m_emulator, phone)},
                                 {"identifyCode", device},
                                 {"deviceType", "1"}})
                          .status(),
                      1);
        }
        return main.post("user_getInfo.action").status();
    };
    const struct
    {
        const char *name;
        std::string phone;
        std::function<void(EmulatorClient &live)> end;
    } ways[] = {
        {"she signs out", "13800000000", [](EmulatorClient &live) { EXPECT_EQ(live.post("user_logout.action").status(), 1); }},
        {"she signs out after her session idled out", "13800000001",
         [&](EmulatorClient &live) {
             ASSERT_EQ(emulatoradmin::post(m_emulator, "/admin/session/expire?base=live&phone=13800000001"), 200);
             EXPECT_EQ(live.post("user_logout.action").status(), 1);
         }},
        {"she signs out after a silent re-login renewed her idled-out session", "13800000002",
         [&](EmulatorClient &live) {
             ASSERT_EQ(emulatoradmin::post(m_emulator, "/admin/session/expire?base=live&phone=13800000002"), 200);
             ASSERT_EQ(live.login("13800000002", "123456", {}).status(), 1);
             EXPECT_EQ(live.post("user_logout.action").status(), 1);
         }},
        {"she signs in on another phone", "13800000003",
         [&](EmulatorClient &) { EXPECT_EQ(signInOnPhone("13800000003", "PHONE-NEW"), 1); }},
        {"the server replaces her sessions", "13800000004",
         [&](EmulatorClient &) {
             ASSERT_EQ(emulatoradmin::post(m_emulator, "/admin/session/replace?phone=13800000004"), 200);
         }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        ASSERT_EQ(signInOnPhone(way.phone, "PHONE-OLD"), 1);
        EmulatorClient live(m_emulator, QStringLiteral("live"), "/OrbitCast");
        ASSERT_EQ(live.login(way.phone, "123456", {}).status(), 1);
        const auto info = live.post("sdLive_findKestrelInfoByLiveId.action", {{"liveId", liveId}});
        const auto pass = info.json.value("studentToken").toString().toStdString();
        ASSERT_FALSE(pass.empty()) << info.body;
        const std::string from = "127.0.5.2";
        const auto token = tokenOf(join(from, room, pass));
        ASSERT_FALSE(token.empty());
        ASSERT_EQ(post(from, "room", "/room/chat", {{"token", token}, {"text", "before"}}).status, 200);
        way.end(live);
        EXPECT_EQ(post(from, "room", "/room/chat", {{"token", token}, {"text", "after"}}).status, 403)
            << "her token ends";
        EXPECT_EQ(join(from, room, pass).json().value("result").toInt(), 4) << "her ticket ends";
    }
}

// A stream whose reader stops taking what is sent is closed once it has
// gone its while without progress (3 s here, 30 s by default), and its seat
// is free again: in a room of one seat, another viewer then gets in. A quiet
// stream, meanwhile, gets its keep-alive line within its interval.
TEST_F(EmulatorLiveRoomTest, AStalledStreamIsClosedAndItsSeatFreed)
{
    EmulatorProcess emulator;
    QString error;
    ASSERT_TRUE(emulator.start(&error, {QStringLiteral("--stream-stall"), QStringLiteral("3")})) << error.toStdString();
    const int room = emulator.port(QStringLiteral("room"));
    const int live = emulator.port(QStringLiteral("live"));
    const auto ticketOf = [&](const std::string &phone) {
        return emulator.liveRoomTicket(QString::fromStdString(kSmallRoom), QString::fromStdString(phone)).toStdString();
    };
    const auto admin = [&](const std::map<std::string, std::string> &form, const std::string &body = {}) {
        auto request = formRequest("/room/admin", form);
        if (!body.empty()) {
            // The line itself as the body, the fields in the query.
            std::string query;
            for (const auto &[name, value] : form)
                query += (query.empty() ? "?" : "&") + name + "=" + value;
            request = "POST /room/admin" + query + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                      "Content-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        }
        const int fd = sendRequest("127.0.0.1", room, request);
        const auto answer = readAnswer(fd, kWaitMs);
        ::close(fd);
        return answer.status;
    };
    ASSERT_EQ(admin({{"do", "capacity"}, {"number", kSmallRoom}, {"capacity", "1"}}), 200);
    const auto joinAs = [&](const std::string &phone) {
        const int fd = sendRequest("127.0.6.1", live, joinRequest(kSmallRoom, ticketOf(phone)));
        const auto answer = readAnswer(fd, kWaitMs);
        ::close(fd);
        return tokenOf(answer);
    };
    const auto first = joinAs("13800000001");
    ASSERT_FALSE(first.empty());
    const int stalled = connectFrom(room, "127.0.6.1", 4096);
    ASSERT_GE(stalled, 0);
    m_open.push_back(stalled);
    const std::string streamRequest = "GET /room/events?token=" + first + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    ASSERT_EQ(::send(stalled, streamRequest.data(), streamRequest.size(), MSG_NOSIGNAL), ssize_t(streamRequest.size()));
    ASSERT_EQ(readAnswer(stalled, kWaitMs, "\"page\"").status, 200);
    // Quiet: the keep-alive line (a chunk of one line break) comes by itself.
    const auto quiet = Clock::now();
    EXPECT_TRUE(arrives(stalled, "1\r\n\n\r\n", 10000)) << "a quiet stream's keep-alive line";
    std::printf("a quiet stream's keep-alive line after %lld ms\n", msSince(quiet));

    // The seat is taken while her stream is open: nobody else gets in.
    ASSERT_EQ(admin({{"do", "sweep"}, {"number", kSmallRoom}}), 200);
    EXPECT_TRUE(joinAs("13800000002").empty());

    // Lines the first reader never takes: far more than her socket and
    // the server's buffer hold.
    const std::string line = "{\"event\":\"raw\",\"pad\":\"" + std::string(60 * 1024, 'x') + "\"}";
    for (int i = 0; i < 80; ++i)
        ASSERT_EQ(admin({{"do", "raw"}, {"number", kSmallRoom}}, line), 200);
    const auto stalledAt = Clock::now();
    pollfd closed{stalled, POLLRDHUP, 0};
    const bool cut = ::poll(&closed, 1, 20000) == 1;
    const auto cutMs = msSince(stalledAt);
    std::printf("a stream that stopped reading was closed after %lld ms (its while: 3 s)\n", cutMs);
    EXPECT_TRUE(cut);
    EXPECT_GE(cutMs, 2500);
    // Her seat is free: without a stream she is let go, and another viewer gets in.
    std::string second;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (second.empty() && Clock::now() < deadline) {
        ASSERT_EQ(admin({{"do", "sweep"}, {"number", kSmallRoom}}), 200);
        second = joinAs("13800000002");
    }
    EXPECT_FALSE(second.empty());
}

// A reader that keeps up loses no line of a flood; one that takes nothing
// loses what is past her queue and, once she reads again, is told how many
// lines she lost ("dropped"), never silently.
TEST_F(EmulatorLiveRoomTest, OnlyAReaderBehindHerQueueLosesLinesAndIsToldSo)
{
    const auto reader = tokenOf(join("127.0.7.1", kQuietRoom, ticket(kQuietRoom, "13800000001")));
    const auto sleeper = tokenOf(join("127.0.7.2", kQuietRoom, ticket(kQuietRoom, "13800000002")));
    ASSERT_FALSE(reader.empty());
    ASSERT_FALSE(sleeper.empty());
    const int reading = requestStream("127.0.7.1", reader);
    const int sleeping = connectFrom(port("room"), "127.0.7.2", 4096);
    ASSERT_GE(reading, 0);
    ASSERT_GE(sleeping, 0);
    m_open.push_back(sleeping);
    const std::string request = "GET /room/events?token=" + sleeper + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    ASSERT_EQ(::send(sleeping, request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
    ASSERT_EQ(readAnswer(reading, kWaitMs, "\"page\"").status, 200);
    constexpr int kLines = 3000;
    std::atomic<int> heard = 0;
    std::thread listen([&] {
        std::string raw;
        char buffer[65536];
        const auto deadline = Clock::now() + std::chrono::milliseconds(60000);
        while (heard < kLines && Clock::now() < deadline) {
            pollfd wait{reading, POLLIN, 0};
            if (::poll(&wait, 1, 200) <= 0)
                continue;
            const auto got = ::recv(reading, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            raw.append(buffer, size_t(got));
            size_t at = 0;
            int count = 0;
            while ((at = raw.find("\"flood", at)) != std::string::npos) {
                ++count;
                ++at;
            }
            heard = count;
        }
    });
    // Each line a request of its own, as fast as the service takes them.
    for (int i = 0; i < kLines; ++i)
        ASSERT_EQ(post("127.0.0.1", "room", "/room/admin",
                       {{"do", "say"}, {"number", kQuietRoom}, {"name", "x"}, {"text", "flood" + std::to_string(i)}})
                      .status,
                  200);
    listen.join();
    EXPECT_EQ(heard, kLines) << "a reader that keeps up loses no line";
    // The sleeper wakes and reads what is left for her (her stream's
    // keep-alive lines go on meanwhile: the wait has an end of its own).
    std::string raw;
    char buffer[65536];
    const auto awake = Clock::now();
    while (raw.find("\"dropped\"") == std::string::npos && msSince(awake) < kWaitMs) {
        pollfd wait{sleeping, POLLIN, 0};
        if (::poll(&wait, 1, 1000) < 0)
            break;
        if (wait.revents == 0)
            continue;
        const auto got = ::recv(sleeping, buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        raw.append(buffer, size_t(got));
    }
    const auto at = raw.find("{\"count\":");
    ASSERT_NE(raw.find("\"event\":\"dropped\""), std::string::npos) << "she is told she lost lines";
    ASSERT_NE(at, std::string::npos);
    std::printf("a reader that took nothing of %d lines was told she lost %d\n", kLines, std::atoi(raw.c_str() + at + 9));
    EXPECT_GT(std::atoi(raw.c_str() + at + 9), 0);
}

namespace {

// What a reader made of the event stream bytes `raw` (head and chunks, the
// last chunk perhaps cut short): the chat lines "L<n>…" she got whole, and
// the lines she was told she lost.
struct Tally
{
    std::set<int> heard;
    long long told = 0;
};

void tallyStream(const std::string &raw, Tally &tally)
{
    auto at = raw.find("\r\n\r\n");
    if (at == std::string::npos)
        return;
    at += 4;
    std::string body;
    while (at < raw.size()) {
        const auto end = raw.find("\r\n", at);
        if (end == std::string::npos)
            break;
        const auto size = std::strtoul(raw.substr(at, end - at).c_str(), nullptr, 16);
        if (size == 0 || end + 2 + size > raw.size())
            break;
        body.append(raw, end + 2, size);
        at = end + 2 + size + 2;
    }
    size_t from = 0;
    for (size_t newline; (newline = body.find('\n', from)) != std::string::npos; from = newline + 1) {
        const auto event = QJsonDocument::fromJson(QByteArray::fromStdString(body.substr(from, newline - from))).object();
        const auto text = event.value("text").toString();
        if (event.value("event").toString() == "chat" && text.startsWith(QLatin1Char('L')))
            tally.heard.insert(text.mid(1, 4).toInt());
        else if (event.value("event").toString() == "dropped")
            tally.told += event.value("count").toInteger();
    }
}

// Bytes the server's end of the connection `fd` still holds in its socket
// (sent to nobody yet, or not yet acknowledged), from the kernel's table.
long serverSendQueue(int fd, int serverPort)
{
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (::getsockname(fd, reinterpret_cast<sockaddr *>(&local), &length) != 0)
        return -1;
    char want[64];
    std::snprintf(want, sizeof want, "0100007F:%04X %08X:%04X", unsigned(serverPort), unsigned(local.sin_addr.s_addr),
                  unsigned(ntohs(local.sin_port)));
    FILE *table = std::fopen("/proc/net/tcp", "r");
    if (!table)
        return -1;
    long queued = -1;
    char line[512];
    while (std::fgets(line, sizeof line, table)) {
        const char *found = std::strstr(line, want);
        unsigned long tx = 0;
        unsigned state = 0;
        if (found && std::sscanf(found + std::strlen(want), " %x %lx", &state, &tx) == 2) {
            queued = static_cast<long>(tx);
            break;
        }
    }
    std::fclose(table);
    return queued;
}

} // namespace

// Every line of her room reaches her or is counted in a "dropped" she is
// told, whichever way her reading goes wrong and however she comes back:
// lines past her queue while she has no stream, behind a stream she stopped
// reading, or held for a stream the server cut, and then a rejoin with her
// ticket or a new stream of her token. What the server's socket of a cut
// stream still held (measured, to show there was some) is told too.
TEST_F(EmulatorLiveRoomTest, EveryLineSheLosesSheIsToldOf)
{
    EmulatorProcess emulator;
    QString error;
    ASSERT_TRUE(emulator.start(&error, {QStringLiteral("--stream-stall"), QStringLiteral("25")})) << error.toStdString();
    const int roomPort = emulator.port(QStringLiteral("room"));
    const int livePort = emulator.port(QStringLiteral("live"));
    const auto call = [](const std::string &from, int port, const std::string &request) {
        const int fd = sendRequest(from, port, request);
        auto answer = readAnswer(fd, kWaitMs);
        if (fd >= 0)
            ::close(fd);
        return answer;
    };
    const auto admin = [&](const std::map<std::string, std::string> &form) {
        return call("127.0.0.1", roomPort, formRequest("/room/admin", form)).status;
    };
    const auto openStream = [&](const std::string &from, const std::string &token, int receiveBuffer) {
        const int fd = connectFrom(roomPort, from, receiveBuffer);
        if (fd >= 0)
            m_open.push_back(fd);
        const std::string request = "GET /room/events?token=" + token + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        EXPECT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
        return fd;
    };
    // Reads `fd` into `raw` until `enough` holds of it, the peer ends it, or a while passes.
    const auto readInto = [](int fd, std::string &raw, const std::function<bool()> &enough) {
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        char buffer[65536];
        while (!enough() && Clock::now() < deadline) {
            pollfd wait{fd, POLLIN, 0};
            if (::poll(&wait, 1, 200) <= 0)
                continue;
            const auto got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0)
                return;
            raw.append(buffer, size_t(got));
        }
    };
    // A stream's answer ends with its last chunk.
    const auto ended = [](const std::string &raw) {
        return raw.size() >= 7 && raw.compare(raw.size() - 7, 7, "\r\n0\r\n\r\n") == 0;
    };

    // Lines far longer than the room's others, all of one length, so that
    // what a socket holds is a count of them; more than her queue and the
    // sockets hold together.
    constexpr int kLines = 700;
    const std::string pad(1400, 'x');
    enum class Back { Rejoin, NewStream };
    const struct
    {
        const char *name;
        const char *phone;
        bool stalled; // her stream stays open, unread, while the lines come
        bool cut;     // ... until the server cuts it
        Back back;
    } ways[] = {
        {"lost with no stream open, then a rejoin", "13800000000", false, false, Back::Rejoin},
        {"lost with no stream open, then a new stream of her token", "13800000001", false, false, Back::NewStream},
        {"lost behind her unread stream, then a rejoin", "13800000002", true, false, Back::Rejoin},
        {"lost behind her unread stream, then a new stream of her token", "13800000003", true, false, Back::NewStream},
        {"held for a stream the server cut, then a rejoin", "13800000004", true, true, Back::Rejoin},
        {"held for a stream the server cut, then a new stream of her token", "13600000001", true, true,
         Back::NewStream},
    };
    int index = 0;
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        const std::string from = "127.0.11." + std::to_string(++index);
        const auto pass = emulator.liveRoomTicket(QString::fromStdString(kQuietRoom), QString::fromLatin1(way.phone))
                              .toStdString();
        const auto token = tokenOf(call(from, livePort, joinRequest(kQuietRoom, pass)));
        ASSERT_FALSE(token.empty());
        const int first = openStream(from, token, way.stalled ? 4096 : 0);
        std::string firstRaw;
        readInto(first, firstRaw, [&] { return firstRaw.find("\"page\"") != std::string::npos; });
        ASSERT_NE(firstRaw.find("\"page\""), std::string::npos);
        if (!way.stalled) {
            // The server ends her stream; she reads it to its end.
            ASSERT_EQ(admin({{"do", "drop"}, {"number", kQuietRoom}}), 200);
            readInto(first, firstRaw, [&] { return ended(firstRaw); });
            ASSERT_TRUE(ended(firstRaw));
        }
        for (int i = 0; i < kLines; ++i) {
            char text[8];
            std::snprintf(text, sizeof text, "L%04d", i);
            ASSERT_EQ(admin({{"do", "say"}, {"number", kQuietRoom}, {"name", "x"}, {"text", text + pad}}), 200);
        }
        long heldBySocket = 0;
        if (way.cut) {
            // Full up to her socket, nothing moves: what the server's socket
            // holds stays as it is until the cut.
            long last = -1;
            for (int settled = 0; settled < 3;) {
                pollfd wait{first, POLLRDHUP, 0};
                ASSERT_EQ(::poll(&wait, 1, 300), 0) << "cut before the socket settled";
                const long now = serverSendQueue(first, roomPort);
                ASSERT_GE(now, 0);
                settled = now == last ? settled + 1 : 0;
                last = now;
            }
            heldBySocket = last;
            EXPECT_GT(heldBySocket, 0) << "the server's socket holds lines she never took";
            pollfd cut{first, POLLRDHUP, 0};
            ASSERT_EQ(::poll(&cut, 1, 45000), 1) << "the server cuts a stream that takes nothing";
        }
        std::string token2 = token;
        if (way.back == Back::Rejoin) {
            token2 = tokenOf(call(from, livePort, joinRequest(kQuietRoom, pass)));
            ASSERT_FALSE(token2.empty());
        }
        const int second = openStream(from, token2, 0);
        // The first connection ends: she takes what it still has for her.
        readInto(first, firstRaw, [&] { return ended(firstRaw); });
        Tally tally;
        tallyStream(firstRaw, tally);
        std::string secondRaw;
        readInto(second, secondRaw, [&] {
            tally = {};
            tallyStream(firstRaw, tally);
            tallyStream(secondRaw, tally);
            return static_cast<long long>(tally.heard.size()) + tally.told >= kLines;
        });
        std::printf("%s: %zu of %d lines heard, %lld told lost, %ld bytes in the cut socket\n", way.name,
                    tally.heard.size(), kLines, tally.told, heldBySocket);
        EXPECT_EQ(static_cast<long long>(tally.heard.size()) + tally.told, kLines);
        EXPECT_GT(tally.told, 0) << "she lost lines";
        EXPECT_EQ(call(from, roomPort, formRequest("/room/leave", {{"token", token2}})).status, 200);
    }
}

// 500 streams that never read in one room and a flood of chat into it: each
// stalled stream holds no more than its queue, a line wakes only its own
// room's streams, so a quiet room's viewer gets in, streams and hears her
// neighbour meanwhile within 10x what an idle twin of the service takes (or
// under 200 ms), in rounds taking turns; and the memory is given back once
// the stalled streams are gone.
TEST_F(EmulatorLiveRoomTest, AFloodBesideStalledStreamsLeavesAQuietRoomAlone)
{
    constexpr int kRounds = 3;
    EmulatorProcess twin;
    QString error;
    ASSERT_TRUE(twin.start(&error)) << error.toStdString();
    const auto twinParents = addParents(twin, 2 * kRounds);
    const auto parents = addParents(500 + 2 * kRounds);
    const auto pid = m_emulator.processId();
    const auto before = residentMiB(pid);
    std::vector<int> stalled;
    for (int i = 0; i < 500; ++i) {
        const std::string from = "127.0.8." + std::to_string(1 + i % 8);
        const auto token = tokenOf(join(from, kQuietRoom, ticket(kQuietRoom, parents[size_t(i)])));
        ASSERT_FALSE(token.empty()) << i;
        const int fd = connectFrom(port("room"), from, 4096);
        ASSERT_GE(fd, 0);
        const std::string request = "GET /room/events?token=" + token + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
        stalled.push_back(fd);
    }
    std::atomic<bool> stop = false;
    std::atomic<int> said = 0;
    std::vector<std::thread> flood;
    for (int t = 0; t < 4; ++t) {
        flood.emplace_back([&, t] {
            for (int n = 0; !stop; ++n) {
                if (post("127.0.0.1", "room", "/room/admin",
                         {{"do", "say"}, {"number", kQuietRoom}, {"name", "x"},
                          {"text", "flood" + std::to_string(t) + "x" + std::to_string(n) + std::string(100, 'y')}})
                        .status == 200)
                    ++said;
            }
        });
    }
    // The flood is under way: a few hundred lines have gone to every stalled stream.
    const auto flooding = Clock::now();
    while (said < 600 && msSince(flooding) < kWaitMs)
        pause(10);
    const bool underWay = said >= 600;
    QuietRounds rounds;
    if (underWay) {
        roomAdmin({{"do", "capacity"}, {"number", kSmallRoom}, {"capacity", "10"}});
        ASSERT_FALSE(twin.roomAdmin(QUrlQuery{{QStringLiteral("do"), QStringLiteral("capacity")},
                                              {QStringLiteral("number"), QString::fromStdString(kSmallRoom)},
                                              {QStringLiteral("capacity"), QStringLiteral("10")}})
                         .isEmpty());
        for (int round = 0; round < kRounds; ++round) {
            const auto idle = quietRoom(twin, "127.0.9.2", twinParents[size_t(2 * round)], twinParents[size_t(2 * round + 1)]);
            rounds.add(idle, quietRoom(m_emulator, "127.0.9.1", parents[size_t(500 + 2 * round)],
                                       parents[size_t(501 + 2 * round)]));
        }
    }
    const auto during = residentMiB(pid);
    stop = true;
    for (auto &thread : flood)
        thread.join();
    for (const int fd : stalled)
        ::close(fd);
    ASSERT_TRUE(underWay) << "the flood never got under way";
    // Gone: the service counts her stream no more once its connection is closed.
    roomAdmin({{"do", "streams"}, {"max", std::to_string(kRounds + 1)}}); // the listeners' and one more
    const std::string here = "127.0.9.1";
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    int opened = 0;
    while (opened != 200 && Clock::now() < deadline) {
        const int fd = sendRequest(here, port("room"),
                                   "GET /room/events?token=" + rounds.speaker + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        opened = readAnswer(fd, 5000, "\r\n").status;
        ::close(fd);
        if (opened != 200) {
            // Asked again a little later: the closes reach the server in their own time.
            pollfd none{-1, 0, 0};
            ::poll(&none, 1, 100);
        }
    }
    // Their viewers forgotten, as a while without a stream forgets them: what
    // their queues held goes back to the system, not only to the allocator.
    // Kept: the quiet rounds' own streams, and what each of the polling and
    // handling threads (one per core) keeps of its heap once it has served
    // a crowd: a few MiB beside the tens the stalled streams held.
    roomAdmin({{"do", "sweep"}, {"number", kQuietRoom}});
    const auto givenBackBy = Clock::now() + std::chrono::seconds(10);
    const auto keptAtMost = 4.0 + (during - before) / 4;
    auto after = residentMiB(pid);
    while (after - before >= keptAtMost && Clock::now() < givenBackBy) {
        pollfd none{-1, 0, 0};
        ::poll(&none, 1, 100);
        after = residentMiB(pid);
    }
    rounds.expectWithinTheTwin("500 stalled streams and " + std::to_string(said.load()) + " lines of flood");
    std::printf("memory %.0f -> %.0f -> %.0f MiB\n", before, during, after);
    EXPECT_LT(during - before, 100.0) << "each stalled stream holds at most its queue";
    EXPECT_EQ(opened, 200) << "the stalled streams are gone";
    EXPECT_LT(after - before, keptAtMost) << "the memory the stalled streams held is given back";
}

// A school's lesson hour: 40 rooms of 98 viewers each streaming (3,920
// streams), ten of each room chatting a line a second. A quiet room's viewer
// still gets in, streams and hears her neighbour within 10x what an idle twin
// of the service takes (or under 200 ms), in rounds taking turns; and every
// viewer, each reading as lines come, gets every line of her room.
TEST_F(EmulatorLiveRoomTest, ALessonHourLeavesAQuietRoomAloneAndLosesNoLine)
{
    constexpr int kRooms = 40;
    constexpr int kSeats = 98;
    constexpr int kChatters = 10; // of each room
    constexpr int kRounds = 3;
    {
        rlimit limit{};
        if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
            limit.rlim_cur = limit.rlim_max;
            ::setrlimit(RLIMIT_NOFILE, &limit);
        }
    }
    EmulatorProcess twin;
    QString error;
    ASSERT_TRUE(twin.start(&error)) << error.toStdString();
    const auto twinParents = addParents(twin, 2 * kRounds);
    const auto parents = addParents(kRooms * kSeats + 2 * kRounds);
    std::vector<std::string> rooms;
    {
        Database db;
        std::string dbError;
        ASSERT_TRUE(db.open(m_emulator.dbPath().toStdString(), &dbError)) << dbError;
        for (int r = 0; r < kRooms; ++r) {
            rooms.push_back(std::to_string(61030000 + r));
            ASSERT_GE(db.run("INSERT INTO live_rooms(number, domain, service_type, password, state, capacity, media) "
                             "VALUES(?, ?, 'webcast', ?, 'L', 100, 'live-1.m3u8')",
                             {rooms.back(), kDomain, "pw" + rooms.back()}),
                      1);
        }
    }
    struct Seat
    {
        int room = 0;
        std::string from, token;
        int fd = -1;
        std::string tail; // the end of what came, for a marker cut between reads
        int heard = 0;
        int said = 0;
    };
    std::vector<Seat> seats(size_t(kRooms * kSeats));
    {
        std::vector<std::thread> seating;
        std::atomic<int> seated = 0;
        for (int t = 0; t < 8; ++t) {
            seating.emplace_back([&, t] {
                for (size_t i = size_t(t); i < seats.size(); i += 8) {
                    auto &seat = seats[i];
                    seat.room = int(i) / kSeats;
                    seat.from = "127.0.20." + std::to_string(1 + i % 16);
                    seat.token = tokenOf(join(seat.from, rooms[size_t(seat.room)], ticket(rooms[size_t(seat.room)], parents[i])));
                    if (seat.token.empty())
                        continue;
                    seat.fd = sendRequest(seat.from, port("room"),
                                          "GET /room/events?token=" + seat.token + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
                    if (seat.fd >= 0 && readAnswer(seat.fd, kWaitMs, "\"page\"").status == 200)
                        ++seated;
                }
            });
        }
        for (auto &thread : seating)
            thread.join();
        for (const auto &seat : seats)
            if (seat.fd >= 0)
                m_open.push_back(seat.fd);
        ASSERT_EQ(seated, kRooms * kSeats) << "every viewer streams";
    }
    // Every viewer reads as lines come, counting her room's lesson lines.
    std::atomic<bool> stop = false;
    std::atomic<bool> readersDone = false;
    std::thread readers([&] {
        const std::string marker = "lesson-line";
        std::vector<pollfd> fds;
        for (const auto &seat : seats)
            fds.push_back({seat.fd, POLLIN, 0});
        std::vector<char> buffer(65536);
        while (!readersDone) {
            if (::poll(fds.data(), fds.size(), 100) <= 0)
                continue;
            for (size_t i = 0; i < fds.size(); ++i) {
                if ((fds[i].revents & POLLIN) == 0)
                    continue;
                const auto got = ::recv(fds[i].fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
                if (got <= 0)
                    continue;
                auto text = seats[i].tail + std::string(buffer.data(), size_t(got));
                for (size_t at = 0; (at = text.find(marker, at)) != std::string::npos; at += marker.size())
                    ++seats[i].heard;
                const auto keep = std::min(text.size(), marker.size() - 1);
                // What is kept cannot hold a whole marker, so none is counted twice.
                seats[i].tail = text.substr(text.size() - keep);
            }
        }
    });
    // Ten of each room say a line a second, each from her own phone and on
    // her own turn of the second: a slow server is not sent less, as it
    // would be by chatters taking turns on a few threads.
    std::vector<std::thread> chat;
    std::atomic<int> accepted = 0;
    for (int r = 0; r < kRooms; ++r) {
        for (int c = 0; c < kChatters; ++c) {
            const int member = r * kChatters + c;
            chat.emplace_back([&, r, c, member] {
                auto &seat = seats[size_t(r * kSeats + c)];
                const auto turn = Clock::now() + std::chrono::microseconds(member * 1000000 / (kRooms * kChatters));
                for (int second = 0; !stop; ++second) {
                    const auto left = msSince(turn) - second * 1000;
                    if (left < 0)
                        pause(int(-left));
                    if (stop)
                        break;
                    const auto said = post(seat.from, "room", "/room/chat",
                                           {{"token", seat.token}, {"text", "lesson-line"}}, 5000);
                    if (said.status == 200) {
                        ++seat.said;
                        ++accepted;
                    }
                }
            });
        }
    }
    pause(3000); // the lesson under way
    ASSERT_FALSE(twin.roomAdmin(QUrlQuery{{QStringLiteral("do"), QStringLiteral("capacity")},
                                          {QStringLiteral("number"), QString::fromStdString(kSmallRoom)},
                                          {QStringLiteral("capacity"), QStringLiteral("10")}})
                     .isEmpty());
    roomAdmin({{"do", "capacity"}, {"number", kSmallRoom}, {"capacity", "10"}});
    QuietRounds rounds;
    for (int round = 0; round < kRounds; ++round) {
        const auto idle = quietRoom(twin, "127.0.21.2", twinParents[size_t(2 * round)], twinParents[size_t(2 * round + 1)]);
        rounds.add(idle, quietRoom(m_emulator, "127.0.21.1", parents[size_t(kRooms * kSeats + 2 * round)],
                                   parents[size_t(kRooms * kSeats + 2 * round + 1)]));
    }
    pause(2000);
    stop = true;
    for (auto &thread : chat)
        thread.join();
    // What was said reaches every reader: she has read all of it once the
    // stream is quiet again.
    pause(3000);
    readersDone = true;
    readers.join();
    std::vector<int> roomSaid(size_t(kRooms), 0);
    for (const auto &seat : seats)
        roomSaid[size_t(seat.room)] += seat.said;
    int whole = 0;
    int missing = 0;
    int extra = 0;
    for (const auto &seat : seats) {
        const int due = roomSaid[size_t(seat.room)] - seat.said;
        whole += seat.heard == due ? 1 : 0;
        missing += std::max(0, due - seat.heard);
        extra += std::max(0, seat.heard - due);
    }

    rounds.expectWithinTheTwin(std::to_string(kRooms * kSeats) + " streams and " + std::to_string(accepted.load())
                               + " lines said");
    std::printf("%d of %d readers got every line of their room; lines that never reached a reader: %d; lines a "
                "reader got twice: %d\n",
                whole, kRooms * kSeats, missing, extra);
    // The lesson's pace is the chatters' own: on a busy machine they say fewer
    // lines, but every room chatted through at least two of its seconds.
    EXPECT_GT(accepted, kRooms * kChatters * 2) << "the rooms chatted";
    EXPECT_EQ(whole, kRooms * kSeats) << "a reader that keeps up loses no line";
}

} // namespace
