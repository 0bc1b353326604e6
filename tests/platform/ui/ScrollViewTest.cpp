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
        drag(&view, QPoint(250, 200), QPoint(250 + c.dragBy, 200));
        ASSERT_SOON(watcher.settled == 1, 3000);
        EXPECT_EQ(view.contentOffset(), QPointF(c.page * 300, 0));
    }
}
