/*
 * Splits one complete control frame into its length, flag and JSON fields, first undoing the XOR
 * if the flag is not zero.
 */
#include "VyrSDK/VyrService/Internal/ParseBrenmoorCmd.h"

#include "VyrSDK/VyrService/Internal/VyrJson.h"

std::string Unscramble(const std::string &payload)
{
    std::string out = payload;
    for (auto &c : out)
        c = char(uint8_t(c) ^ kVyrScrambleKey);
    return out;
}

bool ParseBrenmoorCmd(const std::string &frame, int32_t &length, uint8_t &flag, int32_t &msgType,
                      int32_t &realm, Json::Value &params)
{
    if (frame.size() < 6)
        return false;
    const auto *p = reinterpret_cast<const uint8_t *>(frame.data());
    const int32_t n = int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
    if (n < 0 || int64_t(n) != int64_t(frame.size()) - 4)
        return false;
    length = n;
    flag = p[4];
    // Skips the length and flag and leaves off the final terminator: a 26-byte frame carries
    // length 22 and 20 payload bytes.
    std::string payload = frame.substr(5, frame.size() - 6);
    if (flag != 0)
        payload = Unscramble(payload);
    Json::Value root;
    if (!VyrParseJson(payload, root) || !root.isObject())
        return false;
    int32_t type = 0;
    int32_t family = 0;
    if (!VyrReadInt(root, "msgType", type) || !VyrReadInt(root, "realm", family))
        return false;
    // These outputs change only on success, whereas length and flag may already be set when
    // parsing fails.
    msgType = type;
    realm = family;
    params = root.get("params", Json::Value());
    return true;
}
