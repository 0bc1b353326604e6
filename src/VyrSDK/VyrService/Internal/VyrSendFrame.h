#pragma once

#include <cstdint>

// One outgoing frame: int32 little-endian N (= payload + 2), a flag byte, the
// payload and a terminating zero, built in a fixed buffer on the sender's
// stack.
class VyrSendFrame final
{
public:
    static constexpr int kBufferSize = 30720;
    static constexpr int kMaxPayload = kBufferSize - 6;

    // False (and the record untouched) for a payload length outside 1..30714.
    [[nodiscard]] bool Build(uint8_t flag, const void *payload, int length);
    [[nodiscard]] const uint8_t *Data() const { return m_buffer; }
    [[nodiscard]] int32_t Length() const { return m_length; }

private:
    uint8_t m_buffer[kBufferSize];
    int32_t m_length = 0;
};
