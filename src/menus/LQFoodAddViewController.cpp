/*
 * Lets a teacher put together a meal from a weekday, a meal kind and a list of dishes, and hands
 * the result to a delegate. Each dish is a shared model held by both the list and the cell showing
 * it, so a picked photo or a search result changes the same object that save() reads later. Saving
 * runs through save(), checkOverwrite() and handOver(), with a server query in between to see
 * whether a meal would be replaced. The starting day, the meal kinds and any kept meal are read
 * while the views are built, so they must be set before the view loads.
 */
#include "menus/LQFoodAddViewController.h"

#include "menus/MenuSupport.h"
#include "platform/ui/PickerWheel.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "service/LQHttpDownload.h"
#include "ui/UIScreenBounds.h"
#include "util/DateClock.h"
#include "util/NSDateCategory.h"

#include <QEvent>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace {

// Height of the whole picker panel: 36 for the strip with the done button, which leaves 180 for
// the wheels.
constexpr int kPickerHeight = 216;

} // namespace

LQFoodAddCell::LQFoodAddCell()
    : FoodRowCell(kIdentifier)
{
    // A read-only line edit still gets mouse presses, so the event filter is what turns a press
    // into opening the search.
    foodField()->setReadOnly(true);
    foodField()->installEventFilter(this);
}

// The catalogue photo wins when the row is not marked as an own picture and has a path; next comes
// the row's own picture, and last the add-photo placeholder. As cells are reused, one of the three
// must be set on every call, or the previous row's photo would stay.
void LQFoodAddCell::setFoodAddModel(const LQFoodAddModelPtr &model)
{
    m_model = model;
    foodField()->setText(model->foodName);
    // A row keeps the kind of photo it was given: its own picture, or the
    // catalogue photo of the name chosen.
    if (!model->isImage && !model->photoPath.isEmpty())
        MenuSupport::loadDishPhoto(foodImgView(), model->photoPath);
    else if (!model->foodImage.isNull())
        foodImgView()->setImage(model->foodImage);
    else
        foodImgView()->setImage(platform::imageNamed(QStringLiteral("photo_add")));
}

bool LQFoodAddCell::eventFilter(QObject *watched, QEvent *event)
{
    // The name is never typed here: the dish search opens instead.
    if (watched == foodField() && event->type() == QEvent::MouseButtonPress) {
        if (auto *delegate = m_delegate.get(); delegate && m_model)
            delegate->foodAddCell(this, m_model);
        // The press is swallowed even when there is no delegate or model, so the field never
        // handles it itself.
        return true;
    }
    return FoodRowCell::eventFilter(watched, event);
}

void LQFoodAddCell::photoPicked(const QImage &image)
{
    if (!m_model)
        return;
    // These three fields change together: with isImage set and the path empty, both
    // setFoodAddModel() and save() pick the own picture over an earlier catalogue photo.
    m_model->foodImage = image;
    m_model->isImage = true;
    m_model->photoPath.clear();
    foodImgView()->setImage(image);
}

void LQFoodAddCell::deleBtnClick()
{
    // The cell does not remove itself; the one-argument overload asks the controller to drop the
    // row from its list and table.
    if (auto *delegate = m_delegate.get())
        delegate->foodAddCell(this);
}

LQFoodAddViewController::LQFoodAddViewController(QWidget *parent)
    : CommonViewController(parent)
{
    setHidesBottomBarWhenPushed(true);
}

void LQFoodAddViewController::viewDidLoad()
{
    CommonViewController::viewDidLoad();
    m_schoolId = MenuSupport::storedSchoolId();
    // Monday is index 0, and the index doubles as the row in the weekday wheel, so the order must
    // not change.
    m_weekArray = {QStringLiteral("周一"), QStringLiteral("周二"), QStringLiteral("周三"), QStringLiteral("周四"),
                   QStringLiteral("周五"), QStringLiteral("周六"), QStringLiteral("周日")};
    buildViews();
}

void LQFoodAddViewController::viewWillAppear(bool animated)
{
    CommonViewController::viewWillAppear(animated);
    // Ends the link to the row being searched for. foodSearchViewController() ignores a result
    // that comes after this, so a search must report its dish before this screen appears again.
    m_addModel.reset();
}

void LQFoodAddViewController::buildViews()
{
    m_saveItem = MenuSupport::dressDishScreen(this, kTitle, [this] { save(); });

    const int width = UIScreenBounds::width();
    m_header = MenuSupport::makeDishHeader(this, width);
    auto *label = new QLabel(QStringLiteral("请选择时间"), m_header);
    label->setGeometry(10, 0, 100, 44);
    label->setFont(UIScreenBounds::systemFont(15));
    label->setStyleSheet(QStringLiteral("color: #555555;"));
    m_timeField = new QLineEdit(m_header);
    m_timeField->setGeometry(110, 0, width - 140, 44);
    m_timeField->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_timeField->setFont(UIScreenBounds::systemFont(15));
    m_timeField->setReadOnly(true);
    m_timeField->setStyleSheet(QStringLiteral("QLineEdit{border:none;color:#555555;background:white;}"));
    m_timeField->installEventFilter(this);
    auto *arrow = new platform::ImageView(platform::imageNamed(QStringLiteral("food_downward-pull")), m_header);
    arrow->setGeometry(width - 30, 12, 20, 20);

    m_tableView = MenuSupport::makeDishTable(this, this, this);
    m_tableView->registerCellFactory(LQFoodAddCell::kIdentifier, [] { return new LQFoodAddCell; });

    // makeDishFooter() fills in m_addButton through the pointer, so it has to run before the
    // connect below.
    m_footer = MenuSupport::makeDishFooter(width, &m_addButton);
    connect(m_addButton, &QPushButton::clicked, this, &LQFoodAddViewController::addFoodRow);
    m_tableView->setTableFooterView(m_footer);

    // The weekday and meal-kind wheels, shown under the screen like a keyboard.
    m_picker = new QWidget(this);
    m_picker->setAttribute(Qt::WA_StyledBackground);
    m_picker->setStyleSheet(QStringLiteral("background: #f7f7f7;"));
    auto *done = new QPushButton(QStringLiteral("完成"), m_picker);
    done->setGeometry(width - 70, 0, 60, 36);
    done->setStyleSheet(QStringLiteral("QPushButton{color:#4d802b;font-size:16px;border:none;}"));
    connect(done, &QPushButton::clicked, this, [this] { m_picker->hide(); });
    m_weekColumn = new platform::PickerWheel(m_picker);
    m_styleColumn = new platform::PickerWheel(m_picker);
    // The wheels are filled before their signals are connected, so filling them cannot change the
    // chosen day or meal kind.
    m_weekColumn->addItems(m_weekArray);
    for (const auto &style : m_foodStyleArray)
        m_styleColumn->addItem(style.mealName);
    // The second wheel takes what integer division leaves over: a width of 375 gives 187 and 188,
    // with no gap at the edge.
    m_weekColumn->setGeometry(0, 36, width / 2, kPickerHeight - 36);
    m_styleColumn->setGeometry(width / 2, 36, width - width / 2, kPickerHeight - 36);
    connect(m_weekColumn, &QListWidget::currentRowChanged, this, [this](int row) {
        // The list reports row -1 when it has no current item, which is not a choice.
        if (row >= 0)
            chooseWeekday(row);
    });
    connect(m_styleColumn, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0)
            chooseStyle(row);
    });
    m_picker->hide();

    m_selectDate = m_weekDay;
    m_weekStr = NSDateCategory::weekdayThreeFormater(m_weekDay);
    if (!m_foodStyleArray.isEmpty()) {
        m_styleStr = m_foodStyleArray.first().mealName;
        m_clOrScMealId = formValueOfId(m_foodStyleArray.first().clOrScMealId);
    }
    // A kept meal brings its own kind name and id, which replace the defaults just set. The wheel
    // index follows only if that name is among the current kinds; otherwise the name and id still
    // stand and the index is left alone.
    if (!m_keptId.isEmpty()) {
        m_styleStr = m_keptMealName;
        m_clOrScMealId = m_keptMealId;
        for (int i = 0; i < m_foodStyleArray.size(); ++i) {
            if (m_foodStyleArray.at(i).mealName == m_keptMealName)
                m_selStyleIndex = i;
        }
        // The kept dishes may already fill the list, in which case the add button must be hidden
        // from the start.
        updateFooter();
    }
    updateTimeText();
    // Resizes that came before the header existed were skipped, so the layout is done once by
    // hand. The null event is also passed to the base handler, so nothing on that path may read
    // it.
    resizeEvent(nullptr);
    m_tableView->reloadData();
}

void LQFoodAddViewController::resizeEvent(QResizeEvent *event)
{
    CommonViewController::resizeEvent(event);
    // A resize can arrive before buildViews() has run; a null header stands for that.
    if (!m_header)
        return;
    MenuSupport::layoutDishScreen(contentRect(), m_header, m_tableView);
    // Placed against the bottom of the whole widget and over the table: at a height of 600 the
    // panel starts at 384.
    m_picker->setGeometry(0, height() - kPickerHeight, width(), kPickerHeight);
}

bool LQFoodAddViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_timeField && event->type() == QEvent::MouseButtonPress) {
        beginTimeEditing();
        return true;
    }
    return CommonViewController::eventFilter(watched, event);
}

void LQFoodAddViewController::updateTimeText()
{
    // Passing both texts to one arg() call fills them in a single pass, so a percent sign in a
    // meal name is not taken for a placeholder. The spaces remain even when both are empty, which
    // is why the checks elsewhere trim the text.
    m_timeField->setText(QStringLiteral("%1    %2 ").arg(m_weekStr, m_styleStr));
}

void LQFoodAddViewController::chooseWeekday(int row)
{
    if (row < 0 || row >= m_weekArray.size())
        return;
    m_selTimeIndex = row;
    m_weekStr = m_weekArray.at(row);
    updateTimeText();
}

void LQFoodAddViewController::chooseStyle(int row)
{
    if (row < 0 || row >= m_foodStyleArray.size())
        return;
    // Index, name and id must move together: the name is compared with the server's meals in
    // checkOverwrite(), while the id is what the delegate receives.
    m_selStyleIndex = row;
    m_styleStr = m_foodStyleArray.at(row).mealName;
    m_clOrScMealId = formValueOfId(m_foodStyleArray.at(row).clOrScMealId);
    updateTimeText();
}

void LQFoodAddViewController::beginTimeEditing()
{
    // Moving the wheels to the current values would otherwise fire currentRowChanged and count as
    // a new choice. The blockers last until the function returns.
    const QSignalBlocker weekBlock(m_weekColumn);
    const QSignalBlocker styleBlock(m_styleColumn);
    if (m_selTimeIndex != 0) {
        chooseWeekday(m_selTimeIndex);
        chooseStyle(m_selStyleIndex);
        m_weekColumn->setCurrentRow(m_selTimeIndex);
        m_styleColumn->setCurrentRow(m_selStyleIndex);
    } else {
        m_weekColumn->setCurrentRow(MenuSupport::weekdayIndex(m_weekStr) - 1);
        m_styleColumn->setCurrentRow(0);
    }
    m_picker->show();
    m_picker->raise();
}

void LQFoodAddViewController::updateFooter()
{
    // The footer is hidden exactly while the list is full; a hidden footer takes no room.
    const bool shown = m_addFoodList.size() < kMaxRows;
    // The height is changed first and the footer then set again, so that the table lays it out at
    // its new size.
    m_footer->setFixedHeight(shown ? 75 : 0);
    m_tableView->setTableFooterView(m_footer);
    m_footer->setVisible(shown);
}

void LQFoodAddViewController::addFoodRow()
{
    m_picker->hide();
    if (m_timeField->text().trimmed().isEmpty()) {
        showMessageWithHUD(QStringLiteral("请选择食谱时间"));
        return;
    }
    // Looks at the last row alone, which stops blank rows from piling up; save() tests every row
    // again.
    if (!m_addFoodList.isEmpty() && m_addFoodList.last()->foodName.isEmpty()) {
        showMessageWithHUD(QStringLiteral("请完善菜品资料"));
        return;
    }
    if (m_addFoodList.size() >= kMaxRows)
        return;
    // The model goes into the list before the table is told, because the table takes its row count
    // from the list. For a third dish the new index is 3 - 1 = 2.
    m_addFoodList.append(std::make_shared<LQFoodAddModel>());
    m_tableView->insertRowsAtIndexPaths({platform::IndexPath{0, int(m_addFoodList.size()) - 1}},
                                        platform::TableViewRowAnimation::Automatic);
    updateFooter();
}

void LQFoodAddViewController::foodAddCell(LQFoodAddCell *cell)
{
    const auto model = cell->foodAddModel();
    // Shared pointers compare by identity, so two rows with the same dish name stay distinct. A
    // row that has already gone, as after a second press on delete, gives -1 and is ignored.
    const auto row = m_addFoodList.indexOf(model);
    if (row < 0)
        return;
    m_addFoodList.removeAt(row);
    m_tableView->deleteRowsAtIndexPaths({platform::IndexPath{0, int(row)}}, platform::TableViewRowAnimation::Left);
    updateFooter();
}

void LQFoodAddViewController::foodAddCell(LQFoodAddCell *cell, const LQFoodAddModelPtr &srarchAddModel)
{
    m_picker->hide();
    m_saveItem->setEnabled(true);
    m_addCell = cell;
    // The row is remembered by its model and not by its index, so the result finds the right dish
    // even if rows have moved.
    m_addModel = srarchAddModel;
    auto *search = new LQFoodSearchViewController;
    search->setDelegate(this, this);
    search->setFoodImage(srarchAddModel->foodImage);
    search->setDishString(srarchAddModel->foodName);
    if (auto *navigation = navigationController())
        navigation->pushViewController(search, true);
}

void LQFoodAddViewController::foodSearchViewController(LQFoodSearchViewController *, const QString &foodName,
                                                       const QString &photoPath, const QImage &foodImage)
{
    if (!m_addModel)
        return;
    m_addModel->foodName = foodName;
    if (!photoPath.isEmpty()) {
        m_addModel->photoPath = photoPath;
        // An own picture may remain in foodImage, but with isImage false and a path present both
        // the cell and save() use the catalogue photo.
        m_addModel->isImage = false;
    } else {
        // A name without a catalogue photo never keeps another dish's photo.
        m_addModel->isImage = true;
        m_addModel->photoPath.clear();
        // Without a new image the row keeps the picture it had, so changing only the name does not
        // lose the teacher's photo.
        if (!foodImage.isNull())
            m_addModel->foodImage = foodImage;
    }
    const auto row = m_addFoodList.indexOf(m_addModel);
    // Skipped when the row was removed meanwhile; the model is still alive through m_addModel but
    // is no longer in the list.
    if (row >= 0)
        m_tableView->reloadRowsAtIndexPaths({platform::IndexPath{0, int(row)}});
}

int LQFoodAddViewController::numberOfRowsInSection(platform::TableView *, int)
{
    return int(m_addFoodList.size());
}

platform::TableViewCell *LQFoodAddViewController::cellForRowAtIndexPath(platform::TableView *tableView,
                                                                        const platform::IndexPath &indexPath)
{
    // The cast holds because the factory registered under this identifier creates LQFoodAddCell
    // objects; the two must be changed together.
    auto *cell = static_cast<LQFoodAddCell *>(tableView->dequeueReusableCell(LQFoodAddCell::kIdentifier, indexPath));
    cell->setDelegate(this);
    cell->setScreen(this);
    cell->setFoodAddModel(m_addFoodList.at(indexPath.row));
    return cell;
}

void LQFoodAddViewController::save()
{
    m_picker->hide();
    setFocus();
    // The date comes from the chosen weekday name and the current time, and replaces the starting
    // day set in buildViews().
    m_selectDate = MenuSupport::dateWithWeekday(m_weekStr, DateClock::now());
    if (m_addFoodList.isEmpty()) {
        showMessageWithHUD(QStringLiteral("请添加食谱"));
        return;
    }
    // An earlier save may have filled these and then stopped at a blank row, an error or a
    // cancelled overwrite; without clearing, its dishes would be handed over twice.
    m_foodNameArray.clear();
    m_foodImgArray.clear();
    m_photoNameArray.clear();
    m_photoPathArray.clear();
    for (const auto &row : m_addFoodList) {
        if (row->foodName.isEmpty()) {
            showMessageWithHUD(QStringLiteral("请完善菜品资料"));
            return;
        }
        // Splits the rows into two pairs of parallel lists. With A having an own picture, B a
        // catalogue path and C just a name, the names are A and C with two images, and B goes to
        // the photo lists. C gets the placeholder image so that names and images keep the same
        // length.
        if (row->isImage || row->photoPath.isEmpty()) {
            m_foodNameArray.append(row->foodName);
            m_foodImgArray.append(row->foodImage.isNull() ? platform::imageNamed(QStringLiteral("food_loading_bg"))
                                                          : row->foodImage);
        } else {
            m_photoNameArray.append(row->foodName);
            m_photoPathArray.append(row->photoPath);
        }
    }
    if (m_timeField->text().trimmed().isEmpty()) {
        showMessageWithHUD(QStringLiteral("请选择食谱时间"));
        return;
    }
    // Stays off while the query runs, so a second press cannot start another save. An error or a
    // cancelled overwrite turns it on again; otherwise the screen closes.
    m_saveItem->setEnabled(false);
    checkOverwrite();
}

void LQFoodAddViewController::checkOverwrite()
{
    QVariantMap form{{QStringLiteral("date"), m_selectDate.toString(MenuSupport::kDateFormat)}};
    if (!m_schoolId.isEmpty())
        form.insert(QStringLiteral("schoolId"), m_schoolId);
    if (!m_selsectClass.isEmpty())
        form.insert(QStringLiteral("classId"), m_selsectClass);
    // The reply and the alert's answer can both come after this screen is gone, so each callback
    // checks the guarded pointer before touching it.
    QPointer<LQFoodAddViewController> self(this);
    LQHttpDownload::download(
        QStringLiteral("cycleRecipesRel_findByClOrScIdAndDate.action"), form,
        [self](const QByteArray &, const QJsonDocument &json, const std::optional<platform::Error> &error) {
            if (!self)
                return;
            if (error) {
                // Not left stuck: say why and let the teacher try again.
                self->showMessageWithHUD(error->domain);
                self->m_saveItem->setEnabled(true);
                return;
            }
            // Any status other than 1 is treated as no meal to replace, and the null value tells
            // the delegate so.
            if (LQHttpDownload::statusOf(json) != 1) {
                self->handOver(QJsonValue());
                return;
            }
            std::optional<LQFoodModel> same;
            for (const auto &value : json.object().value(QStringLiteral("cycleRecipes")).toArray()) {
                // Meals are matched by kind name and not by id. Unnamed meals are skipped, so an
                // empty chosen name matches nothing, and if several match the last one counts.
                const auto meal = LQFoodModel::foodsWithDict(value.toObject());
                if (!meal.mealName.isEmpty() && meal.mealName == self->m_styleStr)
                    same = meal;
            }
            // A meal of that kind without dishes loses nothing: the new dishes join it.
            if (!same || same->mealInfos.isEmpty()) {
                self->handOver(QJsonValue());
                return;
            }
            // Copied out because the local meal is gone by the time the user answers the alert.
            const QJsonValue menuId = same->menuId;
            (new platform::AlertView(kOverwriteTitle, {}, QStringLiteral("确定"), {QStringLiteral("取消")},
                                     [self, menuId](platform::AlertView *, int index) {
                                         if (!self)
                                             return;
                                         // Index 0 is the confirm button. Any other answer leaves
                                         // the screen open with its dishes, ready to save again.
                                         if (index == 0)
                                             self->handOver(menuId);
                                         else
                                             self->m_saveItem->setEnabled(true);
                                     }))
                ->show();
        });
}

void LQFoodAddViewController::handOver(const QJsonValue &replacedMenuId)
{
    // The delegate is called before the screen closes, and gets the lists by reference to this
    // object's members, so it must copy what it needs later. m_keptId is empty for a new meal.
    if (m_delegate && m_delegateObject)
        m_delegate->sendSchoolId(m_schoolId, m_clOrScMealId, m_selectDate, m_foodImgArray, m_foodNameArray,
                                 m_photoPathArray, m_photoNameArray, replacedMenuId, m_keptId);
    goBack();
}
