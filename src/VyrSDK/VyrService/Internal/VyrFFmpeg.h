#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

// The FFmpeg functions the decoder calls, opened with the first decoder
// rather than linked: the codec libraries and everything they pull in take
// longer to load than the whole app takes to start, and most sessions never
// watch a camera. The names and types are FFmpeg's own, from its headers,
// and the libraries opened are the major versions those headers describe.
#define VYR_FFMPEG_FUNCTIONS(X)                                                                                        \
    X(avcodec_find_decoder_by_name)                                                                                   \
    X(avcodec_alloc_context3)                                                                                         \
    X(avcodec_open2)                                                                                                  \
    X(avcodec_free_context)                                                                                           \
    X(avcodec_send_packet)                                                                                            \
    X(avcodec_receive_frame)                                                                                          \
    X(av_frame_alloc)                                                                                                 \
    X(av_frame_free)                                                                                                  \
    X(av_frame_unref)                                                                                                 \
    X(av_packet_alloc)                                                                                                \
    X(av_packet_free)                                                                                                 \
    X(av_freep)                                                                                                       \
    X(av_image_alloc)                                                                                                 \
    X(sws_getContext)                                                                                                 \
    X(sws_freeContext)                                                                                                \
    X(sws_scale)

struct VyrFFmpeg
{
#define VYR_FFMPEG_MEMBER(name) decltype(&::name) name = nullptr;
    VYR_FFMPEG_FUNCTIONS(VYR_FFMPEG_MEMBER)
#undef VYR_FFMPEG_MEMBER
};

// Opened once, from any thread; null (logged once) when a library or one of
// its functions is missing.
const VyrFFmpeg *VyrFFmpegLoad();
