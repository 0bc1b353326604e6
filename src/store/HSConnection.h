#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

struct QMetaObject;
struct sqlite3;
struct sqlite3_stmt;

// One open sqlite connection of an HSDatabase. It lives on the database's
// serial queue: tasks receive it, and nothing else may touch it.
class HSConnection final
{
public:
    // Opens (and creates) the file; isOpen() tells whether that worked.
    explicit HSConnection(const QString &filePath);
    ~HSConnection(); // finalizes the kept statements and closes the file

    HSConnection(const HSConnection &) = delete;
    HSConnection &operator=(const HSConnection &) = delete;

    [[nodiscard]] bool isOpen() const { return m_handle != nullptr; }
    [[nodiscard]] sqlite3 *handle() const { return m_handle; }

    using RowCallback = std::function<void(sqlite3_stmt *row)>;

    // The first statement of `sql` with `values` bound to its "?" in order;
    // result rows, if any, are stepped through and dropped.
    [[nodiscard]] bool execute(const QByteArray &sql, const QVariantList &values = {});
    // Every statement of `sql`, each taking as many of `values` as it has
    // parameters; `row` sees every result row, typed (sqlite3_column_*).
    [[nodiscard]] bool query(const QByteArray &sql, const QVariantList &values,
                             const RowCallback &row);
    // Statements without parameters whose result rows arrive as text (null
    // entries as null strings).
    using TextRowCallback = std::function<void(const QStringList &names, const QStringList &values)>;
    [[nodiscard]] bool executeScript(const QByteArray &sql, const TextRowCallback &row = {});

    // "begin exclusive transaction", the task, then "commit transaction", or
    // "rollback transaction" when the task raised its flag or the commit
    // failed. True only when committed.
    [[nodiscard]] bool transaction(const std::function<void(bool &rollback)> &task);

    // A prepared statement for `sql` (its first statement), kept for reuse
    // while the connection is open. Give it back with release(), which resets
    // it and clears its bindings. Null on a syntax error.
    // `tail`, when given, receives the offset in `sql` after that statement.
    [[nodiscard]] sqlite3_stmt *prepare(const QByteArray &sql, qsizetype *tail = nullptr);
    void release(sqlite3_stmt *statement);

    // Binds `value` by its own type: text, integer, real, blob, a date as
    // seconds since 1970 (real), a null or invalid value as NULL.
    static bool bindValue(sqlite3_stmt *statement, int index, const QVariant &value);
    // Steps a statement to its end; true when sqlite reports done.
    [[nodiscard]] bool stepToEnd(sqlite3_stmt *statement);

    // Record tables already checked on this connection (created or extended).
    [[nodiscard]] bool isTableChecked(const QMetaObject *recordClass) const
    {
        return m_checkedTables.contains(recordClass);
    }
    void setTableChecked(const QMetaObject *recordClass) { m_checkedTables.insert(recordClass); }

    void logError(const char *what, const QByteArray &sql) const;

private:
    bool bindAll(sqlite3_stmt *statement, const QVariantList &values, qsizetype &next);

    sqlite3 *m_handle = nullptr;
    QString m_filePath;
    struct Kept
    {
        sqlite3_stmt *statement = nullptr;
        qsizetype tail = 0;
    };
    QHash<QByteArray, Kept> m_statements; // kept for reuse
    QSet<sqlite3_stmt *> m_lent;                    // kept ones handed out now
    QSet<const QMetaObject *> m_checkedTables;
};
