// The broadcast kit's live rooms against the emulator's room service: join
// results, the broadcast's pictures, document pages, chat between two
// viewers, people coming and going, a cut stream, lines the kit must not
// trust, and what one user cannot spoil for others (forged tickets,
// guessing, taking more than one place, a chat flood, a full room's
// streams), nor keep after her session ends; a quiet room's stream kept
// open, a silent one given up.
#include "platform/kits/live/LivePlayerManager.h"
#include "platform/kits/live/VodDocumentView.h"
#include "platform/media/MediaPlayer.h"
#include "platform/media/VideoView.h"
#include "platform/net/HttpClient.h"

#include "support/EmulatorProcess.h"
#include "support/TcpProxy.h"
#include "support/Wait.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>

#include <QElapsedTimer>
#include <QScopeGuard>

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

constexpr int kWaitMs = 20000;
const QString kDomain = QStringLiteral("live.orbitcast.local");
const QString kQuietRoom = QStringLiteral("61020002");
const QString kTeacher = QStringLiteral("13800000001"); // 陈晓燕
const QString kParent = QStringLiteral("13900000001");  // 李建国
const QString kDirector = QStringLiteral("13800000000"); // 王丽华

struct Recorder final : platform::LivePlayerDelegate
{
    QList<int> results;
    QList<platform::LiveChatMessage> chats;
    QStringList joined, left;
    QList<int> pages;
    QList<int> online;
    QList<int> dropped;
    int reconnects = 0;
    int selfLeaves = 0;

    void onJoinResult(int result) override { results.append(result); }
    void onWillReconnect() override { ++reconnects; }
    void onUserJoin(const platform::LiveUserInfo &user) override { joined.append(user.name); }
    void onUserLeave(const platform::LiveUserInfo &user) override { left.append(user.name); }
    void onChatMessage(const platform::LiveChatMessage &message) override { chats.append(message); }
    void onDocumentPage(int index) override { pages.append(index); }
    void onOnlineNumber(int count) override { online.append(count); }
    void onSelfLeave(int) override { ++selfLeaves; }
    void onMessagesDropped(int count) override { dropped.append(count); }
};

class LiveRoomKitTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_emulator = new EmulatorProcess;
        QString error;
        s_started = s_emulator->start(&error);
        if (!s_started)
            qWarning("emulator: %s", qPrintable(error));
    }
    static void TearDownTestSuite() { delete s_emulator; }

    void SetUp() override
    {
        if (!s_started)
            GTEST_FAIL() << "the emulator did not start";
        platform::LivePlayerManager::setServiceBase(QUrl(s_emulator->liveBase()));
    }

    // A join into `room` with the watch password the live server gives the user of `phone`.
    static platform::LiveJoinParam param(const QString &room, const QString &phone,
                                         int type = platform::LiveJoinParam::Webcast)
    {
        platform::LiveJoinParam p;
        p.domain = kDomain;
        p.serviceType = type;
        p.roomNumber = room;
        p.nickName = QStringLiteral("[园长]冒名");
        p.watchPassword = s_emulator->liveRoomTicket(room, phone);
        return p;
    }

    // "kestrel_roomJoin.action" posted from the loopback address `from`
    // (another client of the service); read its answer with resultOf.
    static std::unique_ptr<QTcpSocket> startJoin(const QString &from, const QString &room, const QString &password)
    {
        QUrlQuery form{{QStringLiteral("domain"), kDomain},
                       {QStringLiteral("serviceType"), QStringLiteral("webcast")},
                       {QStringLiteral("number"), room},
                       {QStringLiteral("nickName"), QStringLiteral("x")},
                       {QStringLiteral("password"), password}};
        const QByteArray body = form.toString(QUrl::FullyEncoded).toUtf8();
        auto socket = std::make_unique<QTcpSocket>();
        if (!socket->bind(QHostAddress(from)))
            return socket;
        socket->connectToHost(QHostAddress::LocalHost, quint16(s_emulator->port(QStringLiteral("live"))));
        if (!socket->waitForConnected(kWaitMs))
            return socket;
        socket->write("POST /OrbitCast/kestrel_roomJoin.action HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                      "Content-Type: application/x-www-form-urlencoded\r\nConnection: close\r\nContent-Length: "
                      + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        socket->flush();
        return socket;
    }

    struct JoinAnswer
    {
        int httpStatus = 0;
        int result = -1; // -1: none
        bool retryAfter = false;
    };
    // The join's answer once the service has answered and closed.
    static JoinAnswer answerOf(QTcpSocket &socket)
    {
        QByteArray reply;
        while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(kWaitMs))
            reply += socket.readAll();
        reply += socket.readAll();
        const auto headEnd = reply.indexOf("\r\n\r\n");
        const auto head = reply.left(headEnd);
        const auto json = QJsonDocument::fromJson(reply.mid(headEnd + 4)).object();
        JoinAnswer answer;
        answer.httpStatus = head.startsWith("HTTP/1.1 ") ? head.mid(9, 3).toInt() : 0;
        answer.result = json.contains(QStringLiteral("result")) ? json.value(QStringLiteral("result")).toInt() : -1;
        answer.retryAfter = head.toLower().contains("\r\nretry-after: ");
        return answer;
    }
    // The join's result; -1 when none.
    static int resultOf(QTcpSocket &socket) { return answerOf(socket).result; }

    static int joinFrom(const QString &from, const QString &room, const QString &password)
    {
        return resultOf(*startJoin(from, room, password));
    }

    // The room service's test door: say, page, drop, raw, state, capacity.
    static void admin(const QVariantMap &form) { post(QStringLiteral("room"), QStringLiteral("/room/admin"), form); }

    // The emulator's admin ends every live session of the user of `phone`.
    // Her sessions are replaced, as by a sign-in on another phone (a session
    // that only idled out keeps its tickets: her phone never signed out).
    static void replaceSessions(const QString &phone)
    {
        post(QStringLiteral("admin"), QStringLiteral("/admin/session/replace"),
             {{QStringLiteral("phone"), phone}, {QStringLiteral("base"), QStringLiteral("live")}});
    }

    static void post(const QString &service, const QString &path, const QVariantMap &form)
    {
        bool done = false;
        bool ok = false;
        platform::HttpClient::shared().postForm(
            QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(s_emulator->port(service)).arg(path)),
            form, nullptr, [&](const platform::HttpResponse &response) {
                ok = !response.error;
                done = true;
            });
        ASSERT_SOON(done, kWaitMs);
        ASSERT_TRUE(ok);
    }

    static void joinAndWait(platform::LivePlayerManager &manager, Recorder &recorder, const platform::LiveJoinParam &p)
    {
        manager.setDelegate(&recorder);
        manager.join(p);
        ASSERT_SOON(!recorder.results.isEmpty(), kWaitMs);
    }

    // A line sent to the room's viewers as it stands.
    static void raw(const QString &room, const QByteArray &line)
    {
        bool done = false;
        bool ok = false;
        platform::HttpClient::shared().postRaw(
            QUrl(QStringLiteral("http://127.0.0.1:%1/room/admin?do=raw&number=%2")
                     .arg(s_emulator->port(QStringLiteral("room")))
                     .arg(room)),
            line, "text/plain", nullptr, [&](const platform::HttpResponse &response) {
                ok = !response.error;
                done = true;
            });
        ASSERT_SOON(done, kWaitMs);
        ASSERT_TRUE(ok);
    }

    static inline EmulatorProcess *s_emulator = nullptr;
    static inline bool s_started = false;
};

TEST_F(LiveRoomKitTest, JoinResultsOfTheService)
{
    const QString ticket = s_emulator->liveRoomTicket(kQuietRoom, kTeacher);
    const QString otherUser = QStringLiteral("1") + ticket.mid(ticket.indexOf(QLatin1Char('.')));
    const struct
    {
        const char *name;
        QString room;
        int type;
        QString password;
        int result;
    } cases[] = {
        {"on air", kQuietRoom, platform::LiveJoinParam::Webcast, ticket, 6},
        {"not started", QStringLiteral("61020003"), platform::LiveJoinParam::Training,
         s_emulator->liveRoomTicket(QStringLiteral("61020003"), kTeacher), 11},
        {"full", QStringLiteral("61020004"), platform::LiveJoinParam::Webcast,
         s_emulator->liveRoomTicket(QStringLiteral("61020004"), kTeacher), 12},
        {"wrong password", kQuietRoom, platform::LiveJoinParam::Webcast, QStringLiteral("1"), 4},
        {"another room's ticket", kQuietRoom, platform::LiveJoinParam::Webcast,
         s_emulator->liveRoomTicket(QStringLiteral("61020001"), kTeacher), 4},
        {"a ticket turned to another user", kQuietRoom, platform::LiveJoinParam::Webcast, otherUser, 4},
        {"the number a lesson's id gives", QStringLiteral("62011042"), platform::LiveJoinParam::Webcast,
         QStringLiteral("73394"), 4},
        {"wrong service type", kQuietRoom, platform::LiveJoinParam::Training, ticket, 0},
        {"no such room", QStringLiteral("999"), platform::LiveJoinParam::Webcast, ticket, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        platform::LivePlayerManager manager;
        Recorder recorder;
        auto p = param(c.room, kTeacher, c.type);
        p.watchPassword = c.password;
        joinAndWait(manager, recorder, p);
        EXPECT_EQ(recorder.results, QList<int>{c.result});
        EXPECT_EQ(manager.isJoined(), c.result == 6);
        manager.leave();
    }
    // Nobody answering is a failure, not a hang.
    platform::LivePlayerManager::setServiceBase(QUrl(QStringLiteral("http://127.0.0.1:1/OrbitCast")));
    platform::LivePlayerManager manager;
    Recorder recorder;
    joinAndWait(manager, recorder, param(kQuietRoom, kTeacher));
    EXPECT_EQ(recorder.results, QList<int>{platform::LivePlayerManager::kResultUnreachable});
}

TEST_F(LiveRoomKitTest, TwoViewersSeeTheBroadcastPagesChatAndEachOther)
{
    platform::LivePlayerManager first;
    Recorder one;
    platform::VideoView video;
    platform::VodDocumentView doc;
    video.resize(320, 180);
    doc.resize(160, 90);
    first.setVideoView(&video);
    first.setDocView(&doc);
    joinAndWait(first, one, param(kQuietRoom, kTeacher));
    ASSERT_EQ(one.results, QList<int>{6});
    EXPECT_EQ(first.selfInfo().name, QStringLiteral("[老师]陈晓燕")) << "the school's record, not the nickname sent";
    EXPECT_EQ(first.selfInfo().role, 2);
    ASSERT_EQ(first.documents().size(), 3);

    // Real pictures of the broadcast arrive and play.
    ASSERT_SOON(!video.picture().isNull() && first.media()->state() == platform::MediaPlayer::State::Playing, kWaitMs);
    // The page the lecturer shows now, then the one turned to.
    ASSERT_SOON(!doc.picture().isNull(), kWaitMs);
    admin({{"number", kQuietRoom}, {"do", "page"}, {"index", "2"}});
    ASSERT_SOON(one.pages.contains(2) && doc.currentPage() == 2, kWaitMs);

    platform::LivePlayerManager second;
    Recorder two;
    joinAndWait(second, two, param(kQuietRoom, kParent));
    ASSERT_EQ(two.results, QList<int>{6});
    ASSERT_SOON(one.joined.contains(QStringLiteral("[家长]李建国")), kWaitMs);
    EXPECT_FALSE(one.joined.contains(QStringLiteral("[园长]冒名")));

    // The service names the sender from its own record of the viewer.
    platform::LiveChatMessage message;
    message.text = QStringLiteral("<b>老师好</b>");
    message.sender.name = QStringLiteral("[园长]冒名");
    ASSERT_TRUE(second.chatToAll(message));
    ASSERT_SOON(!one.chats.isEmpty(), kWaitMs);
    EXPECT_EQ(one.chats.first().text, QStringLiteral("<b>老师好</b>"));
    EXPECT_EQ(one.chats.first().sender.name, QStringLiteral("[家长]李建国"));
    EXPECT_EQ(one.chats.first().sender.role, 1);
    EXPECT_TRUE(two.chats.isEmpty()) << "the sender shows its own line itself";

    // Too long a line is refused before it leaves.
    message.text = QString(platform::LivePlayerManager::kMaxChatText + 1, QLatin1Char('x'));
    EXPECT_FALSE(second.chatToAll(message));

    EXPECT_TRUE(second.leave());
    ASSERT_SOON(one.left.contains(QStringLiteral("[家长]李建国")), kWaitMs);
    first.invalidate();
    EXPECT_FALSE(first.isJoined());
}

// Each database has rooms of its own secrets: the same user and room get
// another ticket there, which this one does not take.
TEST_F(LiveRoomKitTest, WatchPasswordsAreRandomPerRoom)
{
    EmulatorProcess other;
    QString error;
    ASSERT_TRUE(other.start(&error)) << qPrintable(error);
    const QString room = QStringLiteral("62011042");
    const QString here = s_emulator->liveRoomTicket(room, kTeacher);
    const QString there = other.liveRoomTicket(room, kTeacher);
    ASSERT_FALSE(there.isEmpty());
    EXPECT_NE(here, there);
    EXPECT_EQ(joinFrom(QStringLiteral("127.0.0.9"), room, there), 4);
    EXPECT_EQ(joinFrom(QStringLiteral("127.0.0.9"), room, here), 6);
}

// A cut event stream: the kit joins again, and the room takes it for the
// viewer already there: nobody sees a second join or a leave, the count
// stays, and nothing is left behind to be forgotten later.
TEST_F(LiveRoomKitTest, AReconnectIsTheSameViewer)
{
    platform::LivePlayerManager watcher;
    Recorder watching;
    joinAndWait(watcher, watching, param(kQuietRoom, kDirector));
    ASSERT_EQ(watching.results, QList<int>{6});
    platform::LivePlayerManager manager;
    Recorder recorder;
    joinAndWait(manager, recorder, param(kQuietRoom, kTeacher));
    ASSERT_EQ(recorder.results, QList<int>{6});
    ASSERT_SOON(watching.joined == QStringList{QStringLiteral("[老师]陈晓燕")}, kWaitMs);
    ASSERT_SOON(!watching.online.isEmpty() && watching.online.last() == 2, kWaitMs);
    // The teacher's own stream is open (it brought her the count): a drop
    // before that would find no stream to cut.
    ASSERT_SOON(!recorder.online.isEmpty() && recorder.online.last() == 2, kWaitMs);

    // The room greets a viewer's new event stream with the count; until that
    // stream is open the viewer has none, and a sweep would forget it.
    const auto watchingCounts = watching.online.size();
    const auto recorderCounts = recorder.online.size();
    admin({{"number", kQuietRoom}, {"do", "drop"}});
    ASSERT_SOON(recorder.reconnects == 1 && watching.reconnects == 1, kWaitMs);
    ASSERT_SOON(recorder.results.size() == 2 && watching.results.size() == 2, kWaitMs);
    EXPECT_EQ(recorder.results.last(), 6);
    EXPECT_EQ(watching.results.last(), 6);
    ASSERT_SOON(recorder.online.size() > recorderCounts && watching.online.size() > watchingCounts, kWaitMs);
    EXPECT_EQ(recorder.online.last(), 2);

    // What the service would forget in time goes now: only places without a
    // stream, so a viewer watching stays.
    admin({{"number", kQuietRoom}, {"do", "sweep"}});
    // A line after it shows the watcher has heard everything before.
    admin({{"number", kQuietRoom}, {"do", "say"}, {"name", "marker"}, {"text", "after"}});
    ASSERT_SOON(!watching.chats.isEmpty() && !recorder.chats.isEmpty(), kWaitMs);
    EXPECT_EQ(watching.joined, QStringList{QStringLiteral("[老师]陈晓燕")}) << "no second join";
    EXPECT_TRUE(watching.left.isEmpty()) << "no leave for a viewer still watching";
    EXPECT_TRUE(recorder.joined.isEmpty());
    EXPECT_TRUE(recorder.left.isEmpty());
    EXPECT_EQ(watching.online.last(), 2);
    EXPECT_EQ(recorder.online.last(), 2);

    // Leaving is seen once.
    manager.leave();
    ASSERT_SOON(watching.left == QStringList{QStringLiteral("[老师]陈晓燕")}, kWaitMs);
    ASSERT_SOON(watching.online.last() == 1, kWaitMs);
    watcher.invalidate();
}

// Guessing a watch password cannot lock anybody out: a ticket whose mac
// checks joins from any address, however many wrong ones came before (four
// addresses guessing used to lock the room); an address past a few wrong
// tries gets its further wrong ones refused at once with a time to come
// back, and only that address. One user takes one place of a room, however
// often she joins, and past a few joins she is told to come back later.
TEST_F(LiveRoomKitTest, GuessingAndCrowdingAreRefused)
{
    const QString room = QStringLiteral("61020001");
    const QString right = s_emulator->liveRoomTicket(room, QStringLiteral("13800000002"));
    const QString wrong = QStringLiteral("7.00112233aabbccdd.0123456789abcdef0123456789abcdef");
    int joined = 0;
    for (int i = 0; i < 30; ++i) {
        const auto answer = answerOf(*startJoin(QStringLiteral("127.0.0.2"), room, right));
        if (answer.result == 6) {
            ++joined;
            continue;
        }
        EXPECT_EQ(answer.httpStatus, 429) << i;
        EXPECT_TRUE(answer.retryAfter) << i;
    }
    EXPECT_GE(joined, 1);
    EXPECT_LE(joined, 10) << "a burst of joins, then one now and then";
    const auto count = [&] {
        platform::LivePlayerManager manager;
        Recorder recorder;
        joinAndWait(manager, recorder, param(room, kParent));
        EXPECT_EQ(recorder.results, QList<int>{6});
        EXPECT_TRUE(QTest::qWaitFor([&] { return !recorder.online.isEmpty(); }, kWaitMs));
        const int online = recorder.online.isEmpty() ? -1 : recorder.online.last();
        manager.leave();
        return online;
    };
    EXPECT_EQ(count(), 2) << "thirty joins of one user are one viewer";

    for (const char *client : {"127.0.0.3", "127.0.0.5", "127.0.0.6", "127.0.0.7"})
        for (int i = 0; i < 5; ++i)
            ASSERT_EQ(joinFrom(QString::fromLatin1(client), room, wrong), 4);
    // Each answered at once: the guessing address's wrong try refused, any
    // right ticket let in, a clean address's wrong try answered as wrong.
    const struct
    {
        const char *name;
        QString from;
        QString password;
        int httpStatus;
        int result;
    } joins[] = {
        {"a teacher at the guessing address", QStringLiteral("127.0.0.3"),
         s_emulator->liveRoomTicket(room, kTeacher), 200, 6},
        {"a parent at the guessing address", QStringLiteral("127.0.0.3"), s_emulator->liveRoomTicket(room, kParent),
         200, 6},
        {"a director elsewhere", QStringLiteral("127.0.0.8"), s_emulator->liveRoomTicket(room, kDirector), 200, 6},
        {"a guess at the guessing address", QStringLiteral("127.0.0.3"), wrong, 429, 4},
        {"a guess from a clean address", QStringLiteral("127.0.0.4"), wrong, 200, 4},
    };
    for (const auto &join : joins) {
        SCOPED_TRACE(join.name);
        QElapsedTimer clock;
        clock.start();
        const auto answer = answerOf(*startJoin(join.from, room, join.password));
        EXPECT_LT(clock.elapsed(), 1000);
        EXPECT_EQ(answer.httpStatus, join.httpStatus);
        EXPECT_EQ(answer.result, join.result);
        EXPECT_EQ(answer.retryAfter, join.httpStatus == 429);
    }
}

// A ticket opens the room only while the session it was given in lasts.
TEST_F(LiveRoomKitTest, ATicketDiesWithItsSession)
{
    const QString ticket = s_emulator->liveRoomTicket(kQuietRoom, kDirector);
    ASSERT_EQ(joinFrom(QStringLiteral("127.0.0.10"), kQuietRoom, ticket), 6);
    replaceSessions(kDirector);
    EXPECT_EQ(joinFrom(QStringLiteral("127.0.0.10"), kQuietRoom, ticket), 4);
    EXPECT_EQ(joinFrom(QStringLiteral("127.0.0.10"), kQuietRoom, s_emulator->liveRoomTicket(kQuietRoom, kDirector)), 6)
        << "a ticket of a new session";
}

// Each room streams to as many viewers as it seats, whatever other rooms
// hold; a stream past that is answered as a full room's join, and the kit
// says so and asks again later, each time waiting longer.
TEST_F(LiveRoomKitTest, AFullRoomsStreamIsAnsweredAsItsJoinAndTheKitBacksOff)
{
    platform::LivePlayerManager first, second;
    Recorder one, two;
    joinAndWait(first, one, param(kQuietRoom, kTeacher));
    joinAndWait(second, two, param(kQuietRoom, kParent));
    ASSERT_EQ(one.results, QList<int>{6});
    ASSERT_EQ(two.results, QList<int>{6});
    ASSERT_SOON(!one.online.isEmpty() && !two.online.isEmpty(), kWaitMs);

    // The room now seats one: both places stay, but only one stream.
    admin({{"number", kQuietRoom}, {"do", "capacity"}, {"capacity", "1"}});
    admin({{"number", kQuietRoom}, {"do", "drop"}});
    const auto refused = [&] { return one.results.count(12) + two.results.count(12); };
    ASSERT_SOON(refused() >= 2, kWaitMs);
    auto &refusedKit = one.results.contains(12) ? first : second;
    auto &refusedRecorder = one.results.contains(12) ? one : two;
    auto &streaming = one.results.contains(12) ? two : one;
    EXPECT_FALSE(streaming.results.contains(12));
    EXPECT_GE(refusedKit.rejoinDelayMs(), 4 * platform::LivePlayerManager::kFirstRejoinDelayMs)
        << "each refusal doubles the wait";

    // Another room's streams are its own.
    platform::LivePlayerManager other;
    Recorder elsewhere;
    joinAndWait(other, elsewhere, param(QStringLiteral("61020001"), kDirector));
    ASSERT_EQ(elsewhere.results, QList<int>{6});
    ASSERT_SOON(!elsewhere.online.isEmpty(), kWaitMs);
    other.leave();

    // Seats again: the refused viewer's next try streams, and its waits start over.
    admin({{"number", kQuietRoom}, {"do", "capacity"}, {"capacity", "500"}});
    const auto counts = refusedRecorder.online.size();
    ASSERT_SOON(refusedRecorder.online.size() > counts, 4 * kWaitMs);
    EXPECT_EQ(refusedRecorder.results.last(), 6);
    EXPECT_EQ(refusedKit.rejoinDelayMs(), platform::LivePlayerManager::kFirstRejoinDelayMs);
    first.leave();
    second.leave();
}

// One viewer's flood reaches the others at the chat rate: a burst, then a
// line a second.
TEST_F(LiveRoomKitTest, OneViewersFloodReachesTheRoomAtTheChatRate)
{
    platform::LivePlayerManager listener, talker;
    Recorder listening, talking;
    joinAndWait(listener, listening, param(kQuietRoom, kDirector));
    joinAndWait(talker, talking, param(kQuietRoom, kParent));
    ASSERT_EQ(talking.results, QList<int>{6});
    ASSERT_SOON(!listening.online.isEmpty() && !talking.online.isEmpty(), kWaitMs);

    QElapsedTimer clock;
    clock.start();
    platform::LiveChatMessage message;
    for (int i = 0; i < 100; ++i) {
        message.text = QStringLiteral("刷屏 %1").arg(i);
        ASSERT_TRUE(talker.chatToAll(message));
    }
    // The test door's line queues behind the flood's on the way to the
    // service: it comes after every line the flood got through.
    admin({{"number", kQuietRoom}, {"do", "say"}, {"name", "marker"}, {"text", "after"}});
    ASSERT_SOON(!listening.chats.isEmpty() && listening.chats.last().text == QStringLiteral("after"), kWaitMs);
    const auto seconds = clock.elapsed() / 1000;
    const auto through = listening.chats.size() - 1;
    EXPECT_GE(through, 5);
    EXPECT_LE(through, 5 + seconds + 1) << "in " << seconds << " s";
    listener.leave();
    talker.leave();
}

// A room where nobody says anything for longer than the kit lets a stream
// be silent: the service's keep-alive lines hold the viewer's stream, which
// still carries what is said after.
TEST_F(LiveRoomKitTest, AQuietRoomsStreamOutlastsTheSilenceLimit)
{
    platform::LivePlayerManager manager;
    Recorder recorder;
    joinAndWait(manager, recorder, param(kQuietRoom, kDirector));
    ASSERT_EQ(recorder.results, QList<int>{6});
    // The stream is open once the room greets it with the count.
    ASSERT_SOON(!recorder.online.isEmpty(), kWaitMs);
    const int lines = int(recorder.chats.size() + recorder.joined.size() + recorder.left.size());
    EXPECT_FALSE(QTest::qWaitFor([&] { return recorder.reconnects > 0; },
                                 platform::LivePlayerManager::kEventSilenceMs + 5000))
        << "the quiet stream was given up";
    EXPECT_EQ(int(recorder.chats.size() + recorder.joined.size() + recorder.left.size()), lines)
        << "the room was not quiet";
    admin({{"number", kQuietRoom}, {"do", "say"}, {"name", "marker"}, {"text", "still here"}});
    ASSERT_SOON(!recorder.chats.isEmpty() && recorder.chats.last().text == QStringLiteral("still here"), kWaitMs);
    EXPECT_EQ(recorder.reconnects, 0);
    manager.leave();
}

// A service whose event stream falls silent, keep-alives and all (it hangs,
// or the path to it dropped without a word): the kit gives the stream up
// after its silence limit and joins again, as for a cut one, instead of
// sitting in a frozen room.
TEST_F(LiveRoomKitTest, ASilentStreamIsGivenUpAndTheRoomJoinedAgain)
{
    httplib::Server service;
    const int port = service.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    const std::string origin = "http://127.0.0.1:" + std::to_string(port);
    const std::string video = s_emulator->filesBase().toStdString() + "/media/live-1.m3u8";
    std::atomic<int> joins{0};
    std::atomic<int> streams{0};
    std::atomic<bool> ending{false};
    service.Post("/OrbitCast/" + platform::LivePlayerManager::kJoinAction.toStdString(),
                 [&](const httplib::Request &, httplib::Response &response) {
                     ++joins;
                     response.set_content(R"({"result":6,"token":"t","user":{"id":"1","name":"x","role":1},)"
                                          R"("events":")" + origin + R"(/room/events","chat":")" + origin
                                              + R"(/room/chat","leave":")" + origin + R"(/room/leave",)"
                                              + R"("video":")" + video + R"(","docs":[]})",
                                          "application/json");
                 });
    service.Post("/room/leave", [](const httplib::Request &, httplib::Response &response) {
        response.set_content("{}", "application/json");
    });
    // One line, then nothing at all while the connection stays open.
    service.Get("/room/events", [&](const httplib::Request &, httplib::Response &response) {
        ++streams;
        // As the service sends them: a type the library does not compress (and hold back).
        response.set_chunked_content_provider("application/x-ndjson", [&, said = false](size_t, httplib::DataSink &sink) mutable {
            if (!said) {
                said = true;
                const std::string line = "{\"event\":\"online\",\"count\":1}\n";
                return sink.write(line.data(), line.size());
            }
            while (!ending)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            return false;
        });
    });
    std::thread serving([&] { service.listen_after_bind(); });
    const auto stop = qScopeGuard([&] {
        ending = true;
        service.stop();
        serving.join();
    });
    platform::LivePlayerManager::setServiceBase(QUrl(QString::fromStdString(origin) + QStringLiteral("/OrbitCast")));

    platform::LivePlayerManager manager;
    Recorder recorder;
    joinAndWait(manager, recorder, param(kQuietRoom, kTeacher));
    ASSERT_EQ(recorder.results, QList<int>{6});
    ASSERT_SOON(!recorder.online.isEmpty(), kWaitMs);
    QElapsedTimer silent;
    silent.start();
    ASSERT_SOON(recorder.reconnects == 1, platform::LivePlayerManager::kEventSilenceMs + kWaitMs);
    EXPECT_GE(silent.elapsed(), platform::LivePlayerManager::kEventSilenceMs - 1000) << "given up before its time";
    ASSERT_SOON(joins == 2 && streams == 2 && recorder.online.size() == 2, kWaitMs);
    EXPECT_EQ(recorder.results, (QList<int>{6, 6}));
    manager.leave();
}

// A viewer who fell behind hears how many lines the service dropped for her;
// a count that is no believable number still says that lines were lost, but
// not how many, and a count of none says nothing.
TEST_F(LiveRoomKitTest, LinesTheServiceDroppedAreReportedWithABelievableCount)
{
    platform::LivePlayerManager manager;
    Recorder recorder;
    joinAndWait(manager, recorder, param(kQuietRoom, kTeacher));
    ASSERT_EQ(recorder.results, QList<int>{6});
    ASSERT_SOON(!recorder.online.isEmpty(), kWaitMs); // the stream is open

    const struct { const char *count; int told; } cases[] = {
        {"37", 37},         {"1", 1},           {"2147483647", 2147483647},
        {"0", -1},          {"-5", 0},          {"2147483648", 0},
        {"1e300", 0},       {"2.5", 0},         {"\"12\"", 0},
        {"null", 0},        {"[3]", 0},         {nullptr, 0},
    };
    QByteArray lines;
    QList<int> expected;
    for (const auto &c : cases) {
        lines += c.count ? QByteArray(R"({"event":"dropped","count":)") + c.count + "}\n"
                         : QByteArray(R"({"event":"dropped"})" "\n");
        if (c.told >= 0)
            expected.append(c.told);
    }
    lines += R"({"event":"chat","user":{"name":"x"},"text":"after"})";
    raw(kQuietRoom, lines);
    ASSERT_SOON(!recorder.chats.isEmpty(), kWaitMs);
    EXPECT_EQ(recorder.dropped, expected);
    EXPECT_TRUE(manager.isJoined());
    manager.leave();
}

TEST_F(LiveRoomKitTest, CutStreamRejoinsAndHostileLinesAreDropped)
{
    platform::LivePlayerManager manager;
    Recorder recorder;
    joinAndWait(manager, recorder, param(kQuietRoom, kTeacher));
    ASSERT_EQ(recorder.results, QList<int>{6});
    ASSERT_SOON(!recorder.pages.isEmpty() || manager.currentPage() >= 0, kWaitMs);

    // Lines that are not the service's: a page out of range, deep nesting, a
    // name far too long, a line longer than any event (which cuts the stream).
    const QString deep = QString(5000, QLatin1Char('[')) + QString(5000, QLatin1Char(']'));
    admin({{"number", kQuietRoom}, {"do", "raw"}, {"line", R"({"event":"page","index":99})"}});
    raw(kQuietRoom, deep.toLatin1());
    admin({{"number", kQuietRoom},
           {"do", "raw"},
           {"line", QStringLiteral(R"({"event":"chat","user":{"name":"%1"},"text":"hi"})").arg(QString(3000, 'n'))}});
    ASSERT_SOON(!recorder.chats.isEmpty(), kWaitMs);
    EXPECT_EQ(recorder.chats.first().sender.name.size(), platform::LivePlayerManager::kMaxName);
    EXPECT_FALSE(recorder.pages.contains(99));

    const auto countsBefore = recorder.online.size();
    raw(kQuietRoom, QByteArray(40000, 'x'));
    ASSERT_SOON(recorder.reconnects >= 1, kWaitMs);
    ASSERT_SOON(recorder.results.size() >= 2 && recorder.results.last() == 6, kWaitMs);
    // The new stream is open once the room greets it with the count: a drop
    // before that would find no stream to cut.
    ASSERT_SOON(recorder.online.size() > countsBefore, kWaitMs);

    // The service cuts every stream: the kit says so and joins again.
    const int before = recorder.reconnects;
    admin({{"number", kQuietRoom}, {"do", "drop"}});
    ASSERT_SOON(recorder.reconnects > before, kWaitMs);
    ASSERT_SOON(manager.isJoined(), kWaitMs);

    // The lesson ends: the viewer is out and does not rejoin.
    admin({{"number", kQuietRoom}, {"do", "end"}});
    ASSERT_SOON(recorder.selfLeaves == 1, kWaitMs);
    EXPECT_FALSE(manager.isJoined());
}

// The way back into a room meets the network as it is. While new
// connections to the service are reset, each rejoin fails and the next one
// waits longer; once they pass again she is back in the room. A stream cut
// again and again runs her rejoins into the service's join throttle: she
// waits the pause its 429 asks for (so she meets it once, not again at her
// own shorter wait) and is let in again.
TEST_F(LiveRoomKitTest, RejoinsGoOnThroughFailuresUntilTheRoomIsBack)
{
    TcpProxy relay(s_emulator->port(QStringLiteral("live")));
    ASSERT_TRUE(relay.start());
    platform::LivePlayerManager::setServiceBase(QUrl(QStringLiteral("http://127.0.0.1:%1/OrbitCast").arg(relay.port())));
    platform::LivePlayerManager manager;
    Recorder recorder;
    joinAndWait(manager, recorder, param(kQuietRoom, kTeacher));
    ASSERT_EQ(recorder.results, QList<int>{6});
    ASSERT_SOON(!recorder.online.isEmpty(), kWaitMs); // the stream is open

    relay.cut(true);
    admin({{"number", kQuietRoom}, {"do", "drop"}});
    ASSERT_SOON(recorder.reconnects == 1, kWaitMs);
    // Two rejoins were reset: the one after them waits eight times the first wait.
    constexpr int kFirst = platform::LivePlayerManager::kFirstRejoinDelayMs;
    ASSERT_SOON(manager.rejoinDelayMs() >= 8 * kFirst, 4 * kWaitMs);
    EXPECT_FALSE(manager.isJoined());
    EXPECT_EQ(recorder.results, QList<int>{6}) << "a failed try is no news for the screen";
    relay.resume();
    const auto greetings = recorder.online.size();
    ASSERT_SOON(manager.isJoined() && recorder.online.size() > greetings, 4 * kWaitMs);
    EXPECT_EQ(recorder.results, (QList<int>{6, 6}));

    // The stream cut each time it opens, until a rejoin is throttled.
    const auto throttled = [] {
        return int(s_emulator->servedRequests(QStringLiteral("live"))
                       .count(platform::LivePlayerManager::kJoinAction + QStringLiteral(" -1")));
    };
    const int before = throttled();
    while (throttled() == before) {
        const auto opened = recorder.online.size();
        admin({{"number", kQuietRoom}, {"do", "drop"}});
        ASSERT_SOON(recorder.online.size() > opened || throttled() > before, 4 * kWaitMs);
    }
    const auto back = recorder.online.size();
    ASSERT_SOON(manager.isJoined() && recorder.online.size() > back, 4 * kWaitMs);
    EXPECT_EQ(throttled(), before + 1) << "tried again before the pause the throttle asked for";
    EXPECT_EQ(recorder.results.last(), 6);
    manager.leave();
}

} // namespace
