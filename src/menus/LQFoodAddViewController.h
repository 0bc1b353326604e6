/*
 * Declares the add screen for one meal and the dish row it is made of. The controller keeps its
 * dishes as shared LQFoodAddModel pointers in m_addFoodList and is the table's data source; a row
 * holds one of those pointers and reaches the controller through FoodAddCellDelegate. The dish
 * search answers through foodSearchViewController(), giving a name with either a catalogue photo
 * path or an image. The setters only store what they are given and touch no view. In the
 * controller's base list the QObject-derived class stands first, as moc demands, and the plain
 * interfaces follow.
 */
#pragma once

#include "menus/FoodRowCell.h"
#include "menus/LQFoodModel.h"
#include "menus/LQFoodSearchViewController.h"
#include "menus/MenuDelegates.h"
#include "platform/ui/TableView.h"
#include "platform/ui/WeakDelegate.h"
#include "ui/CommonViewController.h"

#include <QDateTime>
#include <QPointer>

#include <memory>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class LQFoodAddCell;
namespace platform {
class BarButtonItem;
}

using LQFoodAddModelPtr = std::shared_ptr<LQFoodAddModel>;

// What a dish row asks of its screen. The two calls differ only in whether the row's model comes
// along; a class that overrides one and not the other hides the second name from calls made
// through that class, so implement both.
class FoodAddCellDelegate
{
public:
    virtual ~FoodAddCellDelegate() = default;
    virtual void foodAddCell(LQFoodAddCell *cell) = 0;
    virtual void foodAddCell(LQFoodAddCell *cell, const LQFoodAddModelPtr &srarchAddModel) = 0;
};

// A dish row of the add screen; its name comes from the dish search.
class LQFoodAddCell final : public FoodRowCell
{
    Q_OBJECT

public:
    static inline const QString kIdentifier = QStringLiteral("addFoodCell");

    LQFoodAddCell();
    void setFoodAddModel(const LQFoodAddModelPtr &model);
    // Hands out the shared pointer, not a copy of the dish, so a change made through it is seen by
    // each holder of the model.
    [[nodiscard]] LQFoodAddModelPtr foodAddModel() const { return m_model; }
    // Cells are made and reused by the table, so the row holds its screen through a WeakDelegate
    // and not as an owner.
    void setDelegate(FoodAddCellDelegate *delegate) { m_delegate.set(delegate); }

    void photoPicked(const QImage &image) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void deleBtnClick() override;

private:
    LQFoodAddModelPtr m_model;
    platform::WeakDelegate<FoodAddCellDelegate> m_delegate;
};

// "添加食谱": one meal of a weekday of this week, put together from dish rows.
class LQFoodAddViewController final : public CommonViewController,
                                      public platform::TableViewDataSource,
                                      public platform::TableViewDelegate,
                                      public FoodAddCellDelegate,
                                      public FoodSearchViewControllerDelegate
{
    Q_OBJECT

public:
    static constexpr int kMaxRows = 5;
    static inline const QString kTitle = QStringLiteral("添加食谱");
    static inline const QString kOverwriteTitle = QStringLiteral("覆盖后的食谱无法恢复,确认是否覆盖");

    explicit LQFoodAddViewController(QWidget *parent = nullptr);

    // Stores the list and nothing more: a style column that is already filled does not change
    // through this call.
    void setFoodStyleArray(const QList<LQFoodStyleModel> &styles) { m_foodStyleArray = styles; }
    void setSelsectClass(const QString &classId) { m_selsectClass = classId; }
    void setWeekDay(const QDateTime &day) { m_weekDay = day; }
    void setDelegate(FoodAddViewControllerDelegate *delegate)
    {
        m_delegate = delegate;
        // The raw pointer cannot tell when its target dies, so a QPointer to the same object is
        // kept beside it and turns null on destruction. The cast gives null for a delegate that is
        // not a QObject.
        m_delegateObject = dynamic_cast<QObject *>(delegate);
    }

    // A meal kept on the phone that did not go, opened again to edit: its
    // kind, day and dishes show as she left them, and what she saves takes
    // the kept one's place.
    void setKept(const QString &keptId, const QString &mealName, const QVariant &clOrScMealId, const QDateTime &day,
                 const QList<LQFoodAddModelPtr> &dishes)
    {
        m_keptId = keptId;
        m_keptMealName = mealName;
        m_keptMealId = clOrScMealId;
        // This is the field setWeekDay() writes too, so whichever of the two is called last
        // decides the day.
        m_weekDay = day;
        // The list is copied but the models in it are shared: editing a dish here also changes it
        // for whoever passed it in.
        m_addFoodList = dishes;
    }

    // These accessors return the pointers as they stand, so callers must allow for null before the
    // views are built.
    [[nodiscard]] QLineEdit *timeField() const { return m_timeField; }
    [[nodiscard]] QWidget *pickerView() const { return m_picker; }
    [[nodiscard]] QListWidget *weekColumn() const { return m_weekColumn; }
    [[nodiscard]] QListWidget *styleColumn() const { return m_styleColumn; }
    [[nodiscard]] platform::TableView *tableView() const { return m_tableView; }
    [[nodiscard]] QPushButton *addButton() const { return m_addButton; }
    [[nodiscard]] QWidget *footerView() const { return m_footer; }
    [[nodiscard]] platform::BarButtonItem *saveItem() const { return m_saveItem; }
    [[nodiscard]] const QList<LQFoodAddModelPtr> &addFoodList() const { return m_addFoodList; }
    [[nodiscard]] QDateTime selectDate() const { return m_selectDate; }

    void addFoodRow();
    void save();
    void chooseWeekday(int row);
    void chooseStyle(int row);
    void beginTimeEditing();

    void foodAddCell(LQFoodAddCell *cell) override;
    void foodAddCell(LQFoodAddCell *cell, const LQFoodAddModelPtr &srarchAddModel) override;
    void foodSearchViewController(LQFoodSearchViewController *controller, const QString &foodName,
                                  const QString &photoPath, const QImage &foodImage) override;

    int numberOfRowsInSection(platform::TableView *tableView, int section) override;
    platform::TableViewCell *cellForRowAtIndexPath(platform::TableView *tableView,
                                                   const platform::IndexPath &indexPath) override;
    qreal heightForRowAtIndexPath(platform::TableView *, const platform::IndexPath &) override
    {
        return FoodRowCell::kRowHeight;
    }

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildViews();
    void updateTimeText();
    void updateFooter();
    void checkOverwrite();
    void handOver(const QJsonValue &replacedMenuId);

    QList<LQFoodStyleModel> m_foodStyleArray;
    QString m_selsectClass;
    QDateTime m_weekDay;
    QPointer<QObject> m_delegateObject;
    FoodAddViewControllerDelegate *m_delegate = nullptr;
    QString m_schoolId;
    QStringList m_weekArray;
    QString m_weekStr;
    QString m_styleStr;
    QVariant m_clOrScMealId;
    int m_selTimeIndex = 0;
    int m_selStyleIndex = 0;
    QDateTime m_selectDate;
    QList<LQFoodAddModelPtr> m_addFoodList;
    QString m_keptId;
    QString m_keptMealName;
    QVariant m_keptMealId;
    QStringList m_foodNameArray;
    QList<QImage> m_foodImgArray;
    QStringList m_photoNameArray;
    QStringList m_photoPathArray;
    // Being shared, this keeps the dish alive even if its row leaves m_addFoodList in the
    // meantime.
    LQFoodAddModelPtr m_addModel;
    // The table owns its cells and may delete one while this still refers to it; the QPointer then
    // reads as null instead of dangling.
    QPointer<LQFoodAddCell> m_addCell;

    // The view pointers start as null, which marks them as not built yet.
    QWidget *m_header = nullptr;
    QLineEdit *m_timeField = nullptr;
    QWidget *m_picker = nullptr;
    QListWidget *m_weekColumn = nullptr;
    QListWidget *m_styleColumn = nullptr;
    platform::TableView *m_tableView = nullptr;
    QWidget *m_footer = nullptr;
    QPushButton *m_addButton = nullptr;
    platform::BarButtonItem *m_saveItem = nullptr;
};
