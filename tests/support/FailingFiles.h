#pragma once

// SQLite's own file layer with a switch that makes writes to a database's
// log of writes fail, as a full or failing disk does, and counts of what is
// done to the log on the thread that made the layer (the app's) and on
// others: registered as the default layer while it lives, so that a store
// opened meanwhile writes through it. For tests only.
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

// A log's start (its header) written, and a log made durable (a sync of the disk).
struct LogCounts
{
    std::atomic_int starts = 0;
    std::atomic_int syncs = 0;
};

class FailingFiles final
{
public:
    FailingFiles()
    {
        s_base = sqlite3_vfs_find(nullptr);
        s_home = std::this_thread::get_id();
        m_layer = *s_base;
        m_layer.pNext = nullptr;
        m_layer.zName = "failing-files";
        m_layer.szOsFile = int(sizeof(File)) + s_base->szOsFile;
        m_layer.xOpen = &FailingFiles::open;
        sqlite3_vfs_register(&m_layer, 1);
    }
    ~FailingFiles()
    {
        sqlite3_vfs_unregister(&m_layer);
        sqlite3_vfs_register(s_base, 1);
    }
    FailingFiles(const FailingFiles &) = delete;
    FailingFiles &operator=(const FailingFiles &) = delete;

    // Every write to a log of writes fails from now on, or none.
    void failWrites(bool fail) { s_failing = fail; }
    [[nodiscard]] int failedWrites() const { return s_failed; }

    // What was done to logs on this layer's own thread, or on others.
    [[nodiscard]] const LogCounts &onHomeThread() const { return s_homeCounts; }
    [[nodiscard]] const LogCounts &onOtherThreads() const { return s_otherCounts; }

    // Files other threads hold open on this layer now.
    [[nodiscard]] int openElsewhere() const { return s_openElsewhere; }
    // Another thread writing a log's start waits this long first, and says it began to.
    void holdLogStartsElsewhere(std::chrono::milliseconds wait) { s_holdElsewhere = wait; }
    [[nodiscard]] bool heldElsewhere() const { return s_heldElsewhere; }

private:
    struct File
    {
        sqlite3_file base;
        sqlite3_file *real; // the base layer's, right after this one
        bool log;
    };

    static sqlite3_file *real(sqlite3_file *file) { return reinterpret_cast<File *>(file)->real; }

    template <auto Method>
    struct Forward;
    template <typename R, typename... Args, R (*sqlite3_io_methods::*Method)(sqlite3_file *, Args...)>
    struct Forward<Method>
    {
        static R call(sqlite3_file *file, Args... args) { return (real(file)->pMethods->*Method)(real(file), args...); }
    };

    static bool home() { return std::this_thread::get_id() == s_home; }
    static LogCounts &here() { return home() ? s_homeCounts : s_otherCounts; }

    static int write(sqlite3_file *file, const void *data, int bytes, sqlite3_int64 offset)
    {
        const bool log = reinterpret_cast<File *>(file)->log;
        if (log && s_failing) {
            ++s_failed;
            return SQLITE_IOERR_WRITE;
        }
        if (log && offset == 0 && !home() && s_holdElsewhere.load().count() > 0) {
            s_heldElsewhere = true;
            std::this_thread::sleep_for(s_holdElsewhere.load());
        }
        const int rc = real(file)->pMethods->xWrite(real(file), data, bytes, offset);
        if (log && offset == 0 && rc == SQLITE_OK)
            ++here().starts;
        return rc;
    }

    static int sync(sqlite3_file *file, int flags)
    {
        const int rc = real(file)->pMethods->xSync(real(file), flags);
        if (reinterpret_cast<File *>(file)->log && rc == SQLITE_OK)
            ++here().syncs;
        return rc;
    }

    static int close(sqlite3_file *file)
    {
        if (!home())
            --s_openElsewhere;
        return real(file)->pMethods->xClose(real(file));
    }

    static int open(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *file, int flags, int *outFlags)
    {
        static const sqlite3_io_methods methods = {
            3,
            &FailingFiles::close,
            &Forward<&sqlite3_io_methods::xRead>::call,
            &FailingFiles::write,
            &Forward<&sqlite3_io_methods::xTruncate>::call,
            &FailingFiles::sync,
            &Forward<&sqlite3_io_methods::xFileSize>::call,
            &Forward<&sqlite3_io_methods::xLock>::call,
            &Forward<&sqlite3_io_methods::xUnlock>::call,
            &Forward<&sqlite3_io_methods::xCheckReservedLock>::call,
            &Forward<&sqlite3_io_methods::xFileControl>::call,
            &Forward<&sqlite3_io_methods::xSectorSize>::call,
            &Forward<&sqlite3_io_methods::xDeviceCharacteristics>::call,
            &Forward<&sqlite3_io_methods::xShmMap>::call,
            &Forward<&sqlite3_io_methods::xShmLock>::call,
            &Forward<&sqlite3_io_methods::xShmBarrier>::call,
            &Forward<&sqlite3_io_methods::xShmUnmap>::call,
            &Forward<&sqlite3_io_methods::xFetch>::call,
            &Forward<&sqlite3_io_methods::xUnfetch>::call,
        };
        auto *f = reinterpret_cast<File *>(file);
        std::memset(f, 0, sizeof(File));
        f->real = reinterpret_cast<sqlite3_file *>(f + 1);
        f->log = (flags & SQLITE_OPEN_WAL) != 0;
        const int rc = s_base->xOpen(s_base, name, f->real, flags, outFlags);
        f->base.pMethods = f->real->pMethods ? &methods : nullptr;
        if (f->base.pMethods && !home())
            ++s_openElsewhere;
        return rc;
    }

    static inline sqlite3_vfs *s_base = nullptr;
    static inline std::atomic_bool s_failing = false;
    static inline std::atomic_int s_failed = 0;
    static inline std::thread::id s_home;
    static inline LogCounts s_homeCounts;
    static inline LogCounts s_otherCounts;
    static inline std::atomic_int s_openElsewhere = 0;
    static inline std::atomic<std::chrono::milliseconds> s_holdElsewhere{};
    static inline std::atomic_bool s_heldElsewhere = false;
    sqlite3_vfs m_layer{};
};
