#pragma once

// Private to the media engine.
#include <QImage>
#include <QSize>

#include <cstdint>
#include <memory>

struct AVFrame;
struct SwsContext;

namespace platform {

struct FFmpeg;

// A decoded picture kept as the decoder makes it, 8-bit 4:2:0 planes: 1.5
// bytes a pixel where its RGB32 picture takes 4 (a 640x360 picture, 340 KB
// against 900 KB). The pictures on their way to the main thread and a
// player's first picture are kept so; only the picture shown is RGB32.
class PlanarPicture
{
public:
    PlanarPicture() = default;

    // `frame` kept: a decoder's 4:2:0 frame by a reference to its own
    // memory, which the decoder does not write to again while it is held; a
    // frame in another layout is converted with `scaler` (cached there) into
    // a copy. Null when out of memory or not convertible.
    [[nodiscard]] static PlanarPicture fromFrame(const FFmpeg *av, SwsContext *&scaler, const AVFrame *frame);

    [[nodiscard]] bool isNull() const { return !m_keep; }
    [[nodiscard]] QSize size() const { return {m_width, m_height}; }
    [[nodiscard]] std::size_t bytes() const { return m_bytes; }

    // The RGB32 picture, its memory from the PicturePool, converted with
    // `scaler` (cached there; one per calling thread). Null if it fails.
    [[nodiscard]] QImage toImage(const FFmpeg *av, SwsContext *&scaler) const;
    // The same straight from a decoded frame, without the planes' copy.
    [[nodiscard]] static QImage imageFromFrame(const FFmpeg *av, SwsContext *&scaler, const AVFrame *frame);

private:
    static QImage toImage(const FFmpeg *av, SwsContext *&scaler, QSize size, int format,
                          const std::uint8_t *const planes[], const int strides[]);

    std::shared_ptr<const void> m_keep; // the planes' memory: the decoder's frame, or a copy
    const std::uint8_t *m_planes[3] = {};
    int m_width = 0;
    int m_height = 0;
    int m_format = -1; // AVPixelFormat: full or limited range 4:2:0
    int m_strides[3] = {};
    std::size_t m_bytes = 0;
};

} // namespace platform
