// bench_startup: cold starts of the app (offscreen) until its first painted
// frame, on both paths a teacher meets:
//   - the first run: a fresh home, the guide;
//   - the usual start: a home with a saved sign-in (same build, automatic
//     login on, name and password kept) and no launch advert saved, against
//     a private emulator with its camera cloud, as a signed-in teacher's
//     phone starts: the first frame shows the tab bar's home in front, and
//     the run is followed until the automatic login has ended, signed in on
//     the home (a run that lands elsewhere, e.g. on the sign-in screen,
//     fails the benchmark);
//   - the usual start with the school's launch advert saved (as every sign-in
//     downloads it): timed, as the others, to its first painted frame, which
//     must show the advert in front; the run is followed until the frame that
//     draws the advert's picture whole (it fades in over the white launch
//     image a tenth of a second after the advert shows, over 0.3 s), whose
//     pixels are checked against the saved picture, so that a start showing
//     an empty advert fails (that time is printed beside, not judged: the
//     fade is the advert's design, not the start's cost);
// each without a session bus (the keychain is a file) and with one on which
// a keyring holds the password, read off the UI thread. Every first frame
// must show its screen in front, never an empty window. Beside them a bare Qt window
// program started the same way, on the same bus or none: a window with one
// Chinese label, because every first frame of the app draws Chinese text (the
// home's tab bar, the guide, the advert's countdown) and finding a font for
// it is Qt's cost of such a frame (a bare window with an ASCII label starts
// 13-19% sooner), which no start of this app can avoid. Rounds of all sides
// are interleaved; prints the medians and each path's ratio of medians to its
// bare window.
#include "BenchFigures.h"

#include "app/AppDelegate.h"
#include "app/ShellConfig.h"
#include "app/StartAdvertInforModel.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"
#include "service/Preference.h"
#include "support/EmulatorProcess.h"
#include "support/PrivateKeyring.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QSaveFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

// Enough rounds that a machine whose speed drifts while they run still gives
// a steady median.
constexpr int kRounds = 31;
constexpr double kSignedInLimit = 1.3;
// What the usual start is meant to stay within on a machine at rest; the
// judged limit above leaves room for a busy one.
constexpr double kSignedInAtRestLimit = 1.2;
constexpr double kSessionBusLimit = 1.5;
constexpr double kFirstRunLimit = 1.5;
// The start under the launch advert, to its first frame, as the usual start.
constexpr double kAdvertLimit = 1.3;
// The automatic login's requests, the messaging and the camera cloud's
// sign-in (which starts half a second after the home) end well within this.
constexpr int kLandingTimeoutMs = 30000;

const QString kHome = QStringLiteral("TabbarViewController");
const QString kGuide = QStringLiteral("GuideViewController");
const QString kAdvert = QStringLiteral("TAdLaunchImageView");
const QString kTeacher = QStringLiteral("13800000001");
const QString kPassword = QStringLiteral("123456");

// How long a start is followed after its first frame.
enum class Until { FirstFrame, SignedIn, AdvertPicture };

// A saved launch advert: the record's and the picture's files as the app wrote them.
struct SavedAdvert
{
    QByteArray record;
    QByteArray picture;
};

struct Side
{
    const char *name;
    QString program;
    QString home; // empty: a fresh home each start
    const QProcessEnvironment *environment;
    QString firstScreen; // what the first frame must show in front; empty: a bare window
    Until until = Until::FirstFrame;
    const SavedAdvert *advert = nullptr; // put in the home before each start; none: any saved one goes
};

struct Start
{
    double ms = -1; // to the first frame; -1 when it never came
    double pictureMs = -1; // to the frame drawing the advert's picture whole; -1 when it never came
    QString firstScreen; // in front on the first frame
    QString pictureScreen; // in front when the advert's picture was drawn
    QString landing; // "signed-in root=…" once followed to the end
    QImage frame; // the last frame told, for the advert
};

// One start: milliseconds from the start of the process to its
// "first-frame" line (the frame is drawn; tearing down is not start-up),
// and, when followed, where the automatic login landed.
Start coldStart(const Side &side)
{
    QTemporaryDir fresh;
    const QString home = side.home.isEmpty() ? fresh.path() : side.home;
    const QString framePath = fresh.filePath(QStringLiteral("frame.png"));
    QProcess process;
    auto environment = *side.environment;
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    environment.insert(QStringLiteral("ORBIT_HOME"), home);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), fresh.path());
    environment.insert(QStringLiteral("ORBIT_QUIT_AFTER_FIRST_FRAME"),
                       side.until == Until::SignedIn        ? QStringLiteral("signed-in")
                           : side.until == Until::AdvertPicture ? QStringLiteral("advert-picture")
                                                                : QStringLiteral("1"));
    if (side.until == Until::AdvertPicture)
        environment.insert(QStringLiteral("ORBIT_FIRST_FRAME_PICTURE"), framePath);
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
            if (start.firstScreen.isEmpty() && line.startsWith(QLatin1String("first-frame"))) {
                // The bare window tells no screen.
                start.firstScreen = line.section(QLatin1String("front="), 1).section(QLatin1Char(' '), 0, 0);
                start.ms = clock.nsecsElapsed() / 1e6;
                if (side.until == Until::FirstFrame)
                    loop.quit();
            } else if (side.until == Until::AdvertPicture && line.startsWith(QLatin1String("advert-picture"))) {
                start.pictureMs = clock.nsecsElapsed() / 1e6;
                start.pictureScreen = line.section(QLatin1String("front="), 1).section(QLatin1Char(' '), 0, 0);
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
    if (side.until == Until::AdvertPicture)
        start.frame = QImage(framePath);
    return start;
}

// How closely the advert's part of `frame` follows the saved picture, from
// -1 to 1 (Pearson's correlation of their grey levels; the picture is
// stretched over the top of the window as the advert shows it, under the
// countdown's small pill). The white launch image has no variation and
// gives 0.
double pictureLikeness(const QImage &frame, const QByteArray &pictureBytes)
{
    const QImage picture = QImage::fromData(pictureBytes);
    if (frame.isNull() || picture.isNull())
        return 0;
    const QSize area(frame.width(), int(frame.height() * StartAdvertInforModel::kPictureHeightShare));
    const QImage expected = picture.scaled(area, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    double n = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    for (int y = 0; y < area.height(); y += 3) {
        for (int x = 0; x < area.width(); x += 3) {
            const double a = qGray(frame.pixel(x, y));
            const double b = qGray(expected.pixel(x, y));
            n += 1;
            sx += a;
            sy += b;
            sxx += a * a;
            syy += b * b;
            sxy += a * b;
        }
    }
    const double vx = sxx - sx * sx / n;
    const double vy = syy - sy * sy / n;
    // Below a grey level's spread over the whole area: a plain frame.
    if (vx < n || vy < n)
        return 0;
    return (sxy - sx * sy / n) / std::sqrt(vx * vy);
}

// What went wrong with one start, or empty when it showed and landed where it should.
QString faultOf(const Side &side, const Start &start)
{
    if (start.ms < 0)
        return QStringLiteral("no first frame");
    if (!side.firstScreen.isEmpty() && start.firstScreen != side.firstScreen)
        return QStringLiteral("the first frame showed %1 in front, not %2").arg(start.firstScreen, side.firstScreen);
    if (side.until == Until::AdvertPicture) {
        if (start.pictureMs < 0)
            return QStringLiteral("the advert's picture was never drawn whole");
        if (start.pictureScreen != kAdvert)
            return QStringLiteral("the advert's picture was drawn under %1").arg(start.pictureScreen);
        if (const double likeness = pictureLikeness(start.frame, side.advert->picture); likeness < 0.9)
            return QStringLiteral("the frame told as the advert's picture does not show it (likeness %1)")
                .arg(likeness, 0, 'f', 2);
    }
    if (side.until == Until::SignedIn && start.landing != QStringLiteral("signed-in root=") + kHome)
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

// The launch advert's files in `home` (the signed-in user's, once a sign-in
// told the app who that is).
QString advertFile(const QString &home, bool picture)
{
    platform::Sandbox::setRoot(home);
    platform::UserDefaults::standard().reload();
    return picture ? StartAdvertInforModel::imagePath() : StartAdvertInforModel::archivePath();
}

std::optional<SavedAdvert> readSavedAdvert(const QString &home)
{
    QFile record(advertFile(home, false));
    QFile picture(advertFile(home, true));
    if (!record.open(QIODevice::ReadOnly) || !picture.open(QIODevice::ReadOnly))
        return std::nullopt;
    SavedAdvert advert{record.readAll(), picture.readAll()};
    if (advert.record.isEmpty() || QImage::fromData(advert.picture).isNull())
        return std::nullopt;
    return advert;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    return !path.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

// Before a start of `side`: the advert it starts with is saved in its home,
// and a home that starts without one has none (the last start's sign-in
// downloaded it again).
bool prepareHome(const Side &side)
{
    if (side.home.isEmpty())
        return true;
    if (side.advert)
        return writeFile(advertFile(side.home, false), side.advert->record)
            && writeFile(advertFile(side.home, true), side.advert->picture);
    for (const bool picture : {false, true}) {
        const QString path = advertFile(side.home, picture);
        if (!path.isEmpty() && QFile::exists(path) && !QFile::remove(path))
            return false;
    }
    return true;
}

// The 1-minute load average, as /proc/loadavg tells it; "?" where it cannot be read.
std::string loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return "?";
    const QByteArray first = file.readLine().split(' ').value(0);
    return first.isEmpty() ? "?" : first.toStdString();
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
    QTemporaryDir advertHome;
    if (!writeSavedSignIn(signedInHome.path()) || !writeSavedSignIn(advertHome.path())) {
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

    // A failed start is told with what the school server answered.
    const auto failed = [&emulator](const char *side, const QString &fault) {
        const auto answers = emulator.servedRequests();
        std::fprintf(stderr, "bench_startup: %s: %s\n  the school server's last answers: %s\n", side,
                     qPrintable(fault), qPrintable(answers.mid(qMax(0, answers.size() - 12)).join(QLatin1String("; "))));
        return 1;
    };
    // The advert the school's sign-in hands out, as a sign-in on the phone saves it.
    std::optional<SavedAdvert> advert;
    {
        const Side signIn{"the app, sign-in saving the advert", QStringLiteral(ORBIT_APP_PATH), advertHome.path(),
                          &environment, kHome, Until::SignedIn};
        for (int attempt = 0; attempt < 3 && !advert; ++attempt) {
            if (!prepareHome(signIn))
                return failed(signIn.name, QStringLiteral("cannot clear the home's advert"));
            if (const auto fault = faultOf(signIn, coldStart(signIn)); !fault.isEmpty())
                return failed(signIn.name, fault);
            advert = readSavedAdvert(advertHome.path());
        }
        if (!advert)
            return failed(signIn.name, QStringLiteral("no launch advert saved after three sign-ins"));
    }

    const Side sides[] = {
        {"the app, usual start", QStringLiteral(ORBIT_APP_PATH), signedInHome.path(), &environment, kHome,
         Until::SignedIn},
        {"the app, usual start, session bus", QStringLiteral(ORBIT_APP_PATH), busSignedInHome.path(), &busEnvironment,
         kHome, Until::SignedIn},
        {"the app, first run", QStringLiteral(ORBIT_APP_PATH), {}, &environment, kGuide},
        {"the app, first run, session bus", QStringLiteral(ORBIT_APP_PATH), {}, &busEnvironment, kGuide},
        {"the bare window", QStringLiteral(ORBIT_BARE_PATH), {}, &environment, {}},
        {"the bare window, session bus", QStringLiteral(ORBIT_BARE_PATH), {}, &busEnvironment, {}},
        {"the app, usual start with the launch advert", QStringLiteral(ORBIT_APP_PATH), advertHome.path(),
         &environment, kAdvert, Until::AdvertPicture, &*advert},
    };
    constexpr int kSides = int(std::size(sides));
    constexpr int kBare = 4;
    constexpr int kBusBare = 5;
    constexpr int kWithAdvert = 6;
    std::vector<double> times[kSides];
    std::vector<double> pictureTimes;
    // One warm-up of each so all start from the same disk cache; it must
    // land where the rounds will.
    for (const auto &side : sides) {
        if (!prepareHome(side))
            return failed(side.name, QStringLiteral("cannot put the home's advert in place"));
        if (const auto fault = faultOf(side, coldStart(side)); !fault.isEmpty())
            return failed(side.name, fault);
    }
    for (int round = 0; round < kRounds; ++round) {
        // Rotate which side goes first.
        for (int k = 0; k < kSides; ++k) {
            const int i = (round + k) % kSides;
            if (!prepareHome(sides[i]))
                return failed(sides[i].name, QStringLiteral("cannot put the home's advert in place"));
            const auto start = coldStart(sides[i]);
            if (const auto fault = faultOf(sides[i], start); !fault.isEmpty())
                return failed(sides[i].name, QStringLiteral("round %1: %2").arg(round + 1).arg(fault));
            times[i].push_back(start.ms);
            if (i == kWithAdvert)
                pictureTimes.push_back(start.pictureMs);
        }
    }
    // Each start is judged beside the bare window started the same way, on
    // the same bus or none: what the bus costs Qt itself is no cost of ours.
    const double bare = bench::median(times[kBare]);
    const double busBare = bench::median(times[kBusBare]);
    std::printf("cold start to the first painted frame showing its screen in front, offscreen, median of %d "
                "interleaved rounds\n",
                kRounds);
    std::printf("  bare Qt window (one Chinese label, as the app's first frames draw Chinese): %8.1f ms\n", bare);
    std::printf("  bare Qt window, session bus:             %8.1f ms\n", busBare);
    std::printf("  with the launch advert, its picture drawn whole (faded in): %8.1f ms\n",
                bench::median(pictureTimes));
    // The machine's load as the rounds ended, beside every figure: a start
    // shares the processor with whatever else runs.
    const std::string load = "load=" + loadAverage();
    std::printf("  load average (1 min) after the rounds: %s\n", load.c_str() + 5);
    const auto figure = [&load](const char *name, const char *label, double ms, double bare, double limit,
                                std::string extra = {}) {
        bench::Figure f;
        f.name = name;
        f.label = label;
        f.figure = ms;
        f.baseline = bare;
        f.unit = "ms";
        f.limit = limit;
        f.decimals = 1;
        f.extra = extra.empty() ? load : extra + " " + load;
        return bench::report(f);
    };
    char atRest[40];
    std::snprintf(atRest, sizeof atRest, "at-rest-limit=%.2f", kSignedInAtRestLimit);
    bool met = figure("startup.signed-in", "app, usual start (home, signed in)", bench::median(times[0]), bare,
                      kSignedInLimit, atRest);
    met = figure("startup.signed-in-session-bus", "app, usual start, keyring on a session bus",
                 bench::median(times[1]), busBare, kSessionBusLimit)
        && met;
    met = figure("startup.first-run", "app, first run (guide)", bench::median(times[2]), bare, kFirstRunLimit)
        && met;
    met = figure("startup.first-run-session-bus", "app, first run, session bus", bench::median(times[3]), busBare,
                 kFirstRunLimit)
        && met;
    char picture[40];
    std::snprintf(picture, sizeof picture, "picture-ms=%.1f", bench::median(pictureTimes));
    met = figure("startup.signed-in-advert", "app, usual start under the launch advert", bench::median(times[kWithAdvert]),
                 bare, kAdvertLimit, picture)
        && met;
    return met ? 0 : 1;
}
