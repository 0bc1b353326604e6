#pragma once

#include <QImage>

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <vector>

namespace platform {

// The memory of the pictures players hand out, used again once the last copy
// of a picture is gone, whichever thread lets it go and whichever player made
// it. A fresh picture is faulted in page by page, which costs about as much
// as converting a frame into it, and players come and go with list rows.
// Keeps idle the pictures one player holds at once (three: the one shown, one
// waiting and one being made, see PictureMailbox) of the size let go last, up
// to kMaxPlayerIdleBytes (a 720p player's), so that the next clip starts on
// memory already faulted in rather than making two fresh pictures; of smaller
// pictures, as many as fit in kMaxIdleBytes. None once a screen closes: the
// players of a closed screen are gone, and what they left idle would
// otherwise stay resident until another player wants that very size.
class PicturePool
{
public:
    static constexpr std::size_t kMaxIdleBytes = 4u << 20;
    static constexpr std::size_t kPlayerPictures = 3;
    static constexpr std::size_t kMaxPlayerIdleBytes = 12u << 20;

    // The idle memory kept once a picture of `pictureBytes` comes back.
    [[nodiscard]] static constexpr std::size_t idleLimit(std::size_t pictureBytes)
    {
        return std::max(kMaxIdleBytes, std::min(kPlayerPictures * pictureBytes, kMaxPlayerIdleBytes));
    }

    static PicturePool &shared();

    // An RGB32 picture of `size` (rows aligned for the converters); its memory
    // comes back here when the last copy goes. Null if out of memory.
    [[nodiscard]] QImage take(QSize size);
    [[nodiscard]] std::size_t idleBytes() const;
    // Frees all memory nobody holds; pictures still held come back as usual.
    void dropIdle();

private:
    struct Block
    {
        void *data;
        std::size_t bytes;
    };

    PicturePool() = default;
    static void returned(void *info);
    void give(Block block);

    mutable std::mutex m_mutex;
    std::vector<Block> m_idle;
    std::size_t m_idleBytes = 0;
};

} // namespace platform
