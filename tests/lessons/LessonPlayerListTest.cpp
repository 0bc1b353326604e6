// The lesson players inside a list, driven as a teacher does: the play
// button of a row starts the lesson in the row's picture, the player floats
// in a small window at the bottom right while the row is scrolled away, comes
// back with the row, goes full screen from the small window and back, and
// closes with its close button. What the screen shows is read from its
// pixels: the decoded pictures must be there, and moving, at every place.
#include "lessons/player/KestrelPlayerView.h"
#include "lessons/player/PlayerControlView.h"
#include "lessons/player/QPPlayerView.h"

#include "platform/kits/live/VodDownloader.h"
#include "platform/kits/live/VodPlayer.h"
#include "platform/media/MediaPlayer.h"
#include "platform/media/VideoView.h"
#include "platform/ui/DeviceOrientation.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/ViewController.h"
#include "support/SignedInEmulatorTest.h"
#include "support/Wait.h"

#include <QApplication>
#include <QPushButton>
#include <QWheelEvent>

#include <cstdlib>
#include <functional>

namespace {

constexpr int kListWait = 15000;
constexpr int kPictureTag = 101;
constexpr int kRowHeight = 220;
// Below this mean difference per channel two pictures are the same one (as
// far as scaling and smoothing allow); the clip's pictures differ from black,
// from the placeholder and from a picture squeezed into a corner by far more.
constexpr double kSamePicture = 5;
// Above this, two pictures of a playing clip differ (a still screen gives 0).
constexpr double kMoved = 2;

// Twenty rows, each with a picture tagged for the player and a play button
// that hands its row to whoever plays the lessons.
class LessonList final : public platform::ViewController, public platform::TableViewDataSource,
                         public platform::TableViewDelegate
{
public:
    LessonList()
        : m_table(new platform::TableView(platform::TableView::Style::Plain, this))
    {
    }
    [[nodiscard]] platform::TableView *table() const { return m_table; }
    void setPlayRow(std::function<void(int row)> play) { m_playRow = std::move(play); }

protected:
    void viewDidLoad() override
    {
        m_table->setGeometry(rect());
        m_table->registerCellFactory(QStringLiteral("Lesson"), [] {
            auto *cell = new platform::TableViewCell(platform::TableViewCell::Style::Default, QStringLiteral("Lesson"));
            auto *picture = new platform::ImageView(cell->contentView());
            picture->setTag(kPictureTag);
            picture->setGeometry(20, 10, 320, 180);
            auto *play = new QPushButton(QStringLiteral("播放"), cell->contentView());
            play->setObjectName(QStringLiteral("play"));
            play->setGeometry(20, 190, 60, 28);
            return cell;
        });
        m_table->setDataSource(this);
        m_table->setDelegate(this);
        m_table->reloadData();
    }
    void resizeEvent(QResizeEvent *) override { m_table->setGeometry(rect()); }
    int numberOfRowsInSection(platform::TableView *, int) override { return 20; }
    qreal heightForRowAtIndexPath(platform::TableView *, const platform::IndexPath &) override { return kRowHeight; }
    platform::TableViewCell *cellForRowAtIndexPath(platform::TableView *table, const platform::IndexPath &path) override
    {
        auto *cell = table->dequeueReusableCell(QStringLiteral("Lesson"), path);
        auto *play = cell->findChild<QPushButton *>(QStringLiteral("play"));
        play->disconnect(this);
        connect(play, &QPushButton::clicked, this, [this, row = path.row] {
            if (m_playRow)
                m_playRow(row);
        });
        return cell;
    }

private:
    platform::TableView *const m_table;
    std::function<void(int row)> m_playRow;
};

// The teacher's finger scrolls the list by `dy` points (positive: further down).
void scroll(QWidget *table, int dy)
{
    const QPointF at(10, 10);
    QWheelEvent wheel(at, table->mapToGlobal(at), QPoint(0, -dy), QPoint(0, -dy), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(table, &wheel);
}

QWidget *pictureOfRow(platform::TableView *table, int row)
{
    auto *cell = table->cellForRowAtIndexPath({0, row});
    if (!cell)
        return nullptr;
    for (auto *image : cell->findChildren<platform::ImageView *>())
        if (image->tag() == kPictureTag)
            return image;
    return nullptr;
}

// What the window shows where `widget` lies.
QImage onScreen(QWidget *window, QWidget *widget)
{
    return window->grab(QRect(widget->mapTo(window, QPoint(0, 0)), widget->size())).toImage().convertToFormat(
        QImage::Format_RGB32);
}

// Mean difference of the two pictures' middle halves, per colour channel
// (0 to 255), `frame` scaled to the size of `shot`. The middle stays clear of
// the overlay's bars and of the bands a picture of another shape leaves.
double middleDifference(const QImage &shot, const QImage &frame)
{
    const QImage scaled = frame.scaled(shot.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_RGB32);
    const QRect middle(shot.width() / 4, shot.height() / 4, shot.width() / 2, shot.height() / 2);
    double sum = 0;
    for (int y = middle.top(); y <= middle.bottom(); ++y) {
        for (int x = middle.left(); x <= middle.right(); ++x) {
            const QRgb a = shot.pixel(x, y);
            const QRgb b = scaled.pixel(x, y);
            sum += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
        }
    }
    return sum / (3.0 * middle.width() * middle.height());
}

} // namespace

class LessonPlayerListTest : public SignedInEmulatorTest
{
protected:
    void SetUp() override
    {
        SignedInEmulatorTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_list = new LessonList;
        show(m_list);
    }
    void TearDown() override
    {
        platform::DeviceOrientation::exitFullScreen();
        SignedInEmulatorTest::TearDown();
    }

    // Where the small window sits: half the window wide less 20, 16:9, 10
    // points from the right and bottom.
    [[nodiscard]] QRect floatingFrame() const
    {
        const int width = m_window->width() / 2 - 20;
        const int height = qRound(width * 0.5625);
        return {m_window->width() - 10 - width, m_window->height() - 10 - height, width, height};
    }

    // The row's play button, as the teacher taps it.
    void tapPlay(int row)
    {
        auto *cell = m_list->table()->cellForRowAtIndexPath({0, row});
        ASSERT_NE(cell, nullptr);
        auto *play = cell->findChild<QPushButton *>(QStringLiteral("play"));
        ASSERT_NE(play, nullptr);
        QTest::mouseClick(play, Qt::LeftButton);
    }

    // The screen shows the engine's pictures where the player lies, and they
    // move: the decoded picture is on screen (not a placeholder, a black
    // area or a stale picture), and a later one differs.
    void showsMovingPictures(LessonPlayerView *player, const std::function<platform::MediaPlayer *()> &engine)
    {
        ASSERT_SOON(engine() && !engine()->currentFrame().isNull(), kListWait);
        QImage first;
        ASSERT_SOON((first = onScreen(m_window.get(), player),
                     middleDifference(first, engine()->currentFrame()) < kSamePicture),
                    kListWait);
        // The clip's middle moves little at times (less than kMoved in half
        // a second around 1.2 s, 5.2 s and 17.2 s of the lesson): the screen
        // is watched until it shows a picture of the engine's that differs.
        const qint64 from = engine()->position();
        QImage later;
        EXPECT_SOON((later = onScreen(m_window.get(), player),
                     engine()->position() >= from + 500
                         && middleDifference(later, engine()->currentFrame()) < kSamePicture
                         && middleDifference(later, first) > kMoved),
                    kListWait)
            << "the pictures on screen do not move";
    }

    // The player's path through the list, the same for both players.
    void followsItsRow(LessonPlayerView *player, const std::function<platform::MediaPlayer *()> &engine)
    {
        auto *table = m_list->table();
        ASSERT_EQ(player->parentWidget(), pictureOfRow(table, 1));
        EXPECT_EQ(player->geometry(), QRect(0, 0, 320, 180));
        EXPECT_TRUE(player->isCellVideo());
        EXPECT_FALSE(player->isBottomVideo());
        EXPECT_EQ(player->controlView()->backBtn()->shownImageName(), QStringLiteral("lesson-player-close"));
        ASSERT_NO_FATAL_FAILURE(showsMovingPictures(player, engine));

        // The row scrolls away: the player floats at the bottom right, barless.
        scroll(table, 3 * kRowHeight);
        ASSERT_EQ(table->cellForRowAtIndexPath({0, 1}), nullptr);
        EXPECT_TRUE(player->isBottomVideo());
        EXPECT_EQ(player->parentWidget(), m_window.get());
        EXPECT_EQ(player->geometry(), floatingFrame());
        EXPECT_TRUE(player->isVisible());
        EXPECT_FALSE(player->controlView()->barsShown());
        EXPECT_TRUE(player->controlView()->backBtn()->isVisible());
        ASSERT_NO_FATAL_FAILURE(showsMovingPictures(player, engine));

        // It comes back with its row.
        scroll(table, -3 * kRowHeight);
        EXPECT_FALSE(player->isBottomVideo());
        EXPECT_EQ(player->parentWidget(), pictureOfRow(table, 1));
        EXPECT_TRUE(player->controlView()->barsShown());

        // A tap on the small window fills the turned window with the player.
        scroll(table, 3 * kRowHeight);
        ASSERT_TRUE(player->isBottomVideo());
        QTest::mouseClick(player, Qt::LeftButton, {}, QPoint(player->width() / 2, player->height() / 2));
        EXPECT_TRUE(platform::DeviceOrientation::isLandscape());
        EXPECT_TRUE(player->isFullScreen());
        EXPECT_EQ(player->parentWidget(), m_window.get());
        EXPECT_EQ(player->geometry(), m_window->rect());
        EXPECT_EQ(player->controlView()->backBtn()->shownImageName(), QStringLiteral("play_back_full"));
        ASSERT_NO_FATAL_FAILURE(showsMovingPictures(player, engine));

        // The full-screen button turns back: the row is brought to view and holds the player again.
        player->animateShow();
        QTest::mouseClick(player->controlView()->fullScreenBtn(), Qt::LeftButton);
        EXPECT_FALSE(platform::DeviceOrientation::isLandscape());
        EXPECT_FALSE(player->isFullScreen());
        ASSERT_NE(pictureOfRow(table, 1), nullptr);
        EXPECT_EQ(player->parentWidget(), pictureOfRow(table, 1));
        EXPECT_EQ(player->geometry(), QRect(0, 0, 320, 180));
        ASSERT_NO_FATAL_FAILURE(showsMovingPictures(player, engine));

        // The close button ends the playback and takes the player away.
        player->animateShow();
        QTest::mouseClick(player->controlView()->backBtn(), Qt::LeftButton);
        EXPECT_FALSE(player->isVisible());
        EXPECT_FALSE(player->isCellVideo());
    }

    LessonList *m_list = nullptr;
};

TEST_F(LessonPlayerListTest, TheUrlPlayerFollowsItsRowFloatsAndGoesFullScreen)
{
    QPointer<QPPlayerView> player;
    m_list->setPlayRow([&](int row) {
        player = new QPPlayerView(m_list);
        player->setVideoURL(QUrl(emulator().filesBase() + QStringLiteral("/media/lesson-1.mp4")), m_list->table(),
                            {0, row}, kPictureTag);
    });
    ASSERT_NO_FATAL_FAILURE(tapPlay(1));
    ASSERT_NE(player, nullptr);
    ASSERT_SOON(player->player()->state() == platform::MediaPlayer::State::Playing, kListWait);
    // Pans belong to the list while the player sits in a row.
    const double volume = player->volume();
    QTest::mousePress(player, Qt::LeftButton, {}, QPoint(250, 40));
    QTest::mouseMove(player, QPoint(251, 120));
    QTest::mouseRelease(player, Qt::LeftButton, {}, QPoint(251, 120));
    EXPECT_EQ(player->volume(), volume);
    ASSERT_NO_FATAL_FAILURE(followsItsRow(player, [&] { return player ? player->player() : nullptr; }));
    EXPECT_EQ(player->player(), nullptr);
}

// The on-demand player plays what the screen gives it: the broadcast kit's
// player with its video view inside the player view, and an item resolved
// at the service.
TEST_F(LessonPlayerListTest, TheOnDemandPlayerFollowsItsRowFloatsAndGoesFullScreen)
{
    platform::VodDownloader::setServiceBase(QUrl(emulator().liveBase()));
    struct Resolver : platform::VodDownloaderDelegate
    {
        QPointer<KestrelPlayerView> player;
        void onAddItemResult(int code, const platform::VodItem &item) override
        {
            if (code == platform::VodDownloader::kResultFound && player)
                player->setItem(item);
        }
    } resolver;
    platform::VodDownloader downloader;
    downloader.setDelegate(&resolver);
    QPointer<platform::VodPlayer> demand;
    m_list->setPlayRow([&](int row) {
        demand = new platform::VodPlayer(m_list);
        auto *player = new KestrelPlayerView(m_list);
        player->setDemandPlayer(demand);
        auto *video = new platform::VideoView(player);
        video->lower();
        video->setAttribute(Qt::WA_TransparentForMouseEvents);
        demand->setVideoView(video);
        player->configKestrelPlayer();
        player->setTableView(m_list->table(), {0, row}, kPictureTag);
        resolver.player = player;
        downloader.addItem(QStringLiteral("vod.orbitcast.local"), QStringLiteral("52010001"), {},
                           QStringLiteral("860317"), {}, 0, QStringLiteral("training"), false, {});
    });
    ASSERT_NO_FATAL_FAILURE(tapPlay(1));
    ASSERT_NE(resolver.player, nullptr);
    ASSERT_SOON(resolver.player->state() == LessonPlayerView::Playing, kListWait);
    ASSERT_NO_FATAL_FAILURE(followsItsRow(resolver.player, [&] { return demand ? demand->media() : nullptr; }));
    EXPECT_EQ(resolver.player->demandPlayer(), nullptr);
    platform::VodDownloader::setServiceBase({});
}

// The end of play in the small window closes it.
TEST_F(LessonPlayerListTest, TheSmallWindowClosesAtTheEnd)
{
    QPointer<QPPlayerView> player;
    m_list->setPlayRow([&](int row) {
        player = new QPPlayerView(m_list);
        player->setVideoURL(QUrl(emulator().filesBase() + QStringLiteral("/media/clip.mp4")), m_list->table(),
                            {0, row}, kPictureTag);
    });
    ASSERT_NO_FATAL_FAILURE(tapPlay(1));
    ASSERT_NE(player, nullptr);
    ASSERT_SOON(player->player() && player->player()->state() == platform::MediaPlayer::State::Playing, kListWait);
    scroll(m_list->table(), 3 * kRowHeight);
    ASSERT_TRUE(player->isBottomVideo());
    player->player()->setPlaybackRate(8);
    ASSERT_SOON(!player->isVisible(), kListWait);
    EXPECT_FALSE(player->isCellVideo());
}
