// The SQLite functions the app's stores call, passed on to the library opened
// with the first database (see DeferredLibrary): the first screen reads no
// database, so a start does not wait for SQLite to load.
#include "platform/foundation/DeferredLibrary.h"

#include <sqlite3.h>

namespace {

// The runtime file name is given, so the unversioned development link need not be installed. One
// object serves all the forwarders below, so a connection, its statements and its memory stay
// within one copy of the library.
platform::DeferredLibrary sqlite("libsqlite3.so.0");

} // namespace

// Each forwarder below passes its own name here. Another name with a compatible signature would
// still compile, and would call the wrong SQLite function.
#define SQLITE(name) PLATFORM_DEFERRED_CALL(sqlite, name)

extern "C" {

int sqlite3_open_v2(const char *filename, sqlite3 **db, int flags, const char *vfs)
{
    return SQLITE(sqlite3_open_v2)(filename, db, flags, vfs);
}
int sqlite3_close(sqlite3 *db) { return SQLITE(sqlite3_close)(db); }
// Differs from sqlite3_close() while statements are still open: that one returns SQLITE_BUSY and
// keeps the connection, this one succeeds and frees the connection after the last statement is
// finalized.
int sqlite3_close_v2(sqlite3 *db) { return SQLITE(sqlite3_close_v2)(db); }
// SQLite allocates the text put in *errorMessage, so the caller gives it back through
// sqlite3_free() below, which reaches the same allocator.
int sqlite3_exec(sqlite3 *db, const char *sql, int (*callback)(void *, int, char **, char **), void *argument,
                 char **errorMessage)
{
    return SQLITE(sqlite3_exec)(db, sql, callback, argument, errorMessage);
}
int sqlite3_extended_result_codes(sqlite3 *db, int onoff) { return SQLITE(sqlite3_extended_result_codes)(db, onoff); }
int sqlite3_changes(sqlite3 *db) { return SQLITE(sqlite3_changes)(db); }
int sqlite3_get_autocommit(sqlite3 *db) { return SQLITE(sqlite3_get_autocommit)(db); }
int sqlite3_busy_timeout(sqlite3 *db, int ms) { return SQLITE(sqlite3_busy_timeout)(db, ms); }
// A connection has one busy handler: setting one here replaces a timeout set with
// sqlite3_busy_timeout(), and the other way round.
int sqlite3_busy_handler(sqlite3 *db, int (*handler)(void *, int), void *argument)
{
    return SQLITE(sqlite3_busy_handler)(db, handler, argument);
}
// Returns the argument of the hook it replaces. SQLite's automatic checkpoint is itself such a
// hook, so setting another one turns it off.
void *sqlite3_wal_hook(sqlite3 *db, int (*hook)(void *, sqlite3 *, const char *, int), void *argument)
{
    return SQLITE(sqlite3_wal_hook)(db, hook, argument);
}
int sqlite3_wal_checkpoint_v2(sqlite3 *db, const char *name, int mode, int *logPages, int *checkpointedPages)
{
    return SQLITE(sqlite3_wal_checkpoint_v2)(db, name, mode, logPages, checkpointedPages);
}
// Registrations are global to the loaded library, so finding and registering must reach the copy
// that opens the databases.
sqlite3_vfs *sqlite3_vfs_find(const char *name) { return SQLITE(sqlite3_vfs_find)(name); }
int sqlite3_vfs_register(sqlite3_vfs *vfs, int makeDefault) { return SQLITE(sqlite3_vfs_register)(vfs, makeDefault); }
void sqlite3_free(void *memory) { SQLITE(sqlite3_free)(memory); }
const char *sqlite3_errmsg(sqlite3 *db) { return SQLITE(sqlite3_errmsg)(db); }
const char *sqlite3_errstr(int code) { return SQLITE(sqlite3_errstr)(code); }

int sqlite3_prepare_v2(sqlite3 *db, const char *sql, int bytes, sqlite3_stmt **statement, const char **tail)
{
    return SQLITE(sqlite3_prepare_v2)(db, sql, bytes, statement, tail);
}
int sqlite3_prepare_v3(sqlite3 *db, const char *sql, int bytes, unsigned int flags, sqlite3_stmt **statement,
                       const char **tail)
{
    return SQLITE(sqlite3_prepare_v3)(db, sql, bytes, flags, statement, tail);
}
int sqlite3_stmt_busy(sqlite3_stmt *statement) { return SQLITE(sqlite3_stmt_busy)(statement); }
int sqlite3_step(sqlite3_stmt *statement) { return SQLITE(sqlite3_step)(statement); }
// Returns the error of the last step, if it had one, so a non-zero result does not mean that the
// reset failed.
int sqlite3_reset(sqlite3_stmt *statement) { return SQLITE(sqlite3_reset)(statement); }
int sqlite3_finalize(sqlite3_stmt *statement) { return SQLITE(sqlite3_finalize)(statement); }

// The destructor goes through untouched because it may be SQLITE_STATIC or SQLITE_TRANSIENT, which
// are marker values and not functions to call. Parameter indexes start at 1, the column indexes
// further down at 0.
int sqlite3_bind_blob(sqlite3_stmt *statement, int index, const void *data, int bytes, void (*destructor)(void *))
{
    return SQLITE(sqlite3_bind_blob)(statement, index, data, bytes, destructor);
}
int sqlite3_bind_double(sqlite3_stmt *statement, int index, double value)
{
    return SQLITE(sqlite3_bind_double)(statement, index, value);
}
int sqlite3_bind_int64(sqlite3_stmt *statement, int index, sqlite3_int64 value)
{
    return SQLITE(sqlite3_bind_int64)(statement, index, value);
}
int sqlite3_bind_null(sqlite3_stmt *statement, int index) { return SQLITE(sqlite3_bind_null)(statement, index); }
int sqlite3_bind_text(sqlite3_stmt *statement, int index, const char *text, int bytes, void (*destructor)(void *))
{
    return SQLITE(sqlite3_bind_text)(statement, index, text, bytes, destructor);
}
int sqlite3_bind_parameter_count(sqlite3_stmt *statement) { return SQLITE(sqlite3_bind_parameter_count)(statement); }
// A reset keeps the bound values; this call is what sets them back to NULL.
int sqlite3_clear_bindings(sqlite3_stmt *statement) { return SQLITE(sqlite3_clear_bindings)(statement); }

int sqlite3_column_count(sqlite3_stmt *statement) { return SQLITE(sqlite3_column_count)(statement); }
const char *sqlite3_column_name(sqlite3_stmt *statement, int column)
{
    return SQLITE(sqlite3_column_name)(statement, column);
}
int sqlite3_column_type(sqlite3_stmt *statement, int column) { return SQLITE(sqlite3_column_type)(statement, column); }
const void *sqlite3_column_blob(sqlite3_stmt *statement, int column)
{
    return SQLITE(sqlite3_column_blob)(statement, column);
}
int sqlite3_column_bytes(sqlite3_stmt *statement, int column) { return SQLITE(sqlite3_column_bytes)(statement, column); }
double sqlite3_column_double(sqlite3_stmt *statement, int column)
{
    return SQLITE(sqlite3_column_double)(statement, column);
}
// Keeps the low 32 bits of a larger integer: 4294967297 is read as 1. Ids and times in
// milliseconds need sqlite3_column_int64().
int sqlite3_column_int(sqlite3_stmt *statement, int column) { return SQLITE(sqlite3_column_int)(statement, column); }
sqlite3_int64 sqlite3_column_int64(sqlite3_stmt *statement, int column)
{
    return SQLITE(sqlite3_column_int64)(statement, column);
}
// The text belongs to the statement and is gone after the next step, reset or finalize, so callers
// copy it first.
const unsigned char *sqlite3_column_text(sqlite3_stmt *statement, int column)
{
    return SQLITE(sqlite3_column_text)(statement, column);
}

} // extern "C"
