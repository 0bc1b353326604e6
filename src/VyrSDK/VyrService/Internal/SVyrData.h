#pragma once

#include <array>
#include <cstdint>
#include <string>

// One queued media frame of the video link.
struct SVyrData
{
    static constexpr int kHeaderSize = 28;

    std::string bytes; // H.264 access unit
    std::array<uint8_t, kHeaderSize> headerA {}; // live frame header
    std::array<uint8_t, kHeaderSize> headerB {}; // history frame header
    int32_t history = 0;

    // Key bit: bit 24 of the little-endian 64-bit word at header offset 12.
    [[nodiscard]] bool IsKeyFrame() const
    {
        const auto &header = history ? headerB : headerA;
        return (header[15] & 1) != 0;
    }
};
