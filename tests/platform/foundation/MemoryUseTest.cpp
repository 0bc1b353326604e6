#include "platform/foundation/MemoryUse.h"

#include "support/Wait.h"

#include <QByteArray>
#include <QFile>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

using namespace platform;

namespace {

struct Table
{
    std::uintptr_t start = 0; // whole pages of a loaded library's relocation table
    std::uintptr_t end = 0;
    QByteArray library;
};

std::uintptr_t pageSize()
{
    return std::uintptr_t(sysconf(_SC_PAGESIZE));
}

// The largest relocation table of the libraries in this process, as whole pages.
Table largestTable()
{
    Table largest;
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *data) {
            auto *best = static_cast<Table *>(data);
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                if (info->dlpi_phdr[i].p_type != PT_DYNAMIC)
                    continue;
                std::uintptr_t where = 0;
                std::uintptr_t bytes = 0;
                const auto *entry = reinterpret_cast<const ElfW(Dyn) *>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
                for (; entry->d_tag != DT_NULL; ++entry) {
                    if (entry->d_tag == DT_RELA)
                        where = entry->d_un.d_ptr;
                    else if (entry->d_tag == DT_RELASZ)
                        bytes = entry->d_un.d_val;
                }
                if (!where)
                    continue;
                if (where < info->dlpi_addr)
                    where += info->dlpi_addr;
                const std::uintptr_t start = (where + pageSize() - 1) & ~(pageSize() - 1);
                const std::uintptr_t end = (where + bytes) & ~(pageSize() - 1);
                if (end > start && end - start > best->end - best->start)
                    *best = Table{start, end, QByteArray(info->dlpi_name)};
            }
            return 0;
        },
        &largest);
    return largest;
}

// How many pages of [start, end) this process has mapped in.
int residentPages(std::uintptr_t start, std::uintptr_t end)
{
    QFile pagemap(QStringLiteral("/proc/self/pagemap"));
    if (!pagemap.open(QIODevice::ReadOnly) || !pagemap.seek(qint64(start / pageSize() * sizeof(quint64))))
        return -1;
    const QByteArray entries = pagemap.read(qint64((end - start) / pageSize() * sizeof(quint64)));
    int resident = 0;
    for (qsizetype at = 0; at + qsizetype(sizeof(quint64)) <= entries.size(); at += sizeof(quint64)) {
        quint64 entry = 0;
        std::memcpy(&entry, entries.constData() + at, sizeof entry);
        resident += (entry >> 63) & 1;
    }
    return resident;
}

} // namespace

// The loader's relocation tables leave the resident set at the next release
// after a library loads, read back exactly as they were (clean pages of the
// file), and libraries keep loading and working afterwards.
TEST(MemoryUseTest, AReleaseHandsBackTheLoadersRelocationTablesUnchanged)
{
    const Table table = largestTable();
    ASSERT_GE(table.end - table.start, 4 * pageSize()) << table.library.constData();
    const QByteArray before(reinterpret_cast<const char *>(table.start), qsizetype(table.end - table.start));
    const int pages = int((table.end - table.start) / pageSize());
    ASSERT_EQ(residentPages(table.start, table.end), pages);

    // A library loaded since any earlier release, so this one goes over the tables.
    void *sqlite = dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(sqlite, nullptr);
    const int releases = MemoryUse::releases();
    MemoryUse::releaseFreedSoon();
    ASSERT_SOON(MemoryUse::releases() == releases + 1, 5000);

    EXPECT_EQ(residentPages(table.start, table.end), 0) << table.library.constData();
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(table.start), qsizetype(table.end - table.start)), before);

    auto *version = reinterpret_cast<int (*)()>(dlsym(sqlite, "sqlite3_libversion_number"));
    ASSERT_NE(version, nullptr);
    EXPECT_GE(version(), 3000000);
    dlclose(sqlite);

    // Nothing loaded since: nothing to go over again.
    EXPECT_EQ(MemoryUse::dropRelocationTables(), 0u);
    void *zbar = dlopen("libzbar.so.0", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(zbar, nullptr);
    EXPECT_GE(MemoryUse::dropRelocationTables(), table.end - table.start);
    EXPECT_NE(dlsym(zbar, "zbar_image_scanner_create"), nullptr);
    dlclose(zbar);
}
