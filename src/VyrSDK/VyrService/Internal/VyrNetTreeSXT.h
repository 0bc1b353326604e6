#pragma once

#include <cstdint>
#include <string>

// A camera of the node tree with the address of its relay server.
struct VyrNetTreeSXT
{
    std::string cameraId;
    std::string cameraName;
    std::string nodeId;
    std::string transpondIP;
    int64_t transpondPort = 0;
    std::string extraText;
    bool expired = false;
    int64_t active = 0;
    int64_t extra1 = 0;
    int64_t extra2 = 0;
};
