#pragma once

// Private to the media engine.
#include "platform/media/PlanarPicture.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

namespace platform {

// The pictures a player's worker has made and the main thread has not taken
// yet: at most two, the worker making the next only once there is room. A
// main thread busy for a while (a screen being built, a page loading) finds
// two pictures waiting, not a queue of late ones each holding a frame's
// memory; every picture still shows, late, as a queue of them did. Two, not
// one: a picture due right after another (the one after a seek) goes with it,
// as it did through the event queue. A picture that finds none waiting is
// about to be shown and is made RGB32 on the worker, off the main thread's
// frame; pictures piling up behind a busy main thread wait as the decoder
// made them, a third of the memory, and become RGB32 as they are shown.
class PictureMailbox
{
public:
    struct Picture
    {
        QImage image;         // made on the worker, or null
        PlanarPicture planar; // where `image` is null, and for a first picture
        qint64 ms = 0;
        bool first = false;
        // The player's seeks and sources asked for when it was made: one made
        // before the latest is not shown.
        quint64 generation = 0;
    };

    static constexpr std::size_t kWaiting = 2;

    // Worker: waits until there is room for one more picture, so that it may
    // make it; false once `stop` answers true (asked at least every 20 ms).
    template <class Stop>
    bool waitForRoom(Stop stop)
    {
        std::unique_lock lock(m_mutex);
        while (m_waiting.size() >= kWaiting) {
            if (stop())
                return false;
            m_taken.wait_for(lock, std::chrono::milliseconds(20));
        }
        return true;
    }

    // Worker: whether the main thread has taken every picture so far.
    bool empty()
    {
        std::lock_guard lock(m_mutex);
        return m_waiting.empty();
    }

    // Worker, once waitForRoom() answered true: for one take().
    void put(Picture picture)
    {
        std::lock_guard lock(m_mutex);
        m_waiting.push_back(std::move(picture));
    }

    // Main thread.
    std::optional<Picture> take()
    {
        std::optional<Picture> picture;
        {
            std::lock_guard lock(m_mutex);
            if (m_waiting.empty())
                return picture;
            picture = std::move(m_waiting.front());
            m_waiting.pop_front();
        }
        m_taken.notify_all();
        return picture;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_taken;
    std::deque<Picture> m_waiting;
};

} // namespace platform
