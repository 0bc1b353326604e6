/*
 * Turns decoded frames into pictures that hold their own memory, and those into RGB32 images. A
 * frame already in 4:2:0 planes is held by reference where its buffers allow, else copied row by
 * row; other layouts go through the scaler. Both ways to an image end in the private toImage(),
 * which draws its memory from the picture pool. The caller owns the scaler, and each conversion
 * may replace it.
 */
#include "platform/media/PlanarPicture.h"

#include "platform/media/FFmpeg.h"
#include "platform/media/PicturePool.h"

#include <cstring>
#include <new>

namespace platform {

namespace {

// Row starts on a cache line: the converters' fast paths want aligned rows.
constexpr int kPlaneRowAlignment = 64;

int alignedRow(int bytes)
{
    // Rounds up to a multiple of 64: 320 stays 320, while 321 becomes 384.
    return (bytes + kPlaneRowAlignment - 1) / kPlaneRowAlignment * kPlaneRowAlignment;
}

} // namespace

PlanarPicture PlanarPicture::fromFrame(const FFmpeg *av, SwsContext *&scaler, const AVFrame *frame)
{
    PlanarPicture picture;
    if (!av || frame->width <= 0 || frame->height <= 0)
        return picture;
    const bool planar420 = frame->format == AV_PIX_FMT_YUV420P || frame->format == AV_PIX_FMT_YUVJ420P;
    picture.m_width = frame->width;
    picture.m_height = frame->height;
    picture.m_format = planar420 ? frame->format : AV_PIX_FMT_YUV420P;
    // The decoder's own frame is held rather than copied: its memory comes
    // from the decoder's pool, which makes another for the decoder meanwhile
    // and has it back, not faulted in anew, once the picture is shown. Either
    // way converting it to RGB32 later gives exactly what converting the
    // frame did.
    if (planar420 && frame->buf[0] && frame->linesize[0] > 0 && frame->linesize[1] > 0 && frame->linesize[2] > 0) {
        // The clone is a new AVFrame with its own references to the same buffers, so the planes
        // stay valid after the caller reuses or frees `frame`.
        AVFrame *held = av->av_frame_clone(frame);
        if (!held)
            return {};
        for (int plane = 0; plane < 3; ++plane) {
            picture.m_planes[plane] = held->data[plane];
            picture.m_strides[plane] = held->linesize[plane];
        }
        // Counts whole buffers, padding included. Planes may share one buffer, which leaves later
        // entries null.
        for (const AVBufferRef *buffer : held->buf)
            picture.m_bytes += buffer ? buffer->size : 0;
        // The deleter keeps the `av` pointer, so the function table must outlive every copy of the
        // picture.
        picture.m_keep = std::shared_ptr<const AVFrame>(held, [av](const AVFrame *kept) {
            AVFrame *freed = const_cast<AVFrame *>(kept);
            av->av_frame_free(&freed);
        });
        return picture;
    }
    // Rounded up so that an odd last column or row keeps its colour: 5 pixels need 3 chroma
    // samples.
    const int chromaWidth = (frame->width + 1) / 2;
    const int chromaHeight = (frame->height + 1) / 2;
    picture.m_strides[0] = alignedRow(frame->width);
    picture.m_strides[1] = picture.m_strides[2] = alignedRow(chromaWidth);
    const std::size_t luma = std::size_t(picture.m_strides[0]) * std::size_t(frame->height);
    const std::size_t chroma = std::size_t(picture.m_strides[1]) * std::size_t(chromaHeight);
    // For 640x360 that is 230400 bytes of luma and twice 57600 of chroma, 345600 in all.
    picture.m_bytes = luma + 2 * chroma;
    std::shared_ptr<std::uint8_t[]> data(new (std::nothrow) std::uint8_t[picture.m_bytes]);
    if (!data)
        return {};
    std::uint8_t *planes[4] = {data.get(), data.get() + luma, data.get() + luma + chroma, nullptr};
    int strides[4] = {picture.m_strides[0], picture.m_strides[1], picture.m_strides[2], 0};
    for (int plane = 0; plane < 3; ++plane)
        picture.m_planes[plane] = planes[plane];
    picture.m_keep = std::move(data);
    // Reached by 4:2:0 frames without a reference-counted buffer or with a stride that is not
    // positive. The signed row offset also follows a negative stride, where rows run upwards in
    // memory.
    if (planar420) {
        const int widths[3] = {frame->width, chromaWidth, chromaWidth};
        const int heights[3] = {frame->height, chromaHeight, chromaHeight};
        for (int plane = 0; plane < 3; ++plane) {
            for (int row = 0; row < heights[plane]; ++row)
                std::memcpy(planes[plane] + std::ptrdiff_t(row) * strides[plane],
                            frame->data[plane] + std::ptrdiff_t(row) * frame->linesize[plane], std::size_t(widths[plane]));
        }
        return picture;
    }
    // The size stays the same, so only the layout changes. The cached context is reused while the
    // parameters match; otherwise it is freed and replaced, so the result must go back into
    // `scaler`, even when null.
    scaler = av->sws_getCachedContext(scaler, frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                      frame->height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!scaler)
        return {};
    av->sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
    return picture;
}

QImage PlanarPicture::toImage(const FFmpeg *av, SwsContext *&scaler) const
{
    if (!av || isNull())
        return {};
    const std::uint8_t *planes[4] = {m_planes[0], m_planes[1], m_planes[2], nullptr};
    const int strides[4] = {m_strides[0], m_strides[1], m_strides[2], 0};
    return toImage(av, scaler, size(), m_format, planes, strides);
}

QImage PlanarPicture::imageFromFrame(const FFmpeg *av, SwsContext *&scaler, const AVFrame *frame)
{
    if (!av || frame->width <= 0 || frame->height <= 0)
        return {};
    return toImage(av, scaler, QSize(frame->width, frame->height), frame->format, frame->data, frame->linesize);
}

QImage PlanarPicture::toImage(const FFmpeg *av, SwsContext *&scaler, QSize size, int format,
                              const std::uint8_t *const planes[], const int strides[])
{
    // Size or format changes rebuild the context here too. Sharing one scaler between this and the
    // conversion to 4:2:0 would rebuild it at each switch, as the target formats differ.
    scaler = av->sws_getCachedContext(scaler, size.width(), size.height(), AVPixelFormat(format), size.width(),
                                      size.height(), AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!scaler)
        return {};
    // Format_RGB32 is B, G, R, 255 in memory on this little-endian machine.
    QImage image = PicturePool::shared().take(size);
    if (image.isNull())
        return image;
    // RGB32 is packed, so only the first plane is used. The fresh image has no other copy, so
    // bits() gives the pool's memory itself without detaching.
    uint8_t *out[4] = {image.bits(), nullptr, nullptr, nullptr};
    int outStrides[4] = {int(image.bytesPerLine()), 0, 0, 0};
    av->sws_scale(scaler, planes, strides, 0, size.height(), out, outStrides);
    return image;
}

} // namespace platform
