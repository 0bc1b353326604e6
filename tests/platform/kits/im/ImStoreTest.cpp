// The kit's message store on its own, without a server.
#include "platform/kits/im/ImStore.h"
#include "platform/kits/im/ImStoreFiles.h"

#include <QJsonArray>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <functional>

using namespace platform;

namespace {

constexpr int kStored = 2000;
constexpr int kPage = 20;

// A chat whose pages are opened one after another, as a teacher scrolling
// back or opening it again and again would.
class ImStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(store.open(folder.filePath(QStringLiteral("im.sqlite"))));
        for (int i = 0; i < kStored; ++i) {
            ImMessage message(QStringLiteral("parent"), ImMessageBody::textBody(QStringLiteral("message %1").arg(i)));
            message.messageId = QStringLiteral("m%1").arg(i);
            message.conversationChatter = QStringLiteral("parent");
            message.timestamp = 1000 + i;
            store.save(message, 0);
        }
    }

    // The page of messages before the `index`th, handed out as live objects.
    QList<ImMessagePtr> pageBefore(int index) { return store.messagesBefore(QStringLiteral("parent"), kPage, 1000 + index); }

    QTemporaryDir folder;
    ImStore store;
};

TEST_F(ImStoreTest, OpeningPagesAgainAndAgainLeavesNoTrailOfDeadEntries)
{
    // Held across every page below: it must stay the one object for its id.
    const auto held = store.message(QStringLiteral("m5"));
    ASSERT_TRUE(held);
    const struct { const char *name; bool markRead; } cases[] = {
        {"pages only", false},
        {"each opening marks the chat read", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (int index = kPage; index <= kStored; ++index) {
            const auto page = pageBefore(index);
            ASSERT_EQ(page.size(), kPage);
            if (c.markRead)
                store.markAllRead(QStringLiteral("parent"), true);
        } // the screen closes: nobody holds the page
        // Every one of the 2,000 messages was handed out; the table keeps a
        // bounded few, not one entry for each.
        EXPECT_LT(store.liveTableSize(), kStored / 4);
        EXPECT_EQ(store.message(QStringLiteral("m5")), held);
        EXPECT_EQ(pageBefore(6).constLast(), held);
    }
    // Marking read reaches the live object as well as the row.
    EXPECT_TRUE(held->isRead);
}

// The log of writes is folded into the database as it grows, and begins
// again from its start once a pause lets the fold catch up: it holds about a
// burst's worth, however many bursts the store takes. Unfolded, it kept every
// write made since the store opened (tens of megabytes after a few bursts),
// each written to a stretch of the file the system had to make first.
TEST(ImStoreLogTest, TheLogOfWritesHoldsAboutOneBurst)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("im.sqlite"));
    ImStore store;
    ASSERT_TRUE(store.open(path));
    constexpr int kBursts = 8;
    constexpr int kTurns = 50;
    constexpr int kPerTurn = 16;
    for (int burst = 0; burst < kBursts; ++burst) {
        for (int turn = 0; turn < kTurns; ++turn) {
            for (int i = 0; i < kPerTurn; ++i) {
                ImMessage message(QStringLiteral("parent"), ImMessageBody::textBody(QStringLiteral("burst %1").arg(burst)));
                message.messageId = QUuid::createUuid().toString(QUuid::WithoutBraces); // a peer's: anywhere in the index
                message.conversationChatter = QStringLiteral("parent");
                message.timestamp = 1000 + burst;
                store.save(message, 0);
            }
            QCoreApplication::processEvents(); // the turn ends: its writes are committed
        }
        // A pause between bursts, with the application running.
        QEventLoop pause;
        QTimer::singleShot(800, &pause, &QEventLoop::quit);
        pause.exec();
    }
    // A burst adds more than a page a message to the log.
    const qint64 burstBytes = qint64(kTurns) * kPerTurn * 4096;
    const qint64 logBytes = QFileInfo(path + QStringLiteral("-wal")).size();
    EXPECT_LT(logBytes, 3 * burstBytes) << logBytes << " bytes in the log";
    EXPECT_EQ(store.latest(QStringLiteral("parent"))->bodies.first().text, QStringLiteral("burst %1").arg(kBursts - 1));
}

// The unread counts the store hands out, for one conversation and for all,
// are what the rows hold after every kind of write: a burst arriving, a
// message sent, one read or all of them, a message stored again as unread,
// a conversation emptied or removed.
TEST(ImStoreUnreadTest, TheCountsFollowEveryWrite)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("im.sqlite"));
    ImStore store;
    ASSERT_TRUE(store.open(path));
    const QString parent = QStringLiteral("parent");
    const QString other = QStringLiteral("other");
    int made = 0;
    const auto message = [&](const QString &chatter, bool read) {
        auto m = std::make_shared<ImMessage>(chatter, ImMessageBody::textBody(QStringLiteral("text")));
        m->messageId = QStringLiteral("m%1").arg(made++);
        m->conversationChatter = chatter;
        m->timestamp = 1000 + made;
        m->isRead = read;
        return m;
    };
    const auto burst = [&](const QString &chatter, int count) {
        for (int i = 0; i < count; ++i)
            store.saveNew(message(chatter, false), 0);
    };
    // What the rows say, read by a connection of its own once the turn's writes are committed.
    const auto counted = [&](const char *where, const QString &chatter) {
        QCoreApplication::processEvents();
        sqlite3 *db = nullptr;
        int count = -1;
        if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt *statement = nullptr;
            const QByteArray sql = QByteArray("SELECT COUNT(*) FROM messages WHERE is_read = 0 ") + where;
            const QByteArray name = chatter.toUtf8();
            if (sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr) == SQLITE_OK) {
                if (!chatter.isEmpty())
                    sqlite3_bind_text(statement, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
                if (sqlite3_step(statement) == SQLITE_ROW)
                    count = sqlite3_column_int(statement, 0);
            }
            sqlite3_finalize(statement);
        }
        sqlite3_close(db);
        return count;
    };
    burst(other, 3);
    EXPECT_EQ(store.totalUnreadCount(), 3); // counted from the rows the first time
    const struct
    {
        const char *name;
        std::function<void()> write;
        int parentUnread;
        int total;
    } steps[] = {
        {"a burst arrives", [&] { burst(parent, 40); }, 40, 43},
        {"the same message again", [&] { store.saveNew(store.message(QStringLiteral("m5")), 0); }, 40, 43},
        {"the teacher answers", [&] { store.save(*message(parent, true), 0); }, 40, 43},
        {"one is read", [&] { store.markRead(parent, QStringLiteral("m3"), true); }, 39, 42},
        {"the same one read again", [&] { store.markRead(parent, QStringLiteral("m3"), true); }, 39, 42},
        {"it is stored again as unread", [&] {
             auto m = store.message(QStringLiteral("m3"));
             m->isRead = false;
             store.save(*m, 0);
         }, 40, 43},
        {"all are read", [&] { store.markAllRead(parent, true); }, 0, 3},
        {"all are unread again", [&] { store.markAllRead(parent, false); }, 41, 44},
        {"a burst, then all read", [&] { burst(parent, 5); store.markAllRead(parent, true); }, 0, 3},
        {"another burst", [&] { burst(parent, 7); }, 7, 10},
        {"the conversation is emptied", [&] { store.removeMessages(parent); }, 0, 3},
        {"a burst, then the conversation goes with its messages", [&] {
             burst(parent, 4);
             store.removeConversation(parent, true);
         }, 0, 3},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        step.write();
        EXPECT_EQ(store.unreadCount(parent), step.parentUnread);
        EXPECT_EQ(store.unreadCount(other), 3);
        EXPECT_EQ(store.totalUnreadCount(), step.total);
        EXPECT_EQ(counted("AND chatter = ?", parent), step.parentUnread);
        EXPECT_EQ(counted("", QString()), step.total);
    }
    // Opened again, it counts the rows afresh and finds the same.
    store.close();
    ASSERT_TRUE(store.open(path));
    EXPECT_EQ(store.totalUnreadCount(), 3);
    EXPECT_EQ(store.unreadCount(other), 3);
}

// How SQLite means to run `sql` on the database at `path`, step by step.
QString planOf(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    QString plan;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db, (QByteArray("EXPLAIN QUERY PLAN ") + sql).constData(), -1, &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW)
                plan += QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 3))) + QLatin1Char('\n');
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return plan;
}

// A phone updated from a version that walked the whole conversation to count
// and mark its unread messages: its stored database finds them by an index
// from the first opening on, and counts what it counted before.
TEST(ImStoreUpgradeTest, AnEarlierDatabaseFindsItsUnreadMessagesByIndex)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("im.sqlite"));
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, R"SQL(
CREATE TABLE conversations(chatter TEXT PRIMARY KEY, type INTEGER NOT NULL);
CREATE TABLE messages(id TEXT PRIMARY KEY, chatter TEXT NOT NULL, msg_type INTEGER NOT NULL,
    sender TEXT, receiver TEXT, group_sender TEXT, ts INTEGER NOT NULL, is_read INTEGER NOT NULL,
    encrypted INTEGER NOT NULL, delivery INTEGER NOT NULL, bodies TEXT NOT NULL, ext TEXT);
CREATE INDEX messages_by_chatter ON messages(chatter, ts);
CREATE TABLE archive_marks(room TEXT PRIMARY KEY, archive_id TEXT NOT NULL);
INSERT INTO conversations VALUES('parent', 0);
INSERT INTO messages VALUES('a', 'parent', 0, 'parent', 'me', '', 1000, 0, 0, 2, '[]', NULL);
INSERT INTO messages VALUES('b', 'parent', 0, 'parent', 'me', '', 1001, 1, 0, 2, '[]', NULL);
INSERT INTO messages VALUES('c', 'parent', 0, 'parent', 'me', '', 1002, 0, 0, 2, '[]', NULL);
)SQL", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);

    ImStore store;
    ASSERT_TRUE(store.open(path));
    EXPECT_EQ(store.unreadCount(QStringLiteral("parent")), 2);
    EXPECT_EQ(store.totalUnreadCount(), 2);
    store.close();
    for (const char *sql : {"SELECT COUNT(*) FROM messages WHERE chatter = 'parent' AND is_read = 0",
                            "UPDATE messages SET is_read = 1 WHERE chatter = 'parent' AND is_read = 0"}) {
        SCOPED_TRACE(sql);
        EXPECT_TRUE(planOf(path, sql).contains(QLatin1String("is_read=?"))) << qPrintable(planOf(path, sql));
    }
    ASSERT_TRUE(store.open(path));
    EXPECT_TRUE(store.markAllRead(QStringLiteral("parent"), true));
    EXPECT_EQ(store.unreadCount(QStringLiteral("parent")), 0);
}

// A text is stored as the very bytes QJsonDocument writes for it, whatever it
// holds, and reads back as it was.
TEST(ImStoreBodiesTest, ATextIsStoredAsJsonWritesItAndReadsBack)
{
    const QString texts[] = {
        QString(),
        QStringLiteral("plain"),
        QStringLiteral("明天上午九点在操场集合，记得带水壶和帽子。"),
        QStringLiteral("quote \" backslash \\ slash / apostrophe '"),
        QStringLiteral("tab\tnew line\ncarriage\rbackspace\bform\f"),
        QString::fromUtf16(u"\u0001\u001f\u007f\u0080\u2028\u2029\uffff"),
        QString::fromUtf16(u"emoji \U0001F600 and <xml> & more"),
        QStringLiteral("half a pair: ") + QChar(0xD800) + QStringLiteral(" and ") + QChar(0xDC00),
    };
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("im.sqlite"));
    ImStore store;
    ASSERT_TRUE(store.open(path));
    QList<QPair<QString, ImMessageBody>> saved;
    for (const auto &text : texts) {
        ImMessage message(QStringLiteral("parent"), ImMessageBody::textBody(text));
        message.messageId = QStringLiteral("m%1").arg(saved.size());
        message.timestamp = 1000 + saved.size();
        store.save(message, 0);
        saved.append({message.messageId, message.bodies.first()});
    }
    store.close();

    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    for (const auto &[id, body] : saved) {
        SCOPED_TRACE(body.text.toStdString());
        sqlite3_stmt *statement = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT bodies FROM messages WHERE id = ?", -1, &statement, nullptr),
                  SQLITE_OK);
        const QByteArray key = id.toUtf8();
        sqlite3_bind_text(statement, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
        const QByteArray stored(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)),
                                sqlite3_column_bytes(statement, 0));
        sqlite3_finalize(statement);
        EXPECT_EQ(stored, QJsonDocument(QJsonArray{body.toStored()}).toJson(QJsonDocument::Compact));
    }
    sqlite3_close(db);

    ASSERT_TRUE(store.open(path));
    for (const auto &[id, body] : saved) {
        const auto message = store.message(id);
        ASSERT_TRUE(message);
        ASSERT_EQ(message->bodies.size(), 1);
        EXPECT_EQ(message->bodies.first().type, ImBodyType::Text);
        EXPECT_EQ(message->bodies.first().text, body.text);
    }
}

} // namespace

// The store's file layer holds a commit's pages until its last one: by the
// time a commit returns, another connection (the one that folds the log, on
// its thread) reads all of it from the file, whatever the size of the
// commit, one that spilled pages before its end or one rolled back between.
TEST(ImStoreFilesTest, EveryCommitIsInTheFileForAnotherConnectionWhenItReturns)
{
    QTemporaryDir folder;
    const QByteArray path = folder.filePath(QStringLiteral("layer.sqlite")).toUtf8();
    const char *layer = imStoreFileLayer();
    ASSERT_NE(layer, nullptr);
    sqlite3 *writer = nullptr;
    sqlite3 *reader = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.constData(), &writer, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, layer), SQLITE_OK);
    // A page cache of a few pages makes a long transaction spill pages to
    // the log, and read them back, before it commits.
    ASSERT_EQ(sqlite3_exec(writer,
                           "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA cache_size = 5;"
                           "CREATE TABLE t(id TEXT PRIMARY KEY, v BLOB NOT NULL)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_open_v2(path.constData(), &reader, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    const auto scalar = [](sqlite3 *db, const char *sql) {
        sqlite3_stmt *statement = nullptr;
        qint64 value = -1;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
            value = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
        return value;
    };

    struct Case
    {
        int rows;
        bool commit;
        bool foldAfter; // the reader folds the log, as the store's fold does
    };
    const Case cases[] = {{1, true, false}, {400, true, false}, {50, false, false},
                          {30, true, true}, {250, true, false}, {1, true, false}};
    qint64 expected = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows, " << (c.commit ? "committed" : "rolled back"));
        ASSERT_EQ(sqlite3_exec(writer, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_stmt *insert = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(writer, "INSERT INTO t VALUES(?, randomblob(700))", -1, &insert, nullptr), SQLITE_OK);
        for (int i = 0; i < c.rows; ++i) {
            const QByteArray id = QUuid::createUuid().toByteArray();
            sqlite3_bind_text(insert, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
            ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        EXPECT_EQ(scalar(writer, "SELECT count(*) FROM t"), expected + c.rows);
        ASSERT_EQ(sqlite3_exec(writer, c.commit ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
        if (c.commit)
            expected += c.rows;
        EXPECT_EQ(scalar(reader, "SELECT count(*) FROM t"), expected);
        EXPECT_EQ(scalar(reader, "SELECT sum(length(v)) FROM t"), expected == 0 ? -1 : expected * 700);
        if (c.foldAfter) {
            EXPECT_EQ(sqlite3_wal_checkpoint_v2(reader, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr),
                      SQLITE_OK);
        }
    }
    sqlite3_close(reader);
    sqlite3_close(writer);

    // Opened again through SQLite's own layer: whole and all there.
    ASSERT_EQ(sqlite3_open_v2(path.constData(), &reader, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt *check = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(reader, "PRAGMA integrity_check", -1, &check, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char *>(sqlite3_column_text(check, 0)), "ok");
    sqlite3_finalize(check);
    EXPECT_EQ(scalar(reader, "SELECT count(*) FROM t"), expected);
    sqlite3_close(reader);
}
