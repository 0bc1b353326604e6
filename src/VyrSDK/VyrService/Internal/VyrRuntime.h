#pragma once

#include <cstdint>

// Time and console helpers shared by every part of the camera SDK.

// Blocks the calling thread for `milliseconds`.
void SleepMs(int milliseconds);

// Millisecond clock truncated to 32 bits; compare stamps by unsigned
// subtraction, which stays correct across the wrap. Monotonic, so a change of
// the wall clock cannot stall heartbeats or waits.
[[nodiscard]] uint32_t GetTickMs();

// Console trace of the SDK, printed only when the trace setting is on. Never
// pass a password or a password hash.
void VyrLog(const char *format, ...) __attribute__((format(printf, 1, 2)));
