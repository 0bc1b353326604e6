#pragma once

#include <string>

// Location of one place (location reply).
struct VyrNodeLocation
{
    std::string province;
    std::string district;
    std::string city;
    std::string address;
    double address_x = 0;
    double address_y = 0;
    bool isLocationValid = false;
};
