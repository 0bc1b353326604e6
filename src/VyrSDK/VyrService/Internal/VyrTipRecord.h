#pragma once

#include <cstdint>
#include <string>

// A tip notice pushed by the camera cloud.
struct VyrTipRecord
{
    int32_t realm = 0;
    int32_t cmd = 0;
    int32_t tipId = 0;
    std::string tipKindId;
    std::string tipKindName;
    std::string tipTitle;
    std::string tipContent;
    std::string tipDatetime;
};
