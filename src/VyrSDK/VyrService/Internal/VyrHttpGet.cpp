/*
 * Performs one blocking GET and parses the answer incrementally. VyrHttpGet sends the request,
 * then hands each received block to VyrHttpAnswerReader until that reports Done or Bad. The reader
 * collects bytes in m_raw; ReadHead strips the heads and picks the framing, and Advance then takes
 * the body out by that framing. More asks for further bytes, while Done and Bad are final. The
 * caller's answer is filled only on Done.
 */
#include "VyrSDK/VyrService/Internal/VyrHttpGet.h"

#include "VyrSDK/VyrService/Internal/CTcpClient.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>

namespace {

constexpr size_t kMaxHeaderBlock = 16 * 1024;
constexpr int kMaxInterimAnswers = 8;
// Longest run of bytes accepted without a line end where a chunk size is expected, so a peer
// cannot grow the buffer with an endless size line.
constexpr size_t kMaxChunkLine = 64;

std::string lowered(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

std::string trimmed(const std::string &text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Empty text counts as no number; without that test all_of would accept it.
bool allDigits(const std::string &text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

using Fields = std::vector<std::pair<std::string, std::string>>;

// "HTTP/1.x NNN reason": exactly three digits, then the end or a space.
bool parseStatusLine(const std::string &line, int &status)
{
    // The shortest valid line is 12 characters, as in "HTTP/1.1 200": the minor version is at
    // index 7, a space at 8 and the code at 9 to 11. The size test comes first because the
    // indexing below relies on it.
    if (line.size() < 12 || line.compare(0, 7, "HTTP/1.") != 0 || !std::isdigit(static_cast<unsigned char>(line[7]))
        || line[8] != ' ')
        return false;
    const std::string code = line.substr(9, 3);
    if (!allDigits(code) || (line.size() > 12 && line[12] != ' ') || code[0] == '0')
        return false;
    status = std::atoi(code.c_str());
    return true;
}

// `from` is the index of the line break that ends the status line, so each field starts two
// characters after the previous break. Names are lowercased here, which lets later code compare
// them directly. A line without a colon, or with nothing before it, makes the whole head bad.
bool parseFields(const std::string &head, size_t from, Fields &fields)
{
    size_t lineEnd = from;
    while (lineEnd != std::string::npos && lineEnd + 2 < head.size()) {
        const size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        const std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
        const size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0)
            return false;
        fields.emplace_back(lowered(line.substr(0, colon)), trimmed(line.substr(colon + 1)));
    }
    return true;
}

// The one length every Content-Length field (and every item of a list in
// one) agrees on; false when they differ or one is no number.
bool contentLength(const Fields &fields, bool &present, size_t &length)
{
    present = false;
    for (const auto &[name, value] : fields) {
        if (name != "content-length")
            continue;
        size_t at = 0;
        // The bound is inclusive so that an empty last item is still examined: "5," leaves `at` at
        // 2, equal to the size, and the empty item is refused. For "5" it moves to 2, past the
        // size of 1, and the loop ends.
        while (at <= value.size()) {
            const size_t comma = std::min(value.find(',', at), value.size());
            const std::string item = trimmed(value.substr(at, comma - at));
            // Nine digits give at most 999999999, which fits size_t even at 32 bits, so strtoul
            // cannot overflow.
            if (!allDigits(item) || item.size() > 9)
                return false;
            const size_t itemLength = std::strtoul(item.c_str(), nullptr, 10);
            // "5, 5" is accepted as 5, while "5, 6" is refused because the end of the body would
            // be ambiguous.
            if (present && itemLength != length)
                return false;
            present = true;
            length = itemLength;
            at = comma + 1;
        }
    }
    return true;
}

} // namespace

VyrHttpAnswerReader::VyrHttpAnswerReader(size_t maxBody)
    : m_maxBody(maxBody)
{
}

VyrHttpAnswerReader::State VyrHttpAnswerReader::Feed(const char *data, size_t size)
{
    if (m_state != State::More)
        return m_state;
    m_raw.append(data, size);
    m_state = Advance();
    return m_state;
}

VyrHttpAnswerReader::State VyrHttpAnswerReader::Close()
{
    if (m_state != State::More)
        return m_state;
    // Only a body without a declared length may end this way. Its bytes have been waiting in
    // m_raw, since Advance does not move them for this framing.
    if (m_framing == Framing::Close) {
        m_answer.body += m_raw;
        m_raw.clear();
        m_state = m_answer.body.size() > m_maxBody ? State::Bad : State::Done;
    } else {
        m_state = State::Bad;
    }
    return m_state;
}

VyrHttpAnswerReader::State VyrHttpAnswerReader::ReadHead()
{
    while (m_framing == Framing::None) {
        const size_t headEnd = m_raw.find("\r\n\r\n");
        // Heads already consumed count too, so a series of interim answers shares one 16 KiB
        // allowance with the final head.
        if (headEnd == std::string::npos)
            return m_headBytes + m_raw.size() > kMaxHeaderBlock ? State::Bad : State::More;
        m_headBytes += headEnd + 4;
        if (m_headBytes > kMaxHeaderBlock)
            return State::Bad;
        const std::string head = m_raw.substr(0, headEnd);
        // What remains after the head is either the next head or the first body bytes.
        m_raw.erase(0, headEnd + 4);
        const size_t lineEnd = head.find("\r\n");
        int status = 0;
        Fields fields;
        if (!parseStatusLine(head.substr(0, lineEnd), status)
            || (lineEnd != std::string::npos && !parseFields(head, lineEnd, fields)))
            return State::Bad;
        if (status >= 100 && status < 200) {
            // An interim answer (100 Continue, 103 Early Hints): the real one
            // follows. Switching protocols was never asked for.
            if (status == 101 || ++m_interim > kMaxInterimAnswers)
                return State::Bad;
            // Framing is still None, so the loop looks for the next head in the bytes already
            // held.
            continue;
        }
        m_answer.status = status;
        const std::string *encoding = nullptr;
        for (const auto &[name, value] : fields)
            if (name == "transfer-encoding")
                encoding = &value;
        bool hasLength = false;
        if (!contentLength(fields, hasLength, m_length))
            return State::Bad;
        // Chunked framing wins over a length, but a malformed or contradictory Content-Length has
        // already failed the answer above.
        if (encoding) {
            if (lowered(*encoding) != "chunked")
                return State::Bad;
            m_framing = Framing::Chunked;
        } else if (hasLength) {
            if (m_length > m_maxBody)
                return State::Bad;
            m_framing = Framing::Length;
        } else {
            m_framing = Framing::Close;
        }
    }
    return State::More;
}

VyrHttpAnswerReader::State VyrHttpAnswerReader::Advance()
{
    // More from ReadHead has two meanings, and the framing tells them apart: None means the head
    // is still incomplete, anything else means the body can be read.
    if (const auto head = ReadHead(); head != State::More || m_framing == Framing::None)
        return head;
    switch (m_framing) {
    case Framing::Length:
        // The body is copied once, when it is whole; bytes beyond the declared length are dropped.
        if (m_raw.size() < m_length)
            return State::More;
        m_answer.body = m_raw.substr(0, m_length);
        m_raw.clear();
        return State::Done;
    case Framing::Close:
        return m_raw.size() > m_maxBody ? State::Bad : State::More;
    case Framing::Chunked:
        // Each chunk is taken out of the raw bytes once it is whole.
        while (true) {
            const size_t lineEnd = m_raw.find("\r\n");
            if (lineEnd == std::string::npos)
                return m_raw.size() > kMaxChunkLine ? State::Bad : State::More;
            std::string sizeText = m_raw.substr(0, lineEnd);
            sizeText = trimmed(sizeText.substr(0, sizeText.find(';'))); // chunk extensions are ignored
            // At most eight hex digits keep the value within 32 bits. A line "1a;x=1" is cut to
            // "1a" and gives 26.
            if (sizeText.empty() || sizeText.size() > 8
                || !std::all_of(sizeText.begin(), sizeText.end(), [](unsigned char c) { return std::isxdigit(c); }))
                return State::Bad;
            const size_t size = std::strtoul(sizeText.c_str(), nullptr, 16);
            if (size == 0)
                return State::Done; // trailers, if any, are not needed
            // Checked before the chunk's data is awaited, so an oversized chunk is refused from
            // its size line alone.
            if (m_answer.body.size() + size > m_maxBody)
                return State::Bad;
            const size_t dataStart = lineEnd + 2;
            // Nothing is consumed until the data and its closing line break are here, so the next
            // Feed parses the same size line again. For "5\r\nhello\r\n" the data starts at 3 and
            // 3 + 5 + 2 = 10 bytes are needed.
            if (m_raw.size() < dataStart + size + 2)
                return State::More;
            if (m_raw.compare(dataStart + size, 2, "\r\n") != 0)
                return State::Bad;
            m_answer.body.append(m_raw, dataStart, size);
            m_raw.erase(0, dataStart + size + 2);
        }
    case Framing::None:
        break;
    }
    return State::More;
}

bool VyrHttpGet(const std::string &host, int port, const std::string &target,
                const std::vector<std::pair<std::string, std::string>> &headers, size_t maxBody, int timeoutSeconds,
                VyrHttpAnswer &answer)
{
    // Cleared first, so after a failure the caller sees status 0 and an empty body, not an earlier
    // answer.
    answer = {};
    // A space or line break in the target would end the request line early.
    if (timeoutSeconds <= 0 || target.empty() || target.front() != '/'
        || target.find_first_of("\r\n ") != std::string::npos)
        return false;
    // Connecting, sending and reading share the time allowed, however slowly
    // the peer accepts, takes or drips.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    CTcpClient client;
    if (!client.OpenBy(host, port, deadline))
        return false;
    // A colon in the host marks an IPv6 literal, which needs brackets to keep its colons apart
    // from the port's: "::1" with port 8080 becomes "[::1]:8080".
    const bool literalV6 = host.find(':') != std::string::npos;
    std::string request = "GET " + target + " HTTP/1.1\r\nHost: " + (literalV6 ? "[" + host + "]" : host);
    if (port != 80)
        request += ":" + std::to_string(port);
    request += "\r\nConnection: close\r\n";
    for (const auto &[name, value] : headers)
        request += name + ": " + value + "\r\n";
    request += "\r\n";
    // One send may take only part of the request, so the rest is offered again from where it
    // stopped.
    for (size_t sent = 0; sent < request.size();) {
        const int n = client.SendBy(request.data() + sent, int(request.size() - sent), deadline);
        if (n <= 0)
            return false;
        sent += size_t(n);
    }

    VyrHttpAnswerReader reader(maxBody);
    char buffer[4096];
    while (true) {
        CTcpClient::ReceiveEnd end = CTcpClient::ReceiveEnd::Failed;
        const int got = client.ReceiveBy(buffer, int(sizeof buffer), deadline, end);
        // Only an orderly close ends an answer; a time-out or a reset cuts it.
        const auto state = got > 0 ? reader.Feed(buffer, size_t(got))
            : end == CTcpClient::ReceiveEnd::Closed ? reader.Close()
                                                    : VyrHttpAnswerReader::State::Bad;
        if (state == VyrHttpAnswerReader::State::Done) {
            answer = reader.Answer();
            return true;
        }
        if (state == VyrHttpAnswerReader::State::Bad)
            return false;
    }
}
