/*
 * Lays out one outgoing frame in the object's own buffer, where Data and Length then expose it.
 */
#include "VyrSDK/VyrService/Internal/VyrSendFrame.h"

#include <cstring>

bool VyrSendFrame::Build(uint8_t flag, const void *payload, int length)
{
    if (!payload || length < 1 || length > kMaxPayload)
        return false;
    // N counts the flag and the terminator but not itself: a 3-byte payload gives N = 5 and 9
    // bytes in all.
    const uint32_t n = uint32_t(length + 2);
    m_buffer[0] = uint8_t(n);
    m_buffer[1] = uint8_t(n >> 8);
    m_buffer[2] = uint8_t(n >> 16);
    m_buffer[3] = uint8_t(n >> 24);
    m_buffer[4] = flag;
    std::memcpy(m_buffer + 5, payload, size_t(length));
    m_buffer[5 + length] = 0;
    m_length = length + 6;
    return true;
}
