/*
 * Shows one day's meals for one class, lets the user step through the days, and hands added or
 * edited meals to the outbox. Stepping the day or choosing a class starts a fetch in
 * loadHttpDataWithDate; m_mealsDay and m_mealsClassId record what the held meals belong to, and
 * foodList hides them once the screen has moved on. New and edited meals come in through
 * sendSchoolId and editSchoolId, which store a letter. publishMeal and publishMealEdit turn a
 * letter into requests without using this screen, and the openKept methods turn it back into an
 * editable form.
 */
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

// Sends a request whose reply is dropped once owner is destroyed, so the callbacks given here can
// use the screen without a check of their own. The outbox publishers call LQHttpDownload directly
// instead, so their outcome is reported whether or not a screen is still there.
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

// Declared here because viewDidLoad uses them; the definitions stand further down, in later blocks
// of the same unnamed namespace.
Outbox::Kind mealKind();
Outbox::Kind mealEditKind();

} // namespace

LQChildrenFoodViewController::LQChildrenFoodViewController(QWidget *parent)
    : CommonViewController(parent)
{
    setHidesBottomBarWhenPushed(true);
    ScreenShowing::logPageView(this, kPageName, ScreenShowing::From::WillAppear);
}

LQChildrenFoodViewController::~LQChildrenFoodViewController()
{
    // The observer added in viewDidLoad captures this as a plain pointer, so it has to be gone
    // before the screen is.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

void LQChildrenFoodViewController::viewDidLoad()
{
    CommonViewController::viewDidLoad();
    // Starts as the current time, but from here on m_today means the day shown: showDay moves it,
    // and showMealsDay moves it back after a failed fetch.
    m_today = DateClock::now();
    m_schoolId = MenuSupport::storedSchoolId();
    m_recipeType = MenuSupport::recipeScope();
    m_classes = ClassModel::restoreClassModelArray().value_or(QList<ClassModel>());
    setShowLeft(true);
    // Without a class the screen stops at a message: no views are built, no observer is added and
    // no unsent letters are offered. The null checks on the table, the day bar and the labels
    // elsewhere exist for this state.
    if (m_classes.isEmpty()) {
        setTitleMessage(kTitle);
        showMessageWithHUD(kNoClass);
        return;
    }
    m_selectClassId = m_classes.first().classId;
    // The views have to exist before the first fetch, since loadHttpDataWithDate returns at once
    // when there is no table.
    buildViews();
    // Without a stored school there are no meal kinds to ask for.
    if (m_recipeType == MenuSupport::Scope::School && !m_schoolId.isEmpty())
        loadHttpFoodStyleData();
    loadHttpDataWithDate(m_today, m_selectClassId);
    // publishMeal posts this notification once it has deleted an overwritten meal. The day and
    // class are read when the notification arrives, not when the observer is added, so the day
    // then on screen is the one fetched again.
    platform::NotificationCenter::defaultCenter().addObserver(
        this, MenuSupport::kFoodEditDeleNotification,
        [this](const platform::Notification &) { loadHttpDataWithDate(m_today, m_selectClassId); });
    // Both kinds get the same callback, so a sent meal and a sent edit alike bring the screen to
    // the day they were made for.
    Outbox::offerUnsent(mealKind(), this, whenMealSent());
    Outbox::offerUnsent(mealEditKind(), this, whenMealSent());
}

void LQChildrenFoodViewController::buildViews()
{
    setStyleSheet(QString());
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kGrey);
    setPalette(palette);
    // In class scope the title is a chooser; in the other scopes it is plain text and the class
    // stays the first one in m_classes.
    if (m_recipeType == MenuSupport::Scope::Class) {
        const QStringList names = platform::UserDefaults::standard().stringList(ClassModel::kClassNameArrayKey);
        m_chooser = new ClassChooserTitle(names, kTitle, [this](int index) {
            m_selectedIndex = index;
            // The names come from the user defaults and the classes from their own archive, two
            // lists matched by index alone. The bound keeps a longer list of names from reading
            // past the end of m_classes.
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
    // The empty view is laid out once from the screen width and is not touched by resizeEvent. At
    // a width of 375 the picture starts at (375 - 130) / 2 = 122.
    const int width = UIScreenBounds::width();
    emptyImage->setGeometry((width - 130) / 2, 60, 130, 130);
    emptyLabel->setGeometry(0, 196, width, 21);
    m_tableView->setEmptyView(m_bgView);
    // Places the views just made without waiting for a real resize. The event is null here and
    // goes on to the base class as well, so code added to resizeEvent must not read it unchecked.
    resizeEvent(nullptr);
}

void LQChildrenFoodViewController::resizeEvent(QResizeEvent *event)
{
    CommonViewController::resizeEvent(event);
    // A resize can come before buildViews has run, or on a screen without classes. Checking the
    // day bar is enough, because buildViews makes the other views in the same run.
    if (!m_dayView)
        return;
    const QRect area = contentRect();
    m_dayView->setGeometry(0, area.top(), area.width(), 44);
    // At a width of 375 the label starts at 187 - 30 = 157 and is 60 wide, and the right arrow
    // starts at 349, which leaves the same margin of 6 as on the left.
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
    // Also reached from whenMealSent, so the new day can be any distance from the old one. The day
    // must be set before the fetch, because foodList compares it with the day of the held meals.
    m_today = date;
    if (m_todayLabel)
        m_todayLabel->setText(NSDateCategory::weekdayTwoFormater(m_today));
    loadHttpDataWithDate(m_today, m_selectClassId);
}

bool LQChildrenFoodViewController::mealsAreOfShownDay() const
{
    // Days are compared by date alone. m_today may hold the time the screen opened or the noon
    // that dateOf gives, and 08:30 and 12:00 of one date must count as the same day. An invalid
    // m_mealsDay means no meals have come yet.
    return m_mealsDay.isValid() && m_mealsDay.date() == m_today.date() && m_mealsClassId == m_selectClassId;
}

const QList<LQFoodModel> &LQChildrenFoodViewController::foodList() const
{
    // The static empty list gives the returned reference something lasting to point to while the
    // held meals belong to another day or class.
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
    // Say the meals of the 3rd are held and the fetch for the 4th fails: the day goes back to the
    // 3rd, foodList matches again, and the reloadData that follows in the caller draws the old
    // rows.
    m_today = m_mealsDay;
    if (m_todayLabel)
        m_todayLabel->setText(NSDateCategory::weekdayTwoFormater(m_today));
    // The chooser has already moved its index and title to the class that failed, so the index is
    // looked up again by class id and the title is set back by hand. With a repeated id the last
    // match wins.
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
    // With a changed day or class this empties the table, because foodList no longer matches. When
    // the same day is fetched again, as after a deletion, the old rows stay until the reply comes.
    m_tableView->reloadData();
    // Each fetch takes the next number. If two quick taps start fetches 5 and 6, reply 5 finds the
    // counter at 6 and is ignored, so it can neither fill the list nor hide the progress display
    // while 6 is still on its way.
    const quint64 generation = ++m_fetchGeneration;
    m_fetching = true;
    auto *hud = platform::ProgressHUD::showHUDAddedTo(this, true);
    hud->setLabelText(QStringLiteral("正在获取"));
    hud->setLabelFont(UIScreenBounds::systemFont(15));
    QVariantMap form{{QStringLiteral("date"), date.toString(MenuSupport::kDateFormat)},
                     {QStringLiteral("classId"), classId}};
    // With no stored school the key is left out of the form rather than sent empty.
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
                 // The list is cleared only after a reply has been accepted. Until then the
                 // earlier meals stay in place, which is what lets showMealsDay go back to them.
                 m_foodList.clear();
                 for (const auto &value : reply->value(QStringLiteral("cycleRecipes")).toArray()) {
                     if (value.isObject())
                         m_foodList.append(LQFoodModel::foodsWithDict(value.toObject()));
                 }
                 // Callers pass m_today and m_selectClassId, and a change to either starts a new
                 // fetch. As the generation still matches, the two members are the day and class
                 // this reply was asked for.
                 m_mealsDay = m_today;
                 m_mealsClassId = m_selectClassId;
                 setEmptyText(kEmptyText);
             } else {
                 // The empty text keeps the reason of the failure, so it is there to read if no
                 // earlier day can be shown.
                 showMealsDay();
             }
             m_tableView->reloadData();
         });
}

void LQChildrenFoodViewController::loadHttpFoodStyleData()
{
    post(this, QStringLiteral("school_findTypesBySchoolId.action"), {{QStringLiteral("schoolId"), m_schoolId}},
         [this](const QJsonDocument &json, const std::optional<platform::Error> &error) {
             // A failure here shows no message and leaves the list as it was. While the list is
             // empty, addItemTapped refuses to open the add screen, and sendSchoolId finds no name
             // for a meal kind.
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
    // This check has to come first: meal kinds are fetched in school scope alone, so in class
    // scope the list below is empty and its message would be the wrong one.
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
    // Counts through foodList, not m_foodList, so that no rows are asked for while the held meals
    // belong to another day. The cell and height methods index m_foodList directly and depend on
    // this count.
    return int(foodList().size());
}

platform::TableViewCell *LQChildrenFoodViewController::cellForRowAtIndexPath(platform::TableView *tableView,
                                                                             const platform::IndexPath &indexPath)
{
    // The cast holds because buildViews registers a factory for this identifier that makes
    // LQFoodTableViewCell objects. A change of one needs a change of the other.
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
    // The sheet's callback keeps its own copy of the meal, so a reload while the sheet is open
    // cannot change which meal is edited or deleted.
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
    // One photo is added for each dish, even when it has no image view to go with it, so that the
    // tapped index and the photo index stay the same. A meal of 8 dishes gives 6 photos, with
    // indexes 0 to 5.
    for (int i = 0; i < dishes.size() && i < kVisibleDishes; ++i) {
        auto photo = std::make_shared<THCPhotoModel>();
        photo->thumbnailPhotoURL = QUrl(MenuSupport::photoUrl(dishes.at(i).photoPath));
        photo->originalphotoURL = photo->thumbnailPhotoURL;
        if (i < imageViewArray.size())
            photo->setSourceImageView(imageViewArray.at(i));
        photos.append(photo);
    }
    // Checked before the browser is created, so an index without a photo opens nothing.
    if (imageViewTapedWithIndex < 0 || imageViewTapedWithIndex >= photos.size())
        return;
    auto *browser = new THCPhotoBrowser;
    browser->setPhotoArray(photos);
    browser->presentFromViewController(this, imageViewTapedWithIndex);
}

void LQChildrenFoodViewController::openEdit(const LQFoodModel &meal)
{
    auto *edit = new LQFoodEditViewController;
    // The day comes from the screen, not from the meal: the rows belong to the day shown, and the
    // same day goes into the title text below.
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
            // Index 0 is the confirm button; any other answer leaves the meal alone.
            if (!self || index != 0)
                return;
            // The inner callback uses self without a check, because post drops the reply when the
            // screen has gone. After a success the day is fetched again instead of the row being
            // taken out by hand, so the list is again what the server holds.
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
// These names are the keys of a kept letter: sendSchoolId writes them, and publishMeal, saveMeal
// and openAddComposer read them. A letter stored before a key is renamed would no longer give up
// that value.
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
    // A missing field or one that is not an array reads as an empty list. An item that is not a
    // string becomes an empty string instead of being skipped, so the items after it keep their
    // positions.
    QStringList strings;
    for (const auto &item : value.toArray())
        strings.append(item.toString());
    return strings;
}

QDateTime dateOf(const Outbox::Letter &letter)
{
    // The letter stores the day without a time. Noon leaves room on both sides, so a shift of an
    // hour or two does not change the date. Text that does not read as a date gives an invalid
    // result.
    return QDateTime(QDate::fromString(letter.fields.value(kDateField).toString(), MenuSupport::kDateFormat),
                     QTime(12, 0));
}

void saveMeal(const Outbox::Letter &letter, const QStringList &paths, const QStringList &names, bool replacedOldMeal,
              std::function<void(const Outbox::Outcome &)> done)
{
    QVariantMap form = MenuSupport::saveForm(letter.fields.value(kSchoolIdField).toString(),
                                             formValueOfId(letter.fields.value(kMealIdField)), dateOf(letter));
    // Names and paths are numbered in two separate loops, and equal numbers make one dish, so both
    // lists must come in the same order. A dish whose path is missing is sent with a name alone.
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
    // Both lists join the own-photo dishes first and the catalogue dishes second. With two own
    // photos and one catalogue dish, rows 0 and 1 take the uploaded pictures and row 2 the stored
    // path. This needs exactly one picture for each own name; otherwise the catalogue paths slide
    // to the wrong dishes.
    const QStringList names = stringsOf(letter.fields.value(kOwnNamesField))
                              + stringsOf(letter.fields.value(kCatalogueNamesField));
    const QStringList paths = images + stringsOf(letter.fields.value(kCataloguePathsField));
    const QJsonValue replaced = letter.fields.value(kReplacedField);
    // sendSchoolId stores null when nothing is replaced, and a letter without the field reads as
    // undefined. Both mean there is no old meal to delete first.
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
            // With an error it is not known whether the old meal has gone, so the save is not
            // tried and the letter counts as not taken. Another call for the same letter starts
            // again with the deletion.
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
            // The flag picks the message if this save fails: the old meal is reported as lost only
            // when this try deleted it, not when the deletion was refused.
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
    // The cast gives null for any other kind of screen, and the letter is then not opened.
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
    // The name is not passed in, so it is found by id among the fetched meal kinds and stays empty
    // when none matches. The caller's id must be in the form formValueOfId gives, since the two
    // are compared as variants.
    QString mealName;
    for (const auto &style : m_foodStyleList) {
        if (formValueOfId(style.clOrScMealId) == clOrScMealId)
            mealName = style.mealName;
    }
    const QString day = date.toString(MenuSupport::kDateFormat);
    const QString dishes = (foodnameArray + photoNameArray).join(QStringLiteral("、"));
    // The text joins day, meal and dishes into one line, own-photo dishes before catalogue ones.
    // An undefined replaced id is turned into null because a JSON object does not store undefined
    // values.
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
    // The pictures keep the order of the own dish names, since picture i is matched with name i
    // again in publishMeal and openAddComposer.
    QVariantList pictures;
    for (const auto &image : imgsArray)
        pictures.append(image);
    if (!Outbox::post(mealKind(), fields, pictures, {}, {}, replacing, this, whenMealSent()))
        showMessageWithHUD(Outbox::kSaveFailed);
}

Outbox::Sent LQChildrenFoodViewController::whenMealSent()
{
    QPointer<LQChildrenFoodViewController> self(this);
    // The callback can run after the screen has closed, hence the QPointer. If a meal for the 5th
    // is sent while the 3rd is shown, the screen moves to the 5th and fetches it; the chosen class
    // stays the same.
    return [self](const Outbox::Letter &letter, const QJsonObject &) {
        if (self)
            self->showDay(dateOf(letter));
    };
}

void LQChildrenFoodViewController::openAddComposer(const std::optional<Outbox::Letter> &letter)
{
    auto *add = new LQFoodAddViewController;
    // The defaults suit a new meal; when a letter is given, setKept follows with the letter's own
    // day, meal and dishes, all before the screen is pushed.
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
            // A picture that is missing or cannot be read leaves a null image, and the dish keeps
            // its name.
            dish->foodImage = QImage(letter->pictures.value(i));
            dish->isImage = true;
            dishes.append(dish);
        }
        const QStringList names = stringsOf(letter->fields.value(kCatalogueNamesField));
        const QStringList paths = stringsOf(letter->fields.value(kCataloguePathsField));
        for (int i = 0; i < names.size(); ++i) {
            auto dish = std::make_shared<LQFoodAddModel>();
            dish->foodName = names.at(i);
            // A catalogue dish has a stored path and no image, and isImage keeps its default.
            // value gives an empty path if the list of paths is shorter than the names.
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

namespace {

// A meal's edit as the outbox keeps it: the dishes already on the server
// (those edited go again; a new photo is a kept picture, a kept photo stays
// its stored address), then the new dishes, each with its picture.
const QString kMealTimeField = QStringLiteral("mealTime");
const QString kExistingField = QStringLiteral("existingDishes");
const QString kNewField = QStringLiteral("newDishes");
// An index into the letter's pictures, with -1 for no new picture. Existing and new dishes share
// one picture list, so the index, not the position of the dish, finds the right one.
const QString kPictureField = QStringLiteral("picture");
// Tells a photo the user chose from the placeholder, which is sent as a picture too.
const QString kOwnPhotoField = QStringLiteral("ownPhoto");

QVariantMap editForm(const Outbox::Letter &letter)
{
    // The shared start of both saves: each form gets its own copy with school, meal and day, and
    // then its own dish rows counted from 0.
    return MenuSupport::saveForm(letter.fields.value(kSchoolIdField).toString(),
                                 formValueOfId(letter.fields.value(kMealIdField)), dateOf(letter));
}

// The two saves of one tap, edited dishes then new ones; a retry sends both
// again, the edited ones by their ids.
void publishMealEdit(const Outbox::Letter &letter, const QStringList &images, const QStringList &,
                     std::function<void(const Outbox::Outcome &)> done)
{
    QVariantMap edited = editForm(letter);
    int row = 0;
    for (const auto &value : letter.fields.value(kExistingField).toArray()) {
        const QJsonObject dish = value.toObject();
        // The row number moves on only for dishes that are sent, so the keys have no gaps: if
        // dishes 0 and 2 of three were edited, they go out as rows 0 and 1.
        if (!dish.value(QStringLiteral("isEdit")).toBool())
            continue;
        edited.insert(MenuSupport::mealInfoKey(row, QStringLiteral("recipesId")),
                      formValueOfId(dish.value(QStringLiteral("recipesId"))));
        edited.insert(MenuSupport::mealInfoKey(row, QStringLiteral("dishName")),
                      dish.value(QStringLiteral("dishName")).toString());
        // A dish that kept its photo has -1 here and goes without a photoPath. The upper bound
        // covers a list of uploads shorter than the letter expects.
        const int picture = dish.value(kPictureField).toInt(-1);
        if (picture >= 0 && picture < images.size())
            edited.insert(MenuSupport::mealInfoKey(row, QStringLiteral("photoPath")), images.at(picture));
        ++row;
    }
    const int editedCount = row;
    QVariantMap added = editForm(letter);
    row = 0;
    for (const auto &value : letter.fields.value(kNewField).toArray()) {
        // New dishes carry no recipesId, which is what sets their rows apart from the edited ones.
        const QJsonObject dish = value.toObject();
        added.insert(MenuSupport::mealInfoKey(row, QStringLiteral("dishName")),
                     dish.value(QStringLiteral("dishName")).toString());
        const int picture = dish.value(kPictureField).toInt(-1);
        if (picture >= 0 && picture < images.size())
            added.insert(MenuSupport::mealInfoKey(row, QStringLiteral("photoPath")), images.at(picture));
        ++row;
    }
    const int addedCount = row;
    // Both saves share this step; next is saveAdded after the edited dishes and done after the new
    // ones.
    const auto save = [](const QVariantMap &form, std::function<void(const Outbox::Outcome &)> next) {
        LQHttpDownload::download(QStringLiteral("cycleRecipesRel_saveRecipes.action"), form,
                                 [next](const QByteArray &, const QJsonDocument &json,
                                        const std::optional<platform::Error> &error) {
                                     auto outcome = Outbox::outcomeOfPublish(json, error);
                                     if (outcome.taken) {
                                         outcome.toast = QStringLiteral("编辑成功!");
                                     } else {
                                         outcome.banner = kPublishFailed;
                                         outcome.toast = QStringLiteral("编辑失败，请稍后重试!");
                                     }
                                     next(outcome);
                                 });
    };
    // Runs after the edited dishes. If their save failed, the new ones are not sent and that
    // failure is the result; if there are no new dishes, the first result is the final one.
    // Otherwise the second save alone decides what done receives.
    const auto saveAdded = [save, added, addedCount, done](const Outbox::Outcome &before) {
        if (!before.taken || addedCount == 0) {
            done(before);
            return;
        }
        save(added, done);
    };
    if (editedCount == 0) {
        // With nothing edited there is no first request, so a plain success is passed in to get
        // past the check on taken. If there are no new dishes either, done gets this success with
        // no text to show.
        saveAdded({true, {}, {}, {}});
        return;
    }
    save(edited, saveAdded);
}

Outbox::Kind mealEditKind()
{
    Outbox::Kind kind;
    kind.name = QStringLiteral("babyMenuEdit");
    kind.title = LQFoodEditViewController::kTitle;
    kind.running = QStringLiteral("正在提交食谱请稍后...");
    kind.pictureServer = Outbox::PictureServer::Image;
    kind.pictureFailedToast = QStringLiteral("编辑添加食谱图片上传失败,请重试");
    kind.publish = publishMealEdit;
    kind.edit = [](const Outbox::Letter &letter, platform::ViewController *list) {
        if (auto *menu = qobject_cast<LQChildrenFoodViewController *>(list))
            menu->openKeptMealEdit(letter);
    };
    return kind;
}

} // namespace

void LQChildrenFoodViewController::editSchoolId(const QString &schoolId, const QVariant &clOrScMealId,
                                                const QDateTime &date, const QString &mealTime,
                                                const QList<std::shared_ptr<LQFoodInfoModel>> &dishes,
                                                int firstListCount, const QString &replacing)
{
    QVariantList pictures;
    QJsonArray existing;
    QJsonArray added;
    QStringList names;
    for (int i = 0; i < dishes.size(); ++i) {
        const auto &dish = *dishes.at(i);
        // The first firstListCount dishes are already on the server and the rest are new: with 5
        // dishes and a count of 3, indexes 0 to 2 are existing and 3 and 4 are new. The caller
        // must keep that order.
        int picture = -1;
        if (i < firstListCount) {
            // The index is taken before the picture is appended, so it points at that picture. If
            // one existing dish has a changed photo it gets 0, and two new dishes after it get 1
            // and 2.
            if (dish.isEdit && dish.photoChanged() && !dish.foodImage.isNull()) {
                picture = int(pictures.size());
                pictures.append(dish.foodImage);
            }
            // Unedited dishes are stored as well. publishMealEdit skips them, but openKeptMealEdit
            // needs them to show the whole meal again.
            existing.append(QJsonObject{
                {QStringLiteral("menuRelId"), dish.menuRelId},
                {QStringLiteral("recipesId"), dish.recipesId},
                {QStringLiteral("dishName"), dish.dishName},
                {QStringLiteral("photoPath"), dish.photoPath},
                {QStringLiteral("isEdit"), dish.isEdit},
                {QStringLiteral("editStatus"), dish.editStatus},
                {kPictureField, picture},
            });
            // The letter's text names the dishes that were edited or added, not the untouched
            // ones.
            if (dish.isEdit)
                names.append(dish.dishName);
            continue;
        }
        // A new dish without a photo of its own goes with the placeholder picture.
        picture = int(pictures.size());
        pictures.append(dish.foodImage.isNull() ? platform::imageNamed(QStringLiteral("food_loading_bg"))
                                                : dish.foodImage);
        added.append(QJsonObject{{QStringLiteral("dishName"), dish.dishName},
                                 {kPictureField, picture},
                                 {kOwnPhotoField, !dish.foodImage.isNull()}});
        names.append(dish.dishName);
    }
    const QJsonObject fields{
        {QStringLiteral("text"), QStringLiteral("%1：%2").arg(mealTime, names.join(QStringLiteral("、")))},
        {kSchoolIdField, schoolId},
        {kMealIdField, QJsonValue::fromVariant(clOrScMealId)},
        {kDateField, date.toString(MenuSupport::kDateFormat)},
        {kMealTimeField, mealTime},
        {kExistingField, existing},
        {kNewField, added},
    };
    if (!Outbox::post(mealEditKind(), fields, pictures, {}, {}, replacing, this, whenMealSent()))
        showMessageWithHUD(Outbox::kSaveFailed);
}

void LQChildrenFoodViewController::openKeptMealEdit(const Outbox::Letter &letter)
{
    const QJsonArray existing = letter.fields.value(kExistingField).toArray();
    QList<std::shared_ptr<LQFoodInfoModel>> dishes;
    // Reverses what editSchoolId stored, existing dishes first and in the same order, because the
    // count given to setKept below marks where the new ones begin.
    for (const auto &value : existing) {
        const QJsonObject kept = value.toObject();
        auto dish = std::make_shared<LQFoodInfoModel>();
        dish->menuRelId = kept.value(QStringLiteral("menuRelId"));
        dish->recipesId = kept.value(QStringLiteral("recipesId"));
        dish->dishName = kept.value(QStringLiteral("dishName")).toString();
        dish->photoPath = kept.value(QStringLiteral("photoPath")).toString();
        dish->isEdit = kept.value(QStringLiteral("isEdit")).toBool();
        dish->editStatus = kept.value(QStringLiteral("editStatus")).toInteger();
        const int picture = kept.value(kPictureField).toInt(-1);
        // An existing dish gets an image only if its photo was changed; otherwise it keeps its
        // stored path alone.
        if (picture >= 0)
            dish->foodImage = QImage(letter.pictures.value(picture));
        dishes.append(dish);
    }
    for (const auto &value : letter.fields.value(kNewField).toArray()) {
        const QJsonObject kept = value.toObject();
        auto dish = std::make_shared<LQFoodEditModel>();
        dish->dishName = kept.value(QStringLiteral("dishName")).toString();
        // The placeholder is not loaded back, so a dish without its own photo reopens without one
        // and editSchoolId will choose the placeholder again.
        if (kept.value(kOwnPhotoField).toBool())
            dish->foodImage = QImage(letter.pictures.value(kept.value(kPictureField).toInt(-1)));
        dishes.append(dish);
    }
    auto *edit = new LQFoodEditViewController;
    // The day is the letter's own, which need not be the day now on screen.
    edit->setDate(dateOf(letter));
    edit->setMealTime(letter.fields.value(kMealTimeField).toString());
    edit->setClOrScMealId(letter.fields.value(kMealIdField));
    // The letter's id goes along with the dishes, and the number of existing ones restores the
    // split that editSchoolId works by.
    edit->setKept(letter.id, dishes, int(existing.size()));
    edit->setDelegate(this);
    if (auto *navigation = navigationController())
        navigation->pushViewController(edit, true);
}
