// The kit's message store on its own, without a server.
#include "platform/kits/im/ImStore.h"
#include "support/FailingFiles.h"
#include "support/LogCapture.h"
#include "support/SqliteExec.h"
#include "support/Wait.h"

#include <QJsonArray>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <utility>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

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

constexpr int kPerTurn = 16;

// A parent's burst of `turns` turns of the event loop, each ending with its
// writes committed; every id is a peer's, anywhere in the index. The number
// of messages stored. One the store could not keep in its turn (the file
// held past the wait the app's thread allows, on a busy machine) is offered
// again in the next turns, as the kit does.
int storeBurst(ImStore &store, int burst, int turns)
{
    int stored = 0;
    QList<ImMessagePtr> again;
    const auto offer = [&](const ImMessagePtr &message) {
        if (store.saveNew(message, 0) == ImSaved::Stored)
            ++stored;
        else
            again.append(message);
    };
    for (int turn = 0; turn < turns || (!again.isEmpty() && turn < 2 * turns); ++turn) {
        for (const auto &message : std::exchange(again, {}))
            offer(message);
        for (int i = 0; turn < turns && i < kPerTurn; ++i) {
            auto message = std::make_shared<ImMessage>(QStringLiteral("parent"),
                                                       ImMessageBody::textBody(QStringLiteral("burst %1").arg(burst)));
            message->messageId = QUuid::createUuid().toString(QUuid::WithoutBraces);
            message->conversationChatter = QStringLiteral("parent");
            message->timestamp = 1000 + burst;
            offer(message);
        }
        QCoreApplication::processEvents();
    }
    return stored;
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
    for (int burst = 0; burst < kBursts; ++burst) {
        ASSERT_EQ(storeBurst(store, burst, kTurns), kTurns * kPerTurn);
        // A pause between bursts, with the application running.
        QEventLoop pause;
        QTimer::singleShot(800, &pause, &QEventLoop::quit);
        pause.exec();
    }
    // A burst adds a few pages a message to the log: its row's, and those
    // of the indexes it lands in, by its key anywhere in them. The log holds
    // one burst, not all eight.
    const qint64 burstBytes = qint64(kTurns) * kPerTurn * 4 * 4096;
    const qint64 logBytes = QFileInfo(path + QStringLiteral("-wal")).size();
    EXPECT_LT(logBytes, 2 * burstBytes) << logBytes << " bytes in the log";
    EXPECT_EQ(store.latest(QStringLiteral("parent"))->bodies.first().text, QStringLiteral("burst %1").arg(kBursts - 1));
}

// After a fold the log begins again from its start, and its new start is
// made durable on the disk: a sync, milliseconds on a phone's storage. The
// fold's own thread begins it while the writes pause; left to the next
// message stored, it held the app's thread, and the screen, up as long.
TEST(ImStoreLogTest, TheLogBeginsAgainOffTheAppsThread)
{
    FailingFiles disk;
    QTemporaryDir folder;
    ImStore store;
    ASSERT_TRUE(store.open(folder.filePath(QStringLiteral("im.sqlite"))));
    const int syncsAtOpen = disk.onHomeThread().syncs;
    constexpr int kBursts = 4;
    for (int burst = 0; burst < kBursts; ++burst) {
        SCOPED_TRACE(burst);
        const int begunElsewhere = disk.onOtherThreads().starts;
        ASSERT_EQ(storeBurst(store, burst, 150), 150 * kPerTurn);
        // The writes pause: the log is folded and begun again.
        ASSERT_SOON(disk.onOtherThreads().starts > begunElsewhere, 10000);
    }
    EXPECT_EQ(disk.onHomeThread().syncs, syncsAtOpen);
    EXPECT_EQ(store.latest(QStringLiteral("parent"))->bodies.first().text, QStringLiteral("burst %1").arg(kBursts - 1));
}

// A fold has a connection of its own to the file, on another thread. A store
// closed while one is under way waits for it to let go of the file: left
// running, it went on writing a file its owner had let go of (one a sign-out
// removes next), through a file layer the process may already have taken away.
TEST(ImStoreLogTest, AStoreClosedMidFoldOutlivesItsFold)
{
    FailingFiles disk;
    QTemporaryDir folder;
    ImStore store;
    ASSERT_TRUE(store.open(folder.filePath(QStringLiteral("im.sqlite"))));
    disk.holdLogStartsElsewhere(std::chrono::milliseconds(500));
    ASSERT_EQ(storeBurst(store, 0, 150), 150 * kPerTurn);
    // The writes pause; the fold folds and begins the log again, held there.
    ASSERT_SOON(disk.heldElsewhere(), 10000);
    EXPECT_GT(disk.openElsewhere(), 0);
    store.close();
    EXPECT_EQ(disk.openElsewhere(), 0) << "the fold still holds the file after the store closed";
    disk.holdLogStartsElsewhere(std::chrono::milliseconds(0));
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

// A store as the version before kept it: no index of the unread messages,
// messages known by their id alone, one with no sender.
void writeEarlierStore(const QString &path)
{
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
INSERT INTO messages VALUES('c', 'parent', 0, NULL, 'me', '', 1002, 0, 0, 2, '[]', NULL);
)SQL", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

// A phone updated from a version that walked the whole conversation to count
// and mark its unread messages: its stored database finds them by an index
// from the first opening on, and counts what it counted before.
TEST(ImStoreUpgradeTest, AnEarlierDatabaseFindsItsUnreadMessagesByIndex)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("im.sqlite"));
    writeEarlierStore(path);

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

// A store that knew messages by their id alone is opened as it was: every
// message reads back, each now known by its conversation and sender too, so
// that a message held is still one and another sender's with its id is new.
TEST(ImStoreUpgradeTest, AStoreKnowingMessagesByIdAloneReadsBackAndKnowsThemBySenderToo)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("im.sqlite"));
    writeEarlierStore(path);
    ImStore store;
    ASSERT_TRUE(store.open(path));
    QStringList ids;
    for (const auto &m : store.messageCopiesBefore(QStringLiteral("parent"), 10, 5000))
        ids.append(m->messageId);
    EXPECT_EQ(ids, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    const auto line = [](const QString &sender, const QString &id) {
        auto m = std::make_shared<ImMessage>(QStringLiteral("parent"), ImMessageBody::textBody(QStringLiteral("again")));
        m->messageId = id;
        m->conversationChatter = QStringLiteral("parent");
        m->from = sender;
        m->timestamp = 2000;
        return m;
    };
    EXPECT_EQ(store.saveNew(line(QStringLiteral("parent"), QStringLiteral("a")), 0), ImSaved::Duplicate);
    EXPECT_EQ(store.saveNew(line(QString(), QStringLiteral("c")), 0), ImSaved::Duplicate);
    const auto other = line(QStringLiteral("me"), QStringLiteral("a"));
    EXPECT_EQ(store.saveNew(other, 0), ImSaved::Stored);
    EXPECT_NE(other->messageId, QStringLiteral("a"));
    store.close();
    ASSERT_TRUE(store.open(path)); // opened a second time, nothing to change
    EXPECT_EQ(store.messageCopiesBefore(QStringLiteral("parent"), 10, 5000).size(), 4);
    EXPECT_EQ(store.unreadCount(QStringLiteral("parent")), 3);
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

namespace {

// What another connection finds in the store's file: the number of rows the
// query counts, or -1 when it cannot read it.
qint64 countIn(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    qint64 count = -1;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, "unix") == SQLITE_OK) {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
            count = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return count;
}

// A parent's line as the kit stores it: a random id, so anywhere in the index.
ImMessagePtr parentLine(const QString &chatter, const QString &text, qint64 at)
{
    auto m = std::make_shared<ImMessage>(chatter, ImMessageBody::textBody(text));
    m->messageId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m->conversationChatter = chatter;
    m->from = chatter;
    m->timestamp = at;
    return m;
}

} // namespace

// One turn's writes are one commit, however large: every row of a commit of
// far more than 128 KiB reads back whole, from the store opened again and
// from another connection. The store's former file layer handed such a
// commit to the file in one write, which failed, and nobody heard of it.
TEST(ImStoreWriteTest, ACommitOfMoreThan128KiBReadsBackWhole)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("im.sqlite"));
    ImStore store;
    ASSERT_TRUE(store.open(path));
    constexpr int kLines = 400;
    const QString filler(600, QLatin1Char('x'));
    QStringList ids;
    for (int i = 0; i < kLines; ++i) {
        const auto m = parentLine(QStringLiteral("parent"), QStringLiteral("%1 %2").arg(i).arg(filler), 1000 + i);
        ids.append(m->messageId);
        (void)store.saveNew(m, 0);
    }
    QCoreApplication::processEvents(); // the turn ends: one commit
    EXPECT_EQ(countIn(path, "SELECT count(*) FROM messages"), kLines);
    EXPECT_EQ(countIn(path, "SELECT sum(length(bodies)) > 400 * 600 FROM messages"), 1);
    store.close();
    ASSERT_TRUE(store.open(path));
    const auto all = store.messageCopiesBefore(QStringLiteral("parent"), kLines + 1, 1000 + kLines);
    ASSERT_EQ(all.size(), kLines);
    for (int i = 0; i < kLines; ++i) {
        EXPECT_EQ(all.at(i)->messageId, ids.at(i));
        EXPECT_EQ(all.at(i)->bodies.first().text, QStringLiteral("%1 %2").arg(i).arg(filler));
    }
    EXPECT_EQ(countIn(path, "SELECT count(*) FROM pragma_integrity_check WHERE integrity_check = 'ok'"), 1);
}

// A commit the disk refuses is rolled back whole, logged, and made again
// with its writes in their order once the disk takes them: the lines and the
// room's archive mark after them reach the file together or not at all.
TEST(ImStoreWriteTest, AFailedCommitIsLoggedAndMadeAgainWhole)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("im.sqlite"));
    FailingFiles disk;
    ImStore store;
    ASSERT_TRUE(store.open(path));
    const auto turn = [&](int first, const char *mark) {
        for (int i = first; i < first + 16; ++i)
            (void)store.saveNew(parentLine(QStringLiteral("family1"), QStringLiteral("line %1").arg(i), 1000 + i), 1);
        store.setArchiveMark(QStringLiteral("family1"), QString::fromLatin1(mark));
        QCoreApplication::processEvents();
    };
    turn(0, "a16");
    ASSERT_EQ(countIn(path, "SELECT count(*) FROM messages"), 16);

    LogCapture log;
    disk.failWrites(true);
    turn(16, "a32");
    EXPECT_GT(disk.failedWrites(), 0);
    EXPECT_FALSE(log.containing(QStringLiteral("commit")).isEmpty()) << qPrintable(log.lines().join('\n'));
    // Nothing of the failed commit is in the file, its mark least of all.
    EXPECT_EQ(countIn(path, "SELECT count(*) FROM messages"), 16);
    EXPECT_EQ(countIn(path, "SELECT count(*) FROM archive_marks WHERE archive_id = 'a16'"), 1);
    // The store still reads what it wrote.
    const auto page = store.messageCopiesBefore(QStringLiteral("family1"), 100, 5000);
    EXPECT_EQ(page.size() == 32 || page.size() == 16, true) << page.size();

    disk.failWrites(false);
    // Made again on the retry's timer; what comes meanwhile waits for it.
    EXPECT_SOON(countIn(path, "SELECT count(*) FROM messages") == 32, 10000);
    turn(32, "a48");
    EXPECT_SOON(countIn(path, "SELECT count(*) FROM messages") == 48, 10000);
    EXPECT_EQ(countIn(path, "SELECT count(*) FROM archive_marks WHERE archive_id = 'a48'"), 1);
    store.close();
    ASSERT_TRUE(store.open(path));
    const auto all = store.messageCopiesBefore(QStringLiteral("family1"), 100, 5000);
    ASSERT_EQ(all.size(), 48);
    for (int i = 0; i < 48; ++i)
        EXPECT_EQ(all.at(i)->bodies.first().text, QStringLiteral("line %1").arg(i));
    EXPECT_EQ(store.archiveMark(QStringLiteral("family1")), std::optional(QStringLiteral("a48")));
}

// Only a message whose key is held already is a duplicate. An insert that
// fails for any other reason (another connection holding the file, a
// constraint that is not the key's) is reported as failed, and the message
// is kept when offered again.
TEST(ImStoreWriteTest, OnlyAHeldKeyMakesADuplicate)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("im.sqlite"));
    ImStore store;
    ASSERT_TRUE(store.open(path));
    const auto held = parentLine(QStringLiteral("parent"), QStringLiteral("held"), 1000);
    ASSERT_EQ(store.saveNew(held, 0), ImSaved::Stored);
    QCoreApplication::processEvents();

    auto again = std::make_shared<ImMessage>(*held);
    EXPECT_EQ(store.saveNew(again, 0), ImSaved::Duplicate);
    QCoreApplication::processEvents();

    // Another connection writes: the app's thread does not wait for it.
    {
        sqlite3 *other = nullptr;
        ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, "unix"), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        const auto waited = parentLine(QStringLiteral("parent"), QStringLiteral("waited"), 1001);
        EXPECT_EQ(store.saveNew(waited, 0), ImSaved::Failed);
        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        EXPECT_EQ(store.saveNew(waited, 0), ImSaved::Stored);
        QCoreApplication::processEvents();
    }

    // A constraint of the disk's own, not the key's.
    ASSERT_TRUE(execIn(path, "CREATE TRIGGER refuse BEFORE INSERT ON messages WHEN NEW.bodies LIKE '%refused%' "
                             "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    const auto refused = parentLine(QStringLiteral("parent"), QStringLiteral("refused"), 1002);
    EXPECT_EQ(store.saveNew(refused, 0), ImSaved::Failed);
    QCoreApplication::processEvents();
    ASSERT_TRUE(execIn(path, "DROP TRIGGER refuse"));
    EXPECT_EQ(store.saveNew(refused, 0), ImSaved::Stored);
    QCoreApplication::processEvents();
    EXPECT_EQ(countIn(path, "SELECT count(*) FROM messages"), 3);
    EXPECT_EQ(store.unreadCount(QStringLiteral("parent")), 3);
}

// While the disk refuses every commit, the writes of later turns wait for the
// retry's timer, which waits longer each time: not a commit tried again on
// every turn that writes. Once the disk takes them, all are in the file.
TEST(ImStoreWriteTest, AFailingDiskIsTriedAgainOnATimerNotEveryTurn)
{
    constexpr int kTurns = 50;
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("im.sqlite"));
    FailingFiles disk;
    ImStore store;
    ASSERT_TRUE(store.open(path));
    LogCapture log;
    disk.failWrites(true);
    for (int i = 0; i < kTurns; ++i) {
        (void)store.saveNew(parentLine(QStringLiteral("parent"), QStringLiteral("line %1").arg(i), 1000 + i), 0);
        QCoreApplication::processEvents();
    }
    const auto tries = log.containing(QStringLiteral("commit")).size();
    EXPECT_GE(tries, 1);
    EXPECT_LE(tries, kTurns / 5) << "commits tried in " << kTurns << " turns";
    disk.failWrites(false);
    EXPECT_SOON(countIn(path, "SELECT count(*) FROM messages") > 0, 10000);
    EXPECT_FALSE(store.commitsFail());
}

// Another process holds the file (the sqlite3 shell, a backup): the app's
// thread never waits for it. It keeps turning, writing on every turn, for as
// long as the file is held; once it is free, every write is in it, in order.
TEST(ImStoreWriteTest, TheAppsThreadNeverWaitsForAFileAnotherProcessHolds)
{
    constexpr int kTurns = 20;
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("im.sqlite"));
    ImStore store;
    ASSERT_TRUE(store.open(path));
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, "unix"), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    int turns = 0;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (turns >= kTurns)
            return;
        ImMessage message(QStringLiteral("parent"), ImMessageBody::textBody(QStringLiteral("line %1").arg(turns)));
        message.messageId = QStringLiteral("m%1").arg(turns);
        message.conversationChatter = QStringLiteral("parent");
        message.timestamp = 1000 + turns;
        store.save(message, 0);
        ++turns;
    });
    tick.start();
    // Waiting a second a write, the turns would take twenty.
    const bool turned = QTest::qWaitFor([&] { return turns >= kTurns; }, 10000);
    const int inFile = countIn(path, "SELECT count(*) FROM messages");
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    ASSERT_TRUE(turned) << turns << " turns while the file was held";
    EXPECT_EQ(inFile, 0);
    EXPECT_SOON(countIn(path, "SELECT count(*) FROM messages") == kTurns, 10000);
    const auto all = store.messageCopiesBefore(QStringLiteral("parent"), 100, 5000);
    ASSERT_EQ(all.size(), kTurns);
    for (int i = 0; i < kTurns; ++i)
        EXPECT_EQ(all.at(i)->bodies.first().text, QStringLiteral("line %1").arg(i));
}

// A message is known by its conversation, its sender and the id its sender
// gave it: two members' lines with one id, a private line and a group line
// with one id, all are kept; a line with the key of one held is not, nor a
// room's line the room gave an id already held.
TEST(ImStoreKeyTest, AMessageIsKnownByItsConversationSenderAndId)
{
    QTemporaryDir folder;
    ImStore store;
    ASSERT_TRUE(store.open(folder.filePath(QStringLiteral("im.sqlite"))));
    const auto line = [](const QString &chatter, const QString &sender, const QString &id, const QString &text) {
        auto m = std::make_shared<ImMessage>(chatter, ImMessageBody::textBody(text));
        m->messageId = id;
        m->conversationChatter = chatter;
        m->from = sender;
        m->timestamp = 1000;
        return m;
    };
    const struct
    {
        const char *name;
        ImMessagePtr message;
        QString roomKey;
        ImSaved saved;
    } cases[] = {
        {"a member's line", line("family1", "bob", "same", "bob's"), "r1", ImSaved::Stored},
        {"another member's line, the same id", line("family1", "carol", "same", "carol's"), "r2", ImSaved::Stored},
        {"a private line, the same id", line("bob", "bob", "same", "private"), {}, ImSaved::Stored},
        {"a member's private line with the id of a parent's group line", line("carol", "carol", "same", "ruse"), {},
         ImSaved::Stored},
        {"the first line again", line("family1", "bob", "same", "bob's"), "r1", ImSaved::Duplicate},
        {"the room's id again, another id of the sender's", line("family1", "bob", "other", "bob's"), "r1",
         ImSaved::Duplicate},
    };
    QSet<QString> ids;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(store.saveNew(c.message, int(c.message->conversationChatter == "family1"), {}, c.roomKey), c.saved);
        if (c.saved == ImSaved::Stored) {
            EXPECT_FALSE(ids.contains(c.message->messageId)) << "each stored message has an id of its own";
            ids.insert(c.message->messageId);
            EXPECT_EQ(store.message(c.message->messageId), c.message);
        }
    }
    QStringList family;
    for (const auto &m : store.messageCopiesBefore(QStringLiteral("family1"), 10, 2000))
        family.append(m->bodies.first().text);
    EXPECT_EQ(family, (QStringList{QStringLiteral("bob's"), QStringLiteral("carol's")}));
    EXPECT_EQ(store.messageWithKey(QStringLiteral("family1"), QStringLiteral("carol"), QStringLiteral("same"))->bodies.first().text,
              QStringLiteral("carol's"));
    EXPECT_EQ(store.latest(QStringLiteral("carol"))->bodies.first().text, QStringLiteral("ruse"));
}
