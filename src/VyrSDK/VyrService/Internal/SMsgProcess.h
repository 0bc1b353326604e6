#pragma once

#include "VyrSDK/VyrService/Internal/CPeriodicThread.h"

#include <atomic>
#include <cstdint>
#include <string>

class CTcpClient;

// One complete frame cut from a registered socket. A frame processed on a
// thread of its own is owned by its socket's record, which joins that thread
// before freeing it.
struct SMsgProcess
{
    CPeriodicThread thread; // only for a frame with a thread of its own
    std::atomic<bool> stop {false};
    std::string frame;
    std::atomic<uint32_t> finishedAt {0};
    CTcpClient *tcp = nullptr; // not owned
    std::string remoteAddress;
    uint32_t remotePort = 0;
};
