// Recovery after a network outage: a lesson plays from the emulator, and
// the network goes away for 20 s in two ways: the emulator holds every media
// body (longer than the engine's 15 s stall timeout, so the held read is
// given up and the source tried again every half second), or a relay between
// player and emulator cuts every connection and refuses new ones (a phone
// walking out of Wi-Fi). Then it comes back. Then the same cut on a link at
// 1.3 times the lesson's own rate before, during and after the outage, for
// 1, 3, 20 and 60 s: what was read ahead plays on while the reading
// reconnects. Then a 4 s cut on a tight link (1.1 times the rate), and 1 s
// and 4 s cuts on a distant one (100 ms each way, at 1.3 times the rate). The figure is the time from the network's return to the next
// picture on the main thread, for a progressive mp4 and for HLS; a BENCH line
// each, judged by its 2 s budget (there is no plainer way to recover to
// compare with). Exits 1 above a budget.
#include "platform/media/MediaPlayer.h"

#include "BenchFigures.h"
#include "support/EmulatorProcess.h"
#include "support/TcpProxy.h"

#include <httplib.h>

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <functional>

namespace {

constexpr int kOutageMs = 20000;
constexpr int kLimitedOutagesS[] = {1, 3, 20, 60};
constexpr double kBudgetMs = 2000;

bool setFault(const EmulatorProcess &emulator, const char *fault)
{
    httplib::Client admin("127.0.0.1", emulator.port(QStringLiteral("admin")));
    const auto reply = admin.Post((std::string("/admin/setting?key=media.fault&value=") + fault).c_str());
    return reply && reply->status == 200;
}

// Runs the event loop until `done` holds or `ms` pass; false on the timeout.
template <class Done>
bool waitUntil(Done done, int ms)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    poll.start(20);
    if (!done())
        loop.exec();
    return done();
}

// How the network goes away and comes back; false when the test rig failed.
struct Outage
{
    const char *label;
    std::function<bool()> begin;
    std::function<bool()> end;
};

// `times` a lesson's own rate: its bytes over its 20 s (a playlist's
// segments together).
qint64 linkRate(const char *name, double times)
{
    const QDir media(QStringLiteral(ORBIT_EMULATOR_MEDIA_DIR));
    const QString base = QString::fromLatin1(name).section(QLatin1Char('.'), 0, 0);
    qint64 bytes = 0;
    if (QByteArray(name).endsWith(".m3u8")) {
        for (const QFileInfo &segment : media.entryInfoList({base + QStringLiteral("-*.ts")}))
            bytes += segment.size();
    } else {
        bytes = QFileInfo(media.filePath(QLatin1String(name))).size();
    }
    return qint64(double(bytes) * times / 20);
}

// Milliseconds from the end of the outage to the next picture; -1 on failure.
// `jump`: on an unlimited link, the lesson is read well ahead by the time the
// outage begins, so a jump ahead makes it meet the player's next request.
double recovery(const QUrl &url, const char *name, const Outage &outage, int outageMs, bool jump)
{
    platform::MediaPlayer player;
    player.setMuted(true);
    player.setSource(url.resolved(QUrl(QLatin1String(name))));
    player.play();
    if (!waitUntil([&] { return player.position() >= 1500; }, 15000))
        return -1;
    if (!outage.begin())
        return -1;
    if (jump)
        player.seek(12000);
    QEventLoop away;
    QTimer::singleShot(outageMs, &away, &QEventLoop::quit);
    away.exec();
    if (player.state() == platform::MediaPlayer::State::Failed) {
        std::fprintf(stderr, "%s failed during the outage: %s\n", name, qPrintable(player.errorText()));
        return -1;
    }
    // The next picture quits the loop; the clock starts as the bodies flow again.
    QEventLoop next;
    QObject::connect(&player, &platform::MediaPlayer::frameChanged, &next, &QEventLoop::quit);
    QObject::connect(&player, &platform::MediaPlayer::errorOccurred, &next, &QEventLoop::quit);
    QTimer::singleShot(30000, &next, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    if (!outage.end())
        return -1;
    next.exec();
    const double ms = clock.nsecsElapsed() / 1e6;
    if (player.state() == platform::MediaPlayer::State::Failed || ms >= 30000)
        return -1;
    return ms;
}

// One recovery figure, judged against the 2 s budget.
bool reportRecovery(const std::string &kind, double ms)
{
    bench::Figure figure;
    figure.name = "media_recovery." + kind;
    figure.label = kind;
    figure.figure = ms;
    figure.unit = "ms";
    figure.budget = kBudgetMs;
    figure.decimals = 0;
    return bench::report(figure);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    EmulatorProcess emulator;
    QString error;
    if (!emulator.start(&error)) {
        std::fprintf(stderr, "bench_media_recovery: %s\n", qPrintable(error));
        return 2;
    }
    const QUrl direct(emulator.filesBase() + QStringLiteral("/media/"));
    TcpProxy relay(direct.port());
    if (!relay.start()) {
        std::fprintf(stderr, "bench_media_recovery: the relay did not start\n");
        return 2;
    }
    QUrl relayed = direct;
    relayed.setPort(relay.port());
    const Outage stall{"stall", [&] { return setFault(emulator, "stall"); }, [&] { return setFault(emulator, "none"); }};
    const Outage drop{"drop",
                      [&] {
                          relay.cut();
                          return true;
                      },
                      [&] {
                          relay.resume();
                          return true;
                      }};
    bool within = true;
    std::printf("media recovery: next picture after a %d s outage, the server stalled (stall timeout 15 s, a retry "
                "each half second) or the connections cut and refused\n",
                kOutageMs / 1000);
    const auto lessons = {std::pair{"mp4", "lesson-1.mp4"}, std::pair{"hls", "lesson-1.m3u8"}};
    for (const auto &[outage, url] : {std::pair{&stall, direct}, std::pair{&drop, relayed}}) {
        for (const auto &[label, name] : lessons) {
            const double ms = recovery(url, name, *outage, kOutageMs, true);
            if (ms < 0) {
                std::fprintf(stderr, "bench_media_recovery: %s did not recover from the %s\n", name, outage->label);
                return 2;
            }
            // The stall figures keep their names of before.
            const std::string kind = outage == &stall ? std::string(label) : std::string(outage->label) + "_" + label;
            within = reportRecovery(kind, ms) && within;
        }
    }
    for (const int seconds : kLimitedOutagesS) {
        for (const auto &[label, name] : lessons) {
            relay.limitRate(linkRate(name, 1.3));
            const double ms = recovery(relayed, name, drop, seconds * 1000, false);
            if (ms < 0) {
                std::fprintf(stderr, "bench_media_recovery: %s did not recover from a %d s drop at 1.3x its rate\n",
                             name, seconds);
                return 2;
            }
            const std::string kind = "drop_" + std::string(label) + "_1.3x_" + std::to_string(seconds) + "s";
            within = reportRecovery(kind, ms) && within;
        }
    }
    const struct
    {
        const char *kind;
        double times;
        int latencyMs;
        int seconds;
    } links[] = {{"1.1x", 1.1, 0, 4}, {"latency_100ms", 1.3, 100, 1}, {"latency_100ms", 1.3, 100, 4}};
    for (const auto &link : links) {
        relay.addLatency(link.latencyMs);
        for (const auto &[label, name] : lessons) {
            relay.limitRate(linkRate(name, link.times));
            const double ms = recovery(relayed, name, drop, link.seconds * 1000, false);
            if (ms < 0) {
                std::fprintf(stderr, "bench_media_recovery: %s did not recover from a %d s drop on the %s link\n", name,
                             link.seconds, link.kind);
                return 2;
            }
            const std::string kind
                = "drop_" + std::string(label) + "_" + link.kind + "_" + std::to_string(link.seconds) + "s";
            within = reportRecovery(kind, ms) && within;
        }
    }
    relay.addLatency(0);
    relay.limitRate(0);
    return within ? 0 : 1;
}
