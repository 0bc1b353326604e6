// orbit-camera-emulator: the camera cloud on loopback. Prints its ports as
// one JSON line, then serves until SIGINT or SIGTERM.
#include "CameraCloudEmulator.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// The type a signal handler may write; volatile makes the wait loop read it anew each time.
volatile std::sig_atomic_t g_stop = 0;

// Only sets the flag, since printing or locking is not allowed inside a signal handler; main does
// the stopping.
void onSignal(int)
{
    g_stop = 1;
}

void usage()
{
    std::fprintf(stderr,
                 "usage: orbit-camera-emulator [--discovery-port N] [--control-port N] [--relay-port N]\n"
                 "                             [--clip FILE] [--fast]\n"
                 "  ports default to 0 (free ports); the account and relay password come from\n"
                 "  ORBIT_CAMERA_ACCOUNT and ORBIT_CAMERA_RELAY_PASSWORD when set.\n");
}

} // namespace

int main(int argc, char **argv)
{
    auto options = CameraCloudEmulator::optionsFromEnvironment();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument and steps i past it. For a flag that ends the command line it
        // gives null, so no branch matches and the program exits with usage and code 2.
        const auto value = [&]() -> const char * { return i + 1 < argc ? argv[++i] : nullptr; };
        const char *v = nullptr;
        if (arg == "--discovery-port" && (v = value()))
            options.discoveryPort = std::atoi(v);
        else if (arg == "--control-port" && (v = value()))
            options.controlPort = std::atoi(v);
        else if (arg == "--relay-port" && (v = value()))
            options.relayPort = std::atoi(v);
        else if (arg == "--clip" && (v = value()))
            options.clipPath = v;
        else if (arg == "--fast")
            options.realtime = false;
        else {
            usage();
            return 2;
        }
    }
    CameraCloudEmulator emulator(options);
    std::string error;
    if (!emulator.start(&error)) {
        std::fprintf(stderr, "orbit-camera-emulator: %s\n", error.c_str());
        return 1;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // Asked of the emulator after start, since a port of 0 in the options only requests a free
    // one.
    std::printf("{\"discovery\":%d,\"control\":%d,\"relay\":%d}\n", emulator.discoveryPort(), emulator.controlPort(),
                emulator.relayPort());
    // Into a pipe stdout is fully buffered, so without the flush a waiting reader would not see
    // the ports while this process sleeps.
    std::fflush(stdout);
    while (!g_stop)
        pause();
    emulator.stop();
    return 0;
}
