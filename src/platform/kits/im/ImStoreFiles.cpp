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
// held is written first.
#define FLUSHED_OR_RETURN(file)                                                                                        \
    if (const int flushed = flush(fileOf(file)); flushed != SQLITE_OK)                                                 \
    return flushed

int fileRead(sqlite3_file *file, void *data, int bytes, sqlite3_int64 offset)
{
    FLUSHED_OR_RETURN(file);
    return fileOf(file)->real->pMethods->xRead(fileOf(file)->real, data, bytes, offset);
}
int fileTruncate(sqlite3_file *file, sqlite3_int64 size)
{
    FLUSHED_OR_RETURN(file);
    return fileOf(file)->real->pMethods->xTruncate(fileOf(file)->real, size);
}
int fileSync(sqlite3_file *file, int flags)
{
    FLUSHED_OR_RETURN(file);
    return fileOf(file)->real->pMethods->xSync(fileOf(file)->real, flags);
}
int fileSize(sqlite3_file *file, sqlite3_int64 *size)
{
    FLUSHED_OR_RETURN(file);
    return fileOf(file)->real->pMethods->xFileSize(fileOf(file)->real, size);
}
int fileLock(sqlite3_file *file, int level)
{
    FLUSHED_OR_RETURN(file);
    return fileOf(file)->real->pMethods->xLock(fileOf(file)->real, level);
}
int fileUnlock(sqlite3_file *file, int level)
{
    FLUSHED_OR_RETURN(file);
    return fileOf(file)->real->pMethods->xUnlock(fileOf(file)->real, level);
}
int fileCheckReservedLock(sqlite3_file *file, int *out)
{
    FLUSHED_OR_RETURN(file);
    return fileOf(file)->real->pMethods->xCheckReservedLock(fileOf(file)->real, out);
}
int fileControl(sqlite3_file *file, int op, void *argument)
{
    FLUSHED_OR_RETURN(file);
    return fileOf(file)->real->pMethods->xFileControl(fileOf(file)->real, op, argument);
}
int fileSectorSize(sqlite3_file *file) { return fileOf(file)->real->pMethods->xSectorSize(fileOf(file)->real); }
int fileDeviceCharacteristics(sqlite3_file *file)
{
    return fileOf(file)->real->pMethods->xDeviceCharacteristics(fileOf(file)->real);
}
int fileShmMap(sqlite3_file *file, int region, int size, int extend, void volatile **out)
{
    FLUSHED_OR_RETURN(file);
    return fileOf(file)->real->pMethods->xShmMap(fileOf(file)->real, region, size, extend, out);
}
int fileShmLock(sqlite3_file *file, int offset, int count, int flags)
{
    FLUSHED_OR_RETURN(file);
    return fileOf(file)->real->pMethods->xShmLock(fileOf(file)->real, offset, count, flags);
}
void fileShmBarrier(sqlite3_file *file)
{
    fileOf(file)->real->pMethods->xShmBarrier(fileOf(file)->real);
}
int fileShmUnmap(sqlite3_file *file, int deleteFlag)
{
    FLUSHED_OR_RETURN(file);
    return fileOf(file)->real->pMethods->xShmUnmap(fileOf(file)->real, deleteFlag);
}
int fileFetch(sqlite3_file *file, sqlite3_int64 offset, int bytes, void **out)
{
    FLUSHED_OR_RETURN(file);
    return fileOf(file)->real->pMethods->xFetch(fileOf(file)->real, offset, bytes, out);
}
int fileUnfetch(sqlite3_file *file, sqlite3_int64 offset, void *page)
{
    return fileOf(file)->real->pMethods->xUnfetch(fileOf(file)->real, offset, page);
}

#undef FLUSHED_OR_RETURN

const sqlite3_io_methods kMethods = {
    3,           fileClose,          fileRead,         fileWrite,        fileTruncate, fileSync,
    fileSize,    fileLock,           fileUnlock,       fileCheckReservedLock,          fileControl,
    fileSectorSize, fileDeviceCharacteristics, fileShmMap, fileShmLock, fileShmBarrier, fileShmUnmap,
    fileFetch,   fileUnfetch,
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

int layerDelete(sqlite3_vfs *, const char *name, int syncDir) { return g_base->xDelete(g_base, name, syncDir); }
int layerAccess(sqlite3_vfs *, const char *name, int flags, int *out)
{
    return g_base->xAccess(g_base, name, flags, out);
}
int layerFullPathname(sqlite3_vfs *, const char *name, int size, char *out)
{
    return g_base->xFullPathname(g_base, name, size, out);
}
void *layerDlOpen(sqlite3_vfs *, const char *name) { return g_base->xDlOpen(g_base, name); }
void layerDlError(sqlite3_vfs *, int size, char *out) { g_base->xDlError(g_base, size, out); }
void (*layerDlSym(sqlite3_vfs *, void *handle, const char *symbol))(void)
{
    return g_base->xDlSym(g_base, handle, symbol);
}
void layerDlClose(sqlite3_vfs *, void *handle) { g_base->xDlClose(g_base, handle); }
int layerRandomness(sqlite3_vfs *, int size, char *out) { return g_base->xRandomness(g_base, size, out); }
int layerSleep(sqlite3_vfs *, int microseconds) { return g_base->xSleep(g_base, microseconds); }
int layerCurrentTime(sqlite3_vfs *, double *out) { return g_base->xCurrentTime(g_base, out); }
int layerGetLastError(sqlite3_vfs *, int size, char *out) { return g_base->xGetLastError(g_base, size, out); }
int layerCurrentTimeInt64(sqlite3_vfs *, sqlite3_int64 *out) { return g_base->xCurrentTimeInt64(g_base, out); }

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
        g_layer.xDelete = layerDelete;
        g_layer.xAccess = layerAccess;
        g_layer.xFullPathname = layerFullPathname;
        g_layer.xDlOpen = layerDlOpen;
        g_layer.xDlError = layerDlError;
        g_layer.xDlSym = layerDlSym;
        g_layer.xDlClose = layerDlClose;
        g_layer.xRandomness = layerRandomness;
        g_layer.xSleep = layerSleep;
        g_layer.xCurrentTime = layerCurrentTime;
        g_layer.xGetLastError = layerGetLastError;
        g_layer.xCurrentTimeInt64 = layerCurrentTimeInt64;
        registered = sqlite3_vfs_register(&g_layer, 0) == SQLITE_OK;
    });
    return registered ? g_layer.zName : nullptr;
}

} // namespace platform
