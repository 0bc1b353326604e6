#pragma once

#include "VyrSDK/VyrService/Internal/VyrNodeLocation.h"

#include <string>

// Detail of a place or a camera: its texts and its location.
struct VyrNodeDetail : VyrNodeLocation
{
    std::string description;
    std::string phone;
    std::string other;
};
