// The notice screens: class notices (list, read status, composer, compact
// list), school affairs for a teacher and for the director (list, panel,
// composer), system notices and their page, the school news.
#include "AppTour.h"
#include "TourScreens.h"

#include "app/AppDelegate.h"
#include "app/OrbitCampusViewController.h"
#include "ui/ScreenRegistry.h"
#include "app/TabbarViewController.h"
#include "notices/ClassNoticeViewController.h"
#include "notices/LQGradeNoticeTViewController.h"
#include "notices/LQGradeNoticeViewController.h"
#include "notices/LQInformViewController.h"
#include "notices/LQSchoolMasterOrderKnownDetailViewController.h"
#include "notices/LQSchoolMasterOrderViewController.h"
#include "notices/LQSchoolNoticeViewController.h"
#include "notices/NoticeFirstCell.h"
#include "notices/NoticeSupport.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/WebView.h"
#include "service/ClassModel.h"

#include <QPushButton>

namespace {

using TourScreens::navigation;

// Null when no navigation stack is selected, so callers test the result before using it.
platform::ViewController *top()
{
    auto *nav = navigation();
    return nav ? nav->topViewController() : nullptr;
}

// A dynamic_cast of null yields null, so "no stack", "no screen" and "another kind of screen" look
// the same to the stops.
template<typename Screen>
Screen *topAs()
{
    return dynamic_cast<Screen *>(top());
}

// The account screens' sign-in keeps the first class as "classId"; the
// shell's stand-in sign-in does not, so the tour does it for the lists that
// ask for it.
void keepFirstClass()
{
    auto &defaults = platform::UserDefaults::standard();
    // An id that is already set stays as it is, so calling this before every tap is harmless to a
    // class chosen earlier.
    if (!defaults.string(NoticeSupport::kClassIdKey).isEmpty())
        return;
    // A missing class array becomes an empty list, and then nothing is written.
    const auto classes = ClassModel::restoreClassModelArray().value_or(QList<ClassModel>());
    if (!classes.isEmpty())
        defaults.setString(NoticeSupport::kClassIdKey, classes.first().classId);
}

// A tile of the home grid, as the teacher taps it.
void tapTile(int index)
{
    // Has to precede the tap, because the lists look for the id once they are opened.
    keepFirstClass();
    if (auto *home = AppDelegate::shared()->mainViewController()->schoolVC())
        home->funBtnClickedAction(OrbitCampusViewController::kTileTagBase + index);
}

// Positions on the home grid, turned into tags by tapTile: the class notices are tapped as
// kTileTagBase + 5.
constexpr int kSchoolAffairTile = 3;
constexpr int kClassNoticeTile = 5;
constexpr int kSystemNoticeTile = 7;
constexpr int kSchoolNewsTile = 9;

// For the director the top screen is a side panel container and the list is its content, so topAs
// on the list's own type would find nothing. Null when the container is not on top or holds some
// other screen.
LQSchoolMasterOrderViewController *directorList()
{
    auto *container = topAs<SidePanelContainer>();
    return container ? dynamic_cast<LQSchoolMasterOrderViewController *>(container->contentViewController()) : nullptr;
}

// Runs during static initialisation and only hands the stops over. Several ready functions below
// also move the app forward: they take one step, report false, and count on being called again to
// see the result.
const bool registered = [] {
    AppTour::addStop({.name = QStringLiteral("notices-class-list"), .order = 400,
                      .go = [] { tapTile(kClassNoticeTile); },
                      .ready = [] {
                          auto *list = topAs<LQGradeNoticeTViewController>();
                          return list && list->noticeCount() > 0;
                      }});
    // An opened read status shows as extra entries in noticeList beyond noticeCount. With 4
    // notices, a list of 4 leads to a click on the first cell's button, and a list of 5 ends the
    // stop.
    AppTour::addStop({.name = QStringLiteral("notices-class-read-status"), .order = 401,
                      .go = [] { tapTile(kClassNoticeTile); },
                      .ready = [] {
                          auto *list = topAs<LQGradeNoticeTViewController>();
                          if (!list || list->noticeCount() == 0)
                              return false;
                          // Tested before the click, so that the button is left alone once the
                          // extra entries are there.
                          if (list->noticeList().size() > list->noticeCount())
                              return true;
                          // The cast gives null when row 0 has no cell of this type, and the step
                          // is then left to a later call.
                          if (auto *cell = dynamic_cast<NoticeFirstCell *>(list->tableView()->cellForRowAtIndexPath({0, 0})))
                              cell->lookBtn()->click();
                          return false;
                      }});
    // The list is on top at first, and openComposer is called once it holds notices. When the
    // composer covers it, topAs no longer finds the list and the name check below decides.
    AppTour::addStop({.name = QStringLiteral("notices-class-composer"), .order = 402,
                      .go = [] { tapTile(kClassNoticeTile); },
                      .ready = [] {
                          if (auto *list = topAs<LQGradeNoticeTViewController>()) {
                              if (list->noticeCount() > 0)
                                  list->openComposer();
                              return false;
                          }
                          // The screen is recognised by its class name, so its header is not
                          // needed here. Wrapping the literal in QByteArray makes this compare the
                          // text and not two pointers.
                          return top() && top()->metaObject()->className() == QByteArray("LQSendNoticeViewController");
                      }});
    // No tile leads here, so the screen is made by name and pushed directly. That bypasses
    // tapTile, which is why keepFirstClass is called by hand. The screen is created inside the
    // check, so none is left over when there is no stack.
    AppTour::addStop({.name = QStringLiteral("notices-class-compact-list"), .order = 403,
                      .go = [] {
                          keepFirstClass();
                          if (auto *nav = navigation())
                              nav->pushViewController(ScreenRegistry::make(QStringLiteral("LQGradeNoticeViewController")), false);
                      },
                      .ready = [] {
                          auto *list = topAs<LQGradeNoticeViewController>();
                          return list && !list->noticeList().isEmpty();
                      }});
    AppTour::addStop({.name = QStringLiteral("notices-affairs-teacher"), .order = 410,
                      .go = [] { tapTile(kSchoolAffairTile); },
                      .ready = [] {
                          auto *list = topAs<ClassNoticeViewController>();
                          return list && !list->isLoading() && !list->dataSource().isEmpty();
                      }});
    AppTour::addStop({.name = QStringLiteral("notices-affairs-teacher-all"), .order = 411,
                      .go = [] { tapTile(kSchoolAffairTile); },
                      .ready = [] {
                          auto *list = topAs<ClassNoticeViewController>();
                          // The first load must finish before the section is switched.
                          if (!list || list->isLoading())
                              return false;
                          // Selects section 2 once and leaves; after that the loading check above
                          // holds the stop back until the chosen section has its data.
                          if (list->selectedIndex() != 2) {
                              list->menuButtonClicked(2);
                              return false;
                          }
                          return !list->dataSource().isEmpty();
                      }});
    AppTour::addStop({.name = QStringLiteral("notices-system-list"), .order = 420,
                      .go = [] { tapTile(kSystemNoticeTile); },
                      .ready = [] {
                          auto *list = topAs<LQInformViewController>();
                          return list && !list->informModelArray().isEmpty();
                      }});
    // Opens row 0 as soon as the list has entries, then waits for the detail page to replace the
    // list on top.
    AppTour::addStop({.name = QStringLiteral("notices-system-detail"), .order = 421,
                      .go = [] { tapTile(kSystemNoticeTile); },
                      .ready = [] {
                          if (auto *list = topAs<LQInformViewController>()) {
                              if (!list->informModelArray().isEmpty())
                                  list->didSelectRowAtIndexPath(list->tableView(), {0, 0});
                              return false;
                          }
                          return top() && top()->metaObject()->className() == QByteArray("LQInformDetailViewController");
                      },
                      .settleMs = 2500});
    AppTour::addStop({.name = QStringLiteral("notices-school-news"), .order = 430,
                      .go = [] { tapTile(kSchoolNewsTile); },
                      .ready = [] {
                          // A title is asked for as well as the end of loading, so an idle view
                          // without a page does not count.
                          auto *news = topAs<LQSchoolNoticeViewController>();
                          return news && news->webView() && !news->webView()->isLoading() && !news->webView()->title().isEmpty();
                      },
                      .settleMs = 1500});
    // Taps the same tile as the teacher's stop, but under this account the list is looked for
    // inside the side panel container.
    AppTour::addStop({.name = QStringLiteral("notices-affairs-director"), .account = AppTour::kDirector, .order = 440,
                      .go = [] { tapTile(kSchoolAffairTile); },
                      .ready = [] {
                          auto *list = directorList();
                          return list && !list->isLoading() && !list->dataSource().isEmpty();
                      }});
    // Works in two stages: the list must be loaded and filled before the panel is opened, and then
    // the panel's own list must be loaded and filled too.
    AppTour::addStop({.name = QStringLiteral("notices-affairs-director-panel"), .account = AppTour::kDirector, .order = 441,
                      .go = [] { tapTile(kSchoolAffairTile); },
                      .ready = [] {
                          auto *list = directorList();
                          if (!list || list->isLoading() || list->dataSource().isEmpty())
                              return false;
                          auto *container = list->sidePanelContainer();
                          if (!container->isPanelShown()) {
                              // The affair is set before the panel is shown, so the panel opens
                              // with an id to work on. Calling first() is valid because an empty
                              // list has returned above.
                              list->knownDetailVC()->setSchoolAffairId(list->dataSource().first()->schoolAffairId);
                              container->showPanel(false);
                              return false;
                          }
                          return !list->knownDetailVC()->isLoading() && !list->knownDetailVC()->dataSource().isEmpty();
                      }});
    // An empty list is no obstacle here, since writing a new affair needs no existing one; only
    // loading has to be over. Once the composer is on top, directorList gives null and the name
    // check takes over.
    AppTour::addStop({.name = QStringLiteral("notices-affairs-director-composer"), .account = AppTour::kDirector,
                      .order = 442,
                      .go = [] { tapTile(kSchoolAffairTile); },
                      .ready = [] {
                          if (auto *list = directorList()) {
                              if (!list->isLoading())
                                  list->publicItemAction();
                              return false;
                          }
                          return top() && top()->metaObject()->className() == QByteArray("LQSendSchoolOrderViewController");
                      }});
    return true;
}();

} // namespace
