/*
 * Exercises a TableView inside a real PhoneWindow: NumberList supplies the rows, the tests scroll,
 * tap and drag, and then compare cells, offsets and counters. NumberList is data source and
 * delegate in one, so a confirmed swipe comes back to it, changes its rows and is reported to the
 * table. Filling the list does not tell the table anything; a test has to call reloadData
 * afterwards. Refreshing, loading and springing back finish later, so their results are polled.
 * The last test lays out single value cells without a table.
 */
#include "platform/ui/PhoneWindow.h"
#include "platform/ui/RefreshFooter.h"
#include "platform/ui/RefreshHeader.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/ViewController.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include "support/Wait.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Rows named by number, in sections; counts the cells it had to make.
class NumberList final : public QObject, public TableViewDataSource, public TableViewDelegate
{
public:
    // Starts with one empty section, so an unfilled list has one section and no rows.
    QList<QList<int>> sections{{}};
    // Left unset, heightForRowAtIndexPath answers -1 and the table uses its own row height, which
    // the tests count as 44.
    std::function<qreal(const IndexPath &)> height;
    // Goes up only when the table has no cell to reuse, so it stays near the number of rows on
    // screen if reuse works.
    int made = 0;
    int displays = 0;
    int ends = 0;
    QList<IndexPath> selected;
    QList<IndexPath> deleted;
    bool editable = false;

    // Replaces the rows of one section, adding empty sections up to it if needed. Each value tells
    // its place: section 1, row 1 holds 10001. Values stay distinct as long as a section has no
    // more than 10000 rows.
    void fill(int rows, int section = 0)
    {
        while (sections.size() <= section)
            sections.append(QList<int>{});
        sections[section].clear();
        for (int i = 0; i < rows; ++i)
            sections[section].append(section * 10000 + i);
    }

    int numberOfSectionsInTableView(TableView *) override { return int(sections.size()); }
    // value() gives an empty list for a section that does not exist, so the count is 0 there;
    // cellForRowAtIndexPath indexes directly and needs a valid path.
    int numberOfRowsInSection(TableView *, int section) override { return int(sections.value(section).size()); }
    TableViewCell *cellForRowAtIndexPath(TableView *table, const IndexPath &path) override
    {
        auto *cell = table->dequeueReusableCell(QStringLiteral("number"));
        if (!cell) {
            cell = new TableViewCell(TableViewCell::Style::Default, QStringLiteral("number"));
            ++made;
        }
        // Set for new and reused cells alike, since a reused one still carries the number of its
        // former row.
        cell->textLabel()->setText(QString::number(sections[path.section][path.row]));
        return cell;
    }
    QString titleForHeaderInSection(TableView *, int section) override
    {
        // A single section gets no title, so in most tests row 0 starts at y 0 and row n at 44 *
        // n.
        return sections.size() > 1 ? QStringLiteral("S%1").arg(section) : QString();
    }
    bool canEditRowAtIndexPath(TableView *, const IndexPath &) override { return editable; }
    void commitEditingStyle(TableView *table, TableViewCellEditingStyle style, const IndexPath &path) override
    {
        if (style != TableViewCellEditingStyle::Delete)
            return;
        deleted.append(path);
        // The row leaves the data before the table is told, so any count the table asks for during
        // the deletion is already the new one.
        sections[path.section].removeAt(path.row);
        table->deleteRowsAtIndexPaths({path});
    }
    qreal heightForRowAtIndexPath(TableView *, const IndexPath &path) override { return height ? height(path) : -1; }
    void didSelectRowAtIndexPath(TableView *, const IndexPath &path) override { selected.append(path); }
    void willDisplayCell(TableView *, TableViewCell *, const IndexPath &) override { ++displays; }
    void didEndDisplayingCell(TableView *, TableViewCell *, const IndexPath &) override { ++ends; }
};

// The common stage for the tests. The table is created with the screen as its parent, and the list
// serves as both data source and delegate. Members go in reverse order, so the list is destroyed
// before the window.
struct Table
{
    PhoneWindow window;
    ViewController *screen = new ViewController;
    TableView *table = new TableView(TableView::Style::Plain, screen);
    NumberList list;

    Table()
    {
        window.setRootViewController(screen);
        table->setGeometry(screen->rect());
        table->setDataSource(&list);
        table->setDelegate(&list);
        window.makeKeyAndVisible();
    }

    QString textAt(const IndexPath &path) const
    {
        // A row without a cell reads as an empty string, so a wrong row shows up as a failed
        // comparison and not as a crash.
        auto *cell = table->cellForRowAtIndexPath(path);
        return cell ? cell->textLabel()->text() : QString();
    }

    // A finger drag on the table, in table coordinates.
    void drag(QPoint from, QPoint to, int steps = 8)
    {
        // Moves follow each other after 5 ms whatever their length, so fewer steps over the same
        // way mean a faster finger. The last move always lands exactly on the end point.
        QTest::mousePress(table, Qt::LeftButton, {}, from);
        for (int i = 1; i <= steps; ++i)
            QTest::mouseMove(table, from + (to - from) * i / steps, 5);
        QTest::mouseRelease(table, Qt::LeftButton, {}, to, 5);
    }
};

} // namespace

TEST(TableViewTest, RowsComeFromTheDataSourceInSections)
{
    Table t;
    t.list.fill(3, 0);
    t.list.fill(2, 1);
    t.table->reloadData();
    EXPECT_EQ(t.table->numberOfSections(), 2);
    EXPECT_EQ(t.table->numberOfRowsInSection(1), 2);
    EXPECT_EQ(t.textAt({0, 2}), QStringLiteral("2"));
    EXPECT_EQ(t.textAt({1, 1}), QStringLiteral("10001"));
    // Section 1 starts below section 0's header (28) and three rows (44 each), then its own header.
    EXPECT_EQ(t.table->rectForRowAtIndexPath({1, 0}).top(), 28 + 3 * 44 + 28);
    ASSERT_NE(t.table->headerViewForSection(1), nullptr);
    EXPECT_EQ(qobject_cast<QLabel *>(t.table->headerViewForSection(1))->text(), QStringLiteral("S1"));
}

TEST(TableViewTest, LongListKeepsOnlyTheCellsInViewAlive)
{
    Table t;
    t.list.fill(2000);
    // Mixed heights: every third row is tall.
    t.list.height = [](const IndexPath &p) { return p.row % 3 == 0 ? 90.0 : 44.0; };
    t.table->reloadData();
    // Rows of the smallest height that fit, plus two for rows cut off at the top and bottom: a
    // table 640 high gives 14 + 2 = 16. Tall rows only lower the real number.
    const int fits = t.table->height() / 44 + 2;
    int maxAlive = 0;
    const qreal bottom = t.table->maximumContentOffset().y();
    // The step of 37 is smaller than the lowest row, 44, so no row is jumped over and each gets
    // its turn on screen.
    for (qreal y = 0; y <= bottom; y += 37) {
        t.table->setContentOffset(QPointF(0, y));
        maxAlive = qMax(maxAlive, t.table->cellCount());
        // What is shown is the row under that place.
        const IndexPath top = t.table->indexPathForRowAtPoint(QPointF(10, y + 1));
        // The point is taken 1 below the offset so that it lies inside a row even when the offset
        // falls on the border between two.
        ASSERT_TRUE(top.isValid());
        ASSERT_EQ(t.textAt(top), QString::number(top.row)) << "at offset " << y;
    }
    // The loop can stop up to 37 short of the end, so the last row needs this extra step.
    t.table->setContentOffset(QPointF(0, bottom));
    EXPECT_EQ(t.textAt({0, 1999}), QStringLiteral("1999"));
    EXPECT_LE(maxAlive, fits + 3);
    // Every row that came into view was told when it left (for players in cells).
    EXPECT_EQ(t.list.displays - t.list.ends, t.table->visibleCells().size());
    EXPECT_GT(t.list.ends, 1900);
    EXPECT_LE(t.list.made, fits + 3) << "cells are reused, not made per row";
}

TEST(TableViewTest, TapSelectsTheRowUnderTheFinger)
{
    Table t;
    t.list.fill(20);
    t.table->reloadData();
    // y is 108, inside row 2, which spans 88 to 132.
    QTest::mouseClick(t.table, Qt::LeftButton, {}, QPoint(100, 44 * 2 + 20));
    ASSERT_EQ(t.list.selected, (QList<IndexPath>{{0, 2}}));
    EXPECT_TRUE(t.table->cellForRowAtIndexPath({0, 2})->isSelected());
    // After a drag the finger lifts without choosing a row.
    t.drag(QPoint(100, 400), QPoint(100, 200));
    EXPECT_EQ(t.list.selected.size(), 1);
    EXPECT_GT(t.table->contentOffset().y(), 100);
}

TEST(TableViewTest, SwipeToDeleteRemovesTheSwipedRow)
{
    Table t;
    t.list.fill(10);
    t.list.editable = true;
    t.table->reloadData();
    // y is 152, inside row 3, which spans 132 to 176. The drag keeps this y all the way, so it is
    // a purely sideways swipe.
    const int y = 44 * 3 + 20;
    t.drag(QPoint(300, y), QPoint(150, y));
    auto *button = t.table->swipeDeleteButton();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("删除"));
    // The click makes the table call commitEditingStyle, where NumberList notes the path, drops
    // the number and deletes the row. Number 4 then moves up into row 3, and the button goes with
    // the swiped row.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(t.list.deleted, (QList<IndexPath>{{0, 3}}));
    EXPECT_EQ(t.table->numberOfRowsInSection(0), 9);
    EXPECT_EQ(t.textAt({0, 3}), QStringLiteral("4"));
    EXPECT_EQ(t.table->swipeDeleteButton(), nullptr);
}

TEST(TableViewTest, SwipeOnARowThatCannotBeEditedDoesNothing)
{
    Table t;
    t.list.fill(10);
    t.table->reloadData();
    // The same sideways swipe as in the test above, on row 0; editable is still false, so
    // canEditRowAtIndexPath refuses it.
    t.drag(QPoint(300, 20), QPoint(150, 20));
    EXPECT_EQ(t.table->swipeDeleteButton(), nullptr);
    EXPECT_TRUE(t.list.deleted.isEmpty());
}

TEST(TableViewTest, LoadMoreRunsOncePerReachOfTheEndAndStopsWithNoMoreData)
{
    Table t;
    t.list.fill(30);
    int loads = 0;
    auto *footer = t.table->setRefreshFooter([&] { ++loads; });
    t.table->reloadData();
    // Asks for the maximum offset on each call, because it grows when more rows are loaded.
    const auto toBottom = [&] { t.table->setContentOffset(t.table->maximumContentOffset()); };

    toBottom();
    ASSERT_SOON((loads) == (1), 5000);
    EXPECT_TRUE(footer->isRefreshing());
    // Leaving the end and coming back counts as a new reach, which must be ignored while the first
    // load is still running.
    t.table->setContentOffset(QPointF(0, 0));
    toBottom();
    // Lets queued calls run first; otherwise a wrongly started second load could still be waiting
    // and the count would look right.
    QCoreApplication::processEvents();
    EXPECT_EQ(loads, 1) << "no second load while one runs";

    // Plays the part of a finished load: 15 more rows push the end 660 further down, so the next
    // toBottom is a new reach and may load again.
    t.list.fill(45);
    footer->endRefreshing();
    t.table->reloadData();
    toBottom();
    ASSERT_SOON((loads) == (2), 5000);

    footer->endRefreshingWithNoMoreData();
    EXPECT_EQ(footer->stateText(), QStringLiteral("已经全部加载完毕"));
    t.table->setContentOffset(QPointF(0, 0));
    toBottom();
    QCoreApplication::processEvents();
    EXPECT_EQ(loads, 2);
    // Lifts the no-more-data state, in which reaching the end starts nothing; the next reach has
    // to load again.
    footer->resetNoMoreData();
    t.table->setContentOffset(QPointF(0, 0));
    toBottom();
    ASSERT_SOON((loads) == (3), 5000);
}

TEST(TableViewTest, PullDownRefreshesAndEndRefreshingSettlesBack)
{
    Table t;
    t.list.fill(30);
    int refreshes = 0;
    auto *header = t.table->setRefreshHeader([&] { ++refreshes; });
    t.table->reloadData();
    // A short pull snaps back without refreshing.
    t.drag(QPoint(100, 100), QPoint(100, 160));
    // Runs queued calls before the count is read, so a refresh wrongly posted by the 60-point pull
    // would be seen.
    QCoreApplication::processEvents();
    EXPECT_EQ(refreshes, 0);
    // A long one refreshes once.
    t.drag(QPoint(100, 100), QPoint(100, 400));
    ASSERT_SOON((refreshes) == (1), 5000);
    EXPECT_TRUE(header->isRefreshing());
    // Asking again during a refresh must not call the handler a second time.
    header->beginRefreshing();
    QCoreApplication::processEvents();
    EXPECT_EQ(refreshes, 1) << "no second refresh while one runs";
    header->endRefreshing();
    ASSERT_SOON((t.table->contentOffset().y()) == (0.0), 5000);
}

// A list shorter than its page, dragged up slowly or flicked, springs back to
// its top, also with an empty header or footer view given without a size
// (the usual way to end the separators under the last row) that takes no room.
TEST(TableViewTest, AShortListDraggedUpSpringsBackToItsTop)
{
    struct Case
    {
        const char *name;
        bool emptyHeader;
        bool emptyFooter;
        int steps; // fewer moves over the same way: a flick
    };
    for (const auto &c : {Case{"plain", false, false, 8}, Case{"empty footer", false, true, 8},
                          Case{"empty footer, flicked", false, true, 2}, Case{"empty header", true, false, 8}}) {
        SCOPED_TRACE(c.name);
        Table t;
        t.list.fill(4);
        if (c.emptyHeader)
            t.table->setTableHeaderView(new QWidget);
        if (c.emptyFooter)
            t.table->setTableFooterView(new QWidget);
        t.table->reloadData();
        // A precondition of the test: if the four rows, 176 together, filled the table, the list
        // could really scroll and would have no reason to return to 0.
        ASSERT_LT(4 * 44, t.table->height());
        // Exactly the rows and nothing more, so an empty header or footer adds no height.
        EXPECT_EQ(t.table->contentSize().height(), 4 * 44);
        EXPECT_EQ(t.table->rectForRowAtIndexPath({0, 0}).top(), 0);
        // Goes 340 up: in 8 steps that is about 42 per move, in 2 steps 170 per move.
        t.drag(QPoint(100, 400), QPoint(100, 60), c.steps);
        // Both conditions have to hold together, because a list still in motion may just be
        // passing through 0.
        ASSERT_SOON(!t.table->isDecelerating() && t.table->contentOffset().y() == 0.0, 5000);
        auto *first = t.table->cellForRowAtIndexPath({0, 0});
        ASSERT_NE(first, nullptr);
        // Looks at where the cell really sits, since the offset could be back at 0 with the cells
        // still out of place.
        EXPECT_EQ(first->mapTo(t.table, QPoint(0, 0)).y(), 0);
    }
}

// A screen that starts its refresh before its layout sets the inset under
// the navigation bar (as lists refreshing from viewDidLoad do): when the
// refresh ends, the first row sits right under the bar, whether the inset
// was set once or reset on every layout during the refresh.
TEST(TableViewTest, RefreshStartedBeforeTheBarInsetEndsWithTheFirstRowUnderTheBar)
{
    for (const bool resetTwice : {false, true}) {
        SCOPED_TRACE(resetTwice);
        Table t;
        t.list.fill(30);
        auto *header = t.table->setRefreshHeader([] {});
        // Has to come before setContentInset, because a refresh that starts without knowing the
        // inset is the case under test.
        header->beginRefreshing();
        t.table->setContentInset(QMarginsF(0, 64, 0, 0));
        // The second inset differs only at the bottom, so the call carries a new value while the
        // top stays 64.
        if (resetTwice)
            t.table->setContentInset(QMarginsF(0, 64, 0, -8));
        t.table->reloadData();
        QTest::qWait(400);
        // At rest the offset is -64, which puts row 0 right under the bar; during the refresh the
        // header's height comes on top of that.
        EXPECT_EQ(t.table->contentOffset().y(), -64.0 - RefreshHeader::kHeight) << "the header shows while refreshing";
        header->endRefreshing();
        // Read at once, before the list has settled: the inset must be back to the 64 that was
        // set, with no room for the header left in it.
        EXPECT_EQ(t.table->contentInset().top(), 64.0);
        ASSERT_SOON(t.table->contentOffset().y() == -64.0, 5000);
        const QRectF first = t.table->rectForRowAtIndexPath(IndexPath::forRow(0, 0));
        EXPECT_EQ(first.top() - t.table->contentOffset().y(), 64.0) << "the first row starts under the bar";
    }
}

TEST(TableViewTest, EmptyPlaceholderFollowsTheRowCount)
{
    Table t;
    auto *placeholder = new QLabel(QStringLiteral("暂无班级通知信息..."));
    t.table->setEmptyView(placeholder);
    int loads = 0;
    t.table->setRefreshFooter([&] { ++loads; });
    QList<bool> changes;
    QObject::connect(t.table, &TableView::emptyChanged, [&](bool empty) { changes.append(empty); });
    t.table->reloadData();
    EXPECT_TRUE(placeholder->isVisible());
    EXPECT_FALSE(t.table->refreshFooter()->isVisible()) << "nothing to load more of";
    t.list.fill(3);
    t.table->reloadData();
    EXPECT_FALSE(placeholder->isVisible());
    t.list.fill(0);
    t.table->reloadData();
    EXPECT_TRUE(placeholder->isVisible());
    // The first reload of the empty list reports nothing, because only changes are signalled:
    // false when three rows arrive, true when they go.
    EXPECT_EQ(changes, (QList<bool>{false, true}));
    EXPECT_EQ(loads, 0);
}

TEST(TableViewTest, DataSourceGoneLeavesAnEmptyTable)
{
    Table t;
    // Replaces t.list as data source only; t.list remains the delegate.
    auto *list = new NumberList;
    list->fill(5);
    t.table->setDataSource(list);
    t.table->reloadData();
    EXPECT_EQ(t.table->visibleCells().size(), 5);
    // Deleted without resetting the data source first, so the table has to notice by itself that
    // the object is gone. It then reports 0 sections, not one empty section.
    delete list;
    t.table->reloadData();
    EXPECT_EQ(t.table->numberOfSections(), 0);
    EXPECT_TRUE(t.table->visibleCells().isEmpty());
}

// A value row on the narrowest phone keeps its whole title and shows its
// value from the start: a school's name used to lose its first character.
TEST(TableViewCellTest, ValueRowsKeepTheTitleAndTheValuesStartOnANarrowPhone)
{
    const struct
    {
        const char *name;
        QString title;
        QString value;
        bool wraps;
    } cases[] = {
        {"school", QStringLiteral("学校"), QStringLiteral("杭州市西湖区星光幼儿园"), false},
        {"wrapped signature", QStringLiteral("个性签名"), QStringLiteral("用心陪伴每一天"), true},
        {"long value", QStringLiteral("学校"), QStringLiteral("杭州市西湖区星光实验幼儿园教育集团总园本部分园"), false},
    };
    // A row shown with a short title, then reused off screen for a longer one.
    {
        QWidget row;
        row.resize(320, 44);
        auto *cell = new TableViewCell(TableViewCell::Style::Value1, QStringLiteral("value"), &row);
        cell->setGeometry(row.rect());
        cell->textLabel()->setText(QStringLiteral("卡号"));
        cell->detailTextLabel()->setText(QStringLiteral("暂未绑定"));
        row.show();
        QCoreApplication::processEvents();
        // The texts change while the cell is hidden, so no layout may have run for them. Once
        // shown again, the title needs room for four characters where it had two.
        cell->hide();
        cell->textLabel()->setText(QStringLiteral("个性签名"));
        cell->detailTextLabel()->setText(QStringLiteral("用心陪伴每一天"));
        cell->show();
        QLabel *title = cell->textLabel();
        EXPECT_SOON(title->fontMetrics().horizontalAdvance(title->text()) <= title->contentsRect().width(), 2000)
            << title->width();
    }
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget row;
        row.resize(320, 44);
        auto *cell = new TableViewCell(TableViewCell::Style::Value1, QStringLiteral("value"), &row);
        cell->setGeometry(row.rect());
        row.show();
        // Filled as the screens fill a reused row: texts, then their look.
        cell->textLabel()->setText(c.title);
        // The style sheet changes the font after the text is set, so a width measured when the
        // text came in would be out of date. The checks below poll, which gives the layout time to
        // follow.
        cell->textLabel()->setStyleSheet(QStringLiteral("color: black; font-size: 15px;"));
        cell->detailTextLabel()->setText(c.value);
        cell->detailTextLabel()->setWordWrap(c.wraps);
        cell->detailTextLabel()->setStyleSheet(QStringLiteral("color: #666666; font-size: 15px;"));
        QLabel *title = cell->textLabel();
        QLabel *value = cell->detailTextLabel();
        // Compares the text's width on a single line with the label's inner width, so a cut-off
        // character shows even though the label's text is complete.
        const auto fits = [](QLabel *label) {
            return label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width();
        };
        EXPECT_SOON(fits(title), 2000) << title->width();
        EXPECT_LE(title->geometry().right(), value->geometry().left());
        EXPECT_LE(value->geometry().right(), cell->contentView()->width());
        // The long value has 23 characters, about 345 wide at 15 px, and cannot fit into a row of
        // 320. Only its title and the edges are checked; the school's 11 characters, about 165,
        // have to fit.
        if (c.value.size() < 20)
            EXPECT_SOON(fits(value), 2000) << value->width();
    }
}
