/*
 * Checks a typed key-value store that keeps its entries in UserDefaults.json under the sandbox's
 * preferences folder. Setters write through to that file, and the tests read back through the same
 * object, after a reload, or through a second object that stands for a restart. The sandbox root
 * is the shared state: the fixture moves it to a temporary folder before each test and puts the
 * old one back afterwards. Absent keys, conversions between types, a change of root and a damaged
 * file are covered as well.
 */
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using platform::Sandbox;
using platform::UserDefaults;

namespace {

// Each test gets its own sandbox, as a fresh install would.
class UserDefaultsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Saved before the assertion, because TearDown runs even when SetUp fails and would
        // otherwise restore an unset path.
        m_previousRoot = Sandbox::root();
        ASSERT_TRUE(m_home.isValid());
        Sandbox::setRoot(m_home.path());
    }
    void TearDown() override { Sandbox::setRoot(m_previousRoot); }

    QTemporaryDir m_home;
    QString m_previousRoot;
};

} // namespace

TEST_F(UserDefaultsTest, TypedValuesSurviveARestart)
{
    const QVariantMap map{{QStringLiteral("a"), 1}, {QStringLiteral("b"), QStringLiteral("二")}};
    {
        // The inner scope destroys the writing object before the reading one is built, so the
        // values below can only come from what was stored.
        UserDefaults defaults;
        defaults.setString(QStringLiteral("s"), QStringLiteral("教师"));
        defaults.setString(QStringLiteral("empty"), QString(""));
        defaults.setBool(QStringLiteral("b"), false);
        // 2^53 + 1, which would come back as ...992 if it were stored as a double.
        defaults.setInteger(QStringLiteral("i"), 9007199254740993LL);
        // A whole-numbered double is the awkward case: without its type kept, 2.0 could return as
        // the integer 2, hence the metaType check below.
        defaults.setDouble(QStringLiteral("d"), 2.0);
        defaults.setStringList(QStringLiteral("l"), {QStringLiteral("一班"), QStringLiteral("二班")});
        defaults.setMap(QStringLiteral("m"), map);
    }
    UserDefaults restarted; // a new process reading the same file
    EXPECT_EQ(restarted.string(QStringLiteral("s")), QStringLiteral("教师"));
    EXPECT_TRUE(restarted.contains(QStringLiteral("empty")));
    // An empty string is a stored value and must not come back as null, which is how a missing key
    // reads.
    EXPECT_FALSE(restarted.string(QStringLiteral("empty")).isNull());
    // The optional separates a stored false from a missing key, which would give an empty
    // optional.
    EXPECT_EQ(restarted.boolean(QStringLiteral("b")), std::optional<bool>(false));
    EXPECT_EQ(restarted.integer(QStringLiteral("i")), std::optional<qint64>(9007199254740993LL));
    EXPECT_EQ(restarted.object(QStringLiteral("i")).metaType().id(), QMetaType::LongLong);
    EXPECT_EQ(restarted.object(QStringLiteral("d")).metaType().id(), QMetaType::Double);
    EXPECT_EQ(restarted.number(QStringLiteral("d")), std::optional<double>(2.0));
    EXPECT_EQ(restarted.stringList(QStringLiteral("l")),
              QStringList({QStringLiteral("一班"), QStringLiteral("二班")}));
    EXPECT_EQ(restarted.map(QStringLiteral("m")).value(QStringLiteral("b")).toString(),
              QStringLiteral("二"));
    EXPECT_EQ(restarted.map(QStringLiteral("m")).value(QStringLiteral("a")).toInt(), 1);
}

TEST_F(UserDefaultsTest, AbsentKeysReadAsAbsentNotZero)
{
    UserDefaults defaults;
    defaults.setInteger(QStringLiteral("zero"), 0);
    EXPECT_EQ(defaults.integer(QStringLiteral("zero")), std::optional<qint64>(0));
    EXPECT_FALSE(defaults.integer(QStringLiteral("missing")).has_value());
    EXPECT_FALSE(defaults.boolean(QStringLiteral("missing")).has_value());
    EXPECT_FALSE(defaults.number(QStringLiteral("missing")).has_value());
    EXPECT_TRUE(defaults.string(QStringLiteral("missing")).isNull());
    EXPECT_FALSE(defaults.object(QStringLiteral("missing")).isValid());
    // The ForKey readers take a fallback and return it when the key is absent, so here the results
    // are true and 5.
    EXPECT_TRUE(defaults.boolForKey(QStringLiteral("missing"), true));
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("missing"), 5), 5);

    defaults.setInteger(QStringLiteral("gone"), 3);
    defaults.remove(QStringLiteral("gone"));
    // Reading the file again shows that the removal reached the disk; otherwise the 3 would
    // return.
    defaults.reload();
    EXPECT_FALSE(defaults.contains(QStringLiteral("gone")));
    defaults.setString(QStringLiteral("nil"), QString()); // a null string removes, as nil does
    EXPECT_FALSE(defaults.contains(QStringLiteral("nil")));
}

TEST_F(UserDefaultsTest, NumbersReadAcrossTypesAsThePlatformDoes)
{
    UserDefaults defaults;
    defaults.setBool(QStringLiteral("flag"), true);
    defaults.setString(QStringLiteral("text"), QStringLiteral("15"));
    defaults.setObject(QStringLiteral("int"), QVariant(7)); // int kept as an integer
    // Conversion happens on reading: true gives 1, the text "15" gives 15, and the integer 7 gives
    // true as a boolean and "7" as a string. A string is not wrapped into a one-element list,
    // though.
    EXPECT_EQ(defaults.integer(QStringLiteral("flag")), std::optional<qint64>(1));
    EXPECT_EQ(defaults.integer(QStringLiteral("text")), std::optional<qint64>(15));
    EXPECT_EQ(defaults.boolean(QStringLiteral("int")), std::optional<bool>(true));
    EXPECT_EQ(defaults.string(QStringLiteral("int")), QStringLiteral("7"));
    EXPECT_TRUE(defaults.stringList(QStringLiteral("text")).isEmpty());
}

TEST_F(UserDefaultsTest, WrittenThroughAndFollowsTheSandbox)
{
    UserDefaults defaults;
    defaults.setString(QStringLiteral("k"), QStringLiteral("first home"));
    const auto file = QDir(Sandbox::libraryPreferences()).filePath(QStringLiteral("UserDefaults.json"));
    EXPECT_TRUE(QFile::exists(file)); // no flush needed

    QTemporaryDir other;
    // The same object stays in use with no reload, so it has to notice by itself that the root has
    // moved.
    Sandbox::setRoot(other.path());
    EXPECT_FALSE(defaults.contains(QStringLiteral("k")));
    defaults.setString(QStringLiteral("k"), QStringLiteral("second home"));

    Sandbox::setRoot(m_home.path());
    // Getting the first value back shows that the second write went to the other home's file and
    // that nothing cached from there is served here.
    EXPECT_EQ(defaults.string(QStringLiteral("k")), QStringLiteral("first home"));
}

TEST_F(UserDefaultsTest, ABrokenFileStartsEmptyAndIsReplaced)
{
    // Looking up the folder also creates it, so the file can be opened for writing below.
    const auto file = QDir(Sandbox::libraryPreferences()).filePath(QStringLiteral("UserDefaults.json"));
    {
        // The scope closes the file, which flushes the text to disk before UserDefaults reads it.
        QFile broken(file);
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        // The text breaks off in mid-object, so it does not parse as JSON at all; the entry for k
        // also has a value that does not fit its type.
        broken.write("{\"k\": {\"type\": \"integer\", \"value\": \"notanumber\"}, \"x\": 5, trunc");
    }
    UserDefaults defaults;
    EXPECT_FALSE(defaults.contains(QStringLiteral("k")));
    defaults.setBool(QStringLiteral("AutomaticLogin"), true);
    // Reloading drops reliance on memory: the flag must now be read from a file that has become
    // valid again.
    defaults.reload();
    EXPECT_TRUE(defaults.boolForKey(QStringLiteral("AutomaticLogin")));
}
