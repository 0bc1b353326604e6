#include "store/HSConnection.h"

#include <QDateTime>
#include <QDebug>
#include <QVariant>

#include <sqlite3.h>

namespace {

// Another connection to the same file (a database dropped from the registry
// but still held by someone) may hold the write lock for a moment.
constexpr int kBusyTimeoutMs = 5000;

bool isBlank(const char *text)
{
    for (; text && *text; ++text) {
        if (!QChar::isSpace(uchar(*text)) && *text != ';')
            return false;
    }
    return true;
}

} // namespace

HSConnection::HSConnection(const QString &filePath)
    : m_filePath(filePath)
{
    // The connection is used by one worker thread at a time (its database's
    // serial queue), so sqlite's own per-connection mutex is not needed.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    sqlite3 *handle = nullptr;
    const int rc = sqlite3_open_v2(filePath.toUtf8().constData(), &handle, flags, nullptr);
    if (rc != SQLITE_OK) {
        qWarning().noquote() << "HSDatabase: cannot open" << filePath << ":"
                             << (handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc));
        sqlite3_close_v2(handle);
        return;
    }
    m_handle = handle;
    sqlite3_busy_timeout(m_handle, kBusyTimeoutMs);
    sqlite3_extended_result_codes(m_handle, 1);
    // Rollback journal (sqlite's default "delete" mode) rather than WAL: each
    // file has exactly one connection, so WAL's readers-beside-a-writer gain is
    // never used, while a journal keeps each user's store a single file that
    // sign-out, copying and deleting can treat as one. A kill during a write
    // leaves a hot journal that the next open rolls back, so a crash loses at
    // most the transaction that was running.
    if (!execute("pragma journal_mode=delete") || !execute("pragma synchronous=full"))
        logError("setting journal mode", "pragma journal_mode");
}

HSConnection::~HSConnection()
{
    for (const auto &kept : std::as_const(m_statements))
        sqlite3_finalize(kept.statement);
    m_statements.clear();
    if (m_handle)
        sqlite3_close_v2(m_handle);
}

sqlite3_stmt *HSConnection::prepare(const QByteArray &sql, qsizetype *tail)
{
    if (!m_handle)
        return nullptr;
    const auto kept = m_statements.constFind(sql);
    if (kept != m_statements.cend() && !m_lent.contains(kept->statement)) {
        m_lent.insert(kept->statement);
        if (tail)
            *tail = kept->tail;
        return kept->statement;
    }
    // Either new, or the kept one is still stepping (a row callback running
    // the same text): a second, short-lived statement serves this use.
    sqlite3_stmt *statement = nullptr;
    const char *rest = nullptr;
    const bool keep = kept == m_statements.cend();
    const int rc = sqlite3_prepare_v3(m_handle, sql.constData(), int(sql.size()),
                                      keep ? SQLITE_PREPARE_PERSISTENT : 0, &statement, &rest);
    if (rc != SQLITE_OK) {
        logError("prepare", sql);
        sqlite3_finalize(statement);
        return nullptr;
    }
    const qsizetype offset = rest ? rest - sql.constData() : sql.size();
    if (tail)
        *tail = offset;
    if (keep && statement) {
        m_statements.insert(sql, Kept{statement, offset});
        m_lent.insert(statement);
    }
    return statement;
}

void HSConnection::release(sqlite3_stmt *statement)
{
    if (!statement)
        return;
    if (m_lent.remove(statement)) {
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    } else {
        sqlite3_finalize(statement);
    }
}

bool HSConnection::bindValue(sqlite3_stmt *statement, int index, const QVariant &value)
{
    int rc = SQLITE_OK;
    switch (value.metaType().id()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        rc = sqlite3_bind_null(statement, index);
        break;
    case QMetaType::QString: {
        const auto text = value.toString().toUtf8();
        rc = sqlite3_bind_text(statement, index, text.constData(), int(text.size()),
                               SQLITE_TRANSIENT);
        break;
    }
    case QMetaType::QByteArray: {
        const auto bytes = value.toByteArray();
        rc = bytes.isNull() ? sqlite3_bind_null(statement, index)
                            : sqlite3_bind_blob(statement, index, bytes.constData(),
                                                int(bytes.size()), SQLITE_TRANSIENT);
        break;
    }
    case QMetaType::QDateTime: {
        const auto date = value.toDateTime();
        rc = date.isValid()
                 ? sqlite3_bind_double(statement, index, double(date.toMSecsSinceEpoch()) / 1000.0)
                 : sqlite3_bind_null(statement, index);
        break;
    }
    case QMetaType::Float:
    case QMetaType::Double:
        rc = sqlite3_bind_double(statement, index, value.toDouble());
        break;
    case QMetaType::Bool:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        rc = sqlite3_bind_int64(statement, index, value.toLongLong());
        break;
    default:
        if (value.isNull()) {
            rc = sqlite3_bind_null(statement, index);
        } else {
            const auto text = value.toString().toUtf8();
            rc = sqlite3_bind_text(statement, index, text.constData(), int(text.size()),
                                   SQLITE_TRANSIENT);
        }
        break;
    }
    return rc == SQLITE_OK;
}

bool HSConnection::bindAll(sqlite3_stmt *statement, const QVariantList &values, qsizetype &next)
{
    const int count = sqlite3_bind_parameter_count(statement);
    for (int index = 1; index <= count; ++index) {
        if (next >= values.size()) {
            qWarning() << "HSDatabase: a statement has more \"?\" than values were given";
            return false;
        }
        if (!bindValue(statement, index, values.at(next++)))
            return false;
    }
    return true;
}

bool HSConnection::stepToEnd(sqlite3_stmt *statement)
{
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    }
    return rc == SQLITE_DONE;
}

bool HSConnection::execute(const QByteArray &sql, const QVariantList &values)
{
    sqlite3_stmt *statement = prepare(sql);
    if (!statement)
        return false;
    qsizetype next = 0;
    bool ok = bindAll(statement, values, next);
    if (ok) {
        if (next < values.size())
            qWarning() << "HSDatabase: more values than \"?\" in a statement; extra values unused";
        ok = stepToEnd(statement);
        if (!ok)
            logError("execute", sql);
    }
    release(statement);
    return ok;
}

bool HSConnection::query(const QByteArray &sql, const QVariantList &values, const RowCallback &row)
{
    if (!m_handle)
        return false;
    qsizetype next = 0;
    qsizetype offset = 0;
    bool first = true;
    // The first statement of the text is kept for reuse (the store's own texts
    // hold one); any statements after it are prepared for this run only.
    while (offset < sql.size()) {
        sqlite3_stmt *statement = nullptr;
        if (first) {
            first = false;
            statement = prepare(sql, &offset);
            if (!statement && offset == 0)
                return isBlank(sql.constData()); // refused (logged), or nothing to run
        } else {
            const char *begin = sql.constData() + offset;
            if (isBlank(begin))
                break;
            const char *rest = nullptr;
            if (sqlite3_prepare_v2(m_handle, begin, int(sql.size() - offset), &statement, &rest)
                != SQLITE_OK) {
                logError("prepare", sql);
                sqlite3_finalize(statement);
                return false;
            }
            offset = rest ? rest - sql.constData() : sql.size();
        }
        if (!statement)
            continue; // a comment or an empty statement
        bool ok = bindAll(statement, values, next);
        if (ok) {
            int rc;
            while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
                if (row)
                    row(statement);
            }
            ok = rc == SQLITE_DONE;
            if (!ok)
                logError("query", sql);
        }
        release(statement);
        if (!ok)
            return false;
    }
    return true;
}

bool HSConnection::executeScript(const QByteArray &sql, const TextRowCallback &row)
{
    if (!m_handle)
        return false;
    struct Context
    {
        const TextRowCallback *row;
    } context{&row};
    const auto callback = [](void *data, int count, char **values, char **names) -> int {
        const auto *context = static_cast<Context *>(data);
        if (!*context->row)
            return 0;
        QStringList nameList, valueList;
        for (int i = 0; i < count; ++i) {
            nameList.append(QString::fromUtf8(names[i]));
            valueList.append(values[i] ? QString::fromUtf8(values[i]) : QString());
        }
        (*context->row)(nameList, valueList);
        return 0;
    };
    char *message = nullptr;
    const int rc = sqlite3_exec(m_handle, sql.constData(), callback, &context, &message);
    if (rc != SQLITE_OK) {
        qWarning().noquote() << "HSDatabase: script failed:" << (message ? message : "");
        sqlite3_free(message);
        return false;
    }
    return true;
}

bool HSConnection::transaction(const std::function<void(bool &rollback)> &task)
{
    if (!execute("begin exclusive transaction"))
        return false;
    bool rollback = false;
    task(rollback);
    if (!rollback && execute("commit transaction"))
        return true;
    if (!execute("rollback transaction"))
        logError("rollback", "rollback transaction");
    return false;
}

void HSConnection::logError(const char *what, const QByteArray &sql) const
{
    // Statement texts hold names and "?" only, never values, so they may be logged.
    qWarning().noquote() << "HSDatabase:" << what << "failed on" << m_filePath << ":"
                         << (m_handle ? sqlite3_errmsg(m_handle) : "no connection") << "in"
                         << QString::fromUtf8(sql.left(300));
}
