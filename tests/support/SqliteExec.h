#pragma once

#include <QString>

#include <sqlite3.h>

// Runs `sql` on the database at `path` through a connection of its own, as
// another process would; waits while the store's own writes of a turn hold
// the file.
inline bool execIn(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    const bool done = sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, "unix") == SQLITE_OK
        && sqlite3_busy_timeout(db, 10000) == SQLITE_OK && sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return done;
}
