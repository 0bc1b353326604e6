#include "platform/foundation/MemoryUse.h"

#include <QCoreApplication>
#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform::MemoryUse {

namespace {

// Long enough for the screens a pop deletes later and the player workers they
// end on the thread pool to be gone.
constexpr int kReleaseDelayMs = 250;
constexpr int kArenas = 2;

bool g_releasePending = false;
int g_releases = 0;

} // namespace

void limitArenas()
{
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, kArenas);
#endif
}

void releaseFreedSoon()
{
    auto *app = QCoreApplication::instance();
    if (!app || g_releasePending)
        return;
    g_releasePending = true;
    QTimer::singleShot(kReleaseDelayMs, app, [] {
        g_releasePending = false;
        ++g_releases;
#if defined(__GLIBC__)
        malloc_trim(0);
#endif
    });
}

int releases()
{
    return g_releases;
}

} // namespace platform::MemoryUse
