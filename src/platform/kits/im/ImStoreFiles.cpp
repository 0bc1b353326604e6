// SQLite writes each page of a commit to its log of writes as two writes to
// the file, the frame's header and then the page: a burst of messages whose
// ids land on a different page of the index each made two system calls per
// page, the larger part of a commit's time. This layer gathers the frames of
// a commit and hands them to the file in one write when the commit's last
// page is written, before SQLite goes on and other connections can see the
// commit: what is on disk, and when, is what it was.
#include "platform/kits/im/ImStoreFiles.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform {

namespace {

constexpr int kFrameHeaderBytes = 24;
// A commit larger than this goes out in pieces of about this size.
constexpr sqlite3_int64 kMostHeld = 1 << 20;

sqlite3_vfs *g_base = nullptr;

struct File
{
    sqlite3_file base;
    sqlite3_file *real; // the base layer's file, right after this one
    bool log;           // the log of writes: its frames are gathered
    bool afterHeader;   // the last write was a frame's header
    bool commitFrame;   // that header closes a commit
    char *held;
    sqlite3_int64 heldBytes;
    sqlite3_int64 capacity;
    sqlite3_int64 heldAt; // where in the file the held bytes go
};

File *fileOf(sqlite3_file *file) { return reinterpret_cast<File *>(file); }

int flush(File *f)
{
    if (f->heldBytes == 0)
        return SQLITE_OK;
    const int rc = f->real->pMethods->xWrite(f->real, f->held, int(f->heldBytes), f->heldAt);
    f->heldBytes = 0;
    f->afterHeader = false;
    return rc;
}

bool hold(File *f, const void *data, int bytes, sqlite3_int64 offset)
{
    if (f->heldBytes == 0)
        f->heldAt = offset;
    if (f->heldBytes + bytes > f->capacity) {
        const sqlite3_int64 capacity = std::max<sqlite3_int64>(2 * f->capacity, f->heldBytes + bytes + 64 * 1024);
        auto *grown = static_cast<char *>(std::realloc(f->held, size_t(capacity)));
        if (!grown)
            return false;
        f->held = grown;
        f->capacity = capacity;
    }
    std::memcpy(f->held + f->heldBytes, data, size_t(bytes));
    f->heldBytes += bytes;
    return true;
}

int fileWrite(sqlite3_file *file, const void *data, int bytes, sqlite3_int64 offset)
{
    File *f = fileOf(file);
    if (!f->log)
        return f->real->pMethods->xWrite(f->real, data, bytes, offset);
    if (f->heldBytes > 0 && offset != f->heldAt + f->heldBytes) {
        if (const int rc = flush(f); rc != SQLITE_OK)
            return rc;
    }
    if (bytes == kFrameHeaderBytes && !f->afterHeader) {
        // A frame's header: its page follows. Bytes 4 to 7 name the
        // database's size after a commit, zero in any other frame.
        const auto *header = static_cast<const unsigned char *>(data);
        if (hold(f, data, bytes, offset)) {
            f->afterHeader = true;
            f->commitFrame = (header[4] | header[5] | header[6] | header[7]) != 0;
            return SQLITE_OK;
        }
    } else if (f->afterHeader) {
        f->afterHeader = false;
        if (hold(f, data, bytes, offset)) {
            // The commit's last page: all of it goes to the file before
            // SQLite tells anyone the commit is there.
            if (f->commitFrame || f->heldBytes >= kMostHeld)
                return flush(f);
            return SQLITE_OK;
        }
    }
    // Anything else (the log's own header, a write held memory failed
    // for) goes out at once, after what is held.
    if (const int rc = flush(f); rc != SQLITE_OK)
        return rc;
    return f->real->pMethods->xWrite(f->real, data, bytes, offset);
}

int fileClose(sqlite3_file *file)
{
    File *f = fileOf(file);
    const int flushed = flush(f);
    std::free(f->held);
    f->held = nullptr;
    f->capacity = 0;
    const int rc = f->real->pMethods->xClose(f->real);
    return flushed != SQLITE_OK ? flushed : rc;
}

// Every other call sees the file as it would without this layer: what is
// held is written first (`Flushed`), unless the call neither reads nor
// depends on the file's content.
template <auto Method, bool Flushed>
struct Passed;

template <typename R, typename... Args, R (*sqlite3_io_methods::*Method)(sqlite3_file *, Args...), bool Flushed>
struct Passed<Method, Flushed>
{
    static R call(sqlite3_file *file, Args... args)
    {
        File *f = fileOf(file);
        if constexpr (Flushed) {
            if (const int flushed = flush(f); flushed != SQLITE_OK)
                return flushed;
        }
        return (f->real->pMethods->*Method)(f->real, args...);
    }
};

template <auto Method>
constexpr auto flushedThen = &Passed<Method, true>::call;
template <auto Method>
constexpr auto straight = &Passed<Method, false>::call;

using Io = sqlite3_io_methods;
const sqlite3_io_methods kMethods = {
    3,
    fileClose,
    flushedThen<&Io::xRead>,
    fileWrite,
    flushedThen<&Io::xTruncate>,
    flushedThen<&Io::xSync>,
    flushedThen<&Io::xFileSize>,
    flushedThen<&Io::xLock>,
    flushedThen<&Io::xUnlock>,
    flushedThen<&Io::xCheckReservedLock>,
    flushedThen<&Io::xFileControl>,
    straight<&Io::xSectorSize>,
    straight<&Io::xDeviceCharacteristics>,
    flushedThen<&Io::xShmMap>,
    flushedThen<&Io::xShmLock>,
    straight<&Io::xShmBarrier>,
    flushedThen<&Io::xShmUnmap>,
    flushedThen<&Io::xFetch>,
    straight<&Io::xUnfetch>,
};

int layerOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *file, int flags, int *outFlags)
{
    File *f = fileOf(file);
    std::memset(f, 0, sizeof(File));
    f->real = reinterpret_cast<sqlite3_file *>(f + 1);
    const int rc = g_base->xOpen(g_base, name, f->real, flags, outFlags);
    // Without methods, SQLite calls nothing on the file, xClose included.
    if (!f->real->pMethods || f->real->pMethods->iVersion < 3) {
        if (f->real->pMethods)
            f->real->pMethods->xClose(f->real);
        f->base.pMethods = nullptr;
        return rc == SQLITE_OK ? SQLITE_CANTOPEN : rc;
    }
    f->log = (flags & SQLITE_OPEN_WAL) != 0;
    f->base.pMethods = &kMethods;
    return rc;
}

// The layer's own calls are the base layer's.
template <auto Method>
struct ToBase;

template <typename R, typename... Args, R (*sqlite3_vfs::*Method)(sqlite3_vfs *, Args...)>
struct ToBase<Method>
{
    static R call(sqlite3_vfs *, Args... args) { return (g_base->*Method)(g_base, args...); }
};

template <auto Method>
constexpr auto toBase = &ToBase<Method>::call;

sqlite3_vfs g_layer{};

} // namespace

const char *imStoreFileLayer()
{
    static std::once_flag once;
    static bool registered = false;
    std::call_once(once, [] {
        g_base = sqlite3_vfs_find(nullptr);
        if (!g_base || g_base->iVersion < 2 || !g_base->xCurrentTimeInt64)
            return;
        g_layer.iVersion = 2;
        g_layer.szOsFile = int((sizeof(File) + 7) / 8 * 8) + g_base->szOsFile;
        g_layer.mxPathname = g_base->mxPathname;
        g_layer.zName = "orbit-im-store";
        g_layer.xOpen = layerOpen;
        g_layer.xDelete = toBase<&sqlite3_vfs::xDelete>;
        g_layer.xAccess = toBase<&sqlite3_vfs::xAccess>;
        g_layer.xFullPathname = toBase<&sqlite3_vfs::xFullPathname>;
        g_layer.xDlOpen = toBase<&sqlite3_vfs::xDlOpen>;
        g_layer.xDlError = toBase<&sqlite3_vfs::xDlError>;
        g_layer.xDlSym = toBase<&sqlite3_vfs::xDlSym>;
        g_layer.xDlClose = toBase<&sqlite3_vfs::xDlClose>;
        g_layer.xRandomness = toBase<&sqlite3_vfs::xRandomness>;
        g_layer.xSleep = toBase<&sqlite3_vfs::xSleep>;
        g_layer.xCurrentTime = toBase<&sqlite3_vfs::xCurrentTime>;
        g_layer.xGetLastError = toBase<&sqlite3_vfs::xGetLastError>;
        g_layer.xCurrentTimeInt64 = toBase<&sqlite3_vfs::xCurrentTimeInt64>;
        registered = sqlite3_vfs_register(&g_layer, 0) == SQLITE_OK;
    });
    return registered ? g_layer.zName : nullptr;
}

} // namespace platform
