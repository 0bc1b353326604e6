#pragma once

// The content body the app stores with a class-circle post or a homework:
// {"text", "pic_urls": [{"image", "thumbnail_pic"}, …]} or
// {"text", "video": {"url", "groupName", "fileId", "thumbnail_pic"}}, or
// {"text"} alone. Bodies are checked on the way in and read so that no
// stored value, old or odd, can make a reader fail.
#include <json/value.h>

#include <string>

namespace contentbody {

constexpr int kMaxPictures = 9;

// True for a body of that shape (every field a string, at most nine pictures,
// pictures or a clip, never both, and not empty).
[[nodiscard]] bool isValid(const std::string &json);

// The member `key` of `value` when `value` is an object and the member a
// string; "" otherwise.
[[nodiscard]] std::string stringMember(const Json::Value &value, const char *key);

} // namespace contentbody
