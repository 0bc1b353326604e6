/*
 * Checks the mapping between JSON and the records in TestRecords.h, in both directions. Most tests
 * pass a JSON literal through parse into RecordMapper::fromJson and compare the resulting fields;
 * one writes a record with toJson and reads it back, and the last maps a bare array. TestUser
 * covers text fields, nested records and a skipped field, while TestTyped covers fields that are
 * not plain strings. TestSchool is registered before the first test runs, because it also occurs
 * inside TestUser.
 */
#include "TestRecords.h"

#include "platform/foundation/RecordMapper.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

using platform::RecordMapper;

namespace {

// Malformed text, or a top level that is not an object, yields an empty object instead of an
// error, so a typo in a literal looks like a reply with every key missing.
QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

class RecordMapperTest : public ::testing::Test
{
protected:
    // Runs once for the whole suite. TestSchool is the record nested in another, as a list element
    // and as a single member; the other two are only mapped as the top-level type.
    static void SetUpTestSuite() { RecordMapper::registerRecord<TestSchool>(); }
};

} // namespace

TEST_F(RecordMapperTest, MissingKeyAndNullLeaveNullFields)
{
    const auto user = RecordMapper::fromJson<TestUser>(parse(R"({"nick": "", "schoolId": null})"));
    EXPECT_TRUE(user.nick.isEmpty());
    EXPECT_FALSE(user.nick.isNull()); // the server's "" is a value, not a missing key
    EXPECT_TRUE(user.schoolId.isNull());
    EXPECT_TRUE(user.praiseCount.isNull());
    EXPECT_TRUE(user.schools.isEmpty());
}

// Numbers in a reply become the text the phone shows for them.
TEST_F(RecordMapperTest, NumbersAndBooleansBecomeDecimalText)
{
    // 9007199254740993 is 2^53 + 1, which a double would round to ...992, so that row fails if
    // integers pass through floating point. The fraction rows need the shortest text, "0.1" and
    // not a long binary expansion, and a string such as "007" must not be read as a number and
    // lose its zeros.
    const struct { const char *name; const char *json; const char *text; } cases[] = {
        {"integer", R"({"praiseCount": 12})", "12"},
        {"negative", R"({"praiseCount": -3})", "-3"},
        {"zero", R"({"praiseCount": 0})", "0"},
        {"fraction", R"({"praiseCount": 1.5})", "1.5"},
        {"short fraction", R"({"praiseCount": 0.1})", "0.1"},
        {"integral double", R"({"praiseCount": 3.0})", "3"},
        {"large id beyond 2^53", R"({"praiseCount": 9007199254740993})", "9007199254740993"},
        {"phone-number sized", R"({"praiseCount": 13800138000})", "13800138000"},
        {"huge, no exponent", R"({"praiseCount": 1e20})", "100000000000000000000"},
        {"tiny, no exponent", R"({"praiseCount": 0.0000001})", "0.0000001"},
        {"true", R"({"praiseCount": true})", "1"},
        {"false", R"({"praiseCount": false})", "0"},
        {"string kept", R"({"praiseCount": "007"})", "007"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto user = RecordMapper::fromJson<TestUser>(parse(c.json));
        EXPECT_EQ(user.praiseCount, QString::fromLatin1(c.text));
    }
}

TEST_F(RecordMapperTest, FillsNestedRecordAndListInOrder)
{
    // The plain string between the two schools is dropped without leaving a gap, so the school
    // with id "8" lands at index 1. Its unknown key "extra" is ignored.
    const auto user = RecordMapper::fromJson<TestUser>(parse(R"({
        "nick": "王老师",
        "schools": [{"schoolId": 7, "schoolName": "一幼"}, "not an object",
                    {"schoolId": "8", "extra": 1}],
        "mainSchool": {"schoolId": 9}
    })"));
    EXPECT_EQ(user.nick, QStringLiteral("王老师"));
    ASSERT_EQ(user.schools.size(), 2);
    EXPECT_EQ(user.schools[0].schoolId, QStringLiteral("7"));
    EXPECT_EQ(user.schools[0].schoolName, QStringLiteral("一幼"));
    EXPECT_EQ(user.schools[1].schoolId, QStringLiteral("8"));
    EXPECT_TRUE(user.schools[1].schoolName.isNull());
    EXPECT_EQ(user.mainSchool.schoolId, QStringLiteral("9"));
}

// Server data of the wrong shape must leave fields empty, never crash.
TEST_F(RecordMapperTest, WrongJsonTypesLeaveFieldsAlone)
{
    // Each value has a shape its field cannot take: an object or array for text, an object for a
    // list, a string for a record.
    const auto user = RecordMapper::fromJson<TestUser>(parse(R"({
        "nick": {"a": 1}, "praiseCount": [1, 2], "schools": {"schoolId": 1},
        "mainSchool": "x"
    })"));
    EXPECT_TRUE(user.nick.isNull());
    EXPECT_TRUE(user.praiseCount.isNull());
    EXPECT_TRUE(user.schools.isEmpty());
    EXPECT_TRUE(user.mainSchool.schoolId.isNull());

    // "many" is no number and 1e300 is far beyond the qint64 range, so count and id keep their
    // initial -1 instead of becoming 0 or a clipped value.
    const auto typed = RecordMapper::fromJson<TestTyped>(parse(R"({
        "flag": [], "count": "many", "id": 1e300, "rate": {}, "tags": "a", "extra": 3
    })"));
    EXPECT_EQ(typed, TestTyped());
}

TEST_F(RecordMapperTest, TypedFieldsAcceptNumbersStringsAndBooleans)
{
    // Expected values follow the member order of TestTyped: flag, count, id, rate, tags, extra.
    // The last row sends no numbers, so those fields keep their defaults of -1; in its tags the 2
    // becomes "2" and the null is left out.
    const struct { const char *name; const char *json; TestTyped expected; } cases[] = {
        {"numbers", R"({"flag": 1, "count": 5, "id": 9007199254740993, "rate": 0.25})",
         {true, 5, 9007199254740993LL, 0.25, {}, {}}},
        {"strings", R"({"flag": "Y", "count": " 6 ", "id": "42", "rate": "2.5"})",
         {true, 6, 42, 2.5, {}, {}}},
        {"false forms", R"({"flag": "0", "count": false, "id": true, "rate": false})",
         {false, 0, 1, 0, {}, {}}},
        {"lists and objects", R"({"tags": ["a", 2, null], "extra": {"k": "v"}})",
         {false, -1, -1, -1, {QStringLiteral("a"), QStringLiteral("2")},
          QJsonObject{{QStringLiteral("k"), QStringLiteral("v")}}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto typed = RecordMapper::fromJson<TestTyped>(parse(c.json));
        // Compared field by field, so a failure names the field as well as the traced row.
        EXPECT_EQ(typed.flag, c.expected.flag);
        EXPECT_EQ(typed.count, c.expected.count);
        EXPECT_EQ(typed.id, c.expected.id);
        EXPECT_DOUBLE_EQ(typed.rate, c.expected.rate);
        EXPECT_EQ(typed.tags, c.expected.tags);
        EXPECT_EQ(typed.extra, c.expected.extra);
    }
}

TEST_F(RecordMapperTest, SkippedFieldsAreNotFilledFromReplies)
{
    // The same object is mapped twice. TestUser lists localPicturePath under RecordMapperSkip, so
    // a reply cannot set it unless the caller asks for Include.
    const auto json = parse(R"({"nick": "a", "localPicturePath": "/etc/passwd"})");
    EXPECT_TRUE(RecordMapper::fromJson<TestUser>(json).localPicturePath.isNull());
    EXPECT_EQ(RecordMapper::fromJson<TestUser>(json, RecordMapper::Skipped::Include).localPicturePath,
              QStringLiteral("/etc/passwd"));
}

TEST_F(RecordMapperTest, ToJsonRoundTripsAndOmitsNullStrings)
{
    TestUser user;
    user.nick = QStringLiteral("李");
    user.praiseCount = QString(""); // empty, not null: must survive as ""
    // The second school has a null name, so leaving out null strings is also exercised inside a
    // nested list.
    user.schools = {{QStringLiteral("1"), QStringLiteral("a")}, {QStringLiteral("2"), {}}};
    user.localPicturePath = QStringLiteral("/x.png");

    const auto json = RecordMapper::toJson(user);
    // schoolId was never set, so its key must be absent; it then reads back as null.
    EXPECT_FALSE(json.contains(QStringLiteral("schoolId")));
    // MEMBER properties compare before writing, so "" may come back null; it
    // must at least be empty rather than a stale or default text.
    EXPECT_EQ(json.value(QStringLiteral("praiseCount")).toString(QStringLiteral("?")), QString());
    // Include is needed to read localPicturePath back, and the match shows that toJson writes
    // skipped fields too. QString treats null and empty as equal, so praiseCount passes either
    // way.
    EXPECT_EQ(RecordMapper::fromJson<TestUser>(json, RecordMapper::Skipped::Include), user);
}

TEST_F(RecordMapperTest, ListFromJsonKeepsObjectsOnly)
{
    // The 3 and the null are passed over and do not become default records, so four elements give
    // a list of two.
    const auto array = QJsonDocument::fromJson(R"([{"schoolId": 1}, 3, null, {"schoolId": "2"}])").array();
    const auto list = RecordMapper::listFromJson<TestSchool>(array);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].schoolId, QStringLiteral("1"));
    EXPECT_EQ(list[1].schoolId, QStringLiteral("2"));
}
