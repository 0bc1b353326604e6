#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

// Where the reply router leaves the reply frame of one msgType for the
// request that waits for it. A request reserves the slot for its whole
// round trip (so two requests of one type never read each other's reply),
// arms it before sending (so a fast reply is not lost), and only a reply
// stored while armed wakes it. Replies carry no request id, so after a
// time-out the slot also expects the late reply of that request and drops
// it, even when it lands while the next request waits (the expectation
// lapses after kStaleWindowMs in case that reply never comes).
class ReplySlot final
{
public:
    explicit ReplySlot(int msgType) : m_msgType(msgType) {}
    ReplySlot(const ReplySlot &) = delete;
    ReplySlot &operator=(const ReplySlot &) = delete;

    [[nodiscard]] int MsgType() const { return m_msgType; }
    [[nodiscard]] std::unique_lock<std::mutex> Reserve() { return std::unique_lock(m_requestMutex); }

    void Arm();
    // True with the frame when a reply arrived within `milliseconds`.
    [[nodiscard]] bool WaitReply(int milliseconds, std::string &frame);
    void Disarm();
    // Router side: keeps the frame and wakes the waiter; answers false when
    // nobody waits (the frame is dropped).
    bool Store(const std::string &frame);

private:
    const int m_msgType;
    std::mutex m_requestMutex;
    std::mutex m_mutex;
    std::condition_variable m_condition;
    static constexpr uint32_t kStaleWindowMs = 15000;

    bool m_armed = false;
    int m_staleExpected = 0;
    uint32_t m_staleSince = 0;
    bool m_filled = false;
    std::string m_text;
};
