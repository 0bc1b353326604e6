#pragma once

#include <json/value.h>

#include <optional>
#include <string>

namespace jsontext {

// Compact UTF-8 JSON (Chinese text stays readable, no escapes).
[[nodiscard]] std::string write(const Json::Value &value);
// Parses with a depth and size limit; nullopt on any error.
[[nodiscard]] std::optional<Json::Value> parse(const std::string &text);

[[nodiscard]] Json::Value status(int status);

// `text` as a JSON string literal, quotes included, written as write() writes
// strings: for replies too large to build as a tree of values first.
void appendQuoted(std::string &out, const std::string &text);

} // namespace jsontext
