// The class circle: the timeline from the discover tab, a post's detail,
// the composer, the reminder list and a pupil's growth record.
#include "AppTour.h"
#include "TourScreens.h"

#include "app/AppDelegate.h"
#include "app/LQFindViewController.h"
#include "app/TabbarViewController.h"
#include "feed/FriendDetailViewController.h"
#include "feed/LQFriendSendViewController.h"
#include "feed/LQFriendViewController.h"
#include "feed/LQGrowthRecordViewController.h"
#include "feed/LQTalkRemindsViewController.h"
#include "platform/ui/NavigationController.h"

namespace {

using TourScreens::navigation;
using TourScreens::topAs;

// The discover tab's first row, as the teacher taps it.
void openTimeline()
{
    // Selects the discover tab by its index. If the discover screen is not on top afterwards,
    // nothing is tapped and the ready checks stay false.
    AppDelegate::shared()->mainViewController()->tapItem(3);
    if (auto *discover = topAs<LQFindViewController>())
        discover->didSelectRowAtIndexPath(discover->tableView(), {0, 0});
}

// Serves as test and accessor in one: null while another screen is on top or no posts have
// arrived, otherwise the timeline ready for use.
LQFriendViewController *loadedTimeline()
{
    auto *timeline = topAs<LQFriendViewController>();
    return timeline && !timeline->friednList().isEmpty() ? timeline : nullptr;
}

// In the detail and composer stops the ready check also performs the second step, because the
// posts arrive some time after go has returned. These checks rely on being called repeatedly.
const bool registered = [] {
    AppTour::addStop({.name = QStringLiteral("feed-timeline"), .order = 1400,
                      .go = openTimeline,
                      .ready = [] { return loadedTimeline() != nullptr; },
                      .settleMs = 1500});
    AppTour::addStop({.name = QStringLiteral("feed-detail"), .order = 1401,
                      .go = openTimeline,
                      .ready = [] {
                          // The detail is looked for first. Once it is on top, loadedTimeline
                          // gives null, so no second post is opened while its data loads.
                          if (auto *detail = topAs<FriendDetailViewController>())
                              return !detail->dataSource().isEmpty();
                          if (auto *timeline = loadedTimeline()) {
                              // The first post with comments.
                              for (int row = 0; row < timeline->friednList().size(); ++row) {
                                  // Posts without comments are passed over: with 0, 0 and 3
                                  // comments, row 2 is opened. The break keeps it to one post per
                                  // call.
                                  if (!timeline->friednList().at(row)->disscuss.isEmpty()) {
                                      timeline->didSelectRowAtIndexPath(timeline->tableView(), {0, row});
                                      break;
                                  }
                              }
                          }
                          // False even when a post was just opened; a later call finds the detail
                          // on top and waits for its data. If no post has comments, the stop stays
                          // unready.
                          return false;
                      },
                      .settleMs = 1500});
    AppTour::addStop({.name = QStringLiteral("feed-composer"), .order = 1402,
                      .go = openTimeline,
                      .ready = [] {
                          // The same two steps as for the detail: the button is pressed once the
                          // posts are there, and a later call finds the composer on top and ends
                          // the wait.
                          if (topAs<LQFriendSendViewController>())
                              return true;
                          if (auto *timeline = loadedTimeline())
                              timeline->reportBtnClick();
                          return false;
                      }});
    AppTour::addStop({.name = QStringLiteral("feed-reminders"), .order = 1403,
                      .go = [] {
                          auto *reminds = new LQTalkRemindsViewController;
                          // Set before the push, so the screen knows its mode when it loads.
                          reminds->setIsForList(true);
                          navigation()->pushViewController(reminds, false);
                      },
                      .ready = [] {
                          auto *reminds = topAs<LQTalkRemindsViewController>();
                          return reminds && !reminds->dataSource().isEmpty();
                      },
                      .settleMs = 1500});
    AppTour::addStop({.name = QStringLiteral("feed-growth-record"), .order = 1404,
                      .go = [] {
                          // 李子涵's record: her father's posts.
                          auto *record = new LQGrowthRecordViewController;
                          // The pupil, the name and the non-teacher view are all chosen before the
                          // push, so the record is requested for the right person from the start.
                          record->setUserId(101);
                          record->setUserName(QStringLiteral("李子涵"));
                          record->setIsForTeacher(false);
                          navigation()->pushViewController(record, false);
                      },
                      .ready = [] {
                          // An empty record keeps the stop waiting, so this pupil must have at
                          // least one post on the school server.
                          auto *record = topAs<LQGrowthRecordViewController>();
                          return record && !record->dataSrouce().isEmpty();
                      },
                      .settleMs = 1500});
    return true;
}();

} // namespace
