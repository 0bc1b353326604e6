#pragma once

#include <string>

// Deployment values of the camera SDK. The app fills them from its
// configuration before the first login; the defaults are the values the
// camera cloud's own clients use.
struct VyrSDKSettings
{
    // Password every client sends in a relay play request ("pwd").
    std::string relayPassword = "zqj";
    // Host whose address family decides IPv4 or IPv6; empty means the server
    // being connected to. Never a public name: only configured servers are
    // looked up.
    std::string probeHost;
    // Keep-alive period of both links, in milliseconds.
    int heartbeatIntervalMs = 10000;
    // Paces decoded pictures by the stream's frame rate and the backlog; off
    // only for measuring raw decoding speed.
    bool pacing = true;
    // Drops the frame backlog at a key frame once 60 frames wait, so the
    // picture catches up with the live stream. Off only for measuring: the
    // receiver then waits for room instead, and every frame is decoded.
    bool dropBacklog = true;
    // Pause between stopping playback and freeing the decoder's codec, in
    // milliseconds; tests that stop hundreds of times shorten it.
    int stopSettleMs = 500;
    // Console trace lines (off by default: they name servers and cameras).
    bool trace = false;
};

// A copy of the current settings; safe from any thread.
[[nodiscard]] VyrSDKSettings VyrGetSettings();
void VyrSetSettings(const VyrSDKSettings &settings);
