/*
 * Declares the table row for one meal, the item for one dish inside it, and the delegate that
 * hears about taps. The row keeps its own copy of the meal and creates one item for each dish it
 * displays; an item only reports that it was tapped, and the row turns that into an index for the
 * delegate.
 */
#pragma once

#include "menus/LQFoodModel.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/WeakDelegate.h"

#include <QList>
#include <QPointer>

class QLabel;
class QPushButton;
class LQFoodTableViewCell;
namespace platform {
class ImageView;
}

class FoodTableViewCellDelegate
{
public:
    virtual ~FoodTableViewCellDelegate() = default;
    // Called for the action button. `foodModel` refers to the cell's own copy, so it changes if
    // the cell is given another meal during the call.
    virtual void foodTableViewCell(LQFoodTableViewCell *cell, const LQFoodModel &foodModel) = 0;
    // Called for a tapped dish. The index counts from 0 and fits both the meal's mealInfos and the
    // list of views; the views belong to the cell's items and die at its next setFoodModel().
    virtual void foodTableViewCell(LQFoodTableViewCell *cell, int imageViewTapedWithIndex,
                                   const QList<platform::ImageView *> &imageViewArray) = 0;
};

// One dish of a meal row: its picture over its name.
class LQFoodCollectionViewCell final : public QWidget
{
    Q_OBJECT

public:
    explicit LQFoodCollectionViewCell(QWidget *parent = nullptr);

    void setFoodinfoModel(const LQFoodInfoModel &model);
    [[nodiscard]] const LQFoodInfoModel &foodinfoModel() const { return m_model; }
    [[nodiscard]] platform::ImageView *foodImgView() const { return m_foodImgView; }
    [[nodiscard]] QLabel *foodNLabel() const { return m_foodNLabel; }

signals:
    void tapped();

private:
    LQFoodInfoModel m_model;
    platform::ImageView *m_foodImgView = nullptr;
    QLabel *m_foodNLabel = nullptr;
};

// A meal of the day menu: kind icon and name, the action button, the
// description and a grid of at most two rows of three dishes.
class LQFoodTableViewCell final : public platform::TableViewCell
{
    Q_OBJECT

public:
    static inline const QString kIdentifier = QStringLiteral("foodCell");

    LQFoodTableViewCell();

    // Replaces the whole content, so the cell can be refilled at will; `showsAction` decides
    // whether the action button is visible for this meal.
    void setFoodModel(const LQFoodModel &model, bool showsAction);
    [[nodiscard]] const LQFoodModel &foodModel() const { return m_foodModel; }
    void setDelegate(FoodTableViewCellDelegate *delegate) { m_delegate.set(delegate); }

    [[nodiscard]] platform::ImageView *foodStyleImgView() const { return m_foodStyleImgView; }
    [[nodiscard]] QLabel *foodStyleLabel() const { return m_foodStyleLabel; }
    [[nodiscard]] QLabel *descLabel() const { return m_descLabel; }
    [[nodiscard]] QPushButton *chooseBtn() const { return m_chooseBtn; }
    [[nodiscard]] QWidget *collectionView() const { return m_collectionView; }
    [[nodiscard]] QList<LQFoodCollectionViewCell *> dishItems() const { return m_items; }

    // The icon of a meal kind's name.
    [[nodiscard]] static QString iconName(const QString &mealName);

protected:
    void layoutSubviews() override;

private:
    void dishTapped(int index);

    // Kept after filling because layoutSubviews() takes its heights from here and the action
    // button sends it on.
    LQFoodModel m_foodModel;
    platform::WeakDelegate<FoodTableViewCellDelegate> m_delegate;
    platform::ImageView *m_foodStyleImgView = nullptr;
    QLabel *m_foodStyleLabel = nullptr;
    QLabel *m_descLabel = nullptr;
    QPushButton *m_chooseBtn = nullptr;
    QWidget *m_collectionView = nullptr;
    // Children of m_collectionView, in the order of mealInfos. Deleted and rebuilt by
    // setFoodModel().
    QList<LQFoodCollectionViewCell *> m_items;
};
