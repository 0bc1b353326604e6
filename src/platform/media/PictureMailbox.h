#pragma once

// Private to the media engine.
#include <QImage>

#include <deque>
#include <mutex>
#include <optional>

namespace platform {

// The pictures a player's worker has decoded and the main thread has not
// shown yet. One decoded while the last still waits takes its place: a main
// thread busy for a while (a screen being built, a page loading) finds the
// newest picture, not a queue of late ones each holding a frame's memory.
// The first picture of a source (the cover) is never replaced.
class PictureMailbox
{
public:
    struct Picture
    {
        QImage image;
        qint64 ms = 0;
        bool first = false;
    };

    // True when `picture` waits on its own and the caller posts one take()
    // for it; false when it took the place of one already waiting.
    bool put(Picture picture)
    {
        std::lock_guard lock(m_mutex);
        if (!m_waiting.empty() && !m_waiting.back().first && !picture.first) {
            m_waiting.back() = std::move(picture);
            return false;
        }
        m_waiting.push_back(std::move(picture));
        return true;
    }

    std::optional<Picture> take()
    {
        std::lock_guard lock(m_mutex);
        if (m_waiting.empty())
            return std::nullopt;
        Picture picture = std::move(m_waiting.front());
        m_waiting.pop_front();
        return picture;
    }

private:
    std::mutex m_mutex;
    std::deque<Picture> m_waiting;
};

} // namespace platform
