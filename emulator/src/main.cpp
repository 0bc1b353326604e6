// orbit-emulator: every server the app talks to, on loopback, with demo data.
#include "AdminServer.h"
#include "CameraCloudService.h"
#include "ChatAccounts.h"
#include "EmulatorState.h"
#include "HttpEngine.h"
#include "ImageServer.h"
#include "LiveRoomService.h"
#include "PushGateway.h"
#include "SchoolServer.h"
#include "Seed.h"
#include "StoreServer.h"
#include "VideoFileServer.h"
#include "actions/Actions.h"

#include <QCoreApplication>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The video server's signing salt when neither --video-salt nor
// ORBIT_VIDEO_SALT gives one; the app's default is the same text.
constexpr const char *kDefaultVideoSalt = "orbitcampus";

// Written to stderr because stdout is kept for the port line, which other programs may parse.
void printUsage()
{
    std::fputs("usage: orbit-emulator [--db FILE] [--seed DIR] [--port 0]\n"
               "       [--port-main N] [--port-live N] [--port-files N] [--port-image N]\n"
               "       [--port-store N] [--port-push N] [--port-admin N] [--port-room N]\n"
               "       [--port-camera-discovery N] [--port-camera-control N] [--port-camera-relay N]\n"
               "       [--camera-clip FILE]\n"
               "       [--video-salt TEXT] [--sms-code CODE] [--session-idle SECONDS]\n"
               "       [--password-lock SECONDS] [--stream-stall SECONDS] [--held-bytes MIB]\n"
               "       [--waker-pause MS]  (tests: the servers' timer pauses so long in its pass)\n"
               "       [--xmpp-dir DIR]  (the local XMPP server's folder: its accounts are provisioned)\n"
               "Prints its ports as one JSON line, stops on SIGTERM or SIGINT.\n",
               stderr);
}

// Takes a decimal number from 0 to 65535 and refuses trailing text such as "80x"; port is left
// alone on failure. The options for seconds, milliseconds and MiB use it too, so they share that
// upper limit.
bool parsePort(const char *text, int &port)
{
    char *end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (!end || *end != '\0' || value < 0 || value > 65535)
        return false;
    port = static_cast<int>(value);
    return true;
}

// Fills in defaults, then the environment, then the arguments from left to right, so a later
// source overrides an earlier one. On false, main exits with 2.
bool parseOptions(int argc, char **argv, EmulatorOptions &options, std::string &cameraClip)
{
    options.dbPath = "orbit-emulator.db";
    options.seedDir = ORBIT_EMULATOR_DEMO_DIR;
    options.ports = {{"main", 9001}, {"live", 9201}, {"files", 9080}, {"image", 9002},
                     {"store", 9003}, {"push", 9004}, {"admin", 9005}, {"room", 9006},
                     {CameraCloudService::kDiscovery, 8001}, {CameraCloudService::kControl, 8002},
                     {CameraCloudService::kRelay, 8003}};
    // A variable that is set but empty counts as not set, here and for the salt.
    if (const char *xmpp = std::getenv("ORBIT_XMPP_DIR"); xmpp && *xmpp)
        options.xmppDir = xmpp;
    if (const char *salt = std::getenv("ORBIT_VIDEO_SALT"); salt && *salt)
        options.videoSalt = salt;
    else
        options.videoSalt = kDefaultVideoSalt;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        // Checks that an argument follows and steps over it, so the loop doesn't read the value as
        // an option. It has to run before value is used, since value is null after the last
        // argument.
        const auto needValue = [&] {
            if (!value) {
                std::fprintf(stderr, "orbit-emulator: %s needs a value\n", arg.c_str());
                return false;
            }
            ++i;
            return true;
        };
        if (arg == "--help" || arg == "-h") {
            printUsage();
            std::exit(0);
        } else if (arg == "--db") {
            if (!needValue())
                return false;
            options.dbPath = value;
        } else if (arg == "--seed") {
            if (!needValue())
                return false;
            options.seedDir = value;
        } else if (arg == "--port") {
            int port = 0;
            if (!needValue() || !parsePort(value, port) || port != 0) {
                std::fputs("orbit-emulator: --port takes 0 (free ports for every server)\n", stderr);
                return false;
            }
            // This overwrites ports set earlier on the line: "--port 0 --port-main 9100" leaves
            // main at 9100, while the reverse order sets it to 0 again.
            for (auto &[name, p] : options.ports)
                p = 0;
        } else if (arg.rfind("--port-", 0) == 0) {
            // "--port-camera-relay" is cut to "camera-relay" and becomes "camera_relay". The name
            // must already be a key of ports, so a misspelt server is refused instead of being
            // added.
            auto name = arg.substr(7);
            std::replace(name.begin(), name.end(), '-', '_'); // --port-camera-relay
            int port = 0;
            if (options.ports.count(name) == 0 || !needValue() || !parsePort(value, port)) {
                std::fprintf(stderr, "orbit-emulator: bad option %s\n", arg.c_str());
                return false;
            }
            options.ports[name] = port;
        } else if (arg == "--video-salt") {
            if (!needValue())
                return false;
            options.videoSalt = value;
        } else if (arg == "--camera-clip") {
            if (!needValue())
                return false;
            cameraClip = value;
        } else if (arg == "--xmpp-dir") {
            if (!needValue())
                return false;
            options.xmppDir = value;
        } else if (arg == "--sms-code") {
            if (!needValue())
                return false;
            options.fixedSmsCode = value;
        } else if (arg == "--session-idle") {
            int seconds = 0;
            // Zero is refused here and for --stream-stall and --held-bytes, but accepted for
            // --waker-pause and --password-lock.
            if (!needValue() || !parsePort(value, seconds) || seconds == 0)
                return false;
            options.sessionIdleSeconds = seconds;
        } else if (arg == "--stream-stall") {
            int seconds = 0;
            if (!needValue() || !parsePort(value, seconds) || seconds == 0)
                return false;
            // This and the next two engine settings are static calls that act at once, outside
            // EmulatorOptions; they are made before any server exists.
            http::Engine::setStreamStallSeconds(seconds);
        } else if (arg == "--waker-pause") {
            int ms = 0;
            if (!needValue() || !parsePort(value, ms))
                return false;
            http::Engine::setWakerPassPause(ms);
        } else if (arg == "--held-bytes") {
            // What the servers hold for one client address at once (four
            // times that in all): 256 MiB unless told.
            int mib = 0;
            if (!needValue() || !parsePort(value, mib) || mib == 0)
                return false;
            // Shifting by 20 turns MiB into bytes and by 22 into four times that: 256 gives
            // 268435456 for one address and 1073741824 in all. The value is widened to 64 bits
            // first because 65535 shifted by 22 doesn't fit in 32.
            http::Engine::setHeldBytesBounds(std::uint64_t(mib) << 20, std::uint64_t(mib) << 22);
        } else if (arg == "--password-lock") {
            int seconds = 0;
            if (!needValue() || !parsePort(value, seconds))
                return false;
            options.passwordLockSeconds = seconds;
        } else {
            std::fprintf(stderr, "orbit-emulator: unknown option %s\n", arg.c_str());
            printUsage();
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // Signals are taken by sigwait below; every server thread inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a connection the client has closed then fails with an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);

    EmulatorOptions options;
    std::string cameraClip;
    if (!parseOptions(argc, argv, options, cameraClip))
        return 2;
    // Every connection and open stream is a descriptor: take all the system allows.
    (void)http::Engine::raiseDescriptorLimit();

    // For Qt's image plugins (JPEG); no display is used.
    QCoreApplication application(argc, argv);

    EmulatorState state(options);
    std::string error;
    // The database is prepared only if it opened; either failure leaves its text in error and
    // exits with 1.
    if (!state.db().open(options.dbPath, &error) || !prepareDatabase(state, &error)) {
        std::fprintf(stderr, "orbit-emulator: %s: %s\n", options.dbPath.c_str(), error.c_str());
        return 1;
    }

    if (!options.xmppDir.empty()) {
        chataccounts::ensure(state.db());
        if (!chataccounts::provision(state.db(), options.xmppDir, &error)) {
            std::fprintf(stderr, "orbit-emulator: %s\n", error.c_str());
            return 1;
        }
    }

    auto mainServer = std::make_unique<SchoolServer>(state, Base::Main);
    auto liveServer = std::make_unique<SchoolServer>(state, Base::Live);
    registerMainActions(*mainServer);
    registerLiveActions(*liveServer);
    auto push = std::make_unique<PushGateway>(state);
    // The raw pointer is taken before push is moved into the list below. The move hands over
    // ownership but leaves the object where it is, so state's pointer stays good until services is
    // cleared; the same holds for rooms.
    state.setPushGateway(push.get());
    auto rooms = std::make_unique<LiveRoomService>(state);
    state.setLiveRooms(rooms.get());

    // The order here is the order of binding, starting and the port line, and the reverse is the
    // order of stopping.
    std::vector<std::unique_ptr<EmulatorService>> services;
    services.push_back(std::move(mainServer));
    services.push_back(std::move(liveServer));
    services.push_back(std::make_unique<VideoFileServer>(state));
    services.push_back(std::make_unique<ImageServer>(state));
    services.push_back(std::make_unique<StoreServer>(state));
    services.push_back(std::move(push));
    services.push_back(std::move(rooms));
    services.push_back(std::make_unique<AdminServer>(state));
    services.push_back(std::make_unique<CameraCloudService>(options.ports, cameraClip));
    // Further services are added here: an EmulatorService each (bind() gives
    // its first port, morePorts() any others), bound and started with the
    // others, its ports in the port line.

    std::string portLine = "{";
    // All servers are bound before any is started, so state knows every port by the time the first
    // request can be handled. A service without an entry in ports asks for 0.
    for (const auto &service : services) {
        const auto wanted = options.ports.count(service->name()) ? options.ports.at(service->name()) : 0;
        const int port = service->bind(wanted);
        if (port <= 0) {
            std::fprintf(stderr, "orbit-emulator: cannot listen on 127.0.0.1:%d for %s\n", wanted,
                         service->name().c_str());
            return 1;
        }
        state.setPort(service->name(), port);
        // The text starts as "{", so a size above 1 means an entry is already there and a comma is
        // due: {"main":9001,"live":9201}. The extra ports below follow their service's first one
        // and need no such test.
        portLine += (portLine.size() > 1 ? "," : "") + std::string("\"") + service->name() + "\":" + std::to_string(port);
        for (const auto &[name, more] : service->morePorts()) {
            state.setPort(name, more);
            portLine += ",\"" + name + "\":" + std::to_string(more);
        }
    }
    portLine += "}";
    for (const auto &service : services)
        service->start();
    // Printed after the start, so whoever reads the line can connect at once. The flush matters
    // when stdout is a pipe, where the line would otherwise sit in the buffer while main waits.
    std::printf("%s\n", portLine.c_str());
    std::fflush(stdout);

    int signal = 0;
    // The main thread sleeps here until one of the two blocked signals arrives.
    sigwait(&stopSignals, &signal);
    // Set before the stop calls, so code that watches the flag sees it while the servers are
    // shutting down.
    state.stopping = true;
    for (auto it = services.rbegin(); it != services.rend(); ++it)
        (*it)->stop();
    // Destroys the servers while state still exists and before the database closes, since they
    // were built on state and may use it up to their end.
    services.clear();
    state.db().close();
    return 0;
}
