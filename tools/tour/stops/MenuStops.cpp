// The menu screens: a day's meals with their dish photos, the add and edit
// screens, the dish search, the weekly course plan and the school site.
#include "AppTour.h"
#include "TourScreens.h"

#include "app/AppDelegate.h"
#include "app/OrbitCampusViewController.h"
#include "app/TabbarViewController.h"
#include "menus/LQChildrenFoodViewController.h"
#include "menus/LQFoodAddViewController.h"
#include "menus/LQFoodEditViewController.h"
#include "menus/LQFoodSearchViewController.h"
#include "menus/LQMySchoolViewController.h"
#include "menus/LQScheduleViewController.h"
#include "menus/MenuSupport.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/WebView.h"
#include "service/ClassModel.h"
#include "ui/HSActionSheet.h"

#include <QLineEdit>
#include <QPushButton>

namespace {

using TourScreens::navigation;
using TourScreens::topAs;

// Offsets added to kTileTagBase in tapTile, so the course plan is tapped as kTileTagBase + 2.
constexpr int kMenuTile = 1;
constexpr int kScheduleTile = 2;

// May be null, and both callers check for that. The main view controller is not checked, so the
// app must already have one.
OrbitCampusViewController *home()
{
    return AppDelegate::shared()->mainViewController()->schoolVC();
}

void tapTile(int index)
{
    // The login screen keeps the first class as "classId"; the tour's
    // sign-in does not, and the course plan falls back on it.
    auto &defaults = platform::UserDefaults::standard();
    // With no stored class array this is an empty list, and the tap goes ahead without filling in
    // an id.
    const auto classes = ClassModel::restoreClassModelArray().value_or(QList<ClassModel>());
    // An id already stored is kept. Filling an empty one has to come before the tap, because the
    // tap may open a screen that reads it.
    if (defaults.string(MenuSupport::kClassIdKey).isEmpty() && !classes.isEmpty())
        defaults.setString(MenuSupport::kClassIdKey, classes.first().classId);
    if (auto *grid = home())
        grid->funBtnClickedAction(OrbitCampusViewController::kTileTagBase + index);
}

// Null when another screen is on top, when the day is still being fetched, or when its food list
// is empty. The stops below take null as "not yet", so a day without entries does not count as
// ready.
LQChildrenFoodViewController *loadedDayMenu()
{
    auto *menu = topAs<LQChildrenFoodViewController>();
    return menu && !menu->isFetching() && !menu->foodList().isEmpty() ? menu : nullptr;
}

// The lambda runs once while the file's statics are initialised, and the constant exists to
// trigger it. The go and ready functions are just stored at that point, so code that touches the
// app belongs inside them.
const bool registered = [] {
    AppTour::addStop({.name = QStringLiteral("menus-day"), .order = 1300,
                      .go = [] { tapTile(kMenuTile); },
                      .ready = [] { return loadedDayMenu() != nullptr; }});
    AppTour::addStop({.name = QStringLiteral("menus-day-next"), .order = 1301,
                      .go = [] { tapTile(kMenuTile); },
                      .ready = [] {
                          // Static because ready must remember between calls that the arrow was
                          // tapped: 0 is not yet, 1 is done.
                          static int steps = 0;
                          auto *menu = loadedDayMenu();
                          if (!menu)
                              return false;
                          // The first call that finds a loaded day taps the arrow and reports
                          // false. A later call gets past loadedDayMenu only when the day on show
                          // is loaded, and with steps at 1 it reports true.
                          if (steps == 0) {
                              ++steps;
                              // The day bar's right arrow, as the teacher taps it.
                              QMetaObject::invokeMethod(menu->rightArrow(), "tapped");
                              return false;
                          }
                          return true;
                      }});
    // Here ready also drives the screens: a call on the loaded day menu opens the add screen, and
    // later calls find that screen on top and work there.
    AppTour::addStop({.name = QStringLiteral("menus-add"), .order = 1302,
                      .go = [] { tapTile(kMenuTile); },
                      .ready = [] {
                          if (auto *add = topAs<LQFoodAddViewController>()) {
                              // Clicked only while the list is empty, so repeated calls don't pile
                              // up rows.
                              if (add->addFoodList().isEmpty())
                                  add->addButton()->click();
                              return !add->addFoodList().isEmpty();
                          }
                          // The styles are waited for separately, since loadedDayMenu vouches only
                          // for the food list.
                          if (auto *menu = loadedDayMenu(); menu && !menu->foodStyleList().isEmpty())
                              menu->addItemTapped();
                          return false;
                      }});
    AppTour::addStop({.name = QStringLiteral("menus-add-picker"), .order = 1303,
                      .go = [] { tapTile(kMenuTile); },
                      .ready = [] {
                          if (auto *add = topAs<LQFoodAddViewController>()) {
                              if (!add->pickerView()->isVisible())
                                  add->beginTimeEditing();
                              return add->pickerView()->isVisible();
                          }
                          if (auto *menu = loadedDayMenu(); menu && !menu->foodStyleList().isEmpty())
                              menu->addItemTapped();
                          return false;
                      }});
    // The branches run from the deepest screen back to the day menu, and a call takes one step
    // from whichever is on top: day menu, add screen, then search.
    AppTour::addStop({.name = QStringLiteral("menus-dish-search"), .order = 1304,
                      .go = [] { tapTile(kMenuTile); },
                      .ready = [] {
                          if (auto *search = topAs<LQFoodSearchViewController>()) {
                              if (search->dishList().isEmpty())
                                  return false;
                              if (search->dishNamesList().isEmpty()) {
                                  search->textField()->setText(QStringLiteral("肉"));
                                  search->textChanged(QStringLiteral("肉"));
                              }
                              return !search->dishNamesList().isEmpty();
                          }
                          if (auto *add = topAs<LQFoodAddViewController>()) {
                              // An empty list gets its row first, and a later call hands row 0 to
                              // foodAddCell. Without a matching cell the cast yields null and the
                              // next call tries again.
                              if (add->addFoodList().isEmpty()) {
                                  add->addButton()->click();
                              } else if (auto *cell = dynamic_cast<LQFoodAddCell *>(
                                             add->tableView()->cellForRowAtIndexPath({0, 0}))) {
                                  add->foodAddCell(cell, cell->foodAddModel());
                              }
                              return false;
                          }
                          if (auto *menu = loadedDayMenu(); menu && !menu->foodStyleList().isEmpty())
                              menu->addItemTapped();
                          return false;
                      }});
    AppTour::addStop({.name = QStringLiteral("menus-edit"), .order = 1305,
                      .go = [] { tapTile(kMenuTile); },
                      .ready = [] {
                          if (topAs<LQFoodEditViewController>())
                              return true;
                          // Checked before the day menu, so that an open sheet is answered instead
                          // of the row's button being clicked again.
                          if (auto sheets = HSActionSheet::visibleSheets(); !sheets.isEmpty()) {
                              if (auto *edit = qobject_cast<QPushButton *>(sheets.first()->buttonAtIndex(0)))
                                  edit->click();
                              return false;
                          }
                          // Three entries pick row 1, a single entry picks row 0. The list can't
                          // be empty here, as loadedDayMenu rules that out.
                          auto *menu = loadedDayMenu();
                          if (!menu)
                              return false;
                          // The lunch row's action button.
                          const int row = menu->foodList().size() > 1 ? 1 : 0;
                          if (auto *cell = dynamic_cast<LQFoodTableViewCell *>(
                                  menu->tableView()->cellForRowAtIndexPath({0, row})))
                              cell->chooseBtn()->click();
                          return false;
                      }});
    AppTour::addStop({.name = QStringLiteral("menus-schedule"), .order = 1310,
                      .go = [] { tapTile(kScheduleTile); },
                      .ready = [] {
                          auto *plan = topAs<LQScheduleViewController>();
                          return plan && plan->hasPlan() && !plan->isRefreshing();
                      }});
    // Unlike the teacher's stop, this one does not ask for hasPlan, so a finished refresh without
    // a plan is enough.
    AppTour::addStop({.name = QStringLiteral("menus-schedule-director"), .account = AppTour::kDirector,
                      .order = 1311,
                      .go = [] { tapTile(kScheduleTile); },
                      .ready = [] {
                          auto *plan = topAs<LQScheduleViewController>();
                          return plan && !plan->isRefreshing();
                      }});
    AppTour::addStop({.name = QStringLiteral("menus-school-site"), .order = 1320,
                      .go = [] {
                          if (auto *grid = home())
                              grid->tapSchoolIntroViewAction();
                      },
                      .ready = [] {
                          auto *site = topAs<LQMySchoolViewController>();
                          return site && site->webView() && !site->webView()->isLoading()
                              && !site->shareUrl().isEmpty();
                      }});
    return true;
}();

} // namespace
