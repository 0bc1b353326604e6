#pragma once

#include "VyrSDK/VyrService/Internal/CStateThread.h"

#include <atomic>
#include <cstdint>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;
struct VyrFFmpeg;
class CVyrCallBackManager;
class CVyrQueueData;

// Decode thread: takes queued H.264 frames (from the first key frame on),
// decodes them with libavcodec (opened on the first InitH264), converts to RGB24 and hands each picture to
// the play callback, paced by the stream's frame rate and the backlog.
class CVYRH264Decode final
{
public:
    CVYRH264Decode(CVyrQueueData *queue, const std::atomic<int> *frameRate);
    ~CVYRH264Decode();
    CVYRH264Decode(const CVYRH264Decode &) = delete;
    CVYRH264Decode &operator=(const CVYRH264Decode &) = delete;

    // False (and no thread) when the decoder cannot be opened.
    [[nodiscard]] bool Start();
    void Stop();
    [[nodiscard]] bool InitH264();
    void ReleaseH264();
    void SetCallback(const CVyrCallBackManager *callback) { m_callback = callback; }
    [[nodiscard]] bool IsRunning() const { return m_running; }

    // Milliseconds between pictures for a stream rate and a queue backlog.
    [[nodiscard]] static int PacingInterval(int frameRate, int queued, int capacity);

private:
    void ThreadDecode();
    // Sends one queued frame to the decoder; false when nothing was sent.
    bool DecodeStep();
    void DeliverFrames();
    void SetupScaler();
    void Pace();

    CVyrQueueData *const m_queue;
    const std::atomic<int> *const m_frameRate;
    CStateThread m_thread;
    std::atomic<bool> m_running {false};
    bool m_waitKeyFrame = true;
    uint32_t m_lastShown = 0;
    std::atomic<const CVyrCallBackManager *> m_callback {nullptr};
    const VyrFFmpeg *m_ff = nullptr;
    AVCodecContext *m_context = nullptr;
    AVFrame *m_frame = nullptr;
    AVPacket *m_packet = nullptr;
    uint8_t *m_picture[4] = {};
    int m_pictureStride[4] = {};
    SwsContext *m_scaler = nullptr;
    bool m_scalerReady = false;
    int m_outWidth = 0;
    int m_outHeight = 0;
    int m_sourceFormat = -1;
};
