// The player's download manager against real servers: a transfer cut off
// halfway resumes with a Range request to a byte-identical file, a server
// that ignores the range or answers from the wrong place never corrupts the
// file, and a finished download is known after a restart.
#include "lessons/player/QPDownloadManager.h"

#include "platform/foundation/Sandbox.h"
#include "support/LocalHttpServer.h"
#include "support/LogCapture.h"
#include "support/SignedInEmulatorTest.h"
#include "support/Wait.h"

#include <QFile>

namespace {

// Drives the shared download manager through broken transfers and compares the file on disk with
// the bytes the server holds. Each attempt hands the manager the callbacks of a Reports object,
// waits for a final state and then looks at the file. The path follows from the URL, so a test can
// plant a partial file before a download and read the result afterwards. Faults come from a
// setting of the emulator that lasts until it is changed, or from a local server with handlers
// that treat ranges wrongly.
constexpr int kWait = 40000;

// A file that cannot be opened gives the same empty result as an empty one, so compare it with
// bytes known not to be empty.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The folder is created first because QFile does not create missing folders. A failed ASSERT
// leaves just this helper, not the calling test. The bytes are flushed when the file object goes
// out of scope.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// What one download reported.
struct Reports
{
    // The full history in order of arrival, so tests can check the first state as well as the
    // last.
    QList<int> states;
    double lastProgress = 0;

    // This callback and the one from state() capture this object, so it must stay in place and
    // outlive the download.
    QPSessionModel::Progress progress()
    {
        return [this](const QString &, const QString &, const QString &, const QString &, double value) {
            lastProgress = value;
        };
    }
    QPSessionModel::State state()
    {
        return [this](int value) { states.append(value); };
    }
    [[nodiscard]] bool ended() const
    {
        // A final state anywhere in the history counts, so this stays true once reached. A new
        // attempt therefore needs a new Reports, or its wait would end at once. A pause is not an
        // end.
        return states.contains(QPDownloadManager::Completed) || states.contains(QPDownloadManager::Failed);
    }
};

} // namespace

class LessonDownloadTest : public SignedInEmulatorTest
{
protected:
    void SetUp() override
    {
        SignedInEmulatorTest::SetUp();
        // The manager is one instance for all tests, so it reads its state anew here instead of
        // keeping what an earlier test left in memory.
        QPDownloadManager::sharedInstance().reloadForTesting();
    }

    // The word goes into the query as it is, without escaping, so it must be a plain one.
    void setFault(const char *fault)
    {
        httplib::Client admin("127.0.0.1", emulator().port(QStringLiteral("admin")));
        const auto reply = admin.Post((std::string("/admin/setting?key=media.fault&value=") + fault).c_str());
        ASSERT_TRUE(reply);
        ASSERT_EQ(reply->status, 200);
    }

    // Fetches the file without the manager, as a reference. Any failure gives empty bytes, so the
    // caller has to check the size.
    QByteArray served(const QString &name)
    {
        httplib::Client files("127.0.0.1", emulator().port(QStringLiteral("files")));
        const auto reply = files.Get(("/media/" + name).toStdString().c_str());
        return reply && reply->status == 200 ? QByteArray::fromStdString(reply->body) : QByteArray();
    }
};

TEST_F(LessonDownloadTest, ACutTransferResumesToAByteIdenticalFileKnownAfterARestart)
{
    auto &manager = QPDownloadManager::sharedInstance();
    const QString url = emulator().filesBase() + QStringLiteral("/media/lesson-2.mp4");
    // The reference copy is fetched before the fault is switched on, so the cut cannot touch it.
    const QByteArray whole = served(QStringLiteral("lesson-2.mp4"));
    ASSERT_GT(whole.size(), 10000);

    setFault("cut");
    Reports first;
    manager.download(url, first.progress(), first.state());
    ASSERT_SOON(first.ended(), kWait);
    EXPECT_EQ(first.states.last(), QPDownloadManager::Failed);
    // The partial file must be neither empty nor whole; otherwise the second download would have
    // nothing to resume.
    const qint64 partial = QFileInfo(QPDownloadManager::filePathForUrl(url)).size();
    EXPECT_GT(partial, 0);
    EXPECT_LT(partial, whole.size());
    EXPECT_FALSE(manager.isCompletion(url));

    setFault("none");
    Reports second;
    manager.download(url, second.progress(), second.state());
    ASSERT_SOON(second.ended(), kWait);
    EXPECT_EQ(second.states.first(), QPDownloadManager::Downloading);
    EXPECT_EQ(second.states.last(), QPDownloadManager::Completed);
    // Equality with the reference shows that the join neither repeats nor skips bytes.
    EXPECT_EQ(fileBytes(QPDownloadManager::filePathForUrl(url)), whole);
    EXPECT_DOUBLE_EQ(second.lastProgress, 1.0);

    // A restart reads the list file: the video is whole and not fetched again.
    manager.reloadForTesting();
    EXPECT_TRUE(manager.isCompletion(url));
    EXPECT_EQ(manager.fileTotalLength(url), whole.size());
    // Asked again, it says so in the log and fetches nothing.
    LogCapture log;
    Reports third;
    manager.download(url, third.progress(), third.state());
    // There is no wait: the state is reported before download() returns, and Downloading does not
    // appear because no transfer starts.
    EXPECT_EQ(third.states, QList<int>{QPDownloadManager::Completed});
    EXPECT_EQ(log.lines().count(QStringLiteral("----该资源已下载完成")), 1);
    // An id of 0 stands for a URL without a running task.
    EXPECT_EQ(manager.taskIdentifier(url), 0);
}

TEST_F(LessonDownloadTest, AskingAgainPausesAndAThirdTimeResumesUnderANewTaskId)
{
    auto &manager = QPDownloadManager::sharedInstance();
    const QString url = emulator().filesBase() + QStringLiteral("/media/lesson-1.mp4");
    setFault("stall"); // holds the body so the transfer stays running
    Reports reports;
    manager.download(url, reports.progress(), reports.state());
    const int firstId = manager.taskIdentifier(url);
    EXPECT_GT(firstId, 0);
    // The same call acts as a switch: it pauses a running transfer and continues a paused one.
    // Both states are checked without waiting, so they are reported within the call.
    manager.download(url, reports.progress(), reports.state());
    EXPECT_EQ(reports.states.last(), QPDownloadManager::Suspended);
    manager.download(url, reports.progress(), reports.state());
    EXPECT_EQ(reports.states.last(), QPDownloadManager::Downloading);
    // The stall has to be lifted before the wait, or the held body would keep the transfer from
    // completing.
    setFault("none");
    ASSERT_SOON(reports.states.last() == QPDownloadManager::Completed, kWait);
    EXPECT_EQ(fileBytes(QPDownloadManager::filePathForUrl(url)), served(QStringLiteral("lesson-1.mp4")));
    // Another download gets an id of its own, never a reused one.
    const QString other = emulator().filesBase() + QStringLiteral("/media/lesson-2.mp4?copy=2");
    Reports second;
    manager.download(other, second.progress(), second.state());
    // The query makes this a different URL with its own task. The id is read right after the
    // start, while the task still exists.
    EXPECT_GT(manager.taskIdentifier(other), firstId);
    // Waiting for the end keeps the callbacks from reaching second after the test has left.
    ASSERT_SOON(second.ended(), kWait);
}

TEST_F(LessonDownloadTest, ServersThatMishandleTheRangeNeverCorruptTheFile)
{
    // The repeating alphabet makes misplaced bytes visible: offset 1000 holds 'm' (1000 % 26 =
    // 12), while the start of the body holds 'a'.
    QByteArray body;
    for (int i = 0; i < 50000; ++i)
        body.append(char('a' + i % 26));
    LocalHttpServer server;
    // Answers every request with the whole body, range or not.
    server.server().Get("/whole.mp4", [body](const httplib::Request &request, httplib::Response &response) {
        const_cast<httplib::Request &>(request).ranges.clear(); // the library would answer the range itself
        response.status = 200;
        response.set_content(body.constData(), size_t(body.size()), "video/mp4");
    });
    // Answers a range with bytes from the start while claiming them.
    server.server().Get("/shifted.mp4", [body](const httplib::Request &request, httplib::Response &response) {
        const_cast<httplib::Request &>(request).ranges.clear();
        // A resumed request gets a 206 that names bytes 0-49999/50000, although the client asked
        // to continue from a later offset.
        if (request.has_header("Range")) {
            response.status = 206;
            response.set_header("Content-Range", "bytes 0-" + std::to_string(body.size() - 1) + "/"
                                                     + std::to_string(body.size()));
        }
        response.set_content(body.constData(), size_t(body.size()), "video/mp4");
    });
    ASSERT_TRUE(server.start());
    auto &manager = QPDownloadManager::sharedInstance();
    // The body has no 'Z', so any planted byte that survives shows in the comparison.
    const QByteArray stale = QByteArray(1000, 'Z');

    const QString whole = server.url(QStringLiteral("/whole.mp4")).toString();
    writeFile(QPDownloadManager::filePathForUrl(whole), stale);
    Reports first;
    manager.download(whole, first.progress(), first.state());
    ASSERT_SOON(first.ended(), kWait);
    EXPECT_EQ(first.states.last(), QPDownloadManager::Completed);
    // A full 200 answer to a range request must replace the planted bytes. Appending it would
    // leave 51000 bytes that begin with 'Z'.
    EXPECT_EQ(fileBytes(QPDownloadManager::filePathForUrl(whole)), body);

    const QString shifted = server.url(QStringLiteral("/shifted.mp4")).toString();
    // These are the true first 1000 bytes, so the failure expected below comes from the wrong
    // range and not from the content already on disk.
    writeFile(QPDownloadManager::filePathForUrl(shifted), body.left(1000));
    Reports second;
    manager.download(shifted, second.progress(), second.state());
    ASSERT_SOON(second.ended(), kWait);
    EXPECT_EQ(second.states.last(), QPDownloadManager::Failed);
    // The bytes already there stay, and nothing misplaced is added after them.
    EXPECT_EQ(fileBytes(QPDownloadManager::filePathForUrl(shifted)), body.left(1000));
}

TEST_F(LessonDownloadTest, OutsideNamesNeverLeaveTheFolderNorShareAFile)
{
    const QString folder = QPDownloadManager::cacheDirectory();
    // The last part of this URL is "..", which would lead to the parent folder if it were used as
    // a file name.
    const QString up = QPDownloadManager::filePathForUrl(QStringLiteral("http://127.0.0.1/x/.."));
    EXPECT_EQ(QFileInfo(up).absolutePath(), QFileInfo(folder).absoluteFilePath());
    // Both URLs end in v.mp4. With a shared path, one download would resume on top of the other's
    // bytes.
    EXPECT_NE(QPDownloadManager::filePathForUrl(QStringLiteral("http://a/1/v.mp4")),
              QPDownloadManager::filePathForUrl(QStringLiteral("http://a/2/v.mp4")));
    EXPECT_TRUE(folder.startsWith(platform::Sandbox::documents()));
}
