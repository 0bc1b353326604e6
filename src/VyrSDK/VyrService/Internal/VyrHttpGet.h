#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

// One HTTP/1.1 GET over the SDK's TCP client, for the small JSON answers of
// the discovery service: the answer's body by its length, in chunks, or up
// to the peer's orderly close. Everything the peer sends is bounded: the
// header block, the body (`maxBody`), the framing and the whole exchange's
// time, connecting and sending included.
struct VyrHttpAnswer
{
    int status = 0;
    std::string body;
};

// False when the server cannot be reached, the exchange runs out of time,
// the connection fails or is reset before the answer is whole, or the answer
// is malformed or larger than allowed.
[[nodiscard]] bool VyrHttpGet(const std::string &host, int port, const std::string &target,
                              const std::vector<std::pair<std::string, std::string>> &headers, size_t maxBody,
                              int timeoutSeconds, VyrHttpAnswer &answer);

// Reads one answer from the bytes as they arrive. Interim (1xx) answers are
// passed over; the status is exactly three digits; the body's length is its
// one Content-Length, its chunks, or everything up to the orderly close.
class VyrHttpAnswerReader final
{
public:
    enum class State { More, Done, Bad };

    explicit VyrHttpAnswerReader(size_t maxBody);

    State Feed(const char *data, size_t size);
    // The peer closed in order: the end of a body that runs to the close,
    // and a cut answer otherwise.
    State Close();
    [[nodiscard]] const VyrHttpAnswer &Answer() const { return m_answer; }

private:
    enum class Framing { None, Length, Chunked, Close };

    State Advance();
    State ReadHead();

    const size_t m_maxBody;
    std::string m_raw;        // bytes not yet taken into the answer
    size_t m_headBytes = 0;   // bytes of every head so far, interim ones included
    int m_interim = 0;
    Framing m_framing = Framing::None;
    size_t m_length = 0;
    State m_state = State::More;
    VyrHttpAnswer m_answer;
};
