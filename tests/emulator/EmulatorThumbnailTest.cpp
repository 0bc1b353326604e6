// The image server's thumbnails under a crowd: the turns at making them are
// shared out per client address, an ask past its share is told at once to
// come back, and what was made is kept for the next ask.
#include "EmulatorClient.h"
#include "Median.h"

#include "support/EmulatorProcess.h"

#include <QBuffer>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

struct Fetched
{
    int status = 0; // 0: no answer
    bool retryAfter = false;
    double ms = 0;
};

// One GET from the loopback address `from` on a connection of its own, timed
// from the connection to the end of the answer.
Fetched fetchFrom(const std::string &from, int port, const std::string &target)
{
    Fetched fetched;
    const auto start = Clock::now();
    const int fd = connectFrom(port, from);
    if (fd < 0)
        return fetched;
    const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    std::string raw;
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        char buffer[65536];
        for (ssize_t got; (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
            raw.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    fetched.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (raw.rfind("HTTP/1.1 ", 0) == 0)
        fetched.status = std::atoi(raw.c_str() + 9);
    const auto head = raw.substr(0, raw.find("\r\n\r\n"));
    fetched.retryAfter = head.find("\r\nRetry-After: ") != std::string::npos;
    return fetched;
}

std::string encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    return image.save(&buffer, format) ? bytes.toStdString() : std::string();
}

// Clients of one address that ask, as long as they are told to, for
// thumbnails of `picture` at sizes nobody asked before (nothing of theirs
// comes from what was kept).
class Crowd final
{
public:
    Crowd(int port, std::string address, std::string picture, int clients)
        : m_port(port)
        , m_address(std::move(address))
        , m_picture(std::move(picture))
    {
        for (int i = 0; i < clients; ++i)
            m_clients.emplace_back([this] { ask(); });
    }
    ~Crowd()
    {
        {
            std::lock_guard lock(m_mutex);
            m_ending = true;
        }
        m_changed.notify_all();
        for (auto &client : m_clients)
            client.join();
    }

    // Starts asking and returns once the address has been told to come back
    // (its turns are all out); or stops and returns once nobody asks.
    void setAsking(bool asking)
    {
        std::unique_lock lock(m_mutex);
        m_asking = asking;
        m_refusedSince = 0;
        m_changed.notify_all();
        m_changed.wait_for(lock, std::chrono::seconds(60),
                           [&] { return asking ? m_refusedSince > 0 : m_inFlight == 0; });
    }

    [[nodiscard]] std::vector<Fetched> answers()
    {
        std::lock_guard lock(m_mutex);
        return m_answers;
    }

private:
    void ask()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [&] { return m_ending || m_asking; });
            if (m_ending)
                return;
            const int side = 1280 - (m_next++ % 1000);
            ++m_inFlight;
            lock.unlock();
            const auto fetched = fetchFrom(m_address, m_port,
                                           "/images/" + m_picture + "?w=" + std::to_string(side) + "&h="
                                               + std::to_string(side));
            lock.lock();
            --m_inFlight;
            m_answers.push_back(fetched);
            if (fetched.status == 503)
                ++m_refusedSince;
            m_changed.notify_all();
        }
    }

    int m_port;
    std::string m_address;
    std::string m_picture;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_asking = false;
    bool m_ending = false;
    int m_next = 0;
    int m_inFlight = 0;
    int m_refusedSince = 0;
    std::vector<Fetched> m_answers;
    std::vector<std::thread> m_clients;
};

} // namespace

// Eight clients of one address asking for 1,280-pixel thumbnails of a
// 24-megapixel picture hold their address's share of the turns, and are
// told to come back (503, Retry-After) beyond it; a teacher's small
// thumbnail from another address meanwhile is made at once, as fast as its
// twin asked with nobody else around (the rounds take turns), and a
// thumbnail made before is answered to the crowd's own address from what
// was kept, however busy its turns are.
TEST(EmulatorThumbnailTest, ACrowdOfOneAddressLeavesOthersTheirTurns)
{
    EmulatorProcess emulator;
    QString error;
    ASSERT_TRUE(emulator.start(&error)) << error.toStdString();
    const int port = emulator.port(QStringLiteral("image"));
    const auto store = [&](const std::string &picture) {
        httplib::Client images("127.0.0.1", port);
        images.set_read_timeout(60, 0);
        const auto posted = images.Post("/images/", picture, "jpg");
        return posted ? QJsonDocument::fromJson(QByteArray::fromStdString(posted->body))
                            .object()
                            .value("info")
                            .toObject()
                            .value("md5")
                            .toString()
                            .toStdString()
                      : std::string();
    };
    QImage face(640, 480, QImage::Format_RGB32);
    face.fill(QColor(90, 140, 200));
    const auto small = store(encoded(face, "JPEG"));
    QImage big(5600, 4200, QImage::Format_RGB32);
    big.fill(QColor(200, 120, 40));
    const auto whole = store(encoded(big, "PNG"));
    big = QImage();
    ASSERT_EQ(small.size(), 32u);
    ASSERT_EQ(whole.size(), 32u);

    const std::string crowdAddress = "127.0.9.1";
    const std::string keptTarget = "/images/" + whole + "?w=320&h=320";
    ASSERT_EQ(fetchFrom(crowdAddress, port, keptTarget).status, 200);

    Crowd crowd(port, crowdAddress, whole, 8);
    std::vector<double> alone;
    std::vector<double> beside;
    std::vector<double> kept;
    int teacherRefused = 0;
    int keptRefused = 0;
    constexpr int kRounds = 6;
    for (int round = 0; round < kRounds; ++round) {
        // A size of its own each time: made, never taken from what was kept.
        const auto teacher = [&](int side) {
            return fetchFrom("127.0.0.1", port,
                             "/images/" + small + "?w=" + std::to_string(side) + "&h=" + std::to_string(side));
        };
        const auto quiet = teacher(100 + 2 * round);
        crowd.setAsking(true);
        const auto busy = teacher(101 + 2 * round);
        const auto again = fetchFrom(crowdAddress, port, keptTarget);
        crowd.setAsking(false);
        EXPECT_EQ(quiet.status, 200);
        teacherRefused += busy.status != 200;
        keptRefused += again.status != 200;
        alone.push_back(quiet.ms);
        beside.push_back(busy.ms);
        kept.push_back(again.ms);
    }
    int made = 0;
    int refused = 0;
    std::vector<double> making;
    for (const auto &answer : crowd.answers()) {
        if (answer.status == 200) {
            ++made;
            making.push_back(answer.ms);
        } else {
            EXPECT_EQ(answer.status, 503);
            EXPECT_TRUE(answer.retryAfter) << "told when to come back";
            ++refused;
        }
    }
    std::printf("a teacher's 100-px thumbnail: %.1f ms alone, %.1f ms beside a crowd of 8 of another address "
                "(%.1fx); the crowd got %d made and %d told to come back; one made before: %.1f ms, against "
                "%.1f ms for the crowd's own\n",
                median(alone), median(beside), median(beside) / std::max(0.1, median(alone)), made, refused,
                median(kept), median(making));
    EXPECT_EQ(teacherRefused, 0) << "the crowd of one address never takes the turns of another";
    EXPECT_EQ(keptRefused, 0) << "a thumbnail made before needs no turn";
    EXPECT_GT(refused, 0) << "past its share the crowd is told to come back";
    EXPECT_GT(made, 0);
    // Before the turns were shared out she waited for one, as long as the
    // crowd takes to make one (1,037 ms against 39 alone), when she was not
    // turned away; now she waits for none, and neither does what was kept.
    EXPECT_LT(median(beside), median(making) / 10);
    EXPECT_LT(median(kept), median(making) / 2);
}
