#pragma once

#include <string>

namespace crypto {

[[nodiscard]] std::string md5Hex(const std::string &bytes);    // lower-case hex
[[nodiscard]] std::string sha256Hex(const std::string &bytes); // lower-case hex
[[nodiscard]] std::string randomHex(int bytes);                // from the system's random source
[[nodiscard]] std::string randomDigits(int count);
// Equal-time comparison for secrets and digests.
[[nodiscard]] bool sameText(const std::string &a, const std::string &b);
// What the server keeps of a password digest: sha256(salt + lower-case digest).
[[nodiscard]] std::string passwordHash(const std::string &salt, const std::string &digest);

} // namespace crypto
