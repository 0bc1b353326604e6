// The lesson players inside a list, driven by scrolling and taps: the player
// sits in its row's picture, floats in a small window at the bottom right
// while the row is scrolled away, comes back with the row, goes full screen
// from the small window and closes with its close button.
#include "lessons/player/KestrelPlayerView.h"
#include "lessons/player/PlayerControlView.h"
#include "lessons/player/QPPlayerView.h"

#include "platform/media/MediaPlayer.h"
#include "platform/ui/DeviceOrientation.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/ViewController.h"
#include "support/SignedInEmulatorTest.h"
#include "support/Wait.h"

#include <QApplication>
#include <QWheelEvent>

namespace {

constexpr int kWait = 15000;
constexpr int kPictureTag = 101;
constexpr int kRowHeight = 220;

// Twenty rows, each with a picture tagged for the player.
class LessonList final : public platform::ViewController, public platform::TableViewDataSource,
                         public platform::TableViewDelegate
{
public:
    LessonList()
        : m_table(new platform::TableView(platform::TableView::Style::Plain, this))
    {
    }
    [[nodiscard]] platform::TableView *table() const { return m_table; }

protected:
    void viewDidLoad() override
    {
        m_table->setGeometry(rect());
        m_table->registerCellFactory(QStringLiteral("Lesson"), [] {
            auto *cell = new platform::TableViewCell(platform::TableViewCell::Style::Default, QStringLiteral("Lesson"));
            auto *picture = new platform::ImageView(cell->contentView());
            picture->setTag(kPictureTag);
            picture->setGeometry(20, 10, 320, 180);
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
        return table->dequeueReusableCell(QStringLiteral("Lesson"), path);
    }

private:
    platform::TableView *const m_table;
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

    // The player's path through the list, the same for both players.
    void followsItsRow(LessonPlayerView *player)
    {
        auto *table = m_list->table();
        ASSERT_EQ(player->parentWidget(), pictureOfRow(table, 1));
        EXPECT_EQ(player->geometry(), QRect(0, 0, 320, 180));
        EXPECT_TRUE(player->isCellVideo());
        EXPECT_FALSE(player->isBottomVideo());
        EXPECT_EQ(player->controlView()->backBtn()->shownImageName(), QStringLiteral("lesson-player-close"));

        // The row scrolls away: the player floats at the bottom right, barless.
        scroll(table, 3 * kRowHeight);
        ASSERT_EQ(table->cellForRowAtIndexPath({0, 1}), nullptr);
        EXPECT_TRUE(player->isBottomVideo());
        EXPECT_EQ(player->parentWidget(), m_window.get());
        EXPECT_EQ(player->geometry(), floatingFrame());
        EXPECT_TRUE(player->isVisible());
        EXPECT_FALSE(player->controlView()->barsShown());
        EXPECT_TRUE(player->controlView()->backBtn()->isVisible());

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

        // The full-screen button turns back: the row is brought to view and holds the player again.
        player->animateShow();
        QTest::mouseClick(player->controlView()->fullScreenBtn(), Qt::LeftButton);
        EXPECT_FALSE(platform::DeviceOrientation::isLandscape());
        EXPECT_FALSE(player->isFullScreen());
        ASSERT_NE(pictureOfRow(table, 1), nullptr);
        EXPECT_EQ(player->parentWidget(), pictureOfRow(table, 1));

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
    auto *player = new QPPlayerView(m_list);
    player->setVideoURL(QUrl(emulator().filesBase() + QStringLiteral("/media/lesson-1.mp4")), m_list->table(), {0, 1},
                        kPictureTag);
    ASSERT_SOON(player->player()->state() == platform::MediaPlayer::State::Playing, kWait);
    // Pans belong to the list while the player sits in a row.
    const double volume = player->volume();
    QTest::mousePress(player, Qt::LeftButton, {}, QPoint(250, 40));
    QTest::mouseMove(player, QPoint(251, 120));
    QTest::mouseRelease(player, Qt::LeftButton, {}, QPoint(251, 120));
    EXPECT_EQ(player->volume(), volume);
    followsItsRow(player);
    EXPECT_EQ(player->player(), nullptr);
}

TEST_F(LessonPlayerListTest, TheOnDemandPlayerFollowsItsRowFloatsAndGoesFullScreen)
{
    auto *player = new KestrelPlayerView(m_list);
    player->configKestrelPlayer();
    player->setTableView(m_list->table(), {0, 1}, kPictureTag);
    followsItsRow(player);
}

// The end of play in the small window closes it.
TEST_F(LessonPlayerListTest, TheSmallWindowClosesAtTheEnd)
{
    auto *player = new QPPlayerView(m_list);
    player->setVideoURL(QUrl(emulator().filesBase() + QStringLiteral("/media/clip.mp4")), m_list->table(), {0, 1},
                        kPictureTag);
    ASSERT_SOON(player->player() && player->player()->state() == platform::MediaPlayer::State::Playing, kWait);
    scroll(m_list->table(), 3 * kRowHeight);
    ASSERT_TRUE(player->isBottomVideo());
    player->player()->setPlaybackRate(8);
    ASSERT_SOON(!player->isVisible(), kWait);
    EXPECT_FALSE(player->isCellVideo());
}
