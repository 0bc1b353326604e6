#pragma once

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

#include <functional>

class CommonViewController;
class QLabel;
class QRect;
class QPushButton;
namespace platform {
class BarButtonItem;
class ImageView;
class TableView;
class TableViewDataSource;
class TableViewDelegate;
}

// What the menu screens share: the menu scope, the week arithmetic, the
// dish pictures' addresses and the meal forms.
namespace MenuSupport {

inline const QString kRecipeTypeKey = QStringLiteral("LQRepiceType");
inline const QString kSchoolIdKey = QStringLiteral("schoolId");
inline const QString kClassIdKey = QStringLiteral("classId");
inline const QString kFoodEditDeleNotification = QStringLiteral("FoodEditDeleNotification");
inline const QString kDateFormat = QStringLiteral("yyyy-MM-dd");

enum class Scope { School, Class, Unknown };
// "SCHOOL", "CLASS", anything else (missing too) as Unknown.
[[nodiscard]] Scope recipeScope();
[[nodiscard]] QString storedSchoolId();

// "周日" → 7, "周六" → 6 … "周二" → 2, anything else → 1.
[[nodiscard]] int weekdayIndex(const QString &label);
// The day of the chosen weekday label in the week (Monday to Sunday) of `now`.
[[nodiscard]] QDateTime dateWithWeekday(const QString &label, const QDateTime &now);
// The day bar's step: by the label shown, wrapping inside the week.
[[nodiscard]] QDateTime stepDay(const QDateTime &day, bool forward);

// A dish picture's address: http(s) as it is, a relative path under the main base.
[[nodiscard]] QString photoUrl(const QString &photoPath);
// Loads a dish picture with the "food_loading_bg" placeholder.
void loadDishPhoto(platform::ImageView *view, const QString &photoPath);

// The head of a save form: "schoolId", "date", "clOrScMealId".
[[nodiscard]] QVariantMap saveForm(const QString &schoolId, const QVariant &clOrScMealId, const QDateTime &date);
// "mealInfos[i].<field>".
[[nodiscard]] QString mealInfoKey(int index, const QString &field);

// The add and edit screens' grey list of dish rows, and its footer with the
// "新增菜品" button (handed back in `addButton`) and the week-only notice.
[[nodiscard]] platform::TableView *makeDishTable(QWidget *parent, platform::TableViewDataSource *source,
                                                platform::TableViewDelegate *delegate);
// The add and edit screens' frame: title, back item, grey ground and the
// "保存" item running `save`, which is handed back; then their white header.
platform::BarButtonItem *dressDishScreen(CommonViewController *screen, const QString &title, std::function<void()> save);
// The header's 44-point row has a light line under it, across `width`.
[[nodiscard]] QWidget *makeDishHeader(QWidget *parent, int width);
// The header's row, then the list, over the screen's content area.
void layoutDishScreen(const QRect &area, QWidget *header, QWidget *table);
[[nodiscard]] QWidget *makeDishFooter(int width, QPushButton **addButton);

} // namespace MenuSupport
