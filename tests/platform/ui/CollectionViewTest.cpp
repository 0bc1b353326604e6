/*
 * Checks how a CollectionView lays out, scrolls and recycles cells, using real widgets in a
 * PhoneWindow. A small fixture acts as data source and delegate at once, counting the cells its
 * factory builds and noting the paths that are tapped. Each test sets an item count, calls
 * reloadData, then compares frames, content size or live cells with figures worked out by hand.
 */
#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewCell.h"
#include "platform/ui/PhoneWindow.h"
#include "platform/ui/ViewController.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace platform;

namespace {

class Tiles final : public CollectionViewDataSource, public CollectionViewDelegate
{
public:
    int count = 0;
    int made = 0;
    QList<IndexPath> selected;

    int numberOfItemsInSection(CollectionView *, int) override { return count; }
    CollectionViewCell *cellForItemAtIndexPath(CollectionView *grid, const IndexPath &path) override
    {
        auto *cell = grid->dequeueReusableCell(QStringLiteral("tile"), path);
        // A dequeued cell may have served another item, so the tag is set again each time and
        // tells which item the cell stands for now.
        cell->setTag(path.item());
        return cell;
    }
    void didSelectItemAtIndexPath(CollectionView *, const IndexPath &path) override { selected.append(path); }
};

struct Grid
{
    PhoneWindow window;
    ViewController *screen = new ViewController;
    CollectionView *grid;
    Tiles tiles;

    explicit Grid(const CollectionViewFlowLayout &layout)
        : grid(new CollectionView(layout, screen))
    {
        window.setRootViewController(screen);
        grid->setGeometry(screen->rect());
        grid->registerCellFactory(QStringLiteral("tile"), [this] {
            // Runs only when a new cell is built, so the count leaves out cells that are reused.
            ++tiles.made;
            return new CollectionViewCell;
        });
        grid->setDataSource(&tiles);
        grid->setDelegate(&tiles);
        window.makeKeyAndVisible();
    }
};

CollectionViewFlowLayout fourAcross()
{
    CollectionViewFlowLayout layout;
    layout.itemSize = QSizeF(80, 80);
    layout.minimumInteritemSpacing = 5;
    layout.minimumLineSpacing = 10;
    layout.sectionInset = QMarginsF(10, 10, 10, 10);
    return layout;
}

} // namespace

TEST(CollectionViewTest, FlowLayoutSpreadsFullLinesAndWrapsTheRest)
{
    Grid g(fourAcross());
    g.tiles.count = 6;
    g.grid->reloadData();
    // 355 points of line: four items of 80 spread to its ends, 35/3 apart.
    const qreal gap = 35.0 / 3.0;
    // The line runs from x = 10 to 365. Four items take 320 of its 355 points, and the 35 left
    // over make three gaps of about 11.67, above the minimum of 5. A fifth item would not fit, so
    // item 4 starts the second line at 10 + 80 + 10 = 100.
    EXPECT_EQ(g.grid->frameForItemAtIndexPath({0, 0}), QRectF(10, 10, 80, 80));
    EXPECT_EQ(g.grid->frameForItemAtIndexPath({0, 3}), QRectF(365 - 80, 10, 80, 80));
    EXPECT_EQ(g.grid->frameForItemAtIndexPath({0, 4}), QRectF(10, 100, 80, 80));
    // The short last line keeps the spacing of the full lines.
    EXPECT_NEAR(g.grid->frameForItemAtIndexPath({0, 5}).left(), 10 + 80 + gap, 0.01);
    EXPECT_EQ(g.grid->contentSize().height(), 10 + 80 + 10 + 80 + 10);
}

TEST(CollectionViewTest, HorizontalGridFillsColumnsAndScrollsSideways)
{
    CollectionViewFlowLayout layout;
    layout.scrollDirection = CollectionViewFlowLayout::ScrollDirection::Horizontal;
    layout.itemSize = QSizeF(150, 300);
    layout.minimumLineSpacing = 10;
    layout.sectionInset = QMarginsF(10, 0, 10, 0);
    Grid g(layout);
    // As tall as one item, so each column holds a single cell and item 1 starts at 10 + 150 + 10 =
    // 170.
    g.grid->setFixedHeight(300);
    g.tiles.count = 8;
    g.grid->reloadData();
    EXPECT_EQ(g.grid->frameForItemAtIndexPath({0, 0}), QRectF(10, 0, 150, 300));
    EXPECT_EQ(g.grid->frameForItemAtIndexPath({0, 1}), QRectF(170, 0, 150, 300));
    EXPECT_EQ(g.grid->contentSize().width(), 10 + 8 * 150 + 7 * 10 + 10);
    g.grid->scrollToItemAtIndexPath({0, 7}, false);
    EXPECT_GT(g.grid->contentOffset().x(), 0);
    EXPECT_NE(g.grid->cellForItemAtIndexPath({0, 7}), nullptr);
    EXPECT_EQ(g.grid->cellForItemAtIndexPath({0, 0}), nullptr);
}

TEST(CollectionViewTest, ReusesCellsThroughALongGridAndReportsTaps)
{
    Grid g(fourAcross());
    g.tiles.count = 1000;
    g.grid->reloadData();
    // A row takes 90 points, 80 of item and 10 of spacing. The extra 2 covers the division's
    // remainder and rows cut at the edges.
    const int rowsInView = g.grid->height() / 90 + 2;
    const qreal bottom = g.grid->maximumContentOffset().y();
    // Steps of 53 are shorter than a row, so no row is skipped on the way down.
    for (qreal y = 0; y <= bottom; y += 53)
        g.grid->setContentOffset(QPointF(0, y));
    EXPECT_LE(g.tiles.made, (rowsInView + 1) * 4);
    EXPECT_LE(g.grid->cellCount(), (rowsInView + 1) * 4);
    g.grid->setContentOffset(QPointF(0, 0));
    // The second column starts near 101.67, so x = 142 is about its middle, and y = 140 is the
    // middle of the second row: item 4 + 1 = 5.
    QTest::mouseClick(g.grid, Qt::LeftButton, {}, QPoint(10 + 80 + 12 + 40, 100 + 40));
    EXPECT_EQ(g.tiles.selected, (QList<IndexPath>{{0, 5}}));
    EXPECT_EQ(g.grid->cellForItemAtIndexPath({0, 5})->tag(), 5);
}
