#include "platform/foundation/MemoryUse.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QTimer>

#include <mutex>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform::MemoryUse {

namespace {

// Long enough for the screens a pop deletes later and the player workers they
// end on the thread pool to be gone.
constexpr int kReleaseDelayMs = 250;
constexpr int kArenas = 2;
// Pictures, decoded frames and packets from this size up get pages of their
// own, handed back to the system the moment they are freed. Left to itself,
// glibc raises this bound to the largest block freed so far (up to 32 MB), so
// after the first photo every picture came from the heap and its pages stayed
// there, scattered between small blocks no trim can return.
constexpr int kOwnPagesFromBytes = 256 * 1024;
constexpr int kMaxWaits = 8;

std::mutex g_stepsMutex;
std::vector<std::function<void()>> &steps()
{
    static std::vector<std::function<void()>> list;
    return list;
}

bool g_releasePending = false;
int g_releases = 0;

void runRelease(int waits)
{
    // Players end their workers on the thread pool after their screen is
    // gone, and those hand back the last pictures: wait for them a little.
    if (QThreadPool::globalInstance()->activeThreadCount() > 0 && waits < kMaxWaits) {
        QTimer::singleShot(kReleaseDelayMs, QCoreApplication::instance(), [waits] { runRelease(waits + 1); });
        return;
    }
    g_releasePending = false;
    std::vector<std::function<void()>> run;
    {
        std::lock_guard lock(g_stepsMutex);
        run = steps();
    }
    for (const auto &step : run)
        step();
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
    ++g_releases;
}

} // namespace

void tuneAllocator()
{
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, kArenas);
    mallopt(M_MMAP_THRESHOLD, kOwnPagesFromBytes);
#endif
}

void releaseFreedSoon()
{
    auto *app = QCoreApplication::instance();
    if (!app || g_releasePending)
        return;
    g_releasePending = true;
    QTimer::singleShot(kReleaseDelayMs, app, [] { runRelease(0); });
}

void addReleaseStep(std::function<void()> step)
{
    std::lock_guard lock(g_stepsMutex);
    steps().push_back(std::move(step));
}

int releases()
{
    return g_releases;
}

} // namespace platform::MemoryUse
