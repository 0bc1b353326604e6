// The keychain against a real secret service: GNOME Keyring on a private
// session bus, started here with a throw-away home. Its own program, and each
// test its own process (as ctest runs them), because a process meets one bus.
#include "platform/foundation/Keychain.h"
#include "platform/foundation/Sandbox.h"
#include "service/Preference.h"

#include "support/LogCapture.h"
#include "support/PrivateKeyring.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <utility>

#include <sys/stat.h>

using platform::Keychain;

namespace {

const QString kLogin = QStringLiteral("com.orbitcampus.login");

// Gives a test its own bus, keyring and sandbox root. A test calls startSession() first and skips
// when it returns false. It then calls settle() before looking at final results, because the
// keychain passes work to the service after its calls have returned.
class KeychainServiceTest : public ::testing::Test
{
protected:
    // False (the test then skips, saying why) when the bus or the daemon
    // could not come up.
    bool startSession(PrivateKeyring::Start how)
    {
        // Static, so it outlives the fixture object, which gtest makes anew for each test.
        // std::exchange sets the flag and returns its old value: the first call in a process gets
        // false and goes on, a second gets true and skips.
        static bool keychainUsed = false;
        if (std::exchange(keychainUsed, true)) {
            m_skipReason = "the keychain met its bus earlier in this process: run each test alone, as ctest does";
            return false;
        }
        QString why;
        if (!m_home.isValid() || !m_keyring.start(how, &why)) {
            m_skipReason = why.toStdString();
            return false;
        }
        // Saved only once the session is up. TearDown takes a null value to mean that the sandbox
        // root was never moved and leaves it alone.
        m_previousRoot = platform::Sandbox::root();
        platform::Sandbox::setRoot(m_home.path());
        return true;
    }

    // No process of the private bus outlives the test.
    void TearDown() override
    {
        QString why;
        // This also runs after a skipped test and after a test that stopped the bus itself, so
        // stop() is expected to succeed when there is nothing left to stop.
        EXPECT_TRUE(m_keyring.stop(&why)) << why.toStdString();
        if (!m_previousRoot.isNull())
            platform::Sandbox::setRoot(m_previousRoot);
    }

    // Waits until the keychain has carried out everything asked so far.
    static void settle()
    {
        QEventLoop loop;
        bool settled = false;
        // The callback may run before whenSettled returns. A quit() ahead of exec() has no effect,
        // so without the flag the loop would then sit there until the timeout.
        Keychain::whenSettled(&loop, [&] {
            settled = true;
            loop.quit();
        });
        // A limit of two minutes: the timer ends the loop with the flag still false, and the
        // assertion fails instead of the test hanging. As the loop is the receiver, the timer dies
        // with it when settle() returns early.
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        if (!settled)
            loop.exec();
        ASSERT_TRUE(settled) << "the keychain never settled";
    }

    // Puts an item in the private file without going through the keychain, as JSON nested by
    // service and then account. Items already there are read first and kept; a file that is
    // missing or not JSON counts as an empty object.
    static void writeFileItem(const QString &service, const QString &account, const QString &secret)
    {
        QDir().mkpath(QFileInfo(Keychain::filePath()).absolutePath());
        QFile file(Keychain::filePath());
        QJsonObject items;
        if (file.open(QIODevice::ReadOnly)) {
            items = QJsonDocument::fromJson(file.readAll()).object();
            file.close();
        }
        // toObject() returns a copy, so the changed accounts have to be inserted back under their
        // service.
        auto accounts = items.value(service).toObject();
        accounts.insert(account, secret);
        items.insert(service, accounts);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(items).toJson());
    }

    // A missing file gives empty bytes, just like an empty one, so tests that need the file to be
    // gone ask QFile::exists instead.
    static QByteArray fileBytes()
    {
        QFile file(Keychain::filePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The next start, in the sandbox `next`: the same sandbox files, a
    // keychain that knows nothing yet.
    static void startAgainIn(const QTemporaryDir &next)
    {
        ASSERT_TRUE(next.isValid());
        // Worked out before setRoot, while filePath() still points into the old sandbox.
        const auto listed =
            QDir(QFileInfo(Keychain::filePath()).absolutePath()).filePath(QStringLiteral("service-accounts.json"));
        platform::Sandbox::setRoot(next.path());
        const QDir folder(QFileInfo(Keychain::filePath()).absolutePath());
        ASSERT_TRUE(QDir().mkpath(folder.path()));
        // Just the list of accounts is carried over, not the private file. Both callers settle
        // beforehand, so the secrets they stored are in the service by then. QFile::copy refuses
        // to overwrite, so the new sandbox must not have a list yet.
        ASSERT_TRUE(QFile::copy(listed, folder.filePath(QStringLiteral("service-accounts.json"))));
    }

    static unsigned modeOf(const QString &path)
    {
        // The struct keyword is needed because stat also names the function called on the next
        // line.
        struct stat info {};
        // On failure the result is 0xffff, which lies above the largest masked mode, 0777, so a
        // missing file cannot pass for one with the expected mode.
        if (::stat(QFile::encodeName(path).constData(), &info) != 0)
            return 0xffff;
        return info.st_mode & 0777;
    }

    std::string m_skipReason;
    // Declared before the keyring, so it is destroyed after it and the home folder is still there
    // while the keyring object goes away.
    QTemporaryDir m_home;
    PrivateKeyring m_keyring;
    QString m_previousRoot;
};

} // namespace

// Follows secrets along the working path: taken over from the file, stored, overwritten, then
// deleted by account and by service. password() can answer from what the process knows, so
// itemsInService() asks the keyring separately what really arrived there.
TEST_F(KeychainServiceTest, StoresReadsDeletesInTheServiceAndMovesSecretsOutOfTheFile)
{
    const auto chat = QStringLiteral("chatwelli.keychain.server");
    // Non-ASCII characters, a space and both kinds of quote, so a slip in encoding or quoting
    // would change the value on its way.
    const auto secret = QStringLiteral("密码 p@ss\"'");
    if (!startSession(PrivateKeyring::Start::Unlocked))
        GTEST_SKIP() << m_skipReason;
    // Left by a session that ran without a secret service.
    writeFileItem(chat, QStringLiteral("t138"), QStringLiteral("chat-from-file"));
    // Opened before the first settle(), so the log checks at the end also see the announcement of
    // the service and the first move out of the file.
    LogCapture log;

    settle();
    ASSERT_TRUE(Keychain::usesSecretService());
    EXPECT_TRUE(Keychain::knowsEveryItem());
    EXPECT_FALSE(QFile::exists(Keychain::filePath())) << "the file still holds a secret the service answers for";
    EXPECT_EQ(m_keyring.itemsInService(chat, QStringLiteral("t138")), 1);
    EXPECT_EQ(Keychain::password(chat, QStringLiteral("t138")), QStringLiteral("chat-from-file"));

    // Readable at once, then only the service holds it.
    std::optional<Keychain::Kept> kept;
    ASSERT_TRUE(Keychain::setPassword(kLogin, QStringLiteral("138"), secret, [&kept](Keychain::Kept k) { kept = k; }));
    EXPECT_EQ(Keychain::password(kLogin, QStringLiteral("138")), secret);
    ASSERT_TRUE(Keychain::setPassword(kLogin, QStringLiteral("139"), QStringLiteral("other")));
    // An empty password is still a stored item: it must read back as an empty string, whereas an
    // account never stored gives no value.
    ASSERT_TRUE(Keychain::setPassword(kLogin, QStringLiteral("empty"), QString("")));
    settle();
    EXPECT_EQ(kept, Keychain::Kept::InService);
    EXPECT_EQ(m_keyring.itemsInService(kLogin, QStringLiteral("138")), 1);
    EXPECT_EQ(Keychain::password(kLogin, QStringLiteral("138")), secret);
    EXPECT_EQ(Keychain::password(kLogin, QStringLiteral("empty")), QString(""));
    EXPECT_FALSE(Keychain::password(kLogin, QStringLiteral("never stored")).has_value());
    ASSERT_TRUE(Keychain::setPassword(kLogin, QStringLiteral("138"), QStringLiteral("changed")));
    settle();
    EXPECT_EQ(Keychain::password(kLogin, QStringLiteral("138")), QStringLiteral("changed"));
    // Storing again has to replace the item; a second one for the same account would make this
    // count 2.
    EXPECT_EQ(m_keyring.itemsInService(kLogin, QStringLiteral("138")), 1);
    EXPECT_FALSE(QFile::exists(Keychain::filePath()));

    // A secret that reached the file later moves at the next call.
    writeFileItem(kLogin, QStringLiteral("140"), QStringLiteral("late"));
    // The secret must be found at once, before settle() has given its move time to finish.
    EXPECT_EQ(Keychain::password(kLogin, QStringLiteral("140")), QStringLiteral("late"));
    ASSERT_TRUE(Keychain::setPassword(kLogin, QStringLiteral("141"), QStringLiteral("next")));
    settle();
    EXPECT_FALSE(QFile::exists(Keychain::filePath()));
    EXPECT_EQ(m_keyring.itemsInService(kLogin, QStringLiteral("140")), 1);
    EXPECT_EQ(Keychain::password(kLogin, QStringLiteral("140")), QStringLiteral("late"));

    // Delete: one account, then every account of a service (sign-out).
    ASSERT_TRUE(Keychain::deletePassword(chat, QStringLiteral("t138")));
    // Checked before settle(): a deletion counts for readers straight away, while the keyring's
    // own count is looked at only afterwards.
    EXPECT_FALSE(Keychain::password(chat, QStringLiteral("t138")).has_value());
    settle();
    EXPECT_EQ(m_keyring.itemsInService(chat, QStringLiteral("t138")), 0);
    EXPECT_TRUE(Keychain::deletePassword(chat, QStringLiteral("never there")));
    // The accounts came in by different ways, 140 through the file and the others through
    // setPassword, and one call has to remove them all.
    ASSERT_TRUE(Keychain::deleteAll(kLogin));
    settle();
    for (const auto &account : {QStringLiteral("138"), QStringLiteral("139"), QStringLiteral("140"),
                                QStringLiteral("141"), QStringLiteral("empty")}) {
        SCOPED_TRACE(account.toStdString());
        EXPECT_EQ(m_keyring.itemsInService(kLogin, account), 0);
        EXPECT_FALSE(Keychain::password(kLogin, account).has_value());
    }

    EXPECT_EQ(log.containing(QStringLiteral("secret service")).filter(QStringLiteral("kept by")).size(), 1);
    // Two moves of one secret each: chat-from-file during the first settle(), and late after it
    // was written to the file further on.
    EXPECT_EQ(log.containing(QStringLiteral("moved 1 secrets")).size(), 2) << log.lines().join(u'\n').toStdString();
    EXPECT_TRUE(log.containing(QStringLiteral("kept in the private file")).isEmpty());
    for (const auto &text : {secret, QStringLiteral("chat-from-file"), QStringLiteral("late"), QStringLiteral("other")})
        EXPECT_TRUE(log.containing(text).isEmpty()) << "a secret reached the log";
}

// The bus runs but nothing on it keeps secrets, so the file is the regular place. The outcome is
// therefore InFile, where the tests with a failing or silent service expect InFileForNow.
TEST_F(KeychainServiceTest, ABusWithoutASecretServiceKeepsTheFileAndSaysSoOnce)
{
    if (!startSession(PrivateKeyring::Start::BareBus))
        GTEST_SKIP() << m_skipReason;
    LogCapture log;

    std::optional<Keychain::Kept> kept;
    ASSERT_TRUE(Keychain::setPassword(QStringLiteral("s"), QStringLiteral("a"), QStringLiteral("file secret"),
                                      [&kept](Keychain::Kept k) { kept = k; }));
    settle();
    EXPECT_EQ(kept, Keychain::Kept::InFile) << "no service failed: nothing to tell the user";
    EXPECT_FALSE(Keychain::usesSecretService());
    EXPECT_EQ(Keychain::password(QStringLiteral("s"), QStringLiteral("a")), QStringLiteral("file secret"));
    EXPECT_TRUE(fileBytes().contains("file secret"));
    ASSERT_TRUE(Keychain::deletePassword(QStringLiteral("s"), QStringLiteral("a")));
    EXPECT_FALSE(Keychain::password(QStringLiteral("s"), QStringLiteral("a")).has_value());
    settle();
    // Asked again after settling, because work finished in the background must not bring the
    // deleted secret back.
    EXPECT_FALSE(Keychain::password(QStringLiteral("s"), QStringLiteral("a")).has_value());

    EXPECT_EQ(log.containing(QStringLiteral("no secret service answers")).size(), 1) << log.lines().join(u'\n').toStdString();
    EXPECT_TRUE(log.containing(QStringLiteral("file secret")).isEmpty());
}

// The daemon dies holding 138 and 139, and while it is away one is changed and the other deleted.
// Once it is back, the newer value and the missed deletion both have to reach it, and the file has
// to disappear.
TEST_F(KeychainServiceTest, AServiceThatComesBackTakesWhatTheFileKeptMeanwhile)
{
    if (!startSession(PrivateKeyring::Start::Unlocked))
        GTEST_SKIP() << m_skipReason;
    settle();
    // Read before the outage and compared at the end, since losing the daemon for a while must not
    // give the device a new id.
    const auto device = Preference::defaultPreference().appUUID();
    ASSERT_TRUE(Keychain::setPassword(kLogin, QStringLiteral("138"), QStringLiteral("before")));
    ASSERT_TRUE(Keychain::setPassword(kLogin, QStringLiteral("139"), QStringLiteral("to delete")));
    settle();
    QString why;
    ASSERT_TRUE(m_keyring.killDaemon(&why)) << why.toStdString();
    ASSERT_TRUE(Keychain::setPassword(kLogin, QStringLiteral("138"), QStringLiteral("after")));
    ASSERT_TRUE(Keychain::deletePassword(kLogin, QStringLiteral("139")));
    settle();
    ASSERT_TRUE(fileBytes().contains("after"));

    ASSERT_TRUE(m_keyring.restartDaemon(&why)) << why.toStdString();
    // This one settle() has three things to bring to the service: the new 140, the changed 138 and
    // the deletion of 139.
    ASSERT_TRUE(Keychain::setPassword(kLogin, QStringLiteral("140"), QStringLiteral("next")));
    settle();
    EXPECT_TRUE(Keychain::usesSecretService());
    EXPECT_FALSE(QFile::exists(Keychain::filePath())) << "the file still holds what the service took";
    EXPECT_EQ(m_keyring.itemsInService(kLogin, QStringLiteral("138")), 1);
    EXPECT_EQ(m_keyring.itemsInService(kLogin, QStringLiteral("139")), 0) << "a deletion the service missed came back";
    EXPECT_EQ(m_keyring.itemsInService(kLogin, QStringLiteral("140")), 1);
    EXPECT_EQ(Keychain::password(kLogin, QStringLiteral("138")), QStringLiteral("after"));
    EXPECT_FALSE(Keychain::password(kLogin, QStringLiteral("139")).has_value());
    EXPECT_EQ(Preference::defaultPreference().appUUID(), device);
}

// The service takes calls but does not answer them. Callers must not be blocked by that, and a
// secret stored meanwhile must reach the disk before the keychain gives up waiting.
TEST_F(KeychainServiceTest, ASilentServiceHoldsNoCallerAndLosesNoSecret)
{
    if (!startSession(PrivateKeyring::Start::Silent))
        GTEST_SKIP() << m_skipReason;
    // Names 138 as an account whose secret is in the service, although this process has never seen
    // it. That is what lets the test tell an unread item from one that does not exist.
    ASSERT_TRUE(PrivateKeyring::listAsKeptInService(kLogin, QStringLiteral("138")));
    LogCapture log;

    std::optional<Keychain::Kept> kept;
    ASSERT_TRUE(Keychain::setPassword(kLogin, QStringLiteral("139"), QStringLiteral("typed"),
                                      [&kept](Keychain::Kept k) { kept = k; }));
    EXPECT_EQ(Keychain::password(kLogin, QStringLiteral("139")), QStringLiteral("typed"));
    // Waits for proof that a call is being held. The checks that follow would show nothing if the
    // service had not been asked yet.
    ASSERT_SOON(m_keyring.callsHeld() > 0, 20000);
    // The service holds the keychain's read, and still every call answers.
    EXPECT_FALSE(Keychain::knowsEveryItem());
    EXPECT_FALSE(Keychain::password(kLogin, QStringLiteral("138")).has_value());
    EXPECT_EQ(Keychain::password(kLogin, QStringLiteral("139")), QStringLiteral("typed"));
    // On disk within seconds, not only in memory for as long as the
    // keychain waits on the service.
    ASSERT_SOON(fileBytes().contains("typed"), 15000);
    // Being on disk is not yet an outcome: the callback stays silent until the keychain has
    // finished waiting for the service.
    EXPECT_FALSE(kept.has_value());

    // Once it has waited the service out, the secret is in the file.
    settle();
    EXPECT_EQ(kept, Keychain::Kept::InFileForNow);
    EXPECT_TRUE(fileBytes().contains("typed"));
    EXPECT_EQ(Keychain::password(kLogin, QStringLiteral("139")), QStringLiteral("typed"));
    EXPECT_FALSE(Keychain::knowsEveryItem()) << "what the service holds was never read";
    EXPECT_EQ(log.containing(QStringLiteral("did not answer")).size(), 1) << log.lines().join(u'\n').toStdString();
}

// A service that waits on an unlock prompt nobody answers yet: a secret
// stored meanwhile is in the private file within seconds, where a process
// ended while it waits would find it, and moves into the service once it
// answers.
TEST_F(KeychainServiceTest, ASecretWaitingOnAHeldServiceIsOnDiskWithinSecondsAndMovesInOnceItAnswers)
{
    if (!startSession(PrivateKeyring::Start::Unlocked))
        GTEST_SKIP() << m_skipReason;
    // A first store that goes through, so the hold below meets a service the keychain is already
    // using.
    ASSERT_TRUE(Keychain::setPassword(kLogin, QStringLiteral("139"), QStringLiteral("before")));
    settle();
    ASSERT_TRUE(Keychain::usesSecretService());
    QString why;
    ASSERT_TRUE(m_keyring.holdAnswers(&why)) << why.toStdString();

    std::optional<Keychain::Kept> kept;
    // Feeds only the printed line; the limit the test enforces is the 15000 ms given to
    // ASSERT_SOON.
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(Keychain::setPassword(kLogin, QStringLiteral("138"), QStringLiteral("typed"),
                                      [&kept](Keychain::Kept k) { kept = k; }));
    ASSERT_SOON(fileBytes().contains("typed"), 15000);
    std::printf("on disk after %lld ms of an unanswered service\n", static_cast<long long>(clock.elapsed()));
    // Owner read and write for the file, and the search bit as well for the folder, with nothing
    // for group or others. The copy written while the service is pending has to keep to this too.
    EXPECT_EQ(modeOf(Keychain::filePath()), 0600u);
    EXPECT_EQ(modeOf(QFileInfo(Keychain::filePath()).absolutePath()), 0700u);
    EXPECT_FALSE(kept.has_value()) << "the service has not answered yet";
    EXPECT_EQ(Keychain::password(kLogin, QStringLiteral("138")), QStringLiteral("typed"));

    ASSERT_TRUE(m_keyring.answerAgain(&why)) << why.toStdString();
    settle();
    // The callback reports the final place and passes over the stay in the file, so its first and
    // only value seen here is InService.
    EXPECT_EQ(kept, Keychain::Kept::InService);
    EXPECT_EQ(m_keyring.itemsInService(kLogin, QStringLiteral("138")), 1);
    EXPECT_FALSE(QFile::exists(Keychain::filePath())) << "the file still holds what the service took";
    EXPECT_EQ(Keychain::password(kLogin, QStringLiteral("138")), QStringLiteral("typed"));
}

// Whatever the bus started ends with it: a service it started on demand
// that has not noticed the bus go (held still here, as one still starting
// when the bus ends is) is not left running.
TEST_F(KeychainServiceTest, TheServicesTheBusStartedEndWithIt)
{
    if (!startSession(PrivateKeyring::Start::BareBus))
        GTEST_SKIP() << m_skipReason;
    m_keyring.callForService();
    ASSERT_SOON(!m_keyring.startedOnDemand().isEmpty(), 20000);
    const auto started = m_keyring.startedOnDemand();
    // A stopped process cannot react to the bus closing, and a SIGTERM stays pending until it is
    // continued. SIGKILL ends it even while it is stopped.
    for (const auto pid : started)
        ::kill(static_cast<pid_t>(pid), SIGSTOP);

    QString why;
    EXPECT_TRUE(m_keyring.stop(&why)) << why.toStdString();
    EXPECT_TRUE(m_keyring.processesLeft().isEmpty());
}

// Items in a locked keyring cannot be read, which must not be taken as their absence. Otherwise
// the next start would treat the device id as missing and store a new one over it.
TEST_F(KeychainServiceTest, AKeyringLockedAtTheNextStartIsNotTakenForAnEmptyOne)
{
    if (!startSession(PrivateKeyring::Start::Unlocked))
        GTEST_SKIP() << m_skipReason;
    auto &preference = Preference::defaultPreference();
    settle();
    ASSERT_FALSE(preference.appUUID().isEmpty());
    ASSERT_TRUE(Keychain::setPassword(kLogin, QStringLiteral("138"), QStringLiteral("kept")));
    settle();
    // The id has to be in the service before the lock; the same count at the end shows that the
    // second start added no further item.
    ASSERT_EQ(m_keyring.itemsInService(Preference::kUUIDService, Preference::kUUIDAccount), 1);
    QString why;
    ASSERT_TRUE(m_keyring.lock(&why)) << why.toStdString();

    QTemporaryDir next;
    // The helper's own ASSERTs would end only the helper, so this macro passes a fatal failure on
    // to the test.
    ASSERT_NO_FATAL_FAILURE(startAgainIn(next));
    LogCapture log;
    settle();

    EXPECT_FALSE(Keychain::knowsEveryItem()) << "a locked keyring read as an empty one";
    // The id this start works with while the stored one is out of reach. In the file it would be
    // taken into the service later, like other secrets found there, so it must not be written.
    const auto thisRun = preference.appUUID();
    ASSERT_TRUE(Keychain::deletePassword(kLogin, QStringLiteral("138")));
    settle();
    EXPECT_FALSE(fileBytes().contains(thisRun.toUtf8())) << "an id of this run would replace the device's";
    EXPECT_EQ(m_keyring.itemsInService(Preference::kUUIDService, Preference::kUUIDAccount), 1);
    EXPECT_FALSE(Keychain::password(kLogin, QStringLiteral("138")).has_value());
    // The secret was stored under the previous root and that file was not copied, so 138 appears
    // here as the account of a deletion still owed.
    EXPECT_TRUE(fileBytes().contains("138")) << "the deletion the locked keyring did not carry out is forgotten";
    EXPECT_EQ(log.containing(QStringLiteral("collection is locked")).size(), 1) << log.lines().join(u'\n').toStdString();
}

// Start-up holds the service back until its first frame is drawn: until
// released nothing reaches the service, yet every call answers at once from
// what the process knows; then it is read and given what was asked, in order.
TEST_F(KeychainServiceTest, AHeldServiceIsAskedNothingUntilReleased)
{
    if (!startSession(PrivateKeyring::Start::Unlocked))
        GTEST_SKIP() << m_skipReason;
    ASSERT_TRUE(Keychain::setPassword(kLogin, QStringLiteral("138"), QStringLiteral("kept")));
    settle();
    ASSERT_EQ(m_keyring.itemsInService(kLogin, QStringLiteral("138")), 1);

    QTemporaryDir next;
    ASSERT_NO_FATAL_FAILURE(startAgainIn(next));

    // Called straight after the new start and ahead of any other keychain call, so nothing can
    // have gone to the service yet.
    Keychain::holdService();
    std::optional<Keychain::Kept> kept;
    ASSERT_TRUE(Keychain::setPassword(kLogin, QStringLiteral("139"), QStringLiteral("typed"),
                                      [&kept](Keychain::Kept k) { kept = k; }));
    // settle() would wait out its two minutes and fail here. This loop runs for one second
    // instead, which gives background work the chance to break the hold if it can.
    QEventLoop loop;
    bool settled = false;
    // The loop is the callback's context and lives until the test ends, so this same callback can
    // still run after the release.
    Keychain::whenSettled(&loop, [&settled] { settled = true; });
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_FALSE(settled) << "the keychain settled while its service was held";
    EXPECT_FALSE(kept.has_value());
    EXPECT_EQ(m_keyring.itemsInService(kLogin, QStringLiteral("139")), 0) << "a store reached a held service";
    EXPECT_FALSE(Keychain::knowsEveryItem());
    EXPECT_FALSE(Keychain::password(kLogin, QStringLiteral("138")).has_value()) << "a held service was read";
    EXPECT_EQ(Keychain::password(kLogin, QStringLiteral("139")), QStringLiteral("typed"));

    Keychain::releaseService();
    settle();
    // Set by the callback registered during the hold, not by the one settle() adds for itself.
    EXPECT_TRUE(settled);
    EXPECT_EQ(kept, Keychain::Kept::InService);
    EXPECT_TRUE(Keychain::knowsEveryItem());
    // Stored before the new start and absent from the new sandbox's file, so the value can only
    // have been read from the service.
    EXPECT_EQ(Keychain::password(kLogin, QStringLiteral("138")), QStringLiteral("kept"));
    EXPECT_EQ(m_keyring.itemsInService(kLogin, QStringLiteral("139")), 1);
}

// A service that fails while the app runs: a locked collection, none to
// store in, a daemon gone. The secret stays readable, in the private file,
// the device id stays what it was, and the log says so once.
enum class Failure { Locked, NoDefaultCollection, DaemonKilled };

// Combines the session helpers of the base fixture with GetParam(), so the test below runs once
// for each Failure value.
class KeychainServiceFailureTest : public KeychainServiceTest, public ::testing::WithParamInterface<Failure>
{
};

TEST_P(KeychainServiceFailureTest, KeepsTheSecretInTheFileAndTheDeviceIdAsItWas)
{
    const auto failure = GetParam();
    // A missing collection is a state from the start, so even the first store meets it. The other
    // two cases begin with a working service and break it after "before" is stored.
    if (!startSession(failure == Failure::NoDefaultCollection ? PrivateKeyring::Start::WithoutCollection
                                                               : PrivateKeyring::Start::Unlocked))
        GTEST_SKIP() << m_skipReason;
    LogCapture log;
    auto &preference = Preference::defaultPreference();

    settle();
    const auto device = preference.appUUID();
    ASSERT_FALSE(device.isEmpty());
    ASSERT_TRUE(Keychain::setPassword(kLogin, QStringLiteral("138"), QStringLiteral("before")));
    settle();
    QString why;
    if (failure == Failure::Locked) {
        ASSERT_TRUE(m_keyring.lock(&why)) << why.toStdString();
    }
    if (failure == Failure::DaemonKilled) {
        ASSERT_TRUE(m_keyring.killDaemon(&why)) << why.toStdString();
    }

    std::optional<Keychain::Kept> kept;
    ASSERT_TRUE(Keychain::setPassword(kLogin, QStringLiteral("138"), QStringLiteral("after"),
                                      [&kept](Keychain::Kept k) { kept = k; }));
    // A second store during the same failure, which must be kept as well but must not add another
    // line to the log.
    ASSERT_TRUE(Keychain::setPassword(kLogin, QStringLiteral("139"), QStringLiteral("second")));
    settle();
    EXPECT_EQ(kept, Keychain::Kept::InFileForNow);
    EXPECT_FALSE(Keychain::usesSecretService());
    EXPECT_EQ(Keychain::password(kLogin, QStringLiteral("138")), QStringLiteral("after"));
    EXPECT_EQ(Keychain::password(kLogin, QStringLiteral("139")), QStringLiteral("second"));
    EXPECT_TRUE(fileBytes().contains("after"));
    EXPECT_EQ(modeOf(Keychain::filePath()), 0600u);
    EXPECT_EQ(modeOf(QFileInfo(Keychain::filePath()).absolutePath()), 0700u);
    EXPECT_EQ(preference.appUUID(), device) << "the device id was made anew";

    EXPECT_EQ(log.containing(QStringLiteral("secrets are kept in the private file")).size(), 1)
        << log.lines().join(u'\n').toStdString();
    // The device id is held to the same rule as the passwords and must not appear in the log.
    for (const auto &text : {QStringLiteral("after"), QStringLiteral("second"), device})
        EXPECT_TRUE(log.containing(text).isEmpty()) << "a secret reached the log";
}

// The lambda's result becomes the end of the test name, as in
// Failures/KeychainServiceFailureTest.KeepsTheSecretInTheFileAndTheDeviceIdAsItWas/Locked. gtest
// needs these names to be unique and not empty.
INSTANTIATE_TEST_SUITE_P(Failures, KeychainServiceFailureTest,
                         ::testing::Values(Failure::Locked, Failure::NoDefaultCollection, Failure::DaemonKilled),
                         [](const ::testing::TestParamInfo<Failure> &info) {
                             switch (info.param) {
                             case Failure::Locked:
                                 return std::string("Locked");
                             case Failure::NoDefaultCollection:
                                 return std::string("NoDefaultCollection");
                             case Failure::DaemonKilled:
                                 return std::string("DaemonKilled");
                             }
                             // Reached only by a value outside the enumerators, but the function
                             // needs a return on this path too.
                             return std::string();
                         });
