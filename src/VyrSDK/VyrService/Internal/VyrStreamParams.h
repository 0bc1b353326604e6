#pragma once

#include <cstdint>
#include <string>

// The stream parameters that accompany every play message: frame rate,
// quantiser, "recoder" and the picture size as width "x" height.
struct VyrStreamParams
{
    int32_t rate = 0;
    int32_t qp = 0;
    int32_t recoder = 0;
    std::string dis;
};
