#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>
#include <vector>

// JSON and text helpers of the camera SDK.

[[nodiscard]] bool VyrParseJson(const std::string &text, Json::Value &out);
// Compact JSON (no indentation, no line breaks), UTF-8 kept as is.
[[nodiscard]] std::string VyrCompactJson(const Json::Value &value);
// Pretty JSON as the relay writes it ("{\n  ...").
[[nodiscard]] std::string VyrPrettyJson(const Json::Value &value);

// Reads an integer member: absent gives `fallback` and true; present but not
// an integral number gives false.
[[nodiscard]] bool VyrReadInt(const Json::Value &object, const char *key, int32_t &out,
                              int32_t fallback = 0);
// A text member, or empty when absent or not a string.
[[nodiscard]] std::string VyrReadText(const Json::Value &object, const char *key);

// GB18030 <-> UTF-8 (glibc iconv). False when the bytes are not valid.
[[nodiscard]] bool VyrGb18030ToUtf8(const std::string &in, std::string &out);
[[nodiscard]] bool VyrUtf8ToGb18030(const std::string &in, std::string &out);

// Splits at `separator`, keeping empty entries ("a;;b" -> a, "", b).
[[nodiscard]] std::vector<std::string> VyrSplit(const std::string &text, char separator);
// Leading decimal integer of a text ("12abc" -> 12, "x" -> 0).
[[nodiscard]] int64_t VyrLeadingInt(const std::string &text);
