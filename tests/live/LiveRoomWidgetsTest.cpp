// The live pages' widgets: barrage with its limit of 50, flying hearts, chat
// lines and their rows, and the stream view's stall watchdog.
#include "live/classroom/LQBarrageRenderManager.h"
#include "live/classroom/LQFlyHeartsView.h"
#include "live/classroom/LQLiveDisscussItemModel.h"
#include "live/classroom/LQLivingClassroomMessageCell.h"
#include "live/classroom/LiveChatLines.h"
#include "live/stream/HSAVPlayer.h"

#include "platform/media/MediaPlayer.h"
#include "platform/ui/PhoneWindow.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/ViewController.h"
#include "ui/UIScreenBounds.h"

#include "support/Wait.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

// The library's pictures (role icons); outside any namespace, as Qt asks.
static void initResources()
{
    Q_INIT_RESOURCE(live_room);
}

namespace {

// Puts `count` sprites on a running canvas, one handed-over batch at a time.
void fill(LQBarrageRenderManager &manager, int count)
{
    for (int i = 0; i < count; ++i) {
        manager.sendBarrageWithText(QStringLiteral("第%1条").arg(i));
        QCoreApplication::processEvents(); // the renderer takes each in on the main queue
    }
}

TEST(LiveBarrageTest, DropsALineOnlyWhenMoreThanFiftyAreOnTheCanvas)
{
    initResources();
    QWidget video;
    video.resize(667, 375);
    LQBarrageRenderManager manager;
    manager.addBarrageRendererTo(&video);
    manager.startSendBarrage();
    fill(manager, 50);
    ASSERT_EQ(manager.renderer()->activeSpriteCount(), 50);
    fill(manager, 1); // 50 on the canvas: still shown
    EXPECT_EQ(manager.renderer()->activeSpriteCount(), 51);
    fill(manager, 1); // 51: dropped
    EXPECT_EQ(manager.renderer()->activeSpriteCount(), 51);

    // Lines handed over in one go are not yet counted: all of them come in.
    manager.stopSendBarrage();
    manager.startSendBarrage();
    for (int i = 0; i < 60; ++i)
        manager.sendBarrageWithText(QStringLiteral("x"));
    QCoreApplication::processEvents();
    EXPECT_EQ(manager.renderer()->activeSpriteCount(), 60);

    // A line handed to a stopped renderer is dropped there.
    manager.stopSendBarrage();
    fill(manager, 1);
    EXPECT_EQ(manager.renderer()->activeSpriteCount(), 0);
}

// Others' lines cost a bounded picture each and a bounded number of them:
// huge lines are cut to a sprite of at most kMaxSpriteWidth that leaves the
// canvas as soon as a short one would, and a burst fills the canvas no further
// than kMaxSprites.
TEST(LiveBarrageTest, HugeLinesAndBurstsStayBounded)
{
    initResources();
    QWidget video;
    video.resize(667, 375);
    LQBarrageRenderManager manager;
    manager.setRandom([] { return 0L; }); // 40 points a second, the slowest
    manager.addBarrageRendererTo(&video);
    manager.startSendBarrage();
    for (int i = 0; i < 6; ++i)
        manager.sendBarrageWithText(QStringLiteral("u:") + QString(100000, QLatin1Char('x')));
    QCoreApplication::processEvents();
    ASSERT_EQ(manager.renderer()->activeSpriteCount(), 6);
    EXPECT_LE(manager.renderer()->widestSpriteWidth(), BarrageRenderer::kMaxSpriteWidth);
    EXPECT_GT(manager.renderer()->widestSpriteWidth(), 600) << "cut, not dropped";
    // The last of six in a lane starts behind five others; all are gone once
    // that much canvas has passed at the slowest speed.
    const int lanes = (375 - 20) / BarrageRenderer::kLaneHeight;
    const qreal farthest = 667 + (6 / lanes + 1) * (BarrageRenderer::kMaxSpriteWidth + 20.0);
    manager.renderer()->advance(qint64(farthest / 40 * 1000) + 1000);
    EXPECT_EQ(manager.renderer()->activeSpriteCount(), 0);

    for (int i = 0; i < 1000; ++i)
        manager.sendBarrageWithText(QStringLiteral("u:") + QString(500, QChar(0x5b57)));
    QCoreApplication::processEvents();
    EXPECT_EQ(manager.renderer()->activeSpriteCount(), BarrageRenderer::kMaxSprites);
    EXPECT_LE(manager.renderer()->widestSpriteWidth(), BarrageRenderer::kMaxSpriteWidth);
}

TEST(LiveBarrageTest, SpritesWalkLeftAtTheirSpeedAndLeave)
{
    const struct { const char *name; long random; double speed; } cases[] = {
        {"lowest draw", 0, 40}, {"highest draw", 2147483647, 140}, {"middle", 1073741823, 90}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LQBarrageRenderManager manager;
        manager.setRandom([&] { return c.random; });
        const auto descriptor = manager.walkTextSpriteDescriptorWithDirection(1, QStringLiteral("a:b"));
        EXPECT_NEAR(descriptor.speed, c.speed, 0.001);
        EXPECT_EQ(descriptor.text, QStringLiteral("a:b"));
        EXPECT_EQ(descriptor.direction, 1);
        EXPECT_EQ(descriptor.cornerRadius, 13);
        EXPECT_EQ(descriptor.backgroundColor.alpha(), int(0.6 * 255));
    }
    QWidget video;
    video.resize(300, 200);
    LQBarrageRenderManager manager;
    manager.setRandom([] { return 0L; }); // 40 points a second
    manager.addBarrageRendererTo(&video);
    manager.startSendBarrage();
    fill(manager, 1);
    ASSERT_EQ(manager.renderer()->activeSpriteCount(), 1);
    manager.renderer()->advance(5000); // 200 points: still partly in
    EXPECT_EQ(manager.renderer()->activeSpriteCount(), 1);
    manager.renderer()->advance(20000); // long gone past the left edge
    EXPECT_EQ(manager.renderer()->activeSpriteCount(), 0);
}

TEST(LiveHeartsTest, LivesAsLongAsTheOrientationSaysThenLeavesItsParent)
{
    initResources();
    EXPECT_EQ(LQFlyHeartsView::lifetimeFor(true), 2.0);
    EXPECT_EQ(LQFlyHeartsView::lifetimeFor(false), 2.5);

    // The outline of a 36 x 36 heart: r 7, tip (18, 32), top line 15.
    const QRectF bounds = LQFlyHeartsView::heartPath(QRectF(0, 0, 36, 36)).boundingRect();
    EXPECT_NEAR(bounds.left(), 4, 0.01);
    EXPECT_NEAR(bounds.right(), 32, 0.01);
    EXPECT_NEAR(bounds.top(), 8, 0.01);
    EXPECT_NEAR(bounds.bottom(), 32, 0.01);

    platform::PhoneWindow window;
    window.makeKeyAndVisible();
    QWidget view(&window);
    view.resize(375, 667);
    view.show();
    QPointer<LQFlyHeartsView> heart = new LQFlyHeartsView(QRect(0, 0, 36, 36), &view);
    heart->setCenter(QPointF(300, 600));
    const QColor fill = heart->fillColor();
    EXPECT_TRUE(std::find(std::begin(LQFlyHeartsView::kPalette), std::end(LQFlyHeartsView::kPalette), fill)
                != std::end(LQFlyHeartsView::kPalette));
    EXPECT_EQ(heart->strokeColor(), QColor(Qt::white));
    QElapsedTimer clock;
    clock.start();
    heart->animateInView(&view);
    EXPECT_EQ(heart->lifetime(), 2.5);
    ASSERT_SOON(!heart || heart->parent() == nullptr, 6000);
    EXPECT_GE(clock.elapsed(), 2400);
    EXPECT_TRUE(view.findChildren<LQFlyHeartsView *>().isEmpty());
}

TEST(LiveChatLineTest, BuildsEachKindOfLineAsPlainText)
{
    initResources();
    const struct { const char *name; int type; int role; QString text; int roleAfter; } cases[] = {
        {"chat with a teacher", 0, 2, QStringLiteral("\uFFFC 陈老师：<b>好</b>"), 2},
        {"chat without a role", 0, 0, QStringLiteral(" 陈老师：<b>好</b>"), 0},
        {"chat with an unknown role", 0, 5, QStringLiteral(" 陈老师：<b>好</b>"), 0},
        {"joined", 1, 5, QStringLiteral("欢迎 陈老师 观看直播"), 5},
        {"left", 2, 5, QStringLiteral(" 陈老师 离开直播"), 5},
        {"lines lost, its text as it stands", 4, 5, QStringLiteral("<b>好</b>"), 5},
        {"a like or anything else", 7, 0, QString(), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LQLiveDisscussItemModel line(QStringLiteral("陈老师"), QStringLiteral("<b>好</b>"));
        line.setType(c.type);
        line.setRoleType(c.role);
        EXPECT_EQ(line.plainText(), c.text);
        EXPECT_EQ(line.roleType(), c.roleAfter);
    }

    const struct { const char *name; QString name_; int role; QString rest; } prefixes[] = {
        {"parent", QStringLiteral("[家长]a"), 1, QStringLiteral("a")},
        {"teacher", QStringLiteral("[老师]b"), 2, QStringLiteral("b")},
        {"director", QStringLiteral("[园长]c"), 3, QStringLiteral("c")},
        {"none", QStringLiteral("d"), 0, QStringLiteral("d")},
        {"only the prefix", QStringLiteral("[老师]"), 2, QString()},
    };
    for (const auto &p : prefixes) {
        SCOPED_TRACE(p.name);
        QString rest;
        EXPECT_EQ(LQLiveDisscussItemModel::roleOfName(p.name_, &rest), p.role);
        EXPECT_EQ(rest, p.rest);
    }
}

TEST(LiveChatLineTest, RowHeightIsTheLaidOutTextPlusInsets)
{
    initResources();
    LQLiveDisscussItemModel shortLine(QStringLiteral("a"), QStringLiteral("hi"));
    shortLine.recalcCellHeight();
    LQLiveDisscussItemModel longLine(QStringLiteral("a"), QString(300, QChar(0x597D)));
    longLine.recalcCellHeight();
    const auto document = longLine.attributedString();
    document->setTextWidth(UIScreenBounds::width() - 30);
    EXPECT_NEAR(longLine.cellHeight(), std::ceil(document->documentLayout()->documentSize().height()) + 16, 1);
    EXPECT_GT(shortLine.cellHeight(), 16);
    EXPECT_GT(longLine.cellHeight(), 3 * shortLine.cellHeight());

    // The row shows the line's text, markup as characters.
    auto model = std::make_shared<LQLiveDisscussItemModel>(QStringLiteral("<i>x</i>"), QStringLiteral("<a href=x>y</a>"));
    LQLivingClassroomMessageCell cell;
    EXPECT_EQ(cell.label()->text(), QStringLiteral("额，好难过"));
    cell.setMessageModel(model);
    EXPECT_EQ(cell.label()->text(), QStringLiteral(" <i>x</i>：<a href=x>y</a>"));
}

// A flood's lines are taken in turns a frame apart, each turn laying the list
// out and drawing it once: not one turn after another at once, which drew
// the list hundreds of times a second. After a quiet spell a line shows at
// once.
TEST(LiveChatLinesTest, AFloodIsTakenInTurnsAFrameApart)
{
    LiveChatLines lines(nullptr);
    const auto flood = [&lines](int count) {
        for (int i = 0; i < count; ++i)
            lines.append([] { return std::make_shared<LQLiveDisscussItemModel>(QStringLiteral("刷屏"), QStringLiteral("一句")); });
    };
    const int turns = 5;
    QElapsedTimer clock;
    clock.start();
    flood(turns * LiveChatLines::kLinesPerTurn);
    QList<qint64> turnTimes;
    qsizetype seen = 0;
    while (lines.rows().size() < turns * LiveChatLines::kLinesPerTurn && clock.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        if (lines.rows().size() != seen) {
            seen = lines.rows().size();
            turnTimes << clock.elapsed();
        }
    }
    ASSERT_EQ(lines.rows().size(), turns * LiveChatLines::kLinesPerTurn);
    ASSERT_EQ(turnTimes.size(), turns);
    EXPECT_LT(turnTimes.first(), LiveChatLines::kTurnMs) << "the first line of a flood waits for no frame";
    // A coarse timer may fire up to a twentieth early.
    EXPECT_GE(turnTimes.last() - turnTimes.first(), (turns - 1) * LiveChatLines::kTurnMs * 19 / 20);

    QTest::qWait(2 * LiveChatLines::kTurnMs);
    clock.restart();
    flood(1);
    ASSERT_SOON(lines.rows().size() == turns * LiveChatLines::kLinesPerTurn + 1, 1000);
    EXPECT_LT(clock.elapsed(), LiveChatLines::kTurnMs);
}

// The chat list as the classroom shows it: its rows are the lines taken.
class ChatRows final : public platform::TableViewDataSource, public platform::TableViewDelegate
{
public:
    explicit ChatRows(const LiveChatLines *lines) : m_lines(lines) {}
    int numberOfRowsInSection(platform::TableView *, int) override { return int(m_lines->rows().size()); }
    platform::TableViewCell *cellForRowAtIndexPath(platform::TableView *table, const platform::IndexPath &) override
    {
        auto *cell = table->dequeueReusableCell(QStringLiteral("line"));
        return cell ? cell : new platform::TableViewCell(platform::TableViewCell::Style::Default, QStringLiteral("line"));
    }
    qreal heightForRowAtIndexPath(platform::TableView *, const platform::IndexPath &) override { return 30; }

private:
    const LiveChatLines *m_lines;
};

// Her own lines sent one after another, each taken a turn after the last
// while the scroll to the one before is still under way: the list follows
// to her newest line.
TEST(LiveChatLinesTest, TheListFollowsLinesSentInQuickSuccession)
{
    platform::PhoneWindow window;
    auto *screen = new platform::ViewController;
    window.setRootViewController(screen);
    auto *table = new platform::TableView(platform::TableView::Style::Plain, screen);
    table->setGeometry(0, 0, 375, 200);
    LiveChatLines lines(table);
    ChatRows rows(&lines);
    table->setDataSource(&rows);
    table->setDelegate(&rows);
    window.makeKeyAndVisible();
    const auto send = [&lines](int i) {
        lines.append([i] { return std::make_shared<LQLiveDisscussItemModel>(QStringLiteral("我"), QStringLiteral("第%1句").arg(i)); });
    };
    constexpr int kLines = 30;
    for (int i = 0; i < kLines; ++i) {
        send(i);
        ASSERT_SOON(lines.rows().size() == i + 1, 1000);
    }
    const qreal end = table->contentSize().height() - table->height();
    ASSERT_GT(end, 0);
    ASSERT_SOON(table->targetContentOffset().y() == table->contentOffset().y(), 3000);
    EXPECT_EQ(table->contentOffset().y(), end) << "the newest line is below the list's foot";
}

TEST(LiveStreamViewTest, WatchdogReloadsOnlyAfterMoreThanTheTimeout)
{
    struct Reports final : HSAVPlayerDelegate
    {
        int failures = 0;
        void playerPlayFaildWithItem(const QUrl &, int) override { ++failures; }
    } reports;
    HSAVPlayer player(QRect(0, 0, 320, 180));
    player.setDelegate(&reports);
    QDateTime now = QDateTime::fromSecsSinceEpoch(1000000);
    player.setClock([&] { return now; });
    EXPECT_TRUE(player.isTimerRunning());

    // Only web streams are opened.
    player.setUrlString(QStringLiteral("file:///etc/passwd"));
    EXPECT_EQ(reports.failures, 1);
    EXPECT_TRUE(player.avPlayer()->source().isEmpty());

    player.observeValueForKeyPath(QStringLiteral("playbackBufferEmpty"), 1);
    ASSERT_TRUE(player.lastEmptyTime().has_value());
    now = now.addMSecs(15000);
    player.onTimer();
    EXPECT_TRUE(player.lastEmptyTime().has_value()) << "15.0 s is not longer than the limit";
    now = now.addMSecs(100);
    player.onTimer();
    EXPECT_FALSE(player.lastEmptyTime().has_value()) << "reloaded once, the wait forgotten";
    EXPECT_EQ(reports.failures, 2) << "the reload of the same address";

    // Inactive: a rate of 0 starts no wait.
    player.appDidEnterBackground();
    player.observeValueForKeyPath(QStringLiteral("rate"), 0);
    EXPECT_FALSE(player.lastEmptyTime().has_value());
    player.appDidEnterPlayGround();
    player.observeValueForKeyPath(QStringLiteral("rate"), 0);
    EXPECT_TRUE(player.lastEmptyTime().has_value());
    player.observeValueForKeyPath(QStringLiteral("playbackLikelyToKeepUp"), 1);
    EXPECT_FALSE(player.lastEmptyTime().has_value());

    player.destory();
    EXPECT_FALSE(player.isTimerRunning());
}

} // namespace
