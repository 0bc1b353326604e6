// The object store against hand-written sqlite statements on the same schema:
// 10,000 records inserted in one transaction, then 10,000 queries by key.
//
// Both sides follow the store's threading rule: every statement on a file
// runs on that file's serial queue while the caller waits. The hand-written
// side therefore runs its whole batch as one queued task and each key query
// as one queued task, exactly like the store; its figure on the calling
// thread is printed as well, to show what the queue hand-off itself costs.
// The whole program runs on one CPU, so that both sides meet the same core.

#include "BenchFigures.h"

#include "platform/foundation/Sandbox.h"
#include "platform/foundation/SerialQueue.h"
#include "store/HSDatabase.h"
#include "store/HSTable.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

// The record both sides write and read. The store gets it through HSTable and the properties
// declared here, while HandWritten spells the same six fields out in its SQL and its bind and
// column calls. A field added, renamed or retyped here has to be changed there too, or the two
// sides no longer do equal work. The `rowid` that byKey fills is inherited from HSTable.
struct BenchBuddy : HSTable<BenchBuddy>
{
    Q_GADGET
    Q_PROPERTY(QString nick MEMBER nick)
    Q_PROPERTY(QString picturePath MEMBER picturePath)
    Q_PROPERTY(qint64 roleId MEMBER roleId)
    Q_PROPERTY(QString userId MEMBER userId)
    Q_PROPERTY(QString userName MEMBER userName)
    Q_PROPERTY(QString chatUserName MEMBER chatUserName)
public:
    QString nick;
    QString picturePath;
    qint64 roleId = 0;
    QString userId;
    QString userName;
    QString chatUserName;

    // Names the property that is the key. It matches `primary key (userName)` in the hand-written
    // table, and main looks records up by this same value on both sides.
    static QString hs_primaryKey() { return QStringLiteral("userName"); }
};

namespace {

constexpr int kRecords = 10'000;
constexpr int kRounds = 7; // best of, to keep scheduler noise out

// Wall time of one call of `work`, in fractional milliseconds. The steady clock never jumps back,
// so a change of system time during a round cannot distort a figure.
double millisecondsOf(const std::function<void()> &work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// `index` counts from 1, as sqlite numbers parameters. SQLITE_TRANSIENT makes sqlite take its own
// copy, which is needed because `utf8` is gone when this returns, before the statement is stepped.
void bindText(sqlite3_stmt *statement, int index, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

// `index` counts from 0 here, unlike in bindText. The text belongs to the statement and lasts only
// until its next step or reset, so it is decoded into a QString of its own at once.
QString columnText(sqlite3_stmt *statement, int index)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, index)),
                             sqlite3_column_bytes(statement, index));
}

// What a developer would write by hand for this one table.
class HandWritten
{
public:
    // Order matters: the table must exist before the two statements are prepared, since sqlite
    // resolves table and column names while preparing. The connection is opened with NOMUTEX, so
    // sqlite does not lock it, and two threads must not use it at once; main keeps to that by
    // touching this object only inside tasks of one serial queue.
    explicit HandWritten(const QString &path)
    {
        sqlite3_open_v2(path.toUtf8().constData(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        exec("pragma journal_mode=delete");
        exec("pragma synchronous=full");
        exec("create table if not exists BenchBuddy (nick text, picturePath text, roleId integer, "
             "userId text, userName text, chatUserName text, primary key (userName))");
        sqlite3_prepare_v2(m_db,
                           "insert or replace into BenchBuddy(nick, picturePath, roleId, userId, "
                           "userName, chatUserName) values (?,?,?,?,?,?)",
                           -1, &m_insert, nullptr);
        sqlite3_prepare_v2(m_db,
                           "select rowid, nick, picturePath, roleId, userId, userName, chatUserName "
                           "from BenchBuddy where userName = ?",
                           -1, &m_select, nullptr);
    }
    // Statements go first: sqlite3_close refuses to close a connection that still has unfinalized
    // statements.
    ~HandWritten()
    {
        sqlite3_finalize(m_insert);
        sqlite3_finalize(m_select);
        sqlite3_close(m_db);
    }

    void exec(const char *sql) { sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr); }

    // One transaction around the whole batch, so the journal is synced to disk for the batch and
    // not for each record. A record that fails rolls all of them back and returns false.
    bool insertAll(const QList<BenchBuddy> &buddies)
    {
        exec("begin exclusive transaction");
        for (const auto &b : buddies) {
            bindText(m_insert, 1, b.nick);
            bindText(m_insert, 2, b.picturePath);
            sqlite3_bind_int64(m_insert, 3, b.roleId);
            bindText(m_insert, 4, b.userId);
            bindText(m_insert, 5, b.userName);
            bindText(m_insert, 6, b.chatUserName);
            const int rc = sqlite3_step(m_insert);
            // Reset before the result is looked at, so that the statement is ready for the next
            // record and no longer active when a rollback runs. The old bindings survive a reset,
            // but each pass binds all six again.
            sqlite3_reset(m_insert);
            if (rc != SQLITE_DONE) {
                exec("rollback transaction");
                return false;
            }
        }
        exec("commit transaction");
        return true;
    }

    // Empty when no row has the key. A single step is enough, as the primary key allows one match
    // at most.
    std::optional<BenchBuddy> byKey(const QString &userName)
    {
        bindText(m_select, 1, userName);
        std::optional<BenchBuddy> found;
        if (sqlite3_step(m_select) == SQLITE_ROW) {
            BenchBuddy b;
            b.rowid = sqlite3_column_int64(m_select, 0);
            b.nick = columnText(m_select, 1);
            b.picturePath = columnText(m_select, 2);
            b.roleId = sqlite3_column_int64(m_select, 3);
            b.userId = columnText(m_select, 4);
            b.userName = columnText(m_select, 5);
            b.chatUserName = columnText(m_select, 6);
            found = b;
        }
        // Ends the read and its lock on the file, and lets the next call bind again: sqlite
        // rejects a bind on a statement that has been stepped to a row and not reset.
        sqlite3_reset(m_select);
        return found;
    }

private:
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_insert = nullptr;
    sqlite3_stmt *m_select = nullptr;
};

// Best times in milliseconds, one instance for each side. They start far above any real time so
// that the first round's std::min replaces them.
struct Figures
{
    double insert = 1e300;
    double query = 1e300;
    // Filled for the hand-written side only, with the clock running inside the queue's task, so
    // that the hand-off is left out.
    double queryOnCaller = 1e300;
};

} // namespace

int main(int argc, char **argv)
{
    // Comes before any queue is made: on Linux a new thread inherits the CPU affinity of the
    // thread that creates it.
    bench::keepOnOneCpu();
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    platform::Sandbox::setRoot(home.path());

    QList<BenchBuddy> buddies;
    QStringList keys;
    for (int i = 0; i < kRecords; ++i) {
        BenchBuddy b;
        b.nick = QStringLiteral("老师 %1").arg(i);
        b.picturePath = QStringLiteral("upload/head/%1.jpg").arg(i * 7919);
        b.roleId = 1 + i % 3;
        b.userId = QString::number(100'000 + i);
        // Padded to four digits, so record 42 gets 13800130042. Each i gives a different key; a
        // repeated one would make `insert or replace` drop the earlier row.
        b.userName = QStringLiteral("1380013%1").arg(i, 4, 10, QLatin1Char('0'));
        b.chatUserName = QStringLiteral("chat_%1").arg(i);
        buddies.append(b);
        keys.append(b.userName);
    }

    Figures store, hand;
    std::size_t found = 0;
    for (int round = 0; round < kRounds; ++round) {
        // Each side on a fresh file of its own every round.
        HSDatabase::stopService();
        // The file name carries the round, and the count must be 0, so each insert is timed into
        // an empty table. Exit code 2 sets this failure apart from 1, which means a limit was
        // exceeded.
        if (!HSDatabase::useDatabase(QStringLiteral("store-%1.db").arg(round))
            || BenchBuddy::allRecordCount() != 0) {
            std::fprintf(stderr, "cannot open the store\n");
            return 2;
        }
        platform::SerialQueue queue(QStringLiteral("hand-written"));
        std::unique_ptr<HandWritten> db;
        const QString path = home.filePath(QStringLiteral("hand-%1.db").arg(round));
        (void)queue.sync([&] { db = std::make_unique<HandWritten>(path); });

        store.insert = std::min(store.insert, millisecondsOf([&] {
            if (!BenchBuddy::saveRecordsWithArray(buddies))
                std::fprintf(stderr, "store insert failed\n");
        }));
        hand.insert = std::min(hand.insert, millisecondsOf([&] {
            (void)queue.sync([&] {
                if (!db->insertAll(buddies))
                    std::fprintf(stderr, "hand-written insert failed\n");
            });
        }));

        // The two sides take turns in slices, so a busy machine slows both alike.
        double storeQuery = 0, handQuery = 0, handOnCaller = 0;
        constexpr int kSlice = 500;
        // 10,000 keys in steps of 500 make 20 slices. Each slice is looked up three times, by the
        // store, by hand through the queue, and by hand within one task, and the times add up to
        // the round's totals.
        for (int from = 0; from < kRecords; from += kSlice) {
            const auto slice = keys.mid(from, kSlice);
            storeQuery += millisecondsOf([&] {
                for (const auto &key : slice)
                    found += BenchBuddy::queryRecordWithPrimaryKey(key).has_value();
            });
            handQuery += millisecondsOf([&] {
                // One sync for each key, so this side pays a hand-off per query. `found` is
                // changed on the queue's thread without a lock, which works because the caller
                // waits in sync meanwhile.
                for (const auto &key : slice)
                    (void)queue.sync([&] { found += db->byKey(key).has_value(); });
            });
            (void)queue.sync([&] {
                handOnCaller += millisecondsOf([&] {
                    for (const auto &key : slice)
                        found += db->byKey(key).has_value();
                });
            });
        }
        // Each figure keeps its own best round, so a ratio may compare times from different
        // rounds.
        store.query = std::min(store.query, storeQuery);
        hand.query = std::min(hand.query, handQuery);
        hand.queryOnCaller = std::min(hand.queryOnCaller, handOnCaller);
        (void)queue.sync([&] { db.reset(); });
    }
    HSDatabase::stopService();

    const double insertRatio = store.insert / hand.insert;
    const double queryRatio = store.query / hand.query;
    std::printf("%d records, best of %d rounds (found %zu of %d lookups)\n", kRecords, kRounds,
                found, kRecords * kRounds * 3);
    std::printf("insert in one transaction: store %8.2f ms   hand-written %8.2f ms   ratio %.2f (limit 1.50)\n",
                store.insert, hand.insert, insertRatio);
    std::printf("queries by key:            store %8.2f ms   hand-written %8.2f ms   ratio %.2f (limit 2.00)\n",
                store.query, hand.query, queryRatio);
    // Milliseconds times 1000, divided by the 10,000 queries, give microseconds a query: totals of
    // 150 ms and 50 ms would print 10.00 us.
    std::printf("  hand-written key queries on the queue's own thread, no hand-off: %.2f ms "
                "(the hand-off costs %.2f us a query)\n",
                hand.queryOnCaller, (hand.query - hand.queryOnCaller) * 1000.0 / kRecords);
    std::printf("BENCH store.insert figure=%.2f baseline=%.2f unit=ms limit=1.5\n", store.insert, hand.insert);
    std::printf("BENCH store.query figure=%.2f baseline=%.2f unit=ms limit=2.0\n", store.query, hand.query);
    // Limits are inclusive: 30 ms against 20 ms is 1.50 and passes. The same two limits are
    // written out in the printed texts above, so change them together.
    const bool within = insertRatio <= 1.5 && queryRatio <= 2.0;
    std::printf("%s\n", within ? "within limits" : "OUTSIDE LIMITS");
    return within ? 0 : 1;
}

#include "BenchStore.moc"
