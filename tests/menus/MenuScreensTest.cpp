// The menu screens against a private emulator: a week's menus, adding a
// meal with a photo and a searched dish, editing and deleting, the course
// plan, and the server refusing menu changes from those not allowed.
#include "menus/LQChildrenFoodViewController.h"
#include "menus/LQFoodAddViewController.h"
#include "menus/LQFoodEditViewController.h"
#include "menus/LQFoodSearchViewController.h"
#include "menus/LQScheduleViewController.h"
#include "menus/MenuScreens.h"
#include "menus/MenuSupport.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ProgressHUD.h"
#include "service/OCServiceStatusCode.h"
#include "service/ClassModel.h"
#include "service/Preference.h"
#include "support/SignedInEmulatorTest.h"
#include "support/Wait.h"
#include "ui/ClassChooserTitle.h"
#include "ui/HSActionSheet.h"
#include "ui/LQEmptyPromptView.h"
#include "ui/StatusBarBanner.h"
#include "util/DateClock.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>

namespace {

// Drives the menu screens with synthetic taps and typed text, then checks the result twice: in the
// screen's own state and in what the server answers when asked directly. A test signs in the
// teacher, opens the day menu or course plan, and reaches the add, edit and search screens through
// the navigation stack, where topAs() recognises them. Network answers come later, so steps wait
// with ASSERT_SOON before they read anything a request fills in. The tests share process-wide
// state: the stored defaults, the replaced clock and the statuses injected into the emulator. An
// injected status has to be set before the step that sends its request.
constexpr int kWait = 10000;

// Wednesday of this week: the demo menus cover Monday to Friday.
QDateTime wednesday()
{
    // Qt counts Monday as 1 and Sunday as 7, so the result stays inside the Monday-to-Sunday week:
    // on a Monday 3 - 1 adds two days, on a Sunday 3 - 7 goes back four. It reads the real date
    // and not DateClock, because SetUp makes this function the source of DateClock's time.
    const QDate today = QDate::currentDate();
    return QDateTime(today.addDays(3 - today.dayOfWeek()), QTime(10, 0));
}

// The form in which dates go to the server and appear in the edit screen's title. day(0) is the
// Wednesday the screens take for today, day(2) would be that Friday.
QString day(int offsetFromWednesday)
{
    return wednesday().date().addDays(offsetFromWednesday).toString(QStringLiteral("yyyy-MM-dd"));
}

// A failed ASSERT in a void helper like this one ends the helper, not the test that called it; the
// test then goes on with its next line.
void tap(QWidget *widget)
{
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// A row of a table, tapped where the teacher's finger lands: on the table.
void tapRow(platform::TableView *table, const platform::IndexPath &path)
{
    // A table can have no cell for a row, so the cell is checked before its centre is converted to
    // the table's coordinates. Press and release both go to the table, which has to work out the
    // row from the point.
    auto *cell = table->cellForRowAtIndexPath(path);
    ASSERT_NE(cell, nullptr);
    const QPoint point = cell->mapTo(table, cell->rect().center());
    QTest::mousePress(table, Qt::LeftButton, {}, point);
    QTest::mouseRelease(table, Qt::LeftButton, {}, point);
}

// Chinese text as an input method commits it.
void typeText(QWidget *field, const QString &text)
{
    // sendEvent delivers at once, so the caller can check the field's effect on the next line. In
    // a line edit the committed text replaces the selection, which is how a test overwrites an
    // existing name after selectAll().
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(field, &event);
}

// The alert may come up only after a server answer, so the wait looks for it again and again and
// keeps the pointer it finds. In these tests button 0 is the one that agrees.
void clickAlert(int index)
{
    platform::AlertView *alert = nullptr;
    ASSERT_SOON((alert = platform::AlertView::visibleAlert()) != nullptr, kWait);
    alert->clickButtonAtIndex(index);
}

// Takes the first visible sheet, so a test should have one open at a time. On a meal of the day
// menu, button 0 leads to editing and button 1 to deleting the meal.
void clickSheet(int index)
{
    ASSERT_SOON(!HSActionSheet::visibleSheets().isEmpty(), kWait);
    tap(HSActionSheet::visibleSheets().first()->buttonAtIndex(index));
}

} // namespace

// Fixture for the menu tests: it fixes the clock, registers the screens and offers helpers that
// open a screen or ask the server. The server helpers go round the screens, so a test can tell a
// saved change from one that is merely displayed.
class MenuScreensTest : public SignedInEmulatorTest
{
protected:
    void SetUp() override
    {
        SignedInEmulatorTest::SetUp();
        // A skip or fatal failure in the base SetUp returns from that function alone. Without this
        // check the set-up would carry on without a usable emulator.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Today is Wednesday whatever day the tests run, so the day labels, the highlighted plan
        // section and the demo menus agree. On a real Saturday the day menu would otherwise open
        // on a day without meals.
        DateClock::setNow([] { return wednesday(); });
        // SetUp runs before each test, but a function-local static is initialised once per
        // process, so the screens are registered a single time.
        static const bool registered = [] {
            registerMenuScreens();
            return true;
        }();
        Q_UNUSED(registered);
    }

    void TearDown() override
    {
        // The replaced clock is static state that outlives the fixture, so it is put back here for
        // whatever runs next in the same process.
        DateClock::reset();
        SignedInEmulatorTest::TearDown();
    }

    // The director and a teacher of the demo data's second kindergarten.
    static inline const QString kOtherDirector = QStringLiteral("13600000000");
    static inline const QString kOtherTeacher = QStringLiteral("13600000001");

    // The teacher of 小一班 as the sign-in leaves her: school, scope, classes.
    void signInTeacher()
    {
        // Signing in comes first, because the class request below is made as the signed-in user.
        // The stored values written around it are what the screens start from: the school, whether
        // menus belong to the school or the class, and the class.
        signIn(kTeacher);
        auto &defaults = platform::UserDefaults::standard();
        defaults.setString(MenuSupport::kSchoolIdKey, QStringLiteral("1"));
        defaults.setString(MenuSupport::kRecipeTypeKey, QStringLiteral("SCHOOL"));
        // Both callbacks set the flag, so a refused class request ends the wait as well. They
        // capture a local by reference, which is why the function must wait for one of them before
        // it returns.
        bool done = false;
        ClassModel::getCurrentClassInfo([&](const QList<ClassModel> &) { done = true; },
                                        [&](const platform::Error &) { done = true; });
        ASSERT_SOON(done, kWait);
        // Written after the class answer has come, so nothing that answer may store can replace
        // the class the tests rely on.
        defaults.setString(MenuSupport::kClassIdKey, QStringLiteral("1"));
    }

    // For days that have meals, in a school whose meal kinds can be fetched. A test that expects a
    // refusal, an empty list or no kinds must create the screen itself, or the wait here would
    // fail.
    LQChildrenFoodViewController *openDayMenu()
    {
        auto *menu = new LQChildrenFoodViewController;
        show(menu);
        // EXPECT and not ASSERT, because a fatal GoogleTest assertion cannot be used in a function
        // that returns a value. Meals and meal kinds are both awaited: the add screen's picker
        // offers the kinds.
        EXPECT_SOON(!menu->isFetching() && !menu->foodList().isEmpty() && !menu->foodStyleList().isEmpty(), kWait);
        return menu;
    }

    // The meal of that kind on that day, as the server now has it.
    static QJsonObject serverMeal(const QString &date, const QString &kind)
    {
        // Asks as whoever is signed in at the moment, for school 1 and class 1. The first meal
        // with that name is returned, and an empty object when the day has none, so isEmpty() on
        // the result means the meal is gone.
        const auto reply = post(QStringLiteral("cycleRecipesRel_findByClOrScIdAndDate.action"),
                                {{QStringLiteral("schoolId"), QStringLiteral("1")},
                                 {QStringLiteral("date"), date},
                                 {QStringLiteral("classId"), QStringLiteral("1")}});
        for (const auto &meal : reply.value(QStringLiteral("cycleRecipes")).toArray()) {
            if (meal.toObject().value(QStringLiteral("mealName")).toString() == kind)
                return meal.toObject();
        }
        return {};
    }

    // Keeps the server's order, which the tests compare as well. An empty meal gives an empty
    // list, not an error.
    static QStringList dishNames(const QJsonObject &meal)
    {
        QStringList names;
        for (const auto &dish : meal.value(QStringLiteral("mealInfos")).toArray())
            names.append(dish.toObject().value(QStringLiteral("dishName")).toString());
        return names;
    }

    // Gives nullptr while another kind of screen is on top, so it can be polled until a push or
    // pop has happened.
    template<typename Screen>
    Screen *topAs()
    {
        return dynamic_cast<Screen *>(m_nav->topViewController());
    }
};

TEST_F(MenuScreensTest, BrowsesTheWeekDayByDay)
{
    signInTeacher();
    auto *menu = openDayMenu();
    EXPECT_EQ(menu->todayLabel()->text(), QStringLiteral("周 三"));
    // The demo day has three meals, in the order breakfast, lunch, afternoon snack. Row 1 is
    // therefore lunch throughout these tests.
    ASSERT_EQ(menu->foodList().size(), 3);
    EXPECT_EQ(menu->foodList().at(0).mealName, QStringLiteral("早餐"));
    EXPECT_EQ(menu->foodList().at(1).mealName, QStringLiteral("午餐"));
    auto *lunch = dynamic_cast<LQFoodTableViewCell *>(menu->tableView()->cellForRowAtIndexPath({0, 1}));
    ASSERT_NE(lunch, nullptr);
    EXPECT_EQ(lunch->dishItems().size(), 5);
    // The menus belong to the school here, so the row offers its edit and delete button;
    // ClassMenusAreOnlyShown checks the opposite.
    EXPECT_FALSE(lunch->chooseBtn()->isHidden());
    // Dish photos come from the emulator's image server.
    EXPECT_SOON(!lunch->dishItems().first()->foodImgView()->image().isNull(), kWait);

    tap(menu->rightArrow());
    EXPECT_EQ(menu->todayLabel()->text(), QStringLiteral("周 四"));
    // The list is emptied as soon as the day changes, so a size of three can only come from the
    // new day's answer and not from the meals shown before.
    ASSERT_SOON(!menu->isFetching() && menu->foodList().size() == 3, kWait);
    // Friday's lunch has seven dishes: only two rows of three show.
    tap(menu->rightArrow());
    ASSERT_SOON(!menu->isFetching() && menu->foodList().size() == 3, kWait);
    EXPECT_EQ(menu->foodList().at(1).mealInfos.size(), 7);
    auto *friday = dynamic_cast<LQFoodTableViewCell *>(menu->tableView()->cellForRowAtIndexPath({0, 1}));
    ASSERT_NE(friday, nullptr);
    EXPECT_EQ(friday->dishItems().size(), 6);
    // Saturday has no menu: the empty state shows.
    tap(menu->rightArrow());
    // No meal count in this wait: Saturday's right answer is an empty list, so the end of the
    // fetch is all there is to wait for.
    ASSERT_SOON(!menu->isFetching(), kWait);
    EXPECT_TRUE(menu->foodList().isEmpty());
    EXPECT_TRUE(menu->tableView()->isEmpty());
}

TEST_F(MenuScreensTest, AddsAMealWithAPhotoAndASearchedDishOverTheOldOne)
{
    signInTeacher();
    const auto before = serverMeal(day(0), QStringLiteral("午点"));
    // A precondition of the test: the confirmation alert further down appears because the meal to
    // be replaced already has dishes.
    ASSERT_FALSE(dishNames(before).isEmpty());
    auto *menu = openDayMenu();
    menu->navigationItem()->rightBarButtonItem()->trigger();
    LQFoodAddViewController *add = nullptr;
    ASSERT_SOON((add = topAs<LQFoodAddViewController>()) != nullptr, kWait);
    EXPECT_EQ(add->timeField()->text(), QStringLiteral("周三    早餐 "));

    // Meal kind "午点" from the picker.
    QTest::mouseClick(add->timeField(), Qt::LeftButton);
    ASSERT_TRUE(add->pickerView()->isVisible());
    auto *styles = add->styleColumn();
    // A list widget takes its clicks on the viewport, and visualItemRect() is in the viewport's
    // coordinates. Item 2 is the third kind, after breakfast and lunch.
    QTest::mouseClick(styles->viewport(), Qt::LeftButton, {}, styles->visualItemRect(styles->item(2)).center());
    EXPECT_EQ(add->timeField()->text(), QStringLiteral("周三    午点 "));

    // Row 1: a catalogue dish found by searching.
    tap(add->addButton());
    ASSERT_EQ(add->addFoodList().size(), 1);
    auto *first = dynamic_cast<LQFoodAddCell *>(add->tableView()->cellForRowAtIndexPath({0, 0}));
    ASSERT_NE(first, nullptr);
    // The press alone opens the search screen, so the dish name is not typed in the row itself.
    QTest::mousePress(first->foodField(), Qt::LeftButton);
    LQFoodSearchViewController *search = nullptr;
    ASSERT_SOON((search = topAs<LQFoodSearchViewController>()) != nullptr, kWait);
    // The push is animated. It is brought to its end before the new screen is used, and so is each
    // later push or pop that the test builds on.
    m_nav->finishTransition();
    // The catalogue has to be there before the typing, since the filter works on the loaded dishes
    // and its result is checked right after the text is committed.
    ASSERT_SOON(!search->dishList().isEmpty(), kWait);
    typeText(search->textField(), QStringLiteral("番茄"));
    ASSERT_EQ(search->dishNamesList(), QStringList({QStringLiteral("番茄炒蛋")}));
    tapRow(search->tableView(), {0, 0});
    // Compared with the earlier pointer: choosing a dish must return to the same add screen, with
    // its rows kept, and not open a new one.
    ASSERT_SOON(topAs<LQFoodAddViewController>() == add, kWait);
    m_nav->finishTransition();
    EXPECT_EQ(add->addFoodList().at(0)->foodName, QStringLiteral("番茄炒蛋"));
    // The row took over the catalogue dish's picture address together with its name, so this dish
    // needs no upload.
    EXPECT_FALSE(add->addFoodList().at(0)->photoPath.isEmpty());

    // Row 2: a photo of its own and a name that is not in the catalogue.
    tap(add->addButton());
    ASSERT_EQ(add->addFoodList().size(), 2);
    auto *second = dynamic_cast<LQFoodAddCell *>(add->tableView()->cellForRowAtIndexPath({0, 1}));
    ASSERT_NE(second, nullptr);
    QImage photo(120, 120, QImage::Format_RGB32);
    photo.fill(QColor(200, 120, 40));
    // Hands the row a picture directly, in place of the photo picker.
    second->photoPicked(photo);
    QTest::mousePress(second->foodField(), Qt::LeftButton);
    // The pointer still holds the first search screen, but each check of the condition assigns it
    // anew, so it ends up at the screen now on top.
    ASSERT_SOON((search = topAs<LQFoodSearchViewController>()) != nullptr, kWait);
    m_nav->finishTransition();
    typeText(search->textField(), QStringLiteral("小熊饼干"));
    // Return accepts the text as typed, which is the way to a dish that the catalogue does not
    // list.
    QTest::keyClick(search->textField(), Qt::Key_Return);
    ASSERT_SOON(topAs<LQFoodAddViewController>() == add, kWait);
    m_nav->finishTransition();
    EXPECT_TRUE(add->addFoodList().at(1)->isImage);
    EXPECT_FALSE(add->addFoodList().at(1)->foodImage.isNull());

    add->saveItem()->trigger();
    // Wednesday already has a "午点" with dishes: the teacher confirms.
    clickAlert(0);
    ASSERT_SOON(StatusBarBanner::last() == QStringLiteral("发表成功"), kWait);
    const auto after = serverMeal(day(0), QStringLiteral("午点"));
    // Own-photo dishes first, then the catalogue ones; the old dishes are gone.
    EXPECT_EQ(dishNames(after), QStringList({QStringLiteral("小熊饼干"), QStringLiteral("番茄炒蛋")}));
    const auto dishes = after.value(QStringLiteral("mealInfos")).toArray();
    // The two kinds of picture can be told apart by their address: the uploaded photo has a full
    // one, the catalogue dish keeps its relative upload path.
    EXPECT_TRUE(dishes.at(0).toObject().value(QStringLiteral("photoPath")).toString().startsWith(QStringLiteral("http")));
    EXPECT_TRUE(dishes.at(1).toObject().value(QStringLiteral("photoPath")).toString().startsWith(QStringLiteral("upload/")));
    // The day menu loads again after the save. It still has three meals, because the snack was
    // replaced and not added a second time.
    ASSERT_SOON(!menu->isFetching() && menu->foodList().size() == 3, kWait);
}

TEST_F(MenuScreensTest, OverwriteKeepsTheOldMealWhenTheSaveCannotHappen)
{
    signInTeacher();
    auto *menu = openDayMenu();
    const auto before = dishNames(serverMeal(day(0), QStringLiteral("早餐")));
    ASSERT_FALSE(before.isEmpty());
    // The picture upload fails: the breakfast the teacher agreed to replace stays.
    Preference::defaultPreference().setImageServerUrl(QStringLiteral("http://127.0.0.1:1/upload"));
    // With a picture of its own the dish needs an upload before it can be saved, and nothing is
    // expected to listen at the address just set, so that step fails.
    QImage photo(60, 60, QImage::Format_RGB32);
    photo.fill(Qt::green);
    // Calls the day menu's save directly, without the add screen. The breakfast's menuId names the
    // meal to be replaced, so a delete would follow if the upload succeeded.
    menu->sendSchoolId(QStringLiteral("1"), QStringLiteral("1"), wednesday(), {photo}, {QStringLiteral("绿豆糕")}, {}, {},
                       menu->foodList().at(0).menuId, {});
    ASSERT_SOON(StatusBarBanner::last() == QStringLiteral("图片上传失败，请重试..."), kWait);
    // Unchanged dishes show the order of the steps: pictures are uploaded first, and the old meal
    // is deleted after that has worked.
    EXPECT_EQ(dishNames(serverMeal(day(0), QStringLiteral("早餐"))), before);
}

TEST_F(MenuScreensTest, EditsAMealAndDeletesADishAndAMeal)
{
    signInTeacher();
    auto *menu = openDayMenu();
    const auto lunchBefore = dishNames(serverMeal(day(0), QStringLiteral("午餐")));
    // The test renames dish 0 and deletes dish 1; a third dish makes sure that one remains
    // untouched.
    ASSERT_GE(lunchBefore.size(), 3);
    auto *lunch = dynamic_cast<LQFoodTableViewCell *>(menu->tableView()->cellForRowAtIndexPath({0, 1}));
    ASSERT_NE(lunch, nullptr);
    tap(lunch->chooseBtn());
    clickSheet(0);
    LQFoodEditViewController *edit = nullptr;
    ASSERT_SOON((edit = topAs<LQFoodEditViewController>()) != nullptr, kWait);
    m_nav->finishTransition();
    EXPECT_EQ(edit->mealTimeLabel()->text(), day(0) + QStringLiteral("  午餐"));

    // Nothing changed yet.
    edit->saveItem()->trigger();
    // Saving without a change leaves the edit screen open.
    EXPECT_EQ(topAs<LQFoodEditViewController>(), edit);

    // Rename the first dish in place.
    auto *first = dynamic_cast<LQFoodEditCell *>(edit->tableView()->cellForRowAtIndexPath({0, 0}));
    ASSERT_NE(first, nullptr);
    // Selecting the old name first makes the committed text replace it instead of being added to
    // it.
    first->foodField()->setFocus();
    first->foodField()->selectAll();
    typeText(first->foodField(), QStringLiteral("香米饭"));
    QTest::keyClick(first->foodField(), Qt::Key_Return);
    // The rename is so far a mark on the row. It goes to the server with the save, unlike the
    // deletion below, which is sent at once.
    EXPECT_TRUE(edit->mealsArray().at(0)->isEdit);

    // Delete the second dish on the server at once.
    auto *second = dynamic_cast<LQFoodEditCell *>(edit->tableView()->cellForRowAtIndexPath({0, 1}));
    ASSERT_NE(second, nullptr);
    tap(second->deleteButton());
    clickAlert(0);
    // The count drops once the deletion is answered, so the server can be asked on the next line.
    ASSERT_SOON(edit->firstListCount() == lunchBefore.size() - 1, kWait);
    EXPECT_FALSE(dishNames(serverMeal(day(0), QStringLiteral("午餐"))).contains(lunchBefore.at(1)));

    // A new row without a name stops the save before anything is handed over.
    tap(edit->addButton());
    edit->saveItem()->trigger();
    EXPECT_EQ(topAs<LQFoodEditViewController>(), edit);
    // The rename is held back as well: one nameless row stops the whole save, so the server still
    // has the first dish under its old name.
    EXPECT_EQ(dishNames(serverMeal(day(0), QStringLiteral("午餐"))).first(), lunchBefore.first());
    // Five dishes, one deleted and one row added make five rows again, so the new row has index 4.
    const platform::IndexPath last{0, int(edit->mealsArray().size()) - 1};
    EXPECT_TRUE(edit->footerView()->isHidden()); // five rows: no sixth
    // The last row may lie below the visible part, and the table has to show it before it can be
    // asked for its cell.
    edit->tableView()->scrollToRowAtIndexPath(last, platform::TableViewScrollPosition::Bottom, false);
    auto *added = dynamic_cast<LQFoodEditCell *>(edit->tableView()->cellForRowAtIndexPath(last));
    ASSERT_NE(added, nullptr);
    added->foodField()->setFocus();
    typeText(added->foodField(), QStringLiteral("凉拌黄瓜"));
    QTest::keyClick(added->foodField(), Qt::Key_Return);

    edit->saveItem()->trigger();
    ASSERT_SOON(topAs<LQChildrenFoodViewController>() == menu, kWait);
    // Built from the lunch as it was: dishes A B C D E become A C D E, then the new name takes the
    // place of A and the added dish goes to the end.
    QStringList expected = lunchBefore;
    expected.removeAt(1);
    expected[0] = QStringLiteral("香米饭");
    expected.append(QStringLiteral("凉拌黄瓜"));
    // Polled, because the edit screen closes before the server is known to have the new meal. Each
    // check asks the server again.
    EXPECT_SOON(dishNames(serverMeal(day(0), QStringLiteral("午餐"))) == expected, kWait);

    // Delete the whole breakfast from the day menu.
    ASSERT_SOON(!menu->isFetching() && menu->foodList().size() == 3, kWait);
    auto *breakfast = dynamic_cast<LQFoodTableViewCell *>(menu->tableView()->cellForRowAtIndexPath({0, 0}));
    ASSERT_NE(breakfast, nullptr);
    tap(breakfast->chooseBtn());
    clickSheet(1);
    clickAlert(0);
    ASSERT_SOON(!menu->isFetching() && menu->foodList().size() == 2, kWait);
    EXPECT_TRUE(serverMeal(day(0), QStringLiteral("早餐")).isEmpty());
}

TEST_F(MenuScreensTest, ClassMenusAreOnlyShown)
{
    signInTeacher();
    // Must follow signInTeacher(), which stores the school scope. The screen is created here and
    // not by openDayMenu(), whose wait also asks for meal kinds.
    platform::UserDefaults::standard().setString(MenuSupport::kRecipeTypeKey, QStringLiteral("CLASS"));
    auto *menu = new LQChildrenFoodViewController;
    show(menu);
    ASSERT_SOON(!menu->isFetching() && !menu->foodList().isEmpty(), kWait);
    // Class menus offer no edit or delete, and adding only points to the web.
    auto *row = dynamic_cast<LQFoodTableViewCell *>(menu->tableView()->cellForRowAtIndexPath({0, 0}));
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->chooseBtn()->isHidden());
    ASSERT_NE(menu->classChooser(), nullptr);
    EXPECT_EQ(menu->classChooser()->titleLabel()->text(), QStringLiteral("小一班"));
    EXPECT_EQ(menu->classChooser()->arrowView(), nullptr);
    menu->navigationItem()->rightBarButtonItem()->trigger();
    // The add button leaves the day menu on top; with school menus the same button opens the add
    // screen.
    EXPECT_EQ(topAs<LQChildrenFoodViewController>(), menu);
}

TEST_F(MenuScreensTest, CoursePlanHighlightsToday)
{
    signInTeacher();
    auto *plan = new LQScheduleViewController;
    show(plan);
    ASSERT_SOON(plan->hasPlan() && !plan->isRefreshing(), kWait);
    // One section for each day of the week, with Monday as section 0. Wednesday is therefore
    // section 2 and Sunday section 6.
    EXPECT_EQ(plan->tableView()->numberOfSections(), 7);
    EXPECT_EQ(plan->classChooser()->titleLabel()->text(), QStringLiteral("小一班"));
    // Monday: three courses from half past eight on.
    ASSERT_EQ(plan->outModelArray()[0].size(), 3);
    EXPECT_EQ(plan->outModelArray()[0][0].startTime, QStringLiteral("08:30:00"));
    EXPECT_EQ(plan->outModelArray()[0][2].startTime, QStringLiteral("14:30:00"));
    // Wednesday is today: its header is the highlighted one.
    EXPECT_EQ(LQScheduleViewController::todaySection(), 2);
    auto *todayHeader = plan->tableView()->headerViewForSection(2);
    ASSERT_NE(todayHeader, nullptr);
    auto *mark = todayHeader->findChild<QLabel *>(QStringLiteral("todayMark"));
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->text(), QStringLiteral("今天"));
    EXPECT_EQ(todayHeader->findChild<QLabel *>(QStringLiteral("todayDate"))->text(),
              wednesday().toString(QStringLiteral("yyyy/MM/dd")));
    // Other days have no such label at all, so the search for it by name gives nullptr rather than
    // a hidden label.
    EXPECT_EQ(plan->tableView()->headerViewForSection(0)->findChild<QLabel *>(QStringLiteral("todayMark")), nullptr);
    // A course without a teacher.
    auto *row = dynamic_cast<LQScheduleCell *>(plan->tableView()->cellForRowAtIndexPath({2, 1}));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->scheduleLabel()->text(), QStringLiteral("    暂无老师 : 《科学探索》"));

    // A refused fetch shows the placeholder; the next good one takes it away.
    injectStatus(QStringLiteral("courseRel_findByClassId.action"), -501);
    plan->downloadDate();
    // The placeholder may not exist before the first refusal, so the pointer is tested before its
    // visibility. Afterwards it is kept and merely hidden, as the last check shows.
    ASSERT_SOON(!plan->isRefreshing() && plan->emptyPromptView() && plan->emptyPromptView()->isVisible(), kWait);
    plan->downloadDate();
    ASSERT_SOON(plan->hasPlan() && !plan->isRefreshing(), kWait);
    EXPECT_FALSE(plan->emptyPromptView()->isVisible());
}

TEST_F(MenuScreensTest, ServerRefusesMenuChangesFromThoseNotAllowed)
{
    signInTeacher();
    const auto lunch = serverMeal(day(0), QStringLiteral("午餐"));
    // The ids come from the server's present lunch, so the requests below name a meal and a dish
    // that do exist; a refusal cannot be put down to an unknown id.
    const auto menuId = QString::number(lunch.value(QStringLiteral("menuId")).toInteger());
    const auto relId = QString::number(
        lunch.value(QStringLiteral("mealInfos")).toArray().first().toObject().value(QStringLiteral("menuRelId")).toInteger());
    const QVariantMap save{{QStringLiteral("schoolId"), QStringLiteral("1")},
                           {QStringLiteral("date"), day(0)},
                           {QStringLiteral("clOrScMealId"), lunch.value(QStringLiteral("clOrScMealId")).toInteger()},
                           {QStringLiteral("mealInfos[0].dishName"), QStringLiteral("糖果")},
                           {QStringLiteral("mealInfos[0].photoPath"), QStringLiteral("file:///etc/passwd")}};
    // Even a teacher cannot point a dish at something that is not a picture address.
    EXPECT_NE(post(QStringLiteral("cycleRecipesRel_saveRecipes.action"), save).value(QStringLiteral("status")).toInt(), 1);

    // Each change, asked for school `schoolId` with the demo school's own
    // meal, menu and dish, by a signed-in member of staff.
    const auto changes = [&](const QString &schoolId) {
        // Works on a copy of the form and gives it an acceptable picture path. With the old path
        // the save would be turned down for the picture, and the test would say nothing about the
        // user's rights.
        QVariantMap add = save;
        add[QStringLiteral("schoolId")] = schoolId;
        add[QStringLiteral("mealInfos[0].photoPath")] = QStringLiteral("upload/dish/d300.jpg");
        return QList<std::pair<QString, QVariantMap>>{
            {QStringLiteral("cycleRecipesRel_saveRecipes.action"), add},
            {QStringLiteral("cycleRecipesRel_delByMenuId.action"),
             {{QStringLiteral("schoolId"), schoolId}, {QStringLiteral("menuId"), menuId}}},
            {QStringLiteral("cycleRecipesRel_delByMenuRelId.action"),
             {{QStringLiteral("schoolId"), schoolId}, {QStringLiteral("menuRelId"), relId}}},
        };
    };
    // The second kindergarten of the demo data keeps its menus per class.
    const struct
    {
        // Each case pairs a user with the school named in the request. The third user does belong
        // to that school, so it is the per-class scope that has to stop him.
        const char *name;
        QString phone;
        QString schoolId;
    } cases[] = {
        {"the demo school's teacher at the other school", kTeacher, QStringLiteral("2")},
        {"the other school's director at the demo school", kOtherDirector, QStringLiteral("1")},
        {"the other school's teacher at his own school, whose menus are per class", kOtherTeacher, QStringLiteral("2")},
    };
    // Three users with three requests each give nine refusals. Both traces are printed with a
    // failure and tell which user and which request it was.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        signIn(c.phone);
        for (const auto &[action, form] : changes(c.schoolId)) {
            SCOPED_TRACE(action.toStdString());
            EXPECT_EQ(post(action, form).value(QStringLiteral("status")).toInt(), -501);
        }
    }
    // The loop leaves the last user signed in, and the lunch is read as the signed-in user, so the
    // teacher signs in again. Equal names show that none of the nine requests changed the dishes.
    signIn(kTeacher);
    EXPECT_EQ(dishNames(serverMeal(day(0), QStringLiteral("午餐"))), dishNames(lunch));
}

namespace {

// A toast with that text over the screen.
bool toasted(QWidget *screen, const QString &text)
{
    // Looks through the descendants of the screen at every depth and compares the whole text. It
    // does not ask whether the toast is visible.
    for (auto *hud : screen->findChildren<platform::ProgressHUD *>()) {
        if (hud->labelText() == text)
            return true;
    }
    return false;
}

} // namespace

// A day whose menu the server refuses says why and goes back to the day
// whose meals the screen has, never "no menu today"; the next step shows that
// day's menu. Refused from the start, the screen has no day to go back to and
// says why in place of "no menu".
TEST_F(MenuScreensTest, ARefusedDaySaysWhyAndGoesBackToTheDayItHas)
{
    signInTeacher();
    auto *menu = openDayMenu();
    const auto wednesdayMeals = menu->foodList().size();
    // Set after the menu has loaded, so that it meets Thursday's request and not the one for
    // Wednesday.
    injectStatus(QStringLiteral("cycleRecipesRel_findByClOrScIdAndDate.action"), -1);
    tap(menu->rightArrow());
    // Checked before the answer can be handled: the title has already moved on and the old meals
    // are gone from the list.
    EXPECT_EQ(menu->todayLabel()->text(), QStringLiteral("周 四"));
    EXPECT_TRUE(menu->foodList().isEmpty()) << "no other day's meals under 周 四";
    ASSERT_SOON(!menu->isFetching(), kWait);
    EXPECT_TRUE(toasted(menu, OCServiceStatusCode::descriptionWithCode(-1)));
    EXPECT_EQ(menu->todayLabel()->text(), QStringLiteral("周 三"));
    // Wednesday's meals are back together with its title, so the label and the list go on
    // describing the same day.
    EXPECT_EQ(menu->foodList().size(), wednesdayMeals);
    tap(menu->rightArrow());
    EXPECT_EQ(menu->todayLabel()->text(), QStringLiteral("周 四"));
    // The same step now succeeds, since the injected refusal was spent on the first try.
    ASSERT_SOON(!menu->isFetching() && menu->foodList().size() == 3, kWait);

    // This time the refusal meets the first request of a new screen, which has no earlier day to
    // return to.
    injectStatus(QStringLiteral("cycleRecipesRel_findByClOrScIdAndDate.action"), -1);
    auto *refused = new LQChildrenFoodViewController;
    show(refused);
    ASSERT_SOON(!refused->isFetching(), kWait);
    EXPECT_TRUE(refused->tableView()->isEmpty());
    auto *emptyLabel = refused->bgView()->findChild<QLabel *>(QStringLiteral("emptyLabel"));
    ASSERT_NE(emptyLabel, nullptr);
    EXPECT_EQ(emptyLabel->text(), OCServiceStatusCode::descriptionWithCode(-1));
}

TEST_F(MenuScreensTest, ASevenDishMealThatLostADishShowsTheFooterAndTakesANewRow)
{
    signInTeacher();
    auto *menu = openDayMenu();
    tap(menu->rightArrow());
    ASSERT_SOON(!menu->isFetching() && menu->foodList().size() == 3, kWait);
    // Two steps from Wednesday lead to Friday. The wait between them lets Thursday's answer arrive
    // before the next day is asked for.
    tap(menu->rightArrow());
    ASSERT_SOON(!menu->isFetching() && menu->foodList().size() == 3, kWait);
    ASSERT_EQ(menu->foodList().at(1).mealInfos.size(), 7); // Friday's lunch
    auto *lunch = dynamic_cast<LQFoodTableViewCell *>(menu->tableView()->cellForRowAtIndexPath({0, 1}));
    ASSERT_NE(lunch, nullptr);
    tap(lunch->chooseBtn());
    clickSheet(0);
    LQFoodEditViewController *edit = nullptr;
    ASSERT_SOON((edit = topAs<LQFoodEditViewController>()) != nullptr, kWait);
    m_nav->finishTransition();
    // Opened with seven dishes: no footer.
    EXPECT_FALSE(edit->addButton()->isVisible());

    auto *first = dynamic_cast<LQFoodEditCell *>(edit->tableView()->cellForRowAtIndexPath({0, 0}));
    ASSERT_NE(first, nullptr);
    tap(first->deleteButton());
    clickAlert(0);
    // The row leaves the list after the deletion is confirmed, so the count of six is awaited and
    // not read at once.
    ASSERT_SOON(edit->mealsArray().size() == 6, kWait);
    // Six rows: the footer is there, and its button adds a row.
    const platform::IndexPath last{0, 5};
    edit->tableView()->scrollToRowAtIndexPath(last, platform::TableViewScrollPosition::Bottom, false);
    // isVisible() also depends on the parents being shown, so this proves that the footer itself
    // has come back, and the tap below has something to hit.
    ASSERT_SOON(edit->addButton()->isVisible(), kWait);
    tap(edit->addButton());
    EXPECT_EQ(edit->mealsArray().size(), 7);
    // The footer stays with seven rows here, whereas the lunch opened with five dishes has it
    // hidden once an added row brings the meal back to five.
    EXPECT_FALSE(edit->footerView()->isHidden());
}

TEST_F(MenuScreensTest, AFailedSaveAfterAnOverwriteSaysTheOldMealIsGone)
{
    signInTeacher();
    auto *menu = openDayMenu();
    // Without an old snack there would be nothing to replace, no alert to confirm and no loss to
    // report.
    ASSERT_FALSE(dishNames(serverMeal(day(0), QStringLiteral("午点"))).isEmpty());
    // Three meals at the start; once the snack is deleted and its successor refused, the day menu
    // should list two.
    const auto meals = menu->foodList().size();
    menu->navigationItem()->rightBarButtonItem()->trigger();
    LQFoodAddViewController *add = nullptr;
    ASSERT_SOON((add = topAs<LQFoodAddViewController>()) != nullptr, kWait);
    m_nav->finishTransition();
    QTest::mouseClick(add->timeField(), Qt::LeftButton);
    auto *styles = add->styleColumn();
    QTest::mouseClick(styles->viewport(), Qt::LeftButton, {}, styles->visualItemRect(styles->item(2)).center());
    EXPECT_EQ(add->timeField()->text(), QStringLiteral("周三    午点 "));
    tap(add->addButton());
    auto *row = dynamic_cast<LQFoodAddCell *>(add->tableView()->cellForRowAtIndexPath({0, 0}));
    ASSERT_NE(row, nullptr);
    QTest::mousePress(row->foodField(), Qt::LeftButton);
    LQFoodSearchViewController *search = nullptr;
    ASSERT_SOON((search = topAs<LQFoodSearchViewController>()) != nullptr, kWait);
    m_nav->finishTransition();
    ASSERT_SOON(!search->dishList().isEmpty(), kWait);
    typeText(search->textField(), QStringLiteral("番茄"));
    tapRow(search->tableView(), {0, 0});
    ASSERT_SOON(topAs<LQFoodAddViewController>() == add, kWait);
    m_nav->finishTransition();

    // The teacher agrees to replace the afternoon snack; the old one goes, the new one is refused.
    injectStatus(QStringLiteral("cycleRecipesRel_saveRecipes.action"), -1);
    add->saveItem()->trigger();
    clickAlert(0);
    ASSERT_SOON(topAs<LQChildrenFoodViewController>() == menu, kWait);
    // The message has to appear on the day menu, because the add screen has already closed when
    // the refusal is reported.
    ASSERT_SOON(toasted(menu, LQChildrenFoodViewController::kOldMealGone), kWait);
    EXPECT_TRUE(serverMeal(day(0), QStringLiteral("午点")).isEmpty());
    // The day shown no longer lists it either.
    ASSERT_SOON(!menu->isFetching() && menu->foodList().size() == meals - 1, kWait);
}

TEST_F(MenuScreensTest, MealKindsWaitForAStoredSchoolAndThePickerHasNoScrollBar)
{
    signInTeacher();
    const auto kinds = QStringLiteral("school_findTypesBySchoolId.action");
    // Counts the requests for meal kinds the emulator has served so far, by the start of each
    // line. Each call reads the list afresh.
    const auto asked = [&] {
        const auto served = emulator().servedRequests();
        return std::count_if(served.begin(), served.end(), [&](const QString &line) { return line.startsWith(kinds); });
    };
    // A starting count, since signing in may have sent such requests too. The checks below look at
    // the difference.
    const auto before = asked();
    // Removed after signInTeacher(), which stores it. The rest of the sign-in stays as it is, so
    // the missing school is the one thing that differs.
    platform::UserDefaults::standard().remove(MenuSupport::kSchoolIdKey);
    auto *bare = new LQChildrenFoodViewController;
    show(bare);
    ASSERT_SOON(!bare->isFetching(), kWait);
    EXPECT_EQ(asked(), before);
    EXPECT_TRUE(bare->foodStyleList().isEmpty());

    platform::UserDefaults::standard().setString(MenuSupport::kSchoolIdKey, QStringLiteral("1"));
    auto *menu = openDayMenu();
    // openDayMenu() has waited for the kinds, so their request is already counted, and the sum
    // also shows that they were asked for once and not twice.
    EXPECT_EQ(asked(), before + 1);
    menu->navigationItem()->rightBarButtonItem()->trigger();
    LQFoodAddViewController *add = nullptr;
    ASSERT_SOON((add = topAs<LQFoodAddViewController>()) != nullptr, kWait);
    m_nav->finishTransition();
    QTest::mouseClick(add->timeField(), Qt::LeftButton);
    ASSERT_TRUE(add->pickerView()->isVisible());
    // Checked while the picker is open: isVisible() is false for any child of a hidden widget, so
    // the check would otherwise pass without proving anything.
    for (auto *column : {add->weekColumn(), add->styleColumn()}) {
        EXPECT_FALSE(column->verticalScrollBar()->isVisible());
        EXPECT_FALSE(column->horizontalScrollBar()->isVisible());
    }
}
