/*
 * Runs the image cache against a real loopback HTTP server and checks whether memory, disk or the
 * network answered a load. The fixture's server counts the requests under /img/, so an unchanged
 * m_requests proves that nothing was downloaded. Each load fills in a shared Result from its
 * completion, and the tests run the event loop until done turns true. Other tests store pictures
 * directly to check eviction and file names. The busy-server test uses its own server and cache,
 * and records when each request arrived.
 */
#include "support/LocalHttpServer.h"
#include "support/PictureBytes.h"

#include "platform/net/BusyRetry.h"
#include "platform/net/HttpClient.h"
#include "platform/net/ImageCache.h"
#include "platform/foundation/MemoryUse.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using platform::ImageCache;

namespace {

// What one load reported. The completion holds it by shared_ptr, so a late callback still has
// somewhere to write after the test's own pointer is gone. done alone cannot show a completion
// that ran twice, so calls counts them.
struct Result
{
    bool done = false;
    QImage image;
    std::optional<platform::Error> error;
    int calls = 0;
};

class ImageCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_png = pngOf(Qt::red);
        m_server.server().Get(R"(/img/(.*))", [this](const httplib::Request &req, httplib::Response &res) {
            // Counted before the reply is chosen, so failed requests count too. Handlers run on
            // the server's threads while the tests read the count, hence the atomic.
            ++m_requests;
            const std::string name = req.matches[1];
            if (name == "missing.png") {
                res.status = 404;
                return;
            }
            // A successful reply whose body is no picture: it gets past the HTTP status check and
            // can only fail when the bytes are decoded.
            if (name == "html.png") {
                res.set_content("<html>error page</html>", "text/html");
                return;
            }
            res.set_content(m_png.constData(), size_t(m_png.size()), "image/png");
        });
        ASSERT_TRUE(m_server.start());
        // A file left from an earlier run could answer a load and leave m_requests at 0, so each
        // test starts with an empty disk folder.
        m_cache.clearDisk();
    }

    // Starts a load and returns at once; the Result may still be empty. The completion is tied to
    // the life of context, and a null context ties it to nothing.
    std::shared_ptr<Result> load(const QUrl &url, const QObject *context = nullptr)
    {
        auto result = std::make_shared<Result>();
        m_cache.load(url, context, [result](const QImage &image, const std::optional<platform::Error> &error) {
            result->done = true;
            result->image = image;
            result->error = error;
            ++result->calls;
        });
        return result;
    }

    static bool wait(const std::shared_ptr<Result> &result)
    {
        // qWaitFor keeps processing events while it polls, so a completion posted to this thread
        // can run. It returns false after ten seconds, so callers assert on it before reading the
        // result.
        return QTest::qWaitFor([&] { return result->done; }, 10000);
    }

    // The order of these members matters. They are destroyed in reverse: the cache first, then the
    // server, whose destructor joins its thread, and only then the counter and the bytes the
    // handlers use.
    QByteArray m_png;
    std::atomic<int> m_requests = 0;
    LocalHttpServer m_server;
    ImageCache m_cache;
};

} // namespace

TEST_F(ImageCacheTest, MissThenDiskThenMemory)
{
    const auto url = m_server.url(QStringLiteral("/img/a.png"));
    EXPECT_FALSE(m_cache.isOnDisk(url));

    auto first = load(url);
    ASSERT_TRUE(wait(first));
    EXPECT_FALSE(first->error.has_value());
    EXPECT_EQ(first->image.size(), QSize(8, 6));
    EXPECT_EQ(m_requests, 1);
    EXPECT_TRUE(m_cache.isOnDisk(url));
    EXPECT_EQ(m_cache.readFromDisk(url).pixelColor(0, 0), QColor(Qt::red));

    // With memory emptied, the file is the only local copy, so a picture that arrives while the
    // count stays at 1 must have come from disk.
    m_cache.clearMemory();
    auto fromDisk = load(url);
    ASSERT_TRUE(wait(fromDisk));
    EXPECT_EQ(fromDisk->image.size(), QSize(8, 6));
    EXPECT_EQ(m_requests, 1); // no second download

    auto fromMemory = load(url);
    EXPECT_TRUE(fromMemory->done); // a memory hit answers at once
    EXPECT_FALSE(m_cache.memoryImage(url).isNull());
    // Gives a second, queued completion time to arrive; without the wait, calls could read 1
    // merely because the repeat had not run yet.
    QTest::qWait(20);
    EXPECT_EQ(fromMemory->calls, 1);
    EXPECT_EQ(m_requests, 1);
}

// The file is spoiled twice because reading it directly already removes it. The first round checks
// readFromDisk alone, the second checks that load recovers by downloading.
TEST_F(ImageCacheTest, CorruptDiskFileIsDroppedAndFetchedAgain)
{
    const auto url = m_server.url(QStringLiteral("/img/b.png"));
    {
        // The inner scope closes the file, which flushes its buffered bytes to disk before the
        // cache looks at it.
        QFile corrupt(m_cache.diskPath(url));
        ASSERT_TRUE(corrupt.open(QIODevice::WriteOnly));
        // Begins with the first four bytes of a PNG signature, so the file looks right at its
        // start and fails further on. The second round uses plain text.
        corrupt.write("\x89PNG truncated garbage");
    }
    ASSERT_TRUE(m_cache.isOnDisk(url));
    EXPECT_TRUE(m_cache.readFromDisk(url).isNull());
    EXPECT_FALSE(m_cache.isOnDisk(url)); // reading it dropped it

    {
        QFile corrupt(m_cache.diskPath(url));
        ASSERT_TRUE(corrupt.open(QIODevice::WriteOnly));
        corrupt.write("not an image at all");
    }
    auto result = load(url);
    ASSERT_TRUE(wait(result));
    EXPECT_FALSE(result->error.has_value());
    EXPECT_FALSE(result->image.isNull());
    EXPECT_EQ(m_requests, 1);
    QFile replaced(m_cache.diskPath(url));
    ASSERT_TRUE(replaced.open(QIODevice::ReadOnly));
    // The file must hold the very bytes the server sent, not a picture encoded anew.
    EXPECT_EQ(replaced.readAll(), m_png);
}

TEST_F(ImageCacheTest, FailuresReachTheCompletionAndCacheNothing)
{
    // The cases fail at different stages: the HTTP status, the decoding, and the address itself.
    // The last two never reach the test server, yet their completion must still run.
    const struct { const char *name; QUrl url; int code; } cases[] = {
        {"404", m_server.url(QStringLiteral("/img/missing.png")), platform::HttpClient::kErrorHttpStatus},
        {"not an image", m_server.url(QStringLiteral("/img/html.png")), ImageCache::kErrorNotAnImage},
        {"not http", QUrl(QStringLiteral("file:///etc/passwd")), ImageCache::kErrorBadUrl},
        {"empty", QUrl(), ImageCache::kErrorBadUrl},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto result = load(c.url);
        ASSERT_TRUE(wait(result));
        EXPECT_TRUE(result->image.isNull());
        // Asserted, not just expected, because the next line dereferences the optional.
        ASSERT_TRUE(result->error.has_value());
        EXPECT_EQ(result->error->code, c.code);
        EXPECT_FALSE(m_cache.isOnDisk(c.url));
        EXPECT_TRUE(m_cache.memoryImage(c.url).isNull());
    }
}

// The loads are started back to back, before the event loop runs again, so the later ones find the
// first still under way and must join it.
TEST_F(ImageCacheTest, LoadsOfOneUrlShareOneFetchAndGoneContextsAreSkipped)
{
    const auto url = m_server.url(QStringLiteral("/img/c.png"));
    auto gone = std::make_unique<QObject>();
    auto first = load(url);
    auto second = load(url);
    auto dropped = load(url, gone.get());
    // Destroyed while the load is pending, so its completion comes due with no context left.
    gone.reset();
    ASSERT_TRUE(wait(first));
    ASSERT_TRUE(wait(second));
    // Waits past the two good completions, so that a wrongly kept third one would have shown
    // itself.
    QTest::qWait(20);
    EXPECT_FALSE(dropped->done);
    EXPECT_EQ(m_requests, 1);
    EXPECT_EQ(first->calls, 1);
    EXPECT_EQ(second->calls, 1);
}

TEST_F(ImageCacheTest, DiskNamesAreSafeWhateverTheUrl)
{
    // Addresses that would make bad file names if used as they are: parent steps, a query
    // containing a slash, and characters outside ASCII.
    const QUrl urls[] = {
        QUrl(QStringLiteral("http://h/../../etc/passwd")),
        QUrl(QStringLiteral("http://h/a/b.png?x=1&y=/..")),
        QUrl(QStringLiteral("http://h/图片.png")),
    };
    QSet<QString> names;
    for (const auto &url : urls) {
        const QFileInfo info(m_cache.diskPath(url));
        EXPECT_EQ(info.absolutePath(), QDir(m_cache.diskFolder()).absolutePath());
        EXPECT_EQ(info.fileName().size(), 32);
        names.insert(info.fileName());
    }
    // The set merges equal names, so three entries mean no two addresses share a file. A shared
    // file would show one address the other's picture.
    EXPECT_EQ(names.size(), 3);

    const auto url = urls[1];
    m_cache.store(QImage(), url); // a null image is ignored
    EXPECT_FALSE(m_cache.isOnDisk(url));
    m_cache.storeData(pngOf(Qt::blue), url);
    ASSERT_TRUE(m_cache.isOnDisk(url));
    m_cache.clearMemory();
    EXPECT_EQ(m_cache.readFromDisk(url).pixelColor(0, 0), QColor(Qt::blue));
    m_cache.remove(url);
    EXPECT_FALSE(m_cache.isOnDisk(url));
    EXPECT_TRUE(m_cache.memoryImage(url).isNull());
}

// The memory cache keeps at most its budget of pictures only it holds, the
// least recently used going first; a picture still held elsewhere (on screen)
// stays whatever the budget.
TEST_F(ImageCacheTest, MemoryBoundedByBytesKeepsPicturesInUse)
{
    const int side = 512; // 1 MiB a picture
    const qint64 pictureBytes = qint64(side) * side * 4;
    // Whole pictures that fit the budget; a budget of 8 MiB, for example, would give 8. The later
    // checks for exactly kMemoryLimitBytes also need the budget to be a whole multiple of one
    // picture.
    const int fit = int(ImageCache::kMemoryLimitBytes / pictureBytes);
    ASSERT_GE(fit, 2);
    const auto urlOf = [this](int i) { return m_server.url(QStringLiteral("/big/%1.png").arg(i)); };
    // QImage copies share their pixels, so each call makes a new image. The test keeps no copy of
    // the ones it passes straight to store, which leaves only onScreen held outside the cache.
    const auto picture = [&] {
        QImage image(side, side, QImage::Format_RGB32);
        image.fill(Qt::green);
        return image;
    };
    m_cache.clearMemory();
    QImage onScreen = picture();
    m_cache.store(onScreen, urlOf(0)); // the oldest, held by a view
    for (int i = 1; i < fit; ++i)
        m_cache.store(picture(), urlOf(i));
    EXPECT_EQ(m_cache.memoryBytes(), fit * pictureBytes); // full, nothing dropped yet
    (void)m_cache.memoryImage(urlOf(1)); // read lately: kept before older ones
    m_cache.store(picture(), urlOf(fit));

    // Now fit + 1 pictures have been stored, one too many. Picture 0 is the oldest but held by
    // onScreen, and 1 was just read, so 2 is the one to go.
    EXPECT_FALSE(m_cache.memoryImage(urlOf(0)).isNull());
    EXPECT_FALSE(m_cache.memoryImage(urlOf(1)).isNull());
    EXPECT_TRUE(m_cache.memoryImage(urlOf(2)).isNull());
    EXPECT_FALSE(m_cache.memoryImage(urlOf(fit)).isNull());
    EXPECT_EQ(m_cache.memoryBytes(), ImageCache::kMemoryLimitBytes);

    // Once the view lets it go, the picture goes as newer ones come.
    onScreen = QImage();
    // These fit new pictures need the whole budget, so every earlier one must go, however recently
    // the checks above read it.
    for (int i = 100; i < 100 + fit; ++i)
        m_cache.store(picture(), urlOf(i));
    EXPECT_TRUE(m_cache.memoryImage(urlOf(0)).isNull());
    EXPECT_EQ(m_cache.memoryBytes(), ImageCache::kMemoryLimitBytes);
    m_cache.clearDisk();
}

// A screen closes: the shared cache keeps only the newest pictures nobody
// else holds, within its after-close budget, and every picture still shown.
TEST_F(ImageCacheTest, AClosedScreenLeavesTheSharedCacheItsSmallBudget)
{
    // This instance outlives the test, unlike m_cache, so its memory is cleared both before and
    // after.
    auto &shared = ImageCache::shared();
    shared.clearMemory();
    const int side = 512; // 1 MiB a picture
    const auto urlOf = [this](int i) { return m_server.url(QStringLiteral("/closed/%1.png").arg(i)); };
    const auto picture = [&] {
        QImage image(side, side, QImage::Format_RGB32);
        image.fill(Qt::blue);
        return image;
    };
    QImage shown = picture();
    shared.store(shown, urlOf(0));
    constexpr int kStored = 12;
    for (int i = 1; i <= kStored; ++i)
        shared.store(picture(), urlOf(i));
    // Thirteen pictures of 1 MiB were stored. If they already fitted the after-close budget, the
    // release would have nothing to drop and the checks below would prove nothing.
    ASSERT_GT(shared.memoryBytes(), ImageCache::kMemoryAfterCloseBytes);

    // Read before the request, because the release happens later: the wait ends once the counter
    // passes this value.
    const int releases = platform::MemoryUse::releases();
    platform::MemoryUse::releaseFreedSoon();
    ASSERT_TRUE(QTest::qWaitFor([&] { return platform::MemoryUse::releases() > releases; }, 5000));
    // The picture still shown comes on top of the budget for idle ones, so the bound is that
    // budget plus 1 MiB.
    EXPECT_LE(shared.memoryBytes(), ImageCache::kMemoryAfterCloseBytes + shown.sizeInBytes());
    EXPECT_FALSE(shared.memoryImage(urlOf(0)).isNull());      // still on screen
    EXPECT_FALSE(shared.memoryImage(urlOf(kStored)).isNull()); // the newest
    EXPECT_TRUE(shared.memoryImage(urlOf(1)).isNull());        // the oldest idle one
    shared.clearMemory();
    shared.clearDisk();
}

// Smaller decodes are kept apart from the whole picture, and a new picture
// stored at the address replaces them too.
TEST_F(ImageCacheTest, SmallerDecodesFollowTheStoredPicture)
{
    // The address lies under the counted /img/ route, so a final count of 0 proves that both small
    // decodes came from stored data.
    const auto url = m_server.url(QStringLiteral("/img/stored.jpg"));
    const auto loadAt = [this, &url](QSize pixels) {
        auto result = std::make_shared<Result>();
        m_cache.load(url, pixels, nullptr, [result](const QImage &image, const std::optional<platform::Error> &error) {
            result->done = true;
            result->image = image;
            result->error = error;
        });
        return result;
    };
    m_cache.storeData(jpegOf(QSize(640, 400), Qt::red), url);
    m_cache.clearMemory();
    auto small = loadAt(QSize(100, 60));
    ASSERT_TRUE(wait(small));
    // The decode may be larger than asked, but not close to the original: 160 by 100, a quarter of
    // 640 by 400, passes, and half size, 320 wide, does not.
    EXPECT_LE(small->image.width(), 200);
    // JPEG is lossy, so the colour is checked against a threshold, not for equality.
    EXPECT_GT(small->image.pixelColor(50, 30).red(), 200);
    EXPECT_EQ(m_cache.memoryImage(url), QImage()); // the whole picture was never decoded

    m_cache.storeData(jpegOf(QSize(640, 400), Qt::blue), url);
    EXPECT_EQ(m_cache.memoryImage(url).size(), QSize(640, 400));
    auto again = loadAt(QSize(100, 60));
    ASSERT_TRUE(wait(again));
    EXPECT_LE(again->image.width(), 200);
    // A small decode left over from the first picture would still be red here.
    EXPECT_GT(again->image.pixelColor(50, 30).blue(), 200);
    EXPECT_EQ(m_requests.load(), 0);
}

// A server too busy to make a picture (503) says when to come back: the load
// asks again then, never sooner and not forever, and a picture it gave up on
// is asked for afresh by the next load. A refusal naming no time, or a time
// not worth waiting, fails the load at once.
TEST(ImageCacheBusyTest, ABusyServerIsAskedAgainWhenItSaysAndNoSooner)
{
    using Clock = std::chrono::steady_clock;
    const auto png = pngOf(Qt::blue);
    std::mutex mutex;
    // Arrival times by name. The four loads can be served on different threads at once, so mutex
    // guards the map here and in the checks below.
    std::map<std::string, std::vector<Clock::time_point>> asked;
    std::atomic<bool> idle = false;
    LocalHttpServer server;
    server.server().Get(R"(/busy/(.*))", [&](const httplib::Request &request, httplib::Response &response) {
        const std::string name = request.matches[1];
        size_t before = 0;
        {
            const std::lock_guard lock(mutex);
            before = asked[name].size();
            asked[name].push_back(Clock::now());
        }
        // before counts the earlier requests for the name: "twice" is refused at 0 and 1 and
        // served at 2, which makes three asks. "always" is refused until idle is set.
        const bool busy = name == "bare" || name == "long" || (name == "twice" && before < 2)
                       || (name == "always" && !idle);
        if (!busy) {
            response.set_content(png.constData(), size_t(png.size()), "image/png");
            return;
        }
        response.status = 503;
        // "bare" names no time, "long" names an hour, and the others one second.
        if (name != "bare")
            response.set_header("Retry-After", name == "long" ? "3600" : "1");
        response.set_content(R"({"ret":false,"error":"server busy"})", "application/json");
    });
    ASSERT_TRUE(server.start());
    ImageCache cache;
    cache.clearDisk();

    const struct
    {
        const char *name;
        bool pictured;
        // Total requests expected, the first one included, hence the 1 added to kRetries.
        size_t asks;
    } cases[] = {
        {"twice", true, 3},
        {"always", false, 1 + platform::BusyRetry::kRetries},
        {"bare", false, 1},
        {"long", false, 1},
    };
    std::map<std::string, std::shared_ptr<Result>> results;
    // All loads start before any is waited for, so their retry delays overlap.
    for (const auto &c : cases) {
        auto result = std::make_shared<Result>();
        cache.load(server.url(QStringLiteral("/busy/%1").arg(QLatin1String(c.name))), nullptr,
                   [result](const QImage &image, const std::optional<platform::Error> &error) {
                       result->done = true;
                       result->image = image;
                       result->error = error;
                       ++result->calls;
                   });
        results[c.name] = result;
    }
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto &result = results[c.name];
        ASSERT_TRUE(QTest::qWaitFor([&] { return result->done; }, 30000));
        EXPECT_EQ(result->calls, 1);
        EXPECT_EQ(!result->image.isNull(), c.pictured);
        EXPECT_EQ(result->error.has_value(), !c.pictured);
        const std::lock_guard lock(mutex);
        const auto &times = asked[c.name];
        EXPECT_EQ(times.size(), c.asks);
        // Starts at 1 to compare each request with the one before it; a name asked once has no gap
        // to check. Times are taken before the reply is sent, so a client that waits the full
        // second cannot fall short.
        for (size_t i = 1; i < times.size(); ++i)
            EXPECT_GE(times[i] - times[i - 1], std::chrono::seconds(1)) << "asked again before the time it named";
    }
    // Given up on, not broken for good: the next load asks again.
    idle = true;
    auto again = std::make_shared<Result>();
    cache.load(server.url(QStringLiteral("/busy/always")), nullptr,
               [again](const QImage &image, const std::optional<platform::Error> &error) {
                   again->done = true;
                   again->image = image;
                   again->error = error;
               });
    ASSERT_TRUE(QTest::qWaitFor([&] { return again->done; }, 10000));
    EXPECT_FALSE(again->image.isNull());
}
