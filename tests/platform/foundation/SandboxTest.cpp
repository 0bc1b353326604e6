// Sandbox folders are made on first use and made again when something
// (the cache clean-up, the user) deleted them while the app runs.
#include "platform/foundation/Sandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Points the process-wide sandbox root at a temporary folder. A new fixture object is made for
// each test, so no test sees another's folders.
class SandboxTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        platform::Sandbox::setRoot(m_home.path());
    }
    // The root is static and outlives the fixture, so it is reset while m_home still exists; the
    // temporary folder goes only when the fixture is destroyed.
    void TearDown() override { platform::Sandbox::setRoot(QString()); }

    QTemporaryDir m_home;
};

TEST_F(SandboxTest, FoldersDeletedWhileRunningAreMadeAgain)
{
    const struct { const char *name; std::function<QString()> lookup; const char *relative; } cases[] = {
        {"Documents", platform::Sandbox::documents, "Documents"},
        {"Library/Caches", platform::Sandbox::libraryCaches, "Library/Caches"},
        {"Library/Preferences", platform::Sandbox::libraryPreferences, "Library/Preferences"},
        {"tmp", platform::Sandbox::tmp, "tmp"},
    };
    // Three lookups per folder: the first makes it, the second finds it in place, and the third
    // follows a deletion. An implementation that remembered having made the folder would return
    // the right path but fail the last isDir check.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString expected = QDir(m_home.path()).filePath(QString::fromLatin1(c.relative));
        EXPECT_EQ(c.lookup(), expected);
        EXPECT_TRUE(QFileInfo(expected).isDir()) << "made on first use";
        EXPECT_EQ(c.lookup(), expected);
        ASSERT_TRUE(QDir(expected).removeRecursively());
        EXPECT_EQ(c.lookup(), expected);
        EXPECT_TRUE(QFileInfo(expected).isDir()) << "made again after it was deleted";
    }

    // The whole home gone: the root and the folder below it come back.
    ASSERT_TRUE(QDir(m_home.path()).removeRecursively());
    // One lookup has to rebuild the home, Library and Caches together; root() is not called until
    // afterwards.
    const QString caches = platform::Sandbox::libraryCaches();
    EXPECT_TRUE(QFileInfo(caches).isDir());
    EXPECT_TRUE(QFileInfo(platform::Sandbox::root()).isDir());

    // A file where a folder belongs is not taken for the folder.
    ASSERT_TRUE(QDir(platform::Sandbox::tmp()).removeRecursively());
    // Opening for writing creates an empty file at the exact path tmp() wants to use for its
    // folder.
    QFile blocker(QDir(m_home.path()).filePath(QStringLiteral("tmp")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(QFileInfo(platform::Sandbox::tmp()).isDir());
    ASSERT_TRUE(blocker.remove());
    // Once the file is gone, the next lookup must succeed, so an earlier failure may not be
    // remembered.
    EXPECT_TRUE(QFileInfo(platform::Sandbox::tmp()).isDir()) << "a failed make is tried again";
}

} // namespace

TEST_F(SandboxTest, TheHomeAndItsFoldersAreTheOwnersAlone)
{
    // A new home, and one an earlier version left open to everyone.
    const QString fresh = m_home.filePath(QStringLiteral("fresh/home"));
    // Built by hand before the sandbox sees it, so the lookups must tighten folders that already
    // exist as well as the ones they make.
    const QString older = m_home.filePath(QStringLiteral("older"));
    ASSERT_TRUE(QDir().mkpath(older + QStringLiteral("/Library/Caches")));
    // Each level is changed on its own, because setting a folder's permissions does not alter
    // those inside it.
    for (const auto &folder : {older, older + QStringLiteral("/Library"), older + QStringLiteral("/Library/Caches")})
        ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::Permissions(0x7755)));
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    // Qt reports the current user's rights as separate User flags beside the Owner flags. They are
    // masked out, or the comparison with ownerOnly would fail even for a private folder.
    const auto mode = [](const QString &path) {
        return QFileInfo(path).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
    };
    for (const auto &home : {fresh, older}) {
        SCOPED_TRACE(home.toStdString());
        // The lookups below resolve against the current root, so it must be switched before the
        // list is built.
        platform::Sandbox::setRoot(home);
        // All lookups run before any mode is read, so a later one that loosened an earlier folder
        // would be caught too.
        const QStringList folders{platform::Sandbox::root(), platform::Sandbox::documents(), platform::Sandbox::library(),
                                  platform::Sandbox::libraryCaches(), platform::Sandbox::libraryPreferences(),
                                  platform::Sandbox::tmp()};
        for (const auto &folder : folders)
            EXPECT_EQ(mode(folder), ownerOnly) << folder.toStdString();
    }
}
