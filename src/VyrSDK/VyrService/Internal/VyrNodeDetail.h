#pragma once

#include <string>

// Detail of a place or a camera.
struct VyrNodeDetail
{
    std::string description;
    std::string phone;
    std::string other;
    std::string province;
    std::string district;
    std::string city;
    std::string address;
    double address_x = 0;
    double address_y = 0;
    bool isLocationValid = false;
};
