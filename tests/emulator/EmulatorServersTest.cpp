// The image server, the signed video file server, photo uploads to the
// school server, the store lookup and the push gateway.
#include "EmulatorClient.h"
#include "Median.h"
#include "ProcessMemory.h"

#include "Crypto.h"
#include "Database.h"
#include "support/EmulatorProcess.h"

#include <QBuffer>
#include <QJsonObject>
#include <QDateTime>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <dirent.h>
#include <poll.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const std::string kVideoSalt = "orbitcampus"; // the emulator's default
const std::string kUploadPath = "/FdfsHttp/fdfs_uploadFile.action";

std::string jpegPicture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(200, 120, 40));
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height / 2, Qt::blue);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes.toStdString();
}

std::string nowText(qint64 shift = 0)
{
    return std::to_string(QDateTime::currentSecsSinceEpoch() + shift);
}

QJsonObject jsonOf(const std::string &body)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(body)).object();
}

class EmulatorServersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(m_emulator.start(&error)) << error.toStdString();
    }

    httplib::Client client(const char *port)
    {
        httplib::Client c("127.0.0.1", m_emulator.port(QString::fromLatin1(port)));
        c.set_read_timeout(10, 0);
        return c;
    }

    httplib::Result uploadVideo(const std::string &bytes, const std::string &ts, const std::string &token)
    {
        auto files = client("files");
        // Sending and storing a large one take a while on a busy machine.
        files.set_read_timeout(60, 0);
        files.set_write_timeout(60, 0);
        const httplib::MultipartFormDataItems items = {
            {"ts", ts, "", ""},
            {"token", token, "", ""},
            {"video", bytes, "3F2504E0-4F89-11D3-9A0C-0305E82C3301.mp4", "video/mp4"},
        };
        return files.Post(kUploadPath.c_str(), items);
    }

    EmulatorProcess m_emulator;
};

TEST_F(EmulatorServersTest, SignedVideoUploadAndRangedDownload)
{
    std::string video(100000, '\0');
    for (size_t i = 0; i < video.size(); ++i)
        video[i] = static_cast<char>(i * 7 + 3);
    const auto ts = nowText();
    const auto uploaded = uploadVideo(video, ts, md5Hex(kUploadPath + kVideoSalt + ts));
    ASSERT_TRUE(uploaded);
    ASSERT_EQ(uploaded->status, 200) << uploaded->body;
    const auto reply = jsonOf(uploaded->body);
    const auto group = reply.value("groupName").toString().toStdString();
    const auto fileName = reply.value("fileName").toString().toStdString();
    ASSERT_FALSE(group.empty());
    ASSERT_FALSE(fileName.empty());

    const auto signedPath = [&](const std::string &subject, const std::string &when) {
        return "/" + group + "/" + fileName + "?token=" + md5Hex(subject + kVideoSalt + when) + "&ts=" + when;
    };
    auto files = client("files");
    const auto whole = files.Get(signedPath(fileName, nowText()).c_str());
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->status, 200);
    EXPECT_EQ(whole->body, video);

    // Resuming from what is cached: "bytes=<size>-".
    const auto rest = files.Get(signedPath(fileName, nowText()).c_str(), {{"Range", "bytes=60000-"}});
    ASSERT_TRUE(rest);
    EXPECT_EQ(rest->status, 206);
    EXPECT_EQ(rest->get_header_value("Content-Range"), "bytes 60000-99999/100000");
    EXPECT_EQ(rest->body, video.substr(60000));
    EXPECT_EQ(rest->get_header_value("Content-Length"), "40000");

    const auto beyond = files.Get(signedPath(fileName, nowText()).c_str(), {{"Range", "bytes=100000-"}});
    ASSERT_TRUE(beyond);
    EXPECT_EQ(beyond->status, 416);

    const struct
    {
        const char *name;
        std::string path;
    } refused[] = {
        {"token of another file", signedPath("M00/00/00/other.mp4", nowText())},
        {"stale ts", signedPath(fileName, nowText(-3600))},
        {"ts from the future", signedPath(fileName, nowText(3600))},
        {"no token", "/" + group + "/" + fileName},
        {"ts not a number", "/" + group + "/" + fileName + "?token=" + md5Hex(fileName + kVideoSalt + "x") + "&ts=x"},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        const auto result = files.Get(c.path.c_str());
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 403);
    }
}

TEST_F(EmulatorServersTest, VideoUploadRefusesBadSignatures)
{
    const auto ts = nowText();
    const struct
    {
        const char *name;
        std::string ts;
        std::string token;
    } cases[] = {
        {"signed with the full URL instead of the path", ts, md5Hex("http://127.0.0.1" + kUploadPath + kVideoSalt + ts)},
        {"another salt", ts, md5Hex(kUploadPath + std::string("othersalt01") + ts)},
        {"stale", nowText(-3600), md5Hex(kUploadPath + kVideoSalt + nowText(-3600))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = uploadVideo("clip", c.ts, c.token);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 403);
    }
}

TEST_F(EmulatorServersTest, ImageServerRoundTripWithThumbnail)
{
    const auto picture = jpegPicture(640, 480);
    auto images = client("image");
    const auto posted = images.Post("/images/", picture, "jpg");
    ASSERT_TRUE(posted);
    const auto reply = jsonOf(posted->body);
    ASSERT_TRUE(reply.value("ret").toBool()) << posted->body;
    const auto md5 = reply.value("info").toObject().value("md5").toString().toStdString();
    EXPECT_EQ(md5, md5Hex(picture));

    const auto original = images.Get(("/images/" + md5).c_str());
    ASSERT_TRUE(original);
    EXPECT_EQ(original->status, 200);
    EXPECT_EQ(original->body, picture);

    const auto thumbnail = images.Get(("/images/" + md5 + "?w=200&h=200").c_str());
    ASSERT_TRUE(thumbnail);
    const auto scaled = QImage::fromData(QByteArray::fromStdString(thumbnail->body));
    EXPECT_EQ(scaled.size(), QSize(200, 150));
    // The advert asks with six decimals.
    const auto advert = images.Get(("/images/" + md5 + "?w=750.000000&h=567.049500").c_str());
    ASSERT_TRUE(advert);
    EXPECT_EQ(QImage::fromData(QByteArray::fromStdString(advert->body)).size(), QSize(750, 562));

    const auto notPicture = images.Post("/images/", "GIF89a not really", "jpg");
    ASSERT_TRUE(notPicture);
    EXPECT_FALSE(jsonOf(notPicture->body).value("ret").toBool(true));
    const auto missing = images.Get(("/images/" + std::string(32, 'a')).c_str());
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
}

// A PNG of one colour packs millions of pixels into a few kilobytes; what
// costs is decoding them, for the upload check and for every thumbnail.
TEST_F(EmulatorServersTest, PicturesOfHugeDimensionsAreRefused)
{
    QImage huge(7000, 7000, QImage::Format_Mono);
    huge.fill(0);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(huge.save(&buffer, "PNG"));
    huge = QImage();
    ASSERT_LT(png.size(), 100 * 1024);

    auto images = client("image");
    const auto posted = images.Post("/images/", png.toStdString(), "jpg");
    ASSERT_TRUE(posted);
    EXPECT_FALSE(jsonOf(posted->body).value("ret").toBool(true)) << posted->body;

    EmulatorClient school(m_emulator, QStringLiteral("main"), "/OrbitCampus");
    ASSERT_EQ(school.login("13800000001", "123456", "DEVICE-A").status(), 1);
    const httplib::MultipartFormDataItems items = {{"image", png.toStdString(), "image.png", "image/png"}};
    const auto uploaded = client("main").Post("/OrbitCampus/file_uploadImage.action", {{"Cookie", school.cookie()}},
                                              items);
    ASSERT_TRUE(uploaded);
    EXPECT_EQ(jsonOf(uploaded->body).value("status").toInt(), -1) << uploaded->body;

    // One already stored (an older database): no thumbnail, and not the
    // original in its place.
    const auto md5 = md5Hex(png.toStdString());
    {
        Database db;
        std::string error;
        ASSERT_TRUE(db.open(m_emulator.dbPath().toStdString(), &error)) << error;
        ASSERT_EQ(db.run("INSERT INTO images(md5, data, created) VALUES(?, ?, 0)", {md5, Blob{png.toStdString()}}), 1);
    }
    const auto thumbnail = images.Get(("/images/" + md5 + "?w=200&h=200").c_str());
    ASSERT_TRUE(thumbnail);
    EXPECT_GE(thumbnail->status, 400);
    EXPECT_NE(thumbnail->body, png.toStdString());
}

// Clients that hold their connection (half a request sent, or kept alive and
// busy) must not keep others from being served.
TEST_F(EmulatorServersTest, SlowAndKeptAliveClientsDoNotBlockOthers)
{
    const int port = m_emulator.port(QStringLiteral("main"));
    std::vector<int> slow;
    for (int i = 0; i < 40; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        const std::string partial = "POST /OrbitCampus/user_getInfo.action HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        ASSERT_EQ(::send(fd, partial.data(), partial.size(), MSG_NOSIGNAL), static_cast<ssize_t>(partial.size()));
        slow.push_back(fd);
    }
    std::atomic<bool> stop{false};
    std::vector<std::thread> busy;
    for (int i = 0; i < 30; ++i) {
        busy.emplace_back([this, &stop] {
            auto keptAlive = client("main");
            keptAlive.set_keep_alive(true);
            for (int n = 0; n < 2000 && !stop; ++n)
                (void)keptAlive.Post("/OrbitCampus/user_getStartPage.action", "userName=13800000001",
                                     "application/x-www-form-urlencoded");
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (int i = 0; i < 5; ++i) {
        auto fresh = client("main");
        fresh.set_connection_timeout(2, 0);
        fresh.set_read_timeout(2, 0);
        const auto started = std::chrono::steady_clock::now();
        const auto reply = fresh.Post("/OrbitCampus/user_getInfo.action", "", "application/x-www-form-urlencoded");
        ASSERT_TRUE(reply) << "request " << i << " was not served";
        EXPECT_EQ(jsonOf(reply->body).value("status").toInt(), -500);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    }
    stop = true;
    for (auto &thread : busy)
        thread.join();
    for (const int fd : slow)
        ::close(fd);
}

namespace {

const std::string kInfoRequest = "POST /OrbitCampus/user_getInfo.action HTTP/1.1\r\nHost: 127.0.0.1\r\n";

// Connections from `from` that each send `start` and then nothing, as a slow
// or hostile client does.
std::vector<int> stalledRequests(int port, const std::string &from, int count, const std::string &start)
{
    std::vector<int> fds;
    for (int i = 0; i < count; ++i) {
        const int fd = connectFrom(port, from);
        if (fd < 0)
            break;
        (void)::send(fd, start.data(), start.size(), MSG_NOSIGNAL);
        fds.push_back(fd);
    }
    return fds;
}

// Half a head; or a whole head whose body has only begun.
const std::string kHalfHead = kInfoRequest;
const std::string kBodyBegun = kInfoRequest
    + "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 100000\r\n\r\nuserName=138";

// One answer on a kept-alive connection: its head and the body its length
// gives; what came before the server closed when it gave none.
std::string readAnswer(int fd)
{
    std::string answer;
    char buffer[4096];
    for (;;) {
        if (const auto head = answer.find("\r\n\r\n"); head != std::string::npos) {
            const auto field = answer.find("Content-Length: ");
            if (field != std::string::npos && field < head) {
                const auto length = std::stoul(answer.substr(field + 16));
                if (answer.size() >= head + 4 + length)
                    return answer;
            }
        }
        const auto got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            return answer;
        answer.append(buffer, size_t(got));
    }
}

// Sends a whole request and reads the answer until the server closes;
// empty when it closed without one.
std::string exchangeOnce(int fd, const std::string &request)
{
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size()))
        return {};
    std::string answer;
    char buffer[4096];
    for (;;) {
        const auto got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            return answer;
        answer.append(buffer, size_t(got));
    }
}

const std::string kWholeInfoRequest = kInfoRequest + "Content-Length: 0\r\nConnection: close\r\n\r\n";


// Sends a piece of body on each connection, 1.5 KiB/s (384 bytes four times
// a second), until stopped or gone.
class BodyTrickle final
{
public:
    explicit BodyTrickle(std::vector<int> fds)
        : m_thread([this, fds = std::move(fds)] {
            const std::string piece(384, '1');
            std::unique_lock lock(m_mutex);
            while (!m_wake.wait_for(lock, std::chrono::milliseconds(250), [this] { return m_stop; })) {
                for (const int fd : fds)
                    (void)::send(fd, piece.data(), piece.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            }
        })
    {
    }
    ~BodyTrickle() { stop(); }
    BodyTrickle(const BodyTrickle &) = delete;
    BodyTrickle &operator=(const BodyTrickle &) = delete;

    void stop()
    {
        if (!m_thread.joinable())
            return;
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false; // under m_mutex
    std::thread m_thread;
};

} // namespace

// More slow clients than the server has workers, from one address or from
// several, stalled in their heads or in their bodies: a normal request is
// still answered at once.
TEST_F(EmulatorServersTest, SlowClientsNeverHoldEveryWorker)
{
    const int port = m_emulator.port(QStringLiteral("main"));
    const std::vector<std::string> five = {"127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6", "127.0.0.7"};
    const struct
    {
        const char *name;
        std::vector<std::string> addresses;
        int each;
        const std::string &start;
    } cases[] = {
        {"600 half heads from one address", {"127.0.0.2"}, 600, kHalfHead},
        {"600 half heads from five addresses", five, 120, kHalfHead},
        {"600 slow bodies from five addresses", five, 120, kBodyBegun},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> slow;
        for (const auto &address : c.addresses) {
            const auto fds = stalledRequests(port, address, c.each, c.start);
            ASSERT_EQ(fds.size(), size_t(c.each)) << address;
            slow.insert(slow.end(), fds.begin(), fds.end());
        }
        auto normal = client("main");
        normal.set_read_timeout(15, 0);
        const auto started = std::chrono::steady_clock::now();
        const auto reply = normal.Post("/OrbitCampus/user_getInfo.action", "", "application/x-www-form-urlencoded");
        const auto took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::printf("%s: a normal request answered after %.3f s (the server drops a silent client after 5 s)\n", c.name,
                    took);
        ASSERT_TRUE(reply);
        EXPECT_EQ(jsonOf(reply->body).value("status").toInt(), -500);
        // Served before any silent client has been dropped for its silence
        // (the time includes taking in the flood, a few hundred new workers).
        EXPECT_LT(took, 4.0);
        for (const int fd : slow)
            ::close(fd);
    }
}

// A body that trickles in (a byte a second, never silent long enough for the
// read timeout) is cut off once it falls behind the minimum rate.
TEST_F(EmulatorServersTest, TricklingBodyIsCutOff)
{
    const int fd = connectFrom(m_emulator.port(QStringLiteral("main")), "127.0.0.8");
    ASSERT_GE(fd, 0);
    ASSERT_GT(::send(fd, kBodyBegun.data(), kBodyBegun.size(), MSG_NOSIGNAL), 0);
    const auto started = std::chrono::steady_clock::now();
    std::atomic<bool> closed = false;
    std::thread reader([fd, &closed] {
        char byte = 0;
        while (::recv(fd, &byte, 1, 0) > 0) {
        }
        closed = true;
    });
    // The client's own pace, one byte a second, until the server gives up
    // on it (or far past when it should have).
    int sent = 0;
    while (!closed && sent < 60) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        if (::send(fd, "0", 1, MSG_NOSIGNAL) != 1)
            break;
        ++sent;
    }
    ::shutdown(fd, SHUT_RDWR);
    reader.join();
    ::close(fd);
    const auto took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("a trickling body was cut off after %.1f s and %d bytes\n", took, sent);
    EXPECT_LT(sent, 20);

    // A whole body whose answer takes longer than the grace is not behind.
    ASSERT_EQ(emulatoradmin::post(m_emulator, "/admin/inject?action=user_getInfo.action&delayMs=7000"), 200);
    auto patient = client("main");
    patient.set_read_timeout(30, 0);
    const auto reply = patient.Post("/OrbitCampus/user_getInfo.action", "userName=13800000001",
                                    "application/x-www-form-urlencoded");
    ASSERT_TRUE(reply);
    EXPECT_EQ(jsonOf(reply->body).value("status").toInt(), -500);
}

// Past an address's share of connections a client is answered, never cut
// off: a school's staff behind one address all get in, and a client there
// while slow connections from it fill the share is served or told to retry.
TEST_F(EmulatorServersTest, OneAddressShareAnswersEveryClient)
{
    const int port = m_emulator.port(QStringLiteral("main"));
    {
        SCOPED_TRACE("140 teachers behind one address");
        // Each asks at once and keeps her connection, as the app does.
        const std::string request = kInfoRequest + "Content-Length: 0\r\n\r\n";
        std::vector<int> teachers;
        for (int i = 0; i < 140; ++i) {
            const int fd = connectFrom(port, "127.0.0.9");
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
            teachers.push_back(fd);
        }
        int served = 0;
        for (const int fd : teachers) {
            const auto answer = readAnswer(fd);
            served += answer.rfind("HTTP/1.1 200", 0) == 0 && answer.find("\"status\":-500") != std::string::npos;
        }
        for (const int fd : teachers)
            ::close(fd);
        EXPECT_EQ(served, 140);
    }
    {
        SCOPED_TRACE("600 slow connections and a normal client at one address");
        const auto slow = stalledRequests(port, "127.0.0.10", 600, kHalfHead);
        ASSERT_EQ(slow.size(), 600u);
        for (int round = 0; round < 3; ++round) {
            const int fd = connectFrom(port, "127.0.0.10");
            ASSERT_GE(fd, 0);
            const auto answer = exchangeOnce(fd, kWholeInfoRequest);
            ::close(fd);
            const bool served = answer.rfind("HTTP/1.1 200", 0) == 0;
            const bool toldToRetry = answer.rfind("HTTP/1.1 503", 0) == 0 && answer.find("Retry-After: 2\r\n") != std::string::npos;
            EXPECT_TRUE(served || toldToRetry) << answer;
        }
        for (const int fd : slow)
            ::close(fd);
    }
}

namespace {

// Starts the peak of resident memory afresh from what is resident now.
bool resetPeak(qint64 pid)
{
    FILE *refs = std::fopen(("/proc/" + std::to_string(pid) + "/clear_refs").c_str(), "w");
    if (!refs)
        return false;
    const bool written = std::fputs("5", refs) >= 0;
    return std::fclose(refs) == 0 && written;
}

// A request whose body is `bodyBytes` long after `bodyStart`, sent from `from`
// as a client that stops sending once the server has answered: the answer
// (whatever came before the server closed), or empty.
std::string sendUntilAnswered(int port, const std::string &from, const std::string &head, const std::string &bodyStart,
                              size_t bodyBytes, const std::string &bodyEnd)
{
    const int fd = connectFrom(port, from);
    if (fd < 0)
        return {};
    static const std::string filler(1 << 20, 'x');
    const std::string start = head + bodyStart;
    bool answered = ::send(fd, start.data(), start.size(), MSG_NOSIGNAL) != ssize_t(start.size());
    for (size_t sent = 0; !answered && sent < bodyBytes;) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, 0) != 0)
            break;
        const auto piece = std::min(filler.size(), bodyBytes - sent);
        const auto wrote = ::send(fd, filler.data(), piece, MSG_NOSIGNAL);
        answered = wrote <= 0;
        sent += wrote > 0 ? size_t(wrote) : 0;
    }
    (void)::send(fd, bodyEnd.data(), bodyEnd.size(), MSG_NOSIGNAL);
    const auto answer = readAnswer(fd);
    ::close(fd);
    return answer;
}

std::string headWithLength(const std::string &start, size_t length)
{
    return start + "Content-Length: " + std::to_string(length) + "\r\n\r\n";
}

} // namespace

// A refused body is judged by its head (or the parts that come first) and
// never read whole: 16 clients at once sending 12 MiB videos with a wrong
// token, or 11 MB forms without a session, barely move the server's memory;
// a signed upload twice as large still arrives whole.
TEST_F(EmulatorServersTest, RefusedBodiesAreNeverHeldInMemory)
{
    const auto pid = m_emulator.processId();
    ASSERT_GT(pid, 0);
    const std::string boundary = "guardboundary";
    const std::string videoStart = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"ts\"\r\n\r\n" + nowText()
        + "\r\n--" + boundary + "\r\nContent-Disposition: form-data; name=\"token\"\r\n\r\n" + std::string(32, '0')
        + "\r\n--" + boundary
        + "\r\nContent-Disposition: form-data; name=\"video\"; filename=\"a.mp4\"\r\nContent-Type: video/mp4\r\n\r\n";
    const std::string videoEnd = "\r\n--" + boundary + "--\r\n";
    constexpr size_t kVideoBytes = 12u << 20;
    constexpr size_t kFormBytes = 11u << 20;
    const struct
    {
        const char *name;
        const char *port;
        std::string head;
        std::string bodyStart;
        size_t bodyBytes;
        std::string bodyEnd;
        const char *answer;
    } cases[] = {
        {"12 MiB videos with a wrong token", "files",
         headWithLength("POST " + kUploadPath + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: multipart/form-data; boundary="
                            + boundary + "\r\n",
                        videoStart.size() + kVideoBytes + videoEnd.size()),
         videoStart, kVideoBytes, videoEnd, "HTTP/1.1 403"},
        {"11 MB forms without a session", "main",
         headWithLength(kInfoRequest + "Content-Type: application/x-www-form-urlencoded\r\n", 8 + kFormBytes), "content=",
         kFormBytes, "", "\"status\":-500"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const int port = m_emulator.port(QString::fromLatin1(c.port));
        (void)client(c.port).Get("/"); // the server's workers are up before the count
        const auto before = residentMiB(pid);
        std::vector<std::string> answers(16);
        std::vector<std::thread> senders;
        for (size_t i = 0; i < answers.size(); ++i) {
            senders.emplace_back([&, i] {
                answers[i] = sendUntilAnswered(port, "127.0.0." + std::to_string(20 + i % 4), c.head, c.bodyStart,
                                               c.bodyBytes, c.bodyEnd);
            });
        }
        for (auto &sender : senders)
            sender.join();
        const auto after = residentMiB(pid);
        std::printf("%s: the server's memory %.0f -> %.0f MiB\n", c.name, before, after);
        EXPECT_LT(after - before, 50.0);
        for (const auto &answer : answers)
            EXPECT_NE(answer.find(c.answer), std::string::npos) << answer.substr(0, 200);
    }

    SCOPED_TRACE("a signed upload of 24 MiB");
    std::string video(2 * kVideoBytes, '\0');
    for (size_t i = 0; i < video.size(); ++i)
        video[i] = char(i * 31 % 251);
    const auto ts = nowText();
    const auto stored = uploadVideo(video, ts, md5Hex(kUploadPath + kVideoSalt + ts));
    auto files = client("files");
    files.set_read_timeout(60, 0);
    ASSERT_TRUE(stored) << httplib::to_string(stored.error());
    ASSERT_EQ(stored->status, 200) << stored->body;
    const auto fileName = jsonOf(stored->body).value("fileName").toString().toStdString();
    const auto downloadTs = nowText();
    const auto back = files.Get(("/group1/" + fileName + "?token=" + md5Hex(fileName + kVideoSalt + downloadTs)
                                 + "&ts=" + downloadTs)
                                    .c_str());
    ASSERT_TRUE(back) << httplib::to_string(back.error());
    EXPECT_EQ(back->status, 200);
    EXPECT_EQ(back->body.size(), video.size());
    EXPECT_TRUE(back->body == video);
}

// Bodies are counted by the bytes the server holds of them, not by the length
// their heads declare: uploads that declare the largest picture and trickle
// in at above the minimum rate (22 of them, from five addresses: 264 MiB
// declared) hold a few KiB each, and a login and a picture from elsewhere
// are answered normally meanwhile. Bodies sent fast are held too (past the
// first KiB in a temporary file), up to 256 MiB per address: past that the
// body is answered 503 with a time to come back, and another address is
// still served.
TEST_F(EmulatorServersTest, BodiesAreCountedByTheBytesHeld)
{
    const auto pid = m_emulator.processId();
    const int port = m_emulator.port(QStringLiteral("image"));
    const auto head = headWithLength("POST /images/ HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: jpg\r\n", 12u << 20);
    const auto before = residentMiB(pid);
    std::vector<int> slow;
    for (int i = 0; i < 22; ++i) {
        const auto fds = stalledRequests(port, "127.0.0." + std::to_string(30 + i % 5), 1, head + "begun");
        ASSERT_EQ(fds.size(), 1u);
        slow.push_back(fds.front());
    }
    BodyTrickle trickle(slow);
    EmulatorClient school(m_emulator, QStringLiteral("main"), "/OrbitCampus");
    EXPECT_EQ(school.login("13800000001", "123456", "DEVICE-A").status(), 1);
    const auto picture = jpegPicture(64, 64);
    const int other = connectFrom(port, "127.0.0.36");
    ASSERT_GE(other, 0);
    const auto stored = exchangeOnce(other, headWithLength("POST /images/ HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                                           "Content-Type: jpg\r\nConnection: close\r\n",
                                                           picture.size())
                                                + picture);
    ::close(other);
    EXPECT_NE(stored.find("\"ret\":true"), std::string::npos) << stored;
    const auto during = residentMiB(pid);
    std::printf("22 uploads declaring 12 MiB, trickling: the server's memory %.0f -> %.0f MiB\n", before, during);
    EXPECT_LT(during - before, 30.0);
    for (const int fd : slow) {
        char byte = 0;
        EXPECT_EQ(::recv(fd, &byte, 1, MSG_DONTWAIT), -1) << "a trickling upload above the minimum rate goes on";
    }
    trickle.stop();
    for (const int fd : slow)
        ::close(fd);

    // 22 bodies of 12 MiB from one address, sent side by side, each but its
    // last byte: 264 MiB, past the address's 256. The one refused lets go of
    // what it held, so the other 21 (252 MiB) all fit, however their reads
    // interleave.
    const auto start = head + std::string((12u << 20) - 1, 'x');
    std::vector<int> fast(22, -1);
    std::vector<std::thread> senders;
    for (auto &fd : fast) {
        senders.emplace_back([&start, port, &fd] {
            fd = connectFrom(port, "127.0.0.37");
            size_t sent = 0;
            while (fd >= 0 && sent < start.size()) {
                const auto got = ::send(fd, start.data() + sent, start.size() - sent, MSG_NOSIGNAL);
                if (got <= 0)
                    break;
                sent += size_t(got);
            }
            if (sent < start.size() && fd >= 0) {
                ::close(fd);
                fd = -1;
            }
        });
    }
    for (auto &sender : senders)
        sender.join();
    for (const int fd : fast)
        ASSERT_GE(fd, 0) << "every body is taken in whole but its last byte";
    const int elsewhere = connectFrom(port, "127.0.0.38");
    ASSERT_GE(elsewhere, 0);
    const auto served = exchangeOnce(elsewhere, headWithLength("POST /images/ HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                                               "Content-Type: jpg\r\nConnection: close\r\n",
                                                               picture.size())
                                                    + picture);
    ::close(elsewhere);
    EXPECT_NE(served.find("\"ret\":true"), std::string::npos) << served;
    int refused = 0;
    int answered = 0;
    for (const int fd : fast) {
        ASSERT_EQ(::send(fd, "x", 1, MSG_NOSIGNAL), 1);
        const auto answer = readAnswer(fd);
        ::close(fd);
        if (answer.rfind("HTTP/1.1 503", 0) == 0) {
            ++refused;
            EXPECT_NE(answer.find("Retry-After: 2\r\n"), std::string::npos) << answer;
        } else {
            ++answered;
            EXPECT_NE(answer.find("\"ret\":false"), std::string::npos) << answer.substr(0, 300);
        }
    }
    std::printf("22 bodies of 12 MiB at once from one address: %d answered, %d told to come back\n", answered, refused);
    EXPECT_EQ(answered, 21);
    EXPECT_EQ(refused, 1);
}

// A thumbnail is never larger than the app ever asks (1,280 a side), and only
// four are made at once: the rest are told to come back. Sixteen asks at once for thumbnails of a 24-megapixel picture
// hold little more than sixteen thumbnails.
TEST_F(EmulatorServersTest, ThumbnailsAreCappedAtTheLargestTheAppAsks)
{
    const auto pid = m_emulator.processId();
    ASSERT_GT(pid, 0);
    auto images = client("image");
    const auto store = [&images](const std::string &picture) {
        const auto posted = images.Post("/images/", picture, "jpg");
        return posted ? jsonOf(posted->body).value("info").toObject().value("md5").toString().toStdString()
                      : std::string();
    };
    const auto small = store(jpegPicture(640, 480));
    ASSERT_EQ(small.size(), 32u);
    const auto huge = images.Get(("/images/" + small + "?w=4096&h=4096").c_str());
    ASSERT_TRUE(huge);
    ASSERT_EQ(huge->status, 200) << huge->body.substr(0, 200);
    EXPECT_EQ(QImage::fromData(QByteArray::fromStdString(huge->body)).size(), QSize(1280, 960));

    QImage big(5600, 4200, QImage::Format_RGB32);
    big.fill(QColor(200, 120, 40));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(big.save(&buffer, "PNG"));
    big = QImage();
    const auto whole = store(png.toStdString());
    ASSERT_EQ(whole.size(), 32u);
    const std::string thumbnail = "/images/" + whole + "?w=4096&h=4096";

    struct Answer
    {
        int status = 0;
        std::string retryAfter;
        QSize size;
    };
    // The rise of the server's peak memory while `answers.size()` ask for `target` at once.
    const auto peakRise = [&](const std::string &target, std::vector<Answer> &answers) {
        EXPECT_TRUE(resetPeak(pid));
        const auto before = residentMiB(pid);
        std::vector<std::thread> askers;
        for (size_t i = 0; i < answers.size(); ++i) {
            askers.emplace_back([&, i] {
                auto own = client("image");
                own.set_read_timeout(60, 0);
                if (const auto got = own.Get(target.c_str()))
                    answers[i] = {got->status, got->get_header_value("Retry-After"),
                                  QImage::fromData(QByteArray::fromStdString(got->body)).size()};
            });
        }
        for (auto &asker : askers)
            asker.join();
        return residentMiB(pid, "VmHWM") - before;
    };
    std::vector<Answer> alone(1);
    const auto one = peakRise(thumbnail, alone);
    ASSERT_EQ(alone.front().status, 200);
    EXPECT_EQ(alone.front().size, QSize(1280, 960));
    std::vector<Answer> answers(16);
    const auto sixteen = peakRise(thumbnail, answers);
    std::printf("a thumbnail of a 24-megapixel PNG raises the server's peak memory by %.0f MiB alone, "
                "%.0f MiB sixteen at once (%.1fx)\n",
                one, sixteen, sixteen / one);
    // Uncapped, each took 48 MiB of its own (541 MiB sixteen at once). The
    // allocator keeps what each worker freed, so the peak grows with the
    // workers that made one, up to 16 x 5 MiB, whatever the turns.
    EXPECT_LT(sixteen, 150.0);
    int made = 0;
    for (const auto &answer : answers) {
        if (answer.status == 200) {
            EXPECT_EQ(answer.size, QSize(1280, 960));
            ++made;
        } else {
            EXPECT_EQ(answer.status, 503);
            EXPECT_FALSE(answer.retryAfter.empty());
        }
    }
    EXPECT_GT(made, 0);
    // However many ask, no more than four are ever made at once.
    const auto counted = client("admin").Get("/admin/thumbnails");
    ASSERT_TRUE(counted);
    const int mostAtOnce = jsonOf(counted->body).value("mostAtOnce").toInt(-1);
    std::printf("thumbnails made at once at most: %d\n", mostAtOnce);
    EXPECT_GE(mostAtOnce, 1);
    EXPECT_LE(mostAtOnce, 4);
}

namespace {

// Clients that each ask for `target` and then take its answer slowly, 64 KiB
// every 5 s through a small receive buffer, as a hostile reader does. Small
// segments (`segment` bytes) keep the server's send buffers small too, as
// over a slow link, so that an answer of a few hundred KiB holds its worker.
class SlowReaders final
{
public:
    SlowReaders(int port, const std::vector<std::string> &addresses, int each, const std::string &target,
                int segment)
    {
        const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        for (const auto &address : addresses) {
            for (int i = 0; i < each; ++i) {
                const int fd = connectFrom(port, address, 4096, segment);
                if (fd < 0 || ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size()))
                    break;
                m_fds.push_back(fd);
            }
        }
        // Settled once each has its answer begun (or was shed for another).
        std::vector<pollfd> started;
        for (const int fd : m_fds)
            started.push_back({fd, POLLIN, 0});
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (auto &one : started) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            (void)::poll(&one, 1, int(std::max<std::int64_t>(0, left.count())));
        }
        m_reader = std::thread([this] {
            std::vector<char> buffer(64 * 1024);
            std::unique_lock lock(m_mutex);
            do {
                for (const int fd : m_fds)
                    (void)::recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
            } while (!m_wake.wait_for(lock, std::chrono::seconds(5), [this] { return m_stopping; }));
        });
    }

    ~SlowReaders()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        m_reader.join();
        for (const int fd : m_fds)
            ::close(fd);
    }

    [[nodiscard]] size_t count() const { return m_fds.size(); }

private:
    std::vector<int> m_fds;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_reader;
};

// Seconds for one whole request ("GET /path") from 127.0.0.1; -1 when it was not answered 200.
double timedRequest(int port, const std::string &requestLine)
{
    const int fd = connectFrom(port, "127.0.0.1");
    if (fd < 0)
        return -1;
    timeval wait{3, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    const auto started = std::chrono::steady_clock::now();
    const auto answer = exchangeOnce(fd, requestLine + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    const auto took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ::close(fd);
    return answer.rfind("HTTP/1.1 200", 0) == 0 ? took : -1;
}

// A JPEG of noise, which does not compress: about 3 bytes a pixel.
std::string noisePicture(int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x)
            image.setPixel(x, y, qRgb((x * 7919 + y * 104729) % 256, (x * y * 31) % 256, (x ^ y) * 13 % 256));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 100);
    return bytes.toStdString();
}

// A large answer and a small one that `server` serves, on `emulator`.
std::pair<std::string, std::string> largeAndSmall(EmulatorProcess &emulator, const std::string &server)
{
    if (server == "files")
        return {"/media/live-1.mp4", "/media/clip.jpg"};
    const auto large = noisePicture(500);
    const auto small = jpegPicture(32, 32);
    if (server == "image") {
        httplib::Client images("127.0.0.1", emulator.port(QStringLiteral("image")));
        std::vector<std::string> paths;
        for (const auto *picture : {&large, &small}) {
            const auto stored = images.Post("/images/", *picture, "jpg");
            paths.push_back(stored ? "/images/" + jsonOf(stored->body)["info"].toObject()["md5"].toString().toStdString()
                                   : std::string());
        }
        return {paths[0], paths[1]};
    }
    EmulatorClient school(emulator, QStringLiteral("main"), "/OrbitCampus");
    if (school.login("13800000001", "123456", "DEVICE-A").status() != 1)
        return {};
    httplib::Client main("127.0.0.1", emulator.port(QStringLiteral("main")));
    const auto stored = main.Post("/OrbitCampus/file_uploadImage.action", {{"Cookie", school.cookie()}},
                                  httplib::MultipartFormDataItems{{"imageFileName", "image.jpg", "", ""},
                                                                  {"image", large, "image.jpg", "image/jpeg"}});
    if (!stored)
        return {};
    const auto reply = jsonOf(stored->body);
    return {"/OrbitCampus/" + reply.value("fileName").toString().toStdString(),
            "/OrbitCampus/" + reply.value("thumbnailFileName").toString().toStdString()};
}

} // namespace

// Readers that take their answers slowly (above the minimum rate) hold as
// many workers as the server has: the slowest makes room for a normal
// request, which is answered (in rounds, the median) within a second and
// within 10x the time an idle twin of the server takes.
TEST_F(EmulatorServersTest, SlowReadersNeverHoldEveryWorker)
{
    EmulatorProcess twin;
    QString error;
    ASSERT_TRUE(twin.start(&error)) << error.toStdString();
    const struct
    {
        const char *server;
        int addresses;
        int segment; // 0: loopback's own
    } cases[] = {{"files", 3, 0}, {"image", 2, 536}, {"main", 2, 536}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.server);
        const auto [large, small] = largeAndSmall(m_emulator, c.server);
        const auto [twinLarge, twinSmall] = largeAndSmall(twin, c.server);
        ASSERT_FALSE(large.empty() || small.empty() || twinSmall.empty());
        const int port = m_emulator.port(QString::fromLatin1(c.server));
        const int twinPort = twin.port(QString::fromLatin1(c.server));
        std::vector<std::string> addresses;
        for (int i = 0; i < c.addresses; ++i)
            addresses.push_back("127.0.0." + std::to_string(40 + i));
        SlowReaders readers(port, addresses, 256, large, c.segment);
        ASSERT_EQ(readers.count(), size_t(256 * c.addresses));
        std::vector<double> idle;
        std::vector<double> crowded;
        for (int round = 0; round < 5; ++round) {
            idle.push_back(timedRequest(twinPort, "GET " + twinSmall));
            crowded.push_back(timedRequest(port, "GET " + small));
        }
        std::printf("%s with %zu slow readers: a normal request %.1f ms (median), its idle twin %.1f ms, %.1fx\n",
                    c.server, readers.count(), median(crowded) * 1000, median(idle) * 1000,
                    median(crowded) / median(idle));
        for (const double took : crowded)
            EXPECT_GE(took, 0) << "not answered within 3 s";
        EXPECT_LT(median(crowded), 1.0);
        EXPECT_LT(median(crowded), 10 * median(idle));
    }
}

// A reader that stops taking its answer is cut off once it falls behind
// the minimum rate, even with workers to spare.
TEST_F(EmulatorServersTest, StalledReaderIsCutOff)
{
    const int fd = connectFrom(m_emulator.port(QStringLiteral("files")), "127.0.0.45", 4096);
    ASSERT_GE(fd, 0);
    const std::string request = "GET /media/live-1.mp4 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
    const auto started = std::chrono::steady_clock::now();
    // The head and a first piece, then nothing taken until the server gives up.
    char piece[4096];
    ASSERT_GT(::recv(fd, piece, sizeof piece, 0), 0);
    pollfd closed{fd, POLLRDHUP, 0};
    const int ready = ::poll(&closed, 1, 30000);
    const auto took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ::close(fd);
    std::printf("a stalled reader was cut off after %.1f s\n", took);
    EXPECT_EQ(ready, 1);
    EXPECT_LT(took, 15.0);
}

// The same through the server: bodies trickling at 1.5 KiB/s hold every
// worker, and 200 clients arriving at once with whole requests are all
// answered.
TEST_F(EmulatorServersTest, NewClientsAreAnsweredUnderABodyFlood)
{
    const int port = m_emulator.port(QStringLiteral("main"));
    std::vector<int> bodies;
    for (int a = 0; a < 4; ++a) {
        const auto fds = stalledRequests(port, "127.0.0." + std::to_string(50 + a), 128, kBodyBegun);
        ASSERT_EQ(fds.size(), 128u);
        bodies.insert(bodies.end(), fds.begin(), fds.end());
    }
    BodyTrickle trickle(bodies);
    std::vector<int> fresh;
    for (int i = 0; i < 200; ++i) {
        const int fd = connectFrom(port, "127.0.0.55");
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::send(fd, kWholeInfoRequest.data(), kWholeInfoRequest.size(), MSG_NOSIGNAL),
                  ssize_t(kWholeInfoRequest.size()));
        fresh.push_back(fd);
    }
    int answered = 0;
    for (const int fd : fresh) {
        answered += readAnswer(fd).find("\"status\":-500") != std::string::npos;
        ::close(fd);
    }
    trickle.stop();
    for (const int fd : bodies)
        ::close(fd);
    EXPECT_EQ(answered, 200);
}

TEST_F(EmulatorServersTest, SchoolServerPhotoUploadIsServedFromTheMainBase)
{
    EmulatorClient school(m_emulator, QStringLiteral("main"), "/OrbitCampus");
    ASSERT_EQ(school.login("13800000001", "123456", "DEVICE-A").status(), 1);
    auto main = client("main");
    const httplib::MultipartFormDataItems items = {
        {"imageFileName", "image.jpg", "", ""},
        {"image", jpegPicture(1024, 768), "image.jpg", "image/jpeg"},
    };
    const auto result = main.Post("/OrbitCampus/file_uploadImage.action", {{"Cookie", school.cookie()}}, items);
    ASSERT_TRUE(result);
    const auto reply = jsonOf(result->body);
    ASSERT_EQ(reply.value("status").toInt(), 1) << result->body;
    const auto fileName = reply.value("fileName").toString().toStdString();
    const auto thumbnailName = reply.value("thumbnailFileName").toString().toStdString();

    const auto full = main.Get(("/OrbitCampus/" + fileName).c_str());
    ASSERT_TRUE(full);
    EXPECT_EQ(QImage::fromData(QByteArray::fromStdString(full->body)).size(), QSize(1024, 768));
    const auto thumbnail = main.Get(("/OrbitCampus/" + thumbnailName).c_str());
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(QImage::fromData(QByteArray::fromStdString(thumbnail->body)).size(), QSize(200, 150));

    // Without a session the upload is refused like any other call.
    const auto anonymous = main.Post("/OrbitCampus/file_uploadImage.action", items);
    ASSERT_TRUE(anonymous);
    EXPECT_EQ(jsonOf(anonymous->body).value("status").toInt(), -500);
}

TEST_F(EmulatorServersTest, StoreLookupAndUpgradeCheck)
{
    auto store = client("store");
    const auto found = store.Get("/lookup?bundleId=Morvelacast.TlvnSchoolTeacher");
    ASSERT_TRUE(found);
    const auto results = jsonOf(found->body).value("results").toArray();
    ASSERT_EQ(results.size(), 1);
    const auto app = results.first().toObject();
    EXPECT_EQ(app.value("version").toString(), "3.0.2");
    EXPECT_TRUE(app.value("trackViewUrl").toString().startsWith("https://"));
    EXPECT_FALSE(app.value("releaseNotes").toString().isEmpty());
    const auto unknown = store.Post("/lookup?bundleId=com.example.none", "", "application/x-www-form-urlencoded");
    ASSERT_TRUE(unknown);
    EXPECT_TRUE(jsonOf(unknown->body).value("results").toArray().isEmpty());

    EmulatorClient school(m_emulator, QStringLiteral("main"), "/OrbitCampus");
    EXPECT_EQ(school.post("appUpgrade_upgradeByFlag.action", {{"flag", "IOS"}}).json.value("versionName"), "3.0.2");
    EXPECT_EQ(school.post("appUpgrade_upgradeByFlag.action", {{"flag", "WINDOWS"}}).status(), -110);
}

// Reads one push stream on its own thread and hands its lines over.
class PushListener
{
public:
    PushListener(int port, const std::string &query)
        : m_client("127.0.0.1", port)
    {
        m_client.set_read_timeout(30, 0);
        m_thread = std::thread([this, query] {
            m_client.Get(("/push/connect?" + query).c_str(), [this](const char *data, size_t length) {
                std::lock_guard lock(m_mutex);
                m_buffer.append(data, length);
                m_changed.notify_all();
                return true;
            });
        });
    }
    ~PushListener()
    {
        m_client.stop(); // closes the stream under the reading thread
        m_thread.join();
    }

    // The next non-empty line, or "" after the timeout.
    std::string nextLine(int timeoutMs = 5000)
    {
        std::unique_lock lock(m_mutex);
        std::string line;
        m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            for (;;) {
                const auto end = m_buffer.find('\n');
                if (end == std::string::npos)
                    return false;
                line = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 1);
                if (!line.empty())
                    return true;
            }
        });
        return line;
    }

private:
    httplib::Client m_client;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_buffer;
    std::thread m_thread;
};

namespace {

// Registers `token` for `alias` and `tags` with the session `cookie` carries
// ("" for none); returns the HTTP status.
int registerPush(httplib::Client &push, const std::string &cookie, const std::string &token,
                 const std::string &alias, const std::string &tags)
{
    httplib::Headers headers;
    if (!cookie.empty())
        headers.emplace("Cookie", cookie);
    const auto result =
        push.Post(("/push/register?token=" + token + "&alias=" + alias + "&tags=" + tags).c_str(), headers, "", "text/plain");
    return result ? result->status : 0;
}

// The status a connect answers when it is refused at once; 200 when the stream opens.
int connectStatus(httplib::Client &push, const std::string &query)
{
    int status = 0;
    push.set_read_timeout(1, 0);
    (void)push.Get(
        ("/push/connect?" + query).c_str(),
        [&](const httplib::Response &response) {
            status = response.status;
            return false; // the headers tell; an open stream is left at once
        },
        [](const char *, size_t) { return true; });
    return status;
}

} // namespace

TEST_F(EmulatorServersTest, PushReachesTheAliasAndTagsOnly)
{
    const int port = m_emulator.port(QStringLiteral("push"));
    EmulatorClient teacherSession(m_emulator, QStringLiteral("main"), "/OrbitCampus");
    ASSERT_EQ(teacherSession.login("13800000001", "123456", "DEVICE-A").status(), 1); // user 2
    EmulatorClient otherSession(m_emulator, QStringLiteral("main"), "/OrbitCampus");
    ASSERT_EQ(otherSession.login("13800000002", "123456", "DEVICE-B").status(), 1); // user 3
    auto push = client("push");
    ASSERT_EQ(registerPush(push, teacherSession.cookie(), "tok-teacher", "user2", "school1,class1"), 200);
    ASSERT_EQ(registerPush(push, otherSession.cookie(), "tok-other", "user3", "school1,class2"), 200);
    PushListener teacher(port, "token=tok-teacher&alias=user2&tags=school1,class1");
    PushListener other(port, "token=tok-other&alias=user3&tags=school1,class2");
    ASSERT_TRUE(jsonOf(teacher.nextLine()).value("registered").toBool());
    ASSERT_TRUE(jsonOf(other.nextLine()).value("registered").toBool());

    auto admin = client("push");
    const auto sent = admin.Post("/push/send",
                                 R"({"alias":"user2","payload":{"aps":{"alert":"园长发布了校务通知"},"type":"11",)"
                                 R"("noticeId":"42","noticeTitle":"校务通知"}})",
                                 "application/json");
    ASSERT_TRUE(sent);
    EXPECT_EQ(jsonOf(sent->body).value("delivered").toInt(), 1);
    const auto payload = jsonOf(teacher.nextLine());
    EXPECT_EQ(payload.value("aps").toObject().value("alert").toString(), QStringLiteral("园长发布了校务通知"));
    EXPECT_EQ(payload.value("noticeId").toString(), "42");

    const auto toClass = admin.Post("/push/send", R"({"tag":"class2","payload":{"content":"7"}})", "application/json");
    ASSERT_TRUE(toClass);
    EXPECT_EQ(jsonOf(toClass->body).value("delivered").toInt(), 1);
    EXPECT_EQ(jsonOf(other.nextLine()).value("content").toString(), "7");
    EXPECT_EQ(teacher.nextLine(300), "");

    // New tags after sign-in reach the open stream.
    ASSERT_EQ(registerPush(push, teacherSession.cookie(), "tok-teacher", "user2", "school1"), 200);
    ASSERT_TRUE(jsonOf(teacher.nextLine()).value("registered").toBool());
    const auto dropped = admin.Post("/push/send", R"({"tag":"class1","payload":{"content":"1"}})", "application/json");
    ASSERT_TRUE(dropped);
    EXPECT_EQ(jsonOf(dropped->body).value("delivered").toInt(), 0);
    const auto again = admin.Post("/push/send", R"({"tag":"school1","payload":{"content":"1"}})", "application/json");
    ASSERT_TRUE(again);
    EXPECT_EQ(jsonOf(again->body).value("delivered").toInt(), 2);
    EXPECT_EQ(jsonOf(teacher.nextLine()).value("content").toString(), "1");

    // Signing out on the server ends the alias pushes of the open stream too.
    EXPECT_EQ(otherSession.post("user_logout.action").status(), 1);
    const auto afterLogout = admin.Post("/push/send", R"({"alias":"user3","payload":{"content":"1"}})", "application/json");
    ASSERT_TRUE(afterLogout);
    EXPECT_EQ(jsonOf(afterLogout->body).value("delivered").toInt(), 0);
}

// A stream that names an alias or tags must come from the device whose token
// the user's own signed-in session registered.
TEST_F(EmulatorServersTest, PushStreamRefusesWhoeverCannotProveTheAlias)
{
    EmulatorClient teacher(m_emulator, QStringLiteral("main"), "/OrbitCampus");
    ASSERT_EQ(teacher.login("13800000001", "123456", "DEVICE-A").status(), 1); // user 2
    EmulatorClient stranger(m_emulator, QStringLiteral("main"), "/OrbitCampus");
    ASSERT_EQ(stranger.login("13800000002", "123456", "DEVICE-B").status(), 1); // user 3
    EmulatorClient leaving(m_emulator, QStringLiteral("main"), "/OrbitCampus");
    ASSERT_EQ(leaving.login("13800000003", "123456", "DEVICE-C").status(), 1); // user 4
    auto push = client("push");

    // Registration: only the session's own user, with a live session.
    EXPECT_EQ(registerPush(push, teacher.cookie(), "tok-teacher", "user2", "school1,class1"), 200);
    EXPECT_EQ(registerPush(push, stranger.cookie(), "tok-stranger", "user2", ""), 403);
    EXPECT_EQ(registerPush(push, "", "tok-nobody", "user2", ""), 403);
    EXPECT_EQ(registerPush(push, "JSESSIONID=0123456789abcdef0123456789abcdef", "tok-forged", "user2", ""), 403);
    EXPECT_EQ(registerPush(push, stranger.cookie(), "tok-stranger", "", "class2"), 200);
    EXPECT_EQ(registerPush(push, leaving.cookie(), "tok-leaving", "user4", ""), 200);
    EXPECT_EQ(leaving.post("user_logout.action").status(), 1);

    const struct
    {
        const char *name;
        std::string query;
        int status;
    } cases[] = {
        {"the teacher's own token", "token=tok-teacher&alias=user2&tags=school1,class1", 200},
        {"fewer tags than registered", "token=tok-teacher&alias=user2&tags=class1", 200},
        {"a token registered without alias", "token=tok-stranger&alias=&tags=class2", 200},
        {"a bare token nobody registered", "token=tok-anything&alias=&tags=", 403},
        {"someone else's alias", "token=tok-stranger&alias=user2&tags=", 403},
        {"tags the token was not registered with", "token=tok-stranger&alias=&tags=class2,school1", 403},
        {"no token", "token=&alias=user2&tags=", 400},
        {"a forged token", "token=tok-forged&alias=user2&tags=", 403},
        {"a token never registered", "token=0123456789abcdef&alias=user2&tags=school1", 403},
        {"the token of a signed-out session", "token=tok-leaving&alias=user4&tags=", 403},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto connection = client("push");
        EXPECT_EQ(connectStatus(connection, c.query), c.status);
    }

    // Only the session that registered a token sets its badge or takes it back.
    const auto badge = [&](const std::string &cookie) {
        httplib::Headers headers;
        if (!cookie.empty())
            headers.emplace("Cookie", cookie);
        const auto result = push.Post("/push/badge?token=tok-teacher&badge=3", headers, "", "text/plain");
        return result ? result->status : 0;
    };
    EXPECT_EQ(badge(""), 403);
    EXPECT_EQ(badge(stranger.cookie()), 403);
    EXPECT_EQ(badge(teacher.cookie()), 200);
    EXPECT_EQ(registerPush(push, "", "tok-teacher", "", ""), 403);
    EXPECT_EQ(registerPush(push, stranger.cookie(), "tok-teacher", "", ""), 403);
    auto kept = client("push");
    EXPECT_EQ(connectStatus(kept, "token=tok-teacher&alias=user2&tags="), 200);
    // Once the teacher has signed out, the token is free to be taken back.
    EXPECT_EQ(teacher.post("user_logout.action").status(), 1);
    EXPECT_EQ(registerPush(push, "", "tok-teacher", "", ""), 200);
    auto connection = client("push");
    EXPECT_EQ(connectStatus(connection, "token=tok-teacher&alias=user2&tags="), 403);
}

// A user registers only the tags of the user's own school and classes.
TEST_F(EmulatorServersTest, PushTagsAreTheUsersOwn)
{
    auto push = client("push");
    const struct
    {
        const char *name;
        std::string phone;
        std::string tags;
        int status;
    } cases[] = {
        {"the director: the school and every class", "13800000000", "school1,class1,class2,class3", 200},
        {"a teacher: the school and the class taught", "13800000002", "school1,class2", 200},
        {"a teacher taking another class", "13800000002", "class1", 403},
        {"a teacher taking another school", "13800000002", "school2", 403},
        {"a teacher without a class", "13800000004", "school1", 200},
        {"a teacher without a class taking one", "13800000004", "class3", 403},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EmulatorClient user(m_emulator, QStringLiteral("main"), "/OrbitCampus");
        const auto login = user.login(c.phone, "123456", "DEVICE-" + c.phone);
        ASSERT_EQ(login.status(), 1);
        const auto userId = std::to_string(login.json.value("userId").toInt());
        EXPECT_EQ(registerPush(push, user.cookie(), "tok-" + c.phone, "user" + userId, c.tags), c.status);
    }
}

// One user's tokens and streams are that user's own share: filling them
// leaves every other user's device alone.
TEST_F(EmulatorServersTest, PushLimitsArePerUser)
{
    const int port = m_emulator.port(QStringLiteral("push"));
    EmulatorClient flooder(m_emulator, QStringLiteral("main"), "/OrbitCampus");
    ASSERT_EQ(flooder.login("13800000001", "123456", "DEVICE-A").status(), 1); // user 2
    EmulatorClient teacher(m_emulator, QStringLiteral("main"), "/OrbitCampus");
    ASSERT_EQ(teacher.login("13800000002", "123456", "DEVICE-B").status(), 1); // user 3
    auto push = client("push");

    // Tokens: the newest ones of the user stay bound, the oldest go.
    constexpr int kTokens = 200;
    for (int i = 0; i < kTokens; ++i)
        ASSERT_EQ(registerPush(push, flooder.cookie(), "tok-flood-" + std::to_string(i), "user2", "class1"), 200) << i;
    auto probe = client("push");
    EXPECT_EQ(connectStatus(probe, "token=tok-flood-0&alias=user2&tags="), 403);
    ASSERT_EQ(registerPush(push, teacher.cookie(), "tok-teacher", "user3", "school1,class2"), 200);

    // Streams: the user's streams fill up; those of the newest tokens keep
    // counting when their tokens are pushed out by newer ones.
    std::vector<std::unique_ptr<PushListener>> streams;
    int refused = 0;
    for (int i = kTokens - 1; i >= 0 && refused == 0; --i) {
        const auto token = "tok-flood-" + std::to_string(i);
        if (i < kTokens - 16) {
            ASSERT_EQ(registerPush(push, flooder.cookie(), token, "user2", ""), 200);
        }
        auto connection = client("push");
        const int status = connectStatus(connection, "token=" + token + "&alias=user2&tags=");
        if (status == 429) {
            ++refused;
            break;
        }
        ASSERT_EQ(status, 200) << token;
        streams.push_back(std::make_unique<PushListener>(port, "token=" + token + "&alias=user2&tags="));
        ASSERT_TRUE(jsonOf(streams.back()->nextLine()).value("registered").toBool()) << token;
    }
    EXPECT_EQ(refused, 1) << "one user opened " << streams.size() << " streams";
    PushListener own(port, "token=tok-teacher&alias=user3&tags=school1,class2");
    EXPECT_TRUE(jsonOf(own.nextLine()).value("registered").toBool());
}

// Pushes follow the sign-in. A silent re-login carries a phone's pushes on
// to its renewed session with no new registration; a phone whose session
// idled out keeps them while its device is still signed in, and loses them
// once she signs in on another phone.
TEST_F(EmulatorServersTest, PushesFollowTheSignInNotALapsedSession)
{
    EmulatorClient phone(m_emulator, QStringLiteral("main"), "/OrbitCampus");
    ASSERT_EQ(phone.login("13800000001", "123456", "DEVICE-A").status(), 1); // user 2
    auto push = client("push");
    ASSERT_EQ(registerPush(push, phone.cookie(), "tok-a", "user2", "class1"), 200);
    PushListener stream(m_emulator.port(QStringLiteral("push")), "token=tok-a&alias=user2&tags=class1");
    ASSERT_TRUE(jsonOf(stream.nextLine()).value("registered").toBool());
    auto admin = client("push");
    const auto delivered = [&admin](const std::string &key, const std::string &target, const std::string &content) {
        const auto sent = admin.Post("/push/send",
                                     "{\"" + key + "\":\"" + target + "\",\"payload\":{\"content\":\"" + content + "\"}}",
                                     "application/json");
        return sent ? jsonOf(sent->body).value("delivered").toInt(-1) : -1;
    };

    // The server answered -500 and the phone signed in again behind the
    // scenes, from the session it had: nothing registered since.
    ASSERT_EQ(phone.login("13800000001", "123456", {}).status(), 1);
    EXPECT_EQ(delivered("alias", "user2", "1"), 1);
    EXPECT_EQ(jsonOf(stream.nextLine()).value("content").toString(), "1");

    ASSERT_EQ(emulatoradmin::post(m_emulator, "/admin/session/expire?base=main&phone=13800000001"), 200);
    EXPECT_EQ(delivered("tag", "class1", "2"), 1);
    EXPECT_EQ(jsonOf(stream.nextLine()).value("content").toString(), "2");

    {
        Database db;
        std::string error;
        ASSERT_TRUE(db.open(m_emulator.dbPath().toStdString(), &error)) << error;
        ASSERT_EQ(db.run("INSERT INTO devices(user_id, identify_code) VALUES(2, 'DEVICE-B')"), 1);
    }
    EmulatorClient otherPhone(m_emulator, QStringLiteral("main"), "/OrbitCampus");
    ASSERT_EQ(otherPhone.login("13800000001", "123456", "DEVICE-B").status(), 1);
    EXPECT_EQ(delivered("alias", "user2", "3"), 0);
    EXPECT_EQ(delivered("tag", "class1", "3"), 0);
    EXPECT_EQ(stream.nextLine(300), "");
}

TEST_F(EmulatorServersTest, CardBindingRules)
{
    EmulatorClient teacher(m_emulator, QStringLiteral("main"), "/OrbitCampus");
    ASSERT_EQ(teacher.login("13800000001", "123456", "DEVICE-A").status(), 1);
    const auto before = teacher.post("card_isBindingByUserId.action");
    EXPECT_EQ(before.status(), 1);
    EXPECT_FALSE(before.json.value("flag").toBool(true));
    EXPECT_EQ(teacher.post("card_unbindingTeacher.action").status(), -159);

    const struct
    {
        const char *name;
        std::string card;
        int status;
    } cases[] = {
        {"no such card", "9999999999", -155},
        {"a colleague's card", "0012345602", -154},
        {"a parent's card", "0012345611", -153},
        {"a free card", "0012345630", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(teacher.post("card_bindingTeacher.action", {{"cardSignature", c.card}}).status(), c.status);
    }
    const auto after = teacher.post("card_isBindingByUserId.action");
    EXPECT_TRUE(after.json.value("flag").toBool());
    EXPECT_EQ(after.json.value("cardNo").toString(), "0012345630");
    EXPECT_EQ(teacher.post("card_unbindingTeacher.action").status(), 1);
    EXPECT_FALSE(teacher.post("card_isBindingByUserId.action").json.value("flag").toBool(true));
}

// Each class names its own teacher, not the caller; a teacher without a class
// is told so (-121) instead of getting an empty list.
TEST_F(EmulatorServersTest, ClassListNamesEachClassTeacher)
{
    const auto classesOf = [&](const std::string &phone) {
        EmulatorClient client(m_emulator, QStringLiteral("main"), "/OrbitCampus");
        EXPECT_EQ(client.login(phone, "123456", "DEVICE-A").status(), 1);
        return client.post("teacher_findClassByUserId.action");
    };
    const auto teachersById = [](const EmulatorClient::Reply &reply) {
        std::map<int, int> teachers;
        for (const auto &item : reply.json.value("classes").toArray())
            teachers[item.toObject().value("classId").toInt()] = item.toObject().value("teacherId").toInt();
        return teachers;
    };
    const auto director = classesOf("13800000000"); // user 1
    ASSERT_EQ(director.status(), 1);
    EXPECT_EQ(teachersById(director), (std::map<int, int>{{1, 2}, {2, 3}, {3, 4}}));
    const auto colleague = classesOf("13800000003"); // user 4, who also teaches in class 2
    ASSERT_EQ(colleague.status(), 1);
    EXPECT_EQ(teachersById(colleague), (std::map<int, int>{{2, 3}, {3, 4}}));
    const auto newcomer = classesOf("13800000004"); // user 5, no class yet
    EXPECT_EQ(newcomer.status(), -121);
    EXPECT_TRUE(newcomer.json.value("classes").toArray().isEmpty());
}

} // namespace

namespace {

// Takes the descriptors the system allows this process: the tests below
// hold thousands of sockets at once.
void raiseOwnDescriptorLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// Waits until each of `fds` has sent `wanted` (or closed), up to a deadline;
// how many sent it.
int waitForEach(const std::vector<int> &fds, const std::string &wanted, int deadlineMs)
{
    std::vector<std::string> got(fds.size());
    std::vector<bool> done(fds.size(), false);
    int found = 0;
    size_t left = fds.size();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs);
    while (left > 0 && std::chrono::steady_clock::now() < deadline) {
        std::vector<pollfd> waiting;
        std::vector<size_t> index;
        for (size_t i = 0; i < fds.size(); ++i) {
            if (!done[i]) {
                waiting.push_back({fds[i], POLLIN, 0});
                index.push_back(i);
            }
        }
        if (::poll(waiting.data(), waiting.size(), 200) <= 0)
            continue;
        for (size_t k = 0; k < waiting.size(); ++k) {
            if (waiting[k].revents == 0)
                continue;
            const size_t i = index[k];
            char buffer[4096];
            const auto n = ::recv(fds[i], buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0)
                got[i].append(buffer, size_t(n));
            const bool seen = got[i].find(wanted) != std::string::npos;
            if (seen || n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
                done[i] = true;
                --left;
                found += seen ? 1 : 0;
            }
        }
    }
    return found;
}

} // namespace

// Open push streams hold no worker: with 4,000 of them open (250 users with
// 16 devices each, from 16 addresses), another teacher's register and a push
// to her arrive within 100 ms.
TEST_F(EmulatorServersTest, PushStreamsHoldNoWorker)
{
    raiseOwnDescriptorLimit();
    constexpr int kUsers = 250;
    constexpr int kDevices = 16;
    std::vector<std::pair<std::string, std::int64_t>> users; // phone, id
    {
        Database db;
        std::string error;
        ASSERT_TRUE(db.open(m_emulator.dbPath().toStdString(), &error)) << error;
        const auto hash = crypto::passwordHash("salt", md5Hex("123456"));
        for (int i = 0; i < kUsers; ++i) {
            const auto phone = "1660" + std::to_string(1000000 + i);
            const auto id = db.insert("INSERT INTO users(phone, pw_salt, pw_hash, role, nick, school_id) "
                                      "VALUES(?, 'salt', ?, 3, ?, 1)",
                                      {phone, hash, "director" + std::to_string(i)});
            ASSERT_GT(id, 0);
            users.emplace_back(phone, id);
        }
    }
    const int port = m_emulator.port(QStringLiteral("push"));
    auto push = client("push");
    push.set_keep_alive(true);
    std::vector<int> streams;
    for (int u = 0; u < kUsers; ++u) {
        EmulatorClient session(m_emulator, QStringLiteral("main"), "/OrbitCampus");
        ASSERT_EQ(session.login(users[u].first, "123456", "DEVICE-" + std::to_string(u)).status(), 1) << u;
        const auto alias = "user" + std::to_string(users[u].second);
        for (int d = 0; d < kDevices; ++d) {
            const auto token = "tok-" + std::to_string(u) + "-" + std::to_string(d);
            ASSERT_EQ(registerPush(push, session.cookie(), token, alias, ""), 200);
            const int fd = connectFrom(port, "127.0.4." + std::to_string(1 + (u * kDevices + d) % 16));
            ASSERT_GE(fd, 0);
            const std::string request = "GET /push/connect?token=" + token + "&alias=" + alias
                + "&tags= HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
            ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
            streams.push_back(fd);
        }
    }
    EXPECT_EQ(waitForEach(streams, "\"registered\":true", 120000), kUsers * kDevices) << "every stream is open";

    EmulatorClient teacher(m_emulator, QStringLiteral("main"), "/OrbitCampus");
    ASSERT_EQ(teacher.login("13800000001", "123456", "DEVICE-A").status(), 1);
    auto fresh = client("push");
    auto clock = std::chrono::steady_clock::now();
    ASSERT_EQ(registerPush(fresh, teacher.cookie(), "tok-teacher", "user2", "school1"), 200);
    const auto registerMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - clock).count();
    PushListener own(port, "token=tok-teacher&alias=user2&tags=school1");
    ASSERT_TRUE(jsonOf(own.nextLine()).value("registered").toBool());
    clock = std::chrono::steady_clock::now();
    const auto sent = fresh.Post("/push/send", R"({"alias":"user2","payload":{"content":"7"}})", "application/json");
    ASSERT_TRUE(sent);
    EXPECT_EQ(jsonOf(sent->body).value("delivered").toInt(), 1) << sent->body;
    EXPECT_EQ(jsonOf(own.nextLine()).value("content").toString(), QStringLiteral("7"));
    const auto pushMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - clock).count();
    std::printf("beside %zu open push streams: a register %.1f ms, a push delivered %.1f ms\n", streams.size(),
                registerMs, pushMs);
    EXPECT_LT(registerMs, 100);
    EXPECT_LT(pushMs, 100);
    for (const int fd : streams)
        ::close(fd);
}

// Heads that trickle in (2 addresses x 256 connections, a byte every 0.8 s:
// never silent long, 640 B/s in all) hold nothing a normal request needs: on
// the school, push and file servers it is answered (in 15 rounds taking
// turns with an idle twin, the median) within 10x the time the twin takes;
// and each trickling head is cut off at its deadline, however it trickles.
TEST_F(EmulatorServersTest, TrickledHeadsAreCutOffAtTheirDeadline)
{
    raiseOwnDescriptorLimit();
    EmulatorProcess twin;
    QString error;
    ASSERT_TRUE(twin.start(&error)) << error.toStdString();
    const struct
    {
        const char *server;
        std::string requestLine;
    } cases[] = {
        {"main", "GET /OrbitCampus/upload/head/u2.jpg"},
        {"push", "POST /push/register?token=none&alias=&tags="},
        {"files", "GET /media/clip.jpg"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.server);
        const int port = m_emulator.port(QString::fromLatin1(c.server));
        const int twinPort = twin.port(QString::fromLatin1(c.server));
        const std::string head = c.requestLine + " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Pad: " + std::string(200, 'p');
        std::vector<int> trickling;
        for (int a = 0; a < 2; ++a) {
            for (int i = 0; i < 256; ++i) {
                const int fd = connectFrom(port, "127.0.5." + std::to_string(1 + a));
                ASSERT_GE(fd, 0);
                trickling.push_back(fd);
            }
        }
        const auto started = std::chrono::steady_clock::now();
        std::atomic<bool> stop = false;
        std::atomic<int> cut = 0;
        std::atomic<double> lastCutSeconds = 0;
        std::thread trickle([&] {
            std::vector<bool> open(trickling.size(), true);
            std::mutex mutex;
            std::condition_variable never;
            std::unique_lock lock(mutex);
            for (size_t at = 0; !never.wait_for(lock, std::chrono::milliseconds(800), [&] { return stop.load(); });
                 ++at) {
                for (size_t i = 0; i < trickling.size(); ++i) {
                    if (!open[i])
                        continue;
                    char byte = 0;
                    const bool closed = ::recv(trickling[i], &byte, 1, MSG_DONTWAIT) == 0
                        || ::send(trickling[i], head.data() + at % head.size(), 1, MSG_NOSIGNAL | MSG_DONTWAIT) != 1;
                    if (closed) {
                        open[i] = false;
                        ++cut;
                        lastCutSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
                    }
                }
            }
        });
        std::vector<double> idle;
        std::vector<double> crowded;
        for (int round = 0; round < 15; ++round) {
            idle.push_back(timedRequest(twinPort, c.requestLine));
            crowded.push_back(timedRequest(port, c.requestLine));
        }
        // Every trickling head is cut off, at its deadline and not long after.
        const auto deadline = started + std::chrono::seconds(25);
        while (cut < int(trickling.size()) && std::chrono::steady_clock::now() < deadline) {
            std::mutex mutex;
            std::condition_variable never;
            std::unique_lock lock(mutex);
            never.wait_for(lock, std::chrono::milliseconds(200));
        }
        stop = true;
        trickle.join();
        for (const int fd : trickling)
            ::close(fd);
        std::printf("%s beside %zu trickling heads: a normal request %.1f ms (median), its idle twin %.1f ms, %.1fx; "
                    "%d heads cut off, the last after %.1f s\n",
                    c.server, trickling.size(), median(crowded) * 1000, median(idle) * 1000,
                    median(crowded) / median(idle), cut.load(), lastCutSeconds.load());
        for (const double took : crowded)
            EXPECT_GE(took, 0) << "not answered within 3 s";
        EXPECT_LT(median(crowded), 10 * median(idle));
        EXPECT_EQ(cut, int(trickling.size()));
        EXPECT_LT(lastCutSeconds, 20.0);
    }
}

// The emulator takes every descriptor the system allows at start, and when
// it still comes near running out, a request is told to come back (503 with
// Retry-After), never answered "internal error"; once descriptors are given
// back it is served again.
TEST_F(EmulatorServersTest, RunningOutOfDescriptorsIsABusyServer)
{
    const auto pid = m_emulator.processId();
    rlimit limit{};
    ASSERT_EQ(::prlimit(pid_t(pid), RLIMIT_NOFILE, nullptr, &limit), 0);
    EXPECT_EQ(limit.rlim_cur, limit.rlim_max) << "the soft limit is raised to the hard limit";

    const int store = m_emulator.port(QStringLiteral("store"));
    const std::string lookup = "GET /lookup?bundleId=Morvelacast.TlvnSchoolTeacher";
    ASSERT_GE(timedRequest(store, lookup), 0);
    // A limit just above what it holds now: a few more connections bring it
    // within its reserve.
    const int before = descriptorsOf(pid);
    const int socketsBefore = descriptorsOf(pid, true);
    rlimit lowered{rlim_t(before + 150), rlim_t(before + 150)};
    ASSERT_EQ(::prlimit(pid_t(pid), RLIMIT_NOFILE, &lowered, nullptr), 0);
    std::vector<int> idle;
    for (int i = 0; i < 40; ++i) {
        const int fd = connectFrom(store, "127.0.0.60");
        ASSERT_GE(fd, 0);
        idle.push_back(fd);
    }
    // Judged only once the server has taken every one of them: a busy
    // machine can leave some waiting in the listening queue for a while.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (descriptorsOf(pid, true) < socketsBefore + 40 && std::chrono::steady_clock::now() < deadline) {
        std::mutex mutex;
        std::condition_variable never;
        std::unique_lock lock(mutex);
        never.wait_for(lock, std::chrono::milliseconds(20));
    }
    ASSERT_GE(descriptorsOf(pid, true), socketsBefore + 40) << "the server took the idle connections";
    const struct
    {
        const char *server;
        std::string requestLine;
    } cases[] = {
        {"store", lookup},
        {"files", "GET /media/clip.jpg"},
        {"main", "GET /OrbitCampus/upload/head/u2.jpg"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.server);
        const int fd = connectFrom(m_emulator.port(QString::fromLatin1(c.server)), "127.0.0.61");
        ASSERT_GE(fd, 0);
        const auto answer = exchangeOnce(fd, c.requestLine + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        ::close(fd);
        EXPECT_EQ(answer.rfind("HTTP/1.1 503", 0), 0u) << answer.substr(0, 200);
        EXPECT_NE(answer.find("Retry-After: 2\r\n"), std::string::npos) << answer.substr(0, 200);
    }
    for (const int fd : idle)
        ::close(fd);
    const auto settled = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    double served = -1;
    while ((served = timedRequest(store, lookup)) < 0 && std::chrono::steady_clock::now() < settled) {
    }
    EXPECT_GE(served, 0) << "served again once the descriptors are back";
}

// Answers are sent as their readers take them, never built whole: 50 slow
// readers of a stored 48 MiB video raise the server's memory by far less
// than one copy of it each.
TEST_F(EmulatorServersTest, SlowReadersOfALargeVideoCostLittleMemory)
{
    std::string video(48u << 20, '\0');
    for (size_t i = 0; i < video.size(); ++i)
        video[i] = char(i * 131 % 251);
    const auto ts = nowText();
    const auto stored = uploadVideo(video, ts, md5Hex(kUploadPath + kVideoSalt + ts));
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->status, 200) << stored->body;
    video.clear();
    video.shrink_to_fit();
    const auto fileName = jsonOf(stored->body).value("fileName").toString().toStdString();
    const auto when = nowText();
    const auto target = "/group1/" + fileName + "?token=" + md5Hex(fileName + kVideoSalt + when) + "&ts=" + when;
    const auto pid = m_emulator.processId();
    const auto before = residentMiB(pid);
    SlowReaders readers(m_emulator.port(QStringLiteral("files")), {"127.0.0.70", "127.0.0.71"}, 25, target, 0);
    ASSERT_EQ(readers.count(), 50u);
    const auto during = residentMiB(pid);
    std::printf("50 slow readers of a 48 MiB video: the server's memory %.0f -> %.0f MiB\n", before, during);
    EXPECT_LT(during - before, 100.0);
}

// A body that keeps the minimum rate (1 KiB/s on average after its first 5
// seconds) arrives whole however long it takes, beside a crowd of slow heads
// from elsewhere; one that falls behind it is cut off.
TEST_F(EmulatorServersTest, AnUploadAtTheMinimumRateArrivesWhole)
{
    const int port = m_emulator.port(QStringLiteral("files"));
    auto crowd = stalledRequests(port, "127.0.0.80", 300, kHalfHead);
    const auto more = stalledRequests(port, "127.0.0.81", 300, kHalfHead);
    crowd.insert(crowd.end(), more.begin(), more.end());
    ASSERT_EQ(crowd.size(), 600u);
    const struct
    {
        const char *name;
        size_t bytesPerSecond;
        bool whole;
    } cases[] = {{"2 KiB/s", 2048, true}, {"256 B/s", 256, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string boundary = "rateboundary";
        const auto ts = nowText();
        const std::string video(24 * 1024, 'v');
        const std::string body = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"ts\"\r\n\r\n" + ts
            + "\r\n--" + boundary + "\r\nContent-Disposition: form-data; name=\"token\"\r\n\r\n"
            + md5Hex(kUploadPath + kVideoSalt + ts) + "\r\n--" + boundary
            + "\r\nContent-Disposition: form-data; name=\"video\"; filename=\"a.mp4\"\r\nContent-Type: video/mp4\r\n\r\n"
            + video + "\r\n--" + boundary + "--\r\n";
        const int fd = connectFrom(port, "127.0.0.82");
        ASSERT_GE(fd, 0);
        const auto head = headWithLength("POST " + kUploadPath + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                                         "Content-Type: multipart/form-data; boundary=" + boundary + "\r\n",
                                         body.size());
        ASSERT_EQ(::send(fd, head.data(), head.size(), MSG_NOSIGNAL), ssize_t(head.size()));
        // The client's own pace: a quarter of a second's bytes four times a second.
        const size_t piece = c.bytesPerSecond / 4;
        size_t sent = 0;
        std::mutex mutex;
        std::condition_variable never;
        std::unique_lock lock(mutex);
        while (sent < body.size()) {
            never.wait_for(lock, std::chrono::milliseconds(250));
            const auto n = ::send(fd, body.data() + sent, std::min(piece, body.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += size_t(n);
        }
        std::string answer;
        char buffer[4096];
        for (ssize_t got = 0; (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
            answer.append(buffer, size_t(got));
        ::close(fd);
        std::printf("%s: %zu of %zu bytes sent, answered %s\n", c.name, sent, body.size(),
                    answer.empty() ? "nothing (cut off)" : answer.substr(0, 12).c_str());
        if (c.whole) {
            EXPECT_EQ(sent, body.size());
            EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
            EXPECT_NE(answer.find("\"status\":1"), std::string::npos) << answer;
        } else {
            EXPECT_LT(sent, body.size());
            EXPECT_EQ(answer.find("\"status\":1"), std::string::npos) << answer;
        }
    }
    for (const int fd : crowd)
        ::close(fd);
}
