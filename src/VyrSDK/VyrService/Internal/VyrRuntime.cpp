/*
 * Supplies the SDK's sleep, tick clock and trace output.
 */
#include "VyrSDK/VyrService/Internal/VyrRuntime.h"

#include "VyrSDK/VyrService/Internal/VyrSDKSettings.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <thread>

void SleepMs(int milliseconds)
{
    if (milliseconds > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

uint32_t GetTickMs()
{
    timespec now {};
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0)
        return 0;
    const uint64_t ms = uint64_t(now.tv_sec) * 1000u + uint64_t(now.tv_nsec) / 1000000u;
    // The cast wraps about every 49.7 days. From 0xFFFFFF00 to 0x100, unsigned subtraction still
    // gives 512 ms.
    return uint32_t(ms);
}

void VyrLog(const char *format, ...)
{
    // Tested first, so a disabled trace formats nothing.
    if (!VyrGetSettings().trace)
        return;
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
}
