#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Many long-lived HTTP answers of lines (chunked, one JSON object a line),
// written by one thread. A stream holds a socket and a few bytes here, never
// a request worker, so a room service can keep every seat's stream open and
// still answer its short requests at once. A reader too slow to take what is
// queued for it loses lines at the source (its queue there is bounded); one
// that takes nothing for a long while is closed.
class LineStreamLoop final
{
public:
    enum class Pull { More, End };
    struct Stream
    {
        // On the loop's thread, whenever the stream has little left to
        // write: the lines to send now (none: nothing new), or End once it
        // is over (after the lines given with it).
        std::function<Pull(std::deque<std::string> &lines)> pull;
        // On the loop's thread, once the socket is closed (or at stop).
        std::function<void()> closed;
    };

    explicit LineStreamLoop(size_t maxStreams);
    ~LineStreamLoop();
    LineStreamLoop(const LineStreamLoop &) = delete;
    LineStreamLoop &operator=(const LineStreamLoop &) = delete;

    void start();
    // Closes every stream (each reports closed) and ends the thread.
    void stop();

    // A place for one more stream, held until adopt() or release(); false
    // when the loop holds all it may.
    [[nodiscard]] bool reserve();
    void release();
    // Takes `fd` (a connected socket whose request has been read) with a
    // place reserve() gave: writes the answer's head, then the stream's lines.
    void adopt(int fd, Stream stream);
    // Something new may be there to pull.
    void wake();
    [[nodiscard]] size_t count() const { return m_count.load(); }
    void setMaxStreams(size_t maxStreams) { m_max.store(maxStreams); }

    // A quiet stream gets an empty line this often, so the client knows it is alive.
    static constexpr int kKeepAliveSeconds = 5;
    // A stream whose reader has taken nothing of what is pending this long is closed.
    static constexpr int kStuckSeconds = 30;

private:
    struct Open;
    void run();

    std::atomic<size_t> m_max;
    std::atomic<size_t> m_count{0};
    std::mutex m_mutex;
    std::vector<std::pair<int, Stream>> m_adopted;
    int m_epoll = -1;
    int m_event = -1;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};
