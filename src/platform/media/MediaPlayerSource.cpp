#include "platform/media/MediaPlayerWorker.h"

#include <QFile>

// Opening a source, and opening it again after an outage.
namespace platform {

namespace {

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

int MediaPlayer::Worker::interrupted(void *opaque)
{
    return static_cast<Worker *>(opaque)->checkInterrupt();
}

int MediaPlayer::Worker::checkInterrupt()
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

void MediaPlayer::Worker::beginRead()
{
    m_stalled = false;
    m_readStarted = Clock::now().time_since_epoch().count();
}

void MediaPlayer::Worker::endRead(int result)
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

void MediaPlayer::Worker::showBuffering()
{
    if (!m_bufferingShown.exchange(true)) {
        MediaPlayer *owner = m_owner;
        post([owner] { owner->setBuffering(true); });
    }
}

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

bool MediaPlayer::Worker::openRetrying(bool waitFirst)
{
    for (bool wait = waitFirst;; wait = true) {
        if (wait) {
            std::unique_lock lock(m_mutex);
            if (m_wake.wait_for(lock, std::chrono::milliseconds(m_retryInterval), [this] { return m_stop; }))
                return false;
        }
        const int result = openFormat();
        if (m_stopFlag)
            return false;
        if (result >= 0)
            return true;
        if (!retryable(result)) {
            failOpen(result);
            return false;
        }
        showBuffering(); // the open's wait may have ended before it showed
    }
}

bool MediaPlayer::Worker::recover()
{
    showBuffering();
    m_av->avformat_close_input(&m_format);
    if (!openRetrying(true))
        return false;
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
    if (!openRetrying(false))
        return false;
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

} // namespace platform
