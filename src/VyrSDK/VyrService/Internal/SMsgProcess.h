#pragma once

#include <cstdint>
#include <string>

class CTcpClient;

// One complete frame cut from a registered socket.
struct SMsgProcess
{
    bool stop = false;
    std::string frame;
    uint32_t finishedAt = 0;
    CTcpClient *tcp = nullptr; // not owned
    std::string remoteAddress;
    uint32_t remotePort = 0;
};
