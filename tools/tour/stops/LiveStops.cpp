// The lecture tab: its home (lessons on air, today's lessons, recommended
// videos), the public lessons list, "我的学堂" and a lesson's summary page.
#include "AppTour.h"
#include "TourScreens.h"

#include "app/AppDelegate.h"
#include "app/TabbarViewController.h"
#include "live/LQBabyClassViewController.h"
#include "live/LQClassMyViewController.h"
#include "live/LQLectureListViewController.h"
#include "live/LQLivingSummaryViewController.h"
#include "live/LiveTapArea.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TableViewCell.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>

namespace {

using TourScreens::navigation;
using TourScreens::topAs;
using TourScreens::click;

// Takes the tour through the lecture tab's home and the pages reached from it. Every stop opens
// the tab, and its ready predicate either checks the home or taps onwards and then checks the page
// that appears. filledHome() is the gate for all taps, so nothing is pressed while the home is
// loading. Stops share the live screens and can find the home scrolled by an earlier one, so a
// predicate that depends on the position sets it itself.
constexpr int kLectureTab = 2;

void openLectureTab()
{
    TourScreens::openTab(kLectureTab);
}

// The home once it shows lessons on air, today's lessons and recommended videos.
LQBabyClassViewController *filledHome()
{
    auto *home = topAs<LQBabyClassViewController>();
    // All three lists must have entries and no progress indicator may cover the home. One empty
    // list is enough to keep every stop that starts from here waiting.
    return home && !home->liveList().isEmpty() && !home->orderList().isEmpty() && !home->recommendList().isEmpty()
                   && !platform::ProgressHUD::HUDForView(home)
               ? home
               : nullptr;
}

// Taps entry tile `i` of the filled home; true once it was tapped.
bool tapTile(int i)
{
    // Does nothing until the home is filled, so callers can call it on every check and ignore the
    // result.
    auto *home = filledHome();
    if (!home)
        return false;
    // The click goes to the tile itself, so the centre is taken from rect(), which is in the
    // tile's own coordinates, and not from geometry().
    click(home->tile(i), home->tile(i)->rect().center());
    return true;
}

// Runs during static initialisation; the stops are added as a side effect of setting this
// constant.
const bool registered = [] {
    AppTour::addStop({.name = QStringLiteral("live-home"), .order = 1390, .go = openLectureTab,
                      .ready = [] { return filledHome() != nullptr; }, .settleMs = 1500, .timeoutMs = 15000});
    AppTour::addStop({.name = QStringLiteral("live-home-recommended"), .order = 1390, .go = openLectureTab,
                      .ready = [] {
                          auto *home = filledHome();
                          if (!home)
                              return false;
                          // Scrolled down to the recommended videos.
                          auto *table = home->tableView();
                          // Sets an absolute offset, the furthest the table allows, so repeated
                          // calls end at the same place.
                          table->setContentOffset(table->maximumContentOffset());
                          return true;
                      },
                      .settleMs = 1500, .timeoutMs = 15000});
    AppTour::addStop({.name = QStringLiteral("live-public-list"), .order = 1391, .go = openLectureTab,
                      .ready = [] {
                          // Once the list is on top this is skipped, so the tile is not tapped
                          // again while the lessons load.
                          if (topAs<LQBabyClassViewController>())
                              tapTile(0);
                          auto *list = topAs<LQClassPublicViewController>();
                          // Waits for at least three lessons: with two in the list the stop is
                          // still not ready.
                          return list && list->liveList().size() >= 3;
                      },
                      .settleMs = 1500, .timeoutMs = 15000});
    AppTour::addStop({.name = QStringLiteral("live-my-lectures"), .order = 1392, .go = openLectureTab,
                      .ready = [] {
                          if (topAs<LQBabyClassViewController>())
                              tapTile(3);
                          auto *mine = topAs<LQClassMyViewController>();
                          // A single entry is enough here, unlike the public list.
                          return mine && !mine->publicList().isEmpty();
                      },
                      .settleMs = 1500, .timeoutMs = 15000});
    AppTour::addStop({.name = QStringLiteral("live-summary"), .order = 1393, .go = openLectureTab,
                      .ready = [] {
                          // Works in two phases: with the filled home on top it taps a lesson and
                          // returns false, and later calls fall through to the summary. A home
                          // that is still loading also falls through, finds no summary and gives
                          // false.
                          if (auto *home = filledHome()) {
                              // The first of today's lessons, tapped on its title.
                              auto *table = home->tableView();
                              // The home may still be scrolled where an earlier stop left it.
                              table->scrollToRowAtIndexPath(platform::IndexPath{0, 1},
                                                            platform::TableViewScrollPosition::Top, false);
                              // The braces take the section first, unlike IndexPath::forRow, so
                              // this is row 1 of section 0. The tap lands a third of the way
                              // across and 20 below the cell's top, at x 100 for a cell 300 wide.
                              if (auto *cell = table->cellForRowAtIndexPath(platform::IndexPath{0, 1}))
                                  click(table, cell->mapTo(table, QPoint(cell->width() / 3, 20)));
                              return false;
                          }
                          auto *summary = topAs<LQLivingSummaryViewController>();
                          // The label is tested for null before its text is read. The cover image
                          // is required as well, because the text can be there before the picture
                          // has arrived.
                          return summary && summary->courseNameLabel() && !summary->courseNameLabel()->text().isEmpty()
                                 && !platform::ProgressHUD::HUDForView(summary)
                                 && !summary->livingSumaryImageView()->image().isNull();
                      },
                      .settleMs = 1500, .timeoutMs = 15000});
    return true;
}();

} // namespace
