#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_blob;
struct sqlite3_stmt;

// Bytes stored as a BLOB rather than TEXT.
struct Blob
{
    std::string bytes;
};

using DbValue = std::variant<std::nullptr_t, std::int64_t, double, std::string, Blob>;

class DbRow final
{
public:
    void add(std::string column, DbValue value);

    [[nodiscard]] bool has(const std::string &column) const;
    [[nodiscard]] bool isNull(const std::string &column) const;
    [[nodiscard]] std::string text(const std::string &column) const;   // "" for NULL
    [[nodiscard]] std::int64_t integer(const std::string &column) const; // 0 for NULL
    [[nodiscard]] const std::vector<std::pair<std::string, DbValue>> &columns() const { return m_columns; }

private:
    [[nodiscard]] const DbValue *find(const std::string &column) const;
    std::vector<std::pair<std::string, DbValue>> m_columns;
};

using DbRows = std::vector<DbRow>;

class Database;

// A stored value opened once for reading in pieces, by one reader at a time
// on any thread: a piece costs its own bytes, never a walk through the
// value from its start. It keeps a connection and its snapshot of the file
// (writers go on meanwhile) until it is let go.
class BlobReader final
{
public:
    ~BlobReader();
    BlobReader(const BlobReader &) = delete;
    BlobReader &operator=(const BlobReader &) = delete;

    // Copies up to `size` bytes at `offset` into `buffer`; the bytes given
    // (0 past the end), or -1 when the value cannot be read.
    std::int64_t read(std::int64_t offset, char *buffer, size_t size);

private:
    friend class Database;
    BlobReader() = default;
    sqlite3 *m_db = nullptr;
    sqlite3_blob *m_blob = nullptr;
    std::int64_t m_size = 0;
};

// One SQLite connection for the writes, shared by every server thread, and
// a read-only connection of each thread for reads outside a transaction, so
// that readers do not queue behind one lock (the file is in WAL mode: a
// reader sees every committed write). Every value goes in as a bound
// parameter; statements are prepared once per connection and reused.
class Database final
{
public:
    Database();
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    [[nodiscard]] bool open(const std::string &path, std::string *error);
    void close();

    // Runs statements without parameters (the schema).
    [[nodiscard]] bool exec(const std::string &sql, std::string *error = nullptr);

    [[nodiscard]] DbRows query(const std::string &sql, const std::vector<DbValue> &values = {});
    [[nodiscard]] std::optional<DbRow> queryOne(const std::string &sql, const std::vector<DbValue> &values = {});
    // Returns the number of changed rows, or -1 on failure.
    std::int64_t run(const std::string &sql, const std::vector<DbValue> &values = {});
    [[nodiscard]] std::int64_t lastInsertId();
    // Runs an INSERT and returns its row id (-1 on failure) under one lock.
    std::int64_t insert(const std::string &sql, const std::vector<DbValue> &values);

    // Runs an INSERT that gives `column` of `table` a zeroblob of `size`
    // bytes, then fills it from `read` (which fills its buffer and returns the
    // bytes it gave, 0 at the end) in pieces, never holding it whole; the row
    // id, or -1 when anything failed (the row is then not kept).
    std::int64_t insertFilled(const std::string &sql, const std::vector<DbValue> &values, const char *table,
                              const char *column, std::int64_t size,
                              const std::function<size_t(char *, size_t)> &read);

    // Copies up to `size` bytes at `offset` of `column` of row `row` of
    // `table` into `buffer`, a piece of a large value never read whole; the
    // bytes given (0 past the end), or -1 when the row or value is gone.
    std::int64_t readBlob(const char *table, const char *column, std::int64_t row, std::int64_t offset, char *buffer,
                          size_t size);

    // Opens `column` of row `row` of `table` for an answer that reads it in
    // pieces; null when the row or value is gone or no connection is left.
    [[nodiscard]] std::unique_ptr<BlobReader> openBlob(const char *table, const char *column, std::int64_t row);

    // Holds the connection for a group of statements that must see one state.
    class Transaction final
    {
    public:
        explicit Transaction(Database &db);
        ~Transaction();
        void commit();

    private:
        Database &m_db;
        std::unique_lock<std::recursive_mutex> m_lock;
        bool m_done = false;
    };

private:
    struct Reader;

    sqlite3_stmt *prepare(const std::string &sql);
    static bool bindAll(sqlite3_stmt *statement, const std::vector<DbValue> &values);
    static DbRows readRows(sqlite3_stmt *statement);
    // This thread's read connection; nullptr inside a transaction (which must
    // see its own writes) or when none can be opened.
    Reader *reader();

    sqlite3 *m_db = nullptr;
    std::recursive_mutex m_mutex;
    std::map<std::string, sqlite3_stmt *> m_statements;

    std::string m_path;
    std::uint64_t m_serial = 0; // names this opening in the threads' reader caches
    std::mutex m_readersMutex;
    std::vector<std::unique_ptr<Reader>> m_readers;
};
