#pragma once

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

// This process's resident memory as the kernel counts it (/proc/self/status),
// in bytes; 0 where the kernel does not tell. Processes the app starts (the
// web engine's renderer, the emulator, Prosody) are not counted.
namespace ResidentMemory {

inline qint64 statusField(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray key = QByteArray(field) + ':';
    for (const auto &line : status.readAll().split('\n')) {
        if (!line.startsWith(key))
            continue;
        const auto value = line.mid(key.size()).trimmed(); // "123456 kB" or "12"
        const auto space = value.indexOf(' ');
        return (space < 0 ? value : value.left(space)).toLongLong();
    }
    return 0;
}

// Resident now.
inline qint64 current()
{
    return statusField("VmRSS") * 1024;
}

// The most this process has held resident since it started.
inline qint64 peak()
{
    return statusField("VmHWM") * 1024;
}

// Memory only this process holds and the kernel cannot take back without
// swapping, as a phone counts it against the app (/proc/self/smaps): the
// anonymous pages of each mapping (heap, stacks, pages written into a
// library's data), and the dirty pages of shared memory no other process
// maps (the window system's picture buffers, say). Clean pages of files,
// libraries included, are not counted: the kernel drops them under pressure
// and reads them again; nor are a private file mapping's pages the page cache
// has not written back yet (a program just built), which are not the app's.
// Read line by line into a buffer of its own: the watch below reads it while
// the app runs, and what it reads with must not count towards what it reads.
inline qint64 privateMemory()
{
    std::FILE *smaps = std::fopen("/proc/self/smaps", "re");
    if (!smaps)
        return 0;
    qint64 total = 0;
    bool shared = false;
    char line[512];
    while (std::fgets(line, sizeof line, smaps)) {
        // A mapping's first line: "start-end perms offset device inode path".
        const char *space = std::strchr(line, ' ');
        const char *dash = std::strchr(line, '-');
        if (space && dash && dash < space && std::strlen(space) > 5) {
            shared = space[4] == 's';
            continue;
        }
        if (std::strncmp(line, "Anonymous:", 10) == 0)
            total += std::strtoll(line + 10, nullptr, 10);
        else if (shared && std::strncmp(line, "Private_Dirty:", 14) == 0)
            total += std::strtoll(line + 14, nullptr, 10);
    }
    std::fclose(smaps);
    return total * 1024;
}

// Watches this process's memory from a thread of its own while it lives, so
// that a peak reached while the main thread is busy is seen too: the private
// memory when the resident memory was at its highest, and the highest private
// memory seen.
class PeakWatch
{
public:
    PeakWatch()
        : m_thread([this] { run(); })
    {
    }
    ~PeakWatch()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    PeakWatch(const PeakWatch &) = delete;
    PeakWatch &operator=(const PeakWatch &) = delete;

    [[nodiscard]] qint64 privateAtPeak() const { return m_privateAtPeak; }
    [[nodiscard]] qint64 privatePeak() const { return m_privatePeak; }

private:
    void run()
    {
        using namespace std::chrono_literals;
        constexpr qint64 kStep = 256 * 1024; // a new peak by less is the same peak
        qint64 residentPeak = 0;
        auto lastPrivate = std::chrono::steady_clock::time_point{};
        std::unique_lock lock(m_mutex);
        while (!m_stop) {
            lock.unlock();
            const qint64 resident = current();
            const auto now = std::chrono::steady_clock::now();
            // Reading smaps costs milliseconds: once a new peak, or a few
            // times a second for the private memory's own peak.
            if (resident > residentPeak + kStep || now - lastPrivate >= 250ms) {
                const qint64 held = privateMemory();
                lastPrivate = now;
                m_privatePeak = std::max<qint64>(m_privatePeak, held);
                if (resident > residentPeak) {
                    residentPeak = resident;
                    m_privateAtPeak = held;
                }
            }
            lock.lock();
            m_wake.wait_for(lock, 20ms, [this] { return m_stop; });
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::atomic<qint64> m_privateAtPeak{0};
    std::atomic<qint64> m_privatePeak{0};
    std::thread m_thread; // last: started once the rest is made
};

// Threads of this process now.
inline qint64 threads()
{
    return statusField("Threads");
}

} // namespace ResidentMemory
