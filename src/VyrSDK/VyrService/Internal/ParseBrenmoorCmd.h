#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>

// The one-byte key that scrambles payloads announced with flag 16; the camera
// cloud uses the same value.
inline constexpr uint8_t kVyrScrambleKey = 0x5A;
inline constexpr uint8_t kScrambledFlag = 16;

// XORs every byte with the key; applying it twice gives the bytes back.
[[nodiscard]] std::string Unscramble(const std::string &payload);

// Decodes one whole frame. False for a frame shorter than 6 bytes, a length
// field that disagrees with the frame size, a payload that is not a JSON
// object, or a "msgType"/"realm" that is present but not an integer.
[[nodiscard]] bool ParseBrenmoorCmd(const std::string &frame, int32_t &length, uint8_t &flag,
                                    int32_t &msgType, int32_t &realm, Json::Value &params);
