// The servers' engine under hostile and crowded clients: what it holds for
// each client address and in all, the answers it reads out of storage, the
// heads it takes as bodies, and what it gives back once clients are gone.
// Driven over plain sockets from several loopback addresses.
#include "EmulatorClient.h"
#include "Median.h"
#include "ProcessMemory.h"

#include "support/EmulatorProcess.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <functional>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

// Named: the suite's files are built together.
namespace enginetest {
namespace {

using Clock = std::chrono::steady_clock;

const std::string kVideoSalt = "orbitcampus"; // the emulator's default
const std::string kUploadPath = "/FdfsHttp/fdfs_uploadFile.action";
const std::string kBoundary = "enginetestboundary";

std::string nowText()
{
    return std::to_string(QDateTime::currentSecsSinceEpoch());
}

// Waits a while without a poll of anything.
void pause(int ms)
{
    pollfd none{-1, 0, 0};
    (void)::poll(&none, 1, ms);
}

// Sends all of `bytes`; false when the peer stopped taking them within `ms`.
bool sendAll(int fd, const std::string &bytes, int ms = 30000)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    size_t sent = 0;
    while (sent < bytes.size()) {
        pollfd room{fd, POLLOUT, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || ::poll(&room, 1, int(left)) <= 0)
            return false;
        const auto got = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
        sent += got > 0 ? size_t(got) : 0;
    }
    return true;
}

// What arrives on `fd` within `ms`: up to the end of the first answer when
// its length is given, else up to the peer's close.
std::string readAnswer(int fd, int ms = 20000)
{
    std::string raw;
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (const auto head = raw.find("\r\n\r\n"); head != std::string::npos) {
            const auto field = raw.find("Content-Length: ");
            if (field != std::string::npos && field < head
                && raw.size() >= head + 4 + std::stoul(raw.substr(field + 16)))
                return raw;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd wait{fd, POLLIN, 0};
        if (left <= 0 || ::poll(&wait, 1, int(left)) <= 0)
            return raw;
        char buffer[65536];
        const auto got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            return raw;
        raw.append(buffer, size_t(got));
    }
}

// One request on a connection of its own from `from`; the answer, empty when none came.
std::string exchange(int port, const std::string &from, const std::string &request, int ms = 20000)
{
    const int fd = connectFrom(port, from);
    if (fd < 0)
        return {};
    const auto answer = sendAll(fd, request) ? readAnswer(fd, ms) : std::string();
    ::close(fd);
    return answer;
}

std::string headWithLength(const std::string &start, size_t length)
{
    return start + "Content-Length: " + std::to_string(length) + "\r\n\r\n";
}

std::string bodyOf(const std::string &answer)
{
    const auto head = answer.find("\r\n\r\n");
    return head == std::string::npos ? std::string() : answer.substr(head + 4);
}

QJsonObject jsonOf(const std::string &answer)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(bodyOf(answer))).object();
}

void raiseOwnDescriptorLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// A multipart part of a video upload.
std::string part(const std::string &name, const std::string &content, bool file = false)
{
    return "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\""
        + (file ? "; filename=\"a.mp4\"\r\nContent-Type: video/mp4" : "") + "\r\n\r\n" + content + "\r\n";
}

std::string signedFields()
{
    const auto ts = nowText();
    return part("ts", ts) + part("token", md5Hex(kUploadPath + kVideoSalt + ts));
}

std::string uploadHead(size_t length)
{
    return headWithLength("POST " + kUploadPath + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                          "Content-Type: multipart/form-data; boundary=" + kBoundary + "\r\n",
                          length);
}

const std::string kClosing = "--" + kBoundary + "--\r\n";

class EmulatorEngineTest : public ::testing::Test
{
protected:
    // Each test starts its own emulator: some with a small account per
    // address, so that a few MiB show what a few hundred would.
    void start(const QStringList &arguments = {})
    {
        QString error;
        ASSERT_TRUE(m_emulator.start(&error, arguments)) << error.toStdString();
    }
    int port(const char *server) const { return m_emulator.port(QString::fromLatin1(server)); }

    // A signed upload of `video`, whole; the stored file's name, empty when refused.
    std::string upload(const std::string &video)
    {
        const auto body = signedFields() + part("video", video, true) + kClosing;
        const auto answer = exchange(port("files"), "127.0.0.1", uploadHead(body.size()) + body, 60000);
        return jsonOf(answer).value("fileName").toString().toStdString();
    }
    std::string videoTarget(const std::string &fileName)
    {
        const auto ts = nowText();
        return "/group1/" + fileName + "?token=" + md5Hex(fileName + kVideoSalt + ts) + "&ts=" + ts;
    }

    EmulatorProcess m_emulator;
};

const QStringList kSmallAccount = {QStringLiteral("--held-bytes"), QStringLiteral("8")}; // 8 MiB an address, 32 in all

} // namespace

// Answers whose last owner lets go of them on a polling thread, by the
// thousand, beside a thousand that stay open (readers of a video that take
// nothing): the server's timer, looking at every parked answer's waker (with
// a pause of 50 ms in its pass, where an answer ending meanwhile once left
// it a waker gone under its hand), never touches one that is gone, and an
// answer that comes back to a connection its client hung up on never touches
// the connection. Each kind of answer that ends so is a row: actions held on
// a worker whose clients hang up, demo pictures answered whole, and stalled
// ones (woken by their timers every 50 ms) whose readers hang up.
TEST_F(EmulatorEngineTest, AnswersEndingByTheThousandNeverTakeTheServerDown)
{
    raiseOwnDescriptorLimit();
    start({QStringLiteral("--waker-pause"), QStringLiteral("50")});
    ASSERT_TRUE(m_emulator.injectDelay(QStringLiteral("user_getInfo.action"), 30, 1000000));
    const auto pid = m_emulator.processId();
    std::vector<int> open;
    const std::string video = "GET /media/live-1.mp4 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    for (int i = 0; i < 1000; ++i) {
        const int fd = connectFrom(port("files"), "127.0.10." + std::to_string(1 + i % 4), 4096);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(sendAll(fd, video));
        open.push_back(fd);
    }
    const std::string picture = "GET /media/clip.jpg HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    const struct
    {
        const char *name;
        const char *fault; // the demo media's admin switch
        // One answer from `from`: whether it ended as the row means it to.
        std::function<bool(const std::string &from)> ending;
    } rows[] = {
        {"actions held on a worker their clients hang up on", "none",
         [&](const std::string &from) {
             const int fd = connectFrom(port("main"), from);
             if (fd < 0)
                 return false;
             const bool sent = sendAll(fd, "POST /OrbitCampus/user_getInfo.action HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                           "Content-Length: 0\r\n\r\n");
             pause(10);
             ::close(fd);
             return sent;
         }},
        {"demo pictures answered whole", "none",
         [&](const std::string &from) {
             return exchange(port("files"), from, picture, 5000).rfind("HTTP/1.1 200", 0) == 0;
         }},
        {"stalled demo pictures their readers hang up on", "stall",
         [&](const std::string &from) {
             const int fd = connectFrom(port("files"), from);
             if (fd < 0)
                 return false;
             const bool sent = sendAll(fd, picture);
             pause(20);
             ::close(fd);
             return sent;
         }},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const auto set = exchange(port("admin"), "127.0.0.1",
                                  std::string("POST /admin/setting?key=media.fault&value=") + row.fault
                                      + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        ASSERT_EQ(set.rfind("HTTP/1.1 200", 0), 0u) << set;
        std::atomic<bool> stop = false;
        std::atomic<int> ended = 0;
        std::vector<std::thread> fetchers;
        for (int t = 0; t < 8; ++t) {
            fetchers.emplace_back([&, t] {
                while (!stop)
                    ended += row.ending("127.0.10." + std::to_string(10 + t)) ? 1 : 0;
            });
        }
        const auto until = Clock::now() + std::chrono::seconds(6);
        while (Clock::now() < until && residentMiB(pid) >= 0)
            pause(100);
        stop = true;
        for (auto &fetcher : fetchers)
            fetcher.join();
        std::printf("%s: %d beside 1,000 open answers\n", row.name, ended.load());
        ASSERT_GE(residentMiB(pid), 0) << "the emulator died while answers ended";
        EXPECT_GT(ended, 200);
    }
    for (const int fd : open)
        ::close(fd);
}

// A client that hangs up while its answer is parked gives its connection
// back at once, not once the answer would have been sent: one address fills
// its 1,024 connections to a server with requests whose answers wait (a
// stalled demo picture, woken every 50 ms for ever; a school action held
// 3 s by each of the workers, the rest of them queued), a 1,025th is refused,
// and once the clients close them, a request from there is answered within
// seconds (the stalled pictures held their connections until the stall
// ended, the queued actions theirs until every one had had its turn). The
// parked work, when it comes back, finds its connection gone and drops its
// answer; the server goes on serving.
TEST_F(EmulatorEngineTest, AClientHangingUpGivesItsParkedConnectionBack)
{
    raiseOwnDescriptorLimit();
    start();
    const auto admin = [&](const std::string &fault) {
        return exchange(port("admin"), "127.0.0.1",
                        "POST /admin/setting?key=media.fault&value=" + fault
                            + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    };
    const std::string action = "POST /OrbitCampus/user_getInfo.action HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                               "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 0\r\n\r\n";
    const struct
    {
        const char *name;
        const char *server;
        std::function<bool()> park; // makes the answers below wait
        std::string parked;         // a request whose answer waits
        std::string probe;          // one that is answered at once
        std::string answered;       // how its answer begins
    } rows[] = {
        {"stalled demo pictures", "files", [&] { return admin("stall").rfind("HTTP/1.1 200", 0) == 0; },
         "GET /media/clip.jpg HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
         "GET /media/none HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", "HTTP/1.1 404"},
        {"actions waiting for a worker", "main",
         [&] { return m_emulator.injectDelay(QStringLiteral("user_getInfo.action"), 3000, 2000); }, action,
         "GET /OrbitCampus/none HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", "HTTP/1.1 404"},
    };
    int row = 0;
    for (const auto &c : rows) {
        SCOPED_TRACE(c.name);
        const std::string from = "127.0.17." + std::to_string(1 + row++);
        ASSERT_TRUE(c.park());
        std::vector<int> parked(1024, -1);
        // Opened again while the server refuses some of them: a busy machine
        // can take a later connection's turn before an earlier one's.
        for (int attempt = 0; attempt < 10; ++attempt) {
            int opened = 0;
            for (auto &fd : parked) {
                char peek = 0;
                const auto got = fd >= 0 ? ::recv(fd, &peek, 1, MSG_PEEK | MSG_DONTWAIT) : 0;
                if (got > 0 || (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)))
                    continue; // open, its answer waiting (or its head come)
                if (fd >= 0)
                    ::close(fd);
                fd = connectFrom(port(c.server), from);
                ASSERT_GE(fd, 0);
                ASSERT_TRUE(sendAll(fd, c.parked));
                ++opened;
            }
            pause(500);
            if (opened == 0)
                break;
        }
        EXPECT_EQ(exchange(port(c.server), from, c.probe, 2000).rfind(c.answered, 0), std::string::npos)
            << "the address's connections are all taken";
        // Each leaves without reading what came (its answer's head, perhaps).
        const auto closed = Clock::now();
        for (const int fd : parked)
            ::close(fd);
        std::string answer;
        while (answer.rfind(c.answered, 0) != 0 && Clock::now() - closed < std::chrono::seconds(10)) {
            pause(100);
            answer = exchange(port(c.server), from, c.probe, 2000);
        }
        const auto took = std::chrono::duration<double>(Clock::now() - closed).count();
        std::printf("%s: 1,024 closed by their client, a new request from there answered %.1f s later\n", c.name,
                    took);
        EXPECT_EQ(answer.rfind(c.answered, 0), 0u) << "answered once the parked connections were closed: "
                                                   << answer.substr(0, 100);
    }
    ASSERT_EQ(admin("none").rfind("HTTP/1.1 200", 0), 0u);
    pause(3500); // the held actions come back to connections long gone
    EXPECT_EQ(exchange(port("files"), "127.0.17.9",
                       "GET /media/clip.jpg HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")
                  .rfind("HTTP/1.1 200", 0),
              0u);
    EXPECT_GE(residentMiB(m_emulator.processId()), 0) << "the emulator is still running";
}

// What idle connections held is given back once they are gone: three
// rounds of 4,000 connections that say nothing and then close leave the
// server's private memory where it was before the first, not 20 MiB and more
// above it for good (their buffers once stayed with each polling thread's
// heap).
TEST_F(EmulatorEngineTest, IdleConnectionsGiveTheirMemoryBackWhenTheyClose)
{
    raiseOwnDescriptorLimit();
    start();
    const auto pid = m_emulator.processId();
    const auto privateMiB = [pid] { return procFigure(pid, "smaps_rollup", "Private_Dirty") / 1024; };
    const auto waitFor = [](const std::function<bool()> &done, int seconds) {
        const auto deadline = Clock::now() + std::chrono::seconds(seconds);
        while (!done() && Clock::now() < deadline)
            pause(50);
        return done();
    };
    ASSERT_EQ(exchange(port("main"), "127.0.0.1", "GET /OrbitCampus/none HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                                  "Connection: close\r\n\r\n")
                  .rfind("HTTP/1.1 404", 0),
              0u);
    const int sockets = descriptorsOf(pid, true);
    const double before = privateMiB();
    ASSERT_GT(before, 0);
    constexpr int kIdle = 4000;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::vector<int> idle;
        for (int i = 0; i < kIdle; ++i) {
            const int fd = connectFrom(port("main"), "127.0.18." + std::to_string(1 + i % 8));
            ASSERT_GE(fd, 0);
            idle.push_back(fd);
        }
        ASSERT_TRUE(waitFor([&] { return descriptorsOf(pid, true) >= sockets + kIdle; }, 60))
            << "the server took them";
        const double open = privateMiB();
        for (const int fd : idle)
            ::close(fd);
        ASSERT_TRUE(waitFor([&] { return descriptorsOf(pid, true) <= sockets; }, 60)) << "the server closed them";
        // Whatever the server hands back on its own timer is given a while.
        const bool givenBack = waitFor([&] { return privateMiB() < before + 10; }, 5);
        std::printf("round %d: %d idle connections, the server's private memory %.1f -> %.1f -> %.1f MiB\n",
                    round + 1, kIdle, before, open, privateMiB());
        EXPECT_TRUE(givenBack) << "kept " << privateMiB() - before << " MiB after they closed";
    }
}

// What a video upload's parts hold on their way to the database is counted
// in its client's account like any body the engine keeps: three uploads of
// 3 MiB side by side from one address (8 MiB each) are two taken and one told
// to come back, while another address is served; and a video part sent
// before its signature is refused, never written anywhere.
TEST_F(EmulatorEngineTest, VideoUploadsAreCountedInTheClientsAccountAndSignedFirst)
{
    start(kSmallAccount);
    const std::string video(3u << 20, 'v');
    std::vector<int> uploads;
    for (int i = 0; i < 3; ++i) {
        const auto body = signedFields() + part("video", video, true) + kClosing;
        const int fd = connectFrom(port("files"), "127.0.11.1");
        ASSERT_GE(fd, 0);
        // All of it but the closing boundary: held until the rest comes.
        ASSERT_TRUE(sendAll(fd, uploadHead(body.size()) + body.substr(0, body.size() - kClosing.size())));
        uploads.push_back(fd);
    }
    // Another address's upload goes through meanwhile.
    EXPECT_FALSE(upload("small video").empty());
    int stored = 0;
    int comeBack = 0;
    for (const int fd : uploads) {
        ASSERT_TRUE(sendAll(fd, kClosing));
        const auto answer = readAnswer(fd, 30000);
        ::close(fd);
        if (answer.rfind("HTTP/1.1 503", 0) == 0) {
            ++comeBack;
            EXPECT_NE(answer.find("Retry-After: 2\r\n"), std::string::npos) << answer;
        } else {
            stored += jsonOf(answer).value("status").toInt() == 1 ? 1 : 0;
        }
    }
    std::printf("3 uploads of 3 MiB at once from one address (8 MiB each): %d stored, %d told to come back\n", stored,
                comeBack);
    EXPECT_EQ(stored, 2);
    EXPECT_EQ(comeBack, 1);

    const struct
    {
        const char *name;
        std::string body;
    } early[] = {
        {"a video before its signature", part("video", "unsigned video", true) + signedFields() + kClosing},
        {"a video between ts and token",
         part("ts", nowText()) + part("video", "unsigned video", true) + part("token", std::string(32, '0')) + kClosing},
    };
    for (const auto &c : early) {
        SCOPED_TRACE(c.name);
        const auto answer = exchange(port("files"), "127.0.11.2", uploadHead(c.body.size()) + c.body);
        EXPECT_EQ(answer.rfind("HTTP/1.1 400", 0), 0u) << answer;
        EXPECT_NE(jsonOf(answer).value("status").toInt(), 1) << answer;
    }
}

// A body's bytes are given back once it is answered, by whichever holds it
// (the engine's spool, a route's consumer): one address sends three times
// its account's worth, one body after another, and each is taken; then the
// school server signs a teacher in from there.
TEST_F(EmulatorEngineTest, AnAnsweredBodyGivesItsBytesBack)
{
    start(kSmallAccount);
    const std::string from = "127.0.12.1";
    const std::string picture(3u << 20, 'p'); // not a picture: refused by the handler, taken whole first
    const struct
    {
        const char *name;
        const char *server;
        std::string request;
        std::string wanted;
    } routes[] = {
        {"bodies the engine keeps", "image",
         headWithLength("POST /images/ HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: jpg\r\nConnection: close\r\n",
                        picture.size())
             + picture,
         "\"ret\":false"},
        {"videos a consumer takes", "files", {}, "\"status\":1"},
    };
    for (const auto &route : routes) {
        SCOPED_TRACE(route.name);
        for (int i = 0; i < 8; ++i) {
            std::string request = route.request;
            if (request.empty()) {
                const auto body = signedFields() + part("video", picture, true) + kClosing;
                request = uploadHead(body.size()) + body;
            }
            const auto answer = exchange(port(route.server), from, request, 30000);
            ASSERT_NE(answer.find(route.wanted), std::string::npos) << "body " << i << ": " << answer.substr(0, 300);
        }
    }
    const std::string login = "userName=13800000001&password=" + md5Hex("123456")
        + "&roleType=2&identifyCode=DEVICE-A&deviceType=1";
    const auto signedIn = exchange(port("main"), from,
                                   headWithLength("POST /OrbitCampus/user_login.action HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                                  "Content-Type: application/x-www-form-urlencoded\r\nConnection: close\r\n",
                                                  login.size())
                                       + login);
    EXPECT_EQ(jsonOf(signedIn).value("status").toInt(), 1) << signedIn.substr(0, 300);
}

// Bytes on their way to the server listening at `port` that it has not read
// yet: those still queued to go out on the clients' side of its loopback
// connections and those waiting on its own side (from the kernel's table
// of TCP sockets).
long long bytesInFlightTo(int port)
{
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line); // the heading
    long long inFlight = 0;
    while (std::getline(table, line)) {
        unsigned localPort = 0;
        unsigned remotePort = 0;
        unsigned long long outgoing = 0;
        unsigned long long incoming = 0;
        if (std::sscanf(line.c_str(), " %*d: %*x:%x %*x:%x %*x %llx:%llx", &localPort, &remotePort, &outgoing, &incoming)
            != 4)
            continue;
        if (int(localPort) == port)
            inFlight += (long long)incoming;
        else if (int(remotePort) == port)
            inFlight += (long long)outgoing;
    }
    return inFlight;
}

// Bodies held while they arrive are kept in temporary files past their
// first KiB, so ten addresses' bodies barely move the server's memory; and
// past what the servers hold in all (32 MiB here) a body is told to come back
// though its own address is within its share.
TEST_F(EmulatorEngineTest, HeldBodiesGoToFilesAndStayWithinTheTotal)
{
    start(kSmallAccount);
    const auto pid = m_emulator.processId();
    const size_t size = 3584u << 10; // 3.5 MiB: nine fit in 32, ten do not
    const auto head = headWithLength("POST /images/ HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: jpg\r\nConnection: close\r\n",
                                     size);
    const std::string body(size - 1, 'b');
    (void)exchange(port("image"), "127.0.0.1", "GET /images/none HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    const auto before = residentMiB(pid);
    std::vector<int> held;
    for (int i = 0; i < 10; ++i) {
        const int fd = connectFrom(port("image"), "127.0.13." + std::to_string(1 + i));
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(sendAll(fd, head + body)) << i;
        held.push_back(fd);
    }
    // Taken in: each body but its last byte, every byte sent read by the
    // server (the refused tenth's perhaps only in part, then no more).
    const auto takenBy = Clock::now() + std::chrono::seconds(30);
    while (bytesInFlightTo(port("image")) > 0 && Clock::now() < takenBy)
        pause(20);
    EXPECT_EQ(bytesInFlightTo(port("image")), 0) << "the server never read what was sent";
    const auto during = residentMiB(pid);
    int refused = 0;
    int answered = 0;
    for (const int fd : held) {
        ASSERT_TRUE(sendAll(fd, "b"));
        const auto answer = readAnswer(fd);
        ::close(fd);
        refused += answer.rfind("HTTP/1.1 503", 0) == 0 ? 1 : 0;
        answered += answer.find("\"ret\":false") != std::string::npos ? 1 : 0;
    }
    std::printf("ten bodies of 3.5 MiB from ten addresses: the server's memory %.0f -> %.0f MiB; %d answered, %d told "
                "to come back\n",
                before, during, answered, refused);
    EXPECT_LT(during - before, 12.0) << "held bodies are in files, not in memory";
    EXPECT_EQ(answered, 9);
    EXPECT_EQ(refused, 1);
}

// "Transfer-Encoding: chunked" in any case marks a body the head rule
// judges (a large body without a session is answered by its head, never
// read); two Content-Length lines that disagree are refused.
TEST_F(EmulatorEngineTest, HeadsAreReadOneWayOnly)
{
    start();
    const std::string action = "POST /OrbitCampus/user_getInfo.action HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                               "Content-Type: application/x-www-form-urlencoded\r\nConnection: close\r\n";
    const struct
    {
        const char *name;
        std::string request;
        const char *wanted;
    } cases[] = {
        {"chunked", action + "Transfer-Encoding: chunked\r\n\r\n10000\r\nuserName=", "\"status\":-500"},
        {"Chunked", action + "Transfer-Encoding: Chunked\r\n\r\n10000\r\nuserName=", "\"status\":-500"},
        {"CHUNKED", action + "Transfer-Encoding: CHUNKED\r\n\r\n10000\r\nuserName=", "\"status\":-500"},
        {"two lengths", action + "Content-Length: 5\r\nContent-Length: 40\r\n\r\nuserName=", "HTTP/1.1 400"},
        {"one length twice", action + "Content-Length: 0\r\nContent-Length: 0\r\n\r\n", "\"status\":-500"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Only the start of a body is sent: an answer comes from the head alone.
        const auto answer = exchange(port("main"), "127.0.0.1", c.request, 5000);
        EXPECT_NE(answer.find(c.wanted), std::string::npos) << answer.substr(0, 300);
    }
}

// A stored video is read in pieces from one handle for the whole answer:
// its last MiB costs about what its first does, where opening the value for
// each piece walked it from its start every time.
TEST_F(EmulatorEngineTest, AStoredVideosEndCostsWhatItsStartDoes)
{
    start();
    std::string video(24u << 20, '\0');
    for (size_t i = 0; i < video.size(); ++i)
        video[i] = char(i * 131 % 251);
    const auto fileName = upload(video);
    ASSERT_FALSE(fileName.empty());
    const auto timed = [&](size_t first) {
        const auto request = "GET " + videoTarget(fileName) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: bytes="
            + std::to_string(first) + "-" + std::to_string(first + (1u << 20) - 1) + "\r\nConnection: close\r\n\r\n";
        const auto started = Clock::now();
        const auto answer = exchange(port("files"), "127.0.0.1", request, 30000);
        const auto took = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
        const bool whole = answer.rfind("HTTP/1.1 206", 0) == 0 && bodyOf(answer) == video.substr(first, 1u << 20);
        return whole ? took : -1.0;
    };
    // What the server reads for each: the work, which a busy machine does
    // not change, beside its time, which it does.
    const auto pid = m_emulator.processId();
    std::vector<double> start;
    std::vector<double> end;
    std::vector<double> startRead;
    std::vector<double> endRead;
    for (int round = 0; round < 7; ++round) {
        auto read = bytesRead(pid);
        start.push_back(timed(0));
        startRead.push_back(bytesRead(pid) - read);
        read = bytesRead(pid);
        end.push_back(timed(video.size() - (1u << 20)));
        endRead.push_back(bytesRead(pid) - read);
    }
    std::printf("the first MiB of a 24 MiB stored video %.1f ms (median), %.1f MiB read; its last %.1f ms, %.1f MiB "
                "read\n",
                median(start), median(startRead) / (1 << 20), median(end), median(endRead) / (1 << 20));
    for (size_t i = 0; i < start.size(); ++i) {
        EXPECT_GE(start[i], 0) << "round " << i;
        EXPECT_GE(end[i], 0) << "round " << i;
    }
    // Reaching the end walks the value once (24 MiB of pages); walking it
    // again for every 32 KiB piece read it 32 times over (some 750 MiB) and
    // made the end cost a hundred times the start.
    EXPECT_LT(median(endRead), 2.0 * double(video.size()));
    EXPECT_LT(median(end), 40 * median(start));
}

// Six phones reading the end of a stored video over and over hold no
// polling thread: another phone's video start and the demo picture are
// answered (in rounds taking turns with an idle twin, the median) within
// 10x what the twin takes.
TEST_F(EmulatorEngineTest, ReadersOfAStoredVideosEndLeaveOtherAnswersAlone)
{
    start();
    EmulatorProcess twin;
    QString error;
    ASSERT_TRUE(twin.start(&error)) << error.toStdString();
    std::string video(24u << 20, '\0');
    for (size_t i = 0; i < video.size(); ++i)
        video[i] = char(i * 7 % 253);
    const auto large = upload(video);
    const auto small = upload(video.substr(0, 256u << 10));
    ASSERT_FALSE(large.empty() || small.empty());
    std::string twinSmall;
    {
        const auto body = signedFields() + part("video", video.substr(0, 256u << 10), true) + kClosing;
        const auto answer = exchange(twin.port(QStringLiteral("files")), "127.0.0.1", uploadHead(body.size()) + body, 60000);
        twinSmall = jsonOf(answer).value("fileName").toString().toStdString();
    }
    ASSERT_FALSE(twinSmall.empty());
    std::atomic<bool> stop = false;
    std::atomic<int> endsRead = 0;
    std::vector<std::thread> phones;
    for (int p = 0; p < 6; ++p) {
        phones.emplace_back([&, p] {
            while (!stop) {
                const auto request = "GET " + videoTarget(large) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: bytes="
                    + std::to_string(video.size() - (4u << 20)) + "-\r\nConnection: close\r\n\r\n";
                const auto answer = exchange(port("files"), "127.0.15." + std::to_string(1 + p), request, 60000);
                endsRead += bodyOf(answer).size() == (4u << 20) ? 1 : 0;
            }
        });
    }
    const auto timed = [&](int serverPort, const std::string &target) {
        const auto started = Clock::now();
        const auto answer = exchange(serverPort, "127.0.0.1", "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                                                 "Range: bytes=0-65535\r\nConnection: close\r\n\r\n",
                                     10000);
        const auto took = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
        return answer.rfind("HTTP/1.1 206", 0) == 0 ? took : -1.0;
    };
    const struct
    {
        const char *name;
        std::function<std::string(EmulatorProcess &)> target;
    } answers[] = {
        {"another video's start", [&](EmulatorProcess &emulator) { return videoTarget(&emulator == &twin ? twinSmall : small); }},
        {"the demo picture", [](EmulatorProcess &) { return std::string("/media/clip.jpg"); }},
    };
    pause(500);
    std::vector<std::vector<double>> busy(2), idle(2);
    for (int round = 0; round < 9; ++round) {
        for (size_t a = 0; a < 2; ++a) {
            idle[a].push_back(timed(twin.port(QStringLiteral("files")), answers[a].target(twin)));
            busy[a].push_back(timed(port("files"), answers[a].target(m_emulator)));
        }
    }
    stop = true;
    for (auto &phone : phones)
        phone.join();
    EXPECT_GT(endsRead, 6) << "the phones read the video's end meanwhile";
    for (size_t a = 0; a < 2; ++a) {
        SCOPED_TRACE(answers[a].name);
        std::printf("%s beside six readers of a stored video's end: %.1f ms (median), its idle twin %.1f ms, %.1fx\n",
                    answers[a].name, median(busy[a]), median(idle[a]), median(busy[a]) / median(idle[a]));
        EXPECT_EQ(std::count(busy[a].begin(), busy[a].end(), -1.0), 0) << "every answer came";
        EXPECT_LT(median(busy[a]), 10 * median(idle[a]));
    }
}

} // namespace enginetest
