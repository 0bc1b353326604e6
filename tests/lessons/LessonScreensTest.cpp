// The lesson pages against a private emulator, driven as a teacher does: a
// recorded lesson plays to its end with its times moving, a pan seeks, a
// stalled stream shows buffering, full screen turns the window and back, a
// replay plays its episodes beside its course pages, sharing builds the
// lesson's link, and the consultation opens the expert's chat.
#include "lessons/LQLessonPanel.h"
#include "lessons/LQLessonShare.h"
#include "lessons/LQVideoKestrelOnDemandViewController.h"
#include "lessons/LQVideoOnDemandViewController.h"
#include "lessons/LessonScreens.h"
#include "lessons/player/BrightnessView.h"
#include "lessons/player/KestrelPlayerView.h"
#include "lessons/player/PlayerControlView.h"
#include "lessons/player/QPDownloadManager.h"
#include "lessons/player/QPPlayerView.h"

#include "platform/foundation/Reachability.h"
#include "platform/kits/live/VodDocumentView.h"
#include "platform/kits/live/VodPlayer.h"
#include "platform/media/MediaPlayer.h"
#include "platform/media/VideoView.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/DeviceOrientation.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/ScreenBrightness.h"
#include "support/LogCapture.h"
#include "support/SignedInEmulatorTest.h"
#include "support/Wait.h"
#include "ui/ScreenRegistry.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPushButton>
#include <QSlider>
#include <QStyleOptionSlider>

#include <algorithm>

#include <httplib.h>

namespace {

constexpr int kWait = 15000;

void tap(QWidget *widget)
{
    ASSERT_NE(widget, nullptr);
    ASSERT_TRUE(widget->isVisible());
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// A finger dragged across the picture in one move.
void pan(QWidget *view, QPoint from, QPoint to)
{
    QTest::mousePress(view, Qt::LeftButton, {}, from);
    QTest::mouseMove(view, to);
    QTest::mouseRelease(view, Qt::LeftButton, {}, to);
}

bool toastShown(const QString &text)
{
    for (auto *hud : platform::ProgressHUD::visibleHUDs())
        if (hud->labelText() == text)
            return true;
    return false;
}

// A finger on the slider's knob, dragged to the slider's right end.
void dragToTheEnd(QSlider *slider)
{
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.subControls = QStyle::SC_All;
    const QPoint knob
        = slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider).center();
    const QPoint end(slider->width() - 1, knob.y());
    QTest::mousePress(slider, Qt::LeftButton, {}, knob);
    QTest::mouseMove(slider, (knob + end) / 2);
    QTest::mouseMove(slider, end);
    QTest::mouseRelease(slider, Qt::LeftButton, {}, end);
}

int seconds(const QLabel *label)
{
    const auto parts = label->text().split(QLatin1Char(':'));
    return parts.size() == 2 ? parts.at(0).toInt() * 60 + parts.at(1).toInt() : -1;
}

} // namespace

class LessonScreensTest : public SignedInEmulatorTest
{
protected:
    void SetUp() override
    {
        SignedInEmulatorTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        static const bool registered = [] {
            registerLessonScreens();
            return true;
        }();
        Q_UNUSED(registered);
        signIn(kTeacher);
        show(new platform::ViewController);
    }

    void TearDown() override
    {
        setFault("none");
        LQLessonShare::setSheet({});
        SignedInEmulatorTest::TearDown();
    }

    void setFault(const char *fault)
    {
        httplib::Client admin("127.0.0.1", emulator().port(QStringLiteral("admin")));
        const auto reply = admin.Post((std::string("/admin/setting?key=media.fault&value=") + fault).c_str());
        ASSERT_TRUE(reply);
        ASSERT_EQ(reply->status, 200);
    }

    LQVideoOnDemandViewController *openRecorded(const QString &recordId, const QString &media)
    {
        auto *page = static_cast<LQVideoOnDemandViewController *>(ScreenRegistry::make(
            QStringLiteral("LQVideoOnDemandViewController"),
            {{QStringLiteral("recordId"), recordId},
             {QStringLiteral("recordPhoto"), QString()},
             {QStringLiteral("videourl"), emulator().filesBase() + QStringLiteral("/media/") + media}}));
        push(page);
        return page;
    }

    LQVideoKestrelOnDemandViewController *openReplay(const QString &liveId)
    {
        auto *page = static_cast<LQVideoKestrelOnDemandViewController *>(ScreenRegistry::make(
            QStringLiteral("LQVideoKestrelOnDemandViewController"),
            {{QStringLiteral("recordId"), liveId}, {QStringLiteral("liveId"), liveId}}));
        push(page);
        return page;
    }
};

TEST_F(LessonScreensTest, ARecordedLessonShowsItsIntroPlaysSeeksByPanAndEnds)
{
    auto *page = openRecorded(QStringLiteral("1"), QStringLiteral("lesson-1.mp4"));
    auto *panel = page->panel();
    ASSERT_SOON(panel->recordName->text() == QStringLiteral("幼儿情绪管理的五个方法"), kWait);
    EXPECT_TRUE(panel->recordPerson->text().contains(QStringLiteral("李晓梅")));
    EXPECT_TRUE(panel->hits->text().contains(QStringLiteral("1286次")));
    EXPECT_TRUE(page->isAllowShare());
    EXPECT_TRUE(page->navigationController()->isNavigationBarHidden());

    auto *player = page->playerView();
    auto *controls = player->controlView();
    ASSERT_SOON(player->state() == LessonPlayerView::Playing, kWait);
    ASSERT_SOON(seconds(controls->currentTimeLabel()) >= 1, kWait);
    EXPECT_EQ(controls->totalTimeLabel()->text(), QStringLiteral("00:20"));
    EXPECT_FALSE(controls->activity()->isAnimating());

    // A quick drag to the right across the picture jumps ahead.
    const int before = seconds(controls->currentTimeLabel());
    pan(player, QPoint(100, 60), QPoint(160, 62));
    ASSERT_SOON(seconds(controls->currentTimeLabel()) >= before + 8, kWait);

    // However far the jump went, the rest plays to the end.
    ASSERT_SOON(player->state() == LessonPlayerView::Stopped, 2 * kWait);
    EXPECT_GE(seconds(controls->currentTimeLabel()), 19); // the clock ticks once a second
    EXPECT_TRUE(controls->repeatBtn()->isVisible());
    EXPECT_TRUE(player->playDidEnd());

    EXPECT_FALSE(controls->barsShown());

    // Replay starts from the beginning with the bars back.
    tap(controls->repeatBtn());
    EXPECT_FALSE(controls->repeatBtn()->isVisible());
    EXPECT_TRUE(controls->barsShown());
    ASSERT_SOON(player->player()->state() == platform::MediaPlayer::State::Playing, kWait);
    EXPECT_LT(player->player()->position(), 5000);
    ASSERT_SOON(player->state() == LessonPlayerView::Playing, kWait);

    // A long drag runs past the end: the lesson ends there, as played to it.
    pan(player, QPoint(10, 60), QPoint(310, 62));
    ASSERT_SOON(player->state() == LessonPlayerView::Stopped || player->state() == LessonPlayerView::Failed, 2 * kWait);
    EXPECT_EQ(player->state(), LessonPlayerView::Stopped);
    EXPECT_TRUE(controls->repeatBtn()->isVisible());

    // Play tapped at the end replays too, with the end screen gone.
    tap(controls->startBtn());
    EXPECT_FALSE(controls->repeatBtn()->isVisible());
    EXPECT_FALSE(player->playDidEnd());
    ASSERT_SOON(player->player()->state() == platform::MediaPlayer::State::Playing, kWait);
    EXPECT_LT(player->player()->position(), 5000);
}

// The slider dragged to its end on a streamed lesson ends it as played to
// its end: the replay button, not a spinner turning for good.
TEST_F(LessonScreensTest, TheSliderDraggedToTheEndOfAStreamedLessonShowsTheReplayButton)
{
    auto *page = openRecorded(QStringLiteral("3"), QStringLiteral("lesson-1.m3u8"));
    auto *player = page->playerView();
    auto *controls = player->controlView();
    ASSERT_SOON(player->state() == LessonPlayerView::Playing && player->player()->position() >= 1000, kWait);
    dragToTheEnd(controls->videoSlider());
    ASSERT_TRUE(player->player()->position() >= player->player()->duration() - 1000);
    ASSERT_SOON(player->state() == LessonPlayerView::Stopped || player->state() == LessonPlayerView::Failed, kWait);
    EXPECT_EQ(player->state(), LessonPlayerView::Stopped);
    EXPECT_TRUE(controls->repeatBtn()->isVisible());
    EXPECT_FALSE(controls->activity()->isAnimating());
    EXPECT_EQ(player->player()->state(), platform::MediaPlayer::State::Ended);

    // Replay plays from the beginning.
    tap(controls->repeatBtn());
    ASSERT_SOON(player->state() == LessonPlayerView::Playing && player->player()->position() >= 1000, kWait);
    EXPECT_LT(player->player()->position(), 5000);
    EXPECT_EQ(player->player()->state(), platform::MediaPlayer::State::Playing);
}

TEST_F(LessonScreensTest, ALessonWithoutAVideoAddressSaysItCannotBeLoaded)
{
    auto *page = static_cast<LQVideoOnDemandViewController *>(ScreenRegistry::make(
        QStringLiteral("LQVideoOnDemandViewController"),
        {{QStringLiteral("recordId"), QStringLiteral("1")},
         {QStringLiteral("recordPhoto"), QString()},
         {QStringLiteral("videourl"), QString()}}));
    push(page);
    auto *player = page->playerView();
    ASSERT_SOON(player->state() == LessonPlayerView::Failed, kWait);
    // The app coming back to the front does not turn a failure into loading.
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(player->state(), LessonPlayerView::Failed);
    EXPECT_FALSE(player->controlView()->activity()->isAnimating());
    EXPECT_TRUE(player->controlView()->horizontalLabel()->isVisible());
    EXPECT_EQ(player->controlView()->horizontalLabel()->text(), LessonPlayerView::kLoadFailedText);
}

// The buffer bar follows what has been read, not the play position: whole
// for a lesson already downloaded, ahead of the position for a stream.
TEST_F(LessonScreensTest, TheBufferBarShowsHowMuchOfTheLessonIsLoaded)
{
    const QString url = emulator().filesBase() + QStringLiteral("/media/lesson-2.mp4");
    int ended = -1;
    QPDownloadManager::sharedInstance().download(
        url, [](const QString &, const QString &, const QString &, const QString &, double) {},
        [&ended](int state) {
            if (state == QPDownloadManager::Completed || state == QPDownloadManager::Failed)
                ended = state;
        });
    ASSERT_SOON(ended >= 0, kWait);
    ASSERT_EQ(ended, QPDownloadManager::Completed);
    auto *page = openRecorded(QStringLiteral("2"), QStringLiteral("lesson-2.mp4"));
    auto *player = page->playerView();
    ASSERT_TRUE(player->isLocalVideo());
    auto *bar = player->controlView()->progressView();
    ASSERT_SOON(player->player()->duration() > 0, kWait);
    EXPECT_EQ(bar->progress(), 1.0);
    EXPECT_LT(player->player()->position(), player->player()->duration() / 2);
    QFile::remove(QPDownloadManager::filePathForUrl(url));

    auto *streamed = openRecorded(QStringLiteral("1"), QStringLiteral("lesson-1.mp4"));
    auto *engine = streamed->playerView()->player();
    auto *streamBar = streamed->playerView()->controlView()->progressView();
    ASSERT_SOON(engine->position() >= 2000, kWait);
    EXPECT_GT(streamBar->progress(), double(engine->position()) / double(engine->duration()));
    EXPECT_DOUBLE_EQ(streamBar->progress(), double(engine->loadedPosition()) / double(engine->duration()));
}

TEST_F(LessonScreensTest, AStalledStreamShowsBufferingUntilItFlowsAgain)
{
    auto *page = openRecorded(QStringLiteral("3"), QStringLiteral("lesson-1.m3u8"));
    auto *player = page->playerView();
    ASSERT_SOON(player->state() == LessonPlayerView::Playing && player->player()->position() >= 1000, kWait);
    setFault("stall");
    // The lesson is read well ahead by now: a jump ahead meets the stall.
    pan(player, QPoint(100, 60), QPoint(160, 62));
    ASSERT_SOON(player->state() == LessonPlayerView::Buffering, kWait);
    EXPECT_TRUE(player->controlView()->activity()->isAnimating());
    setFault("none");
    ASSERT_SOON(player->state() == LessonPlayerView::Playing, kWait);
    EXPECT_FALSE(player->controlView()->activity()->isAnimating());
    const qint64 resumedAt = player->player()->position();
    ASSERT_SOON(player->player()->position() > resumedAt + 500, kWait);
    // A lesson that may not be shared keeps the share button disabled.
    EXPECT_FALSE(player->controlView()->shareBtn()->isEnabled());
}

TEST_F(LessonScreensTest, FullScreenTurnsTheWindowAndBackTurnsItBack)
{
    auto *page = openRecorded(QStringLiteral("2"), QStringLiteral("lesson-2.mp4"));
    auto *player = page->playerView();
    ASSERT_SOON(player->state() == LessonPlayerView::Playing, kWait);
    // The clip's own picture, not the loading one.
    ASSERT_SOON(player->videoView()->picture().size() == QSize(640, 360), kWait);

    tap(player->controlView()->fullScreenBtn());
    ASSERT_TRUE(platform::DeviceOrientation::isLandscape());
    EXPECT_GT(m_window->width(), m_window->height());
    EXPECT_TRUE(player->isFullScreen());
    EXPECT_EQ(player->geometry(), page->rect());
    EXPECT_FALSE(page->panel()->footView->isVisible());
    EXPECT_TRUE(player->controlView()->lockBtn()->isVisible());
    EXPECT_EQ(player->controlView()->backBtn()->geometry().top(), 20);
    // A decoded picture fills the landscape player: its first and last colour
    // bars show at the player's left and right (the loading picture is dark
    // grey there, the view's own background black).
    const QImage shown = player->videoView()->picture();
    const QImage screen = player->grab().toImage();
    for (const double across : {0.5 / 7, 6.5 / 7}) {
        SCOPED_TRACE(across);
        const QColor decoded = shown.pixelColor(int(across * shown.width()), shown.height() / 3);
        const QColor seen = screen.pixelColor(int(across * screen.width()), screen.height() / 3);
        EXPECT_GT(std::max({decoded.red(), decoded.green(), decoded.blue()}), 150);
        EXPECT_NEAR(seen.red(), decoded.red(), 24);
        EXPECT_NEAR(seen.green(), decoded.green(), 24);
        EXPECT_NEAR(seen.blue(), decoded.blue(), 24);
    }

    // The lock keeps full screen; back first unlocks and turns to portrait.
    player->animateShow();
    tap(player->controlView()->lockBtn());
    EXPECT_TRUE(player->isLocked());
    tap(player->controlView()->backBtn());
    EXPECT_FALSE(player->isLocked());
    EXPECT_FALSE(platform::DeviceOrientation::isLandscape());
    EXPECT_FALSE(player->isFullScreen());
    EXPECT_TRUE(page->panel()->footView->isVisible());
    EXPECT_EQ(player->geometry().top(), 20);
    EXPECT_EQ(player->controlView()->backBtn()->geometry().top(), 5);
}

// With the bars hidden, a tap on the back arrow's place brings them up; a
// second tap at the same point, as a teacher taps twice, goes back.
TEST_F(LessonScreensTest, ASecondTapOnTheBackArrowWhereTheFirstBroughtItUpGoesBack)
{
    const struct
    {
        const char *name;
        bool replay;
        bool quick; // within the double-tap time
    } cases[] = {{"recorded, one tap after the other", false, false},
                 {"recorded, a quick double tap", false, true},
                 {"replay, one tap after the other", true, false},
                 {"replay, a quick double tap", true, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        platform::ViewController *page = nullptr;
        LessonPlayerView *player = nullptr;
        if (c.replay) {
            auto *replay = openReplay(QStringLiteral("31"));
            page = replay;
            player = replay->bigWrapperView();
        } else {
            auto *recorded = openRecorded(QStringLiteral("2"), QStringLiteral("lesson-2.mp4"));
            page = recorded;
            player = recorded->playerView();
        }
        ASSERT_SOON(player->state() == LessonPlayerView::Playing, kWait);
        player->hideControlView();
        auto *back = player->controlView()->backBtn();
        ASSERT_FALSE(back->isVisible());
        auto *window = m_window->windowHandle();
        ASSERT_NE(window, nullptr);
        const QPoint at = back->mapTo(m_window.get(), back->rect().center());
        // As the window system hands taps over: a press and a release at one
        // point, with no move of the pointer before or between them.
        const auto touch = [window, at](QEvent::Type type) {
            QMouseEvent event(type, QPointF(at), window->mapToGlobal(QPointF(at)), Qt::LeftButton,
                              type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, {});
            QCoreApplication::sendEvent(window, &event);
        };
        if (c.quick) {
            QTest::mouseDClick(window, Qt::LeftButton, {}, at);
        } else {
            touch(QEvent::MouseButtonPress);
            touch(QEvent::MouseButtonRelease);
            ASSERT_TRUE(back->isVisible()) << "the first tap brings the bars up";
            touch(QEvent::MouseButtonPress);
            touch(QEvent::MouseButtonRelease);
        }
        m_nav->finishTransition();
        EXPECT_NE(m_nav->topViewController(), page) << "the page stays";
        while (m_nav->viewControllers().size() > 1) {
            m_nav->popViewController(false);
            m_nav->finishTransition();
        }
    }
}

TEST_F(LessonScreensTest, AVerticalPanOnTheLeftDimsTheScreenAndOnTheRightSetsTheVolume)
{
    auto *page = openRecorded(QStringLiteral("2"), QStringLiteral("lesson-2.mp4"));
    auto *player = page->playerView();
    // Pans work once the video is open (the app's coming to the front may say "playing" earlier).
    ASSERT_SOON(player->player()->state() == platform::MediaPlayer::State::Playing, kWait);
    auto &screen = platform::ScreenBrightness::shared();
    screen.setBrightness(1.0);
    pan(player, QPoint(60, 60), QPoint(61, 140)); // down on the left half
    EXPECT_LT(screen.brightness(), 1.0);
    EXPECT_GT(screen.dimming(), 0.0);
    // The right half moves the engine's own volume, and the volume square shows it.
    auto *engine = player->player();
    EXPECT_EQ(engine->volume(), 1.0);
    pan(player, QPoint(300, 60), QPoint(301, 140)); // down on the right half
    EXPECT_LT(engine->volume(), 1.0);
    EXPECT_GT(engine->volume(), 0.0);
    auto *indicator = PlayerVolumeView::sharedVolumeView();
    ASSERT_NE(indicator, nullptr);
    EXPECT_EQ(indicator->alpha(), 1.0);
    EXPECT_TRUE(indicator->isVisible());
    EXPECT_EQ(indicator->visibleSegments(), int(engine->volume() / (1.0 / 15)) + 1);
    const double lowered = engine->volume();
    pan(player, QPoint(300, 140), QPoint(301, 60)); // up again
    EXPECT_GT(engine->volume(), lowered);
    // A touch in the bottom bar's band starts no pan.
    const double dimmed = screen.brightness();
    pan(player, QPoint(60, player->height() - 10), QPoint(61, player->height() - 100));
    EXPECT_EQ(screen.brightness(), dimmed);
    screen.setBrightness(1.0);
}

// Pause is tapped on the controls the teacher brought up: they stay up with
// the button to go on, past the time after which they fade while playing;
// played again, they fade after that time.
TEST_F(LessonScreensTest, PauseOnARecordedLessonLeavesTheControlsShown)
{
    auto *page = openRecorded(QStringLiteral("2"), QStringLiteral("lesson-2.mp4"));
    auto *player = page->playerView();
    auto *controls = player->controlView();
    ASSERT_SOON(player->state() == LessonPlayerView::Playing, kWait);
    if (!controls->barsShown())
        tap(player); // a tap on the picture brings them up
    ASSERT_TRUE(controls->barsShown());
    QElapsedTimer shown;
    shown.start();
    tap(controls->startBtn());
    ASSERT_TRUE(player->isPauseByUser());
    ASSERT_SOON(player->player()->state() == platform::MediaPlayer::State::Paused, kWait);
    const qint64 fade = QPPlayerView::kHideDelayMs + 500;
    QTest::qWaitFor([&] { return shown.elapsed() > fade; }, int(fade) + kWait);
    EXPECT_TRUE(controls->barsShown()) << "paused with the controls gone";
    EXPECT_TRUE(player->isMaskShowing());
    tap(controls->startBtn());
    ASSERT_SOON(player->player()->state() == platform::MediaPlayer::State::Playing, kWait);
    EXPECT_TRUE(controls->barsShown());
    ASSERT_SOON(!controls->barsShown(), int(fade) + kWait);
}

TEST_F(LessonScreensTest, HeadphonesPulledOutOrPluggedInKeepTheLessonPlayingUnlessTheTeacherPaused)
{
    using platform::MediaPlayer;
    using platform::SoundRouteChange;
    auto *page = openRecorded(QStringLiteral("2"), QStringLiteral("lesson-2.mp4"));
    auto *player = page->playerView();
    auto *engine = player->player();
    ASSERT_SOON(engine->state() == MediaPlayer::State::Playing, kWait);

    LogCapture log;
    player->audioRouteChangeListenerCallback(SoundRouteChange::NewDeviceAvailable);
    EXPECT_EQ(log.containing(QStringLiteral("耳机插入")).size(), 1);
    EXPECT_EQ(engine->state(), MediaPlayer::State::Playing);
    // The lost output stopped the sound under the player; it plays on.
    engine->pause();
    ASSERT_EQ(engine->state(), MediaPlayer::State::Paused);
    player->audioRouteChangeListenerCallback(SoundRouteChange::OldDeviceUnavailable);
    EXPECT_EQ(log.containing(QStringLiteral("耳机拔掉")).size(), 1);
    ASSERT_SOON(engine->state() == MediaPlayer::State::Playing, kWait);
    ASSERT_SOON(player->state() == LessonPlayerView::Playing, kWait);

    // A pause the teacher chose stays.
    player->animateShow();
    tap(player->controlView()->startBtn());
    ASSERT_TRUE(player->isPauseByUser());
    ASSERT_SOON(engine->state() == MediaPlayer::State::Paused, kWait);
    player->audioRouteChangeListenerCallback(SoundRouteChange::OldDeviceUnavailable);
    EXPECT_EQ(log.containing(QStringLiteral("耳机拔掉")).size(), 2);
    EXPECT_EQ(engine->state(), MediaPlayer::State::Paused);

    // Nor does a lesson played to its end start again under the end screen.
    pan(player, QPoint(10, 60), QPoint(310, 62));
    ASSERT_SOON(player->playDidEnd(), 2 * kWait);
    const MediaPlayer::State ended = engine->state();
    ASSERT_NE(ended, MediaPlayer::State::Playing);
    player->audioRouteChangeListenerCallback(SoundRouteChange::OldDeviceUnavailable);
    EXPECT_EQ(engine->state(), ended);

    // The replay's player plays on the same way.
    auto *replay = openReplay(QStringLiteral("31"))->bigWrapperView();
    ASSERT_SOON(replay->state() == LessonPlayerView::Playing, kWait);
    auto *demand = replay->demandPlayer()->media();
    ASSERT_SOON(demand->state() == MediaPlayer::State::Playing, kWait);
    demand->pause();
    ASSERT_EQ(demand->state(), MediaPlayer::State::Paused);
    replay->audioRouteChangeListenerCallback(SoundRouteChange::OldDeviceUnavailable);
    ASSERT_SOON(demand->state() == MediaPlayer::State::Playing, kWait);
}

TEST_F(LessonScreensTest, AReplayPlaysItsEpisodesBesideItsCoursePages)
{
    auto *page = openReplay(QStringLiteral("31"));
    auto *panel = page->panel();
    ASSERT_SOON(panel->recordName->text() == QStringLiteral("家园共育：如何开好家长会"), kWait);
    EXPECT_EQ(panel->jumpSrc->text(), QStringLiteral("自制"));
    EXPECT_TRUE(panel->hits->text().contains(QStringLiteral("523次")));
    const auto buttons = page->episodeButtons();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_FALSE(buttons.at(0)->isEnabled());
    EXPECT_TRUE(buttons.at(1)->isEnabled());

    auto *player = page->bigWrapperView();
    ASSERT_SOON(player->state() == LessonPlayerView::Playing, kWait);
    ASSERT_SOON(player->videoDuraton() > 19000, kWait);
    EXPECT_EQ(page->docView()->pages().size(), 3);
    ASSERT_SOON(!page->docView()->picture().isNull(), kWait);
    ASSERT_SOON(seconds(player->controlView()->currentTimeLabel()) >= 1, kWait);

    // The switch puts the document in the big window and the video in the small one.
    tap(page->smallWrapperView()->findChild<QPushButton *>(QStringLiteral("docSwitch")));
    EXPECT_EQ(page->docView()->parentWidget(), player);
    EXPECT_EQ(page->videoView()->parentWidget(), page->smallWrapperView());
    EXPECT_EQ(page->docView()->size(), player->size());

    // The end of the first part starts the second.
    page->demandPlayer()->seek(19500);
    ASSERT_SOON(page->currentEpisode() == 1, kWait);
    EXPECT_TRUE(buttons.at(0)->isEnabled());
    EXPECT_FALSE(buttons.at(1)->isEnabled());
    ASSERT_SOON(player->state() == LessonPlayerView::Playing && player->item()
                    && player->item()->number == QStringLiteral("52010002"), kWait);
    // Tapping the part already playing does nothing.
    tap(buttons.at(1));
    EXPECT_EQ(page->currentEpisode(), 1);
}

// The last part played to its end, then another part chosen: it plays as a
// replay does, out of the end screen's veil and with its controls.
TEST_F(LessonScreensTest, APartChosenOnTheEndScreenPlaysWithItsControls)
{
    auto *page = openReplay(QStringLiteral("31"));
    ASSERT_SOON(page->episodeButtons().size() == 2, kWait);
    const auto buttons = page->episodeButtons();
    auto *player = page->bigWrapperView();
    auto *controls = player->controlView();
    ASSERT_SOON(player->state() == LessonPlayerView::Playing, kWait);
    tap(buttons.at(1));
    ASSERT_SOON(player->state() == LessonPlayerView::Playing && player->item()
                    && player->item()->number == QStringLiteral("52010002") && player->videoDuraton() > 1000,
                kWait);
    // The teacher waits for the end of the last part (here brought near).
    page->demandPlayer()->seek(player->videoDuraton() - 500);
    ASSERT_SOON(player->playDidEnd(), kWait);
    ASSERT_TRUE(controls->repeatBtn()->isVisible());

    tap(buttons.at(0));
    ASSERT_SOON(player->state() == LessonPlayerView::Playing && player->item()
                    && player->item()->number == QStringLiteral("52010001")
                    && seconds(controls->currentTimeLabel()) >= 1,
                kWait);
    EXPECT_FALSE(player->playDidEnd());
    EXPECT_FALSE(controls->repeatBtn()->isVisible());
    EXPECT_EQ(controls->backgroundColor().alpha(), 0) << "the end screen's veil";
    // A tap on the picture shows the bars (or hides them when shown); two taps always show them once.
    QTest::mouseClick(player, Qt::LeftButton, {}, player->rect().center());
    if (!controls->barsShown())
        QTest::mouseClick(player, Qt::LeftButton, {}, player->rect().center());
    EXPECT_TRUE(controls->barsShown());
    EXPECT_TRUE(controls->startBtn()->isSelected());
}

TEST_F(LessonScreensTest, AVerticalPanOnTheReplaysRightHalfMovesItsVolumeWithinItsBounds)
{
    auto *page = openReplay(QStringLiteral("31"));
    auto *player = page->bigWrapperView();
    ASSERT_SOON(player->state() == LessonPlayerView::Playing, kWait);
    ASSERT_NE(player->demandPlayer(), nullptr);
    auto *engine = player->demandPlayer()->media();
    ASSERT_NE(engine, nullptr);
    auto &screen = platform::ScreenBrightness::shared();
    screen.setBrightness(0.5);
    engine->setVolume(0.5);
    const int right = player->width() * 3 / 4;
    const int top = 20;
    const int low = player->height() - 50; // above the bottom bar's band
    ASSERT_GT(low - top, 60);

    pan(player, QPoint(right, top), QPoint(right + 1, low)); // down
    const double lowered = engine->volume();
    EXPECT_LT(lowered, 0.5);
    EXPECT_EQ(player->volume(), lowered);
    pan(player, QPoint(right, low), QPoint(right + 1, top)); // up
    EXPECT_GT(engine->volume(), lowered);
    EXPECT_EQ(screen.brightness(), 0.5);

    // Dragging on past the end stops at full and at silent.
    for (int i = 0; i < 100 && engine->volume() < 1.0; ++i)
        pan(player, QPoint(right, low), QPoint(right + 1, top));
    EXPECT_EQ(engine->volume(), 1.0);
    pan(player, QPoint(right, low), QPoint(right + 1, top));
    EXPECT_EQ(engine->volume(), 1.0);
    for (int i = 0; i < 100 && engine->volume() > 0.0; ++i)
        pan(player, QPoint(right, top), QPoint(right + 1, low));
    EXPECT_EQ(engine->volume(), 0.0);
    pan(player, QPoint(right, top), QPoint(right + 1, low));
    EXPECT_EQ(engine->volume(), 0.0);

    // The centre line and the left half belong to the brightness.
    for (const int x : {player->width() / 2, player->width() / 4}) {
        screen.setBrightness(0.5);
        pan(player, QPoint(x, low), QPoint(x, top));
        EXPECT_EQ(engine->volume(), 0.0) << x;
        EXPECT_GT(screen.brightness(), 0.5) << x;
    }
    screen.setBrightness(1.0);
}

TEST_F(LessonScreensTest, AReplayWithNothingRecordedSaysSo)
{
    auto *page = openReplay(QStringLiteral("32"));
    ASSERT_SOON(toastShown(LQVideoKestrelOnDemandViewController::kNothingToPlay), kWait);
    EXPECT_EQ(page->bigWrapperView()->state(), LessonPlayerView::Failed);
    EXPECT_TRUE(page->episodeButtons().isEmpty());
    EXPECT_FALSE(page->bigWrapperView()->controlView()->shareBtn()->isEnabled());
}

TEST_F(LessonScreensTest, SharingBuildsTheLessonsLinkAndTheTimelineSuccessShowsTheToast)
{
    std::optional<LQLessonShareContent> shared;
    std::function<void(int, const QString &)> finish;
    LQLessonShare::setSheet([&](const LQLessonShareContent &content, std::function<void(int, const QString &)> done) {
        shared = content;
        finish = std::move(done);
    });
    auto *page = openRecorded(QStringLiteral("1"), QStringLiteral("lesson-1.mp4"));
    auto *share = page->playerView()->controlView()->shareBtn();
    ASSERT_SOON(share->isEnabled(), kWait);
    page->playerView()->animateShow();
    tap(share);
    ASSERT_TRUE(shared.has_value());
    const QString link = emulator().liveBase() + QStringLiteral("/sdRecord_getShareByRecordId.action?recordId=1");
    EXPECT_EQ(shared->link.toString(), link);
    EXPECT_EQ(shared->title, QStringLiteral("幼儿情绪管理的五个方法"));
    const QString intro = page->panel()->introInLabel->text();
    EXPECT_EQ(shared->text, intro.left(20) + QStringLiteral("...") + link);
    EXPECT_EQ(shared->imageName, QStringLiteral("shareImage.png"));

    // The link leads to the lesson's page on the live server.
    httplib::Client live("127.0.0.1", emulator().port(QStringLiteral("live")));
    const auto reply = live.Get("/OrbitCast/sdRecord_getShareByRecordId.action?recordId=1");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_NE(reply->body.find("幼儿情绪管理的五个方法"), std::string::npos);

    finish(200, QStringLiteral("qq"));
    EXPECT_FALSE(toastShown(LQLessonShare::kSuccessText));
    finish(200, QStringLiteral("wxtimeline"));
    EXPECT_TRUE(toastShown(LQLessonShare::kSuccessText));
}

// A lesson with a cover shares the cover's picture, loaded from its address.
TEST_F(LessonScreensTest, SharingALessonWithACoverHandsTheSheetItsPicture)
{
    std::optional<LQLessonShareContent> shared;
    LQLessonShare::setSheet([&](const LQLessonShareContent &content, std::function<void(int, const QString &)>) {
        shared = content;
    });
    const QString cover = emulator().filesBase() + QStringLiteral("/media/lesson-1.jpg");
    auto *page = static_cast<LQVideoOnDemandViewController *>(ScreenRegistry::make(
        QStringLiteral("LQVideoOnDemandViewController"),
        {{QStringLiteral("recordId"), QStringLiteral("1")},
         {QStringLiteral("recordPhoto"), cover},
         {QStringLiteral("videourl"), emulator().filesBase() + QStringLiteral("/media/lesson-1.mp4")}}));
    push(page);
    auto *share = page->playerView()->controlView()->shareBtn();
    ASSERT_SOON(share->isEnabled(), kWait);
    page->playerView()->animateShow();
    tap(share);
    ASSERT_SOON(shared.has_value(), kWait);
    EXPECT_EQ(shared->imageUrl, QUrl(cover));
    EXPECT_EQ(shared->image.size(), QSize(640, 360));
}

// Coming back to the app before the first picture keeps the spinner.
TEST_F(LessonScreensTest, ComingBackBeforeTheFirstPictureKeepsBuffering)
{
    setFault("stall");
    auto *page = openRecorded(QStringLiteral("1"), QStringLiteral("lesson-1.mp4"));
    auto *player = page->playerView();
    ASSERT_EQ(player->state(), LessonPlayerView::Buffering);
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(player->state(), LessonPlayerView::Buffering);
    EXPECT_TRUE(player->controlView()->activity()->isAnimating());
    setFault("none");
    ASSERT_SOON(player->state() == LessonPlayerView::Playing, kWait);
}

TEST_F(LessonScreensTest, TheConsultationPausesAndOpensTheExpertsChat)
{
    QVariantMap asked;
    const auto previous = ScreenRegistry::registerScreen(QStringLiteral("ChatViewController"),
                                                         [&asked](const QVariantMap &arguments) {
                                                             asked = arguments;
                                                             return new platform::ViewController;
                                                         });
    auto *page = openRecorded(QStringLiteral("2"), QStringLiteral("lesson-2.mp4"));
    ASSERT_SOON(page->playerView()->state() == LessonPlayerView::Playing, kWait);
    auto *nav = page->navigationController();
    tap(page->panel()->onLineButton);
    EXPECT_EQ(asked.value(QStringLiteral("chatter")).toString(), QStringLiteral("35855572"));
    EXPECT_EQ(asked.value(QStringLiteral("chatType")).toInt(), 1);
    nav->finishTransition();
    EXPECT_NE(nav->topViewController(), page);
    EXPECT_TRUE(nav->topViewController()->hidesBottomBarWhenPushed());
    ASSERT_SOON(page->playerView()->player()->state() == platform::MediaPlayer::State::Paused, kWait);
    ScreenRegistry::registerScreen(QStringLiteral("ChatViewController"), previous);
}

TEST_F(LessonScreensTest, TurningToMobileDataWarnsOnTheRecordedPlayerOnly)
{
    auto &reachability = platform::Reachability::shared();
    reachability.setStatusForTesting(platform::Reachability::Status::ViaWiFi);
    auto *replay = openReplay(QStringLiteral("31"));
    ASSERT_SOON(replay->bigWrapperView()->state() == LessonPlayerView::Playing, kWait);
    reachability.setStatusForTesting(platform::Reachability::Status::ViaWWAN);
    // The replay's player was made without the warning.
    EXPECT_FALSE(toastShown(LessonPlayerView::kMobileDataText));
    reachability.setStatusForTesting(platform::Reachability::Status::ViaWiFi);

    auto *page = openRecorded(QStringLiteral("2"), QStringLiteral("lesson-2.mp4"));
    reachability.setStatusForTesting(platform::Reachability::Status::ViaWWAN);
    EXPECT_TRUE(toastShown(LessonPlayerView::kMobileDataText));
    EXPECT_TRUE(page->playerView()->hasMonitorNetwork());
    reachability.setStatusForTesting(platform::Reachability::Status::Unknown);
}
