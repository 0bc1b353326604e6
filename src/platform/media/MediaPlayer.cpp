#include "platform/media/MediaPlayer.h"

#include "platform/media/FFmpeg.h"
#include "platform/media/Multimedia.h"

#include <QCoreApplication>
#include <QFile>
#include <QScopeGuard>
#include <QThreadPool>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// A network read that waits longer than this shows as buffering.
constexpr auto kBufferingAfter = std::chrono::milliseconds(400);
// Sound is handed to the output this far ahead of its time, so the output's
// buffer never runs dry between two pieces.
constexpr qint64 kSoundLeadMs = 300;
// Larger pictures are refused rather than allocated.
constexpr int kMaxSide = 8192;
// So many reads or packets in a row that fail, with no picture or sound
// between them, make the source unreadable.
constexpr int kMaxBadPackets = 64;

// Only what the app's videos and voice messages use. Local files may be any
// of the containers below but never a playlist, so a file cannot make the app
// fetch addresses or read other files; network sources get only the network
// protocols, and HLS only where the address names a playlist.
constexpr const char *kFileProtocols = "file";
constexpr const char *kNetworkProtocols = "http,https,tcp,tls";
constexpr const char *kFileFormats = "mov,mp4,m4a,3gp,3g2,mj2,mpegts,wav";
constexpr const char *kProgressiveFormats = "mov,mp4,m4a,3gp,3g2,mj2";
constexpr const char *kPlaylistFormats = "hls,mpegts";
constexpr const char *kCodecs = "h264,hevc,mpeg4,aac,mp3,pcm_s16le,pcm_u8";

bool allowedCodec(AVCodecID id)
{
    switch (id) {
    case AV_CODEC_ID_H264:
    case AV_CODEC_ID_HEVC:
    case AV_CODEC_ID_MPEG4:
    case AV_CODEC_ID_AAC:
    case AV_CODEC_ID_MP3:
    case AV_CODEC_ID_PCM_S16LE:
    case AV_CODEC_ID_PCM_U8:
        return true;
    default:
        return false;
    }
}

} // namespace

// The reading and decoding of one source, on its own thread (the video decoder
// adds threads of its own). Commands from the main thread go through the
// mutex; results go back as queued calls on the player, which Qt drops once
// the player is gone.
class MediaPlayer::Worker
{
public:
    Worker(MediaPlayer *owner, QUrl url, bool soundOutput, double rate, bool muted, int stallTimeout,
           int retryInterval)
        : m_owner(owner)
        , m_url(std::move(url))
        , m_local(m_url.isLocalFile())
        , m_soundOutput(soundOutput)
        , m_rate(rate)
        , m_muted(muted)
        , m_stallTimeout(stallTimeout)
        , m_retryInterval(retryInterval)
    {
        m_thread = std::thread([this] { run(); });
    }

    ~Worker()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_stopFlag = true; // ends a network read at its next poll
        m_wake.notify_all();
        m_thread.join();
        release();
    }

    void setPlaying(bool playing)
    {
        {
            std::lock_guard lock(m_mutex);
            m_playing = playing;
            m_anchored = false;
        }
        m_wake.notify_all();
    }
    void seek(qint64 ms)
    {
        {
            std::lock_guard lock(m_mutex);
            m_seekTo = std::max<qint64>(0, ms);
        }
        m_wake.notify_all();
    }
    void setRate(double rate)
    {
        {
            std::lock_guard lock(m_mutex);
            m_rate = rate;
            m_anchored = false;
        }
        m_wake.notify_all();
    }
    void setMuted(bool muted) { m_muted = muted; }

    // The player is going away and ends this worker elsewhere: nothing more
    // is sent to it.
    void detach()
    {
        std::lock_guard lock(m_postMutex);
        m_detached = true;
    }

private:
    template <class F>
    void post(F &&call)
    {
        std::lock_guard lock(m_postMutex);
        if (!m_detached)
            QMetaObject::invokeMethod(m_owner, std::forward<F>(call), Qt::QueuedConnection);
    }
    void fail(int code, const QString &text)
    {
        MediaPlayer *owner = m_owner;
        post([owner, code, text] { owner->fail(code, text); });
    }
    QString describe(int error) const
    {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        return QString::fromUtf8(m_av->describe(error, text, sizeof text));
    }

    static int interrupted(void *opaque) { return static_cast<Worker *>(opaque)->checkInterrupt(); }
    int checkInterrupt()
    {
        if (m_stopFlag.load())
            return 1;
        const auto started = m_readStarted.load();
        if (started == Clock::time_point::rep{})
            return 0;
        const auto waited = Clock::now() - Clock::time_point(Clock::duration(started));
        if (waited > kBufferingAfter && !m_bufferingShown.exchange(true)) {
            MediaPlayer *owner = m_owner;
            post([owner] { owner->setBuffering(true); });
        }
        if (waited > std::chrono::milliseconds(m_stallTimeout)) {
            m_stalled = true;
            return 1;
        }
        return 0;
    }
    void beginRead()
    {
        m_stalled = false;
        m_readStarted = Clock::now().time_since_epoch().count();
    }
    // A failed read keeps the buffering shown: a retry or an error follows.
    void endRead(int result)
    {
        m_readStarted = Clock::time_point::rep{};
        if (result < 0 && result != AVERROR_EOF)
            return;
        if (m_bufferingShown.exchange(false)) {
            {
                std::lock_guard lock(m_mutex);
                m_anchored = false; // the clock waited with the stream
            }
            MediaPlayer *owner = m_owner;
            post([owner] { owner->setBuffering(false); });
        }
    }
    void showBuffering()
    {
        if (!m_bufferingShown.exchange(true)) {
            MediaPlayer *owner = m_owner;
            post([owner] { owner->setBuffering(true); });
        }
    }

    bool open();
    // Opens the source into m_format; FFmpeg's result.
    int openFormat();
    void failOpen(int result);
    // Whether a failed open or read of a network source is worth another
    // try: the server stopped answering, the connection was cut or the
    // network is away. Refused, missing and unreadable sources are final; a
    // refused connection only counts as an outage once the source has played.
    [[nodiscard]] bool retryable(int result) const;
    // Opens the source again every retry interval until it answers (true,
    // with a seek to where it stopped), a final error or a stop (false).
    bool recover();
    bool openDecoder(int index, AVCodecContext *&context);
    void run();
    // Reads and decodes until the end, an error, a seek or a stop; false on
    // an error or stop.
    bool decode(AVPacket *packet);
    bool handleFrame(AVCodecContext *context, AVFrame *frame);
    bool receive(AVCodecContext *context, AVFrame *frame);
    void reportLoaded(const AVPacket *packet);
    // Waits for the clock to reach `ms` of the media; false when a seek or a
    // stop came first.
    bool waitFor(qint64 ms);
    void deliverPicture(AVFrame *frame, qint64 ms);
    void releaseSparePictures(); // worker thread
    void deliverSound(AVFrame *frame);
    qint64 millis(int64_t pts, AVRational base) const
    {
        return m_av->av_rescale_q(pts, base, AVRational{1, 1000}) - m_startMs;
    }
    void release()
    {
        if (!m_av)
            return;
        m_av->avcodec_free_context(&m_video);
        m_av->avcodec_free_context(&m_audio);
        m_av->avformat_close_input(&m_format);
        m_av->sws_freeContext(m_scaler);
        m_av->swr_free(&m_resampler);
        m_scaler = nullptr;
    }

    MediaPlayer *const m_owner;
    const QUrl m_url;
    const bool m_local;
    std::mutex m_postMutex;
    bool m_detached = false;
    const bool m_soundOutput;
    std::thread m_thread;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    bool m_playing = false;
    std::optional<qint64> m_seekTo;
    double m_rate;
    bool m_anchored = false;
    Clock::time_point m_anchorTime;
    qint64 m_anchorMs = 0;

    std::atomic<bool> m_stopFlag{false};
    std::atomic<bool> m_muted;
    std::atomic<Clock::time_point::rep> m_readStarted{};
    std::atomic<bool> m_bufferingShown{false};
    std::atomic<bool> m_stalled{false};
    const int m_stallTimeout;
    const int m_retryInterval;
    bool m_opened = false;

    const FFmpeg *m_av = nullptr;
    AVFormatContext *m_format = nullptr;
    AVCodecContext *m_video = nullptr;
    AVCodecContext *m_audio = nullptr;
    int m_videoIndex = -1;
    int m_audioIndex = -1;
    SwsContext *m_scaler = nullptr;
    // One picture on screen, one on its way there, one being written.
    std::array<QImage, 3> m_pictures;
    size_t m_nextPicture = 0;
    SwrContext *m_resampler = nullptr;
    int m_outRate = 0;
    int m_outChannels = 0;
    qint64 m_startMs = 0;
    qint64 m_durationMs = 0;
    qint64 m_skipUntil = -1; // frames before this media time are decoded, not shown
    qint64 m_lastMs = 0;     // end of the last frame handed out
    bool m_firstPending = true;
    bool m_coverShown = false;
    int m_badPackets = 0;
    int m_badReads = 0;
    bool m_anyFrame = false;
    bool m_waitKey = false;      // a damaged stretch: pictures start again at a key frame
    bool m_soundSkipped = false; // muted packets went by the sound decoder
    qint64 m_resumeMs = 0;       // where a reopened source goes on
    qint64 m_loadedMs = -1;      // the last read reported as loaded
};

int MediaPlayer::Worker::openFormat()
{
    const bool playlist = !m_local && m_url.path().endsWith(QLatin1String(".m3u8"), Qt::CaseInsensitive);
    const QByteArray address = m_local ? QFile::encodeName(m_url.toLocalFile()) : m_url.toEncoded();
    m_format = m_av->avformat_alloc_context();
    if (!m_format)
        return AVERROR(ENOMEM);
    m_format->interrupt_callback = AVIOInterruptCB{&Worker::interrupted, this};
    AVDictionary *options = nullptr;
    m_av->av_dict_set(&options, "protocol_whitelist", m_local ? kFileProtocols : kNetworkProtocols, 0);
    m_av->av_dict_set(&options, "format_whitelist",
                      m_local ? kFileFormats : (playlist ? kPlaylistFormats : kProgressiveFormats), 0);
    m_av->av_dict_set(&options, "codec_whitelist", kCodecs, 0);
    if (!m_local && !playlist) {
        // A cut connection is asked again from the byte where it stopped,
        // at once and then after a second; beyond that the engine's own
        // retry opens the source again.
        m_av->av_dict_set(&options, "reconnect", "1", 0);
        m_av->av_dict_set(&options, "reconnect_on_network_error", "1", 0);
        m_av->av_dict_set(&options, "reconnect_delay_max", "1", 0);
    }
    beginRead();
    int result = m_av->avformat_open_input(&m_format, address.constData(), nullptr, &options);
    m_av->av_dict_free(&options);
    if (result >= 0)
        result = m_av->avformat_find_stream_info(m_format, nullptr);
    endRead(result);
    if (result < 0)
        m_av->avformat_close_input(&m_format); // also frees what a failed open left
    return result;
}

bool MediaPlayer::Worker::retryable(int result) const
{
    if (m_local || m_stopFlag)
        return false;
    if (m_stalled)
        return true;
    switch (result) {
    case AVERROR_EXIT:
    case AVERROR(EIO):
    case AVERROR(ECONNRESET):
    case AVERROR(ECONNABORTED):
    case AVERROR(EPIPE):
    case AVERROR(ETIMEDOUT):
    case AVERROR(ENETDOWN):
    case AVERROR(ENETUNREACH):
    case AVERROR(EHOSTUNREACH):
    case AVERROR(EAGAIN):
        return true;
    case AVERROR(ECONNREFUSED):
        return m_opened;
    default:
        return false;
    }
}

void MediaPlayer::Worker::failOpen(int result)
{
    if (result == AVERROR(ENOENT) || result == AVERROR(EACCES) || result == AVERROR_HTTP_NOT_FOUND
        || result == AVERROR_HTTP_FORBIDDEN || result == AVERROR_HTTP_UNAUTHORIZED || result == AVERROR_HTTP_BAD_REQUEST
        || result == AVERROR_HTTP_OTHER_4XX || result == AVERROR_HTTP_SERVER_ERROR || result == AVERROR(ECONNREFUSED)
        || result == AVERROR(ENOMEM))
        fail(kErrorOpen, QStringLiteral("Cannot open the video: %1").arg(describe(result)));
    else
        fail(kErrorFormat, QStringLiteral("Not a playable video: %1").arg(describe(result)));
}

bool MediaPlayer::Worker::recover()
{
    showBuffering();
    m_av->avformat_close_input(&m_format);
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            if (m_wake.wait_for(lock, std::chrono::milliseconds(m_retryInterval), [this] { return m_stop; }))
                return false;
        }
        const int result = openFormat();
        if (m_stopFlag)
            return false;
        if (result >= 0)
            break;
        if (!retryable(result)) {
            failOpen(result);
            return false;
        }
        showBuffering(); // the open's wait may have ended before it showed
    }
    // The same streams, or the decoders no longer fit.
    const auto sameStream = [this](int index, const AVCodecContext *context) {
        return index < 0
               || (index < int(m_format->nb_streams) && m_format->streams[index]->codecpar->codec_id == context->codec_id);
    };
    if (!sameStream(m_videoIndex, m_video) || !sameStream(m_audioIndex, m_audio)) {
        fail(kErrorNetwork, QStringLiteral("The video changed while it was opened again"));
        return false;
    }
    std::lock_guard lock(m_mutex);
    if (!m_seekTo)
        m_seekTo = m_resumeMs;
    return true;
}

bool MediaPlayer::Worker::open()
{
    m_av = loadFFmpeg();
    if (!m_av) {
        fail(kErrorUnavailable, QStringLiteral("The video libraries are not installed"));
        return false;
    }
    for (;;) {
        const int result = openFormat();
        if (m_stopFlag)
            return false;
        if (result >= 0)
            break;
        if (!retryable(result)) {
            failOpen(result);
            return false;
        }
        showBuffering();
        std::unique_lock lock(m_mutex);
        if (m_wake.wait_for(lock, std::chrono::milliseconds(m_retryInterval), [this] { return m_stop; }))
            return false;
    }
    m_opened = true;
    m_videoIndex = m_av->av_find_best_stream(m_format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    m_audioIndex = m_av->av_find_best_stream(m_format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (m_videoIndex >= 0 && !openDecoder(m_videoIndex, m_video))
        m_videoIndex = -1;
    // Sound nobody hears is not decoded, unless it keeps the clock.
    if (m_audioIndex >= 0 && m_videoIndex >= 0 && !m_soundOutput)
        m_audioIndex = -1;
    if (m_audioIndex >= 0 && !openDecoder(m_audioIndex, m_audio))
        m_audioIndex = -1;
    if (m_videoIndex < 0 && m_audioIndex < 0) {
        fail(kErrorFormat, QStringLiteral("The file holds no playable picture or sound"));
        return false;
    }
    m_startMs = m_format->start_time == AV_NOPTS_VALUE ? 0 : m_format->start_time / 1000;
    m_durationMs = m_format->duration == AV_NOPTS_VALUE ? 0 : m_format->duration / 1000;
    if (m_audio && m_soundOutput) {
        m_outRate = m_audio->sample_rate;
        m_outChannels = std::min(2, m_audio->ch_layout.nb_channels);
        AVChannelLayout layout{};
        m_av->av_channel_layout_default(&layout, m_outChannels);
        if (m_outRate <= 0 || m_outChannels <= 0
            || m_av->swr_alloc_set_opts2(&m_resampler, &layout, AV_SAMPLE_FMT_S16, m_outRate, &m_audio->ch_layout,
                                         m_audio->sample_fmt, m_audio->sample_rate, 0, nullptr)
                   < 0
            || m_av->swr_init(m_resampler) < 0) {
            m_av->swr_free(&m_resampler);
            m_outRate = m_outChannels = 0;
        }
        m_av->av_channel_layout_uninit(&layout);
    }
    MediaPlayer *owner = m_owner;
    const qint64 duration = m_durationMs;
    const bool hasVideo = m_videoIndex >= 0;
    const int rate = m_outRate;
    const int channels = m_outChannels;
    post([owner, duration, hasVideo, rate, channels] { owner->opened(duration, hasVideo, rate, channels); });
    return true;
}

bool MediaPlayer::Worker::openDecoder(int index, AVCodecContext *&context)
{
    const AVCodecParameters *parameters = m_format->streams[index]->codecpar;
    if (!allowedCodec(parameters->codec_id))
        return false;
    if (parameters->codec_type == AVMEDIA_TYPE_VIDEO
        && (parameters->width <= 0 || parameters->height <= 0 || parameters->width > kMaxSide
            || parameters->height > kMaxSide))
        return false;
    const AVCodec *codec = m_av->avcodec_find_decoder(parameters->codec_id);
    if (!codec)
        return false;
    context = m_av->avcodec_alloc_context3(codec);
    if (!context || m_av->avcodec_parameters_to_context(context, parameters) < 0) {
        m_av->avcodec_free_context(&context);
        return false;
    }
    context->pkt_timebase = m_format->streams[index]->time_base;
    if (parameters->codec_type == AVMEDIA_TYPE_VIDEO)
        context->thread_count = 2;
    if (m_av->avcodec_open2(context, codec, nullptr) < 0) {
        m_av->avcodec_free_context(&context);
        return false;
    }
    return true;
}

void MediaPlayer::Worker::run()
{
    if (!open())
        return;
    AVPacket *packet = m_av->av_packet_alloc();
    if (!packet) {
        fail(kErrorOpen, QStringLiteral("Out of memory"));
        return;
    }
    for (;;) {
        if (!decode(packet)) // an error or a stop
            break;
        // Ended or sought: wait for a seek, or a play after the end (which
        // starts over).
        std::unique_lock lock(m_mutex);
        if (!m_seekTo) {
            MediaPlayer *owner = m_owner;
            m_playing = false;
            lock.unlock();
            post([owner] { owner->reachEnd(); });
            lock.lock();
            releaseSparePictures();
            m_wake.wait(lock, [this] { return m_stop || m_seekTo || m_playing; });
            if (m_stop)
                break;
            if (!m_seekTo)
                m_seekTo = 0;
        }
    }
    m_av->av_packet_free(&packet);
}

bool MediaPlayer::Worker::decode(AVPacket *packet)
{
    AVFrame *frame = m_av->av_frame_alloc();
    const auto freeFrame = qScopeGuard([&] { m_av->av_frame_free(&frame); });
    if (!frame) {
        fail(kErrorOpen, QStringLiteral("Out of memory"));
        return false;
    }
    for (;;) {
        std::optional<qint64> seekTo;
        {
            std::lock_guard lock(m_mutex);
            if (m_stop)
                return false;
            seekTo = std::exchange(m_seekTo, std::nullopt);
        }
        if (seekTo) {
            const int64_t target = (*seekTo + m_startMs) * 1000;
            beginRead();
            const int result = m_av->avformat_seek_file(m_format, -1, INT64_MIN, target, target, 0);
            endRead(result);
            if (m_stopFlag)
                return false;
            if (result < 0 && retryable(result)) {
                {
                    std::lock_guard lock(m_mutex);
                    if (!m_seekTo)
                        m_seekTo = seekTo;
                }
                m_resumeMs = *seekTo;
                if (!recover())
                    return false;
                continue;
            }
            // A seek the source refuses leaves the reading where it was.
            if (result >= 0) {
                if (m_video)
                    m_av->avcodec_flush_buffers(m_video);
                if (m_audio)
                    m_av->avcodec_flush_buffers(m_audio);
                m_skipUntil = *seekTo;
                m_firstPending = true;
                m_waitKey = false;
                m_resumeMs = *seekTo;
                m_loadedMs = -1;
            }
        }
        beginRead();
        const int result = m_av->av_read_frame(m_format, packet);
        endRead(result);
        if (m_stopFlag)
            return false;
        // A playlist reports a stalled segment as its end.
        if (result == AVERROR_EOF && !m_stalled && !(m_format->pb && m_format->pb->error < 0)) {
            // Drain the decoders, then let the last frame run out.
            bool interrupted = false;
            for (AVCodecContext *context : {m_video, m_audio}) {
                if (!interrupted && context && m_av->avcodec_send_packet(context, nullptr) >= 0)
                    interrupted = !receive(context, frame);
            }
            if (interrupted)
                continue; // a seek or a stop, handled above
            if (m_durationMs > 0 && m_lastMs + 1000 < m_durationMs * 9 / 10) {
                fail(kErrorFormat, QStringLiteral("The video file is truncated"));
                return false;
            }
            if (!waitFor(m_lastMs))
                continue;
            return true;
        }
        if (result < 0) {
            const int error = m_format->pb && m_format->pb->error < 0 ? m_format->pb->error : result;
            if (retryable(error) || retryable(result)) {
                if (!recover())
                    return false;
                continue;
            }
            // A damaged stretch of a file: read on past it.
            if (++m_badReads > kMaxBadPackets) {
                fail(kErrorFormat, QStringLiteral("The video is damaged: %1").arg(describe(result)));
                return false;
            }
            continue;
        }
        m_badReads = 0;
        AVCodecContext *context = packet->stream_index == m_videoIndex   ? m_video
                                  : packet->stream_index == m_audioIndex ? m_audio
                                                                         : nullptr;
        if (context)
            reportLoaded(packet);
        if (context == m_audio && m_video && m_muted) {
            // Sound nobody hears is not decoded.
            m_soundSkipped = true;
            context = nullptr;
        } else if (context == m_audio && std::exchange(m_soundSkipped, false)) {
            m_av->avcodec_flush_buffers(m_audio);
        }
        if (context == m_video && m_waitKey) {
            if (!(packet->flags & AV_PKT_FLAG_KEY))
                context = nullptr;
            else
                m_waitKey = false;
        }
        if (!context) {
            m_av->av_packet_unref(packet);
            continue;
        }
        const int sent = m_av->avcodec_send_packet(context, packet);
        m_av->av_packet_unref(packet);
        if (sent < 0 && sent != AVERROR(EAGAIN)) {
            // Damaged: the decoder starts again at the next key frame, as
            // FFmpeg's own player skips such a stretch.
            m_av->avcodec_flush_buffers(context);
            if (context == m_video)
                m_waitKey = true;
            if (++m_badPackets > kMaxBadPackets && !m_anyFrame) {
                fail(kErrorFormat, QStringLiteral("The video is damaged: %1").arg(describe(sent)));
                return false;
            }
            continue;
        }
        receive(context, frame); // false: a seek or a stop, handled above
    }
}

void MediaPlayer::Worker::reportLoaded(const AVPacket *packet)
{
    const int64_t stamp = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    if (stamp == AV_NOPTS_VALUE)
        return;
    const qint64 ms = millis(stamp + std::max<int64_t>(0, packet->duration),
                             m_format->streams[packet->stream_index]->time_base);
    // Once a quarter second is plenty for a bar.
    if (ms <= m_loadedMs || (m_loadedMs >= 0 && ms < m_loadedMs + 250 && ms < m_durationMs))
        return;
    m_loadedMs = ms;
    MediaPlayer *owner = m_owner;
    post([owner, ms] { owner->setLoaded(ms); });
}

bool MediaPlayer::Worker::receive(AVCodecContext *context, AVFrame *frame)
{
    for (;;) {
        const int result = m_av->avcodec_receive_frame(context, frame);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return true;
        if (result < 0)
            return true; // one bad frame; the next key frame recovers
        const bool go = handleFrame(context, frame);
        m_av->av_frame_unref(frame);
        if (!go)
            return false;
    }
}

bool MediaPlayer::Worker::handleFrame(AVCodecContext *context, AVFrame *frame)
{
    const bool video = context == m_video;
    const AVStream *stream = m_format->streams[video ? m_videoIndex : m_audioIndex];
    const int64_t pts = frame->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE || (frame->flags & AV_FRAME_FLAG_CORRUPT))
        return true;
    m_anyFrame = true;
    m_badPackets = 0;
    const qint64 ms = millis(pts, stream->time_base);
    qint64 length = 0;
    if (video)
        length = frame->pkt_duration > 0 ? millis(frame->pkt_duration + pts, stream->time_base) - ms : 40;
    else if (frame->sample_rate > 0)
        length = qint64(frame->nb_samples) * 1000 / frame->sample_rate;
    if (ms + length <= m_skipUntil)
        return true;
    m_lastMs = std::max(m_lastMs, ms + length);
    if (video) {
        if (!waitFor(ms))
            return false;
        m_resumeMs = ms;
        deliverPicture(frame, ms);
    } else if (m_video) {
        deliverSound(frame); // the pictures around it keep the pace
    } else {
        // With no picture, the sound keeps the clock.
        if (!waitFor(std::max<qint64>(0, ms - kSoundLeadMs)))
            return false;
        m_resumeMs = ms;
        deliverSound(frame);
        MediaPlayer *owner = m_owner;
        post([owner, ms] { owner->advance(ms); });
    }
    return true;
}

bool MediaPlayer::Worker::waitFor(qint64 ms)
{
    std::unique_lock lock(m_mutex);
    if (m_firstPending) {
        // The first picture after opening or a seek shows at once, playing or not.
        m_firstPending = false;
        m_skipUntil = -1;
        m_anchored = false;
        return !m_stop && !m_seekTo;
    }
    for (;;) {
        if (m_stop || m_seekTo)
            return false;
        if (!m_playing) {
            releaseSparePictures();
            m_wake.wait(lock);
            continue;
        }
        if (!m_anchored) {
            m_anchored = true;
            m_anchorTime = Clock::now();
            m_anchorMs = ms;
        }
        const auto due = m_anchorTime
                         + std::chrono::duration_cast<Clock::duration>(
                             std::chrono::duration<double, std::milli>((ms - m_anchorMs) / m_rate));
        if (Clock::now() >= due)
            return true;
        m_wake.wait_until(lock, due);
    }
}

void MediaPlayer::Worker::releaseSparePictures()
{
    // A paused or ended player keeps only the picture on screen.
    for (QImage &pooled : m_pictures) {
        if (pooled.isDetached())
            pooled = QImage();
    }
}

void MediaPlayer::Worker::deliverPicture(AVFrame *frame, qint64 ms)
{
    if (frame->width <= 0 || frame->height <= 0 || frame->width > kMaxSide || frame->height > kMaxSide
        || frame->format < 0)
        return;
    m_scaler = m_av->sws_getCachedContext(m_scaler, frame->width, frame->height, AVPixelFormat(frame->format),
                                          frame->width, frame->height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr,
                                          nullptr, nullptr);
    if (!m_scaler)
        return;
    // Format_RGB32 is B, G, R, 255 in memory on this little-endian machine.
    // Pictures the main thread no longer holds are written again instead of
    // allocating (and faulting in) a new picture for every frame.
    const QSize size(frame->width, frame->height);
    QImage *target = nullptr;
    for (QImage &pooled : m_pictures) {
        if (pooled.size() == size && pooled.isDetached()) {
            target = &pooled;
            break;
        }
    }
    if (!target) {
        target = &m_pictures[m_nextPicture];
        m_nextPicture = (m_nextPicture + 1) % m_pictures.size();
        *target = QImage(size, QImage::Format_RGB32);
        if (target->isNull())
            return;
    }
    uint8_t *planes[4] = {target->bits(), nullptr, nullptr, nullptr};
    int strides[4] = {int(target->bytesPerLine()), 0, 0, 0};
    m_av->sws_scale(m_scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
    const QImage picture = *target;
    MediaPlayer *owner = m_owner;
    const bool first = !std::exchange(m_coverShown, true);
    post([owner, picture, ms, first] { owner->showFrame(picture, ms, first); });
}

void MediaPlayer::Worker::deliverSound(AVFrame *frame)
{
    if (!m_resampler || m_muted)
        return;
    {
        std::lock_guard lock(m_mutex);
        if (m_rate != 1.0 || !m_playing)
            return;
    }
    const int capacity = frame->nb_samples + 256;
    QByteArray samples(capacity * m_outChannels * 2, Qt::Uninitialized);
    uint8_t *out[1] = {reinterpret_cast<uint8_t *>(samples.data())};
    const int converted = m_av->swr_convert(m_resampler, out, capacity,
                                            const_cast<const uint8_t **>(frame->extended_data), frame->nb_samples);
    if (converted <= 0)
        return;
    samples.truncate(converted * m_outChannels * 2);
    MediaPlayer *owner = m_owner;
    post([owner, samples] { owner->playSound(samples); });
}

MediaPlayer::MediaPlayer(QObject *parent)
    : QObject(parent)
{
}

MediaPlayer::~MediaPlayer()
{
    // Ending the worker waits for the picture it is decoding; list rows
    // delete their players as they scroll away, so that wait is not the main
    // thread's.
    if (m_worker) {
        m_worker->detach();
        auto *worker = m_worker.release();
        // A player outliving the application (a static one, at exit) has no
        // pool left to hand the wait to.
        QThreadPool *pool = QCoreApplication::instance() ? QThreadPool::globalInstance() : nullptr;
        if (pool)
            pool->start([worker] { delete worker; });
        else
            delete worker;
    }
    stopWorker();
}

void MediaPlayer::stopWorker()
{
    m_worker.reset();
    m_audio.reset();
}

void MediaPlayer::stop()
{
    clear(QUrl());
    setState(State::Idle);
}

void MediaPlayer::clear(const QUrl &url)
{
    stopWorker();
    m_source = url;
    m_playRequested = false;
    m_position = 0;
    m_duration = 0;
    m_loaded = 0;
    m_hasVideo = false;
    m_frame = QImage();
    m_cover = QImage();
    m_errorCode = 0;
    m_errorText.clear();
    if (m_buffering)
        setBuffering(false);
}

void MediaPlayer::setSource(const QUrl &url)
{
    clear(url);
    const QString scheme = url.scheme().toLower();
    if (url.isEmpty() || (!url.isLocalFile() && scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        setState(State::Loading);
        const QString text = url.isEmpty() ? QStringLiteral("The video has no address")
                                           : QStringLiteral("Unsupported address: %1").arg(url.toString());
        // Told after the caller has connected, as a real open would be.
        const QUrl source = url;
        QMetaObject::invokeMethod(
            this,
            [this, text, source] {
                if (!m_worker && m_source == source && m_state == State::Loading)
                    fail(kErrorOpen, text);
            },
            Qt::QueuedConnection);
        return;
    }
    setState(State::Loading);
    auto *devices = multimedia();
    const bool soundOutput = devices && devices->hasSoundOutput();
    m_worker = std::make_unique<Worker>(this, url, soundOutput, m_rate, m_muted, m_stallTimeout, m_retryInterval);
}

void MediaPlayer::play()
{
    if (!m_worker || m_state == State::Failed)
        return;
    m_worker->setPlaying(true);
    m_playRequested = true;
    if (m_state == State::Paused || m_state == State::Ended)
        setState(State::Playing);
}

void MediaPlayer::pause()
{
    if (!m_worker || m_state == State::Failed)
        return;
    m_worker->setPlaying(false);
    m_playRequested = false;
    if (m_state == State::Playing)
        setState(State::Paused);
}

void MediaPlayer::seek(qint64 ms)
{
    if (!m_worker || m_state == State::Failed)
        return;
    if (m_duration > 0)
        ms = std::min(ms, m_duration);
    m_worker->seek(ms);
    m_position = std::max<qint64>(0, ms);
    if (m_state == State::Ended)
        setState(State::Paused);
}

void MediaPlayer::setPlaybackRate(double rate)
{
    if (rate <= 0)
        return;
    m_rate = rate;
    if (m_worker)
        m_worker->setRate(rate);
}

void MediaPlayer::setMuted(bool muted)
{
    m_muted = muted;
    if (m_worker)
        m_worker->setMuted(muted);
}

void MediaPlayer::setVolume(double volume)
{
    m_volume = std::clamp(volume, 0.0, 1.0);
    if (m_audio)
        m_audio->setVolume(m_volume);
}

void MediaPlayer::setStallTimeout(int ms)
{
    m_stallTimeout = std::max(500, ms);
}

void MediaPlayer::setRetryInterval(int ms)
{
    m_retryInterval = std::max(100, ms);
}

void MediaPlayer::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged(state);
}

void MediaPlayer::opened(qint64 duration, bool hasVideo, int sampleRate, int channels)
{
    m_hasVideo = hasVideo;
    if (sampleRate > 0 && channels > 0) {
        if (auto *devices = multimedia())
            m_audio = devices->openSoundOutput(sampleRate, channels, sampleRate * channels * 2); // one second
        if (m_audio)
            m_audio->setVolume(m_volume);
    }
    if (duration != m_duration) {
        m_duration = duration;
        emit durationChanged(duration);
    }
    // A file is there whole.
    if (m_source.isLocalFile() && duration > 0)
        setLoaded(duration);
    // A video is ready with its first picture.
    if (!hasVideo && m_state == State::Loading)
        setState(m_playRequested ? State::Playing : State::Paused);
}

void MediaPlayer::showFrame(const QImage &frame, qint64 position, bool first)
{
    m_frame = frame;
    emit frameChanged(frame);
    if (first) {
        m_cover = frame;
        emit coverChanged(frame);
    }
    advance(position);
    if (m_state == State::Loading)
        setState(m_playRequested ? State::Playing : State::Paused);
}

void MediaPlayer::setLoaded(qint64 ms)
{
    ms = m_duration > 0 ? std::min(ms, m_duration) : ms;
    if (ms <= m_loaded)
        return;
    m_loaded = ms;
    emit loadedChanged(ms);
}

void MediaPlayer::advance(qint64 position)
{
    m_position = position;
    emit positionChanged(position);
}

void MediaPlayer::playSound(const QByteArray &samples)
{
    if (m_audio && !m_muted)
        m_audio->device()->write(samples);
}

void MediaPlayer::setBuffering(bool buffering)
{
    if (m_buffering == buffering)
        return;
    m_buffering = buffering;
    emit bufferingChanged(buffering);
}

void MediaPlayer::reachEnd()
{
    if (m_duration > 0 && m_position < m_duration)
        m_position = m_duration;
    m_playRequested = false;
    setState(State::Ended);
    emit finished();
}

void MediaPlayer::fail(int code, const QString &text)
{
    if (m_state == State::Failed)
        return;
    m_errorCode = code;
    m_errorText = text;
    if (m_buffering)
        setBuffering(false);
    setState(State::Failed);
    emit errorOccurred(code, text);
}

} // namespace platform
