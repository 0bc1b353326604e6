/*
 * Drives a ScrollView with simulated mouse drags and checks on which page it comes to rest and
 * when its scroll indicator is painted. The moves are sent slowly, so that the distance and not
 * the speed decides the outcome. What happens after the release takes time, so it is polled with
 * ASSERT_SOON.
 */
#include "support/Wait.h"

#include "platform/ui/ScrollView.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace platform;

namespace {

class PageWatcher final : public ScrollViewDelegate
{
public:
    int settled = 0;
    void scrollViewDidEndDecelerating(ScrollView *) override { ++settled; }
};

void drag(QWidget *widget, QPoint from, QPoint to)
{
    // The events go straight to the widget, so the end point may lie outside it, as in the drag
    // from x 250 to 450 on a view 300 wide.
    QTest::mousePress(widget, Qt::LeftButton, {}, from);
    for (int i = 1; i <= 6; ++i)
        QTest::mouseMove(widget, from + (to - from) * i / 6, 80); // slow: no flick
    QTest::mouseRelease(widget, Qt::LeftButton, {}, to, 80);
}

} // namespace

TEST(ScrollViewTest, PagingLandsOnWholePages)
{
    const struct { const char *name; int dragBy; qreal page; } cases[] = {
        {"more than half a page turns it", -200, 1},
        {"less than half snaps back", -100, 0},
        {"no page before the first", 200, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScrollView view;
        view.resize(300, 400);
        view.setContentSize(QSizeF(900, 400));
        view.setPagingEnabled(true);
        PageWatcher watcher;
        view.setScrollDelegate(&watcher);
        view.show();
        // A page is the view's width, 300, so the turn comes at 150: a drag by -200 goes on to
        // offset 300, one by -100 returns to 0.
        drag(&view, QPoint(250, 200), QPoint(250 + c.dragBy, 200));
        ASSERT_SOON(watcher.settled == 1, 3000);
        EXPECT_EQ(view.contentOffset(), QPointF(c.page * 300, 0));
    }
}

namespace {

// Whether the thin bar at the right edge is drawn: a dark pixel in the few
// columns it takes.
bool indicatorDrawn(ScrollView &view)
{
    const QImage image = view.grab().toImage();
    for (int x = image.width() - 6; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (qGray(image.pixel(x, y)) < 200)
                return true;
    return false;
}

} // namespace

TEST(ScrollViewTest, AFingersDragShowsTheIndicatorForAMomentAndAMoveBySelfDoesNot)
{
    ScrollView view;
    view.resize(300, 400);
    view.setContentSize(QSizeF(300, 2000));
    QPalette palette = view.palette();
    // indicatorDrawn counts any pixel darker than grey 200 in the last six columns, so a dark
    // theme's background would pass for an indicator.
    palette.setColor(QPalette::Window, Qt::white);
    view.setPalette(palette);
    view.setAutoFillBackground(true);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    view.setContentOffset(QPointF(0, 300), false);
    EXPECT_FALSE(indicatorDrawn(view)) << "a list moved by the app shows no indicator";

    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(150, 300));
    for (int i = 1; i <= 6; ++i)
        QTest::mouseMove(&view, QPoint(150, 300 - 20 * i), 80);
    // Checked before the release, while the finger still holds the list; afterwards the indicator
    // may fade at any moment.
    EXPECT_TRUE(indicatorDrawn(view));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(150, 180), 80);
    ASSERT_SOON(!indicatorDrawn(view), 5000);
}
