/*
 * Cuts the relay's byte stream into frames on a receive thread and turns them into queue entries,
 * callback messages and Global stream parameters. ConnectAndSend() must succeed before Start(),
 * because the thread exits at once without a connection. ThreadReceive() calls ReceiveFromTcp()
 * for one frame at a time; that fills m_buffer, lets FindFrame() locate a frame and passes it to
 * HandleFrame() or HandleJson(). The cursors m_fill, m_start and m_pos belong to the thread while
 * it runs, so Start() and Stop() reset them only outside its lifetime.
 */
#include "VyrSDK/VyrService/Internal/CVyrVideoReceiver.h"

#include "VyrSDK/VyrService/Internal/CVyrCallBackManager.h"
#include "VyrSDK/VyrService/Internal/CVyrQueueData.h"
#include "VyrSDK/VyrService/Internal/Global.h"
#include "VyrSDK/VyrService/Internal/VyrJson.h"
#include "VyrSDK/VyrService/Internal/VyrRuntime.h"
#include "VyrSDK/VyrService/Internal/VyrSDKSettings.h"

#include <cstring>

namespace {

constexpr int kMinMediaLength = 30; // type + header + trailing byte, no H.264
constexpr int kMinJsonLength = 3;

// Little-endian: bytes 2C 01 00 00 give 300. Widening to unsigned first keeps the shift by 24
// defined; a set top bit yields a negative length, which FindFrame() rejects.
int32_t lengthAt(const uint8_t *p)
{
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// Params must be an object. A missing member, or one that is neither text nor integral, gives an
// empty string.
std::string jsonNumberOrText(const Json::Value &params, const char *key)
{
    if (!params.isMember(key))
        return {};
    const Json::Value &v = params[key];
    if (v.isString())
        return v.asString();
    if (v.isInt64())
        return std::to_string(v.asInt64());
    if (v.isUInt64())
        return std::to_string(v.asUInt64());
    return {};
}

} // namespace

// The queue and the frame rate are borrowed and must outlive the receiver. The frame rate may be
// null, the queue may not.
CVyrVideoReceiver::CVyrVideoReceiver(CVyrQueueData *queue, std::atomic<int> *frameRate)
    : m_queue(queue), m_frameRate(frameRate), m_buffer(new uint8_t[kBufferSize])
{
    m_receiveThread.Create([this] { ThreadReceive(); });
}

CVyrVideoReceiver::~CVyrVideoReceiver()
{
    Stop();
}

bool CVyrVideoReceiver::ConnectAndSend(const std::string &host, int port, const std::string &bytes)
{
    if (host.empty() || port <= 0)
        return false;
    const int sent = m_tcp.Send(bytes.data(), int(bytes.size()), host.c_str(), port, 2);
    m_connected = sent > 0;
    return m_connected;
}

void CVyrVideoReceiver::Start()
{
    // The flag stays set when the thread ends by itself, so Stop() must run before another Start()
    // takes effect.
    if (m_running)
        return;
    m_fill = 0;
    m_start = 0;
    m_pos = 0;
    m_needMore = true;
    // Set before the thread starts, since its loop tests the flag and would otherwise end
    // immediately.
    m_running = true;
    m_finished = false;
    m_receiveThread.Start();
}

void CVyrVideoReceiver::Stop()
{
    // Cleared before the socket closes, so the receive thread sees a deliberate stop and does not
    // report a lost relay.
    const bool wasRunning = m_running.exchange(false);
    const uint32_t begin = GetTickMs();
    m_tcp.Close(); // wakes a blocked read at once
    m_receiveThread.Join();
    if (wasRunning)
        VyrLog("wait for recevie FINISH Time=%u.", GetTickMs() - begin);
    // Reset only after the join, when the thread no longer uses these fields. The next session
    // needs a new ConnectAndSend() and SetCallback().
    m_connected = false;
    m_callback = nullptr;
    m_fill = 0;
    m_start = 0;
    m_pos = 0;
    m_needMore = true;
}

void CVyrVideoReceiver::ThreadReceive()
{
    if (!m_connected) {
        VyrLog("Receive Thread Error,No parent or Not Init.");
        m_finished = false;
        return;
    }
    while (m_running) {
        const int handled = ReceiveFromTcp();
        if (handled > 0)
            continue;
        if (handled < 0 && m_running) {
            // The relay went away while playing: tell the screen, which stops.
            if (const auto *callback = m_callback.load())
                callback->OnMessage(-2);
        }
        VyrLog("Receive No Data ");
        break;
    }
    m_finished = true;
    VyrLog("close receive thread.");
}

CVyrVideoReceiver::Scan CVyrVideoReceiver::FindFrame(const uint8_t *buffer, int fill, int from, int &start,
                                                     int32_t &length)
{
    // The length field occupies the four bytes before the type byte, so no start can lie below
    // offset 4.
    int t = from < 4 ? 4 : from;
    for (; t + 6 < fill; ++t) {
        const uint8_t type = buffer[t];
        bool candidate = false;
        int minimum = 0;
        if (type == 1 && buffer[t + 1] == 0 && buffer[t + 2] == 0 && buffer[t + 3] == 0 && buffer[t + 4] == 0) {
            candidate = true;
            minimum = kMinMediaLength;
        } else if (type == 0 && std::memcmp(buffer + t + 1, "{\n  ", 4) == 0) {
            candidate = true;
            minimum = kMinJsonLength;
        }
        if (!candidate)
            continue;
        const int32_t n = lengthAt(buffer + t - 4);
        // A length that cannot hold this frame type, or that could never fit
        // the buffer, is not a frame start: keep scanning.
        if (n < minimum || int64_t(n) + 4 > kBufferSize)
            continue;
        start = t;
        length = n;
        // N counts from the type byte. With t = 4 and N = 130 the frame ends at 134, so 133
        // buffered bytes are incomplete and 134 are enough.
        return int64_t(t) + n > fill ? Scan::Incomplete : Scan::Frame;
    }
    start = t;
    return Scan::None;
}

int CVyrVideoReceiver::ReceiveFromTcp()
{
    uint8_t *const buffer = m_buffer.get();
    const uint64_t generation = m_tcp.Generation();
    while (m_running) {
        // False while unread bytes remain after a frame, so those are scanned before the thread
        // blocks in another read.
        if (m_needMore) {
            // Consumed bytes are dropped only before a read, so a burst of
            // frames is cut without moving the buffer once per frame.
            if (m_start > 0) {
                std::memmove(buffer, buffer + m_start, size_t(m_fill - m_start));
                m_fill -= m_start;
                m_start = 0;
            }
            // A full buffer leaves no room to read into, so its contents are given up and scanning
            // starts afresh.
            if (m_fill >= kBufferSize) {
                m_fill = 0;
                m_pos = 0;
            }
            const int got = m_tcp.Receive(buffer + m_fill, kBufferSize - m_fill, 2, generation);
            if (got <= 0) {
                uint8_t byte = 0;
                bool gotByte = false;
                if (!m_running)
                    return 0;
                if (m_tcp.CheckClosed(byte, gotByte, generation))
                    return -1;
                if (gotByte) {
                    // The closed check took this byte out of the stream; leaving it out would
                    // shift all the framing behind it.
                    buffer[m_fill++] = byte;
                } else {
                    SleepMs(1000);
                    continue;
                }
            } else {
                m_fill += got;
            }
        }
        uint8_t *const base = buffer + m_start;
        const int fill = m_fill - m_start;
        int t = 0;
        int32_t n = 0;
        const Scan scan = FindFrame(base, fill, m_pos, t, n);
        if (scan == Scan::None) {
            // Keep only the bytes a later frame start could still need.
            m_start += t - 4 > 0 ? t - 4 : 0;
            // With 100 unread bytes the scan stops at t = 94; m_start moves on by 90, and the old
            // position 94 becomes offset 4.
            m_pos = t > 4 ? 4 : t;
            m_needMore = true;
            continue;
        }
        if (scan == Scan::Incomplete) {
            // Move the frame to the front on the next read so it has room.
            m_start += t - 4;
            m_pos = 4;
            m_needMore = true;
            continue;
        }
        if (base[t] == 1)
            HandleFrame(base + t, n);
        else
            HandleJson(base + t, n);
        // The next length field begins right behind this frame, at t + N.
        m_start += t + n;
        m_pos = 0;
        if (m_start >= m_fill) {
            m_start = m_fill = 0;
            m_needMore = true;
        } else {
            m_needMore = false;
        }
        // At least kMinJsonLength, so the caller can tell a handled frame from the 0 of a stop.
        return n;
    }
    return 0;
}

void CVyrVideoReceiver::HandleFrame(const uint8_t *frame, int32_t length)
{
    if (length < kMinMediaLength)
        return;
    const uint8_t *header = frame + 1;
    const uint8_t *h264 = header + kHeaderSize;
    // N counts the type byte, 28 header bytes and a trailing byte besides the video: N = 1030
    // leaves 1000 bytes of H.264.
    const int32_t h264Length = length - kMinMediaLength;
    if (m_frameRate)
        *m_frameRate = header[24] & 0x1f;
    const bool key = (header[15] & 1) != 0;
    const bool dropBacklog = VyrGetSettings().dropBacklog;
    if (dropBacklog && m_queue->Count() >= 60) {
        VyrLog("Qlength=%d Qsize=%d Length=%d key=%d", m_queue->Count(), m_queue->Capacity(), h264Length, int(key));
        // Only a key frame empties the backlog, and it is then queued first; other frames leave
        // the waiting ones in place.
        if (key)
            m_queue->Clear();
    }
    // A second header, zero except for bytes 12 to 19. Live play queues the full header first and
    // this one second; history play swaps them.
    uint8_t keyOnly[kHeaderSize] = {};
    std::memcpy(keyOnly + 12, header + 12, 8);
    if (h264Length > 0) {
        const uint8_t *a = m_history ? keyOnly : header;
        const uint8_t *b = m_history ? header : keyOnly;
        if (dropBacklog) {
            m_queue->PushFrame(h264, h264Length, a, b, m_history ? 1 : 0);
        } else {
            // Holds up the receive thread instead of losing frames; the 100 ms limit lets it
            // notice Stop(). The length test above matters here, as a refused empty frame would be
            // retried endlessly.
            while (m_running && !m_queue->PushFrameWait(h264, h264Length, a, b, m_history ? 1 : 0, 100)) {
            }
        }
    }
    const uint32_t now = GetTickMs();
    if (m_statsFrames == 0 && m_statsStart == 0)
        m_statsStart = now;
    ++m_statsFrames;
    // Unsigned subtraction stays right when the tick counter wraps. 125 frames in 5000 ms are
    // logged as 25 fps.
    if (uint32_t(now - m_statsStart) >= 5000) {
        VyrLog("queue=%d frames=%d fps=%d", m_queue->Count(), m_statsFrames,
               m_statsFrames * 1000 / int(now - m_statsStart));
        m_statsStart = now;
        m_statsFrames = 0;
    }
}

void CVyrVideoReceiver::HandleJson(const uint8_t *frame, int32_t length)
{
    if (length < kMinJsonLength)
        return;
    const char *text = reinterpret_cast<const char *>(frame + 1);
    // The text ends at the first zero byte or, without one, at the end of the frame, so the search
    // cannot leave the frame.
    const size_t room = size_t(length - 1);
    const void *nul = std::memchr(text, 0, room);
    const size_t size = nul ? size_t(static_cast<const char *>(nul) - text) : room;
    std::string utf8;
    if (!VyrGb18030ToUtf8(std::string(text, size), utf8))
        return;
    Json::Value root;
    if (!VyrParseJson(utf8, root) || !root.isObject() || !root.isMember("msgType"))
        return;
    int32_t msgType = 0;
    if (!VyrReadInt(root, "msgType", msgType))
        return;
    const Json::Value params = root.get("params", Json::Value(Json::objectValue));
    // Loaded once, so the null test and the call use the same pointer even if Stop() clears the
    // member meanwhile.
    const auto *callback = m_callback.load();
    if (msgType == 10) {
        if (!params.isObject() || !params.isMember("fr"))
            return;
        int32_t fr = 0, qp = 0, recoder = 0;
        if (!VyrReadInt(params, "fr", fr) || !VyrReadInt(params, "qp", qp) || !VyrReadInt(params, "recoder", recoder))
            return;
        {
            auto &global = Global::Instance();
            auto lock = global.Lock();
            global.m_nRate = fr;
            global.m_nQp = qp;
            global.m_nRecoder = recoder;
            // Width 1280 and height 720 give "1280x720"; if both are missing, only "x" remains.
            global.m_strDis = jsonNumberOrText(params, "width") + "x" + jsonNumberOrText(params, "height");
        }
        // Runs after the block above has released the Global lock.
        if (callback)
            callback->OnMessage(1);
    } else if (msgType == 1) {
        int32_t result = 0;
        if (params.isObject() && !VyrReadInt(params, "result", result))
            return;
        if (callback)
            callback->OnMessage(result);
    }
}
