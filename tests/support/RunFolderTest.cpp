// A test program keeps what it and the programs it starts write to the
// temporary folder in a folder of its run: a run that ends removes it, and
// one killed before its clean-up (ctest's timeout, a crash) leaves it to the
// next run of any test program, which removes it.
#include "support/Wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Starts this program again on this very test, as a run of its own whose
// part is `part` (see partOfARun), and answers what it told on its first line.
QString startRun(QProcess &run, const char *part)
{
    run.setProgram(QCoreApplication::applicationFilePath());
    run.setArguments({QStringLiteral("--gtest_filter=RunFolder.*")});
    auto environment = QProcessEnvironment::systemEnvironment();
    // Where the runs started here put their folders, as this run was told.
    environment.insert(QStringLiteral("TMPDIR"), QFileInfo(QFileInfo(QDir::tempPath()).path()).path());
    environment.insert(QStringLiteral("ORBIT_RUN_FOLDER_PART"), QLatin1String(part));
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    run.start();
    QByteArray out;
    const auto told = [&] {
        out += run.readAllStandardOutput();
        return out.contains("told ") && out.indexOf('\n', out.indexOf("told ")) > 0;
    };
    if (!QTest::qWaitFor(told, 60000))
        return {};
    return QString::fromLocal8Bit(out.mid(out.indexOf("told ") + 5).split('\n').value(0)).trimmed();
}

// In a run started by startRun: its part, done in place of the test.
bool partOfARun()
{
    const QByteArray part = qgetenv("ORBIT_RUN_FOLDER_PART");
    if (part == "write-and-hang") {
        // A database written in the temporary folder, then a hang.
        QFile file(QDir::tempPath() + QStringLiteral("/state.db"));
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(1 << 20, 'x')) != 1 << 20)
            return true;
        file.close();
        std::printf("told %s\n", qPrintable(file.fileName()));
        std::fflush(stdout);
        QThread::sleep(300);
        return true;
    }
    if (part == "tell-its-folder") {
        std::printf("told %s\n", qPrintable(QDir::tempPath()));
        std::fflush(stdout);
        return true;
    }
    return false;
}

// The folder of the run that wrote `path`: the one right under orbit-tests.
QString runFolderOf(const QString &path)
{
    QString folder = path;
    while (!folder.isEmpty() && QFileInfo(folder).dir().dirName() != QLatin1String("orbit-tests"))
        folder = QFileInfo(folder).path();
    return folder;
}

} // namespace

TEST(RunFolder, ARunKilledBeforeItsCleanUpLeavesItsFilesToTheNextRunOnly)
{
    if (partOfARun())
        return;
    const QString mine = runFolderOf(QDir::tempPath());
    ASSERT_TRUE(QDir::tempPath().contains(QLatin1String("/orbit-tests/"))) << qPrintable(QDir::tempPath());

    // A run that writes a database in the temporary folder and hangs, killed
    // as ctest kills a test out of time.
    QProcess hung;
    const QString written = startRun(hung, "write-and-hang");
    ASSERT_FALSE(written.isEmpty());
    const QString left = runFolderOf(written);
    ASSERT_NE(left, mine);
    hung.kill();
    ASSERT_TRUE(hung.waitForFinished(30000));

    // The next run removes it (or another test program starting meanwhile
    // did), and removes its own folder as it ends; the folder of this run,
    // still going, stays.
    QProcess next;
    const QString nextFolder = startRun(next, "tell-its-folder");
    ASSERT_FALSE(nextFolder.isEmpty());
    ASSERT_TRUE(next.waitForFinished(60000));
    EXPECT_EQ(next.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(next.exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(left));
    EXPECT_FALSE(QFileInfo::exists(left + QStringLiteral(".lock")));
    EXPECT_FALSE(QFileInfo::exists(runFolderOf(nextFolder)));
    EXPECT_TRUE(QFileInfo::exists(mine));
}
