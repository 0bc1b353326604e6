/*
 * Stores and reads values through SQLite, with one writing connection behind m_mutex and a
 * read-only connection per thread. A query first tries its thread's reader, without a lock, and
 * falls back to the writing connection inside a transaction, for an in-memory database, or when
 * the statement writes or cannot be prepared. Writes go through prepare, bindAll and a step under
 * the recursive mutex, so insert can call run and a Transaction can hold the lock around both.
 * Large values move in pieces through blob handles. open must succeed before anything else is of
 * use, and close ends the thread readers as well as the writer.
 */
#include "Database.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <unordered_map>
#include <vector>

namespace {

// Source of the serials that tell openings apart. It is incremented before use, so the first
// opening gets 1 and 0 stays free for a closed database.
std::atomic<std::uint64_t> g_openings{0};
// Transactions this thread holds open (on any database): reads then go to
// the writing connection.
thread_local int t_transactions = 0;
// Maps an opening's serial to this thread's Reader, which the Database owns. A null entry records
// that opening one failed.
thread_local std::unordered_map<std::uint64_t, void *> t_readers;

} // namespace

// A thread's read-only connection with its prepared statements. It is used without a lock because
// its pointer is cached for the thread that made it.
struct Database::Reader
{
    sqlite3 *db = nullptr;
    // nullptr for a statement that writes: it runs on the writing connection.
    std::unordered_map<std::string, sqlite3_stmt *> statements;

    ~Reader()
    {
        // Statements go before the connection, since sqlite3_close refuses to close while some are
        // left. Finalizing a null entry does nothing.
        for (auto &[sql, statement] : statements)
            sqlite3_finalize(statement);
        sqlite3_close(db);
    }

    sqlite3_stmt *prepare(const std::string &sql)
    {
        if (const auto it = statements.find(sql); it != statements.end()) {
            if (it->second) {
                sqlite3_reset(it->second);
                sqlite3_clear_bindings(it->second);
            }
            return it->second;
        }
        sqlite3_stmt *statement = nullptr;
        // A failure is not cached. The caller gets null and tries the writing connection, whose
        // prepare prints the error.
        if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK) {
            sqlite3_finalize(statement);
            return nullptr; // the writing connection reports it
        }
        // For example, an INSERT with RETURNING passed to query. The null stored for it sends
        // later calls straight to the writing connection without preparing it here again.
        if (!sqlite3_stmt_readonly(statement)) {
            sqlite3_finalize(statement);
            statement = nullptr;
        }
        statements.emplace(sql, statement);
        return statement;
    }
};

void DbRow::add(std::string column, DbValue value)
{
    m_columns.emplace_back(std::move(column), std::move(value));
}

const DbValue *DbRow::find(const std::string &column) const
{
    // Searches in column order, so the first of two columns with the same name wins.
    for (const auto &[name, value] : m_columns) {
        if (name == column)
            return &value;
    }
    return nullptr;
}

bool DbRow::has(const std::string &column) const
{
    return find(column) != nullptr;
}

bool DbRow::isNull(const std::string &column) const
{
    const auto *value = find(column);
    // A column that is not in the row counts as NULL too.
    return !value || std::holds_alternative<std::nullptr_t>(*value);
}

std::string DbRow::text(const std::string &column) const
{
    const auto *value = find(column);
    if (!value)
        return {};
    if (const auto *s = std::get_if<std::string>(value))
        return *s;
    if (const auto *b = std::get_if<Blob>(value))
        return b->bytes;
    if (const auto *i = std::get_if<std::int64_t>(value))
        return std::to_string(*i);
    if (const auto *d = std::get_if<double>(value)) {
        char buffer[64];
        // Gives six significant digits: 0.5 becomes "0.5", and 1234567.0 becomes "1.23457e+06".
        std::snprintf(buffer, sizeof buffer, "%g", *d);
        return buffer;
    }
    return {};
}

std::int64_t DbRow::integer(const std::string &column) const
{
    const auto *value = find(column);
    if (!value)
        return 0;
    if (const auto *i = std::get_if<std::int64_t>(value))
        return *i;
    // Drops the fraction: 2.9 gives 2 and -2.9 gives -2.
    if (const auto *d = std::get_if<double>(value))
        return static_cast<std::int64_t>(*d);
    if (const auto *s = std::get_if<std::string>(value)) {
        try {
            // Reads the leading number, so "12abc" gives 12. Text without one, or a number out of
            // range, throws and ends as 0.
            return std::stoll(*s);
        } catch (...) {
            return 0;
        }
    }
    return 0;
}

Database::Database() = default;

Database::~Database()
{
    close();
}

bool Database::open(const std::string &path, std::string *error)
{
    std::lock_guard lock(m_mutex);
    // NOMUTEX turns off SQLite's own locking of the connection, so each use of m_db has to hold
    // m_mutex.
    const int rc = sqlite3_open_v2(path.c_str(), &m_db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                   nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still leaves a handle. It carries the message and must be closed,
        // so the text is copied out first.
        if (error)
            *error = m_db ? sqlite3_errmsg(m_db) : "cannot open database";
        sqlite3_close(m_db);
        m_db = nullptr;
        return false;
    }
    // Waits up to two seconds for a lock held by another connection before a statement fails as
    // busy.
    sqlite3_busy_timeout(m_db, 2000);
    m_path = path;
    // A fresh serial keeps threads from finding readers they cached for an earlier opening.
    m_serial = ++g_openings;
    // exec locks m_mutex again, which works because it is recursive. The foreign key setting
    // belongs to the connection, so it has to be set at each opening.
    return exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;", error);
}

Database::Reader *Database::reader()
{
    // A second connection would not see this thread's uncommitted writes, and opening ":memory:"
    // again would give another, empty database.
    if (t_transactions > 0 || m_path.empty() || m_path == ":memory:")
        return nullptr;
    const auto serial = m_serial;
    if (const auto it = t_readers.find(serial); it != t_readers.end())
        return static_cast<Reader *>(it->second);
    auto reader = std::make_unique<Reader>();
    if (sqlite3_open_v2(m_path.c_str(), &reader->db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr)
        != SQLITE_OK) {
        // Remembers the failure, so this thread keeps to the writing connection for this opening
        // instead of retrying at each query.
        t_readers.emplace(serial, nullptr);
        return nullptr;
    }
    sqlite3_busy_timeout(reader->db, 2000);
    auto *raw = reader.get();
    {
        // Threads may add their readers at the same moment. The list owns them so that close can
        // end them all, whichever thread made them.
        std::lock_guard lock(m_readersMutex);
        m_readers.push_back(std::move(reader));
    }
    t_readers.emplace(serial, raw);
    return raw;
}

void Database::close()
{
    {
        // Reads on other threads must be over by now: they use their reader without a lock, and
        // this frees it.
        std::lock_guard readers(m_readersMutex);
        m_readers.clear();
    }
    // Thread caches still hold pointers to the freed readers under the old serial. With the path
    // empty reader() returns before looking there, and the next open takes a new serial.
    m_serial = 0;
    m_path.clear();
    std::lock_guard lock(m_mutex);
    for (auto &[sql, statement] : m_statements)
        sqlite3_finalize(statement);
    m_statements.clear();
    if (m_db) {
        sqlite3_close(m_db);
        m_db = nullptr;
    }
}

bool Database::exec(const std::string &sql, std::string *error)
{
    std::lock_guard lock(m_mutex);
    if (!m_db)
        return false;
    char *message = nullptr;
    const int rc = sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        if (error)
            *error = message ? message : "sqlite error";
        sqlite3_free(message);
        return false;
    }
    return true;
}

// Call with m_mutex held, and keep it until the statement is reset: the same SQL text gives every
// caller the same statement.
sqlite3_stmt *Database::prepare(const std::string &sql)
{
    if (!m_db)
        return nullptr;
    if (const auto it = m_statements.find(sql); it != m_statements.end()) {
        // A statement must be reset before it can be bound again. Clearing makes a parameter that
        // is not bound this time read as NULL instead of keeping its last value.
        sqlite3_reset(it->second);
        sqlite3_clear_bindings(it->second);
        return it->second;
    }
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.c_str(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "orbit-emulator: sql error: %s\n", sqlite3_errmsg(m_db));
        return nullptr;
    }
    m_statements.emplace(sql, statement);
    return statement;
}

// Binds values to placeholders by position. Text and blobs are copied by SQLite
// (SQLITE_TRANSIENT), so they need not outlive the call. More values than placeholders makes a
// bind fail and gives false.
bool Database::bindAll(sqlite3_stmt *statement, const std::vector<DbValue> &values)
{
    // SQLite numbers parameters from 1, while result columns start at 0.
    int index = 1;
    for (const auto &value : values) {
        int rc = SQLITE_OK;
        if (std::holds_alternative<std::nullptr_t>(value))
            rc = sqlite3_bind_null(statement, index);
        else if (const auto *i = std::get_if<std::int64_t>(&value))
            rc = sqlite3_bind_int64(statement, index, *i);
        else if (const auto *d = std::get_if<double>(&value))
            rc = sqlite3_bind_double(statement, index, *d);
        else if (const auto *s = std::get_if<std::string>(&value))
            rc = sqlite3_bind_text(statement, index, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
        else if (const auto *b = std::get_if<Blob>(&value))
            rc = sqlite3_bind_blob(statement, index, b->bytes.data(), static_cast<int>(b->bytes.size()), SQLITE_TRANSIENT);
        if (rc != SQLITE_OK)
            return false;
        ++index;
    }
    return true;
}

DbRows Database::readRows(sqlite3_stmt *statement)
{
    DbRows rows;
    const int count = sqlite3_column_count(statement);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        DbRow row;
        for (int c = 0; c < count; ++c) {
            const char *name = sqlite3_column_name(statement, c);
            switch (sqlite3_column_type(statement, c)) {
            case SQLITE_INTEGER:
                row.add(name, static_cast<std::int64_t>(sqlite3_column_int64(statement, c)));
                break;
            case SQLITE_FLOAT:
                row.add(name, sqlite3_column_double(statement, c));
                break;
            case SQLITE_TEXT: {
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, c));
                // The length is asked for after the text, as SQLite advises, because fetching text
                // may convert the value. Using it keeps zero bytes inside the text.
                row.add(name, std::string(text, static_cast<size_t>(sqlite3_column_bytes(statement, c))));
                break;
            }
            case SQLITE_BLOB: {
                // SQLite returns a null pointer for an empty blob, and std::string must not be
                // built from one.
                const auto *data = static_cast<const char *>(sqlite3_column_blob(statement, c));
                const int size = sqlite3_column_bytes(statement, c);
                row.add(name, Blob{std::string(data ? data : "", static_cast<size_t>(size))});
                break;
            }
            default:
                row.add(name, nullptr);
            }
        }
        rows.push_back(std::move(row));
    }
    // Ends the statement's read, so the cached statement does not hold an old snapshot of the file
    // until its next use.
    sqlite3_reset(statement);
    return rows;
}

DbRows Database::query(const std::string &sql, const std::vector<DbValue> &values)
{
    if (auto *own = reader()) {
        // Null here means a statement that writes or did not prepare; both go on to the writing
        // connection below.
        if (auto *statement = own->prepare(sql)) {
            if (!bindAll(statement, values))
                return {};
            return readRows(statement);
        }
    }
    std::lock_guard lock(m_mutex);
    auto *statement = prepare(sql);
    if (!statement || !bindAll(statement, values))
        return {};
    return readRows(statement);
}

std::optional<DbRow> Database::queryOne(const std::string &sql, const std::vector<DbValue> &values)
{
    auto rows = query(sql, values);
    if (rows.empty())
        return std::nullopt;
    // The whole result has been read by now, so a query that can match many rows costs less with
    // LIMIT 1.
    return std::move(rows.front());
}

std::int64_t Database::run(const std::string &sql, const std::vector<DbValue> &values)
{
    std::lock_guard lock(m_mutex);
    auto *statement = prepare(sql);
    if (!statement || !bindAll(statement, values))
        return -1;
    int rc = sqlite3_step(statement);
    // Steps past rows the statement returns, as with RETURNING, until it is done or fails.
    while (rc == SQLITE_ROW)
        rc = sqlite3_step(statement);
    sqlite3_reset(statement);
    if (rc != SQLITE_DONE) {
        std::fprintf(stderr, "orbit-emulator: sql error: %s\n", sqlite3_errmsg(m_db));
        return -1;
    }
    // An UPDATE that matches nothing gives 0, which callers can tell from the -1 of a failure.
    return sqlite3_changes(m_db);
}

std::int64_t Database::lastInsertId()
{
    std::lock_guard lock(m_mutex);
    return m_db ? sqlite3_last_insert_rowid(m_db) : 0;
}

std::int64_t Database::insert(const std::string &sql, const std::vector<DbValue> &values)
{
    // Held across both calls, so that no other thread's INSERT can change the last row id in
    // between. run takes the same lock again.
    std::lock_guard lock(m_mutex);
    if (run(sql, values) < 0)
        return -1;
    return sqlite3_last_insert_rowid(m_db);
}

std::int64_t Database::insertFilled(const std::string &sql, const std::vector<DbValue> &values, const char *table,
                                    const char *column, std::int64_t size,
                                    const std::function<size_t(char *, size_t)> &read)
{
    // Each early return below leaves this uncommitted, and its destructor then rolls the new row
    // back. It also holds m_mutex while the blob is filled.
    Transaction transaction(*this);
    const auto row = insert(sql, values);
    if (row < 0)
        return -1;
    sqlite3_blob *blob = nullptr;
    // The 1 opens the value for writing. A blob handle cannot change a value's length, so the
    // INSERT must already have given it its full size.
    if (sqlite3_blob_open(m_db, "main", table, column, row, 1, &blob) != SQLITE_OK) {
        sqlite3_blob_close(blob);
        return -1;
    }
    std::vector<char> piece(256 * 1024);
    std::int64_t written = 0;
    bool ok = true;
    while (ok && written < size) {
        // Asks for no more than is left: a size of 600000 is filled in pieces of 262144, 262144
        // and 75712 bytes.
        const auto got = read(piece.data(), static_cast<size_t>(std::min<std::int64_t>(std::int64_t(piece.size()), size - written)));
        // A source that ends before `size` bytes gives 0 here, which counts as a failure, so no
        // row stays half filled.
        ok = got > 0 && sqlite3_blob_write(blob, piece.data(), static_cast<int>(got), static_cast<int>(written)) == SQLITE_OK;
        written += static_cast<std::int64_t>(got);
    }
    // The close stands on the left so that it runs even after a failed write. It can itself report
    // an error, so it comes before the commit.
    ok = sqlite3_blob_close(blob) == SQLITE_OK && ok;
    if (!ok)
        return -1;
    transaction.commit();
    return row;
}

std::int64_t Database::readBlob(const char *table, const char *column, std::int64_t row, std::int64_t offset,
                               char *buffer, size_t size)
{
    // Opened for each piece, on this thread's read connection when there is
    // one: a reader that takes its pieces slowly holds no read transaction.
    auto *own = reader();
    // Locked just when the shared writing connection is used; a thread's own reader needs no lock.
    std::unique_lock<std::recursive_mutex> lock(m_mutex, std::defer_lock);
    if (!own)
        lock.lock();
    sqlite3 *db = own ? own->db : m_db;
    sqlite3_blob *blob = nullptr;
    if (!db || sqlite3_blob_open(db, "main", table, column, row, 0, &blob) != SQLITE_OK) {
        sqlite3_blob_close(blob);
        return -1;
    }
    const std::int64_t total = sqlite3_blob_bytes(blob);
    // With 1000 bytes stored, offset 900 and size 256 give 100 bytes, and offset 1000 gives 0.
    const auto piece = offset >= total ? 0 : std::min<std::int64_t>(total - offset, std::int64_t(size));
    const bool ok = piece == 0 || sqlite3_blob_read(blob, buffer, static_cast<int>(piece), static_cast<int>(offset)) == SQLITE_OK;
    sqlite3_blob_close(blob);
    return ok ? piece : -1;
}

BlobReader::~BlobReader()
{
    // The blob handle belongs to the connection and goes first. Both calls accept null, so a
    // reader that openBlob gave up on halfway is cleaned up here too.
    sqlite3_blob_close(m_blob);
    sqlite3_close(m_db);
}

std::int64_t BlobReader::read(std::int64_t offset, char *buffer, size_t size)
{
    const auto piece = offset >= m_size ? 0 : std::min<std::int64_t>(m_size - offset, std::int64_t(size));
    if (piece == 0)
        return 0;
    return sqlite3_blob_read(m_blob, buffer, static_cast<int>(piece), static_cast<int>(offset)) == SQLITE_OK ? piece : -1;
}

std::unique_ptr<BlobReader> Database::openBlob(const char *table, const char *column, std::int64_t row)
{
    // A connection of its own: the handle is used from whichever worker
    // reads the next piece, and never shares a connection with another.
    if (m_path.empty() || m_path == ":memory:")
        return nullptr;
    // The constructor is private, so make_unique cannot call it; Database can as a friend.
    std::unique_ptr<BlobReader> reader(new BlobReader);
    if (sqlite3_open_v2(m_path.c_str(), &reader->m_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
        return nullptr;
    sqlite3_busy_timeout(reader->m_db, 2000);
    // The value is read once from start to end: caching its pages would
    // only hold memory for every slow reader.
    (void)sqlite3_exec(reader->m_db, "PRAGMA cache_size=16", nullptr, nullptr, nullptr);
    if (sqlite3_blob_open(reader->m_db, "main", table, column, row, 0, &reader->m_blob) != SQLITE_OK)
        return nullptr;
    // The length can be kept for all later reads, as the open handle holds one snapshot of the
    // value.
    reader->m_size = sqlite3_blob_bytes(reader->m_blob);
    return reader;
}

// Takes the mutex before BEGIN, so no other thread's statement can slip into the transaction.
// IMMEDIATE asks for the write lock at once rather than at the first write.
Database::Transaction::Transaction(Database &db)
    : m_db(db)
    , m_lock(db.m_mutex)
{
    // From here reader() gives this thread null, so its queries see its own writes.
    ++t_transactions;
    (void)m_db.exec("BEGIN IMMEDIATE");
}

Database::Transaction::~Transaction()
{
    // The lock is a member and is released after this body, so the rollback still runs under it.
    if (!m_done)
        (void)m_db.exec("ROLLBACK");
    --t_transactions;
}

void Database::Transaction::commit()
{
    // Marked done once COMMIT succeeds; otherwise the destructor rolls back. A second call does
    // nothing.
    if (!m_done && m_db.exec("COMMIT"))
        m_done = true;
}
