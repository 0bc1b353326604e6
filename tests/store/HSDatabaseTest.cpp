// The registry of database files, their queues, and what survives a sign-in
// of another user or a killed process.

#include "StoreRecords.h"
#include "StoreTestSupport.h"

#include "store/HSConnection.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <future>
#include <thread>

namespace {

// Checks how database files are opened, picked as the default, closed and shared between threads,
// users and processes. Control runs through a default that lasts across calls: useDatabase picks
// the file, record calls such as saveToDB then land in it, and stopService closes what is open so
// that the next lookup starts afresh. Work reaches a database as a lambda given to run or
// runInTransaction, which hand it a HSConnection and return an optional error, so an empty result
// means success. The kill test starts this same executable again as a child and points it at its
// own folder.
class HSDatabaseTest : public StoreTest
{
};

TEST_F(HSDatabaseTest, DefaultAndUserFiles)
{
    // With no name given and no default chosen yet, the lookup opens the fallback file, creates it
    // on disk and remembers it for the next call without a name.
    const auto fallback = HSDatabase::dataBaseWithName();
    ASSERT_TRUE(fallback);
    EXPECT_TRUE(QFileInfo(storeFile("hs_datalayer_default.db")).isFile());
    EXPECT_EQ(fallback->hs_databaseName(), QStringLiteral("hs_datalayer_default.db"));
    EXPECT_EQ(fallback->hs_databaseFilePath(), storeFile("hs_datalayer_default.db"));
    EXPECT_EQ(HSDatabase::dataBaseWithName(), fallback) << "it became the default";

    const QString user = HSDatabase::userDatabaseName(12);
    EXPECT_EQ(user, QStringLiteral("user-12-data.db"));
    ASSERT_TRUE(HSDatabase::useDatabase(user));
    const auto signedIn = HSDatabase::dataBaseWithName();
    ASSERT_TRUE(signedIn);
    EXPECT_EQ(signedIn->hs_databaseFilePath(), storeFile(user));
    EXPECT_EQ(HSDatabase::dataBaseWithName(user), signedIn) << "one connection per file";

    HSDatabase::removeDatabaseWithName(user);
    const auto afterRemove = HSDatabase::dataBaseWithName();
    EXPECT_EQ(afterRemove->hs_databaseName(), QStringLiteral("hs_datalayer_default.db"));
    // EXPECT_FALSE asks for success here, because run returns an error or nothing. The pointer
    // taken before the removal can still run tasks; the removal took away its place as the
    // default.
    EXPECT_FALSE(signedIn->run([](HSConnection &) {})) << "a removed database stays open";

    ASSERT_TRUE(HSDatabase::useDatabase(HSDatabase::userDatabaseName(13)));
    const auto closing = HSDatabase::dataBaseWithName();
    // Closing takes the object out of the registry as well. A lookup without a name falls back to
    // the earlier default, and a lookup by name builds a new object instead of returning this one.
    closing->closeDatabase();
    EXPECT_EQ(HSDatabase::dataBaseWithName(), afterRemove) << "closing dropped it as the default";
    EXPECT_NE(HSDatabase::dataBaseWithName(HSDatabase::userDatabaseName(13)), closing);
    EXPECT_FALSE(closing->run([](HSConnection &) {})) << "a closed database opens again for a task";

    EXPECT_TRUE(HSDatabase::stopService());
    EXPECT_TRUE(HSDatabase::stopService()) << "with nothing open";
    const auto reopened = HSDatabase::dataBaseWithName();
    ASSERT_TRUE(reopened);
    // stopService emptied the registry, so the same file name now leads to another object than the
    // one held since before the stop.
    EXPECT_NE(reopened, afterRemove);
    EXPECT_EQ(reopened->hs_databaseName(), QStringLiteral("hs_datalayer_default.db"));
    EXPECT_FALSE(afterRemove->run([](HSConnection &) {})) << "a held database reopens its file";
}

TEST_F(HSDatabaseTest, NoFolderNoDatabase)
{
    // A plain file is put where the store folder belongs, so the folder cannot be made. Its parent
    // has to exist first, or opening the plain file would fail too.
    QDir().mkpath(m_home.path() + "/Documents");
    QFile plain(storeFolder());
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    EXPECT_FALSE(HSDatabase::dataBaseWithName());
    EXPECT_FALSE(HSDatabase::useDatabase(HSDatabase::userDatabaseName(1)));
    StoreGroup group;
    group.groupId = QStringLiteral("g");
    // Without a database the record calls do not throw: a save gives false and a query an empty
    // list.
    EXPECT_FALSE(group.saveToDB());
    EXPECT_TRUE(StoreGroup::queryAllRecords().isEmpty());
}

TEST_F(HSDatabaseTest, NamesThatLeaveTheFolderAreRefused)
{
    EXPECT_FALSE(HSDatabase::dataBaseWithName("../outside.db"));
    EXPECT_FALSE(HSDatabase::dataBaseWithName("a/b.db"));
    // The store folder lies inside Documents, so this is where "../outside.db" would have ended
    // up. The refused name must leave nothing on the disk.
    EXPECT_FALSE(QFileInfo::exists(m_home.path() + "/Documents/outside.db"));
}

// A task that starts another task on its own database would wait for itself
// for ever: it is refused at once, operations report failure.
TEST_F(HSDatabaseTest, NestedTaskRefusedNotDeadlocked)
{
    const auto database = StoreGroup::hs_getDatabase();
    ASSERT_TRUE(database);
    StoreGroup group;
    group.groupId = QStringLiteral("nested");

    // The promise reports the end of a detached thread. If the nested call blocked, wait_for would
    // give up after 20 seconds and fail the test, while a join would hang along with it.
    std::promise<void> finished;
    auto done = finished.get_future();
    std::optional<platform::Error> inner;
    // Both starting values differ from the expected false and 0, so the checks below cannot pass
    // unless the calls really ran.
    bool saved = true;
    qint64 counted = -1;
    std::thread([&, database] {
        (void)database->run([&](HSConnection &) {
            inner = database->run([](HSConnection &) {});
            saved = group.saveToDB();
            counted = StoreGroup::allRecordCount();
        });
        finished.set_value();
    }).detach();
    ASSERT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "deadlocked";
    ASSERT_TRUE(inner.has_value());
    // The nested run hands back its error code. The record calls have no error to return and turn
    // the same refusal into false and 0.
    EXPECT_EQ(inner->code, HSDatabase::kErrorNestedTask);
    EXPECT_FALSE(saved);
    EXPECT_EQ(counted, 0);
    EXPECT_TRUE(group.saveToDB()) << "the database works on afterwards";
}

TEST_F(HSDatabaseTest, Transactions)
{
    const auto database = HSDatabase::dataBaseWithName();
    ASSERT_TRUE(database);
    (void)StoreGroup::allRecordCount(); // makes the table
    // The flag set by the task decides how the transaction ends: true rolls back, false commits.
    // It also goes into the key, so the rolled back row is "t1" and the committed one "t0".
    const auto write = [&](bool rollback) {
        return database->runInTransaction([&](HSConnection &connection, bool &flag) {
            EXPECT_TRUE(connection.execute("insert into StoreGroup(groupId, isBlock) values (?, 1)",
                                           {QStringLiteral("t%1").arg(rollback)}));
            flag = rollback;
        });
    };
    const auto rolledBack = write(true);
    ASSERT_TRUE(rolledBack.has_value());
    // A requested rollback comes back as an error of its own although the insert succeeded, so a
    // caller can tell it from a commit, which returns nothing.
    EXPECT_EQ(rolledBack->code, HSDatabase::kErrorRolledBack);
    EXPECT_EQ(StoreGroup::allRecordCount(), 0);
    EXPECT_FALSE(write(false));
    EXPECT_EQ(StoreGroup::allRecordCount(), 1);

    QStringList rows;
    EXPECT_TRUE(database->run([&](HSConnection &connection) {
        // One call runs both statements and passes their rows to the same callback. The SQL null
        // arrives as a text that joins as empty, which gives "x,".
        EXPECT_TRUE(connection.executeScript("select groupId, isBlock from StoreGroup; select 'x', null",
                                             [&](const QStringList &, const QStringList &values) {
                                                 rows.append(values.join(','));
                                             }));
    }) == std::nullopt);
    EXPECT_EQ(rows, (QStringList{"t0,1", "x,"}));
}

TEST_F(HSDatabaseTest, CallersOnManyThreadsAreSerialised)
{
    constexpr int kThreads = 4;
    constexpr int kEach = 50;
    std::vector<std::thread> threads;
    std::atomic<int> failures = 0;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value because the loop changes t while threads are
        // already running. The shared failure counter is atomic for the same reason.
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < kEach; ++i) {
                StoreGroup group;
                group.groupId = QStringLiteral("%1-%2").arg(t).arg(i);
                if (!group.saveToDB() || !group.isExistInDB())
                    ++failures;
            }
        });
    }
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
    // Keys run from "0-0" to "3-49" and do not collide, so 4 threads with 50 saves must leave 200
    // rows. A smaller count would mean a lost write.
    EXPECT_EQ(StoreGroup::allRecordCount(), kThreads * kEach);
}

// Sign-out closes the files; the next user's file gets the tables it lacks,
// and neither user's rows reach the other's file.
TEST_F(HSDatabaseTest, SecondUserSignsInDuringTheSameRun)
{
    const auto signIn = [](qint64 user) {
        return HSDatabase::useDatabase(HSDatabase::userDatabaseName(user));
    };
    const auto group = [](const QString &id) {
        StoreGroup g;
        g.groupId = id;
        return g;
    };
    ASSERT_TRUE(signIn(1));
    ASSERT_TRUE(group("first user's").saveToDB());

    HSDatabase::stopService();
    ASSERT_TRUE(signIn(2));
    EXPECT_TRUE(group("second user's").saveToDB());
    EXPECT_EQ(StoreGroup::queryAllRecords().value(0).groupId, QStringLiteral("second user's"));
    EXPECT_EQ(StoreGroup::allRecordCount(), 1);

    // A third user without a sign-out in between.
    ASSERT_TRUE(signIn(3));
    // No stopService came in between, so what is known about the tables in the second user's file
    // must not carry over to this one.
    EXPECT_TRUE(StoreGroup::saveRecordsWithArray({group("third user's")}));

    // The second user's file disappears while signed out; signing in again
    // makes it afresh, tables included.
    HSDatabase::stopService();
    // The files must be closed before this. An open connection would block the removal on Windows,
    // and elsewhere go on writing to the deleted file.
    ASSERT_TRUE(QFile::remove(storeFile(HSDatabase::userDatabaseName(2))));
    ASSERT_TRUE(signIn(2));
    EXPECT_TRUE(group("again").saveToDB());

    HSDatabase::stopService();
    ASSERT_TRUE(signIn(1));
    const auto firsts = StoreGroup::queryAllRecords();
    ASSERT_EQ(firsts.size(), 1);
    EXPECT_EQ(firsts.at(0).groupId, QStringLiteral("first user's"));
}

// Carries the parent's home folder to the child. In an ordinary test run it is unset and the child
// test skips itself.
constexpr auto kCrashHomeVariable = "ORBIT_STORE_CRASH_HOME";
// Both processes rely on this number: the child saves that many records per list, and the parent
// divides the rows it finds by it. A half-written batch would leave a remainder.
constexpr int kCrashBatch = 2000;

// Runs only as the child of KilledMidBatchLeavesAConsistentFile: writes
// batches of records until it is killed, reporting each commit.
TEST(StoreCrashChild, WriteBatchesUntilKilled)
{
    const QString home = qEnvironmentVariable(kCrashHomeVariable);
    if (home.isEmpty())
        GTEST_SKIP() << "runs only as the child of the kill test";
    // The root has to be set before the database is chosen, or the child would not write to the
    // folder the parent watches.
    platform::Sandbox::setRoot(home);
    ASSERT_TRUE(HSDatabase::useDatabase(HSDatabase::userDatabaseName(7)));
    // With 200 characters in nick and 200 bytes in photo, a batch carries at least 800,000 bytes,
    // which stretches the write that the parent wants to interrupt.
    const QString filler(200, QLatin1Char('x'));
    for (int batch = 0; batch < 100'000; ++batch) {
        QList<StoreContact> contacts;
        contacts.reserve(kCrashBatch);
        for (int i = 0; i < kCrashBatch; ++i) {
            StoreContact c;
            // Batch and index together keep the key unique. A repeated key would replace a row,
            // and the parent's row count would no longer follow the number of batches.
            c.userName = QStringLiteral("b%1-%2").arg(batch).arg(i);
            c.nick = filler;
            c.photo = filler.toUtf8();
            contacts.append(c);
        }
        ASSERT_TRUE(StoreContact::saveRecordsWithArray(contacts));
        std::printf("committed %d\n", batch + 1);
        // Output to a pipe is buffered, so without the flush the parent would learn of commits
        // much later. Printing after the save means that a reported number stands for finished
        // batches.
        std::fflush(stdout);
    }
}

TEST_F(HSDatabaseTest, KilledMidBatchLeavesAConsistentFile)
{
    QProcess child;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kCrashHomeVariable, m_home.path());
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=StoreCrashChild.*")});
    ASSERT_TRUE(child.waitForStarted());

    int committed = 0;
    // SQLite keeps a rollback journal under this name while a write transaction is under way, so
    // its presence is the sign that a batch is in progress.
    const QString journal = storeFile(HSDatabase::userDatabaseName(7)) + "-journal";
    // qWaitFor keeps the event loop running between its checks, which lets QProcess take in the
    // child's output.
    const bool inBatch = QTest::qWaitFor(
        [&] {
            while (child.canReadLine()) {
                const QByteArray line = child.readLine().trimmed();
                // The test framework prints to the same stream, so other lines are passed over.
                // The prefix is ten characters long: "committed 3" gives 3.
                if (line.startsWith("committed "))
                    committed = line.mid(10).toInt();
            }
            return committed >= 3 && QFileInfo::exists(journal);
        },
        60'000);
    // The child is killed before the result is asserted, so a failed wait does not leave it
    // running.
    child.kill();
    child.waitForFinished();
    ASSERT_TRUE(inBatch) << "the child never got going: " << child.readAllStandardError().toStdString();

    const QString file = storeFile(HSDatabase::userDatabaseName(7));
    // If the kill left a journal behind, SQLite undoes the unfinished batch when the file is next
    // read, which happens here.
    EXPECT_EQ(rawRows(file, "pragma integrity_check"), (QList<QStringList>{{"ok"}}));
    const int rows = rawRows(file, "select count(*) from StoreContact").value(0).value(0).toInt();
    EXPECT_EQ(rows % kCrashBatch, 0) << "a batch is all there or not at all";
    EXPECT_GE(rows, committed * kCrashBatch) << "every reported commit stays";
    // Leaves room for a batch that was committed but whose line had not been read yet. With 3
    // reported, both 6000 and 8000 rows pass.
    EXPECT_LE(rows, (committed + 1) * kCrashBatch);

    ASSERT_TRUE(HSDatabase::useDatabase(HSDatabase::userDatabaseName(7)));
    EXPECT_EQ(StoreContact::allRecordCount(), rows);
}

} // namespace
