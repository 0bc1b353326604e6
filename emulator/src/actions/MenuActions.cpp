// The school's menus ("cycleRecipesRel_"), its meal kinds and dish catalogue,
// the classes' weekly course plans ("courseRel_") and the school's small web
// site, with a demo week of menus whose dishes have painted photos.
#include "Actions.h"

#include "ActionContext.h"
#include "ActionRegistry.h"
#include "Database.h"
#include "DemoPhotos.h"
#include "ImageStore.h"
#include "SchoolServer.h"

#include <QDate>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <cstdio>
#include <map>

using namespace actionsupport;

namespace {

// Answers the app's requests about a school's menus, dishes and course plans from database tables,
// and builds two public web pages. A menu action takes the school from the form or the signed-in
// user, passes a read or a change check, validates the rest of the form, then queries or writes
// and replies in JSON. A meal is a row of menus, linked through menu_dishes to shared entries of
// dish_catalogue, so editing a meal moves links and leaves the entries as they are. A NULL
// class_id marks a menu of the whole school. seedMenus has to create the tables before an action
// can use them, and it fills them for the first school.
constexpr auto kSchema = R"SQL(
CREATE TABLE IF NOT EXISTS meal_kinds(id INTEGER PRIMARY KEY, school_id INTEGER NOT NULL, name TEXT NOT NULL,
    position INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS dish_catalogue(id INTEGER PRIMARY KEY, school_id INTEGER NOT NULL, name TEXT NOT NULL,
    photo_path TEXT NOT NULL DEFAULT '');
CREATE TABLE IF NOT EXISTS menus(id INTEGER PRIMARY KEY, school_id INTEGER NOT NULL, class_id INTEGER,
    meal_kind_id INTEGER NOT NULL, day TEXT NOT NULL, content TEXT NOT NULL DEFAULT '');
CREATE TABLE IF NOT EXISTS menu_dishes(id INTEGER PRIMARY KEY, menu_id INTEGER NOT NULL, recipes_id INTEGER NOT NULL,
    position INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS course_plan(id INTEGER PRIMARY KEY, class_id INTEGER NOT NULL, teacher_id INTEGER,
    course_name TEXT NOT NULL, start_time TEXT NOT NULL, end_time TEXT NOT NULL, day_index INTEGER NOT NULL);
)SQL";

// A dish name or photo path longer than this is refused.
constexpr size_t kMaxDishName = 90;
constexpr size_t kMaxPhotoPath = 500;
// One meal holds at most this many dishes.
constexpr int kMaxDishes = 30;

// A plate seen from above with the dish's colours heaped on it.
std::string dishPhoto(std::uint32_t seed, QColor main, QColor side)
{
    // A fixed seed repeats the random sequence, so a dish gets the same plate on the next run.
    QRandomGenerator random(seed);
    QImage image(320, 320, QImage::Format_RGB32);
    image.fill(QColor(222, 205, 176));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Table cloth stripes.
    for (int x = -320; x < 640; x += 40)
        painter.fillRect(QRect(x, 0, 18, 320), QColor(210, 190, 160));
    painter.setPen(Qt::NoPen);
    // The translucent shadow is painted first and 6 right and 10 down of the plate, so the plate
    // covers it except for a rim at the lower right.
    painter.setBrush(QColor(0, 0, 0, 40));
    painter.drawEllipse(QPointF(166, 170), 140, 140);
    painter.setBrush(QColor(250, 250, 247));
    painter.drawEllipse(QPointF(160, 160), 140, 140);
    painter.setBrush(QColor(236, 236, 230));
    painter.drawEllipse(QPointF(160, 160), 100, 100);
    // Heaps 26 blobs. Those with i = 0, 3, … 24 take the side colour, 9 in all, and the other 17
    // the main one. A centre lies less than 62 from the middle and a blob's half-width is at most
    // 27, so the food stays inside the inner circle of radius 100.
    for (int i = 0; i < 26; ++i) {
        const double angle = random.bounded(360.0) * 3.14159 / 180.0;
        const double radius = random.bounded(62.0);
        const QPointF centre(160 + radius * std::cos(angle), 160 + radius * std::sin(angle));
        // The factor runs from 90 to 119; below 100 lighter() darkens, so blobs of one colour vary
        // both ways and can be told apart.
        const QColor colour = (i % 3 == 0 ? side : main).lighter(90 + random.bounded(30));
        painter.setBrush(colour);
        painter.drawEllipse(centre, 14 + random.bounded(14), 10 + random.bounded(12));
    }
    // Painting has to be finished before the image is encoded; otherwise the painter would stay
    // active on it until the function returns.
    painter.end();
    return demophotos::jpeg(image);
}

// A dish to seed: its name and the two colours dishPhoto paints it with. seedMenuWeek finds dishes
// by this name, so a spelling changed here has to change in its meal lists too.
struct DemoDish
{
    const char *name;
    QColor main;
    QColor side;
};

// The order decides the photo names, as seedMenus counts up from 300 along this list: the first
// dish gets d300.jpg and the sixteenth d315.jpg.
const std::vector<DemoDish> &demoDishes()
{
    static const std::vector<DemoDish> dishes = {
        {"小米南瓜粥", QColor(240, 180, 60), QColor(250, 220, 120)},
        {"鸡蛋羹", QColor(250, 215, 90), QColor(120, 170, 80)},
        {"奶香馒头", QColor(248, 240, 220), QColor(230, 210, 170)},
        {"红烧肉", QColor(150, 60, 30), QColor(90, 150, 60)},
        {"番茄炒蛋", QColor(220, 50, 40), QColor(250, 210, 60)},
        {"清炒西兰花", QColor(60, 150, 60), QColor(240, 240, 230)},
        {"肉末茄子", QColor(110, 60, 120), QColor(160, 90, 50)},
        {"紫菜蛋花汤", QColor(60, 70, 50), QColor(250, 220, 100)},
        {"香蕉", QColor(250, 225, 80), QColor(240, 200, 60)},
        {"酸奶水果杯", QColor(250, 250, 245), QColor(220, 60, 90)},
        {"清蒸鲈鱼", QColor(210, 210, 200), QColor(60, 140, 60)},
        {"玉米排骨汤", QColor(240, 200, 70), QColor(180, 120, 80)},
        {"胡萝卜炒肉丝", QColor(240, 120, 40), QColor(170, 100, 70)},
        {"白米饭", QColor(252, 252, 250), QColor(240, 240, 235)},
        {"蔬菜面条", QColor(245, 225, 160), QColor(70, 150, 70)},
        {"苹果", QColor(220, 40, 40), QColor(120, 170, 60)},
    };
    return dishes;
}

// The day as stored in menus.day. Menus are found by comparing this text for equality, so the
// pattern has to stay the same as the one validDay accepts.
std::string dayText(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd")).toStdString();
}

std::int64_t catalogueId(Database &db, const std::string &name)
{
    // Looks by name alone, which is enough while seeding because seedMenus gives dishes to one
    // school only. An unknown name gives 0, and a link to 0 would not show in a meal, since
    // mealJson joins the links with the catalogue.
    const auto row = db.queryOne("SELECT id FROM dish_catalogue WHERE name = ?", {name});
    return row ? row->integer("id") : 0;
}

// Writes 15 menus, three meals on each of five days from monday on. The catalogue has to be filled
// first, because the dishes are looked up by name. The entries of kinds are matched by place: 0 is
// breakfast, 1 lunch, 2 the snack.
void seedMenuWeek(Database &db, std::int64_t schoolId, const QDate &monday, const std::vector<std::int64_t> &kinds)
{
    // Breakfast, lunch and afternoon snack of each weekday; dishes rotate.
    static const std::vector<std::vector<const char *>> breakfasts = {
        {"小米南瓜粥", "鸡蛋羹", "奶香馒头"}, {"蔬菜面条", "鸡蛋羹"}, {"小米南瓜粥", "奶香馒头", "香蕉"},
        {"蔬菜面条", "苹果"}, {"小米南瓜粥", "鸡蛋羹", "奶香馒头", "香蕉"}};
    static const std::vector<std::vector<const char *>> lunches = {
        {"白米饭", "红烧肉", "清炒西兰花", "紫菜蛋花汤"}, {"白米饭", "番茄炒蛋", "肉末茄子", "玉米排骨汤"},
        {"白米饭", "清蒸鲈鱼", "清炒西兰花", "紫菜蛋花汤", "胡萝卜炒肉丝"}, {"白米饭", "胡萝卜炒肉丝", "番茄炒蛋", "玉米排骨汤"},
        {"白米饭", "红烧肉", "肉末茄子", "清炒西兰花", "紫菜蛋花汤", "番茄炒蛋", "清蒸鲈鱼"}};
    static const std::vector<std::vector<const char *>> snacks = {
        {"酸奶水果杯"}, {"香蕉", "苹果"}, {"酸奶水果杯", "苹果"}, {"香蕉"}, {"酸奶水果杯", "香蕉", "苹果"}};
    // One remark per weekday, shown with lunch only; the other meals get an empty content.
    static const std::vector<const char *> contents = {
        "营养均衡，荤素搭配，少油少盐。", "今天的午餐有孩子们最爱的番茄炒蛋。", "", "多吃蔬菜身体好。",
        "周五加餐：小朋友一起分享水果。"};
    for (int day = 0; day < 5; ++day) {
        const auto date = dayText(monday.addDays(day));
        const std::vector<const std::vector<std::vector<const char *>> *> meals = {&breakfasts, &lunches, &snacks};
        // Stops at the shorter of the two lists. seedMenus passes four kinds for three meal lists,
        // so the fourth kind exists but has no menus.
        for (size_t meal = 0; meal < meals.size() && meal < kinds.size(); ++meal) {
            // class_id is NULL because these are menus of the whole school, the ones
            // findByClOrScIdAndDate reads unless the school's recipe_type is "CLASS".
            const auto menuId = db.insert("INSERT INTO menus(school_id, class_id, meal_kind_id, day, content) "
                                          "VALUES(?, NULL, ?, ?, ?)",
                                          {schoolId, kinds[meal], date, std::string(meal == 1 ? contents[day] : "")});
            int position = 0;
            // position counts from 0 within each meal and keeps the dishes in the order of the
            // list above.
            for (const char *name : (*meals[meal])[day])
                db.run("INSERT INTO menu_dishes(menu_id, recipes_id, position) VALUES(?, ?, ?)",
                       {menuId, catalogueId(db, name), std::int64_t(position++)});
        }
    }
}

// Empty when there is no such school, so the checks below use it both to test that the school
// exists and to read its recipe_type.
std::optional<DbRow> schoolRow(Database &db, std::int64_t schoolId)
{
    return db.queryOne("SELECT id, name, recipe_type FROM schools WHERE id = ?", {schoolId});
}

// Who may change a school's menus in the app: its teachers and director,
// and only while the school keeps one menu for the whole school (class
// menus are kept on the web back office).
std::optional<Json::Value> refuseMenuChange(ActionContext &context, std::int64_t schoolId)
{
    // Gives the refusal to send back, or nothing when the change may go ahead. An unknown school
    // is told apart as -180 before the user's rights are looked at.
    auto &db = context.db();
    const auto school = schoolRow(db, schoolId);
    if (!school)
        return reply::status(-180);
    const auto user = userById(db, context.userId());
    // The school id may come from the form, so comparing it with the user's own school keeps staff
    // of one school from changing another's menus. The role is read from the database on each
    // request, so a changed role counts at once.
    if (!user || user->integer("school_id") != schoolId || user->integer("role") == Parent
        || school->text("recipe_type") != "SCHOOL")
        return reply::status(-501);
    return std::nullopt;
}

// Who may read a school's meal kinds, menus and dishes: its own people.
std::optional<Json::Value> refuseMenuRead(ActionContext &context, std::int64_t schoolId)
{
    auto &db = context.db();
    if (!schoolRow(db, schoolId))
        return reply::status(-180);
    // Unlike refuseMenuChange this lets parents through and does not look at recipe_type, so class
    // menus can be read here though not changed.
    if (schoolId != schoolOf(db, context.userId()))
        return reply::status(-501);
    return std::nullopt;
}

// The school id of the form, or the signed-in user's school when it is missing.
std::int64_t formSchool(ActionContext &context)
{
    // The id is taken as sent, without a look at whom it belongs to. Callers therefore hand the
    // result to refuseMenuRead or refuseMenuChange before using it in a query.
    if (const auto id = context.form().integer("schoolId"))
        return *id;
    return schoolOf(context.db(), context.userId());
}

Json::Value findTypesBySchoolId(ActionContext &context)
{
    const auto schoolId = formSchool(context);
    if (auto refused = refuseMenuRead(context, schoolId))
        return *refused;
    auto &db = context.db();
    auto value = reply::ok();
    // Set up front so that a school without meal kinds still sends an empty array instead of
    // leaving the key out. The other lists in these replies are started the same way.
    value["meals"] = Json::Value(Json::arrayValue);
    for (const auto &row : db.query("SELECT id, name FROM meal_kinds WHERE school_id = ? ORDER BY position, id",
                                    {schoolId})) {
        Json::Value meal;
        meal["clOrScMealId"] = Json::Int64(row.integer("id"));
        meal["mealName"] = row.text("name");
        value["meals"].append(meal);
    }
    return value;
}

// Refuses text that does not fit the pattern as well as days the calendar lacks, such as
// 2023-02-30.
bool validDay(const std::string &text)
{
    return QDate::fromString(QString::fromStdString(text), QStringLiteral("yyyy-MM-dd")).isValid();
}

// Expects a row of menus joined with meal_kinds: name is the meal kind's name, which menus itself
// does not hold. The dishes are fetched here, with one query for each menu.
Json::Value mealJson(Database &db, const DbRow &menu)
{
    Json::Value meal;
    meal["menuId"] = Json::Int64(menu.integer("id"));
    meal["clOrScMealId"] = Json::Int64(menu.integer("meal_kind_id"));
    meal["schoolId"] = Json::Int64(menu.integer("school_id"));
    // Left out for a menu of the whole school, so the presence of classId tells the two sorts
    // apart.
    if (!menu.isNull("class_id"))
        meal["classId"] = Json::Int64(menu.integer("class_id"));
    meal["mealName"] = menu.text("name");
    meal["content"] = menu.text("content");
    meal["mealInfos"] = Json::Value(Json::arrayValue);
    // Two ids go out for each dish. menuRelId names the link within this meal and is what
    // delByMenuRelId takes; recipesId names the catalogue entry and is what saveRecipes takes to
    // change a dish. Equal positions fall back to the order of insertion.
    for (const auto &dish : db.query("SELECT d.id AS rel, c.id AS recipes, c.name, c.photo_path FROM menu_dishes d "
                                     "JOIN dish_catalogue c ON c.id = d.recipes_id WHERE d.menu_id = ? "
                                     "ORDER BY d.position, d.id",
                                     {menu.integer("id")})) {
        Json::Value info;
        info["menuRelId"] = Json::Int64(dish.integer("rel"));
        info["recipesId"] = Json::Int64(dish.integer("recipes"));
        info["dishName"] = dish.text("name");
        info["photoPath"] = dish.text("photo_path");
        meal["mealInfos"].append(info);
    }
    return meal;
}

Json::Value findByClOrScIdAndDate(ActionContext &context)
{
    const auto schoolId = formSchool(context);
    if (auto refused = refuseMenuRead(context, schoolId))
        return *refused;
    auto &db = context.db();
    // Used below without a test for emptiness, because refuseMenuRead has already answered -180
    // for a school that does not exist.
    const auto school = schoolRow(db, schoolId);
    const auto day = context.form().value("date");
    if (!validDay(day))
        return reply::malformed("date");
    DbRows menus;
    // Ends in a space, as each branch below appends its own condition. The school and day marks
    // come first, so a class id has to be the third value.
    const std::string select = "SELECT m.id, m.school_id, m.class_id, m.meal_kind_id, m.content, k.name FROM menus m "
                               "JOIN meal_kinds k ON k.id = m.meal_kind_id WHERE m.school_id = ? AND m.day = ? ";
    // A school with class menus must be asked for one class; for other schools a classId in the
    // form is ignored. The class needs no check of its own here, since the query is still bound to
    // the school already checked.
    if (school->text("recipe_type") == "CLASS") {
        const auto classId = context.form().integer("classId");
        if (!classId)
            return reply::malformed("classId");
        menus = db.query(select + "AND m.class_id = ? ORDER BY k.position, m.id", {schoolId, day, *classId});
    } else {
        menus = db.query(select + "AND m.class_id IS NULL ORDER BY k.position, m.id", {schoolId, day});
    }
    auto value = reply::ok();
    value["cycleRecipes"] = Json::Value(Json::arrayValue);
    for (const auto &menu : menus)
        value["cycleRecipes"].append(mealJson(db, menu));
    return value;
}

Json::Value delByMenuId(ActionContext &context)
{
    const auto schoolId = formSchool(context);
    if (auto refused = refuseMenuChange(context, schoolId))
        return *refused;
    const auto menuId = context.form().integer("menuId");
    auto &db = context.db();
    // A menu of another school is answered like one that does not exist. Without the school_id
    // condition a valid id from elsewhere would get past refuseMenuChange, which looks only at the
    // school.
    if (!menuId || !db.queryOne("SELECT id FROM menus WHERE id = ? AND school_id = ?", {*menuId, schoolId}))
        return reply::malformed("menuId");
    // The tables declare no foreign keys, so deleting the menu alone would leave its menu_dishes
    // rows behind. The transaction makes the two deletes take effect together.
    Database::Transaction transaction(db);
    db.run("DELETE FROM menu_dishes WHERE menu_id = ?", {*menuId});
    db.run("DELETE FROM menus WHERE id = ?", {*menuId});
    transaction.commit();
    return reply::ok();
}

Json::Value delByMenuRelId(ActionContext &context)
{
    const auto schoolId = formSchool(context);
    if (auto refused = refuseMenuChange(context, schoolId))
        return *refused;
    const auto relId = context.form().integer("menuRelId");
    auto &db = context.db();
    // menu_dishes holds no school of its own, so the link's school is found through its menu.
    if (!relId
        || !db.queryOne("SELECT d.id FROM menu_dishes d JOIN menus m ON m.id = d.menu_id "
                        "WHERE d.id = ? AND m.school_id = ?",
                        {*relId, schoolId}))
        return reply::malformed("menuRelId");
    // Removes only the link. The catalogue entry stays for other meals, and the menu stays even
    // when this was its last dish. Positions may keep a gap: 0, 1, 2 without the middle one is 0,
    // 2, and the next dish added gets 3.
    db.run("DELETE FROM menu_dishes WHERE id = ?", {*relId});
    return reply::ok();
}

bool acceptablePhotoPath(const std::string &path)
{
    // The length is in bytes. Two dots in a row are refused anywhere in the path, also inside a
    // file name, so that an upload path cannot climb out of its folder.
    if (path.size() > kMaxPhotoPath || path.find("..") != std::string::npos)
        return false;
    // Empty means no photo. rfind with position 0 only tests the start of the text, and the
    // prefixes are matched in lower case only.
    return path.empty() || path.rfind("http://", 0) == 0 || path.rfind("https://", 0) == 0
        || path.rfind("upload/", 0) == 0;
}

// The catalogue entry of that name and photo, added when the school has none.
std::int64_t catalogueEntry(Database &db, std::int64_t schoolId, const std::string &name, const std::string &photo)
{
    // Name and photo must both match. The same dish with a new photo gets an entry of its own, so
    // meals that use the old entry keep the picture they had.
    if (const auto row = db.queryOne("SELECT id FROM dish_catalogue WHERE school_id = ? AND name = ? AND photo_path = ?",
                                      {schoolId, name, photo}))
        return row->integer("id");
    return db.insert("INSERT INTO dish_catalogue(school_id, name, photo_path) VALUES(?, ?, ?)", {schoolId, name, photo});
}

// Adds the listed dishes to the school's meal of that day and kind (made when
// missing); an entry with "recipesId" changes that dish of the meal instead.
Json::Value saveRecipes(ActionContext &context)
{
    // Works in two passes: the form is gathered into entries and checked, then the meal is found
    // or made and the entries are written. Most bad input is thus refused before anything is
    // written; a recipesId can only be checked once the meal is known.
    const auto schoolId = formSchool(context);
    if (auto refused = refuseMenuChange(context, schoolId))
        return *refused;
    auto &db = context.db();
    const auto &form = context.form();
    const auto day = form.value("date");
    if (!validDay(day))
        return reply::malformed("date");
    const auto kind = form.integer("clOrScMealId");
    // The kind has to be the school's own, or the menu would be listed under another school's meal
    // name.
    if (!kind || !db.queryOne("SELECT id FROM meal_kinds WHERE id = ? AND school_id = ?", {*kind, schoolId}))
        return reply::malformed("clOrScMealId");
    // One dish as sent. The optionals keep a field that was not sent apart from one sent empty,
    // which matters for the photo below.
    struct Entry
    {
        std::optional<std::int64_t> recipesId;
        std::optional<std::string> name;
        std::optional<std::string> photo;
    };
    // Keyed by number so that new dishes are added in index order however the form orders its
    // fields; sorted as text, mealInfos[10] would come before mealInfos[2]. Gaps do no harm:
    // indexes 0 and 5 simply give two dishes.
    std::map<int, Entry> entries;
    for (const auto &[key, text] : form.fields()) {
        int index = -1;
        char field[32] = {};
        // "mealInfos[2].dishName" gives index 2 and field "dishName". Other form fields, such as
        // date, do not yield both values and are skipped, and so are indexes outside 0 to 29,
        // without an error. The width 31 leaves room for the closing zero in field[32].
        if (std::sscanf(key.c_str(), "mealInfos[%d].%31s", &index, field) != 2 || index < 0 || index >= kMaxDishes)
            continue;
        const std::string name(field);
        // Makes the entry even when the field name turns out to be unknown. A lone
        // mealInfos[3].other therefore ends in a refusal naming mealInfos[3].dishName.
        auto &entry = entries[index];
        if (name == "recipesId") {
            const auto id = form.integer(key);
            if (!id)
                return reply::malformed(key);
            entry.recipesId = *id;
        } else if (name == "dishName") {
            entry.name = text;
        } else if (name == "photoPath") {
            entry.photo = text;
        }
    }
    if (entries.empty())
        return reply::malformed("mealInfos");
    for (const auto &[index, entry] : entries) {
        // The name is required for a changed dish too, as the changed link is pointed at an entry
        // found by name and photo.
        if (!entry.name || entry.name->empty() || !fitsLength(*entry.name, kMaxDishName))
            return reply::malformed("mealInfos[" + std::to_string(index) + "].dishName");
        if (entry.photo && !acceptablePhotoPath(*entry.photo))
            return reply::malformed("mealInfos[" + std::to_string(index) + "].photoPath");
    }
    Database::Transaction transaction(db);
    std::int64_t menuId = 0;
    // Reuses the whole school's menu for that day and kind, so a second save adds to the meal
    // instead of making another one.
    if (const auto menu = db.queryOne("SELECT id FROM menus WHERE school_id = ? AND class_id IS NULL AND day = ? "
                                      "AND meal_kind_id = ?",
                                      {schoolId, day, *kind}))
        menuId = menu->integer("id");
    else
        menuId = db.insert("INSERT INTO menus(school_id, class_id, meal_kind_id, day, content) VALUES(?, NULL, ?, ?, '')",
                           {schoolId, *kind, day});
    // New dishes go after the present ones: highest positions of 4 give 5, and a meal without
    // dishes gives -1 + 1 = 0. The aggregate yields a row even with no dishes, so the result can
    // be read directly.
    auto position = db.queryOne("SELECT COALESCE(MAX(position), -1) + 1 AS next FROM menu_dishes WHERE menu_id = ?",
                                {menuId})
                        ->integer("next");
    for (const auto &[index, entry] : entries) {
        if (entry.recipesId) {
            const auto current = db.queryOne("SELECT d.id, c.photo_path FROM menu_dishes d JOIN dish_catalogue c "
                                             "ON c.id = d.recipes_id WHERE d.menu_id = ? AND d.recipes_id = ?",
                                             {menuId, *entry.recipesId});
            // The dish has to be in this meal already, so a recipesId sent for a meal just made
            // above ends here, before the commit is reached.
            if (!current)
                return reply::malformed("mealInfos[" + std::to_string(index) + "].recipesId");
            // A photo that was not sent keeps the present one; one sent empty takes the photo
            // away.
            const auto photo = entry.photo ? *entry.photo : current->text("photo_path");
            // Points the same link at another catalogue entry, so the dish keeps its menuRelId and
            // its place in the meal, and other meals with the old entry do not change.
            db.run("UPDATE menu_dishes SET recipes_id = ? WHERE id = ?",
                   {catalogueEntry(db, schoolId, *entry.name, photo), current->integer("id")});
        } else {
            db.run("INSERT INTO menu_dishes(menu_id, recipes_id, position) VALUES(?, ?, ?)",
                   {menuId, catalogueEntry(db, schoolId, *entry.name, entry.photo.value_or("")), position++});
        }
    }
    transaction.commit();
    return reply::ok();
}

Json::Value findDishesBySchoolId(ActionContext &context)
{
    const auto schoolId = formSchool(context);
    if (auto refused = refuseMenuRead(context, schoolId))
        return *refused;
    auto &db = context.db();
    auto value = reply::ok();
    value["schoolRecipes"] = Json::Value(Json::arrayValue);
    // Lists entries that no meal uses any longer as well, since removing dishes or menus does not
    // touch the catalogue. A dish saved with two photos appears twice, under two ids.
    for (const auto &row : db.query("SELECT id, name, photo_path FROM dish_catalogue WHERE school_id = ? ORDER BY id",
                                    {schoolId})) {
        Json::Value dish;
        dish["recipesId"] = Json::Int64(row.integer("id"));
        dish["dishName"] = row.text("name");
        dish["photoPath"] = row.text("photo_path");
        value["schoolRecipes"].append(dish);
    }
    return value;
}

// A class's weekly plan, for people of the class's school.
Json::Value findCoursesByClassId(ActionContext &context)
{
    auto &db = context.db();
    const auto classId = context.form().integer("classId");
    const auto theClass = classId ? db.queryOne("SELECT id, name, school_id FROM classes WHERE id = ?", {*classId})
                                  : std::nullopt;
    if (!theClass)
        return reply::malformed("classId");
    // The school comes from the class's row and not from the form, so a class of another school is
    // refused whatever else was sent.
    if (theClass->integer("school_id") != schoolOf(db, context.userId()))
        return reply::status(-501);
    const auto dayIndex = context.form().integer("dayIndex");
    // The LEFT JOIN keeps lessons without a teacher; a plain join would drop them from the plan.
    std::string sql = "SELECT p.id, p.teacher_id, u.nick, p.course_name, p.start_time, p.end_time, p.day_index "
                      "FROM course_plan p LEFT JOIN users u ON u.id = p.teacher_id WHERE p.class_id = ? ";
    std::vector<DbValue> values{*classId};
    // Without dayIndex the whole week is returned. The condition and its value are added together,
    // so the marks and values stay in step.
    if (dayIndex) {
        sql += "AND p.day_index = ? ";
        values.emplace_back(*dayIndex);
    }
    auto value = reply::ok();
    value["courseRels"] = Json::Value(Json::arrayValue);
    // The order is that of insertion, not of the clock: in the demo plan class 1 gets its 14:00
    // lesson of day 3 before the one at 08:40.
    for (const auto &row : db.query(sql + "ORDER BY p.id", values)) {
        Json::Value course;
        course["relId"] = Json::Int64(row.integer("id"));
        // Both teacher fields are left out for a lesson that has no teacher.
        if (!row.isNull("teacher_id")) {
            course["teacherId"] = Json::Int64(row.integer("teacher_id"));
            course["teacherName"] = row.text("nick");
        }
        course["classId"] = Json::Int64(*classId);
        course["className"] = theClass->text("name");
        course["courseName"] = row.text("course_name");
        course["startTime"] = row.text("start_time");
        course["endTime"] = row.text("end_time");
        course["dayIndex"] = Json::Int64(row.integer("day_index"));
        value["courseRels"].append(course);
    }
    return value;
}

// Escapes the title but puts the body in as it is, so callers have to escape any database text
// they place in the body.
std::string sitePage(const std::string &title, const std::string &body)
{
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
           "content=\"width=device-width,initial-scale=1\"><title>"
        + htmlEscape(title)
        + "</title><style>body{font-family:sans-serif;margin:0;color:#333}"
          "header{background:#4d802b;color:#fff;padding:18px 14px}h1{font-size:20px;margin:0}"
          "section{padding:12px 14px;border-bottom:1px solid #eee}h2{font-size:16px;color:#4d802b;margin:4px 0}"
          "a{color:#2a6fb0}p{font-size:14px;line-height:1.6}</style></head><body>"
        + body + "</body></html>";
}

// The school's micro site: "school_findBySchoolId.action?schoolId=…".
std::string schoolSite(ActionContext &context)
{
    auto &db = context.db();
    const auto schoolId = context.form().integer("schoolId");
    // A missing id and an unknown school lead to the same placeholder page.
    const auto school = schoolId ? schoolRow(db, *schoolId) : std::nullopt;
    if (!school)
        return sitePage("园区信息", "<section><p>暂无园区信息...</p></section>");
    const auto id = std::to_string(school->integer("id"));
    // Escaped for use in the body. The title below gets the raw name instead, because sitePage
    // escapes it and it would otherwise be escaped twice.
    const auto name = htmlEscape(school->text("name"));
    return sitePage(school->text("name"),
                    "<header><h1>" + name + "</h1><p>快乐成长 · 健康启航</p></header>"
                    "<section><h2>园所简介</h2><p>" + name
                        + "创办于2008年，是一所省一级幼儿园，现有12个教学班，"
                          "坚持以游戏为基本活动，让每个孩子在爱与自由中成长。</p>"
                          "<p><a id=\"about\" href=\"school_sitePage.action?schoolId=" + id
                        + "&amp;page=teachers\">师资力量</a></p></section>"
                          "<section><h2>招生信息</h2><p>2027年秋季招生报名将于5月开始，欢迎家长预约参观。</p>"
                          "<p><a id=\"enrol\" href=\"school_sitePage.action?schoolId=" + id
                        + "&amp;page=enrol\">了解招生详情</a></p></section>"
                          "<section><h2>联系我们</h2><p>电话：0571-88886666</p></section>");
}

std::string schoolSitePage(ActionContext &context)
{
    auto &db = context.db();
    const auto schoolId = context.form().integer("schoolId");
    const auto school = schoolId ? schoolRow(db, *schoolId) : std::nullopt;
    if (!school)
        return sitePage("园区信息", "<section><p>暂无园区信息...</p></section>");
    // Any other value of page, or none, falls through to the list of teachers.
    if (context.form().value("page") == "enrol")
        return sitePage("招生详情", "<header><h1>招生详情</h1></header><section><p>招收2024年9月1日前出生的适龄幼儿，"
                                    "小班、中班、插班生均可报名。</p></section>");
    std::string teachers;
    // Nick and introduction are escaped here because they go into the body, which sitePage does
    // not escape.
    for (const auto &row : db.query("SELECT nick, introduce FROM users WHERE school_id = ? AND role IN (2, 3) ORDER BY id",
                                    {school->integer("id")}))
        teachers += "<section><h2>" + htmlEscape(row.text("nick")) + "</h2><p>" + htmlEscape(row.text("introduce"))
            + "</p></section>";
    return sitePage("师资力量", "<header><h1>师资力量</h1></header>" + teachers);
}

} // namespace

// Needs the schools to be there already. It inserts without looking for earlier demo rows, so
// another run on the same database would add the kinds, dishes and menus again.
void seedMenus(Database &db, ImageStore &images)
{
    // The tables are made before the school is looked for, so the actions have them to query even
    // when nothing gets seeded.
    if (!db.exec(kSchema))
        return;
    const auto school = db.queryOne("SELECT id FROM schools ORDER BY id LIMIT 1");
    if (!school)
        return;
    const auto schoolId = school->integer("id");
    std::vector<std::int64_t> kinds;
    std::int64_t position = 0;
    // kinds keeps the new ids in this order, on which seedMenuWeek relies to match them with its
    // meals.
    for (const char *name : {"早餐", "午餐", "午点", "晚餐"})
        kinds.push_back(db.insert("INSERT INTO meal_kinds(school_id, name, position) VALUES(?, ?, ?)",
                                  {schoolId, std::string(name), position++}));
    std::uint32_t seed = 300;
    for (const auto &dish : demoDishes()) {
        std::string path;
        // When the image cannot be stored the path stays empty and the dish is still added, only
        // without a photo.
        if (const auto md5 = images.put(dishPhoto(seed, dish.main, dish.side))) {
            path = "upload/dish/d" + std::to_string(seed) + ".jpg";
            // substr(7) cuts off "upload/", so "upload/dish/d300.jpg" is named "dish/d300.jpg" in
            // the image store, while the catalogue keeps the full path.
            images.nameUpload(path.substr(7), *md5);
        }
        // Counts on after a failed image too, so the later dishes keep their own picture and file
        // name.
        ++seed;
        db.run("INSERT INTO dish_catalogue(school_id, name, photo_path) VALUES(?, ?, ?)",
               {schoolId, std::string(dish.name), path});
    }
    // This week's menus, and last and next week's, so that a demo running
    // over a weekend still has a week around it.
    const QDate today = QDate::currentDate();
    // dayOfWeek runs from 1 for Monday to 7 for Sunday: on a Wednesday this goes back 1 - 3 = -2
    // days, on a Sunday 1 - 7 = -6.
    const QDate monday = today.addDays(1 - today.dayOfWeek());
    for (int week = -1; week <= 1; ++week)
        seedMenuWeek(db, schoolId, monday.addDays(7 * week), kinds);

    // A lesson of the demo plan; a teacherId of 0 stands for no teacher and is stored as NULL.
    struct Course
    {
        std::int64_t classId;
        std::int64_t teacherId;
        const char *name;
        const char *start;
        const char *end;
        int day;
    };
    // The class and teacher ids are written out, so they have to match the rows already in classes
    // and users; the table itself does not check them.
    static const std::vector<Course> courses = {
        {1, 2, "绘本阅读", "08:30:00", "09:10:00", 1}, {1, 2, "户外游戏", "10:30:00", "11:10:00", 1},
        {1, 4, "音乐律动", "14:30:00", "15:00:00", 1}, {1, 2, "美术手工", "09:00:00", "09:40:00", 2},
        {1, 4, "体育活动", "10:00:00", "10:40:00", 2}, {1, 0, "科学探索", "14:00:00", "14:40:00", 3},
        {1, 2, "数学游戏", "08:40:00", "09:20:00", 3}, {1, 2, "语言表达", "09:00:00", "09:40:00", 4},
        {1, 4, "户外游戏", "10:20:00", "11:00:00", 4}, {1, 2, "生活自理", "14:30:00", "15:10:00", 5},
        {1, 2, "儿歌表演", "08:50:00", "09:30:00", 5}, {2, 3, "英语启蒙", "08:30:00", "09:10:00", 1},
        {2, 4, "体能训练", "10:00:00", "10:40:00", 2}, {2, 3, "手工折纸", "09:00:00", "09:40:00", 3},
        {2, 3, "绘本阅读", "14:30:00", "15:10:00", 4}, {2, 4, "足球游戏", "10:00:00", "10:40:00", 5},
    };
    // Turns teacher 0 into NULL, which findCoursesByClassId tests before it adds the teacher
    // fields.
    for (const auto &course : courses)
        db.run("INSERT INTO course_plan(class_id, teacher_id, course_name, start_time, end_time, day_index) "
               "VALUES(?, ?, ?, ?, ?, ?)",
               {course.classId, course.teacherId ? DbValue(course.teacherId) : DbValue(nullptr),
                std::string(course.name), std::string(course.start), std::string(course.end),
                std::int64_t(course.day)});
}

void registerMenuActions(SchoolServer &server)
{
    // The actions ask for a signed-in user because their checks start from context.userId().
    auto &registry = server.actions();
    registry.add("school_findTypesBySchoolId.action", Access::SignedIn, findTypesBySchoolId);
    registry.add("cycleRecipesRel_findByClOrScIdAndDate.action", Access::SignedIn, findByClOrScIdAndDate);
    registry.add("cycleRecipesRel_delByMenuId.action", Access::SignedIn, delByMenuId);
    registry.add("cycleRecipesRel_delByMenuRelId.action", Access::SignedIn, delByMenuRelId);
    registry.add("cycleRecipesRel_saveRecipes.action", Access::SignedIn, saveRecipes);
    registry.add("cycleRecipesRel_findDishesBySchoolId.action", Access::SignedIn, findDishesBySchoolId);
    registry.add("courseRel_findByClassId.action", Access::SignedIn, findCoursesByClassId);
    // The two pages are open to visitors without a session, so they take the school from the form
    // alone. schoolSite writes the second page's name into its links, so renaming it here means
    // changing those links too.
    server.addPage("school_findBySchoolId.action", Page{Access::Public, schoolSite});
    server.addPage("school_sitePage.action", Page{Access::Public, schoolSitePage});
}
