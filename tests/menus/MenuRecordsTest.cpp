// The menu records, the week arithmetic, the course plan's day lists and
// the dish search's matching.
#include "menus/CourseModel.h"
#include "menus/LQFoodModel.h"
#include "menus/LQFoodSearchViewController.h"
#include "menus/MenuSupport.h"
#include "ui/UIScreenBounds.h"
#include "util/NSDateCategory.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// Builds the reply for one meal. A negative dish count leaves the "mealInfos" key out altogether,
// while 0 sends an empty list, so both forms of "no dishes" can be tested. Dish i carries
// menuRelId 10 + i and recipesId 20 + i. The extra "unknownKey" has to be tolerated by the parser.
QJsonObject meal(int dishes, const QString &content = {})
{
    QJsonArray infos;
    for (int i = 0; i < dishes; ++i)
        infos.append(QJsonObject{{"menuRelId", 10 + i}, {"recipesId", 20 + i}, {"dishName", QString("菜%1").arg(i)},
                                 {"photoPath", "upload/dish/d.jpg"}});
    QJsonObject object{{"menuId", 7}, {"clOrScMealId", "3"}, {"mealName", "午餐"}, {"content", content},
                       {"unknownKey", true}};
    if (dishes >= 0)
        object.insert("mealInfos", infos);
    return object;
}

} // namespace

TEST(MenuRecordsTest, DishAreaGrowsToTwoRowsOfThreeAtMost)
{
    // The item height follows the screen width, so the expected areas are computed rather than
    // fixed. At a width of 320 an item is 210 / 3 + 21 = 91, giving 103 for one row and 200 for
    // two.
    const double item = (UIScreenBounds::width() - 110) / 3.0 + 21;
    const struct
    {
        int dishes;
        double area;
    } cases[] = {{-1, 0}, {0, 0}, {1, item + 12}, {3, item + 12}, {4, 2 * item + 18}, {7, 2 * item + 18}};
    // Seven dishes would need three rows of three, yet expect the same area as four: the height is
    // capped, while mealInfos still holds all seven.
    for (const auto &c : cases) {
        const auto model = LQFoodModel::foodsWithDict(meal(c.dishes));
        EXPECT_DOUBLE_EQ(model.mealInfosContentHeight, c.area) << c.dishes << " dishes";
        EXPECT_DOUBLE_EQ(model.contentHeight, 0);
        EXPECT_DOUBLE_EQ(model.cellHeight, 57 + c.area);
        EXPECT_EQ(model.mealInfos.size(), std::max(0, c.dishes));
    }
    // The height of the text is only required to be positive; the value found then goes into the
    // cell's sum, with two dishes adding a single row.
    const auto described = LQFoodModel::foodsWithDict(meal(2, QStringLiteral("营养均衡，荤素搭配，少油少盐。")));
    EXPECT_GT(described.contentHeight, 0);
    EXPECT_DOUBLE_EQ(described.cellHeight, described.contentHeight + 57 + item + 12);
}

TEST(MenuRecordsTest, IdsGoBackAsTheReplyGaveThem)
{
    // The reply gives menuId as a number and clOrScMealId as a string; both must come out as the
    // same digits in text form.
    const auto model = LQFoodModel::foodsWithDict(meal(1));
    EXPECT_EQ(formValueOfId(model.menuId).toString(), QStringLiteral("7"));
    EXPECT_EQ(formValueOfId(model.clOrScMealId).toString(), QStringLiteral("3"));
    EXPECT_EQ(formValueOfId(model.mealInfos.first().menuRelId).toString(), QStringLiteral("10"));
    EXPECT_EQ(model.mealName, QStringLiteral("午餐"));

    const auto dish = LQFoodDishNameModel::dishNamesWithDict(
        QJsonObject{{"dishName", "红烧肉"}, {"recipesId", 12}, {"other", 1}});
    EXPECT_EQ(dish.dishName, QStringLiteral("红烧肉"));
    EXPECT_TRUE(dish.photoPath.isEmpty());
    EXPECT_EQ(dish.recipesId.toInt(), 12);
}

TEST(MenuRecordsTest, EditStatusRecordsNameAndPhotoChanges)
{
    // The status combines a 1 for the name and a 2 for the photo, so both changes give 3. Marking
    // the photo twice must stay at 2 rather than add up to 4.
    LQFoodInfoModel dish;
    dish.markNameChanged();
    EXPECT_EQ(dish.editStatus, 1);
    dish.markPhotoChanged();
    EXPECT_EQ(dish.editStatus, 3);
    LQFoodInfoModel photo;
    photo.markPhotoChanged();
    photo.markPhotoChanged();
    EXPECT_EQ(photo.editStatus, 2);
    EXPECT_TRUE(photo.isEdit);
}

TEST(MenuWeekTest, WeekdayOfTheCurrentWeek)
{
    const QDateTime wednesday(QDate(2026, 12, 16), QTime(10, 0));
    const struct
    {
        // Weeks run from Monday to Sunday, so from Wednesday the 16th "周日" lies four days ahead,
        // not three back. An unknown label falls back to Monday, hence -2.
        const char *label;
        int days;
    } cases[] = {{"周一", -2}, {"周三", 0}, {"周日", 4}, {"周六", 3}, {"bogus", -2}};
    for (const auto &c : cases)
        EXPECT_EQ(MenuSupport::dateWithWeekday(QString::fromUtf8(c.label), wednesday).date(),
                  wednesday.date().addDays(c.days))
            << c.label;
}

TEST(MenuWeekTest, DayBarWrapsInsideTheWeek)
{
    const QDateTime monday(QDate(2026, 12, 14), QTime(9, 0));
    // Stepping back from Monday the 14th lands on Sunday the 20th of the same week, not on the
    // 13th.
    EXPECT_EQ(MenuSupport::stepDay(monday, false).date(), QDate(2026, 12, 20));
    const QDateTime sunday(QDate(2026, 12, 20), QTime(9, 0));
    EXPECT_EQ(MenuSupport::stepDay(sunday, true).date(), QDate(2026, 12, 14));
    QDateTime day(QDate(2026, 12, 17), QTime(9, 0));
    // Seven steps from Thursday pass the wrap from Sunday to Monday once and must end on the
    // starting date.
    for (int i = 0; i < 7; ++i)
        day = MenuSupport::stepDay(day, true);
    EXPECT_EQ(day.date(), QDate(2026, 12, 17));
}

TEST(CourseModelTest, DaysAreGroupedAndSortedByStartTime)
{
    auto course = [](const char *day, const char *start) {
        CourseModel c;
        c.dayIndex = QString::fromUtf8(day);
        c.startTime = QString::fromUtf8(start);
        return c;
    };
    // Day indexes count from 1, so "3" lands in week[2] and "7" in week[6]. The indexes "0", "8",
    // "" and "x" name no day.
    const auto week = CourseModel::getAttendanceDayArray(CourseModel::getdaydayArray(
        {course("3", "14:00:00"), course("3", "08:00:00"), course("0", "08:00:00"), course("8", "08:00:00"),
         course("", "08:00:00"), course("x", "08:00:00"), course("3", "10:30:00"), course("7", "09:00:00")}));
    // Must stop the test on failure, since the lines below index into this list.
    ASSERT_EQ(week[2].size(), 3);
    EXPECT_EQ(week[2][0].startTime, QStringLiteral("08:00:00"));
    EXPECT_EQ(week[2][1].startTime, QStringLiteral("10:30:00"));
    EXPECT_EQ(week[2][2].startTime, QStringLiteral("14:00:00"));
    EXPECT_EQ(week[6].size(), 1);
    // Eight courses go in and four are kept, which shows that those without a valid day were
    // dropped, not filed under another one.
    int total = 0;
    for (const auto &day : week)
        total += int(day.size());
    EXPECT_EQ(total, 4);
}

TEST(DishSearchTest, NamesMatchBySubstringRegardlessOfCase)
{
    const QStringList names = {QStringLiteral("红烧肉"), QStringLiteral("肉末茄子"), QStringLiteral("番茄炒蛋"),
                               QStringLiteral("AB汤")};
    // Matches keep the order of the given list, wherever in the name the text occurs.
    EXPECT_EQ(LQFoodSearchViewController::matches(names, QStringLiteral("肉")),
              QStringList({QStringLiteral("红烧肉"), QStringLiteral("肉末茄子")}));
    EXPECT_TRUE(LQFoodSearchViewController::matches(names, QStringLiteral("鱼")).isEmpty());
    EXPECT_EQ(LQFoodSearchViewController::matches(names, QStringLiteral("ab")), QStringList({QStringLiteral("AB汤")}));
}
