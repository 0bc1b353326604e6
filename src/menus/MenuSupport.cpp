/*
 * Helpers behind the menu screens: they read the stored scope and school, move dates inside a
 * Monday to Sunday week, shape the fields of a save form and build the shared parts of the dish
 * screens. The functions keep no state of their own; the scope and the school id are read from the
 * user defaults on each call. The widget builders and layoutDishScreen depend on the same fixed
 * heights, so a change to one has to be matched in the other.
 */
#include "menus/MenuSupport.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"
#include "service/ServiceConfig.h"
#include "ui/CommonViewController.h"
#include "ui/UIScreenBounds.h"
#include "util/NSDateCategory.h"

#include <QLabel>
#include <QIcon>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QPointer>

namespace MenuSupport {

// The comparison is exact and case-sensitive, so a stored "class" gives Unknown. Nothing is
// cached: a changed setting shows at the next call.
Scope recipeScope()
{
    const QString type = platform::UserDefaults::standard().string(kRecipeTypeKey);
    if (type == QLatin1String("SCHOOL"))
        return Scope::School;
    if (type == QLatin1String("CLASS"))
        return Scope::Class;
    return Scope::Unknown;
}

// A missing entry gives an empty string; a school id stored as a number comes back as its text.
QString storedSchoolId()
{
    auto &defaults = platform::UserDefaults::standard();
    const QVariant value = defaults.object(kSchoolIdKey);
    return value.isValid() ? value.toString() : QString();
}

int weekdayIndex(const QString &label)
{
    // Monday is left out on purpose of the lookup: it gets its 1 from the not-found branch. "周四"
    // is at position 2 and so gives 4.
    static const QStringList labels = {QStringLiteral("周二"), QStringLiteral("周三"), QStringLiteral("周四"),
                                       QStringLiteral("周五"), QStringLiteral("周六"), QStringLiteral("周日")};
    const auto at = labels.indexOf(label);
    return at < 0 ? 1 : int(at) + 2;
}

// Moves `now` by the difference of two weekday numbers, keeping the result in the same week. If
// `now` is a Wednesday (3), "周日" gives 7 - 3 = 4 days on, and "周一" gives 1 - 3 = -2, a negative
// count for the days before.
QDateTime dateWithWeekday(const QString &label, const QDateTime &now)
{
    const int today = weekdayIndex(NSDateCategory::weekdayThreeFormater(now));
    return NSDateCategory::dateByAddingDays(now, weekdayIndex(label) - today);
}

// Steps one day, but turns round at the ends of the week: forward from Sunday goes back 6 days to
// that week's Monday, and back from Monday goes on 6 days to its Sunday.
QDateTime stepDay(const QDateTime &day, bool forward)
{
    // The labels compared here have a space in the middle, unlike those weekdayIndex knows, so the
    // two formats can't be swapped.
    const QString label = NSDateCategory::weekdayTwoFormater(day);
    if (forward)
        return label == QStringLiteral("周 日") ? NSDateCategory::dateBySubtractingDays(day, 6)
                                               : NSDateCategory::dateByAddingDays(day, 1);
    return label == QStringLiteral("周 一") ? NSDateCategory::dateByAddingDays(day, 6)
                                           : NSDateCategory::dateBySubtractingDays(day, 1);
}

QString photoUrl(const QString &photoPath)
{
    return ServiceConfig::pictureUrl(photoPath);
}

void loadDishPhoto(platform::ImageView *view, const QString &photoPath)
{
    view->setImageWithURL(QUrl(photoUrl(photoPath)), platform::imageNamed(QStringLiteral("food_loading_bg")));
}

// Only the day is sent, as in "2024-03-05"; the time of `date` is dropped.
QVariantMap saveForm(const QString &schoolId, const QVariant &clOrScMealId, const QDateTime &date)
{
    return {{QStringLiteral("schoolId"), schoolId},
            {QStringLiteral("date"), date.toString(kDateFormat)},
            {QStringLiteral("clOrScMealId"), clOrScMealId}};
}

// Index 0 with field "name" gives "mealInfos[0].name". The index goes in first, so a "%" in the
// field can't disturb it.
QString mealInfoKey(int index, const QString &field)
{
    return QStringLiteral("mealInfos[%1].%2").arg(index).arg(field);
}

} // namespace MenuSupport

namespace MenuSupport {

platform::TableView *makeDishTable(QWidget *parent, platform::TableViewDataSource *source,
                                   platform::TableViewDelegate *delegate)
{
    auto *table = new platform::TableView(platform::TableView::Style::Plain, parent);
    table->setBackgroundColor(QColor(244, 244, 244));
    table->setSeparatorStyle(platform::TableView::SeparatorStyle::None);
    table->setAllowsSelection(false);
    table->setDataSource(source);
    table->setDelegate(delegate);
    return table;
}

// Returns the save item so that the caller can go on changing it after it is placed in the
// navigation item.
platform::BarButtonItem *dressDishScreen(CommonViewController *screen, const QString &title, std::function<void()> save)
{
    screen->setTitleMessage(title);
    screen->setShowLeft(true);
    auto *saveItem = new platform::BarButtonItem(QStringLiteral("保存"), std::move(save));
    saveItem->setTitleColor(Qt::white);
    screen->navigationItem()->setRightBarButtonItem(saveItem);
    // Qt paints the palette's Window colour behind a child widget only with this switched on, so
    // the grey set below depends on it.
    screen->setAutoFillBackground(true);
    QPalette palette = screen->palette();
    palette.setColor(QPalette::Window, QColor(244, 244, 244));
    screen->setPalette(palette);
    return saveItem;
}

QWidget *makeDishHeader(QWidget *parent, int width)
{
    auto *header = new QWidget(parent);
    header->setAttribute(Qt::WA_StyledBackground);
    header->setStyleSheet(QStringLiteral("background: white;"));
    auto *line = new QWidget(header);
    line->setAttribute(Qt::WA_StyledBackground);
    line->setStyleSheet(QStringLiteral("background: #f4f4f4;"));
    // The line fills the last of the header's 45 points. Its width is fixed here, and
    // layoutDishScreen doesn't touch it.
    line->setGeometry(0, 44, width, 1);
    return header;
}

// The 45 is the 44-point row plus its line from makeDishHeader. An area starting at 64 and 600
// high puts the header at 64 and the list at 109, 555 high.
void layoutDishScreen(const QRect &area, QWidget *header, QWidget *table)
{
    header->setGeometry(0, area.top(), area.width(), 45);
    table->setGeometry(0, area.top() + 45, area.width(), area.height() - 45);
}

// The footer has no parent yet, so it is the caller's until it is placed in one. The button
// belongs to the footer, and `addButton` is written without a check, so it must not be null.
QWidget *makeDishFooter(int width, QPushButton **addButton)
{
    auto *footer = new QWidget;
    // Made up of a 10-point gap, the 44-point button and the 21-point notice.
    footer->setFixedHeight(75);
    footer->setAttribute(Qt::WA_StyledBackground);
    footer->setStyleSheet(QStringLiteral("background: #f4f4f4;"));
    auto *button = new QPushButton(QStringLiteral("新增菜品"), footer);
    button->setIcon(QIcon(QPixmap::fromImage(platform::imageNamed(QStringLiteral("food_addBtn")))));
    button->setGeometry(10, 10, width - 20, 44);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton{background:white;color:rgb(83,131,53);font-size:16px;"
                                         "border:none;border-radius:6px;}"));
    auto *notice = new QLabel(QStringLiteral("app端只能添加本周食谱,其他食谱请到web端添加"), footer);
    notice->setGeometry(0, 54, width, 21);
    notice->setAlignment(Qt::AlignCenter);
    notice->setFont(UIScreenBounds::systemFont(12));
    notice->setStyleSheet(QStringLiteral("color: #aaaaaa; background: transparent;"));
    *addButton = button;
    return footer;
}

} // namespace MenuSupport
