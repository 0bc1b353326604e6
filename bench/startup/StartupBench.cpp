// bench_startup: cold starts of the app (offscreen) until its first painted
// frame, on both paths a teacher meets:
//   - the first run: a fresh home, the guide;
//   - the usual start: a home with a saved sign-in (same build, automatic
//     login on, name and password kept), against a private emulator with its
//     camera cloud, as a signed-in teacher's phone starts: the first frame
//     shows the tab bar's home, and the run is followed until the automatic
//     login has ended, signed in on the home (a run that lands elsewhere,
//     e.g. on the sign-in screen, fails the benchmark);
// each without a session bus (the keychain is a file) and with one on which
// a keyring holds the password, read off the UI thread. Every first frame
// must show its screen, never an empty window. Beside them a bare Qt window
// program started the same way, on the same bus or none. Rounds of all sides
// are interleaved; prints the medians and each path's ratio of medians to its
// bare window.
#include "BenchFigures.h"

#include "app/AppDelegate.h"
#include "app/ShellConfig.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"
#include "service/Preference.h"
#include "support/EmulatorProcess.h"
#include "support/PrivateKeyring.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <cstdio>
#include <vector>

namespace {

// Enough rounds that a machine whose speed drifts while they run still gives
// a steady median.
constexpr int kRounds = 31;
constexpr double kSignedInLimit = 1.3;
constexpr double kSessionBusLimit = 1.5;
constexpr double kFirstRunLimit = 1.5;
// The automatic login's requests, the messaging and the camera cloud's
// sign-in (which starts half a second after the home) end well within this.
constexpr int kLandingTimeoutMs = 30000;

const QString kHome = QStringLiteral("TabbarViewController");
const QString kGuide = QStringLiteral("GuideViewController");
const QString kTeacher = QStringLiteral("13800000001");
const QString kPassword = QStringLiteral("123456");

struct Side
{
    const char *name;
    QString program;
    QString home; // empty: a fresh home each start
    const QProcessEnvironment *environment;
    QString firstScreen; // what the first frame must show; empty: a bare window
    bool followSignIn = false;
};

struct Start
{
    double ms = -1; // to the first frame; -1 when it never came
    QString firstScreen;
    QString landing; // "signed-in root=…" once followed to the end
};

// One start: milliseconds from the start of the process to its
// "first-frame" line (the frame is drawn; tearing down is not start-up),
// and, when followed, where the automatic login landed.
Start coldStart(const Side &side)
{
    QTemporaryDir fresh;
    const QString home = side.home.isEmpty() ? fresh.path() : side.home;
    QProcess process;
    auto environment = *side.environment;
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    environment.insert(QStringLiteral("ORBIT_HOME"), home);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), fresh.path());
    environment.insert(QStringLiteral("ORBIT_QUIT_AFTER_FIRST_FRAME"),
                       side.followSignIn ? QStringLiteral("signed-in") : QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QEventLoop loop;
    QElapsedTimer clock;
    Start start;
    QByteArray out;
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &loop, [&] {
        out += process.readAllStandardOutput();
        for (qsizetype end = out.indexOf('\n'); end >= 0; end = out.indexOf('\n')) {
            const auto line = QString::fromUtf8(out.left(end)).trimmed();
            out.remove(0, end + 1);
            if (start.ms < 0 && line.startsWith(QLatin1String("first-frame"))) {
                start.ms = clock.nsecsElapsed() / 1e6;
                start.firstScreen = line.section(QLatin1String("root="), 1);
                if (!side.followSignIn)
                    loop.quit();
            } else if (line.startsWith(QLatin1String("landed "))) {
                start.landing = line.mid(7);
                loop.quit();
            }
        }
    });
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(kLandingTimeoutMs, &loop, &QEventLoop::quit);
    clock.start();
    process.start(side.program, {});
    loop.exec();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(10000);
    }
    return start;
}

// What went wrong with one start, or empty when it showed and landed where it should.
QString faultOf(const Side &side, const Start &start)
{
    if (start.ms < 0)
        return QStringLiteral("no first frame");
    if (!side.firstScreen.isEmpty() && start.firstScreen != side.firstScreen)
        return QStringLiteral("the first frame showed %1, not %2").arg(start.firstScreen, side.firstScreen);
    if (side.followSignIn && start.landing != QStringLiteral("signed-in root=") + kHome)
        return QStringLiteral("the automatic login landed: %1")
            .arg(start.landing.isEmpty() ? QStringLiteral("nowhere within %1 ms").arg(kLandingTimeoutMs)
                                         : start.landing);
    return {};
}

// Kept in the keychain: the server knows the phone by this id from its
// first sign-in on, and asks any other device for an SMS check.
bool keep(const QString &service, const QString &account, const QString &secret)
{
    QEventLoop loop;
    bool kept = false;
    platform::Keychain::setPassword(service, account, secret, [&](platform::Keychain::Kept where) {
        kept = where == platform::Keychain::Kept::InService
            || (where == platform::Keychain::Kept::InFile && qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"));
        loop.quit();
    });
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    return kept;
}

// What a finished login leaves on the phone: the build it ran, automatic
// login on, the name and the keychain password of the demo teacher, and the
// phone's device id. Answers once both secrets reached the keychain's store
// (the keyring's, where a session bus is known).
bool writeSavedSignIn(const QString &home)
{
    platform::Sandbox::setRoot(home);
    auto &defaults = platform::UserDefaults::standard();
    defaults.setString(AppDelegate::kVersionKey, ShellConfig::buildVersion());
    defaults.setBool(AppDelegate::kAutomaticLoginKey, true);
    defaults.setString(Preference::kLoginUserNameKey, kTeacher);
    static const QString device = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    return keep(Preference::kLoginServiceName, kTeacher, kPassword)
        && keep(Preference::kUUIDService, Preference::kUUIDAccount, device);
}

} // namespace

int main(int argc, char *argv[])
{
    // The keychain looks at the bus of the moment: the file-kept sign-in is
    // written before any bus exists.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("XDG_RUNTIME_DIR");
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
    environment.insert(QStringLiteral("ORBIT_VIDEO_BASE"), emulator.filesBase());
    environment.insert(QStringLiteral("ORBIT_PUSH_BASE"),
                       QStringLiteral("http://127.0.0.1:%1").arg(emulator.port(QStringLiteral("push"))));
    environment.insert(QStringLiteral("ORBIT_STORE_BASE"),
                       QStringLiteral("http://127.0.0.1:%1").arg(emulator.port(QStringLiteral("store"))));
    // The camera cloud's sign-in ends the automatic login; without it the
    // app gives the sign-in up.
    environment.insert(QStringLiteral("ORBIT_CAMERA_HOSTS"), QStringLiteral("127.0.0.1"));
    environment.insert(QStringLiteral("ORBIT_CAMERA_PORT"),
                       QString::number(emulator.port(QStringLiteral("camera_discovery"))));

    // One home with the saved sign-in serves every usual start, as on a phone.
    QTemporaryDir signedInHome;
    QTemporaryDir busSignedInHome;
    if (!writeSavedSignIn(signedInHome.path())) {
        std::fprintf(stderr, "bench_startup: the keychain file did not take the password\n");
        return 1;
    }
    PrivateKeyring keyring;
    if (!keyring.start(PrivateKeyring::Start::Unlocked, &error)) {
        std::fprintf(stderr, "bench_startup: no session bus with a keyring: %s\n", qPrintable(error));
        return 1;
    }
    if (!writeSavedSignIn(busSignedInHome.path())) {
        std::fprintf(stderr, "bench_startup: the keyring did not take the password\n");
        return 1;
    }
    auto busEnvironment = environment;
    busEnvironment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"));

    const Side sides[] = {
        {"the app, usual start", QStringLiteral(ORBIT_APP_PATH), signedInHome.path(), &environment, kHome, true},
        {"the app, usual start, session bus", QStringLiteral(ORBIT_APP_PATH), busSignedInHome.path(), &busEnvironment,
         kHome, true},
        {"the app, first run", QStringLiteral(ORBIT_APP_PATH), {}, &environment, kGuide},
        {"the app, first run, session bus", QStringLiteral(ORBIT_APP_PATH), {}, &busEnvironment, kGuide},
        {"the bare window", QStringLiteral(ORBIT_BARE_PATH), {}, &environment, {}},
        {"the bare window, session bus", QStringLiteral(ORBIT_BARE_PATH), {}, &busEnvironment, {}},
    };
    constexpr int kSides = int(std::size(sides));
    std::vector<double> times[kSides];
    // One warm-up of each so all start from the same disk cache; it must
    // land where the rounds will.
    // A start that went astray is told with what the school server answered.
    const auto failed = [&emulator](const char *side, const QString &fault) {
        std::fprintf(stderr, "bench_startup: %s: %s\n  the school server's last answers: %s\n", side,
                     qPrintable(fault), qPrintable(emulator.servedRequests().mid(-12).join(QLatin1String("; "))));
        return 1;
    };
    for (const auto &side : sides) {
        if (const auto fault = faultOf(side, coldStart(side)); !fault.isEmpty())
            return failed(side.name, fault);
    }
    for (int round = 0; round < kRounds; ++round) {
        // Rotate which side goes first.
        for (int k = 0; k < kSides; ++k) {
            const int i = (round + k) % kSides;
            const auto start = coldStart(sides[i]);
            if (const auto fault = faultOf(sides[i], start); !fault.isEmpty())
                return failed(sides[i].name, QStringLiteral("round %1: %2").arg(round + 1).arg(fault));
            times[i].push_back(start.ms);
        }
    }
    // Each start is judged beside the bare window started the same way, on
    // the same bus or none: what the bus costs Qt itself is no cost of ours.
    const double bare = bench::median(times[kSides - 2]);
    const double busBare = bench::median(times[kSides - 1]);
    std::printf("cold start to the first painted frame showing its screen, offscreen, median of %d interleaved "
                "rounds\n",
                kRounds);
    std::printf("  bare Qt window:                          %8.1f ms\n", bare);
    std::printf("  bare Qt window, session bus:             %8.1f ms\n", busBare);
    const auto figure = [](const char *name, const char *label, double ms, double bare, double limit) {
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
    bool met = figure("startup.signed-in", "app, usual start (home, signed in)", bench::median(times[0]), bare,
                      kSignedInLimit);
    met = figure("startup.signed-in-session-bus", "app, usual start, keyring on a session bus",
                 bench::median(times[1]), busBare, kSessionBusLimit)
        && met;
    met = figure("startup.first-run", "app, first run (guide)", bench::median(times[2]), bare, kFirstRunLimit)
        && met;
    met = figure("startup.first-run-session-bus", "app, first run, session bus", bench::median(times[3]), busBare,
                 kFirstRunLimit)
        && met;
    return met ? 0 : 1;
}
