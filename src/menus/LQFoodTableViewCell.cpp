/*
 * Draws one meal of a day menu as a table row: an icon and name, an action button, a description
 * and a small grid of dishes. setFoodModel() copies the meal in, rebuilds the dish items and
 * places everything using the heights the model carries. A tap on a dish goes from its image view
 * through the item's tapped signal to dishTapped(), which hands the delegate the index and the
 * picture views; the action button hands over the whole meal instead. Without a delegate both taps
 * do nothing.
 */
#include "menus/LQFoodTableViewCell.h"

#include "menus/MenuSupport.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "ui/UIScreenBounds.h"

#include <QLabel>
#include <QPushButton>

namespace {

constexpr int kColumns = 3;
// Two full rows of kColumns. Dishes past the sixth get no item, so the tap indexes run from 0 to 5
// at most.
constexpr int kCellVisibleDishes = 6;
constexpr int kSpacing = 6;
constexpr int kSideInset = 5;
constexpr int kTextLeft = 44;
constexpr int kHeadHeight = 45;

} // namespace

LQFoodCollectionViewCell::LQFoodCollectionViewCell(QWidget *parent)
    : QWidget(parent)
{
    const int side = int(LQFoodModel::dishItemSide());
    m_foodImgView = new platform::ImageView(this);
    m_foodImgView->setContentMode(platform::ImageView::ContentMode::ScaleAspectFill);
    m_foodImgView->setGeometry(0, 0, side, side);
    m_foodImgView->setUserInteractionEnabled(true);
    connect(m_foodImgView, &platform::ImageView::tapped, this, &LQFoodCollectionViewCell::tapped);
    m_foodNLabel = new QLabel(this);
    m_foodNLabel->setTextFormat(Qt::PlainText);
    m_foodNLabel->setAlignment(Qt::AlignCenter);
    m_foodNLabel->setFont(UIScreenBounds::systemFont(UIScreenBounds::width() > 320 ? 11 : 10));
    m_foodNLabel->setStyleSheet(QStringLiteral("color: #333333;"));
    // The name strip is 21 high, right below the square picture. setFoodModel() repeats this 21 in
    // its row step, so the two must change together or the rows overlap.
    m_foodNLabel->setGeometry(0, side, side, 21);
    resize(side, side + 21);
}

void LQFoodCollectionViewCell::setFoodinfoModel(const LQFoodInfoModel &model)
{
    m_model = model;
    m_foodNLabel->setText(model.dishName);
    MenuSupport::loadDishPhoto(m_foodImgView, model.photoPath);
}

LQFoodTableViewCell::LQFoodTableViewCell()
    : platform::TableViewCell(Style::Default, kIdentifier)
{
    setSelectionStyle(SelectionStyle::None);
    setSeparatorVisible(false);
    auto *content = contentView();
    content->setStyleSheet(QStringLiteral("background: white;"));
    m_foodStyleImgView = new platform::ImageView(content);
    m_foodStyleLabel = new QLabel(content);
    m_foodStyleLabel->setTextFormat(Qt::PlainText);
    m_foodStyleLabel->setFont(UIScreenBounds::systemFont(16));
    m_foodStyleLabel->setStyleSheet(QStringLiteral("color: #333333;"));
    m_descLabel = new QLabel(content);
    m_descLabel->setTextFormat(Qt::PlainText);
    m_descLabel->setWordWrap(true);
    m_descLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_descLabel->setFont(UIScreenBounds::systemFont(15));
    m_descLabel->setStyleSheet(QStringLiteral("color: #666666;"));
    m_chooseBtn = new QPushButton(QStringLiteral("···"), content);
    m_chooseBtn->setFlat(true);
    m_chooseBtn->setCursor(Qt::PointingHandCursor);
    m_chooseBtn->setStyleSheet(QStringLiteral("QPushButton{color:#4d802b;font-size:20px;font-weight:bold;border:none;}"));
    connect(m_chooseBtn, &QPushButton::clicked, this, [this] {
        if (auto *delegate = m_delegate.get())
            delegate->foodTableViewCell(this, m_foodModel);
    });
    m_collectionView = new QWidget(content);
    m_collectionView->setStyleSheet(QStringLiteral("background: white;"));
}

// Compares the whole name; a name that is none of the three main meals, an empty one included,
// gets the snacks icon.
QString LQFoodTableViewCell::iconName(const QString &mealName)
{
    if (mealName == QStringLiteral("早餐"))
        return QStringLiteral("food_breakfast");
    if (mealName == QStringLiteral("午餐"))
        return QStringLiteral("food_lunch");
    if (mealName == QStringLiteral("晚餐"))
        return QStringLiteral("food_dinner");
    return QStringLiteral("food_snacks");
}

void LQFoodTableViewCell::setFoodModel(const LQFoodModel &model, bool showsAction)
{
    m_foodModel = model;
    m_foodStyleLabel->setText(model.mealName);
    m_foodStyleImgView->setImage(platform::imageNamed(iconName(model.mealName)));
    m_descLabel->setText(model.content);
    m_chooseBtn->setVisible(showsAction);
    // The row is reused for other meals, so the former items go first; their pointers, and the
    // image views inside them, are dead from here on.
    qDeleteAll(m_items);
    m_items.clear();
    const int side = int(LQFoodModel::dishItemSide());
    for (int i = 0; i < model.mealInfos.size() && i < kCellVisibleDishes; ++i) {
        auto *item = new LQFoodCollectionViewCell(m_collectionView);
        item->setFoodinfoModel(model.mealInfos.at(i));
        // Column is i % 3 and row is i / 3. Dish 4 lands in column 1, row 1: x = 5 + (side + 6), y
        // = 6 + (side + 21 + 6).
        item->move(kSideInset + (i % kColumns) * (side + kSpacing), kSpacing + (i / kColumns) * (side + 21 + kSpacing));
        // A child added to a parent that is already on screen stays hidden until it is shown.
        item->show();
        connect(item, &LQFoodCollectionViewCell::tapped, this, [this, i] { dishTapped(i); });
        m_items.append(item);
    }
    m_collectionView->setVisible(!model.mealInfos.isEmpty());
    // Must come after m_foodModel is stored, since the layout reads the description and grid
    // heights from it.
    layoutSubviews();
}

void LQFoodTableViewCell::layoutSubviews()
{
    platform::TableViewCell::layoutSubviews();
    const int width = contentView()->width();
    m_foodStyleImgView->setGeometry(12, 10, 24, 24);
    // The name ends 60 short of the right edge and the button starts 54 short of it. At a width of
    // 375 the name covers 44 to 315 and the button 321 to 369.
    m_foodStyleLabel->setGeometry(kTextLeft, 8, width - kTextLeft - 60, 28);
    m_chooseBtn->setGeometry(width - 54, 4, 48, 36);
    const int descHeight = int(m_foodModel.contentHeight);
    m_descLabel->setGeometry(kTextLeft, kHeadHeight, UIScreenBounds::width() - 98, descHeight);
    // Shifted left by kSideInset so that the first dish, itself inset by 5, starts at 44 like the
    // text. A description 40 high puts the grid at 45 + 40 + 6 = 91.
    m_collectionView->setGeometry(kTextLeft - kSideInset, kHeadHeight + descHeight + 6,
                                  UIScreenBounds::width() - 88, int(m_foodModel.mealInfosContentHeight));
}

void LQFoodTableViewCell::dishTapped(int index)
{
    // Collected in the order of m_items, so `index` picks the tapped picture out of the list as
    // well as the dish out of the model.
    QList<platform::ImageView *> views;
    for (auto *item : m_items)
        views.append(item->foodImgView());
    if (auto *delegate = m_delegate.get())
        delegate->foodTableViewCell(this, index, views);
}
