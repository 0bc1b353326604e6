#pragma once

#include <cstdint>
#include <string>

// A place of the camera cloud's node tree.
struct VyrTreeJiedian
{
    std::string nodeId;
    std::string nodeName;
    std::string parentTag;
    int64_t active = 0;
    int64_t cameraCount = 0;
    int64_t reserved = 0;
    int32_t cameraOnlineCount = 0;
};
