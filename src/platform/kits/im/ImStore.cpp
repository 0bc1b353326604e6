#include "platform/kits/im/ImStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QUuid>
#include <QVariant>

#include <sqlite3.h>

#include <cstring>
#include <thread>
#include <vector>

namespace platform {

namespace {

constexpr const char *kSchema = R"SQL(
PRAGMA journal_mode = WAL;
PRAGMA synchronous = NORMAL;
CREATE TABLE IF NOT EXISTS conversations(chatter TEXT PRIMARY KEY, type INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS messages(id TEXT PRIMARY KEY, chatter TEXT NOT NULL, msg_type INTEGER NOT NULL,
    sender TEXT, receiver TEXT, group_sender TEXT, ts INTEGER NOT NULL, is_read INTEGER NOT NULL,
    encrypted INTEGER NOT NULL, delivery INTEGER NOT NULL, bodies TEXT NOT NULL, ext TEXT, sent_id TEXT,
    room_id TEXT);
CREATE INDEX IF NOT EXISTS messages_by_chatter ON messages(chatter, ts);
CREATE INDEX IF NOT EXISTS messages_unread ON messages(chatter, is_read) WHERE is_read = 0;
CREATE TABLE IF NOT EXISTS archive_marks(room TEXT PRIMARY KEY, archive_id TEXT NOT NULL);
)SQL";

// A store made before messages were known by their sender too: each keeps
// the id it was stored under as the one its sender gave it.
constexpr const char *kKeyedBySender = R"SQL(
ALTER TABLE messages ADD COLUMN sent_id TEXT;
ALTER TABLE messages ADD COLUMN room_id TEXT;
UPDATE messages SET sent_id = id, sender = IFNULL(sender, '');
)SQL";

constexpr const char *kKeys = R"SQL(
CREATE UNIQUE INDEX IF NOT EXISTS messages_key ON messages(chatter, sender, sent_id);
CREATE UNIQUE INDEX IF NOT EXISTS messages_room_key ON messages(chatter, room_id) WHERE room_id IS NOT NULL;
)SQL";

// Long enough for another connection's write (a fold, a second store on the
// file) to finish, off the app's thread; a write that still finds the file
// locked waits for the next commit instead of holding the screen up.
constexpr int kBusyTimeoutMs = 1000;
constexpr int kBusyStepMs = 5;

} // namespace

// The app's thread never waits for another process holding the file (a
// backup, the sqlite3 shell): that froze the screen for a second on every
// write. Its writes wait for the next commit, made on a timer. The store's
// own fold, which holds the file for one small write in a pause, is waited
// out, as is anything by a thread paging through the store.
int ImStore::onBusy(void *store, int attempt)
{
    auto *self = static_cast<ImStore *>(store);
    auto *app = QCoreApplication::instance();
    const bool appsThread = app && QThread::currentThread() == app->thread();
    if ((appsThread && !self->m_folding->running) || attempt * kBusyStepMs >= kBusyTimeoutMs)
        return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(kBusyStepMs));
    return 1;
}

namespace {
// A commit that failed is made again after this, then twice as long each
// time up to the longest.
constexpr int kFirstRetryMs = 50;
constexpr int kLongestRetryMs = 2000;
constexpr int kRetriesAtClose = 5;
// What waited for a commit is run for at most this long in one turn.
constexpr qint64 kTellingTurnNs = 1'000'000;

// Below this many entries the table is never swept.
constexpr qsizetype kFirstSweep = 256;
// SQLite's own point for folding its log of writes into the database.
constexpr int kFoldAtPages = 1000;
// Past this the log is folded even while writes go on (about 40 MB).
constexpr int kFoldAnywayAtPages = 10000;
// How long the writes must pause before a fold starts.
constexpr std::chrono::milliseconds kQuietBeforeFold(250);

constexpr const char *kColumns = "id, chatter, msg_type, sender, receiver, group_sender, ts, is_read, encrypted, "
                                 "delivery, bodies, ext";

// One statement of the store's cache with its values bound; reset for its
// next use on scope exit.
class Statement
{
public:
    Statement(sqlite3 *db, QHash<QByteArray, sqlite3_stmt *> &cache, const char *sql, const QList<QVariant> &values)
    {
        if (!db) {
            m_prepared = SQLITE_MISUSE;
            return;
        }
        // Looked up by the text in place: a copy of it is made only the first time.
        auto found = cache.find(QByteArray::fromRawData(sql, qsizetype(std::strlen(sql))));
        if (found == cache.end())
            found = cache.insert(QByteArray(sql), nullptr);
        sqlite3_stmt *&cached = *found;
        if (!cached) {
            m_prepared = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &cached, nullptr);
            if (m_prepared != SQLITE_OK) {
                cached = nullptr;
                return;
            }
        }
        if (sqlite3_stmt_busy(cached)) {
            // Already stepping further up the stack: a statement of its own.
            m_prepared = sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr);
            if (m_prepared != SQLITE_OK)
                return;
            m_owned = true;
        } else {
            m_stmt = cached;
        }
        // Texts are bound in place, kept here until the statement is reset:
        // copied by SQLite too, a row's eight texts cost eight more
        // allocations for each message written.
        m_texts.reserve(values.size());
        int index = 1;
        for (const auto &value : values) {
            if (value.isNull()) {
                sqlite3_bind_null(m_stmt, index);
            } else if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int
                       || value.typeId() == QMetaType::Bool) {
                sqlite3_bind_int64(m_stmt, index, value.toLongLong());
            } else {
                // UTF-8 already (the JSON columns) or converted once.
                m_texts.push_back(value.typeId() == QMetaType::QByteArray ? value.toByteArray()
                                                                          : value.toString().toUtf8());
                const QByteArray &text = m_texts.back();
                sqlite3_bind_text(m_stmt, index, text.constData(), int(text.size()), SQLITE_STATIC);
            }
            ++index;
        }
    }
    ~Statement()
    {
        if (!m_stmt)
            return;
        if (m_owned) {
            sqlite3_finalize(m_stmt);
            return;
        }
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    bool step() { return m_stmt && sqlite3_step(m_stmt) == SQLITE_ROW; }
    // SQLite's result of running the statement to its end.
    int exec()
    {
        if (!m_stmt)
            return m_prepared == SQLITE_OK ? SQLITE_MISUSE : m_prepared;
        return sqlite3_step(m_stmt);
    }
    bool run() { return exec() == SQLITE_DONE; }
    QString text(int column) const
    {
        const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
        return t ? QString::fromUtf8(t, sqlite3_column_bytes(m_stmt, column)) : QString();
    }
    qint64 integer(int column) const { return sqlite3_column_int64(m_stmt, column); }

private:
    sqlite3_stmt *m_stmt = nullptr;
    int m_prepared = SQLITE_OK;
    bool m_owned = false;
    std::vector<QByteArray> m_texts; // bound in place: outlive the statement's reset
};

// `text` as QJsonDocument writes a string: UTF-8, with the quote, the
// backslash and the control characters escaped.
void appendJsonString(QByteArray &out, QStringView text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    const QByteArray utf8 = text.toUtf8();
    out.reserve(out.size() + utf8.size() + 2);
    out += '"';
    const char *plain = utf8.constData();
    const char *const end = plain + utf8.size();
    for (const char *c = plain; c != end; ++c) {
        const auto u = uchar(*c);
        if (u >= 0x20 && u != '"' && u != '\\')
            continue;
        out.append(plain, c - plain);
        plain = c + 1;
        switch (u) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            out += "\\u00";
            out += kHex[u >> 4];
            out += kHex[u & 0xf];
            break;
        }
    }
    out.append(plain, end - plain);
    out += '"';
}

// Whether `text` holds half a surrogate pair, which QJsonDocument writes as
// an escape of its own.
bool hasHalfPair(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!text[i].isSurrogate())
            continue;
        if (!text[i].isHighSurrogate() || i + 1 == text.size() || !text[i + 1].isLowSurrogate())
            return true;
        ++i;
    }
    return false;
}

QByteArray bodiesJson(const ImMessage &message)
{
    // A text alone, as nearly every message is, is written straight, the
    // bytes QJsonDocument would write: made through it, this column cost a
    // message more than the rest of its row's insert.
    if (message.bodies.size() == 1 && message.bodies.first().type == ImBodyType::Text
        && !message.bodies.first().hasAttachment() && !hasHalfPair(message.bodies.first().text)) {
        QByteArray json = "[{\"text\":";
        appendJsonString(json, message.bodies.first().text);
        json += ",\"type\":" + QByteArray::number(int(ImBodyType::Text)) + "}]";
        return json;
    }
    QJsonArray array;
    for (const auto &body : message.bodies)
        array.append(body.toStored());
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

} // namespace

ImStore::~ImStore()
{
    close();
}

bool ImStore::open(const QString &path)
{
    const std::lock_guard lock(m_mutex);
    if (m_db)
        return true;
    // SQLite's own file layer: what it says is written, is.
    if (sqlite3_open_v2(path.toUtf8().constData(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr)
        != SQLITE_OK) {
        qWarning() << "ImStore: cannot open" << path << sqlite3_errmsg(m_db);
        sqlite3_close(m_db);
        m_db = nullptr;
        return false;
    }
    sqlite3_busy_handler(m_db, &ImStore::onBusy, this);
    // A send still under way when the app last ended never finished: it
    // failed, and the user can send it again.
    const QByteArray failUnfinished = "UPDATE messages SET delivery = " + QByteArray::number(int(ImDeliveryState::Failed))
        + " WHERE delivery = " + QByteArray::number(int(ImDeliveryState::Delivering));
    if (sqlite3_exec(m_db, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK || !migrate()
        || sqlite3_exec(m_db, failUnfinished.constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        qWarning() << "ImStore: cannot prepare" << path << sqlite3_errmsg(m_db);
        sqlite3_close(m_db);
        m_db = nullptr;
        return false;
    }
    m_path = path;
    sqlite3_wal_hook(m_db, &ImStore::onLogGrown, this); // in place of SQLite's folding on commit
    return true;
}

bool ImStore::migrate()
{
    bool keyed = false;
    {
        Statement columns(m_db, m_statements, "SELECT 1 FROM pragma_table_info('messages') WHERE name = 'sent_id'", {});
        keyed = columns.step();
    }
    if (keyed)
        return sqlite3_exec(m_db, kKeys, nullptr, nullptr, nullptr) == SQLITE_OK;
    // All of it or nothing: a store half changed would not open again.
    const bool done = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK
        && sqlite3_exec(m_db, kKeyedBySender, nullptr, nullptr, nullptr) == SQLITE_OK
        && sqlite3_exec(m_db, kKeys, nullptr, nullptr, nullptr) == SQLITE_OK
        && sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!done && !sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    return done;
}

int ImStore::onLogGrown(void *store, sqlite3 *, const char *, int pages)
{
    auto *self = static_cast<ImStore *>(store);
    if (pages < kFoldAtPages)
        return SQLITE_OK;
    auto *app = QCoreApplication::instance();
    if (pages < kFoldAnywayAtPages && app && QThread::currentThread() == app->thread()) {
        self->m_logGrown = std::chrono::steady_clock::now();
        if (!std::exchange(self->m_foldWaits, true))
            self->foldWhenQuiet();
        return SQLITE_OK;
    }
    self->startFold(false);
    return SQLITE_OK;
}

void ImStore::foldWhenQuiet()
{
    const auto quiet = std::chrono::steady_clock::now() - m_logGrown;
    if (quiet >= kQuietBeforeFold) {
        m_foldWaits = false;
        startFold(true);
        return;
    }
    const std::weak_ptr<int> alive = m_alive;
    QTimer::singleShot(std::chrono::ceil<std::chrono::milliseconds>(kQuietBeforeFold - quiet),
                       QCoreApplication::instance(), [this, alive] {
                           if (!alive.lock())
                               return;
                           const std::lock_guard lock(m_mutex);
                           if (m_db)
                               foldWhenQuiet();
                           else
                               m_foldWaits = false;
                       });
}

void ImStore::startFold(bool writesPause)
{
    auto &folding = *m_folding;
    folding.writesPause = writesPause;
    folding.again = true;
    if (folding.running.exchange(true))
        return; // the fold under way makes one more pass
    ++folding.tasks;
    // A connection of its own, which waits for nobody: readers and writers go on meanwhile.
    QThreadPool::globalInstance()->start([path = m_path.toUtf8(), shared = m_folding] {
        sqlite3 *db = nullptr;
        // A connection finds the database is in WAL mode only once it has
        // read from it: a checkpoint asked of it before that does nothing.
        const bool opened = sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK
            && sqlite3_exec(db, "PRAGMA schema_version", nullptr, nullptr, nullptr) == SQLITE_OK;
        do {
            bool whole = false;
            while (shared->again.exchange(false)) {
                int logged = -1;
                int folded = -1;
                whole = opened
                    && sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logged, &folded) == SQLITE_OK
                    && logged > 0 && folded == logged;
            }
            if (whole && shared->writesPause)
                beginLogAgain(db);
            shared->running = false;
            // A commit between the last pass and the line above found the
            // fold still running and left its pass to it.
        } while (shared->again && !shared->running.exchange(true));
        sqlite3_close(db);
        --shared->tasks;
        shared->tasks.notify_all();
    });
}

// The first write after a whole fold begins the log again from its start and
// makes that start durable on the disk first: a sync, milliseconds on a
// phone's storage, which the next message stored paid for on the app's
// thread, the screen waiting. While the writes pause, this thread makes that
// first write instead, one that changes nothing (the database's own number
// written back as it was). A writer holding the file now is never waited
// for: it begins the log itself, as before.
void ImStore::beginLogAgain(sqlite3 *db)
{
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return;
    sqlite3_stmt *read = nullptr;
    std::optional<int> version;
    if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &read, nullptr) == SQLITE_OK
        && sqlite3_step(read) == SQLITE_ROW)
        version = sqlite3_column_int(read, 0);
    sqlite3_finalize(read);
    const QByteArray write = "PRAGMA user_version = " + QByteArray::number(version.value_or(0));
    const bool done = version && sqlite3_exec(db, write.constData(), nullptr, nullptr, nullptr) == SQLITE_OK
        && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!done && !sqlite3_get_autocommit(db))
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
}

void ImStore::close()
{
    const std::lock_guard lock(m_mutex);
    commit();
    // What failed to commit gets a few more tries, each waiting for the file.
    for (int attempt = 0; m_db && !m_unwritten.isEmpty() && attempt < kRetriesAtClose; ++attempt) {
        if (!Statement(m_db, m_statements, "BEGIN IMMEDIATE", {}).run())
            continue;
        m_writing = true;
        if (writeAgain())
            commit();
    }
    if (!m_unwritten.isEmpty())
        qWarning() << "ImStore: closed with" << m_unwritten.size() << "writes the file never took";
    m_unwritten.clear();
    m_afterCommit.clear();
    m_commitsFail = false;
    m_toldCommitsFail = false;
    m_commitsFailChanged = nullptr;
    m_written.clear();
    for (auto *statement : std::as_const(m_statements))
        sqlite3_finalize(statement);
    m_statements.clear();
    m_knownChatters.clear();
    m_unreadLoaded = false;
    m_unread.clear();
    m_unreadTotal = 0;
    m_unreadStale.clear();
    if (m_db)
        sqlite3_close(m_db);
    m_db = nullptr;
    // A fold under way has its own connection to the file: it ends before the
    // store does, or it would go on writing a file its owner already let go
    // of (removed at a sign-out, or served by a file layer since taken away).
    m_folding->again = false;
    for (int running = m_folding->tasks; running > 0; running = m_folding->tasks)
        m_folding->tasks.wait(running);
    m_live.clear();
    m_sweepAt = 0;
}

void ImStore::adopt(const ImMessagePtr &message)
{
    const std::lock_guard lock(m_mutex);
    if (message)
        remember(message);
}

void ImStore::remember(const ImMessagePtr &message)
{
    m_live.insert(message->messageId, message);
    if (m_live.size() < m_sweepAt)
        return;
    m_live.removeIf([](QHash<QString, std::weak_ptr<ImMessage>>::iterator entry) { return entry.value().expired(); });
    // Sweeping again only after as many new entries as survived keeps the
    // cost of a sweep spread over the insertions that made it necessary.
    m_sweepAt = qMax<qsizetype>(kFirstSweep, 2 * m_live.size());
}

bool ImStore::willWrite()
{
    if (m_writing)
        return true;
    auto *app = QCoreApplication::instance();
    if (!m_db || !app)
        return false;
    // While a failed commit waits for its timer, what comes meanwhile waits
    // with it: made again on every turn that wrote, a full disk's backlog
    // cost each turn more as it grew.
    if (m_retryScheduled && !m_unwritten.isEmpty())
        return false;
    // The write lock from the start: a transaction that read first could
    // not wait for it once another connection had written.
    if (!Statement(m_db, m_statements, "BEGIN IMMEDIATE", {}).run()) {
        qWarning() << "ImStore: cannot begin writing:" << sqlite3_errmsg(m_db);
        scheduleRetry();
        return false;
    }
    m_writing = true;
    // A burst of messages costs one commit, not one each.
    const std::weak_ptr<int> alive = m_alive;
    QMetaObject::invokeMethod(
        app,
        [this, alive] {
            if (!alive.lock())
                return;
            commit();
            afterCommit();
        },
        Qt::QueuedConnection);
    // What a failed commit held goes first, in its order.
    return writeAgain();
}

bool ImStore::writeAgain()
{
    const auto again = std::exchange(m_unwritten, {});
    for (qsizetype i = 0; i < again.size(); ++i) {
        const auto &w = again.at(i);
        const int rc = Statement(m_db, m_statements, w.sql.constData(), w.values).exec();
        // A row some other way stored by now is stored.
        if (rc == SQLITE_DONE || (rc & 0xff) == SQLITE_CONSTRAINT) {
            m_written.append(w);
            continue;
        }
        qWarning() << "ImStore: writes that failed before failed again:" << sqlite3_errstr(rc);
        m_unwritten = std::exchange(m_written, {}) + again.mid(i);
        if (!sqlite3_get_autocommit(m_db))
            Statement(m_db, m_statements, "ROLLBACK", {}).run();
        m_writing = false;
        scheduleRetry();
        return false;
    }
    return true;
}

int ImStore::write(const char *sql, const QList<QVariant> &values, bool retry)
{
    if (!m_db)
        return SQLITE_MISUSE;
    const bool inTransaction = willWrite();
    if (!inTransaction && QCoreApplication::instance()) {
        // Made with the next commit that can be made.
        if (retry)
            m_unwritten.append({QByteArray(sql), values});
        return SQLITE_BUSY;
    }
    const int rc = Statement(m_db, m_statements, sql, values).exec();
    if (rc == SQLITE_DONE) {
        if (m_writing)
            m_written.append({QByteArray(sql), values});
        return rc;
    }
    if ((rc & 0xff) == SQLITE_CONSTRAINT)
        return rc; // the caller's to judge
    qWarning() << "ImStore: a write failed:" << sqlite3_errstr(rc) << sql;
    if (m_writing && sqlite3_get_autocommit(m_db)) {
        // SQLite rolled the whole transaction back: all of it is made again.
        m_writing = false;
        m_unwritten = std::exchange(m_written, {}) + m_unwritten;
        scheduleRetry();
    }
    if (retry && QCoreApplication::instance()) {
        m_unwritten.append({QByteArray(sql), values});
        scheduleRetry();
    }
    return rc;
}

void ImStore::commit()
{
    const std::lock_guard lock(m_mutex);
    if (!std::exchange(m_writing, false) || !m_db)
        return;
    const int rc = Statement(m_db, m_statements, "COMMIT", {}).exec();
    if (rc == SQLITE_DONE) {
        m_written.clear();
        m_retryDelayMs = 0;
        m_commitsFail = false;
        return;
    }
    m_commitsFail = true;
    // Rolled back whole and made again with the next commit: nothing of it
    // is lost while the app runs, and no part of it is in the file alone.
    qWarning() << "ImStore: a commit of" << m_written.size() << "writes failed, to be made again:" << sqlite3_errstr(rc);
    if (!sqlite3_get_autocommit(m_db))
        Statement(m_db, m_statements, "ROLLBACK", {}).run();
    m_unwritten = std::exchange(m_written, {}) + m_unwritten;
    scheduleRetry();
}

void ImStore::scheduleRetry()
{
    auto *app = QCoreApplication::instance();
    if (!app || m_retryScheduled)
        return;
    m_retryScheduled = true;
    m_retryDelayMs = qBound(kFirstRetryMs, 2 * m_retryDelayMs, kLongestRetryMs);
    const std::weak_ptr<int> alive = m_alive;
    QTimer::singleShot(m_retryDelayMs, app, [this, alive] {
        if (!alive.lock())
            return;
        {
            const std::lock_guard lock(m_mutex);
            m_retryScheduled = false;
            if (m_db && !m_unwritten.isEmpty() && willWrite())
                commit();
        }
        afterCommit();
    });
}

void ImStore::setCommitsFailChanged(std::function<void(bool)> changed)
{
    const std::lock_guard lock(m_mutex);
    m_commitsFailChanged = std::move(changed);
}

void ImStore::afterCommit()
{
    runCommitted();
    std::function<void(bool)> tell;
    bool failing = false;
    {
        const std::lock_guard lock(m_mutex);
        failing = m_commitsFail;
        if (failing != m_toldCommitsFail && m_commitsFailChanged) {
            m_toldCommitsFail = failing;
            tell = m_commitsFailChanged;
        }
    }
    if (tell)
        tell(failing);
}

void ImStore::whenCommitted(std::function<void()> then)
{
    {
        const std::lock_guard lock(m_mutex);
        if (!m_db)
            return;
        m_afterCommit.push_back(std::move(then));
    }
    runCommitted();
}

bool ImStore::commitsFail()
{
    const std::lock_guard lock(m_mutex);
    return m_commitsFail;
}

void ImStore::runCommitted()
{
    // In their order: one that asks for another while they run finds it run after the rest.
    if (m_runningCommitted)
        return;
    m_runningCommitted = true;
    QElapsedTimer turn;
    turn.start();
    while (true) {
        std::function<void()> then;
        {
            const std::lock_guard lock(m_mutex);
            if (m_writing || !m_unwritten.isEmpty() || m_afterCommit.empty())
                break;
            // What a burst's commit took is told over several turns when
            // its listeners are slow, as the stream hands it in: all at
            // once, the screen waited for every one of them.
            if (turn.nsecsElapsed() >= kTellingTurnNs) {
                if (auto *app = QCoreApplication::instance()) {
                    const std::weak_ptr<int> alive = m_alive;
                    QMetaObject::invokeMethod(
                        app,
                        [this, alive] {
                            if (alive.lock())
                                runCommitted();
                        },
                        Qt::QueuedConnection);
                    break;
                }
            }
            then = std::move(m_afterCommit.front());
            m_afterCommit.pop_front();
        }
        // Outside the lock: another thread paging through the store waits for nobody's listeners.
        then();
    }
    m_runningCommitted = false;
}

int ImStore::liveTableSize()
{
    const std::lock_guard lock(m_mutex);
    return int(m_live.size());
}

namespace {

constexpr const char *kInsert =
    "INSERT INTO messages(id, chatter, msg_type, sender, receiver, group_sender, ts, is_read, encrypted, "
    "delivery, bodies, ext, sent_id, room_id) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

// A text column's value: never null, as a key's part must be.
QString textOf(const QString &text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

QList<QVariant> rowValues(const ImMessage &message, const QString &sentId, const QString &roomId)
{
    return {message.messageId, message.conversationChatter, qint64(message.messageType), textOf(message.from),
            message.to, message.groupSenderName, message.timestamp, qint64(message.isRead),
            qint64(message.isEncrypted), qint64(message.deliveryState), bodiesJson(message),
            message.ext.isEmpty()
                ? QVariant()
                : QVariant(QJsonDocument(QJsonObject::fromVariantMap(message.ext)).toJson(QJsonDocument::Compact)),
            textOf(sentId.isEmpty() ? message.messageId : sentId), roomId.isEmpty() ? QVariant() : QVariant(roomId)};
}

} // namespace

void ImStore::save(const ImMessage &message, int conversationType)
{
    static const QByteArray sql = QByteArray(kInsert)
        + " ON CONFLICT(id) DO UPDATE SET is_read = excluded.is_read, delivery = excluded.delivery, "
          "bodies = excluded.bodies, ext = excluded.ext";
    const std::lock_guard lock(m_mutex);
    ensureConversation(message.conversationChatter, conversationType);
    // A new row or one read again or no longer: counted again when asked.
    if (m_unreadLoaded)
        m_unreadStale.insert(message.conversationChatter);
    write(sql.constData(), rowValues(message, {}, {}));
}

ImSaved ImStore::saveNew(const ImMessagePtr &message, int conversationType, const QString &sentId,
                         const QString &roomId)
{
    const std::lock_guard lock(m_mutex);
    auto values = rowValues(*message, sentId, roomId);
    int rc = write(kInsert, values, false);
    if ((rc & 0xff) == SQLITE_CONSTRAINT) {
        // Held already only when its key is; its id alone may name another
        // sender's message, and it then takes one of its own.
        const QString key = values.at(12).toString();
        Statement held(m_db, m_statements,
                       "SELECT 1 FROM messages WHERE chatter = ? AND sender = ? AND sent_id = ? UNION ALL "
                       "SELECT 1 FROM messages WHERE chatter = ? AND room_id = ?",
                       {message->conversationChatter, textOf(message->from), key, message->conversationChatter,
                        values.at(13)});
        if (held.step())
            return ImSaved::Duplicate;
        if (contains(message->messageId)) {
            message->messageId = QUuid::createUuid().toString(QUuid::WithoutBraces);
            values[0] = message->messageId;
            rc = write(kInsert, values, false);
        }
    }
    if (rc != SQLITE_DONE) {
        qWarning() << "ImStore: a message could not be kept, to be offered again:" << sqlite3_errstr(rc);
        return ImSaved::Failed;
    }
    ensureConversation(message->conversationChatter, conversationType);
    remember(message);
    if (!message->isRead)
        addUnread(message->conversationChatter, 1);
    return ImSaved::Stored;
}

ImMessagePtr ImStore::messageWithKey(const QString &chatter, const QString &sender, const QString &sentId)
{
    const auto list = queryMessages("WHERE chatter = ? AND sender = ? AND sent_id = ?", {chatter, textOf(sender), sentId});
    return list.isEmpty() ? nullptr : list.first();
}

void ImStore::restamp(const QString &chatter, const QString &sender, const QString &sentId, const QString &roomId,
                      qint64 serverMs)
{
    const std::lock_guard lock(m_mutex);
    QString id;
    {
        Statement held(m_db, m_statements,
                       "SELECT id FROM messages WHERE chatter = ? AND sender = ? AND sent_id = ? UNION ALL "
                       "SELECT id FROM messages WHERE chatter = ? AND room_id = ?",
                       {chatter, textOf(sender), sentId, chatter, roomId.isEmpty() ? QVariant() : QVariant(roomId)});
        if (!held.step())
            return;
        id = held.text(0);
    }
    // Rows of one time keep the order they were stored in: the row goes after all stored so far.
    if (write("UPDATE messages SET ts = ?, rowid = (SELECT MAX(rowid) FROM messages) + 1 WHERE id = ?", {serverMs, id})
        != SQLITE_DONE)
        return;
    if (auto live = m_live.value(id).lock())
        live->timestamp = serverMs;
}

void ImStore::saveDeliveryState(const ImMessage &message)
{
    const std::lock_guard lock(m_mutex);
    write("UPDATE messages SET delivery = ? WHERE id = ?", {qint64(message.deliveryState), message.messageId});
}

bool ImStore::contains(const QString &messageId)
{
    const std::lock_guard lock(m_mutex);
    Statement s(m_db, m_statements, "SELECT 1 FROM messages WHERE id = ?", {messageId});
    return s.step();
}

ImMessagePtr ImStore::message(const QString &messageId)
{
    const auto list = queryMessages("WHERE id = ?", {messageId});
    return list.isEmpty() ? nullptr : list.first();
}

void ImStore::ensureConversation(const QString &chatter, int type)
{
    const std::lock_guard lock(m_mutex);
    if (m_knownChatters.contains(chatter))
        return;
    if (write("INSERT OR IGNORE INTO conversations(chatter, type) VALUES(?, ?)", {chatter, qint64(type)}) == SQLITE_DONE)
        m_knownChatters.insert(chatter);
}

QList<QPair<QString, int>> ImStore::conversations()
{
    const std::lock_guard lock(m_mutex);
    QList<QPair<QString, int>> list;
    Statement s(m_db, m_statements, "SELECT chatter, type FROM conversations ORDER BY chatter", {});
    while (s.step())
        list.append({s.text(0), int(s.integer(1))});
    return list;
}

bool ImStore::hasConversation(const QString &chatter)
{
    const std::lock_guard lock(m_mutex);
    if (m_knownChatters.contains(chatter))
        return true;
    if (conversationType(chatter) < 0)
        return false;
    m_knownChatters.insert(chatter);
    return true;
}

int ImStore::conversationType(const QString &chatter)
{
    const std::lock_guard lock(m_mutex);
    Statement s(m_db, m_statements, "SELECT type FROM conversations WHERE chatter = ?", {chatter});
    return s.step() ? int(s.integer(0)) : -1;
}

QList<ImMessagePtr> ImStore::queryMessages(const char *where, const QList<QVariant> &values, bool detached)
{
    const std::lock_guard lock(m_mutex);
    QList<ImMessagePtr> list;
    const QByteArray sql = QByteArray("SELECT ") + kColumns + " FROM messages " + where;
    Statement s(m_db, m_statements, sql.constData(), values);
    while (s.step()) {
        const QString id = s.text(0);
        if (auto live = detached ? nullptr : m_live.value(id).lock()) {
            list.append(live);
            continue;
        }
        auto m = std::make_shared<ImMessage>();
        m->messageId = id;
        m->conversationChatter = s.text(1);
        const int type = int(s.integer(2));
        m->messageType = type >= 0 && type <= 2 ? ImMessageType(type) : ImMessageType::Chat;
        m->from = s.text(3);
        m->to = s.text(4);
        m->groupSenderName = s.text(5);
        m->timestamp = s.integer(6);
        m->isRead = s.integer(7) != 0;
        m->isEncrypted = s.integer(8) != 0;
        const int delivery = int(s.integer(9));
        m->deliveryState = delivery >= 0 && delivery <= 3 ? ImDeliveryState(delivery) : ImDeliveryState::Failed;
        for (const auto &b : QJsonDocument::fromJson(s.text(10).toUtf8()).array())
            m->bodies.append(ImMessageBody::fromJson(b.toObject()));
        m->ext = QJsonDocument::fromJson(s.text(11).toUtf8()).object().toVariantMap();
        if (!detached)
            remember(m);
        list.append(m);
    }
    return list;
}

namespace {

constexpr const char *kPageBefore = "WHERE rowid IN (SELECT rowid FROM messages WHERE chatter = ? AND ts < ? "
                                    "ORDER BY ts DESC, rowid DESC LIMIT ?) ORDER BY ts, rowid";
// Rows come in (ts, rowid) order: those of the cursor's millisecond stored
// before it come too. A cursor no longer stored ends at its millisecond.
constexpr const char *kPageBeforeMessage =
    "WHERE rowid IN (SELECT rowid FROM messages WHERE chatter = ? AND ts <= ? AND (ts < ? OR rowid < "
    "COALESCE((SELECT rowid FROM messages WHERE id = ?), 0)) ORDER BY ts DESC, rowid DESC LIMIT ?) ORDER BY ts, rowid";

} // namespace

QList<ImMessagePtr> ImStore::messagesBefore(const QString &chatter, int count, qint64 beforeMs)
{
    return queryMessages(kPageBefore, {chatter, beforeMs, qint64(qMax(0, count))});
}

QList<ImMessagePtr> ImStore::messageCopiesBefore(const QString &chatter, int count, qint64 beforeMs,
                                                 const QString &beforeId)
{
    if (beforeId.isEmpty())
        return queryMessages(kPageBefore, {chatter, beforeMs, qint64(qMax(0, count))}, true);
    return queryMessages(kPageBeforeMessage, {chatter, beforeMs, beforeMs, beforeId, qint64(qMax(0, count))}, true);
}

std::optional<QString> ImStore::archiveMark(const QString &room)
{
    const std::lock_guard lock(m_mutex);
    Statement s(m_db, m_statements, "SELECT archive_id FROM archive_marks WHERE room = ?", {room});
    return s.step() ? std::optional(s.text(0)) : std::nullopt;
}

void ImStore::setArchiveMark(const QString &room, const QString &archiveId)
{
    const std::lock_guard lock(m_mutex);
    write("INSERT INTO archive_marks(room, archive_id) VALUES(?, ?) ON CONFLICT(room) DO UPDATE SET "
          "archive_id = excluded.archive_id",
          {room, archiveId});
}

ImMessagePtr ImStore::latest(const QString &chatter)
{
    const auto list = queryMessages("WHERE chatter = ? ORDER BY ts DESC, rowid DESC LIMIT 1", {chatter});
    return list.isEmpty() ? nullptr : list.first();
}

void ImStore::loadUnreadCounts()
{
    if (m_unreadLoaded || !m_db)
        return;
    m_unread.clear();
    m_unreadTotal = 0;
    m_unreadStale.clear();
    Statement s(m_db, m_statements, "SELECT chatter, COUNT(*) FROM messages WHERE is_read = 0 GROUP BY chatter", {});
    while (s.step()) {
        const int count = int(s.integer(1));
        m_unread.insert(s.text(0), count);
        m_unreadTotal += count;
    }
    m_unreadLoaded = true;
}

void ImStore::refreshUnreadCount(const QString &chatter)
{
    if (!m_unreadStale.remove(chatter))
        return;
    Statement s(m_db, m_statements, "SELECT COUNT(*) FROM messages WHERE chatter = ? AND is_read = 0", {chatter});
    setUnread(chatter, s.step() ? int(s.integer(0)) : 0);
}

void ImStore::addUnread(const QString &chatter, int delta)
{
    if (m_unreadLoaded)
        setUnread(chatter, m_unread.value(chatter) + delta);
}

void ImStore::setUnread(const QString &chatter, int count)
{
    if (!m_unreadLoaded)
        return;
    m_unreadTotal += count - m_unread.value(chatter);
    if (count > 0)
        m_unread.insert(chatter, count);
    else
        m_unread.remove(chatter);
}

int ImStore::unreadCount(const QString &chatter)
{
    const std::lock_guard lock(m_mutex);
    loadUnreadCounts();
    refreshUnreadCount(chatter);
    return m_unread.value(chatter);
}

int ImStore::totalUnreadCount()
{
    const std::lock_guard lock(m_mutex);
    loadUnreadCounts();
    for (const auto &chatter : QSet<QString>(m_unreadStale))
        refreshUnreadCount(chatter);
    return m_unreadTotal;
}

bool ImStore::markRead(const QString &chatter, const QString &messageId, bool read)
{
    const std::lock_guard lock(m_mutex);
    if (auto live = m_live.value(messageId).lock())
        live->isRead = read;
    if (write("UPDATE messages SET is_read = ? WHERE chatter = ? AND id = ? AND is_read <> ?",
              {qint64(read), chatter, messageId, qint64(read)})
            != SQLITE_DONE
        || sqlite3_changes(m_db) == 0)
        return false;
    addUnread(chatter, read ? -1 : 1);
    return true;
}

bool ImStore::markAllRead(const QString &chatter, bool read)
{
    // Each its own text: the unread rows are found through their index only
    // when the statement says "is_read = 0" as it stands.
    const char *sql = read ? "UPDATE messages SET is_read = 1 WHERE chatter = ? AND is_read = 0"
                           : "UPDATE messages SET is_read = 0 WHERE chatter = ? AND is_read = 1";
    const std::lock_guard lock(m_mutex);
    // Walks what is alive only: the dead entries go on the way.
    for (auto it = m_live.begin(); it != m_live.end();) {
        if (auto live = it->lock()) {
            if (live->conversationChatter == chatter)
                live->isRead = read;
            ++it;
        } else {
            it = m_live.erase(it);
        }
    }
    if (write(sql, {chatter}) != SQLITE_DONE)
        return false;
    const bool changed = sqlite3_changes(m_db) > 0;
    if (read) {
        m_unreadStale.remove(chatter);
        setUnread(chatter, 0);
    } else if (changed && m_unreadLoaded) {
        m_unreadStale.insert(chatter);
    }
    return changed;
}

bool ImStore::removeMessages(const QString &chatter)
{
    const std::lock_guard lock(m_mutex);
    const bool removed = write("DELETE FROM messages WHERE chatter = ?", {chatter}) == SQLITE_DONE;
    if (removed) {
        m_unreadStale.remove(chatter);
        setUnread(chatter, 0);
    }
    return removed;
}

void ImStore::removeConversation(const QString &chatter, bool deleteMessages)
{
    const std::lock_guard lock(m_mutex);
    if (deleteMessages)
        removeMessages(chatter);
    m_knownChatters.remove(chatter);
    write("DELETE FROM conversations WHERE chatter = ?", {chatter});
}

} // namespace platform
