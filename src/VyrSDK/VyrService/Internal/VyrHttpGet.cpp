#include "VyrSDK/VyrService/Internal/VyrHttpGet.h"

#include "VyrSDK/VyrService/Internal/CTcpClient.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>

namespace {

constexpr size_t kMaxHeaderBlock = 16 * 1024;

std::string lowered(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// The value of header `name` (lower case) in a header block, or null.
const std::string *findHeader(const std::vector<std::pair<std::string, std::string>> &fields, const std::string &name)
{
    for (const auto &[key, value] : fields)
        if (key == name)
            return &value;
    return nullptr;
}

bool parseHead(const std::string &head, int &status, std::vector<std::pair<std::string, std::string>> &fields)
{
    size_t lineEnd = head.find("\r\n");
    const std::string statusLine = head.substr(0, lineEnd);
    // "HTTP/1.x NNN reason"
    if (statusLine.size() < 12 || statusLine.compare(0, 7, "HTTP/1.") != 0 || statusLine[8] != ' ')
        return false;
    const std::string code = statusLine.substr(9, 3);
    if (!std::all_of(code.begin(), code.end(), [](unsigned char c) { return std::isdigit(c); }))
        return false;
    status = std::atoi(code.c_str());
    while (lineEnd != std::string::npos && lineEnd + 2 < head.size()) {
        const size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        const std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
        const size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0)
            return false;
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(" \t"));
        value.erase(value.find_last_not_of(" \t") + 1);
        fields.emplace_back(lowered(line.substr(0, colon)), value);
    }
    return true;
}

enum class Progress { More, Done, Bad };

// Appends the chunks complete in `raw` from `at` to `body`, leaving `at`
// at the first chunk still to come.
Progress dechunk(const std::string &raw, size_t &at, size_t maxBody, std::string &body)
{
    while (true) {
        const size_t lineEnd = raw.find("\r\n", at);
        if (lineEnd == std::string::npos)
            return raw.size() - at > 64 ? Progress::Bad : Progress::More;
        std::string sizeText = raw.substr(at, lineEnd - at);
        sizeText = sizeText.substr(0, sizeText.find(';')); // chunk extensions are ignored
        sizeText.erase(sizeText.find_last_not_of(" \t") + 1);
        if (sizeText.empty() || sizeText.size() > 8
            || !std::all_of(sizeText.begin(), sizeText.end(), [](unsigned char c) { return std::isxdigit(c); }))
            return Progress::Bad;
        const size_t size = std::strtoul(sizeText.c_str(), nullptr, 16);
        if (size == 0)
            return Progress::Done; // trailers, if any, are not needed
        if (body.size() + size > maxBody)
            return Progress::Bad;
        const size_t dataStart = lineEnd + 2;
        if (raw.size() < dataStart + size + 2)
            return Progress::More;
        if (raw.compare(dataStart + size, 2, "\r\n") != 0)
            return Progress::Bad;
        body.append(raw, dataStart, size);
        at = dataStart + size + 2;
    }
}

} // namespace

bool VyrHttpGet(const std::string &host, int port, const std::string &target,
                const std::vector<std::pair<std::string, std::string>> &headers, size_t maxBody, int timeoutSeconds,
                VyrHttpAnswer &answer)
{
    answer = {};
    if (timeoutSeconds <= 0 || target.empty() || target.front() != '/'
        || target.find_first_of("\r\n ") != std::string::npos)
        return false;
    CTcpClient client;
    if (!client.Open(host, port, timeoutSeconds))
        return false;
    const bool literalV6 = host.find(':') != std::string::npos;
    std::string request = "GET " + target + " HTTP/1.1\r\nHost: " + (literalV6 ? "[" + host + "]" : host);
    if (port != 80)
        request += ":" + std::to_string(port);
    request += "\r\nConnection: close\r\n";
    for (const auto &[name, value] : headers)
        request += name + ": " + value + "\r\n";
    request += "\r\n";
    for (size_t sent = 0; sent < request.size();) {
        const int n = client.Send(request.data() + sent, int(request.size() - sent), nullptr, 0, timeoutSeconds);
        if (n <= 0)
            return false;
        sent += size_t(n);
    }

    // The whole answer within the time allowed, however slowly it drips in.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    // Chunk framing may cost a few bytes per byte of body at worst.
    const size_t maxRaw = kMaxHeaderBlock + 4 * maxBody + 1024;
    std::string raw;
    size_t headEnd = std::string::npos;
    std::vector<std::pair<std::string, std::string>> fields;
    enum class Framing { Length, Chunked, Close } framing = Framing::Close;
    size_t length = 0;
    size_t chunkAt = 0; // the next chunk's size line, once the head is read
    char buffer[4096];
    while (true) {
        if (headEnd == std::string::npos) {
            headEnd = raw.find("\r\n\r\n");
            if (headEnd == std::string::npos && raw.size() > kMaxHeaderBlock)
                return false;
            if (headEnd != std::string::npos) {
                if (headEnd > kMaxHeaderBlock || !parseHead(raw.substr(0, headEnd), answer.status, fields))
                    return false;
                const std::string *encoding = findHeader(fields, "transfer-encoding");
                const std::string *contentLength = findHeader(fields, "content-length");
                if (encoding) {
                    if (lowered(*encoding) != "chunked")
                        return false;
                    framing = Framing::Chunked;
                    chunkAt = headEnd + 4;
                } else if (contentLength) {
                    if (contentLength->empty() || contentLength->size() > 9
                        || !std::all_of(contentLength->begin(), contentLength->end(),
                                        [](unsigned char c) { return std::isdigit(c); }))
                        return false;
                    length = std::strtoul(contentLength->c_str(), nullptr, 10);
                    if (length > maxBody)
                        return false;
                    framing = Framing::Length;
                }
            }
        }
        if (headEnd != std::string::npos) {
            const size_t bodyStart = headEnd + 4;
            if (framing == Framing::Length && raw.size() >= bodyStart + length) {
                answer.body = raw.substr(bodyStart, length);
                return true;
            }
            if (framing == Framing::Chunked) {
                const auto progress = dechunk(raw, chunkAt, maxBody, answer.body);
                if (progress == Progress::Bad)
                    return false;
                if (progress == Progress::Done)
                    return true;
            }
            if (framing == Framing::Close && raw.size() - bodyStart > maxBody)
                return false;
        }
        if (raw.size() > maxRaw)
            return false;
        const auto left = std::chrono::duration_cast<std::chrono::seconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        const int got = client.Receive(buffer, int(sizeof buffer), int(left.count()));
        if (got <= 0) {
            // A body that runs to the close ends here; any other is cut short.
            if (headEnd == std::string::npos || framing != Framing::Close)
                return false;
            answer.body = raw.substr(headEnd + 4);
            return true;
        }
        raw.append(buffer, size_t(got));
    }
}
