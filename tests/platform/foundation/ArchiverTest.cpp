/*
 * Checks that records and lists of records written to a file come back equal, and that a file the
 * archiver cannot accept reads as no value rather than as a half-filled record. The fixture
 * registers the list's element type once and builds paths in the sandbox's caches folder. Tests
 * write through the archiver and read back with the matching single or list call, while the
 * bad-input test puts raw bytes in place. Tests do not share file names, so what one leaves behind
 * does not reach another.
 */
#include "TestRecords.h"

#include "platform/foundation/Archiver.h"
#include "platform/foundation/Sandbox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using platform::Archiver;
using platform::RecordMapper;

namespace {

class ArchiverTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { RecordMapper::registerRecord<TestSchool>(); }

    QString path(const QString &name) const
    {
        return QDir(platform::Sandbox::libraryCaches()).filePath(name);
    }

    // The ASSERT returns from this helper alone and not from the calling test; gtest also requires
    // the void return type for it.
    static void writeFile(const QString &path, const QByteArray &content)
    {
        QFile file(path);
        // WriteOnly without Append truncates, so each case of the bad-input test replaces the
        // bytes of the one before.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
};

TestUser sampleUser()
{
    TestUser user;
    user.nick = QStringLiteral("张老师");
    user.praiseCount = QStringLiteral("12");
    user.schools = {{QStringLiteral("3"), QStringLiteral("阳光幼儿园")}};
    user.mainSchool = {QStringLiteral("3"), {}};
    user.localPicturePath = QStringLiteral("/Documents/HeadPhoto/a.png");
    return user;
}

} // namespace

TEST_F(ArchiverTest, RecordRoundTripKeepsEveryFieldAndNulls)
{
    const auto file = path(QStringLiteral("user"));
    const auto user = sampleUser();
    ASSERT_TRUE(Archiver::archive(user, file));
    const auto restored = Archiver::unarchive<TestUser>(file);
    ASSERT_TRUE(restored.has_value());
    EXPECT_EQ(*restored, user); // fields kept out of reply mapping are archived too
    // QString's == takes null and empty as equal, so nullness needs a check of its own.
    EXPECT_TRUE(restored->schoolId.isNull());
}

TEST_F(ArchiverTest, ListRoundTripKeepsOrder)
{
    const auto file = path(QStringLiteral("Class"));
    // The ids run 2 then 1, so a list sorted on the way would not compare equal.
    const QList<TestSchool> schools = {{QStringLiteral("2"), QStringLiteral("b")},
                                       {QStringLiteral("1"), QStringLiteral("a")}};
    ASSERT_TRUE(Archiver::archiveList(schools, file));
    EXPECT_EQ(Archiver::unarchiveList<TestSchool>(file), schools);

    ASSERT_TRUE(Archiver::archiveList(QList<TestSchool>(), file));
    const auto empty = Archiver::unarchiveList<TestSchool>(file);
    ASSERT_TRUE(empty.has_value()); // an empty list is a list, not "no file"
    EXPECT_TRUE(empty->isEmpty());
}

TEST_F(ArchiverTest, MissingBrokenOrForeignFilesReadAsNoRecord)
{
    const auto file = path(QStringLiteral("broken"));
    // The binary case passes its length because the first byte is zero and would otherwise end the
    // string. The 10 covers nine written bytes and the literal's terminator.
    const struct { const char *name; QByteArray content; } cases[] = {
        {"empty file", ""},
        {"truncated", R"({"archive":"orbit.record/1","class":"TestUser","rec)"},
        {"binary", QByteArray("\x00\xff\x13\x37plist", 10)},
        {"json array", "[1,2,3]"},
        {"other class", R"({"archive":"orbit.record/1","class":"TestSchool","record":{}})"},
        {"no marker", R"({"class":"TestUser","record":{"nick":"x"}})"},
        {"record not an object", R"({"archive":"orbit.record/1","class":"TestUser","record":7})"},
    };
    EXPECT_FALSE(Archiver::unarchive<TestUser>(path(QStringLiteral("absent"))).has_value());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(file, c.content);
        EXPECT_FALSE(Archiver::unarchive<TestUser>(file).has_value());
        EXPECT_FALSE(Archiver::unarchiveList<TestUser>(file).has_value());
    }
    // A single-record archive is not a list archive, and the other way round.
    ASSERT_TRUE(Archiver::archive(sampleUser(), file));
    EXPECT_FALSE(Archiver::unarchiveList<TestUser>(file).has_value());
}

TEST_F(ArchiverTest, RewriteReplacesAndRemoveToleratesMissingFile)
{
    const auto file = path(QStringLiteral("nested/dir/user"));
    auto user = sampleUser();
    ASSERT_TRUE(Archiver::archive(user, file)); // creates the folders
    user.nick = QStringLiteral("new");
    ASSERT_TRUE(Archiver::archive(user, file));
    EXPECT_EQ(Archiver::unarchive<TestUser>(file)->nick, QStringLiteral("new"));
    EXPECT_TRUE(Archiver::remove(file));
    EXPECT_FALSE(QFile::exists(file));
    // With the file already gone the call still reports success.
    EXPECT_TRUE(Archiver::remove(file));
}
