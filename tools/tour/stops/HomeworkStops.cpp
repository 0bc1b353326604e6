// The homework screens: a class's homework, the composer with its types,
// photos and classes, the submissions of a homework, the hearts dialog, a
// review being typed, edit mode and one submission's detail.
#include "AppTour.h"
#include "TourScreens.h"

#include "app/AppDelegate.h"
#include "app/OrbitCampusViewController.h"
#include "app/TabbarViewController.h"
#include "homework/LQGradeTaskViewController.h"
#include "homework/LQHeartCommentViewController.h"
#include "homework/LQSendTaskViewController.h"
#include "homework/LQTaskInfoCell.h"
#include "homework/LQTaskInfoViewController.h"
#include "homework/LQTaskInfosViewController.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/NavigationController.h"
#include "service/ClassModel.h"

#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

namespace {

using TourScreens::navigation;
using TourScreens::topAs;

// Registers the homework stops of the tour. Every stop starts with openHomework, which taps the
// homework tile, and its ready predicate then walks from whatever screen is on top towards the
// wanted one: list, submissions, then a dialog, an edit or a detail. A predicate that has just
// opened the next screen returns false and counts on being called again to find that screen
// loaded. Progress is read from the screens themselves, so repeated calls must not redo a step
// already taken.
constexpr int kHomeworkTile = 6;

// Fills in the default class before tapping the tile, because the homework screen is opened by
// that tap and the key has to be in place by then.
void openHomework()
{
    // The login screen keeps the first class as "classId"; the tour's sign-in does not.
    auto &defaults = platform::UserDefaults::standard();
    // Without a stored class array this is an empty list; the default is then left alone and the
    // tile is still tapped.
    const auto classes = ClassModel::restoreClassModelArray().value_or(QList<ClassModel>());
    // Writes only when the key is empty, so a class chosen earlier stays selected.
    if (defaults.string(LQGradeTaskViewController::kClassIdKey).isEmpty() && !classes.isEmpty())
        defaults.setString(LQGradeTaskViewController::kClassIdKey, classes.first().classId);
    if (auto *grid = AppDelegate::shared()->mainViewController()->schoolVC())
        grid->funBtnClickedAction(OrbitCampusViewController::kTileTagBase + kHomeworkTile);
}

// Null means "not yet" to the callers: another screen is on top, a fetch is running, or the list
// has no rows. A class without homework therefore never counts as loaded.
LQGradeTaskViewController *loadedList()
{
    auto *list = topAs<LQGradeTaskViewController>();
    return list && !list->isFetching() && !list->taskModelArray().isEmpty() ? list : nullptr;
}

// Walks on to the submissions of the newest homework.
LQTaskInfoViewController *loadedSubmissions()
{
    // With the submissions on top this branch returns either way, so a page still loading gives
    // null and the row below is not selected a second time.
    if (auto *info = topAs<LQTaskInfoViewController>())
        return !info->isFetching() && !info->taskModelArray().isEmpty() ? info : nullptr;
    // Selecting row 0 opens the submissions, but null is returned even so; the next call looks at
    // the new screen.
    if (auto *list = loadedList())
        list->didSelectRowAtIndexPath(list->tableView(), platform::IndexPath::forRow(0, 0));
    return nullptr;
}

// Makes a plain 480 by 360 picture in place of a camera photo, so the composer can be filled
// without a camera or an image file.
QImage paper(QColor colour)
{
    // A QImage made from a size has uninitialised pixels, so the fill has to cover it before use.
    QImage image(480, 360, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// The lambda runs during static initialisation and adds the stops as a side effect; its result
// only gives the constant a value.
const bool registered = [] {
    AppTour::addStop({.name = QStringLiteral("homework-list"), .order = 1400, .go = openHomework,
                      .ready = [] { return loadedList() != nullptr; }});
    AppTour::addStop({.name = QStringLiteral("homework-publish"), .order = 1401, .go = openHomework,
                      .ready = [] {
                          if (auto *send = topAs<LQSendTaskViewController>()) {
                              // An empty picture list marks a composer that has not been filled
                              // in. Once the two photos are there, another call leaves the type,
                              // text and photos alone instead of adding them twice.
                              if (send->assetses().isEmpty()) {
                                  send->choseTaskTypeClick(send->typeButton(0));
                                  send->textView()->setPlainText(QStringLiteral("和宝宝一起观察月亮的变化，画一画。"));
                                  send->addCameraPicture(paper(QColor(120, 170, 220)));
                                  send->addCameraPicture(paper(QColor(240, 200, 90)));
                              }
                              return true;
                          }
                          // Reached only while the composer is not on top; the button opens it and
                          // the next call fills it in.
                          if (auto *list = loadedList())
                              list->announceTaskBtnClick();
                          return false;
                      }});
    AppTour::addStop({.name = QStringLiteral("homework-submissions"), .order = 1402, .go = openHomework,
                      .ready = [] { return loadedSubmissions() != nullptr; }});
    AppTour::addStop({.name = QStringLiteral("homework-clip"), .order = 1402, .go = openHomework,
                      .ready = [] {
                          auto *info = loadedSubmissions();
                          if (!info)
                              return false;
                          // The second pupil handed in a clip.
                          info->tableView()->scrollToRowAtIndexPath(platform::IndexPath::forRow(1, 0),
                                                                    platform::TableViewScrollPosition::Top, false);
                          // The jump is not animated and sets the same position each time, so
                          // repeating it does no harm.
                          return true;
                      },
                      .settleMs = 1500});
    AppTour::addStop({.name = QStringLiteral("homework-review"), .order = 1403, .go = openHomework,
                      .ready = [] {
                          auto *info = loadedSubmissions();
                          if (!info)
                              return false;
                          // The hidden comment bar shows that the comment button still has to be
                          // pressed; once it is visible, the row and the typed text are left as
                          // they are.
                          if (info->commentSubmitView()->isHidden()) {
                              const auto row = platform::IndexPath::forRow(2, 0);
                              info->tableView()->scrollToRowAtIndexPath(row, platform::TableViewScrollPosition::Top,
                                                                        false);
                              // The cast also covers a missing cell: nothing is clicked, the bar
                              // stays hidden, and the next call tries again.
                              if (auto *cell = dynamic_cast<LQTaskInfoCell *>(
                                      info->tableView()->cellForRowAtIndexPath(row)))
                                  cell->commentBtn()->click();
                              info->commentTextField()->setText(QStringLiteral("讲得很完整，继续加油！"));
                          }
                          return !info->commentSubmitView()->isHidden();
                      }});
    AppTour::addStop({.name = QStringLiteral("homework-hearts"), .order = 1404, .go = openHomework,
                      .ready = [] {
                          auto *info = loadedSubmissions();
                          if (!info)
                              return false;
                          // Presented over the whole window, from the outermost screen.
                          if (info->window()->findChild<LQHeartCommentViewController *>())
                              return true;
                          // Only asks for the dialog; the search above finds it on the next call,
                          // which also keeps a second one from being opened.
                          info->hearBtnClickedWhenComment();
                          return false;
                      }});
    AppTour::addStop({.name = QStringLiteral("homework-edit"), .order = 1405, .go = openHomework,
                      .ready = [] {
                          auto *info = loadedSubmissions();
                          if (!info)
                              return false;
                          // Edit mode must come on before the row is selected, since the same
                          // selection outside edit mode opens the detail page, as the last stop
                          // does. Both happen in one call, so later calls do not select the row
                          // again.
                          if (!info->isEditor()) {
                              info->editorIteamClick();
                              info->didSelectRowAtIndexPath(info->tableView(), platform::IndexPath::forRow(1, 0));
                          }
                          return info->isEditor();
                      }});
    AppTour::addStop({.name = QStringLiteral("homework-detail"), .order = 1406, .go = openHomework,
                      .ready = [] {
                          if (auto *detail = topAs<LQTaskInfosViewController>()) {
                              // A submission without any discussion entries never becomes ready
                              // here.
                              if (!detail->isFetching() && detail->discussList().size() > 0) {
                                  // Clicked only while the table is hidden, so a further call does
                                  // not press the button again.
                                  if (detail->tableViewT()->isHidden())
                                      detail->commentBtnClick();
                                  return true;
                              }
                              return false;
                          }
                          if (auto *info = loadedSubmissions())
                              info->didSelectRowAtIndexPath(info->tableView(), platform::IndexPath::forRow(0, 0));
                          return false;
                      }});
    return true;
}();

} // namespace
