// libFuzzer target: the discovery's HTTP reader (status line, headers,
// interim answers, lengths, chunks and bodies up to the close) on arbitrary
// bytes, arriving in pieces cut where the input's first bytes say. Each
// answer it accepts has to keep its own limits.
#include "VyrSDK/VyrService/Internal/VyrHttpGet.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    constexpr size_t kMaxBody = 4096;
    if (size < 2)
        return 0;
    // The first two bytes: the length of every piece and whether the peer closes at the end.
    const size_t piece = 1 + data[0] % 64;
    const bool closes = (data[1] & 1) != 0;
    data += 2;
    size -= 2;

    VyrHttpAnswerReader reader(kMaxBody);
    auto state = VyrHttpAnswerReader::State::More;
    for (size_t at = 0; at < size && state == VyrHttpAnswerReader::State::More; at += piece) {
        const size_t length = size - at < piece ? size - at : piece;
        state = reader.Feed(reinterpret_cast<const char *>(data + at), length);
    }
    if (state == VyrHttpAnswerReader::State::More && closes)
        state = reader.Close();
    if (state == VyrHttpAnswerReader::State::Done) {
        const auto &answer = reader.Answer();
        // A whole answer: a final status of three digits and a body within the limit.
        if (answer.status < 200 || answer.status > 999 || answer.body.size() > kMaxBody)
            std::abort();
    }
    return 0;
}
