#pragma once

#include <QString>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace platform {

// The fonts a program's first text needs, made ready on a worker thread while
// the main thread starts the application and builds its first screen: the
// system's font configuration (read before the application object exists),
// then the font database and the families a sample text needs (a Chinese
// text needs a fallback family found). Most of what the first measured text
// costs is that, read once per process; the font engines a thread makes stay
// its own.
class FontWarmup final
{
public:
    FontWarmup();
    ~FontWarmup();
    FontWarmup(const FontWarmup &) = delete;
    FontWarmup &operator=(const FontWarmup &) = delete;

    // Once the application object exists.
    void warm(const QString &sample);
    // Waits for the worker; before the application object goes.
    void finish();

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<QString> m_sample;
    bool m_finishing = false;
    std::thread m_thread;
};

} // namespace platform
