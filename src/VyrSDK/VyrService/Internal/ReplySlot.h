#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// Where the reply router leaves the reply frame of one msgType for the
// request that waits for it. A request reserves the slot for its whole
// round trip (so two requests of one type never read each other's reply),
// arms it before sending (so a fast reply is not lost), and only a reply
// stored while armed wakes it.
//
// Replies carry no request id. After a time-out the slot cannot tell a
// server that answers late from one that ignored the request, so it keeps
// both possible: a reply that lands while nobody waits is the late one and
// is dropped; the next request waits for one reply more than it needs and,
// when only one comes by its deadline, takes that one as its own. A lost
// reply so costs its own request and, at most, the wait of the next one.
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
    void LapseStaleLocked();

    const int m_msgType;
    std::mutex m_requestMutex;
    std::mutex m_mutex;
    std::condition_variable m_condition;
    // A late reply later than this is not waited for any more.
    static constexpr uint32_t kStaleWindowMs = 15000;
    static constexpr size_t kMaxKept = 8;

    bool m_armed = false;
    int m_staleExpected = 0;
    uint32_t m_staleSince = 0;
    std::vector<std::string> m_received; // replies stored since Arm, in order
};
