/*
 * Turns queued H.264 frames into RGB24 pictures on one decode thread. Start opens the decoder if
 * needed and starts the thread; each round sends one frame to FFmpeg and then takes out the
 * pictures that are ready, paces them, converts them and hands them to the callback. That thread
 * uses the decoder and scaler without a lock, so they may be released only after Stop has joined
 * it. The decoder itself outlives Stop and serves the next Start.
 */
#include "VyrSDK/VyrService/Internal/CVYRH264Decode.h"

#include "VyrSDK/VyrService/Internal/CVyrCallBackManager.h"
#include "VyrSDK/VyrService/Internal/CVyrQueueData.h"
#include "VyrSDK/VyrService/Internal/VyrFFmpeg.h"
#include "VyrSDK/VyrService/Internal/VyrRuntime.h"
#include "VyrSDK/VyrService/Internal/VyrSDKSettings.h"

CVYRH264Decode::CVYRH264Decode(CVyrQueueData *queue, const std::atomic<int> *frameRate)
    : m_queue(queue), m_frameRate(frameRate)
{
    m_thread.Create([this] { ThreadDecode(); });
}

CVYRH264Decode::~CVYRH264Decode()
{
    // Stop comes first, because the thread uses the context, frame and picture that ReleaseH264
    // frees.
    Stop();
    ReleaseH264();
}

bool CVYRH264Decode::Start()
{
    if (m_running)
        return true;
    // A failed InitH264 may have made only some of its objects, so whatever exists is released
    // before giving up.
    if (!m_context && !InitH264()) {
        ReleaseH264();
        return false;
    }
    // Set before the thread starts, as ThreadDecode leaves its loop at once when this is false.
    m_running = true;
    m_thread.Start();
    return true;
}

void CVYRH264Decode::Stop()
{
    // The exchange lets only one caller join, even when Stop is called twice.
    if (m_running.exchange(false)) {
        m_thread.Join();
        VyrLog("wait for decode FINISH .");
    }
    // The next run starts afresh: it waits for a key frame, sets the scaler up again and needs its
    // callback set again.
    m_outWidth = m_outHeight = 0;
    m_scalerReady = false;
    m_waitKeyFrame = true;
    m_callback = nullptr;
}

bool CVYRH264Decode::InitH264()
{
    m_ff = VyrFFmpegLoad();
    if (!m_ff)
        return false;
    // By name: numeric codec ids differ between FFmpeg versions.
    const AVCodec *codec = m_ff->avcodec_find_decoder_by_name("h264");
    if (!codec)
        return false;
    m_context = m_ff->avcodec_alloc_context3(codec);
    if (!m_context)
        return false;
    m_context->thread_count = 1; // one picture out per frame in, no frame-thread delay
    if (m_ff->avcodec_open2(m_context, codec, nullptr) < 0)
        return false;
    m_frame = m_ff->av_frame_alloc();
    m_packet = m_ff->av_packet_alloc();
    if (!m_frame || !m_packet)
        return false;
    m_scaler = nullptr;
    m_scalerReady = false;
    VyrLog("Init H264 success");
    return true;
}

void CVYRH264Decode::ReleaseH264()
{
    if (!m_ff)
        return; // nothing was made without FFmpeg
    // These FFmpeg calls accept null, so a half-finished InitH264 can be released here too; those
    // given an address also clear the pointer.
    m_ff->sws_freeContext(m_scaler);
    m_scaler = nullptr;
    m_ff->avcodec_free_context(&m_context);
    // av_image_alloc makes a single block that starts at m_picture[0], so this frees the whole
    // picture.
    if (m_picture[0])
        m_ff->av_freep(&m_picture[0]);
    m_ff->av_frame_free(&m_frame);
    m_ff->av_packet_free(&m_packet);
    m_scalerReady = false;
    VyrLog("Release H264 success");
}

// Raises the rate for a long backlog and lowers it for a short one, which draws the queue back to
// a middle length. With rate 25, capacity 300 and 120 queued, the limits 200 and 150 are not
// reached but 60 is, so f is 40 and the result 25 ms; with 1 queued, f is 22 and the result 45 ms.
int CVYRH264Decode::PacingInterval(int frameRate, int queued, int capacity)
{
    int f = frameRate < 1 ? 15 : frameRate;
    const int n = queued;
    // The shares of the capacity are tested before the fixed steps and win in a small queue: with
    // capacity 30, 20 queued already adds 30.
    if (n >= 2 * capacity / 3)
        f += 30;
    else if (n >= capacity / 2)
        f += 20;
    else if (n >= 60)
        f += 15;
    else if (n >= 50)
        f += 8;
    else if (n >= 40)
        f += 6;
    else if (n >= 35)
        f += 5;
    else if (n >= 30)
        f += 4;
    else if (n >= 20)
        f += 3;
    else if (n >= 15)
        f += 2;
    else if (n >= 8)
        f += 1;
    else if (n >= 6)
        f += 0;
    else if (n >= 4)
        f -= 1;
    else if (n >= 2)
        f -= 2;
    else
        f -= 3;
    // A low rate can fall to 0 or below, such as 2 - 3 = -1; using 3 keeps the division valid and
    // gives 333 ms.
    if (f < 1)
        f = 3;
    return 1000 / f;
}

void CVYRH264Decode::ThreadDecode()
{
    // 0 stands for no picture shown yet, so Pace lets the first one through without waiting.
    m_lastShown = 0;
    VyrLog("enter h264 decode thread");
    while (m_running) {
        if (DecodeStep())
            DeliverFrames();
    }
    VyrLog("decode frame stop");
}

bool CVYRH264Decode::DecodeStep()
{
    SVyrData entry = m_queue->PopFrameWait(20);
    if (entry.bytes.empty())
        return false;
    // Frames before the first key frame build on pictures the decoder never received, so they are
    // dropped.
    if (m_waitKeyFrame) {
        if (!entry.IsKeyFrame()) {
            VyrLog("not key frame");
            return false;
        }
        m_waitKeyFrame = false;
        VyrLog("key frame");
    }
    if (!m_running || !m_context)
        return false;
    m_packet->data = reinterpret_cast<uint8_t *>(entry.bytes.data());
    m_packet->size = int(entry.bytes.size());
    const int rc = m_ff->avcodec_send_packet(m_context, m_packet);
    // The packet only borrows the bytes of entry, which are gone after this call, so no pointer to
    // them may stay behind.
    m_packet->data = nullptr;
    m_packet->size = 0;
    // EAGAIN counts as success because the decoder has pictures waiting, which DeliverFrames then
    // takes out.
    return rc >= 0 || rc == AVERROR(EAGAIN);
}

void CVYRH264Decode::DeliverFrames()
{
    while (m_running && m_ff->avcodec_receive_frame(m_context, m_frame) == 0) {
        if (m_frame->width <= 0 || m_frame->height <= 0 || !m_frame->data[0]) {
            m_ff->av_frame_unref(m_frame);
            continue;
        }
        // The stream may change size or pixel format midway, while the scaler and output buffer
        // fit just one combination.
        if (!m_scalerReady || m_frame->width != m_outWidth || m_frame->height != m_outHeight
            || m_frame->format != m_sourceFormat) {
            VyrLog("SetupScaler,content width=%d,height=%d", m_frame->width, m_frame->height);
            SetupScaler();
        }
        if (!m_scalerReady) {
            m_ff->av_frame_unref(m_frame);
            continue;
        }
        Pace();
        // Taken after the wait, so the next interval counts from when this picture was shown.
        m_lastShown = GetTickMs();
        m_ff->sws_scale(m_scaler, m_frame->data, m_frame->linesize, 0, m_frame->height, m_picture, m_pictureStride);
        m_ff->av_frame_unref(m_frame);
        // The picture points into m_picture, which the next frame overwrites, so the receiver must
        // copy what it wants to keep before it returns. The single load makes sure the pointer
        // tested is the one called.
        if (const auto *callback = m_callback.load())
            callback->OnImage(VyrPicture {m_picture[0], m_outWidth, m_outHeight, m_pictureStride[0]});
    }
}

void CVYRH264Decode::SetupScaler()
{
    if (m_picture[0])
        m_ff->av_freep(&m_picture[0]);
    m_ff->sws_freeContext(m_scaler);
    m_scaler = nullptr;
    m_scalerReady = false;
    m_outWidth = m_frame->width;
    m_outHeight = m_frame->height;
    m_sourceFormat = m_frame->format;
    // Alignment 1 leaves no padding between rows: a picture 640 wide has a stride of 1920 bytes.
    if (m_ff->av_image_alloc(m_picture, m_pictureStride, m_outWidth, m_outHeight, AV_PIX_FMT_RGB24, 1) < 0) {
        m_picture[0] = nullptr;
        return;
    }
    m_scaler = m_ff->sws_getContext(m_outWidth, m_outHeight, AVPixelFormat(m_sourceFormat), m_outWidth, m_outHeight,
                              AV_PIX_FMT_RGB24, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
    m_scalerReady = m_scaler != nullptr;
}

void CVYRH264Decode::Pace()
{
    if (m_lastShown == 0 || !VyrGetSettings().pacing)
        return;
    // Unsigned subtraction stays right when the 32-bit tick count wraps round.
    const uint32_t elapsed = GetTickMs() - m_lastShown;
    const int rate = m_frameRate ? m_frameRate->load() : 0;
    const int interval = PacingInterval(rate, m_queue->Count(), m_queue->Capacity());
    // Compared as signed 64-bit values, since an unsigned difference would wrap to a huge wait for
    // a late picture. With an interval of 40 ms and 15 ms gone it sleeps 25 ms; with 60 ms gone it
    // does not sleep.
    if (int64_t(interval) - int64_t(elapsed) >= 1)
        SleepMs(int(interval - int(elapsed)));
}
