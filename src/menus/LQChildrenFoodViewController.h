/*
 * Shows one day's meals for one class and takes back the results of the screens opened from it.
 * One object plays several parts: it feeds and sizes the table, hears from the meal cells, and
 * receives finished meals from the add and edit composers through their delegate interfaces. The
 * loaded meals are kept together with the day and class they belong to, because the day and class
 * on show can change separately from the list. CommonViewController has to stay the first base,
 * since moc expects the QObject-derived class there.
 */
#pragma once

#include "menus/LQFoodModel.h"
#include "menus/LQFoodTableViewCell.h"
#include "menus/MenuDelegates.h"
#include "menus/MenuSupport.h"
#include "platform/ui/TableView.h"
#include "service/ClassModel.h"
#include "ui/CommonViewController.h"
#include "ui/Outbox.h"

#include <QDateTime>
#include <QPointer>

#include <optional>

// Only pointers to these two classes appear below, so a forward declaration is enough; code that
// calls into them needs their full headers.
class QLabel;
class ClassChooserTitle;

// "宝宝食谱": the meals of one day of this week, stepped through by the day
// bar; the school's meals can be added, edited and deleted here.
class LQChildrenFoodViewController final : public CommonViewController,
                                           public platform::TableViewDataSource,
                                           public platform::TableViewDelegate,
                                           public FoodTableViewCellDelegate,
                                           public FoodAddViewControllerDelegate,
                                           public FoodEditViewControllerDelegate
{
    Q_OBJECT

public:
    static inline const QString kTitle = QStringLiteral("宝宝食谱");
    static inline const QString kNoClass = QStringLiteral("你还没有加入任何班级!");
    static inline const QString kEmptyText = QStringLiteral("暂无今日宝宝食谱");
    static inline const QString kSendFailed = QStringLiteral("发送失败，请稍后重试!");
    // For a replacement that got only halfway: the old menu is already deleted and the new one did
    // not go, so the meal must be added again.
    static inline const QString kOldMealGone = QStringLiteral("原来的食谱已删除，新食谱发送失败，请重新添加!");

    explicit LQChildrenFoodViewController(QWidget *parent = nullptr);
    ~LQChildrenFoodViewController() override;

    [[nodiscard]] QDateTime today() const { return m_today; }
    [[nodiscard]] QString selectClassId() const { return m_selectClassId; }
    // The meals of the day and class on show; none while they load.
    [[nodiscard]] const QList<LQFoodModel> &foodList() const;
    [[nodiscard]] const QList<LQFoodStyleModel> &foodStyleList() const { return m_foodStyleList; }
    // The view accessors hand out the raw members, which start as null, so a caller that asks
    // before the views are set gets null.
    [[nodiscard]] platform::TableView *tableView() const { return m_tableView; }
    [[nodiscard]] QLabel *todayLabel() const { return m_todayLabel; }
    [[nodiscard]] QWidget *leftArrow() const { return m_leftArrow; }
    [[nodiscard]] QWidget *rightArrow() const { return m_rightArrow; }
    [[nodiscard]] QWidget *bgView() const { return m_bgView; }
    [[nodiscard]] ClassChooserTitle *classChooser() const { return m_chooser; }
    [[nodiscard]] bool isFetching() const { return m_fetching; }

    void loadHttpDataWithDate(const QDateTime &date, const QString &classId);
    void loadHttpFoodStyleData();
    void addItemTapped();

    void foodTableViewCell(LQFoodTableViewCell *cell, const LQFoodModel &foodModel) override;
    void foodTableViewCell(LQFoodTableViewCell *cell, int imageViewTapedWithIndex,
                           const QList<platform::ImageView *> &imageViewArray) override;

    // Called by the add composer's handOver(). imgsArray pairs with foodnameArray by index, and
    // photoPathArray with photoNameArray; a dish is in one pair or the other. replacedMenuId is a
    // null value unless the user agreed to overwrite a meal, and replacing is empty unless a kept
    // meal was being edited.
    void sendSchoolId(const QString &schoolId, const QVariant &clOrScMealId, const QDateTime &date,
                      const QList<QImage> &imgsArray, const QStringList &foodnameArray,
                      const QStringList &photoPathArray, const QStringList &photoNameArray,
                      const QJsonValue &replacedMenuId, const QString &replacing) override;
    // Copying the dishes list copies shared pointers and not the dishes, so a change made to one
    // here is seen by whoever else holds it.
    void editSchoolId(const QString &schoolId, const QVariant &clOrScMealId, const QDateTime &date,
                      const QString &mealTime, const QList<std::shared_ptr<LQFoodInfoModel>> &dishes,
                      int firstListCount, const QString &replacing) override;

    int numberOfRowsInSection(platform::TableView *tableView, int section) override;
    platform::TableViewCell *cellForRowAtIndexPath(platform::TableView *tableView,
                                                   const platform::IndexPath &indexPath) override;
    qreal heightForRowAtIndexPath(platform::TableView *tableView, const platform::IndexPath &indexPath) override;

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildViews();
    void stepDay(bool forward);
    void showDay(const QDateTime &date);
    void deleteMeal(const LQFoodModel &meal);
    void openEdit(const LQFoodModel &meal);
    [[nodiscard]] bool mealsAreOfShownDay() const;
    void showMealsDay();
    void setEmptyText(const QString &text);
    // The add composer, holding a kept meal that did not go when there is one.
    void openAddComposer(const std::optional<Outbox::Letter> &letter);

public:
    // Opens a kept meal that did not go in the add composer, to edit.
    void openKeptMeal(const Outbox::Letter &letter);
    // Opens a kept meal edit that did not go in the edit composer, to edit.
    void openKeptMealEdit(const Outbox::Letter &letter);

private:
    [[nodiscard]] Outbox::Sent whenMealSent();

    QDateTime m_today;
    QString m_schoolId;
    // Stays Unknown until a scope is assigned, so code that branches on it has to handle that
    // third state.
    MenuSupport::Scope m_recipeType = MenuSupport::Scope::Unknown;
    QString m_selectClassId;
    QList<ClassModel> m_classes;
    QList<LQFoodStyleModel> m_foodStyleList;
    QList<LQFoodModel> m_foodList;
    QDateTime m_mealsDay; // the day and class of `m_foodList`; invalid before any came
    // Belongs with m_mealsDay: both must change whenever m_foodList does, or meals would be taken
    // for those of another day or class.
    QString m_mealsClassId;
    LQFoodModel m_foodModel;
    int m_selectedIndex = 0;
    quint64 m_fetchGeneration = 0;
    bool m_fetching = false;
    QWidget *m_dayView = nullptr;
    QLabel *m_todayLabel = nullptr;
    QWidget *m_leftArrow = nullptr;
    QWidget *m_rightArrow = nullptr;
    platform::TableView *m_tableView = nullptr;
    QWidget *m_bgView = nullptr;
    QLabel *m_emptyLabel = nullptr;
    ClassChooserTitle *m_chooser = nullptr;
};
