#include "platform/foundation/MemoryUse.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QTimer>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#if defined(__GLIBC__)
#include <elf.h>
#include <link.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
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

#if defined(__GLIBC__)
struct RelocationDrop
{
    std::uintptr_t page = 0;
    std::size_t dropped = 0;
    bool first = true;
};

// Libraries loaded when the tables were last dropped (dl_iterate_phdr's count).
unsigned long long g_loadsDropped = 0;

// Whether [start, end) lies within one segment of `info` mapped read-only
// from its file: pages nobody can have written, so the kernel reads them back
// exactly as they were should anything look at them again.
bool inReadOnlySegment(const dl_phdr_info *info, std::uintptr_t start, std::uintptr_t end)
{
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const auto &segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD || segment.p_flags != PF_R)
            continue;
        const std::uintptr_t first = info->dlpi_addr + segment.p_vaddr;
        if (start >= first && end <= first + segment.p_filesz)
            return true;
    }
    return false;
}

// Drops the pages wholly inside the relocation tables of one loaded library.
int dropTablesOf(dl_phdr_info *info, size_t, void *data)
{
    auto *drop = static_cast<RelocationDrop *>(data);
    if (std::exchange(drop->first, false)) {
        // Nothing loaded since: what was dropped has not come back.
        if (info->dlpi_adds == g_loadsDropped)
            return 1;
        g_loadsDropped = info->dlpi_adds;
    }
    const ElfW(Dyn) *dynamic = nullptr;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        if (info->dlpi_phdr[i].p_type == PT_DYNAMIC)
            dynamic = reinterpret_cast<const ElfW(Dyn) *>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
    }
    if (!dynamic)
        return 0;
    std::uintptr_t tables[2][2] = {}; // {where, bytes} of the RELA and REL tables
    for (const auto *entry = dynamic; entry->d_tag != DT_NULL; ++entry) {
        switch (entry->d_tag) {
        case DT_TEXTREL:
            return 0; // the loader wrote into its code: leave that library alone
        case DT_FLAGS:
            if (entry->d_un.d_val & DF_TEXTREL)
                return 0;
            break;
        case DT_RELA:
            tables[0][0] = entry->d_un.d_ptr;
            break;
        case DT_RELASZ:
            tables[0][1] = entry->d_un.d_val;
            break;
        case DT_REL:
            tables[1][0] = entry->d_un.d_ptr;
            break;
        case DT_RELSZ:
            tables[1][1] = entry->d_un.d_val;
            break;
        default:
            break;
        }
    }
    for (const auto &[where, bytes] : tables) {
        if (!where || !bytes)
            continue;
        // glibc stores these addresses with the library's base added, except
        // on machines whose dynamic sections are read-only.
        const std::uintptr_t start = where >= info->dlpi_addr ? where : where + info->dlpi_addr;
        const std::uintptr_t end = start + bytes;
        if (!inReadOnlySegment(info, start, end))
            continue;
        const std::uintptr_t first = (start + drop->page - 1) & ~(drop->page - 1);
        const std::uintptr_t last = end & ~(drop->page - 1);
        if (first >= last)
            continue;
        if (madvise(reinterpret_cast<void *>(first), last - first, MADV_DONTNEED) == 0)
            drop->dropped += last - first;
    }
    return 0;
}
#endif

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
    dropRelocationTables();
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

std::size_t dropRelocationTables()
{
#if defined(__GLIBC__)
    RelocationDrop drop;
    drop.page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    dl_iterate_phdr(&dropTablesOf, &drop);
    return drop.dropped;
#else
    return 0;
#endif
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
