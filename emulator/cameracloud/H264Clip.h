#pragma once

#include <string>
#include <vector>

// An Annex-B H.264 clip cut into access units, the unit the relay sends as
// one media frame.
struct H264Clip
{
    struct AccessUnit
    {
        std::string bytes;
        bool key = false; // holds an IDR slice
    };

    std::vector<AccessUnit> units;

    // Reads and cuts the file; false when it holds no access unit.
    [[nodiscard]] bool load(const std::string &path, std::string *error = nullptr);
    // Cuts Annex-B bytes into access units.
    [[nodiscard]] static std::vector<AccessUnit> split(const std::string &annexB);
};
