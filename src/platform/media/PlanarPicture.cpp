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
    return (bytes + kPlaneRowAlignment - 1) / kPlaneRowAlignment * kPlaneRowAlignment;
}

} // namespace

PlanarPicture PlanarPicture::fromFrame(const FFmpeg *av, SwsContext *&scaler, const AVFrame *frame)
{
    PlanarPicture picture;
    if (!av || frame->width <= 0 || frame->height <= 0)
        return picture;
    // The decoder's own layout is copied as it is: converting it to RGB32
    // later gives exactly what converting the frame did.
    const bool planar420 = frame->format == AV_PIX_FMT_YUV420P || frame->format == AV_PIX_FMT_YUVJ420P;
    const int chromaWidth = (frame->width + 1) / 2;
    const int chromaHeight = (frame->height + 1) / 2;
    picture.m_width = frame->width;
    picture.m_height = frame->height;
    picture.m_format = planar420 ? frame->format : AV_PIX_FMT_YUV420P;
    picture.m_strides[0] = alignedRow(frame->width);
    picture.m_strides[1] = picture.m_strides[2] = alignedRow(chromaWidth);
    const std::size_t luma = std::size_t(picture.m_strides[0]) * std::size_t(frame->height);
    const std::size_t chroma = std::size_t(picture.m_strides[1]) * std::size_t(chromaHeight);
    picture.m_offsets[0] = 0;
    picture.m_offsets[1] = luma;
    picture.m_offsets[2] = luma + chroma;
    picture.m_bytes = luma + 2 * chroma;
    picture.m_data.reset(new (std::nothrow) std::uint8_t[picture.m_bytes]);
    if (!picture.m_data)
        return {};
    std::uint8_t *planes[4] = {picture.m_data.get() + picture.m_offsets[0], picture.m_data.get() + picture.m_offsets[1],
                               picture.m_data.get() + picture.m_offsets[2], nullptr};
    int strides[4] = {picture.m_strides[0], picture.m_strides[1], picture.m_strides[2], 0};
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
    const std::uint8_t *planes[4] = {m_data.get() + m_offsets[0], m_data.get() + m_offsets[1],
                                     m_data.get() + m_offsets[2], nullptr};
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
    scaler = av->sws_getCachedContext(scaler, size.width(), size.height(), AVPixelFormat(format), size.width(),
                                      size.height(), AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!scaler)
        return {};
    // Format_RGB32 is B, G, R, 255 in memory on this little-endian machine.
    QImage image = PicturePool::shared().take(size);
    if (image.isNull())
        return image;
    uint8_t *out[4] = {image.bits(), nullptr, nullptr, nullptr};
    int outStrides[4] = {int(image.bytesPerLine()), 0, 0, 0};
    av->sws_scale(scaler, planes, strides, 0, size.height(), out, outStrides);
    return image;
}

} // namespace platform
