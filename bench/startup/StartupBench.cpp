// bench_startup: cold starts of the app (offscreen) until its first painted
// frame, on both paths a teacher meets:
//   - the first run: a fresh home, the guide;
//   - the usual start: a home with a saved sign-in (same build, automatic
//     login on, name and password kept), the tab bar with the home grid,
//     against a private emulator so that its requests are answered as usual;
// beside a bare Qt window program started the same way, and the same bare
// window loading every library the app loads. Rounds of all sides are
// interleaved; prints the medians and each path's ratio of medians to the
// bare window (limit 1.3x on the usual start, 1.5x on the first run).
#include "BenchFigures.h"

#include "app/AppDelegate.h"
#include "app/ShellConfig.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"
#include "service/Preference.h"
#include "support/EmulatorProcess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Enough rounds that a machine whose speed drifts while they run still gives
// a steady median.
constexpr int kRounds = 31;
constexpr double kSignedInLimit = 1.3;
constexpr double kFirstRunLimit = 1.5;

struct Side
{
    const char *name;
    QString program;
    QString home; // empty: a fresh home each start
};

// Milliseconds from the start of the process to its "first-frame" line (the
// frame is drawn; tearing down is not start-up); -1 when it never came.
double coldStart(const Side &side, const QProcessEnvironment &base)
{
    QTemporaryDir fresh;
    const QString home = side.home.isEmpty() ? fresh.path() : side.home;
    QProcess process;
    auto environment = base;
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    environment.insert(QStringLiteral("ORBIT_HOME"), home);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), fresh.path());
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
    process.start(side.program, {});
    loop.exec();
    process.waitForFinished(10000);
    return ms;
}

// What a finished login leaves on the device: the build it ran, automatic
// login on, the name and the keychain password of the demo teacher.
void writeSavedSignIn(const QString &home)
{
    platform::Sandbox::setRoot(home);
    auto &defaults = platform::UserDefaults::standard();
    defaults.setString(AppDelegate::kVersionKey, ShellConfig::buildVersion());
    defaults.setBool(AppDelegate::kAutomaticLoginKey, true);
    defaults.setString(Preference::kLoginUserNameKey, QStringLiteral("13800000001"));
    platform::Keychain::setPassword(Preference::kLoginServiceName, QStringLiteral("13800000001"),
                                    QStringLiteral("123456"));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    EmulatorProcess emulator;
    QString error;
    if (!emulator.start(&error)) {
        std::fprintf(stderr, "bench_startup: cannot start the emulator: %s\n", qPrintable(error));
        return 1;
    }
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ORBIT_MAIN_BASE"), emulator.mainBase());
    environment.insert(QStringLiteral("ORBIT_LIVE_BASE"), emulator.liveBase());
    environment.insert(QStringLiteral("ORBIT_PUSH_BASE"),
                       QStringLiteral("http://127.0.0.1:%1").arg(emulator.port(QStringLiteral("push"))));
    environment.insert(QStringLiteral("ORBIT_STORE_BASE"),
                       QStringLiteral("http://127.0.0.1:%1").arg(emulator.port(QStringLiteral("store"))));

    // One home with the saved sign-in serves every usual start, as on a phone.
    QTemporaryDir signedInHome;
    writeSavedSignIn(signedInHome.path());

    const Side sides[] = {
        {"the app, usual start", QStringLiteral(ORBIT_APP_PATH), signedInHome.path()},
        {"the app, first run", QStringLiteral(ORBIT_APP_PATH), {}},
        {"the bare window", QStringLiteral(ORBIT_BARE_PATH), {}},
        {"the bare window with the app's libraries", QStringLiteral(ORBIT_FLOOR_PATH), {}},
    };
    constexpr int kSides = 4;
    std::vector<double> times[kSides];
    // One warm-up of each so all start from the same disk cache.
    for (const auto &side : sides)
        coldStart(side, environment);
    for (int round = 0; round < kRounds; ++round) {
        // Rotate which side goes first.
        for (int k = 0; k < kSides; ++k) {
            const int i = (round + k) % kSides;
            const double ms = coldStart(sides[i], environment);
            if (ms < 0) {
                std::fprintf(stderr, "bench_startup: %s did not start cleanly\n", sides[i].name);
                return 1;
            }
            times[i].push_back(ms);
        }
    }
    const double signedIn = bench::median(times[0]);
    const double firstRun = bench::median(times[1]);
    const double bare = bench::median(times[2]);
    const double floor = bench::median(times[3]);
    std::printf("cold start to the first painted frame, offscreen, median of %d interleaved rounds\n", kRounds);
    std::printf("  bare Qt window:                          %8.1f ms\n", bare);
    std::printf("  bare Qt window, the app's libraries:     %8.1f ms (%.2fx: loading the libraries alone)\n", floor,
                floor / bare);
    const auto figure = [bare](const char *name, const char *label, double ms, double limit) {
        bench::Figure f;
        f.name = name;
        f.label = label;
        f.figure = ms;
        f.baseline = bare;
        f.unit = "ms";
        f.limit = limit;
        f.decimals = 1;
        return bench::report(f);
    };
    const bool signedInMet =
        figure("startup.signed-in", "app, usual start (saved sign-in, home)", signedIn, kSignedInLimit);
    const bool firstRunMet = figure("startup.first-run", "app, first run (guide)", firstRun, kFirstRunLimit);
    return signedInMet && firstRunMet ? 0 : 1;
}
