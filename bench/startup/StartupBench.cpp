// bench_startup: starts the app (fresh home, offscreen) until its first
// painted frame, and a bare Qt window program the same way, in interleaved
// rounds; prints the median of each and their ratio (the app stays within 3x).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRounds = 15;
constexpr double kLimit = 3.0;

// Milliseconds from the start of the process to its "first-frame" line (the
// frame is drawn; tearing down is not start-up); -1 when it never came.
double coldStart(const QString &program)
{
    QTemporaryDir home;
    QProcess process;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    environment.insert(QStringLiteral("ORBIT_HOME"), home.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    environment.insert(QStringLiteral("ORBIT_QUIT_AFTER_FIRST_FRAME"), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QEventLoop loop;
    QElapsedTimer clock;
    double ms = -1;
    QByteArray out;
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &loop, [&] {
        out += process.readAllStandardOutput();
        if (ms < 0 && out.contains("first-frame")) {
            ms = clock.nsecsElapsed() / 1e6;
            loop.quit();
        }
    });
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    clock.start();
    process.start(program, {});
    loop.exec();
    process.waitForFinished(10000);
    return ms;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString appPath = QStringLiteral(ORBIT_APP_PATH);
    const QString barePath = QStringLiteral(ORBIT_BARE_PATH);
    std::vector<double> appTimes, bareTimes;
    // One warm-up of each so both start from the same disk cache.
    coldStart(appPath);
    coldStart(barePath);
    for (int round = 0; round < kRounds; ++round) {
        // Alternate which side goes first.
        const bool appFirst = round % 2 == 0;
        for (int side = 0; side < 2; ++side) {
            const bool isApp = (side == 0) == appFirst;
            const double ms = coldStart(isApp ? appPath : barePath);
            if (ms < 0) {
                std::fprintf(stderr, "bench_startup: %s did not start cleanly\n", isApp ? "the app" : "the bare window");
                return 1;
            }
            (isApp ? appTimes : bareTimes).push_back(ms);
        }
    }
    const double appMedian = median(appTimes);
    const double bareMedian = median(bareTimes);
    const double ratio = appMedian / bareMedian;
    std::printf("cold start to the first painted frame, offscreen, median of %d interleaved rounds\n", kRounds);
    std::printf("  app (first-run guide): %8.1f ms\n", appMedian);
    std::printf("  bare Qt window:        %8.1f ms\n", bareMedian);
    std::printf("  ratio: %.2fx (limit %.1fx): %s\n", ratio, kLimit, ratio <= kLimit ? "ok" : "TOO SLOW");
    return ratio <= kLimit ? 0 : 1;
}
