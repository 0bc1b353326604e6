#pragma once

#include <string>
#include <utility>
#include <vector>

// One HTTP/1.1 GET over the SDK's TCP client, for the small JSON answers of
// the discovery service: the answer's body by its length, in chunks, or up
// to the peer's close. Everything the peer sends is bounded: the header
// block, the body (`maxBody`), the framing and the whole exchange's time.
struct VyrHttpAnswer
{
    int status = 0;
    std::string body;
};

// False when the server cannot be reached, the exchange runs out of time,
// or the answer is malformed or larger than allowed.
[[nodiscard]] bool VyrHttpGet(const std::string &host, int port, const std::string &target,
                              const std::vector<std::pair<std::string, std::string>> &headers, size_t maxBody,
                              int timeoutSeconds, VyrHttpAnswer &answer);
