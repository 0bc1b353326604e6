// The short-video cache and upload against the emulator's video file server
// and against a server that misbehaves: what ends up on disk must be the
// clip, byte for byte, or nothing counted as complete.
#include "VideoTestSupport.h"

#include "support/EmulatorProcess.h"
#include "support/LocalHttpServer.h"
#include "support/TcpProxy.h"
#include "support/Wait.h"

#include "platform/foundation/Archiver.h"
#include "platform/foundation/Sandbox.h"
#include "service/ServiceConfig.h"
#include "video/LQSmall2BigDownloadManager.h"
#include "video/THCVideoUploadManager.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Manager = LQSmall2BigDownloadManager;

// One upload's outcome: on success both names are filled and error stays empty, on failure the
// reverse. Either callback sets done.
struct Upload
{
    bool done = false;
    QString fileName;
    QString groupName;
    std::optional<platform::Error> error;
};

// Turns the callback upload into a blocking call: both callbacks write into the local result, and
// the wait keeps going until one of them has set done. Callers look at error first, since the
// names mean something only without one.
Upload upload(const QString &path)
{
    Upload result;
    THCVideoUploadManager::uploadVideo2VideoServer(
        path,
        [&](const QString &fileName, const QString &groupName) {
            result.fileName = fileName;
            result.groupName = groupName;
            result.done = true;
        },
        [&](const platform::Error &error) {
            result.error = error;
            result.done = true;
        });
    EXPECT_SOON(result.done, 10000);
    return result;
}

class VideoCacheTest : public ::testing::Test
{
protected:
    // The manager is one shared object that outlives each test, so its records have to go as well
    // as its files; otherwise a clip left by one test would already count as cached in the next.
    void SetUp() override
    {
        Manager::sharedInstance()->deleteVideoCache();
        QDir(Manager::cacheDirectory()).removeRecursively();
    }
    void TearDown() override
    {
        Manager::sharedInstance()->deleteVideoCache();
        // The base is process-wide, and the servers a test starts are locals of its body, already
        // destroyed when this runs.
        ServiceConfig::setVideoFileBase({});
    }

    // States reported for `url`, in order, until one of complete or failed.
    QList<int> downloadAndWait(const QString &url, const QString &fileId,
                               const std::function<void()> &onFirstPiece = {})
    {
        QList<int> states;
        bool first = true;
        Manager::sharedInstance()->download(
            url, fileId,
            [&](double, const QString &, const QString &, const QString &, const QString &) {
                if (first && onFirstPiece) {
                    first = false;
                    onFirstPiece();
                }
            },
            [&](int state) { states.append(state); });
        // Only Complete and Failed end the wait; Downloading and Paused are steps on the way and
        // stay in the list for the caller to check.
        EXPECT_SOON(states.contains(Manager::Complete) || states.contains(Manager::Failed), 10000);
        return states;
    }
};

TEST_F(VideoCacheTest, UploadedClipComesBackWholeThroughACutAndResumedDownload)
{
    EmulatorProcess emulator;
    QString why;
    ASSERT_TRUE(emulator.start(&why)) << why.toStdString();
    // The proxy stands between the cache and the file server so that the connection can be broken
    // on purpose. The base has to name the proxy's port, not the emulator's, or the traffic would
    // pass it by.
    TcpProxy proxy(emulator.port(QStringLiteral("files")));
    ASSERT_TRUE(proxy.start());
    ServiceConfig::setVideoFileBase(QStringLiteral("http://127.0.0.1:%1").arg(proxy.port()));

    const QByteArray original = readAll(testClip());
    // The clip must be clearly longer than the 300000 byte cut below. With 500001 bytes, at least
    // 200001 are still to come when the connection breaks.
    ASSERT_GT(original.size(), 500000);
    QTemporaryDir temp;
    const auto recorded = temp.filePath(QStringLiteral("recorded.mp4"));
    // A successful upload takes its source file away, so it gets a copy and the generated clip
    // stays for the other tests.
    ASSERT_TRUE(writeAll(recorded, original));

    const auto stored = upload(recorded);
    ASSERT_FALSE(stored.error) << stored.error->domain.toStdString();
    EXPECT_EQ(stored.groupName, QStringLiteral("group1"));
    const auto url = THCVideoUploadManager::downloadUrl(stored.groupName, stored.fileName);
    auto *cache = Manager::sharedInstance();
    // Moved, not copied, and known as the user's own complete clip.
    EXPECT_FALSE(QFile::exists(recorded));
    // The clip is filed under the path of its download URL, so the sender never has to fetch what
    // was just uploaded.
    EXPECT_EQ(readAll(Manager::cachePath(url)), original);
    EXPECT_TRUE(cache->isCompletion(url));
    EXPECT_TRUE(cache->isSelfVideoOrNot(url));
    EXPECT_EQ(cache->fileTotalLength(url), original.size());

    // Another phone: nothing cached yet. The connection breaks after the
    // first piece; the file keeps what arrived.
    cache->deleteVideoCache();
    ASSERT_FALSE(cache->isCompletion(url));
    proxy.cutRepliesAfter(300000);
    const auto cut = downloadAndWait(url, stored.fileName);
    // Zero lifts the limit; the resumed download runs through the same proxy and has to reach the
    // end.
    proxy.cutRepliesAfter(0);
    EXPECT_EQ(cut.last(), Manager::Failed);
    const qint64 partial = QFileInfo(Manager::cachePath(url)).size();
    // With nothing on disk the second start would be a fresh download and the test would no longer
    // show a resume.
    ASSERT_GT(partial, 0);
    ASSERT_LE(partial, 300000);
    // The record holds the full length although only a part arrived; that difference is what tells
    // a partial file from a complete one.
    EXPECT_EQ(cache->fileTotalLength(url), original.size());
    EXPECT_FALSE(cache->isCompletion(url));
    EXPECT_FALSE(cache->hasTask(url));

    // The next start goes on from the partial size.
    const auto resumed = downloadAndWait(url, stored.fileName);
    EXPECT_EQ(resumed.first(), Manager::Downloading);
    EXPECT_EQ(resumed.last(), Manager::Complete);
    // Comparing the bytes, not just the size, also catches a resumed piece joined at the wrong
    // place.
    EXPECT_EQ(readAll(Manager::cachePath(url)), original);
    EXPECT_TRUE(cache->isCompletion(url));
    EXPECT_EQ(cache->sessionModelsArray().size(), 1); // one record per URL

    // Complete: no request at all, state 2 at once.
    QList<int> states;
    // Nothing runs the event loop before the check, so the state must be reported before
    // download() returns.
    cache->download(url, stored.fileName, {}, [&](int state) { states.append(state); });
    EXPECT_EQ(states, QList<int>{Manager::Complete});
    EXPECT_FALSE(cache->hasTask(url));

    // The demo school's clips are on the server under their seeded names.
    const auto demo = ServiceConfig::videoFileBase() + QStringLiteral("/group1/demo-short-1.mp4");
    EXPECT_EQ(downloadAndWait(demo, QStringLiteral("demo-short-1.mp4")).last(), Manager::Complete);
    EXPECT_EQ(readAll(Manager::cachePath(demo)),
              readAll(QStringLiteral(ORBIT_EMULATOR_MEDIA) + QStringLiteral("/short-1.mp4")));
}

TEST_F(VideoCacheTest, ABadOrUnsignedAnswerNeverCorruptsTheCachedFile)
{
    const QByteArray body = readAll(testClip());
    ASSERT_FALSE(body.isEmpty());
    const std::string clip = body.toStdString();
    LocalHttpServer server;
    std::string lastRange;
    // The captured part of the path picks the misbehaviour: /group1/missing.mp4 gives "missing".
    server.server().Get(R"(/group1/(\w+)\.mp4)", [&](const httplib::Request &request, httplib::Response &response) {
        {
            // The handler runs on a server thread while the test body reads lastRange, so both
            // sides take the lock.
            const std::lock_guard lock(server.mutex);
            lastRange = request.get_header_value("Range");
        }
        // Keep the library from answering the range itself.
        const_cast<httplib::Request &>(request).ranges.clear();
        const std::string name = request.matches[1];
        if (name == "ignores") {
            response.status = 200;
            response.set_content(clip, "video/mp4");
        } else if (name == "missing") {
            response.status = 404;
            response.set_content("<html>not found</html>", "text/html");
        } else if (name == "wrongstart") {
            // The request asks for byte 5000 onwards, but this answer says it starts at 0 and
            // carries the whole clip. Appending it would leave 5000 bytes too many, with the
            // beginning twice.
            response.status = 206;
            response.set_header("Content-Range", "bytes 0-" + std::to_string(clip.size() - 1) + "/"
                                                     + std::to_string(clip.size()));
            response.set_content(clip, "video/mp4");
        }
    });
    ASSERT_TRUE(server.start());
    ServiceConfig::setVideoFileBase(server.url({}).toString());

    const struct
    {
        const char *name;
        bool completes;
    } cases[] = {
        {"ignores", true},      // a 200 to a ranged request starts the file again
        {"missing", false},     // an error page is not the clip
        {"wrongstart", false},  // a piece that does not follow the file's end
    };
    auto *cache = Manager::sharedInstance();
    // Stands for an earlier, interrupted download: bytes 0 to 4999 are on disk, so the next one
    // wanted is 5000.
    const QByteArray head = body.left(5000);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto url = server.url(QStringLiteral("/group1/%1.mp4").arg(QLatin1String(c.name))).toString();
        // Only the file is planted, without a record, so the resume offset has to come from the
        // size on disk.
        ASSERT_TRUE(writeAll(Manager::cachePath(url), head));
        const auto states = downloadAndWait(url, QStringLiteral("%1.mp4").arg(QLatin1String(c.name)));
        {
            const std::lock_guard lock(server.mutex);
            // Shows that the request really was a ranged one; without that, the 200 case would
            // prove nothing about starting over.
            EXPECT_EQ(lastRange, "bytes=5000-");
        }
        const auto onDisk = readAll(Manager::cachePath(url));
        if (c.completes) {
            EXPECT_EQ(states.last(), Manager::Complete);
            EXPECT_EQ(onDisk, body);
            EXPECT_TRUE(cache->isCompletion(url));
        } else {
            EXPECT_EQ(states.last(), Manager::Failed);
            // A refused answer leaves the earlier piece exactly as it was, neither extended nor
            // emptied, so a later start can still go on from it.
            EXPECT_EQ(onDisk, head);
            EXPECT_FALSE(cache->isCompletion(url));
            // If the 5000 bytes on disk were recorded as the total, the fragment would pass for a
            // complete clip.
            EXPECT_NE(cache->fileTotalLength(url), head.size());
        }
    }
}

TEST_F(VideoCacheTest, OnlyTheVideoServersSafelyNamedClipsAreFetched)
{
    ServiceConfig::setVideoFileBase(QStringLiteral("http://127.0.0.1:9"));
    // Host and port must both match the configured base, and the last part of the path must be a
    // plain file name: empty, "..", or starting with a dot is refused.
    const struct
    {
        const char *url;
        bool fetched;
    } cases[] = {
        {"http://127.0.0.1:9/group1/M00/00/ab/clip.mp4", true},
        {"http://10.0.0.1:9/group1/a.mp4", false},          // another host
        {"http://127.0.0.1:10/group1/b.mp4", false},        // another port
        {"http://127.0.0.1:9/group1/..", false},
        {"http://127.0.0.1:9/group1/", false},
        {"http://127.0.0.1:9/group1/downloadDetail.data", false}, // the archive itself
        {"http://127.0.0.1:9/group1/.hidden", false},
    };
    auto *cache = Manager::sharedInstance();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        QList<int> states;
        cache->download(QString::fromLatin1(c.url), QStringLiteral("clip.mp4"), {},
                        [&](int state) { states.append(state); });
        // Checked right after the call, with no event loop in between: a task exists as soon as a
        // URL is accepted, and a refusal has already been reported as Failed.
        EXPECT_EQ(cache->hasTask(QString::fromLatin1(c.url)), c.fetched);
        if (!c.fetched) {
            EXPECT_EQ(states, QList<int>{Manager::Failed});
        }
        cache->deleteFile(QString::fromLatin1(c.url));
    }
    // A second start pauses, a third resumes.
    const QString url = QStringLiteral("http://127.0.0.1:9/group1/toggle.mp4");
    QList<int> states;
    cache->download(url, QStringLiteral("clip.mp4"), {}, [&](int state) { states.append(state); });
    // The later calls pass no callbacks, yet their state changes are expected in the first call's
    // list: the callbacks given at the start stay with the task.
    cache->download(url, QStringLiteral("clip.mp4"), {}, {});
    cache->download(url, QStringLiteral("clip.mp4"), {}, {});
    // Only the first three states are compared, so whatever the connection attempt reports later
    // does not matter. If fewer were reported, mid() gives a shorter list and the comparison
    // fails.
    EXPECT_EQ(states.mid(0, 3), (QList<int>{Manager::Downloading, Manager::Paused, Manager::Downloading}));
}

TEST_F(VideoCacheTest, RecordsSurviveARelaunchAndClearingForgetsEverything)
{
    ServiceConfig::setVideoFileBase(QStringLiteral("http://127.0.0.1:9"));
    const auto url = QStringLiteral("http://127.0.0.1:9/group1/own.mp4");
    ASSERT_TRUE(writeAll(Manager::cachePath(url), QByteArray(3000, 'v')));
    auto *cache = Manager::sharedInstance();
    // The clip is already on disk, so the record can take its length from the file: 3000 bytes.
    cache->addNewSessionModelWithVideoUrl(url);
    ASSERT_TRUE(cache->isCompletion(url));
    // The archive keeps the length, so an own clip stays complete after a relaunch.
    const auto archived = platform::Archiver::unarchiveList<LQSmall2BigSessionModel>(
        QDir(Manager::cacheDirectory()).filePath(Manager::kArchiveName));
    // Read from the archive file itself, as a new process would. Asking the manager would only
    // show its records in memory and hide an archive that was never written.
    ASSERT_TRUE(archived);
    ASSERT_EQ(archived->size(), 1);
    EXPECT_EQ(archived->first().url, url);
    EXPECT_EQ(archived->first().fileName, QStringLiteral("own.mp4"));
    EXPECT_EQ(archived->first().totalLength, 3000);
    // 3000 / 1024 = 2.9297, shown with two decimals.
    EXPECT_EQ(archived->first().totalSize, QStringLiteral("2.93 KB"));
    // A record added by URL alone does not carry the own-clip flag; the upload test above expects
    // it after an upload.
    EXPECT_FALSE(archived->first().isSelfVideo);
    EXPECT_EQ(Manager::getNumOfFileInCachePath(Manager::cacheDirectory()), 2); // clip and archive

    cache->deleteVideoCache();
    EXPECT_FALSE(QDir(Manager::cacheDirectory()).exists());
    EXPECT_FALSE(cache->isCompletion(url));
    EXPECT_TRUE(cache->sessionModelsArray().isEmpty());
    // The folder is gone by now; a missing folder counts as 0 files.
    EXPECT_EQ(Manager::getNumOfFileInCachePath(Manager::cacheDirectory()), 0);
}

TEST(LQSmall2BigSessionModelTest, SizeAndTimeTexts)
{
    // Each unit starts exactly at its power of 1024: 1023 is still told in bytes, 1024 is already
    // 1.00 KB.
    const struct
    {
        quint64 bytes;
        const char *text;
    } sizes[] = {{1023, "1023.00 B"}, {1024, "1.00 KB"}, {1048576, "1.00 MB"}, {quint64(1) << 30, "1.00 GB"}};
    for (const auto &c : sizes)
        EXPECT_EQ(LQSmall2BigSessionModel::sizeText(c.bytes), QString::fromLatin1(c.text)) << c.bytes;
    // 3725 = 1 * 3600 + 2 * 60 + 5. Parts that are zero are left out, while hours and minutes keep
    // their trailing space, so 3600 ends in a blank and 0 gives an empty text.
    const struct
    {
        qint64 seconds;
        const char *text;
    } times[] = {{3725, "1 小时 2 分 5 秒"}, {3600, "1 小时 "}, {60, "1 分 "}, {0, ""}};
    for (const auto &c : times)
        EXPECT_EQ(LQSmall2BigSessionModel::remainingTimeText(c.seconds), QString::fromUtf8(c.text)) << c.seconds;
    // The token depends on its arguments: equal ones give equal tokens, and another file name
    // gives another token.
    EXPECT_EQ(Manager::token(QStringLiteral("a.mp4"), QStringLiteral("100")),
              Manager::token(QStringLiteral("a.mp4"), QStringLiteral("100")));
    EXPECT_NE(Manager::token(QStringLiteral("a.mp4"), QStringLiteral("100")),
              Manager::token(QStringLiteral("b.mp4"), QStringLiteral("100")));
}

TEST_F(VideoCacheTest, UploadRepliesWithoutNamesOrJsonFailAndLeaveTheClip)
{
    LocalHttpServer server;
    std::string reply;
    server.server().Post("/FdfsHttp/fdfs_uploadFile.action", [&](const httplib::Request &, httplib::Response &response) {
        const std::lock_guard lock(server.mutex);
        response.set_content(reply, "application/json");
    });
    ASSERT_TRUE(server.start());
    ServiceConfig::setVideoFileBase(server.url({}).toString());
    QTemporaryDir temp;
    const auto clip = temp.filePath(QStringLiteral("clip.mp4"));
    // One reply that is no JSON, one without fileName and one with an empty groupName. The HTTP
    // exchange itself succeeds each time, so the error has to come from reading the body.
    for (const char *body : {"not json", R"({"groupName":"group1"})", R"({"fileName":"a.mp4","groupName":""})"}) {
        SCOPED_TRACE(body);
        {
            const std::lock_guard lock(server.mutex);
            reply = body;
        }
        // Written anew each round, so every reply meets an existing clip whatever the round before
        // did.
        ASSERT_TRUE(writeAll(clip, "clip"));
        const auto result = upload(clip);
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->code, THCVideoUploadManager::kErrorReply);
        // The clip may be moved into the cache and recorded only once the reply names its place on
        // the server; before that this file is the user's only copy.
        EXPECT_TRUE(QFile::exists(clip));
        EXPECT_TRUE(Manager::sharedInstance()->sessionModelsArray().isEmpty());
    }
}

} // namespace
