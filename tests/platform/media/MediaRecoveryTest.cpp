// The player on a real link: clips whose every picture carries its frame
// number, served by a small HTTP server that can leave segments out or cut
// every answer at one byte, through a relay that paces the link, adds
// latency and drops the network. Each picture shown is read back by its
// number: none twice, none out of order, none skipped but what the server
// left out.
#include "platform/media/MediaPlayer.h"

#include "support/LocalHttpServer.h"
#include "support/LogCapture.h"
#include "support/TcpProxy.h"
#include "support/Wait.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

using platform::MediaPlayer;

namespace {

constexpr int kFramesPerSecond = 25;

QString numbered(const QString &path)
{
    return QStringLiteral(ORBIT_MEDIA_NUMBERED_DIR) + path;
}

// The frame number a numbered clip's picture carries: sixteen bars along its
// top, white for a one, the most significant first.
int frameNumber(const QImage &picture)
{
    if (picture.width() < 16 || picture.height() < 16)
        return -1;
    int number = 0;
    for (int bit = 0; bit < 16; ++bit) {
        const int x = (bit * 20 + 10) * picture.width() / 320;
        const int y = 16 * picture.height() / 240;
        number = number * 2 + (qGray(picture.pixel(x, y)) > 128 ? 1 : 0);
    }
    return number;
}

// Serves the numbered clips with byte ranges; `missing` answer 404, and with
// `cutAt` every answer ends at that byte of the file (its length still
// promising the rest). Each request is recorded with the byte it asks from.
class ClipServer
{
public:
    ClipServer()
    {
        m_http.server().Get(R"(/((hls[0-9]|joined)/[a-z0-9]+\.(m3u8|ts)|[a-z-]+\.mp4))",
                            [this](const httplib::Request &request, httplib::Response &response) {
                                answer(request, response);
                            });
    }
    ~ClipServer()
    {
        m_stopping = true;
        m_http.stop();
    }

    [[nodiscard]] bool start()
    {
        // As web servers do: a player asks for segment after segment on one connection.
        m_http.keepConnectionsAlive(100);
        return m_http.start();
    }
    [[nodiscard]] int port() const { return m_http.url(QString()).port(); }

    void setMissing(const QStringList &paths)
    {
        std::lock_guard lock(m_http.mutex);
        m_missing = paths;
    }
    void setCutAt(qint64 byte) { m_cutAt = byte; }
    // Answers `path` with a redirection to `target`.
    void setMoved(const QString &path, const QString &target)
    {
        std::lock_guard lock(m_http.mutex);
        m_moved[path] = target;
    }
    // Serves `bytes` at `path`, for a file made by the test.
    void setFile(const QString &path, const QByteArray &bytes)
    {
        std::lock_guard lock(m_http.mutex);
        m_files[path] = bytes;
    }

    struct Request
    {
        QString path;
        qint64 from = 0;
    };
    [[nodiscard]] std::vector<Request> requests()
    {
        std::lock_guard lock(m_http.mutex);
        return m_requests;
    }

private:
    void answer(const httplib::Request &request, httplib::Response &response)
    {
        const QString path = QString::fromStdString(request.path);
        qint64 from = 0;
        if (!request.ranges.empty() && request.ranges.front().first >= 0)
            from = request.ranges.front().first;
        QByteArray body;
        {
            std::lock_guard lock(m_http.mutex);
            m_requests.push_back({path, from});
            if (m_missing.contains(path)) {
                response.status = 404;
                return;
            }
            if (const auto moved = m_moved.find(path); moved != m_moved.end()) {
                response.set_redirect(moved->second.toStdString());
                return;
            }
            auto cached = m_files.find(path);
            if (cached == m_files.end()) {
                QFile file(numbered(path));
                if (!file.open(QIODevice::ReadOnly)) {
                    response.status = 404;
                    return;
                }
                cached = m_files.emplace(path, file.readAll()).first;
            }
            body = cached->second;
        }
        const char *type = path.endsWith(QLatin1String(".m3u8")) ? "application/vnd.apple.mpegurl"
                           : path.endsWith(QLatin1String(".ts")) ? "video/mp2t"
                                                                 : "video/mp4";
        const qint64 cutAt = m_cutAt;
        response.set_content_provider(size_t(body.size()), type,
                                      [this, body, cutAt](size_t offset, size_t length, httplib::DataSink &sink) {
                                          qint64 end = qint64(offset + std::min<size_t>(length, 16384));
                                          if (cutAt > 0)
                                              end = std::min(end, cutAt);
                                          if (m_stopping || qint64(offset) >= end)
                                              return false; // the connection ends here
                                          return sink.write(body.constData() + offset, size_t(end - qint64(offset)));
                                      });
    }

    LocalHttpServer m_http;
    std::atomic<bool> m_stopping{false};
    std::atomic<qint64> m_cutAt{0};
    QStringList m_missing;                  // with m_http.mutex
    std::vector<Request> m_requests;        // with m_http.mutex
    std::map<QString, QByteArray> m_files;  // with m_http.mutex
    std::map<QString, QString> m_moved;     // with m_http.mutex
};

// The clip's bytes over its length: a playlist's segments together.
qint64 clipRate(const QString &path)
{
    const QFileInfo info(numbered(path));
    if (path.startsWith(QLatin1String("/lesson")))
        return info.size() / 660;
    if (path.endsWith(QLatin1String(".mp4")))
        return info.size() / 300;
    qint64 bytes = 0;
    for (const QFileInfo &segment : info.dir().entryInfoList({QStringLiteral("*.ts")}))
        bytes += segment.size();
    return bytes / 36;
}

// The frame numbers shown, and the waits.
struct Pictures
{
    explicit Pictures(MediaPlayer &player)
    {
        QObject::connect(&player, &MediaPlayer::frameChanged, &player,
                         [this](const QImage &picture) { numbers.push_back(frameNumber(picture)); });
        QObject::connect(&player, &MediaPlayer::bufferingChanged, &player, [this](bool on) { waits += on ? 1 : 0; });
        QObject::connect(&player, &MediaPlayer::finished, &player, [this] { ++finished; });
    }
    [[nodiscard]] int last() const { return numbers.empty() ? -1 : numbers.back(); }
    std::vector<int> numbers;
    int waits = 0;
    int finished = 0;
};

// A refused segment is asked for so many times, then skipped.
constexpr int kSegmentTries = 3;

QString seg(int length, int number)
{
    return QStringLiteral("/hls%1/seg%2.ts").arg(length).arg(number, 3, 10, QLatin1Char('0'));
}

// How the link behaves and what comes of it.
struct LinkCase
{
    const char *name;
    QString path;
    double link = 0;       // times the clip's rate; 0: unshaped
    int latencyMs = 0;     // each way
    qint64 fromMs = 0;     // sought to, paused, before playing
    qint64 aheadMs = 0;    // read ahead, paused, before playing
    qint64 outageAtMs = 0; // played up to here before the network goes
    int outageMs = 0;
    QStringList missing = {};
    bool goneAfterOutage = false; // the file is deleted while the network is away
    bool unanswered = false;      // while it is away, new connections are closed with no answer
    qint64 cutAt = 0;
    double rate = 1;
    // What comes of it.
    bool stalls = true;         // the outage stops the picture
    const char *error = nullptr; // the error's words, or none
    int skippedFrames = 0;      // left out by the server
    int mostRequests = 0;       // per address after the first picture
    // Waits once the picture came back beyond its twin's, if bounded: one
    // more where the row's reconnection on a busy machine lands its reading
    // later than the twin's fresh read, not again and again.
    int mostWaitsAfter = -1;
    qint64 playMs = 0;          // with no outage: played this far, then the waits counted
    int mostWaits = -1;         // waits over that, if bounded
    // On a distant link, waits over that beyond a twin's played alongside on
    // a link of the same rate that is near, if bounded.
    int mostWaitsOverNear = -1;
    int mostConnections = -1;   // new connections over that, if bounded
};

// What the row's player may take beyond its twin's to go on after the
// network's return: its reader tries again at least every half second, on a
// new connection (a round trip more on a distant link). A busy machine
// slows those steps as it slows the twin's: half the twin's time more.
constexpr qint64 kReconnectAllowanceMs = 1000;

// The length of the stretch the clip's reading starts from (a segment, or
// the time between key pictures of a file).
qint64 stretchMs(const QString &path)
{
    return path.startsWith(QLatin1String("/hls6")) ? 6000 : path.startsWith(QLatin1String("/hls2")) ? 2000 : 1000;
}

// Plays `item` through `relay`: the picture's numbers, the waits and the
// requests `server` saw. A row with an outage plays beside a twin: the same
// clip from a server of its own on a link of the same shape that never
// breaks, asked at the network's return to go on from a fresh read a little
// back; the row's picture must be back about as soon as the twin's, and
// stop no more often after, however busy the machine. A row that plays
// steadily on a distant link plays beside a twin on a link of the same rate
// that is near: what the distance costs the row is judged against it, as a
// busy machine slows both alike.
void playCase(ClipServer &server, TcpProxy &relay, const LinkCase &item, const QDeadlineTimer &budget)
{
    SCOPED_TRACE(item.name);
    // No wait outlasts what is left of the test's time: a row that hangs
    // fails with its own message, and the rows after it still run.
    const auto within = [&budget](int ms) { return int(std::clamp<qint64>(budget.remainingTime(), 0, ms)); };
    LogCapture log;
    const size_t caseStart = server.requests().size();
    // Requests for each address since `from`.
    const auto perPath = [&](size_t from) {
        std::map<QString, int> counts;
        const auto requests = server.requests();
        for (size_t i = from; i < requests.size(); ++i)
            ++counts[requests[i].path];
        return counts;
    };
    relay.limitRate(item.link > 0 ? qint64(clipRate(item.path) * item.link) : 0);
    relay.addLatency(item.latencyMs);
    server.setMissing(item.missing);
    server.setCutAt(item.cutAt);
    QUrl url = QUrl(QStringLiteral("http://127.0.0.1/")).resolved(QUrl(item.path));
    url.setPort(relay.port());

    const bool twinned = (item.outageMs > 0 && !item.goneAfterOutage) || item.mostWaitsOverNear >= 0;
    ClipServer twinServer;
    std::unique_ptr<TcpProxy> twinRelay;
    MediaPlayer twin;
    twin.setMuted(true);
    Pictures twinPictures(twin);
    if (twinned) {
        ASSERT_TRUE(twinServer.start());
        twinRelay = std::make_unique<TcpProxy>(twinServer.port());
        ASSERT_TRUE(twinRelay->start());
        twinRelay->limitRate(item.link > 0 ? qint64(clipRate(item.path) * item.link) : 0);
        twinRelay->addLatency(item.outageMs > 0 ? item.latencyMs : 0);
        QUrl twinUrl = url;
        twinUrl.setPort(twinRelay->port());
        twin.setSource(twinUrl);
    }
    const auto twinAt = [&](const std::function<bool()> &condition) { return !twinned || condition(); };

    MediaPlayer player;
    player.setMuted(true);
    Pictures pictures(player);
    player.setSource(url);
    // Opening a long file on a tight link takes what it takes: a condition,
    // not a clock.
    ASSERT_SOON(player.state() != MediaPlayer::State::Loading
                    && twinAt([&] { return twin.state() != MediaPlayer::State::Loading; }),
                within(60000));
    if (item.error && player.state() == MediaPlayer::State::Failed) {
        // Refused while it opened: the server's answer, after bounded tries.
        EXPECT_TRUE(player.errorText().contains(QLatin1String(item.error))) << player.errorText().toStdString();
        auto counts = perPath(caseStart);
        for (const QString &path : item.missing)
            EXPECT_LE(counts[path], item.mostRequests) << path.toStdString();
        return;
    }
    ASSERT_EQ(player.state(), MediaPlayer::State::Paused) << player.errorText().toStdString();
    ASSERT_TRUE(twinAt([&] { return twin.state() == MediaPlayer::State::Paused; })) << twin.errorText().toStdString();
    if (item.fromMs > 0) {
        player.seek(item.fromMs);
        if (twinned)
            twin.seek(item.fromMs);
        const int near = int(item.fromMs * kFramesPerSecond / 1000 - kFramesPerSecond);
        ASSERT_SOON(pictures.last() >= near && twinAt([&] { return twinPictures.last() >= near; }), within(30000));
    }
    ASSERT_SOON(player.loadedPosition() >= item.fromMs + item.aheadMs
                    && twinAt([&] { return twin.loadedPosition() >= item.fromMs + item.aheadMs; }),
                within(30000));
    const size_t firstShown = pictures.numbers.size() - 1; // continuity counts from here
    const size_t requestsBefore = server.requests().size();
    const int waitsBefore = pictures.waits;
    player.setPlaybackRate(item.rate);
    player.play();
    if (twinned) {
        twin.setPlaybackRate(item.rate);
        twin.play();
    }
    if (item.outageMs > 0) {
        ASSERT_SOON(player.position() >= item.outageAtMs, within(20000));
        const int waits = pictures.waits;
        relay.refuseUnanswered(item.unanswered);
        relay.cut();
        QTest::qWait(item.outageMs); // the outage itself, not a wait for an event
        EXPECT_EQ(player.isBuffering(), item.stalls);
        const int stoppedAt = pictures.last();
        const size_t requestsAtReturn = server.requests().size();
        if (item.goneAfterOutage)
            server.setMissing({item.path});
        QElapsedTimer back;
        back.start();
        relay.resume();
        // The twin goes on from the start of a stretch a little back, read afresh.
        const size_t twinShownAtSeek = twinPictures.numbers.size();
        if (twinned)
            twin.seek(std::max<qint64>(0, (twin.position() - 10000) / stretchMs(item.path) * stretchMs(item.path)));
        if (item.goneAfterOutage) {
            // The server's answer, not an endless wait for the file.
            ASSERT_SOON(player.state() == MediaPlayer::State::Failed, within(20000));
            EXPECT_TRUE(player.errorText().contains(QLatin1String(item.error)))
                << player.errorText().toStdString();
            return;
        }
        // Each moved: the first picture there, then two more.
        qint64 backMs = -1;
        qint64 twinMs = -1;
        const auto moved = [&] {
            if (backMs < 0 && (pictures.last() > stoppedAt + 1 || player.state() == MediaPlayer::State::Failed))
                backMs = back.elapsed();
            if (twinMs < 0 && (twinPictures.numbers.size() >= twinShownAtSeek + 3 || twin.state() == MediaPlayer::State::Failed))
                twinMs = back.elapsed();
            return backMs >= 0 && twinMs >= 0;
        };
        ASSERT_SOON(moved(), within(20000));
        std::printf("[ figure ] %s: the picture moved %lld ms after the network came back, its twin's %lld ms after "
                    "its fresh read\n",
                    item.name, static_cast<long long>(backMs), static_cast<long long>(twinMs));
        EXPECT_NE(twin.state(), MediaPlayer::State::Failed) << twin.errorText().toStdString();
        EXPECT_LE(backMs, twinMs + twinMs / 2 + kReconnectAllowanceMs + 2 * item.latencyMs);
        if (!item.stalls) {
            EXPECT_EQ(pictures.waits, waits); // played on from what was read ahead
        }
        // A file goes on where its reading stopped, by byte range: its
        // index is not read again. (A segment may have been cut before
        // its first byte came, and is asked for whole.)
        if (item.path.endsWith(QLatin1String(".mp4"))) {
            const auto requests = server.requests();
            for (size_t i = requestsAtReturn; i < requests.size(); ++i)
                EXPECT_NE(requests[i].from, 0) << requests[i].path.toStdString();
        }
        // On a tight link, the seconds after the return are watched for
        // the picture stopping again and again as it catches up.
        const int resumedAt = pictures.last();
        const int waitsAtBack = pictures.waits;
        const int twinResumedAt = twinPictures.last();
        const int twinWaitsAtBack = twinPictures.waits;
        const int watchedS = item.mostWaitsAfter >= 0 ? 6 : 3;
        ASSERT_SOON((pictures.last() >= resumedAt + watchedS * kFramesPerSecond
                     || player.state() == MediaPlayer::State::Failed)
                        && (twinPictures.last() >= twinResumedAt + watchedS * kFramesPerSecond
                            || twin.state() == MediaPlayer::State::Failed),
                    within(30000));
        std::printf("[ figure ] %s: %d waits in the %d s after the picture came back, its twin %d\n", item.name,
                    pictures.waits - waitsAtBack, watchedS, twinPictures.waits - twinWaitsAtBack);
        if (item.mostWaitsAfter >= 0) {
            EXPECT_LE(pictures.waits - waitsAtBack, twinPictures.waits - twinWaitsAtBack + item.mostWaitsAfter);
        }
    } else if (item.playMs > 0) {
        const int connectionsBefore = relay.connections();
        const int twinWaitsBefore = twinPictures.waits;
        const qint64 until = item.fromMs + item.playMs;
        ASSERT_SOON((player.position() >= until || player.state() == MediaPlayer::State::Failed)
                        && twinAt([&] { return twin.position() >= until || twin.state() == MediaPlayer::State::Failed; }),
                    within(60000));
        const int waits = pictures.waits - waitsBefore;
        std::printf("[ figure ] %s: %d waits in %lld s played, %zu requests on %d connections\n", item.name, waits,
                    static_cast<long long>(item.playMs / 1000), server.requests().size() - requestsBefore,
                    relay.connections() - connectionsBefore);
        if (item.mostWaits >= 0) {
            EXPECT_LE(waits, item.mostWaits);
        }
        if (item.mostWaitsOverNear >= 0) {
            std::printf("[ figure ] %s: its twin on a near link %d waits\n", item.name,
                        twinPictures.waits - twinWaitsBefore);
            EXPECT_NE(twin.state(), MediaPlayer::State::Failed) << twin.errorText().toStdString();
            EXPECT_LE(waits, twinPictures.waits - twinWaitsBefore + item.mostWaitsOverNear);
        }
        if (item.mostConnections >= 0) {
            EXPECT_LE(relay.connections() - connectionsBefore, item.mostConnections);
        }
    } else {
        ASSERT_SOON(pictures.finished > 0 || player.state() == MediaPlayer::State::Failed, within(60000));
    }
    if (item.error) {
        EXPECT_EQ(player.state(), MediaPlayer::State::Failed);
        EXPECT_TRUE(player.errorText().contains(QLatin1String(item.error))) << player.errorText().toStdString();
    } else {
        EXPECT_NE(player.state(), MediaPlayer::State::Failed) << player.errorText().toStdString();
    }
    // Every picture once and in order; a gap only where the server left
    // frames out.
    int skipped = 0;
    for (size_t i = firstShown + 1; i < pictures.numbers.size(); ++i) {
        const int step = pictures.numbers[i] - pictures.numbers[i - 1];
        EXPECT_GE(step, 1) << "#" << pictures.numbers[i - 1] << " then #" << pictures.numbers[i];
        if (step > 1)
            skipped += step - 1;
    }
    EXPECT_EQ(skipped, item.skippedFrames);
    if (!item.missing.isEmpty() && !item.error) {
        EXPECT_FALSE(log.containing(item.missing.front().section(QLatin1Char('/'), -1)).isEmpty());
    }
    if (item.mostRequests > 0) {
        for (const auto &[path, count] : perPath(requestsBefore))
            EXPECT_LE(count, item.mostRequests) << path.toStdString();
        auto counts = perPath(caseStart);
        for (const QString &path : item.missing)
            EXPECT_LE(counts[path], item.mostRequests) << path.toStdString();
    }
}

// Plays each row in turn on one server through one relay.
void playCases(std::span<const LinkCase> cases)
{
    ClipServer server;
    ASSERT_TRUE(server.start());
    TcpProxy relay(server.port());
    ASSERT_TRUE(relay.start());
    // Within ctest's limit of five minutes.
    const QDeadlineTimer budget(270000);
    for (const auto &item : cases)
        playCase(server, relay, item, budget);
}

} // namespace

// A late reopen of a long mp4, an outage in the middle of a segment and
// one on a distant link: the picture comes back within 2 s of the network,
// or plays on where what was read ahead covers the outage, and does not stop
// again and again on a tight link; every picture in order by its number; a
// file gone meanwhile ends in the server's answer, never an endless retry.
TEST(MediaRecoveryTest, PicturesComeBackInOrderAfterEveryFaultOfTheLink)
{
    const LinkCase cases[] = {
        {.name = "late reopen of a long mp4", .path = "/long.mp4", .link = 1.3, .fromMs = 250000,
         .outageAtMs = 252000, .outageMs = 4000},
        {.name = "late reopen of a long mp4, read ahead", .path = "/long.mp4", .link = 1.3, .fromMs = 250000,
         .aheadMs = 2500, .outageAtMs = 251000, .outageMs = 1000, .stalls = false},
        {.name = "mid-segment outage", .path = "/hls6/index.m3u8", .link = 1.3, .outageAtMs = 8500,
         .outageMs = 6000},
        {.name = "mid-segment outage, read ahead", .path = "/hls6/index.m3u8", .link = 1.3, .aheadMs = 3000,
         .outageAtMs = 4500, .outageMs = 1000, .stalls = false},
        {.name = "latency", .path = "/hls6/index.m3u8", .link = 1.3, .latencyMs = 100, .outageAtMs = 8500,
         .outageMs = 6000},
        {.name = "latency, read ahead", .path = "/hls6/index.m3u8", .link = 1.3, .latencyMs = 100,
         .aheadMs = 3000, .outageAtMs = 4500, .outageMs = 1000, .stalls = false},
        {.name = "latency, mp4", .path = "/long.mp4", .link = 1.3, .latencyMs = 100, .fromMs = 100000,
         .outageAtMs = 102000, .outageMs = 4000},
        {.name = "a tight link", .path = "/hls2/index.m3u8", .link = 1.1, .outageAtMs = 5000, .outageMs = 6000,
         .mostWaitsAfter = 1},
        {.name = "a tight and distant link", .path = "/hls2/index.m3u8", .link = 1.1, .latencyMs = 100,
         .outageAtMs = 5000, .outageMs = 6000, .mostWaitsAfter = 1},
        {.name = "a tight and distant link, read ahead", .path = "/hls2/index.m3u8", .link = 1.1, .latencyMs = 100,
         .aheadMs = 3000, .outageAtMs = 4500, .outageMs = 1000, .stalls = false},
        {.name = "a tight link, mp4", .path = "/long.mp4", .link = 1.1, .fromMs = 100000, .outageAtMs = 102000,
         .outageMs = 6000, .mostWaitsAfter = 1},
        {.name = "the file deleted during the outage", .path = "/long.mp4", .link = 1.3, .fromMs = 100000,
         .outageAtMs = 101000, .outageMs = 4000, .goneAfterOutage = true, .error = "Server returned 404 Not Found"},
    };
    playCases(cases);
}

// The network away, and every new connection heard and closed with no answer
// (a gateway whose far side is away): the reader's jump to its next packet
// then fails as the file's end, which is the network's failure as much as a
// refused connection is. The picture comes back from where it stopped, a
// file's index not read again.
TEST(MediaRecoveryTest, PicturesComeBackWhenTheNetworkClosedConnectionsUnanswered)
{
    const LinkCase cases[] = {
        {.name = "connections closed unanswered, mp4", .path = "/long.mp4", .link = 1.1, .fromMs = 100000,
         .outageAtMs = 102000, .outageMs = 6000, .unanswered = true, .mostWaitsAfter = 1},
        {.name = "connections closed unanswered", .path = "/hls2/index.m3u8", .link = 1.1, .outageAtMs = 5000,
         .outageMs = 6000, .unanswered = true, .mostWaitsAfter = 1},
    };
    playCases(cases);
}

// Seeks into the last second and a half of a file on a slow, distant link,
// one right after another as a teacher drags the bar, paused and playing:
// each shows the picture at its target first, the key picture after it
// never, and none ends the clip without a picture. A seek that meets the
// reader in the middle of a read has it read again from the target, and a
// picture decoder waiting for a key picture needs the one before it.
TEST(MediaRecoveryTest, ASeekNearTheEndOfAFileShowsThePictureThere)
{
    ClipServer server;
    ASSERT_TRUE(server.start());
    // Within ctest's limit of five minutes.
    const QDeadlineTimer budget(270000);
    const auto within = [&budget](int ms) { return int(std::clamp<qint64>(budget.remainingTime(), 0, ms)); };
    for (const bool playing : {false, true}) {
        SCOPED_TRACE(playing ? "playing" : "paused");
        TcpProxy relay(server.port());
        ASSERT_TRUE(relay.start());
        relay.limitRate(qint64(clipRate(QStringLiteral("/long.mp4")) * 1.3));
        relay.addLatency(100);
        MediaPlayer player;
        player.setMuted(true);
        Pictures pictures(player);
        player.setSource(QUrl(QStringLiteral("http://127.0.0.1:%1/long.mp4").arg(relay.port())));
        ASSERT_SOON(player.state() != MediaPlayer::State::Loading, within(60000));
        ASSERT_EQ(player.state(), MediaPlayer::State::Paused) << player.errorText().toStdString();
        for (int i = 0; i < 20; ++i) {
            const qint64 target = player.duration() - 1500 + i * 75;
            SCOPED_TRACE(target);
            const size_t before = pictures.numbers.size();
            const int finished = pictures.finished;
            if (playing)
                player.play();
            player.seek(target);
            // Paused, the next seek comes as soon as the picture is there.
            ASSERT_SOON((playing ? pictures.finished > finished : pictures.numbers.size() > before)
                            || player.state() == MediaPlayer::State::Failed,
                        within(20000));
            ASSERT_NE(player.state(), MediaPlayer::State::Failed) << player.errorText().toStdString();
            ASSERT_GT(pictures.numbers.size(), before) << "the clip ended with no picture";
            EXPECT_EQ(pictures.numbers[before], int(target * kFramesPerSecond / 1000));
            if (playing)
                EXPECT_EQ(pictures.last(), int(player.duration() * kFramesPerSecond / 1000) - 1);
        }
    }
}

// Missing segments, a server that cuts every answer at one byte, a link
// slower than the clip and a tight, distant one: a link slower than the clip
// stops it a few times, not at every larger packet, and one a tenth faster
// never; every picture in order by its number; the requests bounded; a
// server's fault ends in words a teacher can read, never in an endless retry.
TEST(MediaRecoveryTest, PlaysOnWithBoundedRequestsOnASlowLinkOrAFaultyServer)
{
    QStringList allSegments;
    for (int i = 0; i < 18; ++i)
        allSegments << seg(2, i);
    const LinkCase cases[] = {
        // Every segment asked for costs a round trip, and a new connection
        // for it one more: no more than the link's spare tenth can take (a
        // connection a segment waited three times in 24 s where its twin on
        // a near link never did). A processor busy with other work may cost
        // the reader one more than the twin's, more so on the distant link.
        {.name = "steady play on a tight and distant link", .path = "/hls2/index.m3u8", .link = 1.1,
         .latencyMs = 100, .aheadMs = 2000, .playMs = 24000, .mostWaitsOverNear = 1, .mostConnections = 1},
        // Stops are bound to come: a few, each longer than the last, not one
        // at every larger packet.
        {.name = "a link slower than the clip", .path = "/hls2/index.m3u8", .link = 0.8, .playMs = 16000,
         .mostWaits = 3},
        {.name = "one segment missing", .path = "/hls2/index.m3u8", .missing = {seg(2, 5)}, .rate = 4,
         .stalls = false, .skippedFrames = 50, .mostRequests = kSegmentTries},
        {.name = "two in a row missing", .path = "/hls2/index.m3u8", .missing = {seg(2, 5), seg(2, 6)}, .rate = 4,
         .stalls = false, .skippedFrames = 100, .mostRequests = kSegmentTries},
        {.name = "the last segment missing", .path = "/hls2/index.m3u8", .missing = {seg(2, 17)}, .rate = 4,
         .stalls = false, .mostRequests = kSegmentTries},
        {.name = "three in a row missing", .path = "/hls2/index.m3u8", .missing = {seg(2, 5), seg(2, 6), seg(2, 7)},
         .rate = 4, .stalls = false, .error = "Server returned 404 Not Found", .mostRequests = kSegmentTries},
        {.name = "every segment missing", .path = "/hls2/index.m3u8", .missing = allSegments, .rate = 4,
         .stalls = false, .error = "Server returned 404 Not Found", .mostRequests = kSegmentTries},
        {.name = "every answer cut at one byte", .path = "/long.mp4", .cutAt = 1500000, .rate = 8, .stalls = false,
         .error = "The video file is truncated", .mostRequests = 30},
    };
    playCases(cases);
}

// A long lesson on a link 1.3 times its rate: its index alone takes about
// 25 s to come, longer than the player waits without progress, but bytes
// flow all along. It opens, whether its index is at the start or at the end
// of the file, asked for once from its start, never started over.
TEST(MediaRecoveryTest, ALongLessonOpensOnALinkThatCarriesItWhileItsIndexKeepsComing)
{
    ClipServer server;
    ASSERT_TRUE(server.start());
    const QString paths[] = {QStringLiteral("/lesson.mp4"), QStringLiteral("/lesson-tail.mp4")};
    // Both at once, each on a link of its own.
    std::vector<std::unique_ptr<TcpProxy>> relays;
    std::vector<std::unique_ptr<MediaPlayer>> players;
    QElapsedTimer clock;
    clock.start();
    for (const QString &path : paths) {
        relays.push_back(std::make_unique<TcpProxy>(server.port()));
        ASSERT_TRUE(relays.back()->start());
        relays.back()->limitRate(qint64(clipRate(path) * 1.3));
        QUrl url = QUrl(QStringLiteral("http://127.0.0.1/")).resolved(QUrl(path));
        url.setPort(relays.back()->port());
        players.push_back(std::make_unique<MediaPlayer>());
        players.back()->setMuted(true);
        players.back()->setSource(url);
    }
    const auto loading = [&] {
        return std::any_of(players.begin(), players.end(),
                           [](const auto &player) { return player->state() == MediaPlayer::State::Loading; });
    };
    ASSERT_SOON(!loading(), 120000);
    std::printf("[ figure ] both lessons opened in %lld ms\n", static_cast<long long>(clock.elapsed()));
    const auto requests = server.requests();
    for (size_t i = 0; i < players.size(); ++i) {
        SCOPED_TRACE(paths[i].toStdString());
        EXPECT_EQ(players[i]->state(), MediaPlayer::State::Paused) << players[i]->errorText().toStdString();
        EXPECT_EQ(std::count_if(requests.begin(), requests.end(),
                                [&](const ClipServer::Request &request) {
                                    return request.path == paths[i] && request.from == 0;
                                }),
                  1);
    }
}

// A lesson of two 20 s recordings joined at a discontinuity: stretch "a",
// numbered from 0, then `second`, numbered on from 500.
static QByteArray joinedPlaylist(const char *second)
{
    // A stretch's segments, as its own playlist lists them.
    const auto segments = [](const char *part) {
        QFile file(numbered(QStringLiteral("/joined/%1.m3u8").arg(QLatin1String(part))));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray lines;
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (line.startsWith("#EXTINF") || (!line.isEmpty() && !line.startsWith('#')))
                lines += line + '\n';
        }
        return lines;
    };
    return "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXT-X-PLAYLIST-TYPE:VOD\n" + segments("a")
           + "#EXT-X-DISCONTINUITY\n" + segments(second) + "#EXT-X-ENDLIST\n";
}

// The second stretches a lesson is joined with: timestamps that start over,
// and ones an hour ahead.
static const struct
{
    const char *name;
    const char *second;
} kJoinedCases[] = {{"starting over", "b"}, {"an hour ahead", "c"}};

// Serves the lesson joined with `second` under a name of its own, reached on `port`.
static QUrl serveJoined(ClipServer &server, const char *second, const char *name, int port)
{
    const QString path = QStringLiteral("/joined/%1%2.m3u8").arg(QLatin1String(second), QLatin1String(name));
    server.setFile(path, joinedPlaylist(second));
    QUrl url = QUrl(QStringLiteral("http://127.0.0.1/")).resolved(QUrl(path));
    url.setPort(port);
    return url;
}

// Every picture from `from` on follows the one before it; the first few
// that do not are named.
static void expectEachNext(const std::vector<int> &numbers, size_t from = 0)
{
    int outOfStep = 0;
    for (size_t i = from + 1; i < numbers.size(); ++i) {
        if (numbers[i] != numbers[i - 1] + 1 && ++outOfStep <= 3)
            ADD_FAILURE() << "#" << numbers[i - 1] << " then #" << numbers[i];
    }
    EXPECT_EQ(outOfStep, 0);
}

// Two recordings joined at a discontinuity, the second's timestamps starting
// over or jumping an hour ahead: every picture of both plays once, in order
// and on time, each segment asked for once, and the end is the end, not a
// source cut short.
TEST(MediaRecoveryTest, APlaylistJoinedAtADiscontinuityPlaysEveryPictureInOrder)
{
    ClipServer server;
    ASSERT_TRUE(server.start());
    for (const auto &item : kJoinedCases) {
        SCOPED_TRACE(item.name);
        const QUrl url = serveJoined(server, item.second, "joined", server.port());
        const size_t requestsBefore = server.requests().size();
        MediaPlayer player;
        player.setMuted(true);
        Pictures pictures(player);
        player.setSource(url);
        ASSERT_SOON(player.state() != MediaPlayer::State::Loading, 20000);
        ASSERT_EQ(player.state(), MediaPlayer::State::Paused) << player.errorText().toStdString();
        EXPECT_NEAR(player.duration(), 40000, 200);
        player.setPlaybackRate(4);
        player.play();
        // Forty seconds at four times, never a wait for an hour's gap.
        ASSERT_SOON(pictures.finished > 0 || player.state() == MediaPlayer::State::Failed, 60000);
        EXPECT_NE(player.state(), MediaPlayer::State::Failed) << player.errorText().toStdString();
        ASSERT_FALSE(pictures.numbers.empty());
        EXPECT_EQ(pictures.numbers.front(), 0);
        EXPECT_EQ(pictures.numbers.back(), 999);
        expectEachNext(pictures.numbers);
        std::map<QString, int> perPath;
        const auto requests = server.requests();
        for (size_t i = requestsBefore; i < requests.size(); ++i)
            ++perPath[requests[i].path];
        for (const auto &[segment, count] : perPath)
            EXPECT_EQ(count, 1) << segment.toStdString();
    }
}

// The lesson's own timeline is its stretches one after another: a seek
// shows the picture at that lesson time, in the second stretch whether its
// timestamps started over or jumped an hour ahead, at a segment's start or
// within one, and back in the first; played on from there, every picture
// follows in order to the last.
TEST(MediaRecoveryTest, ASeekIntoAJoinedPlaylistShowsThePictureAtThatLessonTime)
{
    ClipServer server;
    ASSERT_TRUE(server.start());
    for (const auto &item : kJoinedCases) {
        SCOPED_TRACE(item.name);
        MediaPlayer player;
        player.setMuted(true);
        Pictures pictures(player);
        player.setSource(serveJoined(server, item.second, "seek", server.port()));
        ASSERT_SOON(player.state() != MediaPlayer::State::Loading, 20000);
        ASSERT_EQ(player.state(), MediaPlayer::State::Paused) << player.errorText().toStdString();
        for (const qint64 ms : {30000, 31000, 10000, 21500, 36000}) {
            SCOPED_TRACE(ms);
            const size_t before = pictures.numbers.size();
            player.seek(ms);
            ASSERT_SOON(pictures.numbers.size() > before || player.state() == MediaPlayer::State::Failed, 20000);
            ASSERT_NE(player.state(), MediaPlayer::State::Failed) << player.errorText().toStdString();
            // The picture at that time, give or take one.
            EXPECT_NEAR(pictures.last(), ms * kFramesPerSecond / 1000, 1);
            EXPECT_NEAR(player.position(), ms, 80);
        }
        const size_t from = pictures.numbers.size() - 1;
        player.setPlaybackRate(4);
        player.play();
        ASSERT_SOON(pictures.finished > 0 || player.state() == MediaPlayer::State::Failed, 20000);
        EXPECT_NE(player.state(), MediaPlayer::State::Failed) << player.errorText().toStdString();
        EXPECT_EQ(pictures.last(), 999);
        expectEachNext(pictures.numbers, from);
    }
}

// A playlist the server moved elsewhere, answered with a redirection: its
// segments, named relative to where it is, are asked for there, a joined
// one's as well when it is opened again at a later stretch.
TEST(MediaRecoveryTest, APlaylistMovedByARedirectIsReadFromWhereItMoved)
{
    ClipServer server;
    ASSERT_TRUE(server.start());
    const QUrl joined = serveJoined(server, "b", "moved", server.port());
    server.setMoved(QStringLiteral("/hls6/plain.m3u8"), QStringLiteral("/hls2/index.m3u8"));
    server.setMoved(QStringLiteral("/hls6/joined.m3u8"), joined.path());
    for (const char *path : {"/hls6/plain.m3u8", "/hls6/joined.m3u8"}) {
        SCOPED_TRACE(path);
        MediaPlayer player;
        player.setMuted(true);
        Pictures pictures(player);
        player.setSource(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server.port()).arg(QLatin1String(path))));
        ASSERT_SOON(player.state() != MediaPlayer::State::Loading, 20000);
        ASSERT_EQ(player.state(), MediaPlayer::State::Paused) << player.errorText().toStdString();
        EXPECT_EQ(pictures.last(), 0);
        player.seek(30000);
        ASSERT_SOON(pictures.last() > 0 || player.state() == MediaPlayer::State::Failed, 20000);
        ASSERT_NE(player.state(), MediaPlayer::State::Failed) << player.errorText().toStdString();
        EXPECT_NEAR(pictures.last(), 750, 1);
    }
}

// Network cuts in a playlist joined at a discontinuity, the last inside
// the second stretch: the reader goes on from where it stopped in the
// stretch it was reading, and every picture shows once, in order, to the
// lesson's last.
TEST(MediaRecoveryTest, ACutInALaterStretchComesBackWithEveryPictureInOrder)
{
    ClipServer server;
    ASSERT_TRUE(server.start());
    TcpProxy relay(server.port());
    ASSERT_TRUE(relay.start());
    // Its segments' bytes over the lesson's 40 s.
    qint64 bytes = 0;
    for (const QFileInfo &segment :
         QDir(numbered(QStringLiteral("/joined"))).entryInfoList({QStringLiteral("a*.ts"), QStringLiteral("b*.ts")}))
        bytes += segment.size();
    // A little faster than the lesson played at four times.
    relay.limitRate(bytes * 4 * 13 / 10 / 40);
    for (const auto &item : kJoinedCases) {
        SCOPED_TRACE(item.name);
        MediaPlayer player;
        player.setMuted(true);
        Pictures pictures(player);
        player.setSource(serveJoined(server, item.second, "cut", relay.port()));
        ASSERT_SOON(player.state() != MediaPlayer::State::Loading, 20000);
        ASSERT_EQ(player.state(), MediaPlayer::State::Paused) << player.errorText().toStdString();
        player.setPlaybackRate(4);
        player.play();
        // In the first stretch, just past the join, and well into the second.
        for (const qint64 cutAt : {9000, 20600, 30000}) {
            ASSERT_SOON(player.position() >= cutAt || player.state() != MediaPlayer::State::Playing, 20000);
            relay.cut();
            QTest::qWait(3000); // the outage itself, not a wait for an event
            relay.resume();
        }
        ASSERT_SOON(pictures.finished > 0 || player.state() == MediaPlayer::State::Failed, 40000);
        EXPECT_NE(player.state(), MediaPlayer::State::Failed) << player.errorText().toStdString();
        ASSERT_FALSE(pictures.numbers.empty());
        EXPECT_EQ(pictures.numbers.front(), 0);
        EXPECT_EQ(pictures.last(), 999);
        expectEachNext(pictures.numbers);
    }
}

// A segment damaged in the middle: scrambled bytes, transport packets lost,
// and scrambled payloads under intact headers. Pictures the decoder makes of
// the damage may show what they can, but never a time before one already
// shown, and those after it follow in order to the lesson's last.
TEST(MediaRecoveryTest, ADamagedSegmentNeverShowsAPictureOutOfOrder)
{
    QFile file(numbered(seg(2, 3)));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray intact = file.readAll();
    ASSERT_GT(intact.size(), 40 * 188);
    // The same scrambling every run.
    const auto scrambled = [](QByteArray bytes, qsizetype from, qsizetype length, qsizetype step, qsizetype skip) {
        quint32 state = 2463534242u;
        for (qsizetype at = from; at < std::min(bytes.size(), from + length); at += step) {
            for (qsizetype i = at + skip; i < std::min(bytes.size(), at + step); ++i) {
                state ^= state << 13;
                state ^= state >> 17;
                state ^= state << 5;
                bytes[i] = char(state);
            }
        }
        return bytes;
    };
    const qsizetype middle = intact.size() / 2 / 188 * 188;
    const struct
    {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"bytes scrambled", scrambled(intact, middle, 6000, 6000, 0)},
        {"transport packets lost", intact.left(middle) + intact.mid(middle + 60 * 188)},
        {"payloads scrambled", scrambled(intact, middle, 40 * 188, 188, 4)},
    };
    for (const auto &item : cases) {
        SCOPED_TRACE(item.name);
        ClipServer server;
        ASSERT_TRUE(server.start());
        server.setFile(seg(2, 3), item.bytes);
        MediaPlayer player;
        player.setMuted(true);
        Pictures pictures(player);
        std::vector<qint64> times;
        QObject::connect(&player, &MediaPlayer::positionChanged, &player, [&times](qint64 ms) { times.push_back(ms); });
        player.setSource(QUrl(QStringLiteral("http://127.0.0.1:%1/hls2/index.m3u8").arg(server.port())));
        ASSERT_SOON(player.state() != MediaPlayer::State::Loading, 20000);
        ASSERT_EQ(player.state(), MediaPlayer::State::Paused) << player.errorText().toStdString();
        player.setPlaybackRate(4);
        player.play();
        ASSERT_SOON(pictures.finished > 0 || player.state() == MediaPlayer::State::Failed, 30000);
        EXPECT_NE(player.state(), MediaPlayer::State::Failed) << player.errorText().toStdString();
        int back = 0;
        for (size_t i = 1; i < times.size(); ++i) {
            if (times[i] <= times[i - 1] && ++back <= 3)
                ADD_FAILURE() << times[i - 1] << " ms then " << times[i] << " ms";
        }
        EXPECT_EQ(back, 0);
        // By their numbers, where the damage left them readable.
        int outOfOrder = 0;
        for (size_t i = 1; i < pictures.numbers.size(); ++i) {
            if (pictures.numbers[i] <= pictures.numbers[i - 1] && ++outOfOrder <= 3)
                ADD_FAILURE() << "#" << pictures.numbers[i - 1] << " then #" << pictures.numbers[i];
        }
        EXPECT_EQ(outOfOrder, 0);
        EXPECT_EQ(pictures.last(), 899);
    }
}

// A request for a byte range answered with other bytes: a server that says
// it takes ranges but sends the whole file from its start, and a file
// replaced on the server by one of another length since it was opened. The
// reading goes on from those bytes never; the player ends in words of its
// own, not a spinner for ever.
TEST(MediaRecoveryTest, ARangeAnsweredWithOtherBytesEndsInTheAppsOwnWords)
{
    QFile clip(numbered(QStringLiteral("/long.mp4")));
    ASSERT_TRUE(clip.open(QIODevice::ReadOnly));
    const QByteArray bytes = clip.readAll();
    // Says it takes ranges, and answers every request with the whole file.
    const QByteArray whole = "HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nAccept-Ranges: bytes\r\n"
                             "Connection: close\r\nContent-Length: "
                             + QByteArray::number(bytes.size()) + "\r\n\r\n" + bytes;
    QTcpServer wholeFile;
    ASSERT_TRUE(wholeFile.listen(QHostAddress::LocalHost));
    QObject::connect(&wholeFile, &QTcpServer::newConnection, &wholeFile, [&wholeFile, &whole] {
        while (QTcpSocket *peer = wholeFile.nextPendingConnection()) {
            QObject::connect(peer, &QTcpSocket::readyRead, peer, [peer, &whole] {
                const QByteArray head = peer->property("head").toByteArray() + peer->readAll();
                peer->setProperty("head", head);
                if (!head.contains("\r\n\r\n") || peer->property("answered").toBool())
                    return;
                peer->setProperty("answered", true);
                peer->write(whole);
                peer->disconnectFromHost(); // once all is written
            });
            QObject::connect(peer, &QTcpSocket::disconnected, peer, &QObject::deleteLater);
        }
    });
    ClipServer server;
    ASSERT_TRUE(server.start());
    const struct
    {
        const char *name;
        int port;
        bool replaced;
        int code;
        const char *error;
    } cases[] = {
        {"ranges ignored", wholeFile.serverPort(), false, MediaPlayer::kErrorOpen,
         "The video server cannot go on from where the video stopped"},
        {"the file replaced", server.port(), true, MediaPlayer::kErrorNetwork,
         "The video changed while it was opened again"},
    };
    for (const auto &item : cases) {
        SCOPED_TRACE(item.name);
        server.setFile(QStringLiteral("/long.mp4"), bytes);
        MediaPlayer player;
        player.setMuted(true);
        player.setSource(QUrl(QStringLiteral("http://127.0.0.1:%1/long.mp4").arg(item.port)));
        ASSERT_SOON(player.state() != MediaPlayer::State::Loading, 20000);
        ASSERT_EQ(player.state(), MediaPlayer::State::Paused) << player.errorText().toStdString();
        if (item.replaced)
            server.setFile(QStringLiteral("/long.mp4"), bytes + QByteArray(1 << 20, '\0'));
        // Far enough that the reader asks for the bytes there.
        player.seek(200000);
        player.play();
        ASSERT_SOON(player.state() == MediaPlayer::State::Failed, 20000);
        EXPECT_EQ(player.errorCode(), item.code);
        EXPECT_EQ(player.errorText(), QLatin1String(item.error));
        EXPECT_FALSE(player.isBuffering());
    }
}
