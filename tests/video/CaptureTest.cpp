// The capture screen driven as a teacher does, with the synthetic camera:
// a clip of 3 to 10 s comes out playable with its cover, a shorter one is
// refused; the composer's preview loops the clip and deletes it.
#include "VideoTestSupport.h"

#include "support/Wait.h"

#include "platform/media/CameraCaptureSource.h"
#include "platform/media/MediaPlayer.h"
#include "platform/ui/PhoneWindow.h"
#include "video/LQSmall2BigPlayerViewController.h"
#include "video/LQSmallVideoPlayManager.h"
#include "video/LQSmallVideoView.h"
#include "video/LQVideoCaptureViewController.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Drives the video capture screen through simulated mouse presses and checks what it records,
// displays and hands to its delegate. The fixture installs a synthetic camera and shows a phone
// window before each test, then presents the capture screen over the window's root controller.
// Delegate calls land in a receiver that logs their order, so a test can prove both a delivery and
// its absence. Delivered files are opened in a media player to check length and picture size. The
// last test leaves the capture screen out and works on the small preview view with a copied clip.
struct Receiver final : LQVideoCaptureViewControllerDelegate
{
    QStringList calls;
    QString path;
    QImage cover;
    void VideoCaptureViewControllerVideoPath(LQVideoCaptureViewController *, const QString &videoPath) override
    {
        calls.append(QStringLiteral("path"));
        path = videoPath;
    }
    void VideoCaptureViewControllerVideoPathThumbnail(LQVideoCaptureViewController *, const QString &videoPath,
                                                      const QImage &thumbnail) override
    {
        calls.append(QStringLiteral("path+cover"));
        path = videoPath;
        cover = thumbnail;
    }
};

class CaptureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QImage still(640, 480, QImage::Format_RGB32);
        still.fill(QColor(90, 140, 200));
        m_camera = std::make_unique<platform::ImageCameraSource>(still);
        m_camera->setMoving(true);
        platform::CameraCaptureSource::install(m_camera.get());
        m_root = new platform::ViewController;
        m_window = std::make_unique<platform::PhoneWindow>();
        m_window->setRootViewController(m_root);
        m_window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        // The play manager is a shared instance that outlasts the test, so decodings begun by a
        // preview are stopped here.
        LQSmallVideoPlayManager::sharedInstance()->cancelAllVideo();
        // Reset by hand because members are destroyed in reverse order: m_receiver would otherwise
        // go before the window, while here both the receiver and the camera still exist.
        m_window.reset();
        platform::CameraCaptureSource::install(nullptr);
    }

    LQVideoCaptureViewController *present()
    {
        auto *capture = new LQVideoCaptureViewController;
        capture->setDelegate(&m_receiver);
        m_root->presentViewController(capture, true);
        // gtest's fatal assertions need a void function, so this wait only records a failure and
        // the screen is returned either way.
        EXPECT_SOON(capture->isVisible() && capture->recordButton(), 3000);
        return capture;
    }

    // Holds the record button for `ms` and lets go.
    static void hold(LQVideoCaptureViewController *capture, int ms)
    {
        // The wait between press and release keeps the event loop running, so timers and camera
        // pictures go on while the button is down; a plain sleep would stall them.
        QTest::mousePress(capture->recordButton(), Qt::LeftButton);
        QTest::qWait(ms);
        QTest::mouseRelease(capture->recordButton(), Qt::LeftButton);
    }

    std::unique_ptr<platform::ImageCameraSource> m_camera;
    std::unique_ptr<platform::PhoneWindow> m_window;
    // Handed to the window in SetUp; the fixture does not delete it and does not use it once the
    // window is reset.
    platform::ViewController *m_root = nullptr;
    Receiver m_receiver;
};

TEST_F(CaptureTest, TooShortIsRefusedThenTheClipInPiecesIsDeliveredPlayable)
{
    auto *capture = present();
    ASSERT_FALSE(capture->acceptButton()->isVisible());
    hold(capture, 1500);
    EXPECT_TRUE(capture->acceptButton()->isVisible());
    EXPECT_TRUE(capture->shortHintView()->text().startsWith(QStringLiteral("已录制")));
    const int fillWhilePaused = capture->recordProgressView()->width();
    EXPECT_GT(fillWhilePaused, 0);
    QTest::qWait(500);
    EXPECT_EQ(capture->recordProgressView()->width(), fillWhilePaused); // paused time does not count

    QTest::mouseClick(capture->acceptButton(), Qt::LeftButton);
    EXPECT_EQ(capture->shortHintView()->text(), LQVideoCaptureViewController::kTooShort);
    // Gives a delivery wrongly begun by the refused tap time to show up before the log is checked.
    QTest::qWait(300);
    EXPECT_TRUE(m_receiver.calls.isEmpty());

    // Recording goes on from where it paused.
    hold(capture, 2200);
    // The two holds add up, 1500 + 2200 = 3700 ms, which clears the 3 s minimum only if the first
    // piece was kept; the second alone would fall short.
    EXPECT_GE(capture->recordedMs(), LQVideoCaptureViewController::kMinDurationMs);
    QTest::mouseClick(capture->acceptButton(), Qt::LeftButton);
    ASSERT_SOON(!m_receiver.calls.isEmpty(), 10000);
    // The wait above ends at the first logged call, so this also requires both calls to arrive
    // together, the bare path first and each just once.
    EXPECT_EQ(m_receiver.calls, (QStringList{QStringLiteral("path"), QStringLiteral("path+cover")}));
    // The flag is set after an accepted clip too, not just after leaving, so it cannot tell the
    // two apart.
    EXPECT_TRUE(capture->isCancel());
    EXPECT_FALSE(m_receiver.cover.isNull());
    ASSERT_TRUE(QFile::exists(m_receiver.path));

    // The file plays: an mp4 with pictures, 3 to 10 s long.
    platform::MediaPlayer player;
    player.setSource(QUrl::fromLocalFile(m_receiver.path));
    // Waiting for either state lets an unreadable file end the wait at once and fail the checks
    // below, instead of using up the five seconds.
    ASSERT_SOON(player.state() == platform::MediaPlayer::State::Paused
                    || player.state() == platform::MediaPlayer::State::Failed,
                5000);
    EXPECT_TRUE(player.hasVideo());
    EXPECT_GE(player.duration(), 3000);
    EXPECT_LE(player.duration(), 10500);
    // The camera gives 640 x 480; the clip holds three quarters of that on each side, so the 4:3
    // shape is kept.
    EXPECT_EQ(player.currentFrame().size(), QSize(480, 360));
    EXPECT_SOON(m_root->presentedViewController() == nullptr, 3000);
    QFile::remove(m_receiver.path);
}

// Held past ten seconds, the recording stops by itself and the clip is
// delivered as if accepted.
TEST_F(CaptureTest, HoldingPastTenSecondsStopsAndDeliversATenSecondClip)
{
    auto *capture = present();
    QTest::mousePress(capture->recordButton(), Qt::LeftButton);
    // The button is still down here, so only the time limit can have ended the recording. Twenty
    // seconds cover the ten recorded and the writing of the file.
    ASSERT_SOON(!m_receiver.calls.isEmpty(), 20000);
    QTest::mouseRelease(capture->recordButton(), Qt::LeftButton);
    EXPECT_EQ(m_receiver.calls, (QStringList{QStringLiteral("path"), QStringLiteral("path+cover")}));
    ASSERT_TRUE(QFile::exists(m_receiver.path));
    platform::MediaPlayer player;
    player.setSource(QUrl::fromLocalFile(m_receiver.path));
    ASSERT_SOON(player.state() == platform::MediaPlayer::State::Paused
                    || player.state() == platform::MediaPlayer::State::Failed,
                5000);
    // With a limit of 10000 ms, a length from 9600 to 10400 passes.
    EXPECT_NEAR(player.duration(), LQVideoCaptureViewController::kMaxDurationMs, 400);
    EXPECT_SOON(m_root->presentedViewController() == nullptr, 3000);
    QFile::remove(m_receiver.path);
}

// The switch turns to the machine's other camera; with one camera it is off.
TEST_F(CaptureTest, TheSwitchTurnsToTheOtherCameraWhereThereAreTwo)
{
    QImage back(640, 480, QImage::Format_RGB32);
    back.fill(Qt::red);
    QImage front(640, 480, QImage::Format_RGB32);
    front.fill(Qt::blue);
    platform::ImageCameraSource two(QList<QImage>{back, front});
    platform::CameraCaptureSource::install(&two);
    auto *capture = present();
    auto *preview = capture->cameraPreviewView();
    // Grabs the view afresh on each call, so a repeated check sees the current picture. Halving
    // the grabbed picture's own size finds the middle at any pixel ratio.
    const auto centre = [preview] {
        const QImage picture = preview->grab().toImage();
        return picture.pixelColor(picture.width() / 2, picture.height() / 2);
    };
    ASSERT_SOON(centre() == QColor(Qt::red), 3000);
    ASSERT_TRUE(capture->switchButton()->isEnabled());
    QTest::mouseClick(capture->switchButton(), Qt::LeftButton);
    EXPECT_TRUE(capture->isFrontCamera());
    ASSERT_SOON(centre() == QColor(Qt::blue), 3000);
    QTest::mouseClick(capture->switchButton(), Qt::LeftButton);
    EXPECT_FALSE(capture->isFrontCamera());
    ASSERT_SOON(centre() == QColor(Qt::red), 3000);
    QTest::mouseClick(capture->leaveButton(), Qt::LeftButton);
    EXPECT_SOON(m_root->presentedViewController() == nullptr, 3000);

    // The two-camera source is a local of this test, so it must not stay installed when the body
    // ends.
    platform::CameraCaptureSource::install(m_camera.get());
    auto *single = present();
    EXPECT_FALSE(single->switchButton()->isEnabled());
    QTest::mouseClick(single->switchButton(), Qt::LeftButton);
    EXPECT_FALSE(single->isFrontCamera());
}

// Held, the record button grows to 110 points and stays a circle.
TEST_F(CaptureTest, TheHeldRecordButtonGrowsAndStaysRound)
{
    auto *capture = present();
    auto *button = capture->recordButton();
    QTest::mousePress(button, Qt::LeftButton);
    ASSERT_SOON(button->width() == 110 && button->height() == 110, 3000);
    const QImage picture = capture->grab().toImage();
    const auto at = [&](QPoint point) { return picture.pixelColor(button->mapTo(capture, point)); };
    // The corner of the button's rectangle lies outside both a circle and a rounded square, so it
    // gives the colour behind the button.
    const QColor background = at(QPoint(1, 1));
    // Inside a square rounded by 44 points, outside a circle of 110.
    EXPECT_EQ(at(QPoint(14, 14)), background);
    // From the centre (55, 55), this point is about 56.6 away, outside the radius of 55. With
    // corners rounded by 44 it would be about 41 from the corner's centre (66, 66), and so
    // painted.
    EXPECT_EQ(at(QPoint(95, 95)), background);
    EXPECT_NE(at(QPoint(55, 20)), background);
    QTest::mouseRelease(button, Qt::LeftButton);
}

TEST_F(CaptureTest, LeavingAfterRecordingDeliversNothing)
{
    auto *capture = present();
    hold(capture, 800);
    QTest::mouseClick(capture->leaveButton(), Qt::LeftButton);
    EXPECT_TRUE(capture->isCancel());
    EXPECT_SOON(m_root->presentedViewController() == nullptr, 3000);
    // The receiver belongs to the fixture and outlives the screen, so a late delivery would still
    // be logged.
    QTest::qWait(300);
    EXPECT_TRUE(m_receiver.calls.isEmpty());
}

TEST_F(CaptureTest, DiscardStartsANewClipFromZero)
{
    auto *capture = present();
    hold(capture, 800);
    QTest::mouseClick(capture->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(capture->recordProgressView()->width(), 0);
    EXPECT_FALSE(capture->recordProgressBgView()->isVisible());
    EXPECT_FALSE(capture->acceptButton()->isVisible());
    hold(capture, 500);
    // Had the discarded piece been kept, the total would be about 1300 ms; a fresh clip of 500
    // leaves some 300 ms for slow timing.
    EXPECT_LT(capture->recordedMs(), 800);
    // A tap on the picture shows a focus square; a second replaces it.
    QTest::mouseClick(capture->cameraPreviewView(), Qt::LeftButton, {}, QPoint(100, 100));
    QPointer<LQCaptureFocusView> first = capture->focusView();
    ASSERT_TRUE(first);
    QTest::mouseClick(capture->cameraPreviewView(), Qt::LeftButton, {}, QPoint(200, 120));
    EXPECT_NE(capture->focusView(), first.data());
    // QRect's centre rounds down for even sides: a square of 80, say, placed around x = 200 spans
    // 160 to 239, and 399 / 2 gives 199.
    EXPECT_EQ(capture->focusView()->geometry().center(), QPoint(199, 119));
}

TEST_F(CaptureTest, ThePreviewLoopsTheClipOpensThePlayerAndDeletesTheFile)
{
    QTemporaryDir temp;
    const auto clip = temp.filePath(QStringLiteral("recorded.mp4"));
    // The delete button removes the file it is given, so the preview gets a copy and the shared
    // test clip stays.
    ASSERT_TRUE(QFile::copy(testClip(), clip));
    auto *preview = new LQSmallVideoView(QRect(10, 100, 120, 120), clip, m_root, m_root);
    preview->show();
    ASSERT_SOON(!preview->currentFrame().isNull(), 5000);
    EXPECT_EQ(preview->videoFrameSize(), QSize(640, 480));

    QTest::mouseClick(preview, Qt::LeftButton, {}, QPoint(60, 60));
    auto *player = qobject_cast<LQSmall2BigPlayerViewController *>(m_root->presentedViewController());
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->videoUrl(), clip);
    EXPECT_EQ(player->firstImageVFrame().size(), QSize(1, 1));
    ASSERT_SOON(player->playerView()->isVisible(), 3000);
    QTest::mouseClick(player, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_SOON(m_root->presentedViewController() == nullptr, 3000);

    // The view goes away some time after the delete tap, so its end is watched through a guarded
    // pointer; the raw one is only compared, not followed.
    QPointer<LQSmallVideoView> guard(preview);
    LQSmallVideoView *removed = nullptr;
    preview->setRemoveBlock([&](LQSmallVideoView *view) {
        removed = view;
        EXPECT_FALSE(QFile::exists(clip)); // the file goes first
    });
    QTest::mouseClick(preview->deleteVideoBtn(), Qt::LeftButton);
    // Checked without a wait: the block must run within the click itself, while the locals it
    // captures by reference are alive.
    EXPECT_EQ(removed, preview);
    EXPECT_FALSE(QFile::exists(clip));
    EXPECT_SOON(!guard, 2000);
}

} // namespace
