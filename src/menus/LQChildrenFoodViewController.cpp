#include "menus/LQChildrenFoodViewController.h"
#include "ui/ClassChooserTitle.h"

#include "menus/LQFoodAddViewController.h"
#include "menus/LQFoodEditViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ProgressHUD.h"
#include "service/LQHttpDownload.h"
#include "service/THCImageUploadManager.h"
#include "ui/HSActionSheet.h"
#include "ui/StatusBarBanner.h"
#include "ui/THCPhotoBrowser.h"
#include "ui/UIScreenBounds.h"
#include "util/DateClock.h"
#include "util/NSDateCategory.h"
#include "ui/ScreenShowing.h"

#include <QJsonArray>
#include <QLabel>

namespace {

const QString kPageName = QStringLiteral("宝宝食谱");
const QColor kGrey(244, 244, 244);
constexpr int kVisibleDishes = 6;

void post(QObject *owner, const QString &action, const QVariantMap &form,
          std::function<void(const QJsonDocument &, const std::optional<platform::Error> &)> done)
{
    QPointer<QObject> self(owner);
    LQHttpDownload::download(action, form, [self, done](const QByteArray &, const QJsonDocument &json,
                                                         const std::optional<platform::Error> &error) {
        if (self)
            done(json, error);
    });
}

Outbox::Kind mealKind();

} // namespace

LQChildrenFoodViewController::LQChildrenFoodViewController(QWidget *parent)
    : CommonViewController(parent)
{
    setHidesBottomBarWhenPushed(true);
    ScreenShowing::logPageView(this, kPageName, ScreenShowing::From::WillAppear);
}

LQChildrenFoodViewController::~LQChildrenFoodViewController()
{
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

void LQChildrenFoodViewController::viewDidLoad()
{
    CommonViewController::viewDidLoad();
    m_today = DateClock::now();
    m_schoolId = MenuSupport::storedSchoolId();
    m_recipeType = MenuSupport::recipeScope();
    m_classes = ClassModel::restoreClassModelArray().value_or(QList<ClassModel>());
    setShowLeft(true);
    if (m_classes.isEmpty()) {
        setTitleMessage(kTitle);
        showMessageWithHUD(kNoClass);
        return;
    }
    m_selectClassId = m_classes.first().classId;
    buildViews();
    // Without a stored school there are no meal kinds to ask for.
    if (m_recipeType == MenuSupport::Scope::School && !m_schoolId.isEmpty())
        loadHttpFoodStyleData();
    loadHttpDataWithDate(m_today, m_selectClassId);
    platform::NotificationCenter::defaultCenter().addObserver(
        this, MenuSupport::kFoodEditDeleNotification,
        [this](const platform::Notification &) { loadHttpDataWithDate(m_today, m_selectClassId); });
    Outbox::offerUnsent(mealKind(), this, whenMealSent());
}

void LQChildrenFoodViewController::buildViews()
{
    setStyleSheet(QString());
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kGrey);
    setPalette(palette);
    if (m_recipeType == MenuSupport::Scope::Class) {
        const QStringList names = platform::UserDefaults::standard().stringList(ClassModel::kClassNameArrayKey);
        m_chooser = new ClassChooserTitle(names, kTitle, [this](int index) {
            m_selectedIndex = index;
            if (index < m_classes.size())
                m_selectClassId = m_classes.at(index).classId;
            loadHttpDataWithDate(m_today, m_selectClassId);
        });
        navigationItem()->setTitleView(m_chooser);
    } else {
        setTitleMessage(kTitle);
    }
    auto *add = new platform::BarButtonItem(QStringLiteral("添加"), [this] { addItemTapped(); });
    add->setTitleColor(Qt::white);
    navigationItem()->setRightBarButtonItem(add);

    m_dayView = new QWidget(this);
    m_dayView->setAutoFillBackground(true);
    m_dayView->setStyleSheet(QStringLiteral("background: white;"));
    m_todayLabel = new QLabel(m_dayView);
    m_todayLabel->setAlignment(Qt::AlignCenter);
    m_todayLabel->setFont(UIScreenBounds::systemFont(16));
    m_todayLabel->setStyleSheet(QStringLiteral("color: #555555;"));
    m_todayLabel->setText(NSDateCategory::weekdayTwoFormater(m_today));
    auto *left = new platform::ImageView(platform::imageNamed(QStringLiteral("food-arrow-left")), m_dayView);
    auto *right = new platform::ImageView(platform::imageNamed(QStringLiteral("food-arrow-right")), m_dayView);
    for (auto *arrow : {left, right}) {
        arrow->setContentMode(platform::ImageView::ContentMode::Center);
        arrow->setUserInteractionEnabled(true);
    }
    connect(left, &platform::ImageView::tapped, this, [this] { stepDay(false); });
    connect(right, &platform::ImageView::tapped, this, [this] { stepDay(true); });
    m_leftArrow = left;
    m_rightArrow = right;

    m_tableView = new platform::TableView(platform::TableView::Style::Plain, this);
    m_tableView->setBackgroundColor(kGrey);
    m_tableView->setSeparatorStyle(platform::TableView::SeparatorStyle::None);
    m_tableView->setAllowsSelection(false);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    m_tableView->registerCellFactory(LQFoodTableViewCell::kIdentifier, [] { return new LQFoodTableViewCell; });

    m_bgView = new QWidget;
    m_bgView->setStyleSheet(QStringLiteral("background: transparent;"));
    auto *emptyImage = new platform::ImageView(platform::imageNamed(QStringLiteral("food_Empty-state")), m_bgView);
    emptyImage->setObjectName(QStringLiteral("emptyImage"));
    auto *emptyLabel = new QLabel(kEmptyText, m_bgView);
    emptyLabel->setObjectName(QStringLiteral("emptyLabel"));
    emptyLabel->setTextFormat(Qt::PlainText);
    m_emptyLabel = emptyLabel;
    emptyLabel->setAlignment(Qt::AlignCenter);
    emptyLabel->setFont(UIScreenBounds::systemFont(15));
    emptyLabel->setStyleSheet(QStringLiteral("color: #aaaaaa;"));
    const int width = UIScreenBounds::width();
    emptyImage->setGeometry((width - 130) / 2, 60, 130, 130);
    emptyLabel->setGeometry(0, 196, width, 21);
    m_tableView->setEmptyView(m_bgView);
    resizeEvent(nullptr);
}

void LQChildrenFoodViewController::resizeEvent(QResizeEvent *event)
{
    CommonViewController::resizeEvent(event);
    if (!m_dayView)
        return;
    const QRect area = contentRect();
    m_dayView->setGeometry(0, area.top(), area.width(), 44);
    m_todayLabel->setGeometry(area.width() / 2 - 30, 0, 60, 44);
    m_leftArrow->setGeometry(6, 0, 20, 44);
    m_rightArrow->setGeometry(area.width() - 26, 0, 20, 44);
    m_tableView->setGeometry(0, area.top() + 44, area.width(), area.height() - 44);
}

void LQChildrenFoodViewController::stepDay(bool forward)
{
    showDay(MenuSupport::stepDay(m_today, forward));
}

void LQChildrenFoodViewController::showDay(const QDateTime &date)
{
    m_today = date;
    if (m_todayLabel)
        m_todayLabel->setText(NSDateCategory::weekdayTwoFormater(m_today));
    loadHttpDataWithDate(m_today, m_selectClassId);
}

bool LQChildrenFoodViewController::mealsAreOfShownDay() const
{
    return m_mealsDay.isValid() && m_mealsDay.date() == m_today.date() && m_mealsClassId == m_selectClassId;
}

const QList<LQFoodModel> &LQChildrenFoodViewController::foodList() const
{
    static const QList<LQFoodModel> none;
    return mealsAreOfShownDay() ? m_foodList : none;
}

void LQChildrenFoodViewController::setEmptyText(const QString &text)
{
    if (m_emptyLabel)
        m_emptyLabel->setText(text);
}

void LQChildrenFoodViewController::showMealsDay()
{
    // A day or class that did not come goes back to the one whose meals the
    // screen holds; before any came there is none, and the failure is said.
    if (!m_mealsDay.isValid() || mealsAreOfShownDay())
        return;
    m_today = m_mealsDay;
    if (m_todayLabel)
        m_todayLabel->setText(NSDateCategory::weekdayTwoFormater(m_today));
    if (m_selectClassId != m_mealsClassId) {
        m_selectClassId = m_mealsClassId;
        for (int i = 0; i < m_classes.size(); ++i) {
            if (m_classes.at(i).classId == m_mealsClassId)
                m_selectedIndex = i;
        }
        const QStringList names = platform::UserDefaults::standard().stringList(ClassModel::kClassNameArrayKey);
        if (m_chooser && m_selectedIndex < names.size())
            m_chooser->setTitle(names.at(m_selectedIndex));
    }
}

void LQChildrenFoodViewController::loadHttpDataWithDate(const QDateTime &date, const QString &classId)
{
    if (!m_tableView)
        return;
    // The day's meals are not yet known: no other day's meals, and no "no menu".
    setEmptyText(QString());
    m_tableView->reloadData();
    const quint64 generation = ++m_fetchGeneration;
    m_fetching = true;
    auto *hud = platform::ProgressHUD::showHUDAddedTo(this, true);
    hud->setLabelText(QStringLiteral("正在获取"));
    hud->setLabelFont(UIScreenBounds::systemFont(15));
    QVariantMap form{{QStringLiteral("date"), date.toString(MenuSupport::kDateFormat)},
                     {QStringLiteral("classId"), classId}};
    if (!m_schoolId.isEmpty())
        form.insert(QStringLiteral("schoolId"), m_schoolId);
    post(this, QStringLiteral("cycleRecipesRel_findByClOrScIdAndDate.action"), form,
         [this, generation](const QJsonDocument &json, const std::optional<platform::Error> &error) {
             // A reply for a day or class no longer shown is dropped.
             if (generation != m_fetchGeneration)
                 return;
             m_fetching = false;
             platform::ProgressHUD::hideHUDForView(this, true);
             // A refused day says why: its empty list is no "no menu today".
             const auto reply = LQHttpDownload::acceptedReply(json, error, [this](const platform::Error &failure) {
                 showMessageWithHUD(failure.domain);
                 setEmptyText(failure.domain);
             });
             if (reply) {
                 m_foodList.clear();
                 for (const auto &value : reply->value(QStringLiteral("cycleRecipes")).toArray()) {
                     if (value.isObject())
                         m_foodList.append(LQFoodModel::foodsWithDict(value.toObject()));
                 }
                 m_mealsDay = m_today;
                 m_mealsClassId = m_selectClassId;
                 setEmptyText(kEmptyText);
             } else {
                 showMealsDay();
             }
             m_tableView->reloadData();
         });
}

void LQChildrenFoodViewController::loadHttpFoodStyleData()
{
    post(this, QStringLiteral("school_findTypesBySchoolId.action"), {{QStringLiteral("schoolId"), m_schoolId}},
         [this](const QJsonDocument &json, const std::optional<platform::Error> &error) {
             if (error || LQHttpDownload::statusOf(json) != 1)
                 return;
             m_foodStyleList.clear();
             for (const auto &value : json.object().value(QStringLiteral("meals")).toArray()) {
                 if (value.isObject())
                     m_foodStyleList.append(LQFoodStyleModel::foodStyleWithDict(value.toObject()));
             }
         });
}

void LQChildrenFoodViewController::addItemTapped()
{
    if (m_recipeType == MenuSupport::Scope::Class) {
        showMessageWithHUD(QStringLiteral("请到云苑web管理端添加食谱!"));
        return;
    }
    if (m_foodStyleList.isEmpty()) {
        showMessageWithHUD(QStringLiteral("请到云苑web管理端添加餐别"));
        return;
    }
    openAddComposer(std::nullopt);
}

int LQChildrenFoodViewController::numberOfRowsInSection(platform::TableView *, int)
{
    return int(foodList().size());
}

platform::TableViewCell *LQChildrenFoodViewController::cellForRowAtIndexPath(platform::TableView *tableView,
                                                                             const platform::IndexPath &indexPath)
{
    auto *cell = static_cast<LQFoodTableViewCell *>(
        tableView->dequeueReusableCell(LQFoodTableViewCell::kIdentifier, indexPath));
    cell->setDelegate(this);
    cell->setFoodModel(m_foodList.at(indexPath.row), m_recipeType != MenuSupport::Scope::Class);
    return cell;
}

qreal LQChildrenFoodViewController::heightForRowAtIndexPath(platform::TableView *, const platform::IndexPath &indexPath)
{
    return m_foodList.at(indexPath.row).cellHeight;
}

void LQChildrenFoodViewController::foodTableViewCell(LQFoodTableViewCell *, const LQFoodModel &foodModel)
{
    m_foodModel = foodModel;
    QPointer<LQChildrenFoodViewController> self(this);
    (new HSActionSheet({}, QStringLiteral("取消"), {}, {QStringLiteral("编辑"), QStringLiteral("删除")},
                       [self, foodModel](int index, bool cancelled) {
                           if (!self || cancelled)
                               return;
                           if (index == 0)
                               self->openEdit(foodModel);
                           else if (index == 1)
                               self->deleteMeal(foodModel);
                       }))
        ->show();
}

void LQChildrenFoodViewController::foodTableViewCell(LQFoodTableViewCell *cell, int imageViewTapedWithIndex,
                                                     const QList<platform::ImageView *> &imageViewArray)
{
    QList<THCPhotoModelPtr> photos;
    const auto &dishes = cell->foodModel().mealInfos;
    for (int i = 0; i < dishes.size() && i < kVisibleDishes; ++i) {
        auto photo = std::make_shared<THCPhotoModel>();
        photo->thumbnailPhotoURL = QUrl(MenuSupport::photoUrl(dishes.at(i).photoPath));
        photo->originalphotoURL = photo->thumbnailPhotoURL;
        if (i < imageViewArray.size())
            photo->setSourceImageView(imageViewArray.at(i));
        photos.append(photo);
    }
    if (imageViewTapedWithIndex < 0 || imageViewTapedWithIndex >= photos.size())
        return;
    auto *browser = new THCPhotoBrowser;
    browser->setPhotoArray(photos);
    browser->presentFromViewController(this, imageViewTapedWithIndex);
}

void LQChildrenFoodViewController::openEdit(const LQFoodModel &meal)
{
    auto *edit = new LQFoodEditViewController;
    edit->setDate(m_today);
    edit->setMealTime(QStringLiteral("%1  %2").arg(m_today.toString(MenuSupport::kDateFormat), meal.mealName));
    edit->setMealsArray(meal.mealInfos);
    edit->setMenuId(meal.menuId);
    edit->setClOrScMealId(meal.clOrScMealId);
    edit->setDelegate(this);
    if (auto *navigation = navigationController())
        navigation->pushViewController(edit, true);
}

void LQChildrenFoodViewController::deleteMeal(const LQFoodModel &meal)
{
    QPointer<LQChildrenFoodViewController> self(this);
    auto *alert = new platform::AlertView(
        QStringLiteral("删除后的食谱无法恢复，请确认是否删除"), {}, QStringLiteral("确定"), {QStringLiteral("取消")},
        [self, meal](platform::AlertView *, int index) {
            if (!self || index != 0)
                return;
            post(self, QStringLiteral("cycleRecipesRel_delByMenuId.action"),
                 {{QStringLiteral("menuId"), formValueOfId(meal.menuId)}, {QStringLiteral("schoolId"), self->m_schoolId}},
                 [self](const QJsonDocument &json, const std::optional<platform::Error> &error) {
                     if (error) {
                         self->showMessageWithHUD(error->domain);
                     } else if (LQHttpDownload::statusOf(json) == 1) {
                         self->showMessageWithHUD(QStringLiteral("删除成功"));
                         self->loadHttpDataWithDate(self->m_today, self->m_selectClassId);
                     } else {
                         self->showMessageWithHUD(QStringLiteral("删除失败，请重试!"));
                     }
                 });
        });
    alert->show();
}

namespace {

// A day's meal as the outbox keeps it: own-photo dishes (the pictures, by
// name) first, then the catalogue dishes, each group in row order.
const QString kMealNameField = QStringLiteral("mealName");
const QString kSchoolIdField = QStringLiteral("schoolId");
const QString kMealIdField = QStringLiteral("clOrScMealId");
const QString kDateField = QStringLiteral("date");
const QString kOwnNamesField = QStringLiteral("ownPhotoDishNames");
const QString kCatalogueNamesField = QStringLiteral("catalogueNames");
const QString kCataloguePathsField = QStringLiteral("cataloguePaths");
const QString kReplacedField = QStringLiteral("replacedMenuId");
const QString kPublishFailed = QStringLiteral("发表失败请重试...");

QStringList stringsOf(const QJsonValue &value)
{
    QStringList strings;
    for (const auto &item : value.toArray())
        strings.append(item.toString());
    return strings;
}

QDateTime dateOf(const Outbox::Letter &letter)
{
    return QDateTime(QDate::fromString(letter.fields.value(kDateField).toString(), MenuSupport::kDateFormat),
                     QTime(12, 0));
}

void saveMeal(const Outbox::Letter &letter, const QStringList &paths, const QStringList &names, bool replacedOldMeal,
              std::function<void(const Outbox::Outcome &)> done)
{
    QVariantMap form = MenuSupport::saveForm(letter.fields.value(kSchoolIdField).toString(),
                                             formValueOfId(letter.fields.value(kMealIdField)), dateOf(letter));
    for (int i = 0; i < names.size(); ++i)
        form.insert(MenuSupport::mealInfoKey(i, QStringLiteral("dishName")), names.at(i));
    for (int i = 0; i < paths.size(); ++i)
        form.insert(MenuSupport::mealInfoKey(i, QStringLiteral("photoPath")), paths.at(i));
    LQHttpDownload::download(
        QStringLiteral("cycleRecipesRel_saveRecipes.action"), form,
        [done, replacedOldMeal](const QByteArray &, const QJsonDocument &json,
                                const std::optional<platform::Error> &error) {
            auto outcome = Outbox::outcomeOfPublish(json, error);
            if (outcome.taken) {
                outcome.toast = QStringLiteral("发送成功!");
            } else {
                outcome.banner = kPublishFailed;
                // The meal this one overwrites is already deleted: the day has lost it.
                outcome.toast = replacedOldMeal ? LQChildrenFoodViewController::kOldMealGone
                                                : LQChildrenFoodViewController::kSendFailed;
            }
            done(outcome);
        });
}

void publishMeal(const Outbox::Letter &letter, const QStringList &images, const QStringList &,
                 std::function<void(const Outbox::Outcome &)> done)
{
    const QStringList names = stringsOf(letter.fields.value(kOwnNamesField))
                              + stringsOf(letter.fields.value(kCatalogueNamesField));
    const QStringList paths = images + stringsOf(letter.fields.value(kCataloguePathsField));
    const QJsonValue replaced = letter.fields.value(kReplacedField);
    if (replaced.isNull() || replaced.isUndefined()) {
        saveMeal(letter, paths, names, false, done);
        return;
    }
    // The overwritten meal goes only now that the new one is ready to be saved.
    LQHttpDownload::download(
        QStringLiteral("cycleRecipesRel_delByMenuId.action"),
        {{QStringLiteral("menuId"), formValueOfId(replaced)},
         {kSchoolIdField, letter.fields.value(kSchoolIdField).toString()}},
        [letter, paths, names, done](const QByteArray &, const QJsonDocument &json,
                                     const std::optional<platform::Error> &error) {
            if (error) {
                done({false, kPublishFailed, error->domain, {}});
                return;
            }
            // A refusal is what a try sent again hears when an earlier one
            // deleted the old meal and its save did not go: the save goes on,
            // and is refused the same way when the teacher may not change menus.
            const bool deleted = LQHttpDownload::statusOf(json) == 1;
            // The day shown no longer lists it, whatever the save answers.
            if (deleted)
                platform::NotificationCenter::defaultCenter().post(MenuSupport::kFoodEditDeleNotification);
            saveMeal(letter, paths, names, deleted, done);
        });
}

Outbox::Kind mealKind()
{
    Outbox::Kind kind;
    kind.name = QStringLiteral("babyMenu");
    kind.title = LQChildrenFoodViewController::kTitle;
    kind.running = QStringLiteral("正在提交食谱请稍后...");
    kind.pictureServer = Outbox::PictureServer::Image;
    kind.publish = publishMeal;
    kind.edit = [](const Outbox::Letter &letter, platform::ViewController *list) {
        if (auto *menu = qobject_cast<LQChildrenFoodViewController *>(list))
            menu->openKeptMeal(letter);
    };
    return kind;
}

} // namespace

void LQChildrenFoodViewController::openKeptMeal(const Outbox::Letter &letter)
{
    openAddComposer(letter);
}

void LQChildrenFoodViewController::sendSchoolId(const QString &schoolId, const QVariant &clOrScMealId,
                                                const QDateTime &date, const QList<QImage> &imgsArray,
                                                const QStringList &foodnameArray, const QStringList &photoPathArray,
                                                const QStringList &photoNameArray, const QJsonValue &replacedMenuId,
                                                const QString &replacing)
{
    QString mealName;
    for (const auto &style : m_foodStyleList) {
        if (formValueOfId(style.clOrScMealId) == clOrScMealId)
            mealName = style.mealName;
    }
    const QString day = date.toString(MenuSupport::kDateFormat);
    const QString dishes = (foodnameArray + photoNameArray).join(QStringLiteral("、"));
    const QJsonObject fields{
        {QStringLiteral("text"), QStringLiteral("%1 %2：%3").arg(day, mealName, dishes)},
        {kSchoolIdField, schoolId},
        {kMealIdField, QJsonValue::fromVariant(clOrScMealId)},
        {kMealNameField, mealName},
        {kDateField, day},
        {kOwnNamesField, QJsonArray::fromStringList(foodnameArray)},
        {kCatalogueNamesField, QJsonArray::fromStringList(photoNameArray)},
        {kCataloguePathsField, QJsonArray::fromStringList(photoPathArray)},
        {kReplacedField, replacedMenuId.isUndefined() ? QJsonValue() : replacedMenuId},
    };
    QVariantList pictures;
    for (const auto &image : imgsArray)
        pictures.append(image);
    if (!Outbox::post(mealKind(), fields, pictures, {}, {}, replacing, this, whenMealSent()))
        showMessageWithHUD(Outbox::kSaveFailed);
}

Outbox::Sent LQChildrenFoodViewController::whenMealSent()
{
    QPointer<LQChildrenFoodViewController> self(this);
    return [self](const Outbox::Letter &letter, const QJsonObject &) {
        if (self)
            self->showDay(dateOf(letter));
    };
}

void LQChildrenFoodViewController::openAddComposer(const std::optional<Outbox::Letter> &letter)
{
    auto *add = new LQFoodAddViewController;
    add->setFoodStyleArray(m_foodStyleList);
    add->setSelsectClass(m_selectClassId);
    add->setWeekDay(m_today);
    if (letter) {
        // Own-photo dishes first, then the catalogue dishes, as they were kept.
        QList<LQFoodAddModelPtr> dishes;
        const QStringList own = stringsOf(letter->fields.value(kOwnNamesField));
        for (int i = 0; i < own.size(); ++i) {
            auto dish = std::make_shared<LQFoodAddModel>();
            dish->foodName = own.at(i);
            dish->foodImage = QImage(letter->pictures.value(i));
            dish->isImage = true;
            dishes.append(dish);
        }
        const QStringList names = stringsOf(letter->fields.value(kCatalogueNamesField));
        const QStringList paths = stringsOf(letter->fields.value(kCataloguePathsField));
        for (int i = 0; i < names.size(); ++i) {
            auto dish = std::make_shared<LQFoodAddModel>();
            dish->foodName = names.at(i);
            dish->photoPath = paths.value(i);
            dishes.append(dish);
        }
        add->setKept(letter->id, letter->fields.value(kMealNameField).toString(),
                     formValueOfId(letter->fields.value(kMealIdField)), dateOf(*letter), dishes);
    }
    add->setDelegate(this);
    if (auto *navigation = navigationController())
        navigation->pushViewController(add, true);
}

void LQChildrenFoodViewController::editSchoolId(const QString &schoolId, const QVariant &clOrScMealId,
                                                const QDateTime &date, const std::optional<QVariantList> &recipesIds,
                                                const QList<QImage> &editImageArray, const QStringList &editNameArray)
{
    QVariantList pictures;
    QList<int> owners;
    for (int i = 0; i < editImageArray.size(); ++i) {
        if (!editImageArray.at(i).isNull()) {
            pictures.append(editImageArray.at(i));
            owners.append(i);
        }
    }
    if (pictures.isEmpty()) {
        editSchoolId(schoolId, clOrScMealId, date, QStringList(), editNameArray, recipesIds);
        return;
    }
    QPointer<LQChildrenFoodViewController> self(this);
    THCImageUploadManager::uploadImages2ImageServer(
        pictures,
        [self, schoolId, clOrScMealId, date, recipesIds, editNameArray, owners](const QStringList &images,
                                                                                const QStringList &) {
            if (!self)
                return;
            // Each address goes back to the dish whose picture it is.
            QStringList urls;
            for (int i = 0; i < editNameArray.size(); ++i)
                urls.append(QString());
            for (int i = 0; i < owners.size() && i < images.size(); ++i)
                urls[owners.at(i)] = images.at(i);
            self->editSchoolId(schoolId, clOrScMealId, date, urls, editNameArray, recipesIds);
        },
        [self](const platform::Error &) {
            if (self)
                self->showMessageWithHUD(QStringLiteral("编辑添加食谱图片上传失败,请重试"));
        });
}

void LQChildrenFoodViewController::editSchoolId(const QString &schoolId, const QVariant &clOrScMealId,
                                                const QDateTime &date, const QStringList &imgsArray,
                                                const QStringList &nameArray,
                                                const std::optional<QVariantList> &recipesIds)
{
    QVariantMap form = MenuSupport::saveForm(schoolId, clOrScMealId, date);
    for (int i = 0; i < nameArray.size(); ++i) {
        if (recipesIds && i < recipesIds->size())
            form.insert(MenuSupport::mealInfoKey(i, QStringLiteral("recipesId")), recipesIds->at(i));
        form.insert(MenuSupport::mealInfoKey(i, QStringLiteral("dishName")), nameArray.at(i));
        if (i < imgsArray.size() && !imgsArray.at(i).isEmpty())
            form.insert(MenuSupport::mealInfoKey(i, QStringLiteral("photoPath")), imgsArray.at(i));
    }
    post(this, QStringLiteral("cycleRecipesRel_saveRecipes.action"), form,
         [this, date](const QJsonDocument &json, const std::optional<platform::Error> &error) {
             if (error)
                 showMessageWithHUD(error->domain);
             if (!error && LQHttpDownload::statusOf(json) == 1) {
                 showMessageWithHUD(QStringLiteral("编辑成功!"));
                 showDay(date);
             } else {
                 showMessageWithHUD(QStringLiteral("编辑失败，请稍后重试!"));
             }
         });
}
