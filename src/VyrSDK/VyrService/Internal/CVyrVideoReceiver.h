#pragma once

#include "VyrSDK/VyrService/Internal/CStateThread.h"
#include "VyrSDK/VyrService/Internal/CTcpClient.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class CVyrCallBackManager;
class CVyrQueueData;

// Receiving end of a relay video link: cuts media frames (type 1, a 28-byte
// header then H.264) into the frame queue and hands JSON frames (type 0) to
// the play callback.
class CVyrVideoReceiver final
{
public:
    static constexpr int kBufferSize = 204800;
    static constexpr int kHeaderSize = 28;

    CVyrVideoReceiver(CVyrQueueData *queue, std::atomic<int> *frameRate);
    ~CVyrVideoReceiver();
    CVyrVideoReceiver(const CVyrVideoReceiver &) = delete;
    CVyrVideoReceiver &operator=(const CVyrVideoReceiver &) = delete;

    [[nodiscard]] bool ConnectAndSend(const std::string &host, int port, const std::string &bytes);
    void Start();
    void Stop();
    [[nodiscard]] bool IsRunning() const { return m_running; }
    void SetCallback(const CVyrCallBackManager *callback) { m_callback = callback; }
    void SetHistory(bool history) { m_history = history; }
    [[nodiscard]] CTcpClient &Tcp() { return m_tcp; }

    // One frame per call: the frame's length N, 0 once stopped, -1 when the
    // relay closed the link.
    int ReceiveFromTcp();

    enum class Scan { None, Incomplete, Frame };
    // Looks for the next frame start at or after `from` in buffer[0, fill).
    // A start is a type byte (1 followed by four zero bytes, or 0 followed
    // by "{\n  ") at t >= 4 whose length field at t - 4 is sound for its
    // type and fits the buffer. On Frame/Incomplete `start` is t and
    // `length` its N; on None `start` is where scanning may resume.
    [[nodiscard]] static Scan FindFrame(const uint8_t *buffer, int fill, int from, int &start, int32_t &length);

    // `frame` points at the type byte of a complete frame of length N.
    void HandleFrame(const uint8_t *frame, int32_t length);
    void HandleJson(const uint8_t *frame, int32_t length);

private:
    void ThreadReceive();

    CVyrQueueData *const m_queue;
    std::atomic<int> *const m_frameRate;
    CTcpClient m_tcp;
    std::atomic<bool> m_connected {false};
    std::atomic<bool> m_running {false};
    std::atomic<bool> m_finished {true};
    CStateThread m_receiveThread;
    std::atomic<const CVyrCallBackManager *> m_callback {nullptr};
    std::atomic<bool> m_history {false};
    std::unique_ptr<uint8_t[]> m_buffer;
    int m_fill = 0;
    int m_start = 0; // first byte not yet consumed
    int m_pos = 0;
    bool m_needMore = true;
    uint32_t m_statsStart = 0;
    int m_statsFrames = 0;
};
