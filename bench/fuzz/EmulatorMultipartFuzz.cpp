// The emulator's reading of multipart bodies, the way a photo upload reaches
// it: the engine's parser splits the body as it arrives, in pieces of any
// size, the emulator's reader collects the parts within its limits and its
// form takes the text parts. The first byte chooses the size of the pieces,
// so that a boundary split across two reads is tried too.
#include "Form.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace {

constexpr size_t kMaxParts = 64;
constexpr size_t kMaxBody = 64 * 1024;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t piece = size_t(data[0]) + 1;
    const char *body = reinterpret_cast<const char *>(data + 1);
    const size_t length = size - 1;

    MultipartReader parts(kMaxParts, kMaxBody);
    http::MultipartParser parser(
        http::boundaryOf("multipart/form-data; boundary=orbitfuzz"),
        [&](const http::MultipartFormData &header) { return parts.header(header); },
        [&](const char *content, size_t contentLength) { return parts.content(content, contentLength); });
    bool going = true;
    for (size_t at = 0; going && at < length; at += piece)
        going = parser.feed(body + at, std::min(piece, length - at));
    const auto read = parts.finish(going && parser.complete());
    Form form;
    std::string error;
    if (!parts.overLimit() && addTextParts(form, read, &error)) {
        for (const auto &[name, value] : form.fields())
            (void)form.integer(name);
    }
    return 0;
}
