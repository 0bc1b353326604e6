#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

// The FFmpeg functions the media engine calls, opened with the first player
// or recorder rather than linked: the codec libraries and everything they
// pull in take longer to load than the whole app takes to start, and most
// sessions never play a video. Names and types are FFmpeg's own, from its
// headers; the libraries opened are the major versions those headers describe.
#define PLATFORM_FFMPEG_FUNCTIONS(X)                                                                                   \
    X(av_log_set_level)                                                                                               \
    X(av_log_set_callback)                                                                                            \
    X(av_log_default_callback)                                                                                        \
    X(av_strerror)                                                                                                    \
    X(av_dict_set)                                                                                                    \
    X(av_dict_free)                                                                                                   \
    X(av_opt_set)                                                                                                     \
    X(av_opt_set_int)                                                                                                 \
    X(av_opt_get)                                                                                                     \
    X(av_opt_get_int)                                                                                                 \
    X(av_free)                                                                                                        \
    X(av_malloc)                                                                                                      \
    X(av_rescale_q)                                                                                                   \
    X(av_frame_alloc)                                                                                                 \
    X(av_frame_free)                                                                                                  \
    X(av_frame_clone)                                                                                                 \
    X(av_frame_unref)                                                                                                 \
    X(av_frame_get_buffer)                                                                                            \
    X(av_frame_make_writable)                                                                                         \
    X(av_channel_layout_default)                                                                                      \
    X(av_channel_layout_uninit)                                                                                       \
    X(av_channel_layout_copy)                                                                                         \
    X(av_packet_alloc)                                                                                                \
    X(av_packet_free)                                                                                                 \
    X(av_packet_unref)                                                                                                \
    X(av_packet_move_ref)                                                                                             \
    X(av_packet_rescale_ts)                                                                                           \
    X(avcodec_find_decoder)                                                                                           \
    X(avcodec_find_encoder)                                                                                           \
    X(avcodec_find_encoder_by_name)                                                                                   \
    X(avcodec_alloc_context3)                                                                                         \
    X(avcodec_parameters_to_context)                                                                                  \
    X(avcodec_parameters_from_context)                                                                                \
    X(avcodec_open2)                                                                                                  \
    X(avcodec_free_context)                                                                                           \
    X(avcodec_flush_buffers)                                                                                          \
    X(avcodec_send_packet)                                                                                            \
    X(avcodec_receive_frame)                                                                                          \
    X(avcodec_send_frame)                                                                                             \
    X(avcodec_receive_packet)                                                                                         \
    X(avformat_network_init)                                                                                          \
    X(avformat_alloc_context)                                                                                         \
    X(avformat_open_input)                                                                                            \
    X(avformat_find_stream_info)                                                                                      \
    X(avformat_close_input)                                                                                           \
    X(avformat_seek_file)                                                                                             \
    X(av_find_best_stream)                                                                                            \
    X(av_read_frame)                                                                                                  \
    X(avio_size)                                                                                                      \
    X(avio_flush)                                                                                                     \
    X(avio_read)                                                                                                      \
    X(avio_alloc_context)                                                                                             \
    X(avformat_alloc_output_context2)                                                                                 \
    X(avformat_new_stream)                                                                                            \
    X(avformat_free_context)                                                                                          \
    X(avformat_write_header)                                                                                          \
    X(av_interleaved_write_frame)                                                                                     \
    X(av_write_trailer)                                                                                               \
    X(avio_open2)                                                                                                     \
    X(avio_closep)                                                                                                    \
    X(sws_getCachedContext)                                                                                           \
    X(sws_freeContext)                                                                                                \
    X(sws_scale)                                                                                                      \
    X(swr_alloc_set_opts2)                                                                                            \
    X(swr_init)                                                                                                       \
    X(swr_convert)                                                                                                    \
    X(swr_free)

namespace platform {

struct FFmpeg
{
#define PLATFORM_FFMPEG_MEMBER(name) decltype(&::name) name = nullptr;
    PLATFORM_FFMPEG_FUNCTIONS(PLATFORM_FFMPEG_MEMBER)
#undef PLATFORM_FFMPEG_MEMBER

    // FFmpeg's message for an error number.
    [[nodiscard]] const char *describe(int error, char *buffer, size_t size) const;
};

// Opened once, from any thread; null (logged once) when a library or one of
// its functions is missing. The libraries stay open for the life of the process.
[[nodiscard]] const FFmpeg *loadFFmpeg();

// The HTTP redirects FFmpeg followed on this thread since the last call:
// its reader gives up on a redirect loop with a bare input/output error.
[[nodiscard]] int takeHttpRedirects();
// The HTTP answers (any but a redirect) FFmpeg received on this thread since
// the last call: a read that failed after one had the server's answer, and
// was no outage.
[[nodiscard]] int takeHttpAnswers();

// Told of each HTTP request FFmpeg is about to send on this thread, its head
// as it goes out, whichever way the request is made (a new connection, one
// kept alive, a redirect followed), and of its answer's head: the reader's
// interrupt callback, asked before anything is written or read further, can
// still stop it. One watcher a thread; null
// stops watching.
class HttpRequestWatcher
{
public:
    virtual void requesting(const char *head) = 0;
    // Each line of the answer's head as it is read: its status line first,
    // an empty line last.
    virtual void answering(const char *line) = 0;

protected:
    ~HttpRequestWatcher() = default;
};
void watchHttpRequests(HttpRequestWatcher *watcher);

} // namespace platform
