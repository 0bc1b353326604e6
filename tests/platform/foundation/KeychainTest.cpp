/*
 * Checks the keychain when it has no secret service and works from its private file: items kept
 * apart by service and account, user-only modes, and recovery from a file that is not JSON. For
 * each test the fixture points the sandbox at a fresh temporary folder and afterwards puts the old
 * root back. The tests read straight after writing, without waiting, because a stored value has to
 * be readable at once.
 */
#include "platform/foundation/Keychain.h"
#include "platform/foundation/Sandbox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

using platform::Keychain;

namespace {

class KeychainTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Saved ahead of the assertion, because gtest runs TearDown even after a fatal failure in
        // SetUp, and TearDown restores this value.
        m_previousRoot = platform::Sandbox::root();
        ASSERT_TRUE(m_home.isValid());
        platform::Sandbox::setRoot(m_home.path());
    }
    void TearDown() override { platform::Sandbox::setRoot(m_previousRoot); }

    static unsigned modeOf(const QString &path)
    {
        struct stat info {};
        if (::stat(QFile::encodeName(path).constData(), &info) != 0)
            return 0xffff;
        return info.st_mode & 0777;
    }

    QTemporaryDir m_home;
    QString m_previousRoot;
};

} // namespace

TEST_F(KeychainTest, RoundTripPerServiceAndAccount)
{
    const auto service = QStringLiteral("com.orbitcampus.login");
    EXPECT_FALSE(Keychain::password(service, QStringLiteral("138")).has_value());
    ASSERT_TRUE(Keychain::setPassword(service, QStringLiteral("138"), QStringLiteral("密码 p@ss\"'")));
    ASSERT_TRUE(Keychain::setPassword(service, QStringLiteral("139"), QStringLiteral("other")));
    // The same account under another service. It must survive the deleteAll() below, which shows
    // that an item is found by service and account together.
    ASSERT_TRUE(Keychain::setPassword(QStringLiteral("other.service"), QStringLiteral("138"), QStringLiteral("x")));
    ASSERT_TRUE(Keychain::setPassword(service, QStringLiteral("empty"), QString("")));

    EXPECT_EQ(Keychain::password(service, QStringLiteral("138")), QStringLiteral("密码 p@ss\"'"));
    EXPECT_EQ(Keychain::password(service, QStringLiteral("139")), QStringLiteral("other"));
    EXPECT_EQ(Keychain::password(service, QStringLiteral("empty")), QString(""));

    ASSERT_TRUE(Keychain::deletePassword(service, QStringLiteral("139")));
    EXPECT_FALSE(Keychain::password(service, QStringLiteral("139")).has_value());
    EXPECT_TRUE(Keychain::deletePassword(service, QStringLiteral("never there")));

    ASSERT_TRUE(Keychain::deleteAll(service));
    EXPECT_FALSE(Keychain::password(service, QStringLiteral("138")).has_value());
    EXPECT_EQ(Keychain::password(QStringLiteral("other.service"), QStringLiteral("138")), QStringLiteral("x"));
}

TEST_F(KeychainTest, FileIsUserOnlyInAUserOnlyFolderInsideTheSandbox)
{
    ASSERT_TRUE(Keychain::setPassword(QStringLiteral("s"), QStringLiteral("a"), QStringLiteral("secret")));
    EXPECT_FALSE(Keychain::usesSecretService()); // no session bus in tests
    const auto file = Keychain::filePath();
    EXPECT_TRUE(file.startsWith(m_home.path()));
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(modeOf(QFileInfo(file).absolutePath()), 0700u);

    // A rewrite must not widen the mode either.
    ASSERT_TRUE(Keychain::setPassword(QStringLiteral("s"), QStringLiteral("b"), QStringLiteral("secret2")));
    EXPECT_EQ(modeOf(file), 0600u);
    // Nothing else in the sandbox (no leftover temporary file) holds the secret.
    const auto entries = QDir(QFileInfo(file).absolutePath()).entryList(QDir::Files | QDir::Hidden);
    // QDir::Hidden adds dot files to the listing, so a temporary file with such a name would show
    // up here too.
    EXPECT_EQ(entries, QStringList{QStringLiteral("keychain.json")});
}

TEST_F(KeychainTest, ABrokenFileReadsAsEmptyAndCanBeRewritten)
{
    ASSERT_TRUE(Keychain::setPassword(QStringLiteral("s"), QStringLiteral("a"), QStringLiteral("1")));
    {
        // The inner scope closes the file, which flushes the bytes to disk before the keychain
        // reads them.
        QFile file(Keychain::filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("\x01not json");
    }
    // The value stored above must not come back from memory: the answer follows what the file
    // holds now.
    EXPECT_FALSE(Keychain::password(QStringLiteral("s"), QStringLiteral("a")).has_value());
    ASSERT_TRUE(Keychain::setPassword(QStringLiteral("s"), QStringLiteral("a"), QStringLiteral("2")));
    EXPECT_EQ(Keychain::password(QStringLiteral("s"), QStringLiteral("a")), QStringLiteral("2"));
}
