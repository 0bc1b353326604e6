// The push gateway's stream as the app reads it: any bytes, cut into reads at
// places the input chooses (its first byte picks the read size).
#include "platform/kits/push/PushStreamParser.h"

#include <cstddef>
#include <algorithm>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t step = 1 + data[0] % 64;
    platform::PushStreamParser parser;
    for (size_t at = 1; at < size; at += step) {
        const auto bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data) + at, qsizetype(std::min(step, size - at)));
        for (const auto &event : parser.feed(bytes))
            (void)event.payload.value(QStringLiteral("aps")).toMap().value(QStringLiteral("alert")).toString();
    }
    return 0;
}
