// Table descriptions from record reflection, and the statement texts built
// from them.

#include "StoreRecords.h"

#include <gtest/gtest.h>

namespace {

// Checks two steps that work without a store folder: deriving a table description from a record
// class, and building SQL text from that description. getTableConfig yields a HSTableConfig with
// ordered columns and keys, or null for a class that cannot be stored, and the HSTableBase
// functions turn it into strings. The helpers flatten column lists into texts such as "groupId
// text", so each case compares against a plain list in which order counts.
QStringList describe(const QList<HSColumn> &columns)
{
    QStringList out;
    for (const auto &column : columns)
        out.append(column.columnName + ' ' + HSTableBase::transToSqliteType(column.columnDataType));
    return out;
}

QStringList names(const QList<HSColumn> &columns)
{
    QStringList out;
    for (const auto &column : columns)
        out.append(column.columnName);
    return out;
}

TEST(HSTableConfigTest, DescriptionsFromDeclarations)
{
    const struct
    {
        const char *name;
        const HSTableConfig *config;
        QStringList columns;
        QStringList keys;
    } cases[] = {
        {"primary key", StoreGroup::getTableConfig(), {"groupId text", "isBlock integer"}, {"groupId"}},
        {"no key gets rowid last", StoreNote::getTableConfig(),
         {"text text", "weight real", "rowid integer"}, {"rowid"}},
        {"composite key in the order given", StoreEnrolment::getTableConfig(),
         {"className text", "studentId integer", "classId integer", "joined integer"},
         {"classId", "studentId"}},
        {"empty composite key means none", StoreEmptyKey::getTableConfig(),
         {"name text", "rowid integer"}, {"rowid"}},
        {"key mapper renames the key column", StoreMapped::getTableConfig(),
         {"group_id text", "title text"}, {"group_id"}},
        {"read-only, structure, list and map fields skipped", StoreSkips::getTableConfig(),
         {"name text", "rowid integer"}, {"rowid"}},
        {"every kind", StoreContact::getTableConfig(),
         {"nick text", "roleId integer", "userId text", "userName text", "score real",
          "ratio real", "isTeacher integer", "level integer", "seat integer", "photo blob",
          "lastSeen integer"},
         {"userName"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Ends the test on a null description, because the next lines read through the pointer.
        ASSERT_NE(c.config, nullptr);
        EXPECT_EQ(describe(c.config->hs_tableColumns), c.columns);
        EXPECT_EQ(names(c.config->hs_primaryKeys), c.keys);
    }

    EXPECT_EQ(StoreBadKey::getTableConfig(), nullptr) << "a key of a kind that is not stored";

    const auto *contact = StoreContact::getTableConfig();
    EXPECT_EQ(contact->hs_tableName, QStringLiteral("StoreContact"));
    EXPECT_EQ(contact->hs_tableClass, &StoreContact::staticMetaObject);
    // These are the kinds of the fields, kept apart from the column types. Several kinds share one
    // column type: double and float both become real, and long, int, short and NSDate all become
    // integer.
    const QHash<QString, QString> kinds{
        {"nick", "NSString"}, {"roleId", "long"},  {"userId", "NSNumber"}, {"userName", "NSString"},
        {"score", "double"},  {"ratio", "float"},  {"isTeacher", "int"},   {"level", "short"},
        {"seat", "int"},      {"photo", "NSData"}, {"lastSeen", "NSDate"},
    };
    EXPECT_EQ(contact->hs_propertyTypeDict, kinds);

    const auto mapped = StoreMapped::getTableConfig()->hs_primaryKeys.value(0);
    EXPECT_EQ(mapped.propertyName, QStringLiteral("groupId")) << "the field keeps its name";
    // The hash above has no order, so this checks separately that properties come in the order of
    // the columns, with userId third.
    EXPECT_EQ(StoreContact::getPropertys().value(2), HSPair("userId", "NSNumber"));
}

TEST(HSTableConfigTest, TypeTexts)
{
    // The position in the list is the type code, from 0 for null to 4 for blob. Code 5 lies just
    // past the end and gives a null string, which is not the same as the text "null".
    const QStringList expected{"null", "integer", "real", "text", "blob"};
    for (int code = 0; code < 5; ++code)
        EXPECT_EQ(HSTableBase::transToSqliteType(code), expected.at(code));
    EXPECT_TRUE(HSTableBase::transToSqliteType(5).isNull());
}

TEST(HSTableConfigTest, StatementTexts)
{
    const auto &group = *StoreGroup::getTableConfig();
    EXPECT_EQ(HSTableBase::createTableSchema(group),
              QStringLiteral("create table if not exists \"StoreGroup\" (\n\"groupId\" text,\n"
                             "\"isBlock\" integer,\nprimary key ( \"groupId\"));"));
    // Takes the text after the last line break, which is the key clause. Its order is that of the
    // declared key, although studentId comes before classId among the columns.
    EXPECT_EQ(HSTableBase::createTableSchema(*StoreEnrolment::getTableConfig())
                  .section('\n', -1),
              QStringLiteral("primary key ( \"classId\",\"studentId\"));"));
    // The placeholders follow the key order, so values have to be bound as classId first and
    // studentId second.
    EXPECT_EQ(HSTableBase::getUniqueWhereCondition(*StoreEnrolment::getTableConfig()),
              QStringLiteral(" \"classId\"=?  and  \"studentId\"=? "));
    // A renamed column is selected under its field name, so a result row can be matched to fields.
    // The rowid is asked for by name because SQLite does not include a hidden rowid in "select *".
    EXPECT_EQ(HSTableBase::getSelectListString(*StoreMapped::getTableConfig(), true),
              QStringLiteral("select distinct rowid as rowid , \"group_id\" as \"groupId\", "
                             "\"title\"  from \"StoreMapped\" "));

    const struct
    {
        const char *name;
        QString where;
        qint64 limit, offset;
        QString ending;
    } criteria[] = {
        {"condition then limit", "classId = ?", 10, 0, " where classId = ? limit 10;"},
        {"offset comes first", {}, 10, 20, "limit 20, 10;"},
        {"offset alone is ignored", {}, 0, 20, "from \"StoreGroup\" ;"},
    };
    for (const auto &c : criteria) {
        SCOPED_TRACE(c.name);
        HSQueryCriteria query;
        query.where = c.where;
        query.limit = c.limit;
        query.offset = c.offset;
        const QString sql = HSTableBase::selectSQLStringWithCriteria(query, group);
        EXPECT_TRUE(sql.endsWith(c.ending)) << sql.toStdString();
        // The two spaces stand where "distinct" would go, so this also shows that the word is left
        // out by default.
        EXPECT_TRUE(sql.startsWith("select  rowid as rowid ")) << sql.toStdString();
    }
}

} // namespace
