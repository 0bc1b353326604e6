// The lesson pages: a recorded lesson playing inline and full screen (from
// the lecture tab's recommended videos), and the replay of an ended live
// lesson with its course pages (from the replays list).
#include "AppTour.h"
#include "TourScreens.h"

#include "app/AppDelegate.h"
#include "app/TabbarViewController.h"
#include "lessons/LQBabyRecommendClassCell.h"
#include "lessons/LQLessonPanel.h"
#include "live/LQBabyClassViewController.h"
#include "live/LQLectureListViewController.h"
#include "live/LiveTapArea.h"
#include "lessons/LQVideoKestrelOnDemandViewController.h"
#include "lessons/LQVideoOnDemandViewController.h"
#include "lessons/player/KestrelPlayerView.h"
#include "lessons/player/PlayerControlView.h"
#include "lessons/player/QPPlayerView.h"
#include "platform/kits/live/VodDocumentView.h"
#include "platform/media/VideoView.h"
#include "platform/ui/DeviceOrientation.h"
#include "platform/ui/NavigationController.h"

#include <QCoreApplication>
#include <QMouseEvent>

namespace {

using TourScreens::navigation;
using TourScreens::topAs;
using TourScreens::click;

// Takes the tour to the recorded lesson, inline and full screen, and to the replay of an ended
// one. All three stops open the lecture tab and then get on by simulated taps made from their
// ready predicates, which return false until the player page is on top and really showing a
// picture. No progress is kept here; each call decides its next tap from the screen on top and,
// for full screen, from the device orientation.
constexpr int kLectureTab = 2;

void openLectureTab()
{
    TourScreens::openTab(kLectureTab);
}

// Taps the lecture tab's first recommended video once the tab shows them.
bool tapRecommended()
{
    auto *home = topAs<LQBabyClassViewController>();
    if (!home || home->recommendList().isEmpty())
        return false;
    auto *grid = home->collectionView();
    // The list can be filled before the grid has a cell for it, so a null cell means trying again
    // on a later call.
    auto *cell = grid->cellForItemAtIndexPath(platform::IndexPath{0, 0});
    if (!cell)
        return false;
    // geometry() is given in the coordinates of the cell's parent, so its centre is passed to the
    // grid without mapping.
    click(grid, cell->geometry().center());
    return true;
}

// From the lecture tab into the replays list, then its first replay.
bool tapReplay()
{
    // Two screens are crossed in separate calls: while the home is on top its tile 1 is tapped and
    // false returned, and a later call finds the replays list. The recommended videos serve as the
    // sign that the home has loaded.
    if (auto *home = topAs<LQBabyClassViewController>()) {
        if (!home->recommendList().isEmpty())
            click(home->tile(1), home->tile(1)->rect().center());
        return false;
    }
    auto *list = topAs<LQClassReviewViewController>();
    if (!list || list->reviewList().isEmpty())
        return false;
    auto *table = list->tableView();
    // The demo's replay with its recordings is the first ended lesson.
    auto *cell = table->cellForRowAtIndexPath(platform::IndexPath{0, 0});
    if (!cell)
        return false;
    // The point is half the cell's width across and 40 below its top, mapped to the table that
    // receives the click. A cell 300 wide at (0, 100) in the table is tapped at (150, 140).
    click(table, cell->mapTo(table, QPoint(cell->width() / 2, 40)));
    return true;
}

// Gives the page only when its title is filled in, its player is playing and a frame has arrived;
// otherwise null.
LQVideoOnDemandViewController *playingLesson()
{
    auto *page = topAs<LQVideoOnDemandViewController>();
    if (!page || page->panel()->recordName->text().isEmpty())
        return nullptr;
    auto *player = page->playerView();
    // The playing state alone is not enough, because the video view may still have no picture to
    // show.
    return player->state() == LessonPlayerView::Playing && !player->videoView()->picture().isNull() ? page : nullptr;
}

const bool registered = [] {
    AppTour::addStop({.name = QStringLiteral("lessons-recorded"), .order = 1401,
                      .go = openLectureTab,
                      .ready = [] {
                          // Taps only while the player page is not on top. The tap's result is
                          // ignored, since playingLesson() decides whether the stop is ready.
                          if (!topAs<LQVideoOnDemandViewController>())
                              tapRecommended();
                          return playingLesson() != nullptr;
                      },
                      .settleMs = 1500, .timeoutMs = 15000});
    AppTour::addStop({.name = QStringLiteral("lessons-recorded-fullscreen"), .order = 1402,
                      .go = openLectureTab,
                      .ready = [] {
                          if (!topAs<LQVideoOnDemandViewController>())
                              tapRecommended();
                          auto *page = playingLesson();
                          if (!page)
                              return false;
                          // The button is pressed only after the inline player is running and only
                          // in portrait, so a later call in landscape does not press it again and
                          // turn the page back.
                          if (!platform::DeviceOrientation::isLandscape()) {
                              page->playerView()->controlView()->fullScreenBtn()->click();
                              return false;
                          }
                          return true;
                      },
                      .settleMs = 1500, .timeoutMs = 15000});
    AppTour::addStop({.name = QStringLiteral("lessons-replay"), .order = 1403,
                      .go = openLectureTab,
                      .ready = [] {
                          if (!topAs<LQVideoKestrelOnDemandViewController>())
                              tapReplay();
                          // Looked up again because the tap above may have changed the screen on
                          // top. Video and document page are separate pictures, and both must have
                          // arrived.
                          auto *page = topAs<LQVideoKestrelOnDemandViewController>();
                          return page && page->bigWrapperView()->state() == LessonPlayerView::Playing
                                 && !page->docView()->picture().isNull() && !page->videoView()->picture().isNull();
                      },
                      .settleMs = 1500, .timeoutMs = 15000});
    return true;
}();

} // namespace
