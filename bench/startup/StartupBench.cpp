// bench_startup: starts the app (fresh home, offscreen) until its first
// painted frame, a bare Qt window program the same way, and the same bare
// window loading every library the app loads, in interleaved rounds; prints
// the median of each and the app's ratio to the bare window (limit 3x).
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
    const struct { const char *name; QString path; } sides[] = {
        {"the app", QStringLiteral(ORBIT_APP_PATH)},
        {"the bare window", QStringLiteral(ORBIT_BARE_PATH)},
        {"the bare window with the app's libraries", QStringLiteral(ORBIT_FLOOR_PATH)},
    };
    constexpr int kSides = 3;
    std::vector<double> times[kSides];
    // One warm-up of each so all start from the same disk cache.
    for (const auto &side : sides)
        coldStart(side.path);
    for (int round = 0; round < kRounds; ++round) {
        // Rotate which side goes first.
        for (int k = 0; k < kSides; ++k) {
            const int i = (round + k) % kSides;
            const double ms = coldStart(sides[i].path);
            if (ms < 0) {
                std::fprintf(stderr, "bench_startup: %s did not start cleanly\n", sides[i].name);
                return 1;
            }
            times[i].push_back(ms);
        }
    }
    const double appMedian = median(times[0]);
    const double bareMedian = median(times[1]);
    const double floorMedian = median(times[2]);
    const double ratio = appMedian / bareMedian;
    std::printf("cold start to the first painted frame, offscreen, median of %d interleaved rounds\n", kRounds);
    std::printf("  app (first-run guide):                 %8.1f ms\n", appMedian);
    std::printf("  bare Qt window:                        %8.1f ms\n", bareMedian);
    std::printf("  bare Qt window, the app's libraries:   %8.1f ms (%.2fx: loading the libraries alone)\n",
                floorMedian, floorMedian / bareMedian);
    std::printf("  ratio app / bare window: %.2fx (limit %.1fx): %s\n", ratio, kLimit,
                ratio <= kLimit ? "ok" : "TOO SLOW");
    return ratio <= kLimit ? 0 : 1;
}
