/*
 * Declares the edit screen for one meal and its dish row. The controller feeds the table from
 * m_mealsArray, and a row changes its shared model directly, asking the controller through
 * FoodEditCellDelegate only for a deletion. Server dishes come first in the list and new ones
 * after them, with m_firstListCount as the border. Give the screen its meal before the view loads,
 * because the setters refresh neither the table nor the label.
 */
#pragma once

#include "menus/FoodRowCell.h"
#include "menus/LQFoodModel.h"
#include "menus/MenuDelegates.h"
#include "platform/ui/TableView.h"
#include "platform/ui/WeakDelegate.h"
#include "ui/CommonViewController.h"

#include <QDateTime>
#include <QPointer>

#include <memory>

class QLabel;
class QPushButton;
class LQFoodEditCell;
namespace platform {
class BarButtonItem;
}

using LQFoodInfoModelPtr = std::shared_ptr<LQFoodInfoModel>;

class FoodEditCellDelegate
{
public:
    virtual ~FoodEditCellDelegate() = default;
    // Names the dish by its model and not by a row number, because the row can shift before the
    // deletion is confirmed.
    virtual void foodREditCell(LQFoodEditCell *cell, const LQFoodInfoModelPtr &foodinfoModel) = 0;
};

// A dish row of the edit screen; the name is typed in place.
class LQFoodEditCell final : public FoodRowCell
{
    Q_OBJECT

public:
    static inline const QString kIdentifier = QStringLiteral("editFoodCell");

    LQFoodEditCell();
    void setFoodinfoModel(const LQFoodInfoModelPtr &model);
    [[nodiscard]] LQFoodInfoModelPtr foodinfoModel() const { return m_model; }
    // The WeakDelegate is asked again on each tap, and the row does nothing when no screen
    // answers.
    void setDelegate(FoodEditCellDelegate *delegate) { m_delegate.set(delegate); }

    void photoPicked(const QImage &image) override;

protected:
    void deleBtnClick() override;

private:
    LQFoodInfoModelPtr m_model;
    platform::WeakDelegate<FoodEditCellDelegate> m_delegate;
};

// "编辑食谱": renames, re-photographs, deletes and adds dishes of one meal.
class LQFoodEditViewController final : public CommonViewController,
                                       public platform::TableViewDataSource,
                                       public platform::TableViewDelegate,
                                       public FoodEditCellDelegate
{
    Q_OBJECT

public:
    // The dish count at which the footer with the add button is hidden.
    static constexpr int kFullMeal = 5;
    static inline const QString kTitle = QStringLiteral("编辑食谱");

    explicit LQFoodEditViewController(QWidget *parent = nullptr);

    void setDate(const QDateTime &date) { m_date = date; }
    // The label takes this text once, when the view loads. A later call changes what save() hands
    // over but not what is shown.
    void setMealTime(const QString &text) { m_mealTime = text; }
    // Replaces the list and the border together, as setKept() does, so the later of the two calls
    // decides the dishes. It leaves m_keptId as it was.
    void setMealsArray(const QList<LQFoodInfoModel> &dishes);
    // An edit kept on the phone that did not go, opened again: the dishes
    // already on the server, then the new ones, as she left them; what she
    // saves takes the kept one's place.
    void setKept(const QString &keptId, const QList<LQFoodInfoModelPtr> &dishes, int firstListCount);
    void setMenuId(const QJsonValue &menuId) { m_menuId = menuId; }
    void setClOrScMealId(const QJsonValue &id) { m_clOrScMealId = id; }
    void setDelegate(FoodEditViewControllerDelegate *delegate)
    {
        m_delegate = delegate;
        // The QPointer follows the delegate's lifetime. For a delegate that is not a QObject the
        // cast gives null, and save() then does not call it.
        m_delegateObject = dynamic_cast<QObject *>(delegate);
    }

    [[nodiscard]] const QList<LQFoodInfoModelPtr> &mealsArray() const { return m_mealsArray; }
    [[nodiscard]] int firstListCount() const { return m_firstListCount; }
    [[nodiscard]] platform::TableView *tableView() const { return m_tableView; }
    [[nodiscard]] QWidget *footerView() const { return m_footer; }
    [[nodiscard]] QPushButton *addButton() const { return m_addButton; }
    [[nodiscard]] QLabel *mealTimeLabel() const { return m_mealTimeLabel; }
    [[nodiscard]] platform::BarButtonItem *saveItem() const { return m_saveItem; }

    void addFoodRow();
    void save();

    void foodREditCell(LQFoodEditCell *cell, const LQFoodInfoModelPtr &foodinfoModel) override;

    int numberOfRowsInSection(platform::TableView *tableView, int section) override;
    platform::TableViewCell *cellForRowAtIndexPath(platform::TableView *tableView,
                                                   const platform::IndexPath &indexPath) override;
    qreal heightForRowAtIndexPath(platform::TableView *, const platform::IndexPath &) override
    {
        return FoodRowCell::kRowHeight;
    }

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateFooter();
    void setFooterShown(bool shown);
    void removeRow(const LQFoodInfoModelPtr &model);

    QDateTime m_date;
    QString m_mealTime;
    // New rows are LQFoodEditModel objects held through base pointers; a row's kind is told by its
    // position, not its type.
    QList<LQFoodInfoModelPtr> m_mealsArray;
    QJsonValue m_menuId;
    // Kept as the JSON value it was given and turned into form text by formValueOfId() only when
    // saving.
    QJsonValue m_clOrScMealId;
    FoodEditViewControllerDelegate *m_delegate = nullptr;
    QPointer<QObject> m_delegateObject;
    QString m_schoolId;
    // Rows 0 up to this number, exclusive, are on the server. With 3 here and five dishes, rows 3
    // and 4 are new: they are deleted without a request and must have a name before saving.
    int m_firstListCount = 0;
    // Empty unless setKept() filled it; save() passes it on so the delegate can tell which kept
    // edit is being replaced.
    QString m_keptId;
    // Set once the server has confirmed a deletion and not reset by this screen.
    bool m_isEditDele = false;

    QWidget *m_header = nullptr;
    QLabel *m_mealTimeLabel = nullptr;
    platform::TableView *m_tableView = nullptr;
    QWidget *m_footer = nullptr;
    QPushButton *m_addButton = nullptr;
    platform::BarButtonItem *m_saveItem = nullptr;
};
