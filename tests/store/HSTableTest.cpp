// Records written and read through the store on real files.

#include "StoreRecords.h"
#include "StoreTestSupport.h"

#include "store/HSConnection.h"
#include "support/LogCapture.h"

#include <QDir>

#include <limits>

namespace {

// Writes records through the store and reads them back, in places with raw SQL on the same file so
// that a faulty conversion cannot cancel itself out. Sample supplies what the shared scenario
// needs for a record type: make builds record i, change alters fields outside the key, key gives
// the lookup value, and keyed tells whether the class declares a key. The typed suite runs that
// scenario over three record types. The HSTableTest cases then pin down quoting, stored kinds,
// list atomicity, conditions, paging and added columns.
template<typename R>
struct Sample;

template<>
struct Sample<StoreContact>
{
    static constexpr bool keyed = true;
    static StoreContact make(int i)
    {
        StoreContact r;
        r.userName = QStringLiteral("user%1").arg(i);
        r.nick = QStringLiteral("Nick %1").arg(i);
        r.roleId = i + 1;
        r.userId = QVariant(qint64(1000 + i));
        // Adding 0.1 gives a fraction without an exact binary form, while the quarters used for
        // ratio are exact in a float.
        r.score = 1.5 * i + 0.1;
        r.ratio = 0.25f * float(i);
        r.isTeacher = i % 2 == 1;
        r.level = short(-i);
        r.seat = 7 * i;
        // The length must be given: the first byte is zero, and a constructor that looks for the
        // terminator would produce an empty array. The bytes 0xff and 0x80 would also be damaged
        // by a detour through UTF-8 text.
        r.photo = QByteArray("\0\x01\xff\x80", 4) + QByteArray::number(i);
        // Starts at one and a half seconds, so a date cut to whole seconds would show, and moves
        // on by one day per record.
        r.lastSeen = QDateTime::fromMSecsSinceEpoch(1500 + 86'400'000LL * i);
        return r;
    }
    static void change(StoreContact &r)
    {
        r.nick += QStringLiteral(" changed");
        r.score += 1;
        r.isTeacher = !r.isTeacher;
        // A trailing zero byte is lost if the blob is ever handled as a C string.
        r.photo.append('\0');
        r.lastSeen = r.lastSeen.addSecs(60);
        // Turns a whole number into a fraction, so the same column has to take both.
        r.userId = QVariant(2.5);
    }
    static QVariant key(const StoreContact &r) { return r.userName; }
};

template<>
struct Sample<StoreEnrolment>
{
    static constexpr bool keyed = true;
    static StoreEnrolment make(int i)
    {
        StoreEnrolment r;
        r.classId = 5 + i;
        r.studentId = 10 + i;
        r.className = QStringLiteral("Class %1").arg(i);
        r.joined = QDateTime::fromMSecsSinceEpoch(1'600'000'000'000LL + i);
        return r;
    }
    static void change(StoreEnrolment &r) { r.className += QStringLiteral("!"); }
    // Gives just the first part of the composite key. That is enough to find the row here because
    // the classId differs between samples: 5, 6 and 7.
    static QVariant key(const StoreEnrolment &r) { return r.classId; }
};

template<>
struct Sample<StoreNote>
{
    static constexpr bool keyed = false;
    static StoreNote make(int i)
    {
        StoreNote r;
        r.text = QStringLiteral("note %1").arg(i);
        r.weight = 0.5 * i;
        return r;
    }
    static void change(StoreNote &r) { r.text += QStringLiteral(" changed"); }
    // A fresh sample has rowid 0, so this key is meaningful only for a record that was read from
    // the database.
    static QVariant key(const StoreNote &r) { return r.rowid; }
};

template<typename R>
class StoreRecordOperations : public StoreTest
{
};

using RecordTypes = ::testing::Types<StoreContact, StoreEnrolment, StoreNote>;
TYPED_TEST_SUITE(StoreRecordOperations, RecordTypes);

// The main road of every operation, for a text key with every kind of field,
// a composite key, and no key (rows named by their rowid).
TYPED_TEST(StoreRecordOperations, WriteReadUpdateDelete)
{
    using R = TypeParam;
    using S = Sample<R>;
    const QList<R> made{S::make(0), S::make(1), S::make(2)};
    ASSERT_TRUE(R::saveRecordsWithArray(made));
    EXPECT_EQ(R::allRecordCount(), 3);

    const QList<R> all = R::queryAllRecords();
    ASSERT_EQ(all.size(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // No order is asked for, so the comparison by position relies on rows coming back in the
        // order in which they were saved.
        EXPECT_TRUE(sameFields(all.at(i), made.at(i)));
        EXPECT_GT(all.at(i).rowid, 0);
    }
    // Saving does not write the new rowid into the caller's records. Code that needs it has to
    // read the record back.
    EXPECT_EQ(made.at(0).rowid, 0);

    // The copy comes from the records that were read, not from those made, so it carries its
    // rowid. A keyless record needs that for the update to find its row.
    R changed = all.at(1);
    S::change(changed);
    EXPECT_TRUE(changed.updateToDB());
    const auto byKey = R::queryRecordWithPrimaryKey(S::key(changed));
    ASSERT_TRUE(byKey.has_value());
    EXPECT_TRUE(sameFields(*byKey, changed));
    // An update must leave the row where it is. Deleting and inserting again could give it another
    // rowid.
    EXPECT_EQ(byKey->rowid, changed.rowid);

    EXPECT_TRUE(changed.isExistInDB());
    EXPECT_TRUE(changed.deleteFromDB());
    EXPECT_FALSE(changed.isExistInDB());
    EXPECT_FALSE(R::queryRecordWithPrimaryKey(S::key(changed)).has_value());
    EXPECT_EQ(R::allRecordCount(), 2);

    // Starts from the first record, whose row is still in the table, so a keyed type meets its own
    // key on the insert.
    R again = all.at(0);
    S::change(again);
    if constexpr (S::keyed) {
        EXPECT_FALSE(again.insertToDB()) << "an existing key refuses an insert";
        EXPECT_EQ(R::allRecordCount(), 2);
        EXPECT_TRUE(again.saveToDB()) << "and is replaced by a save";
        EXPECT_EQ(R::allRecordCount(), 2);
        const auto replaced = R::queryRecordWithPrimaryKey(S::key(again));
        ASSERT_TRUE(replaced.has_value());
        EXPECT_TRUE(sameFields(*replaced, again));
    } else {
        // Cleared so that the record no longer names the row it was read from, which is still
        // stored.
        again.rowid = 0;
        EXPECT_TRUE(again.insertToDB()) << "without a key every insert adds a row";
        EXPECT_EQ(R::allRecordCount(), 3);
    }

    // Two rows are left for the keyed types and three for StoreNote, so a page of one row after
    // skipping one is not empty.
    const auto page = R::queryRecordsWithLimit(1, 1);
    const auto latest = R::queryLatestRecord();
    ASSERT_EQ(page.size(), 1);
    ASSERT_TRUE(latest.has_value());
    EXPECT_NE(page.at(0).rowid, latest->rowid);
}

class HSTableTest : public StoreTest
{
};

// Text that would end a literal or start another statement if it were ever
// spliced into SQL is stored and found unchanged, as key and as field.
TEST_F(HSTableTest, QuotesAndSqlFragmentsStoredAndFoundUnchanged)
{
    const struct
    {
        const char *name;
        QString text;
    } cases[] = {
        {"single quote", QStringLiteral("O'Brien")},
        {"always-true condition", QStringLiteral("x' or '1'='1")},
        {"second statement", QStringLiteral("'); delete from \"StoreContact\"; --")},
        {"double quotes", QStringLiteral("\"userName\" = \"userName\"")},
        {"placeholders", QStringLiteral("? ?1 :name @v $x %1 %s")},
        {"comment", QStringLiteral("-- /* not a comment")},
        {"non-ASCII", QStringLiteral("张老师 😀")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        StoreContact contact;
        contact.userName = c.text;
        contact.nick = c.text;
        ASSERT_TRUE(contact.saveToDB());
        const auto found = StoreContact::queryRecordWithPrimaryKey(c.text);
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->nick, c.text);
        EXPECT_TRUE(found->isExistInDB());
        // The condition holds a placeholder and the text travels separately as a bound value, so
        // its quotes and semicolons are never parsed as SQL.
        EXPECT_EQ(StoreContact::allRecordCountWithWhereCondition(QStringLiteral("nick = ?"), {c.text}), 1);
        HSQueryCriteria criteria;
        criteria.where = QStringLiteral("nick = ? and userName = ?");
        // Values are matched to placeholders by position, hence the same text twice.
        criteria.whereValues = {c.text, c.text};
        EXPECT_EQ(StoreContact::queryRecordsWithCriteria(criteria).size(), 1);
    }
    // Seven texts must have made seven rows: none replaced another, and the one that contains a
    // delete statement removed nothing.
    EXPECT_EQ(StoreContact::allRecordCount(), qint64(std::size(cases)));
    // Deletes start only after the last text is stored, so a condition has to pick its one row out
    // of several.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(StoreContact::deleteRecoderdsWithWhere(QStringLiteral("nick = ?"), {c.text}));
    }
    EXPECT_EQ(StoreContact::allRecordCount(), 0);
}

// How values sit in the file and come back: dates as real seconds, bytes as
// blobs (byte for byte), boxed numbers as text, missing text as "".
TEST_F(HSTableTest, ValuesKeepTheirKindInTheFile)
{
    StoreContact contact;
    contact.userName = QStringLiteral("kinds");
    contact.lastSeen = QDateTime::fromMSecsSinceEpoch(1500);
    // The literal spells out nine bytes and ends with its own terminator, so a length of 10 takes
    // in two zero bytes at the end as well as the one at the start.
    contact.photo = QByteArray("\0\xff\xfe\x80zero\0", 10);
    contact.userId = QVariant(qint64(42));
    // The smallest 64-bit value would not survive a pass through a narrower integer.
    contact.roleId = std::numeric_limits<qint64>::min();
    contact.seat = std::numeric_limits<int>::max();
    contact.isTeacher = true;
    ASSERT_TRUE(contact.saveToDB());

    // Reads the file past the record conversion. typeof tells how SQLite stored the value itself,
    // which may differ from the declared column type.
    const auto raw = rawRows(storeFile(HSDatabase::kDefaultDatabaseName),
                             "select typeof(lastSeen), lastSeen, typeof(photo), typeof(userId), "
                             "userId, typeof(nick), nick, isTeacher from StoreContact");
    ASSERT_EQ(raw.size(), 1);
    // The lastSeen column is declared integer, but 1.5 has no exact integer form, so SQLite keeps
    // it as real. A date on a whole second would be stored as an integer in such a column.
    EXPECT_EQ(raw.at(0), (QStringList{"real", "1.5", "blob", "text", "42", "text", "", "1"}));

    const auto read = StoreContact::queryRecordWithPrimaryKey(QStringLiteral("kinds"));
    ASSERT_TRUE(read.has_value());
    EXPECT_TRUE(sameFields(*read, contact));
    EXPECT_EQ(read->lastSeen.toMSecsSinceEpoch(), 1500);
    EXPECT_EQ(read->photo, contact.photo);
    EXPECT_EQ(read->userId, QVariant(qint64(42)));
    EXPECT_EQ(read->roleId, std::numeric_limits<qint64>::min());
    EXPECT_EQ(read->seat, std::numeric_limits<int>::max());
    // A null QString counts as empty too, so isEmpty could not tell the two apart.
    EXPECT_FALSE(read->nick.isNull()) << "the stored \"\" reads back as an empty text";

    StoreContact empty;
    empty.userName = QStringLiteral("empty");
    empty.userId = QVariant(2.5);
    ASSERT_TRUE(empty.saveToDB());
    const auto readEmpty = StoreContact::queryRecordWithPrimaryKey(QStringLiteral("empty"));
    ASSERT_TRUE(readEmpty.has_value());
    // An unset date must not come back as the start of 1970, which is what a stored zero would
    // mean.
    EXPECT_FALSE(readEmpty->lastSeen.isValid()) << "no date stays no date";
    EXPECT_TRUE(readEmpty->photo.isEmpty());
    EXPECT_EQ(readEmpty->userId, QVariant(2.5));
}

TEST_F(HSTableTest, ListOperationsAreAllOrNothing)
{
    auto first = Sample<StoreContact>::make(1);
    // The copy keeps the userName and differs in nick alone, so both records claim the same row.
    auto later = first;
    later.nick = QStringLiteral("later");
    EXPECT_TRUE(StoreContact::saveRecordsWithArray({first, later}));
    EXPECT_EQ(StoreContact::allRecordCount(), 1);
    EXPECT_EQ(StoreContact::queryAllRecords().value(0).nick, QStringLiteral("later"))
        << "the same key twice leaves the later record";

    // The second insert hits the existing key: the first one must not stay.
    const auto fresh = Sample<StoreContact>::make(7);
    // The order matters: the new record goes first, so there is a finished insert to undo when the
    // second one fails. The other way round, the list would fail before writing anything.
    EXPECT_FALSE(StoreContact::insertRecordsWithArray({fresh, first}));
    EXPECT_EQ(StoreContact::allRecordCount(), 1);
    EXPECT_FALSE(fresh.isExistInDB());

    EXPECT_FALSE(StoreContact::saveRecordsWithArray({})) << "a list without records";

    auto changed = later;
    changed.nick = QStringLiteral("updated");
    EXPECT_TRUE(StoreContact::updateRecordsWithArray({changed}));
    EXPECT_EQ(StoreContact::queryAllRecords().value(0).nick, QStringLiteral("updated"));
    EXPECT_TRUE(StoreContact::deleteRecordsWithArray({changed}));
    EXPECT_EQ(StoreContact::allRecordCount(), 0);
}

TEST_F(HSTableTest, MissingRowsAndEmptyConditions)
{
    // These records have roleId 1, 2 and 3, and the counts below follow from that.
    ASSERT_TRUE(StoreContact::saveRecordsWithArray(
        {Sample<StoreContact>::make(0), Sample<StoreContact>::make(1), Sample<StoreContact>::make(2)}));

    const auto absent = Sample<StoreContact>::make(9);
    // True tells that the statement ran, not that a row changed. A caller that needs to know
    // whether the row is there has to ask isExistInDB.
    EXPECT_TRUE(absent.updateToDB()) << "updating a record without a row changes nothing";
    EXPECT_TRUE(absent.deleteFromDB());
    EXPECT_FALSE(absent.isExistInDB());
    EXPECT_EQ(StoreContact::allRecordCount(), 3);

    // An empty condition is refused for a delete, where it would mean the entire table. The count
    // below accepts it and counts all three rows.
    EXPECT_FALSE(StoreContact::deleteRecoderdsWithWhere(QString()));
    EXPECT_EQ(StoreContact::allRecordCountWithWhereCondition(QString()), 3);
    EXPECT_EQ(StoreContact::allRecordCountWithWhereCondition(QStringLiteral("roleId > ?"), {1}), 2);
    // The refusal comes back as 0, just like a count that found nothing, so 0 alone does not prove
    // that no row matches.
    EXPECT_EQ(StoreContact::allRecordCountWithWhereCondition(QStringLiteral("roleId > ? and seat > ?"), {1}), 0)
        << "a placeholder without a value refuses the statement";
    // Removes the rows with roleId 2 and 3 and leaves the one with 1.
    EXPECT_TRUE(StoreContact::deleteRecoderdsWithWhere(QStringLiteral("roleId > ?"), {1}));
    EXPECT_EQ(StoreContact::allRecordCount(), 1);

    StoreNote inMemory;
    inMemory.text = QStringLiteral("not stored");
    // One stored note has to be present, so that the update with rowid 0 has a row it could
    // wrongly change.
    ASSERT_TRUE(Sample<StoreNote>::make(1).saveToDB());
    EXPECT_TRUE(inMemory.updateToDB()) << "a keyless record names its row by rowid; 0 names none";
    EXPECT_FALSE(inMemory.isExistInDB());
    EXPECT_EQ(StoreNote::queryAllRecords().value(0).text, QStringLiteral("note 1"));
}

TEST_F(HSTableTest, CriteriaFilterOrderAndPage)
{
    QList<StoreContact> contacts;
    for (int i = 0; i < 6; ++i)
        contacts.append(Sample<StoreContact>::make(i));
    ASSERT_TRUE(StoreContact::saveRecordsWithArray(contacts));

    HSQueryCriteria criteria;
    criteria.where = QStringLiteral("roleId >= ?");
    criteria.whereValues = {2};
    criteria.orderBy = QStringLiteral("score");
    criteria.isDESC = true;
    criteria.limit = 2;
    criteria.offset = 1;
    QStringList names;
    for (const auto &c : StoreContact::queryRecordsWithCriteria(criteria))
        names.append(c.userName);
    // The condition leaves user1 to user5. By falling score they run user5 (7.6), user4 (6.1),
    // user3 (4.6) and so on; skipping one and taking two gives user4 and user3.
    EXPECT_EQ(names, (QStringList{"user4", "user3"}));

    // A column name cannot be bound as a value, so orderBy becomes part of the statement text and
    // has to name a column of the class. Other text yields an empty list, and the six rows counted
    // below show that the table was not dropped.
    criteria.orderBy = QStringLiteral("score; drop table StoreContact");
    EXPECT_TRUE(StoreContact::queryRecordsWithCriteria(criteria).isEmpty())
        << "ordering names only columns of the class";
    EXPECT_EQ(StoreContact::allRecordCount(), 6);

    // The row id is in every row, so distinct drops nothing.
    ASSERT_TRUE(StoreNote::saveRecordsWithArray({Sample<StoreNote>::make(3), Sample<StoreNote>::make(3)}));
    HSQueryCriteria distinct;
    distinct.isDistinct = true;
    EXPECT_EQ(StoreNote::queryRecordsWithCriteria(distinct).size(), 2);

    // The values are shared out over the statements in order: 14 goes to the first and 21 to the
    // second. As seat is 7 times i, they find user2 and user3.
    const auto raw = StoreContact::queryRecordsWithSQL(
        QStringLiteral("select userName, nick from StoreContact where seat = ?; "
                       "select rowid, userName from StoreContact where seat = ?"),
        {14, 21});
    ASSERT_EQ(raw.size(), 2) << "every row of every statement becomes a record";
    EXPECT_EQ(raw.at(0).userName, QStringLiteral("user2"));
    // The first statement did not select the rowid, so the field stays 0. Fields whose columns are
    // not selected keep no trace of the row.
    EXPECT_EQ(raw.at(0).rowid, 0);
    EXPECT_EQ(raw.at(1).userName, QStringLiteral("user3"));
    EXPECT_GT(raw.at(1).rowid, 0);
}

// A record type that gained fields since its table was made: the columns are
// added at its first use, older rows read back with the new fields empty.
TEST_F(HSTableTest, ColumnAddedSinceTableWasMade)
{
    // The file is made by hand before the store opens it, and SQLite does not create missing
    // folders.
    QDir().mkpath(storeFolder());
    const QString file = storeFile(HSDatabase::userDatabaseName(5));
    rawExecute(file, "create table StorePupil (name text, primary key (name));"
                     "insert into StorePupil values ('Ann');");
    ASSERT_TRUE(HSDatabase::useDatabase(HSDatabase::userDatabaseName(5)));

    // The first use here is a query, so reading alone has to cope with a table that lacks age,
    // nickname and photo.
    const auto old = StorePupil::queryAllRecords();
    ASSERT_EQ(old.size(), 1);
    EXPECT_EQ(old.at(0).name, QStringLiteral("Ann"));
    EXPECT_EQ(old.at(0).age, 0);
    EXPECT_TRUE(old.at(0).nickname.isEmpty());

    StorePupil bob;
    bob.name = QStringLiteral("Bob");
    bob.age = 6;
    bob.nickname = QStringLiteral("Bobby");
    // The length of 5 includes the zero byte at the end, which would otherwise be dropped.
    bob.photo = QByteArray("\x89PNG\0", 5);
    ASSERT_TRUE(bob.saveToDB());
    const auto read = StorePupil::queryRecordWithPrimaryKey(QStringLiteral("Bob"));
    ASSERT_TRUE(read.has_value());
    EXPECT_TRUE(sameFields(*read, bob));

    QStringList columns;
    for (const auto &row : rawRows(file, "select name, type from pragma_table_info('StorePupil')"))
        columns.append(row.join(' ').toLower());
    // SQLite adds a column at the end of a table, so the old name column stays first and the added
    // ones follow it. The types are put in lower case above, so their spelling in the schema does
    // not matter.
    EXPECT_EQ(columns, (QStringList{"name text", "age integer", "nickname text", "photo blob"}));
}

TEST_F(HSTableTest, ClearTable)
{
    {
        // The block limits the capture to this one call, so messages from the later saves are not
        // counted.
        LogCapture log;
        EXPECT_FALSE(StoreNeverUsed::clearTable())
            << "a class not yet used has no table, and clearing does not make one";
        EXPECT_TRUE(log.containing(QStringLiteral("HSDatabase")).isEmpty())
            << "clearing a table not made yet is quiet: " << log.lines().join('\n').toStdString();
    }
    // The table list in the file itself confirms that the failed clearing created nothing. A count
    // through the class could not show this, since using the class makes the table.
    EXPECT_TRUE(rawRows(storeFile(HSDatabase::kDefaultDatabaseName),
                        "select name from sqlite_master where name = 'StoreNeverUsed'")
                    .isEmpty());

    StoreNeverUsed record;
    record.name = QStringLiteral("one");
    ASSERT_TRUE(record.saveToDB());
    // The save above made the table, so the call that was false before is now true. The table
    // itself remains and can be counted.
    EXPECT_TRUE(StoreNeverUsed::clearTable());
    EXPECT_EQ(StoreNeverUsed::allRecordCount(), 0);
    EXPECT_TRUE(StoreNeverUsed::clearTable()) << "clearing an empty table succeeds";
}

TEST_F(HSTableTest, RecordsWithTheirOwnFile)
{
    StoreOwnFile record;
    record.name = QStringLiteral("mine");
    ASSERT_TRUE(record.saveToDB());
    // Changes the default after the save. The class still finds its row, because it names its own
    // file and does not follow the user who is signed in.
    ASSERT_TRUE(HSDatabase::useDatabase(HSDatabase::userDatabaseName(3)));
    EXPECT_EQ(StoreOwnFile::allRecordCount(), 1);
    EXPECT_EQ(rawRows(storeFile("own-file.db"), "select name from StoreOwnFile"),
              (QList<QStringList>{{"mine"}}));
    // The count above must not have made the table in the user's file on the side.
    EXPECT_TRUE(rawRows(storeFile(HSDatabase::userDatabaseName(3)),
                        "select name from sqlite_master where name = 'StoreOwnFile'")
                    .isEmpty());
}

TEST_F(HSTableTest, ClassThatCannotBeStoredFailsEveryOperation)
{
    StoreBadKey record;
    record.name = QStringLiteral("x");
    EXPECT_EQ(StoreBadKey::getTableConfig(), nullptr);
    // A class without a description fails softly: writes give false, queries an empty list and
    // counts 0. Apart from the null description, a caller cannot tell this from a table without
    // rows.
    EXPECT_FALSE(record.saveToDB());
    EXPECT_FALSE(record.isExistInDB());
    EXPECT_FALSE(StoreBadKey::saveRecordsWithArray({record}));
    EXPECT_TRUE(StoreBadKey::queryAllRecords().isEmpty());
    EXPECT_EQ(StoreBadKey::allRecordCount(), 0);
}

// Writes from a task's own connection, as a caller already inside a task does.
TEST_F(HSTableTest, WritesOnAConnectionInsideATask)
{
    const auto database = StoreGroup::hs_getDatabase();
    ASSERT_TRUE(database);
    StoreGroup group;
    group.groupId = QStringLiteral("g1");
    group.isBlock = true;
    bool saved = false;
    const auto error = database->runInTransaction([&](HSConnection &connection, bool &) {
        // The connection and the description are passed in because a plain saveToDB would start a
        // second task on the same database and be refused. The rollback flag is left alone, so the
        // transaction commits.
        saved = group.saveToDB(&connection, StoreGroup::getTableConfig());
    });
    EXPECT_FALSE(error);
    EXPECT_TRUE(saved);
    // Asked after the task has ended, since this call starts a task of its own.
    EXPECT_TRUE(group.isExistInDB());
}

} // namespace
