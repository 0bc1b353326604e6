/*
 * Runs the edit screen of one meal, whose dishes sit in m_mealsArray: rows below m_firstListCount
 * are on the server, rows from there on are new. Each cell writes typed names and picked photos
 * straight into the shared model of its row, so saving reads the models and not the cells.
 * Deleting a server row goes to the server at once, while renames, photos and new rows wait for
 * save(), which hands the whole list to the delegate. Every change to the list must keep
 * m_firstListCount, the table rows and the footer in step.
 */
#include "menus/LQFoodEditViewController.h"

#include "menus/MenuSupport.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationItem.h"
#include "service/LQHttpDownload.h"
#include "ui/UIScreenBounds.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {


} // namespace

LQFoodEditCell::LQFoodEditCell()
    : FoodRowCell(kIdentifier)
{
    // editingFinished comes on Return or when the field loses focus, not on each key. That is why
    // addFoodRow() and save() move the focus away before they look at the names.
    connect(foodField(), &QLineEdit::editingFinished, this, [this] {
        const QString text = foodField()->text();
        // Blank text is dropped and the model keeps its former name. A new row holding only spaces
        // therefore still has an empty name and is refused by save().
        if (!m_model || text.trimmed().isEmpty())
            return;
        m_model->dishName = text;
        m_model->markNameChanged();
    });
}

// Binds the row to a dish, which must not be null. A picture picked on this screen wins over the
// stored path, and the placeholder shows when there is neither. Filling the field with setText()
// emits no editingFinished, so binding does not mark the dish as edited.
void LQFoodEditCell::setFoodinfoModel(const LQFoodInfoModelPtr &model)
{
    m_model = model;
    foodField()->setText(model->dishName);
    if (!model->foodImage.isNull())
        foodImgView()->setImage(model->foodImage);
    else if (!model->photoPath.isEmpty())
        MenuSupport::loadDishPhoto(foodImgView(), model->photoPath);
    else
        foodImgView()->setImage(platform::imageNamed(QStringLiteral("photo_add")));
}

void LQFoodEditCell::photoPicked(const QImage &image)
{
    if (!m_model)
        return;
    // The picture is kept in the model as well as the view, so it survives when the cell is reused
    // for another row.
    m_model->foodImage = image;
    m_model->markPhotoChanged();
    foodImgView()->setImage(image);
}

void LQFoodEditCell::deleBtnClick()
{
    if (auto *delegate = m_delegate.get(); delegate && m_model)
        delegate->foodREditCell(this, m_model);
}

LQFoodEditViewController::LQFoodEditViewController(QWidget *parent)
    : CommonViewController(parent)
{
    setHidesBottomBarWhenPushed(true);
}

// Copies each dish into a model of its own, so edits here do not reach the caller's list. All of
// them count as server rows: three dishes give m_firstListCount 3, and the first added row gets
// index 3.
void LQFoodEditViewController::setMealsArray(const QList<LQFoodInfoModel> &dishes)
{
    m_mealsArray.clear();
    for (const auto &dish : dishes)
        m_mealsArray.append(std::make_shared<LQFoodInfoModel>(dish));
    m_firstListCount = int(m_mealsArray.size());
}

void LQFoodEditViewController::setKept(const QString &keptId, const QList<LQFoodInfoModelPtr> &dishes,
                                       int firstListCount)
{
    m_keptId = keptId;
    // Unlike setMealsArray() this shares the models with the caller, and the border between server
    // rows and new ones comes from outside, as the list may already hold both.
    m_mealsArray = dishes;
    m_firstListCount = firstListCount;
}

// Builds header, table and footer in that order, since setFooterShown() needs the footer and the
// table, and the layout needs the header and the table.
void LQFoodEditViewController::viewDidLoad()
{
    CommonViewController::viewDidLoad();
    m_schoolId = MenuSupport::storedSchoolId();
    m_saveItem = MenuSupport::dressDishScreen(this, kTitle, [this] { save(); });

    const int width = UIScreenBounds::width();
    m_header = MenuSupport::makeDishHeader(this, width);
    m_mealTimeLabel = new QLabel(m_mealTime, m_header);
    // Plain text keeps characters such as < in the meal text from being read as markup.
    m_mealTimeLabel->setTextFormat(Qt::PlainText);
    m_mealTimeLabel->setGeometry(10, 0, width - 20, 44);
    m_mealTimeLabel->setFont(UIScreenBounds::systemFont(15));
    m_mealTimeLabel->setStyleSheet(QStringLiteral("color: #999999;"));

    m_tableView = MenuSupport::makeDishTable(this, this, this);
    m_tableView->registerCellFactory(LQFoodEditCell::kIdentifier, [] { return new LQFoodEditCell; });

    m_footer = MenuSupport::makeDishFooter(width, &m_addButton);
    connect(m_addButton, &QPushButton::clicked, this, &LQFoodEditViewController::addFoodRow);
    // A meal that opens with five dishes or more opens without the footer.
    setFooterShown(m_mealsArray.size() < kFullMeal);
    // A resize that arrived before the header existed placed nothing, so the layout is run once by
    // hand.
    resizeEvent(nullptr);
    m_tableView->reloadData();
}

void LQFoodEditViewController::resizeEvent(QResizeEvent *event)
{
    CommonViewController::resizeEvent(event);
    // Resize events can come before viewDidLoad() has built the views.
    if (!m_header)
        return;
    MenuSupport::layoutDishScreen(contentRect(), m_header, m_tableView);
}

// With seven dishes, deleting one leaves 6 and shows the footer, the next leaves 5 and hides it,
// and one more leaves 4 and shows it again.
void LQFoodEditViewController::updateFooter()
{
    // After a row comes or goes the footer hides exactly while five rows
    // remain, so a larger meal that lost a dish can take a new one.
    setFooterShown(m_mealsArray.size() != kFullMeal);
}

void LQFoodEditViewController::setFooterShown(bool shown)
{
    // A hidden footer takes no room.
    m_footer->setFixedHeight(shown ? 75 : 0);
    // The footer is handed to the table after its height is set, so the table receives it with the
    // new size.
    m_tableView->setTableFooterView(m_footer);
    m_footer->setVisible(shown);
}

void LQFoodEditViewController::addFoodRow()
{
    // Taking the focus ends any typing, which puts the name into its model before the check below
    // reads it.
    setFocus();
    // Only a new last row can block another one. With three server dishes and no new row, 3 > 3 is
    // false and the row is added; after that, the fourth dish needs a name first.
    if (m_mealsArray.size() > m_firstListCount && m_mealsArray.last()->dishName.isEmpty()) {
        showMessageWithHUD(QStringLiteral("请完善菜品资料"));
        return;
    }
    // The list holds base pointers, yet a shared_ptr from make_shared destroys the derived model
    // correctly without a virtual destructor.
    m_mealsArray.append(std::make_shared<LQFoodEditModel>());
    // The model goes in first because the row count is read from m_mealsArray; growing from 3 to 4
    // dishes inserts row 3.
    m_tableView->insertRowsAtIndexPaths({platform::IndexPath{0, int(m_mealsArray.size()) - 1}},
                                        platform::TableViewRowAnimation::Automatic);
    updateFooter();
}

void LQFoodEditViewController::removeRow(const LQFoodInfoModelPtr &model)
{
    // Compares pointers, so two dishes with the same name remain distinct.
    const auto row = m_mealsArray.indexOf(model);
    if (row < 0)
        return;
    // Losing a server row moves the border down. With three server rows and one new, removing row
    // 1 gives a count of 2, and the new dish, now at index 2, is still counted as new.
    if (row < m_firstListCount)
        --m_firstListCount;
    m_mealsArray.removeAt(row);
    m_tableView->deleteRowsAtIndexPaths({platform::IndexPath{0, int(row)}}, platform::TableViewRowAnimation::Left);
    updateFooter();
}

void LQFoodEditViewController::foodREditCell(LQFoodEditCell *, const LQFoodInfoModelPtr &foodinfoModel)
{
    // Both the question and the server's reply can outlast the screen, so the callbacks hold a
    // QPointer and test it before each use.
    QPointer<LQFoodEditViewController> self(this);
    (new platform::AlertView(
         QStringLiteral("删除后的食谱无法恢复，请确认是否删除"), {}, QStringLiteral("确定"), {QStringLiteral("取消")},
         [self, foodinfoModel](platform::AlertView *, int index) {
             // Index 0 is the confirming button; any other answer leaves the dish alone.
             if (!self || index != 0)
                 return;
             // The position is looked up when the answer comes, as rows may have moved while the
             // question was open.
             const auto row = self->m_mealsArray.indexOf(foodinfoModel);
             if (row < 0)
                 return;
             // A new row is unknown to the server, so it is removed here without a request.
             if (row >= self->m_firstListCount) {
                 self->removeRow(foodinfoModel);
                 return;
             }
             // The row stays in place until the server reports status 1; after an error or another
             // status the list is unchanged.
             LQHttpDownload::download(
                 QStringLiteral("cycleRecipesRel_delByMenuRelId.action"),
                 {{QStringLiteral("menuRelId"), formValueOfId(foodinfoModel->menuRelId)},
                  {QStringLiteral("schoolId"), self->m_schoolId}},
                 [self, foodinfoModel](const QByteArray &, const QJsonDocument &json,
                                       const std::optional<platform::Error> &error) {
                     if (!self)
                         return;
                     if (error) {
                         self->showMessageWithHUD(error->domain);
                     } else if (LQHttpDownload::statusOf(json) == 1) {
                         self->showMessageWithHUD(QStringLiteral("删除成功"));
                         // Remembers that something was already changed on the server, so save()
                         // can leave without asking for a further edit.
                         self->m_isEditDele = true;
                         self->removeRow(foodinfoModel);
                         platform::NotificationCenter::defaultCenter().post(
                             MenuSupport::kFoodEditDeleNotification);
                     } else {
                         self->showMessageWithHUD(QStringLiteral("删除失败，请重试!"));
                     }
                 });
         }))
        ->show();
}

void LQFoodEditViewController::save()
{
    // Ends typing in the current field so that its name is in the model before the checks.
    setFocus();
    m_schoolId = MenuSupport::storedSchoolId();
    // Every new row is checked before anything is handed over, so a refusal
    // never follows a half-made save.
    for (int i = m_firstListCount; i < m_mealsArray.size(); ++i) {
        if (m_mealsArray.at(i)->dishName.isEmpty()) {
            showMessageWithHUD(QStringLiteral("请完善菜品资料"));
            return;
        }
    }
    // A new row is an edit in itself; server rows count only through their isEdit flag.
    bool edited = m_mealsArray.size() > m_firstListCount;
    for (int i = 0; i < m_firstListCount && i < m_mealsArray.size(); ++i)
        edited = edited || m_mealsArray.at(i)->isEdit;
    if (!edited) {
        // With no edits left to send, an earlier deletion is enough to close the screen, since the
        // server has already carried it out.
        if (!m_isEditDele) {
            showMessageWithHUD(QStringLiteral("请编辑至少一道菜品"));
            return;
        }
        goBack();
        return;
    }
    // The QPointer is null once the delegate is destroyed, so the raw pointer is used only while
    // its object lives.
    if (m_delegate && m_delegateObject)
        m_delegate->editSchoolId(m_schoolId, formValueOfId(m_clOrScMealId), m_date, m_mealTime, m_mealsArray,
                                 m_firstListCount, m_keptId);
    // Stops a second tap from handing over the same meal again while the screen is leaving.
    m_saveItem->setEnabled(false);
    goBack();
}

int LQFoodEditViewController::numberOfRowsInSection(platform::TableView *, int)
{
    return int(m_mealsArray.size());
}

platform::TableViewCell *LQFoodEditViewController::cellForRowAtIndexPath(platform::TableView *tableView,
                                                                         const platform::IndexPath &indexPath)
{
    // The cast relies on the factory registered in viewDidLoad(), which makes only LQFoodEditCell
    // for this identifier.
    auto *cell = static_cast<LQFoodEditCell *>(tableView->dequeueReusableCell(LQFoodEditCell::kIdentifier, indexPath));
    cell->setDelegate(this);
    cell->setScreen(this);
    // A reused cell still carries its former dish, so the model is set on each request.
    cell->setFoodinfoModel(m_mealsArray.at(indexPath.row));
    return cell;
}
