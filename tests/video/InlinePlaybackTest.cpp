// Silent inline playback on the media engine: pictures of the clip's size
// reach the rows that show it, stop when rows leave the screen and come back
// with them; the full-screen player opens on a tap.
#include "VideoListFixture.h"
#include "VideoTestSupport.h"

#include "support/LocalHttpServer.h"
#include "support/Wait.h"

#include "platform/media/FFmpeg.h"
#include "platform/media/Multimedia.h"
#include "platform/ui/PhoneWindow.h"
#include "platform/ui/ProgressHUD.h"
#include "service/ServiceConfig.h"
#include "video/LQSmall2BigDownloadManager.h"
#include "video/LQSmall2BigPlayerView.h"
#include "video/LQSmall2BigPlayerViewController.h"
#include "video/LQSmallVideoPlayManager.h"

#include <QScopeGuard>
#include <QTest>

#include <atomic>

#include <gtest/gtest.h>

namespace {

using Manager = LQSmall2BigDownloadManager;
const QString kBase = QStringLiteral("http://127.0.0.1:9");

// A clip placed in the cache as the user's own upload: complete.
LQSmallVideoModel cachedClip(const QString &name)
{
    LQSmallVideoModel model;
    model.url = kBase;
    model.groupName = QStringLiteral("group1");
    model.fileId = name;
    model.videoPath = kBase + QStringLiteral("/group1/") + name;
    const auto path = Manager::cachePath(model.videoPath);
    QFile::remove(path);
    QDir().mkpath(Manager::cacheDirectory());
    EXPECT_TRUE(QFile::copy(testClip(), path));
    Manager::sharedInstance()->addNewSessionModelWithVideoUrl(model.videoPath);
    return model;
}

class InlinePlaybackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The codec libraries and the sound devices load with a process's
        // first player: seconds on a busy machine, which the waits below
        // would otherwise count as the clip's own time.
        ASSERT_NE(platform::loadFFmpeg(), nullptr);
        (void)platform::multimedia();
        ServiceConfig::setVideoFileBase(kBase);
        Manager::sharedInstance()->deleteVideoCache();
    }
    void TearDown() override
    {
        LQSmallVideoPlayManager::sharedInstance()->cancelAllVideo();
        m_window.reset();
        Manager::sharedInstance()->deleteVideoCache();
        ServiceConfig::setVideoFileBase({});
    }

    VideoListScreen *showList(const QList<LQSmallVideoModel> &models)
    {
        auto *screen = new VideoListScreen(models, true);
        m_window = std::make_unique<platform::PhoneWindow>();
        m_window->setRootViewController(screen);
        m_window->makeKeyAndVisible();
        return screen;
    }

    // The clip "far.mp4" on the video server at `base`, which becomes the app's video base.
    static LQSmallVideoModel farClip(const QString &base)
    {
        ServiceConfig::setVideoFileBase(base);
        LQSmallVideoModel model;
        model.url = base;
        model.groupName = QStringLiteral("group1");
        model.fileId = QStringLiteral("far.mp4");
        model.videoPath = base + QStringLiteral("/group1/far.mp4");
        return model;
    }

    std::unique_ptr<platform::PhoneWindow> m_window;
};

TEST_F(InlinePlaybackTest, RowsPlayTheirClipAndStopAndRestartWithVisibility)
{
    QList<LQSmallVideoModel> models;
    for (int i = 0; i < 20; ++i)
        models.append(cachedClip(QStringLiteral("clip%1.mp4").arg(i)));
    auto *screen = showList(models);
    auto *table = screen->table();
    auto *player = LQSmallVideoPlayManager::sharedInstance();
    // Rows playing their cached clip have no download to animate.
    ASSERT_SOON(table->cellForRowAtIndexPath({0, 0}) != nullptr, 3000);
    for (auto *row : table->findChildren<VideoRowCell *>())
        EXPECT_FALSE(row->progressOverlayView()->isAnimating());
    const auto pathOf = [&](int row) { return LQSmallVideoManager::localPathForVideoPath(models.at(row).videoPath); };
    const auto cellAt = [&](int row) {
        return dynamic_cast<VideoRowCell *>(table->cellForRowAtIndexPath({0, row}));
    };

    ASSERT_SOON(cellAt(0) != nullptr, 3000);
    EXPECT_TRUE(player->isDecoding(pathOf(0)));
    EXPECT_FALSE(player->isDecoding(pathOf(19)));
    // The picture is the clip's own, not the row's area.
    ASSERT_SOON(!cellAt(0)->currentFrame().isNull(), 5000);
    EXPECT_EQ(cellAt(0)->videoFrameSize(), QSize(640, 480));
    EXPECT_EQ(cellAt(0)->currentFrame().size(), QSize(160, 120));
    EXPECT_TRUE(cellAt(0)->isTapEnabled());
    EXPECT_FALSE(cellAt(0)->firstView()->isVisible());
    // The picture moves.
    const QImage first = cellAt(0)->currentFrame();
    EXPECT_SOON(cellAt(0)->currentFrame() != first, 3000);

    // Scrolled away: the first rows stop; the last ones play.
    table->setContentOffset(QPointF(0, table->contentSize().height() - table->height()));
    EXPECT_EQ(cellAt(0), nullptr);
    EXPECT_FALSE(player->isDecoding(pathOf(0)));
    EXPECT_TRUE(player->isDecoding(pathOf(19)));
    ASSERT_SOON(cellAt(19) && !cellAt(19)->currentFrame().isNull(), 5000);
    EXPECT_EQ(cellAt(19)->videoUrlStr(), models.at(19).videoPath);

    // Back again: the first row plays again.
    table->setContentOffset(QPointF(0, 0));
    EXPECT_TRUE(player->isDecoding(pathOf(0)));
    EXPECT_FALSE(player->isDecoding(pathOf(19)));
    ASSERT_SOON(cellAt(0) && !cellAt(0)->currentFrame().isNull(), 5000);

    // A tap opens the full-screen player on the cached file.
    QTest::mouseClick(cellAt(0)->videoView()->childAt(5, 5), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(LQSmallVideoManager::sharedInstance()->isSmallToBig());
    auto *big = qobject_cast<LQSmall2BigPlayerViewController *>(screen->presentedViewController());
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->videoUrl(), pathOf(0));
    // Hidden and paused until the zoom ends, then the clip plays with its picture.
    EXPECT_FALSE(big->playerView()->isVisible());
    ASSERT_SOON(big->playerView()->isVisible(), 3000);
    ASSERT_SOON(!big->playerView()->videoView()->picture().isNull(), 5000);
    EXPECT_EQ(big->playerView()->videoView()->picture().size(), QSize(640, 480));
    // A tap closes it and the list keeps playing.
    QTest::mouseClick(big, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(LQSmallVideoManager::sharedInstance()->isSmallToBig());
    EXPECT_SOON(screen->presentedViewController() == nullptr, 3000);
}

TEST_F(InlinePlaybackTest, ARowOfAClipNotYetCachedShowsItsCoverAndPlayButton)
{
    LQSmallVideoModel model;
    model.url = kBase;
    model.groupName = QStringLiteral("group1");
    model.fileId = QStringLiteral("far.mp4");
    model.videoPath = kBase + QStringLiteral("/group1/far.mp4");
    auto *screen = showList({model});
    const auto cellAt = [&] { return dynamic_cast<VideoRowCell *>(screen->table()->cellForRowAtIndexPath({0, 0})); };
    ASSERT_SOON(cellAt() != nullptr, 3000);
    auto *cell = cellAt();
    EXPECT_TRUE(cell->firstView()->isVisible());
    EXPECT_TRUE(cell->playBtn()->isVisible());
    EXPECT_FALSE(cell->isTapEnabled());
    // No download shown: the overlay's arc does not turn (pooled rows would
    // otherwise wake the app twenty times a second for good).
    EXPECT_FALSE(cell->progressOverlayView()->isVisible());
    EXPECT_FALSE(cell->progressOverlayView()->isAnimating());
    EXPECT_FALSE(LQSmallVideoPlayManager::sharedInstance()->isDecoding(
        LQSmallVideoManager::localPathForVideoPath(model.videoPath)));
    // The play button starts the download and shows the overlay.
    QTest::mouseClick(cell->playBtn(), Qt::LeftButton);
    EXPECT_FALSE(cell->playBtn()->isVisible());
    EXPECT_TRUE(cell->progressOverlayView()->isVisible());
    EXPECT_TRUE(cell->progressOverlayView()->isAnimating()); // waiting for the first bytes
    EXPECT_TRUE(Manager::sharedInstance()->hasTask(model.videoPath));
    EXPECT_TRUE(LQSmallVideoManager::sharedInstance()->downloadingCellIndexDic().contains(model.videoPath));
}

// The whole way of a clip not yet on the phone, by taps: the row's play
// button downloads it with its progress on the row, the row then plays the
// downloaded file, and a tap opens the full-screen player on that same file,
// fetched from the server once.
TEST_F(InlinePlaybackTest, ARowDownloadsItsClipWithProgressThenPlaysItAndOpensItFullScreen)
{
    const QByteArray clip = readAll(testClip());
    ASSERT_GT(clip.size(), 200000);
    // The video server sends the first two fifths at once, then trickles the
    // rest in small pieces, as a slow network does (each piece a progress
    // report, however late the app reads), until the test lets it flow.
    LocalHttpServer server;
    std::atomic<bool> rest{false};
    const auto releaseRest = qScopeGuard([&] { rest = true; }); // a failed test lets the server stop
    const size_t head = size_t(clip.size()) * 2 / 5;
    server.server().Get("/group1/far.mp4", [&](const httplib::Request &, httplib::Response &response) {
        response.set_content_provider(size_t(clip.size()), "video/mp4",
                                      [&](size_t offset, size_t, httplib::DataSink &sink) {
                                          size_t piece = 32 * 1024;
                                          if (offset >= head && !rest) {
                                              std::this_thread::sleep_for(std::chrono::milliseconds(50));
                                              piece = 2 * 1024;
                                          }
                                          piece = std::min<size_t>(piece, clip.size() - offset);
                                          return sink.write(clip.constData() + offset, piece);
                                      });
    });
    ASSERT_TRUE(server.start());
    const QString base = server.url(QString()).toString();
    const LQSmallVideoModel model = farClip(base);
    const auto cached = LQSmallVideoManager::localPathForVideoPath(model.videoPath);
    auto *player = LQSmallVideoPlayManager::sharedInstance();

    auto *screen = showList({model});
    const auto cellAt = [&] { return dynamic_cast<VideoRowCell *>(screen->table()->cellForRowAtIndexPath({0, 0})); };
    ASSERT_SOON(cellAt() != nullptr, 3000);
    QTest::mouseClick(cellAt()->playBtn(), Qt::LeftButton);
    // Part of the clip is in: the row's overlay shows the progress; nothing plays yet.
    ASSERT_SOON(cellAt()->progressOverlayView()->progress() > 0, 15000);
    EXPECT_TRUE(cellAt()->progressOverlayView()->isVisible());
    EXPECT_LT(cellAt()->progressOverlayView()->progress(), 1.0);
    EXPECT_FALSE(Manager::sharedInstance()->isCompletion(model.videoPath));
    EXPECT_FALSE(player->isDecoding(cached));
    EXPECT_TRUE(cellAt()->currentFrame().isNull());

    // The rest arrives: the row plays the downloaded file, pictures moving.
    rest = true;
    ASSERT_SOON(Manager::sharedInstance()->isCompletion(model.videoPath), 10000);
    EXPECT_EQ(readAll(cached), clip);
    ASSERT_SOON(player->isDecoding(cached), 5000);
    ASSERT_SOON(!cellAt()->currentFrame().isNull(), 5000);
    EXPECT_FALSE(cellAt()->progressOverlayView()->isVisible());
    EXPECT_FALSE(cellAt()->progressOverlayView()->isAnimating());
    EXPECT_TRUE(cellAt()->isTapEnabled());
    EXPECT_EQ(cellAt()->videoFrameSize(), QSize(640, 480));
    const QImage first = cellAt()->currentFrame();
    EXPECT_SOON(cellAt()->currentFrame() != first, 3000);

    // A tap: full screen on the cached file, with its pictures.
    QTest::mouseClick(cellAt()->videoView()->childAt(5, 5), Qt::LeftButton, {}, QPoint(5, 5));
    auto *big = qobject_cast<LQSmall2BigPlayerViewController *>(screen->presentedViewController());
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->videoUrl(), cached);
    ASSERT_SOON(big->playerView()->isVisible(), 3000);
    ASSERT_SOON(!big->playerView()->videoView()->picture().isNull(), 5000);
    EXPECT_EQ(big->playerView()->videoView()->picture().size(), QSize(640, 480));
    // One request for the whole way: the row and the full-screen player read the cached file.
    EXPECT_EQ(server.hits(QStringLiteral("/group1/far.mp4")), 1);
    QTest::mouseClick(big, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_SOON(screen->presentedViewController() == nullptr, 3000);
}

TEST_F(InlinePlaybackTest, DecodingsQueueBeyondTenAndAnUnreadableFileIsNotRestarted)
{
    auto *player = LQSmallVideoPlayManager::sharedInstance();
    QList<QString> paths;
    for (int i = 0; i < 11; ++i)
        paths.append(Manager::cachePath(cachedClip(QStringLiteral("q%1.mp4").arg(i)).videoPath));
    QHash<QString, int> frames;
    for (const auto &path : paths)
        player->startWithLocalPath(path, [&frames](const QImage &, const QString &p) { ++frames[p]; });
    EXPECT_EQ(player->runningCount(), LQSmallVideoPlayManager::kMaxConcurrentOperationCount);
    EXPECT_EQ(player->waitingCount(), 1);
    ASSERT_SOON(frames.value(paths.first()) > 0, 5000);
    EXPECT_EQ(frames.value(paths.last()), 0);
    // One stopped: the waiting one starts.
    player->cancelVideo(paths.first());
    const int stoppedAt = frames.value(paths.first());
    EXPECT_SOON(frames.value(paths.last()) > 0, 5000);
    QTest::qWait(200);
    EXPECT_EQ(frames.value(paths.first()), stoppedAt); // nothing after the stop
    player->cancelAllVideo();
    EXPECT_EQ(player->runningCount(), 0);

    // A file that yields no picture ends once, without a stop call, so a
    // surface does not start it again and again.
    const auto broken = QDir(Manager::cacheDirectory()).filePath(QStringLiteral("broken.mp4"));
    ASSERT_TRUE(writeAll(broken, QByteArray(2000, 'x')));
    int stops = 0;
    auto *operation = player->startWithLocalPath(broken, [](const QImage &, const QString &) {});
    QPointer<LQSmallVideoPlayOperation> guard(operation);
    player->reloadVideo([&stops](const QString &) { ++stops; }, broken);
    EXPECT_SOON(!player->isDecoding(broken), 5000);
    QTest::qWait(200);
    EXPECT_EQ(stops, 0);
}

// A row deleted while its clip plays: the clip's end must not start the clip
// again on the row's behalf (nor touch the row at all).
TEST_F(InlinePlaybackTest, ARowGoneBeforeItsClipEndsLeavesTheClipAlone)
{
    const auto model = cachedClip(QStringLiteral("gone.mp4"));
    const auto path = Manager::cachePath(model.videoPath);
    auto *player = LQSmallVideoPlayManager::sharedInstance();
    auto row = std::make_unique<VideoRowCell>();
    row->playLocalVideoWithVideoUrlStr(model.videoPath, QString());
    ASSERT_TRUE(player->isDecoding(path));
    ASSERT_SOON(!row->currentFrame().isNull(), 5000);
    row.reset();
    // Left to run out: its end comes with nobody to restart it.
    ASSERT_SOON(!player->isDecoding(path), 10000);
    QTest::qWait(300);
    EXPECT_FALSE(player->isDecoding(path));
}

TEST_F(InlinePlaybackTest, AClipPlayedToItsEndCallsItsStopHandlerOnce)
{
    const auto path = Manager::cachePath(cachedClip(QStringLiteral("end.mp4")).videoPath);
    auto *player = LQSmallVideoPlayManager::sharedInstance();
    QStringList stops;
    int frames = 0;
    player->startWithLocalPath(path, [&frames](const QImage &, const QString &) { ++frames; });
    player->reloadVideo([&stops](const QString &p) { stops.append(p); }, path);
    // The clip plays in real time from its first picture: 4 s from there.
    ASSERT_SOON(frames > 0, 5000);
    ASSERT_SOON(!stops.isEmpty(), 8000);
    QTest::qWait(100);
    EXPECT_EQ(stops, QStringList{path});
    EXPECT_GT(frames, 30); // 4 s at 15 pictures a second, give or take
    EXPECT_FALSE(player->isDecoding(path));
}

} // namespace

// The video server refuses the clip (403): the row says the clip could not
// be loaded, offers its play button again with the overlay and its turning
// arc gone, and a second tap asks again.
TEST_F(InlinePlaybackTest, ARowWhoseClipIsRefusedShowsTheFailureAndItsPlayButtonAgain)
{
    LocalHttpServer server;
    server.server().Get("/group1/far.mp4",
                        [](const httplib::Request &, httplib::Response &response) { response.status = 403; });
    ASSERT_TRUE(server.start());
    const QString base = server.url(QString()).toString();
    const LQSmallVideoModel model = farClip(base);
    auto *screen = showList({model});
    const auto cellAt = [&] { return dynamic_cast<VideoRowCell *>(screen->table()->cellForRowAtIndexPath({0, 0})); };
    ASSERT_SOON(cellAt() != nullptr, 3000);
    for (int tap = 1; tap <= 2; ++tap) {
        SCOPED_TRACE(tap);
        QTest::mouseClick(cellAt()->playBtn(), Qt::LeftButton);
        EXPECT_FALSE(cellAt()->playBtn()->isVisible());
        ASSERT_SOON(cellAt()->playBtn()->isVisible(), 10000);
        EXPECT_EQ(server.hits(QStringLiteral("/group1/far.mp4")), tap);
        EXPECT_FALSE(cellAt()->progressOverlayView()->isVisible());
        EXPECT_FALSE(cellAt()->progressOverlayView()->isAnimating());
        EXPECT_FALSE(LQSmallVideoManager::sharedInstance()->downloadingCellIndexDic().contains(model.videoPath));
        bool told = false;
        for (auto *hud : platform::ProgressHUD::visibleHUDs())
            told = told || hud->labelText() == QStringLiteral("视频加载失败");
        EXPECT_TRUE(told);
    }
}
