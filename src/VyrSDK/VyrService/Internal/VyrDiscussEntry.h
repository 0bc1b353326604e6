/*
 * Plain data without methods: one integer count and nine texts, which start as zero and empty
 * strings.
 */
#pragma once

#include <cstdint>
#include <string>

// One discussion entry of a camera.
struct VyrDiscussEntry
{
    int64_t discussCount = 0;
    std::string discussId;
    std::string content;
    std::string discussTime;
    std::string userId;
    std::string userNick;
    std::string picturePath;
    std::string refUserId;
    std::string refNick;
    std::string refDiscussId;
};
