// Every test program runs in a fresh temporary sandbox home, offscreen unless
// ORBIT_TEST_QPA names another platform (the Xvfb run uses "xcb"), and keeps
// all it writes to the temporary folder in a folder of its run that the next
// run removes when this one could not.
#include "platform/foundation/Sandbox.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/FontWarmup.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

namespace {

// What a run writes to the temporary folder, and what the servers and tools
// it starts write there (TMPDIR names the folder for them), goes to
// <tmp>/orbit-tests/<program>-XXXXXX. Beside it, <folder>.lock is locked for
// as long as the run lives: the kernel lets the lock go however the run ends,
// so a folder whose lock can be taken belongs to a run that ended without
// its clean-up (killed by ctest's timeout, crashed), and the next run to
// start removes it.
class RunFolder
{
public:
    bool open(const char *program)
    {
        const QString root = QDir::tempPath() + QStringLiteral("/orbit-tests");
        if (!QDir().mkpath(root))
            return false;
        sweep(root);
        QByteArray pattern = QFile::encodeName(root + QLatin1Char('/') + QFileInfo(QString::fromLocal8Bit(program)).fileName())
            + "-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            return false;
        m_path = QFile::decodeName(pattern);
        // Locked under a name the sweep passes over, then put in place: a
        // sweep never finds the lock before it is held.
        const QByteArray taking = QFile::encodeName(m_path) + ".taking";
        m_lock = ::open(taking.constData(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
        if (m_lock < 0 || ::flock(m_lock, LOCK_EX | LOCK_NB) != 0
            || ::rename(taking.constData(), QFile::encodeName(lockOf(m_path)).constData()) != 0) {
            QDir(m_path).removeRecursively();
            return false;
        }
        qputenv("TMPDIR", QFile::encodeName(m_path));
        return true;
    }

    ~RunFolder()
    {
        if (m_path.isEmpty())
            return;
        QDir(m_path).removeRecursively();
        QFile::remove(lockOf(m_path));
        ::close(m_lock);
    }

private:
    static QString lockOf(const QString &folder) { return folder + QStringLiteral(".lock"); }

    // Removes the folders of runs that are gone.
    static void sweep(const QString &root)
    {
        const auto locks = QDir(root).entryList({QStringLiteral("*.lock")}, QDir::Files);
        for (const auto &name : locks) {
            const QString lock = root + QLatin1Char('/') + name;
            const int fd = ::open(QFile::encodeName(lock).constData(), O_RDWR | O_CLOEXEC);
            if (fd < 0)
                continue;
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                QDir(lock.chopped(5)).removeRecursively();
                QFile::remove(lock);
            }
            ::close(fd);
        }
    }

    QString m_path;
    int m_lock = -1;
};

} // namespace

int main(int argc, char **argv)
{
    // First made and last removed: everything below writes into it.
    RunFolder runFolder;
    if (!runFolder.open(argv[0])) {
        std::fprintf(stderr, "cannot make the run's temporary folder under %s\n", qPrintable(QDir::tempPath()));
        return 2;
    }
    const QByteArray platform = qgetenv("ORBIT_TEST_QPA");
    qputenv("QT_QPA_PLATFORM", platform.isEmpty() ? QByteArray("offscreen") : platform);
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Screens are tested in the fonts the app shows them in.
    platform::matchFontsForChinese();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);

    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    qputenv("ORBIT_HOME", home.path().toUtf8());
    // Qt wants a private runtime folder; the shared /tmp draws a warning on every run.
    const QString runtime = home.path() + QStringLiteral("/runtime");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    // Secrets of tests never reach the desktop's own keyring; the keychain's
    // service tests bring a bus of their own.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    platform::Sandbox::setRoot(home.path());

    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    platform::drawTextUnhinted();
    const int result = RUN_ALL_TESTS();
    // Requests still in flight when the last test ends (a sign-in's
    // follow-ups, a push stream) are ended here, so that their replies are
    // freed before the application goes instead of being reported as leaks.
    platform::HttpClient::shared().cancelAll();
    // The network thread hands the aborted replies back asynchronously.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return result;
}
