// The signed-in user's profile, other users' cards and the start page.
#include "Actions.h"

#include "ActionContext.h"
#include "ActionRegistry.h"
#include "Database.h"
#include "FeedSupport.h"
#include "JsonText.h"

using namespace actionsupport;

namespace {

// An empty path is accepted and clears the picture. Otherwise the text must start with one of the
// three prefixes: "upload/a.jpg" passes, "/upload/a.jpg" doesn't.
bool isPicturePath(const std::string &path)
{
    if (path.empty())
        return true;
    if (!fitsLength(path, 1024) || !isValidUtf8(path))
        return false;
    return path.rfind("http://", 0) == 0 || path.rfind("https://", 0) == 0 || path.rfind("upload/", 0) == 0;
}


// Changes just the fields the form contains: a missing key leaves its column alone, a key with an
// empty value blanks a text or picture column. All checks run before the first update, so a bad
// field refuses the whole request.
Json::Value setInfo(ActionContext &context)
{
    const auto &form = context.form();
    auto &db = context.db();
    // Ties a form key to its column and length limit. The column name is pasted into the SQL text
    // further down, so it has to come from this fixed table and not from the request.
    struct Field
    {
        const char *key;
        const char *column;
        size_t maxBytes;
    };
    static const Field textFields[] = {
        {"nick", "nick", 64},
        {"sex", "sex", 16},
        {"sign", "sign", 600},
    };
    for (const auto &field : textFields) {
        if (const auto value = form.get(field.key); value && !fitsLength(*value, field.maxBytes))
            return reply::malformed(std::string(field.key) + " too long");
    }
    for (const char *key : {"picturePath", "backgroundPath"}) {
        if (const auto value = form.get(key); value && !isPicturePath(*value))
            return reply::malformed(std::string(key) + " must be a picture address");
    }
    // Stays empty when the form has no addressId, which later skips that update. A value that
    // isn't a number is answered like an unknown address, with -13.
    std::optional<std::int64_t> addressId;
    if (form.has("addressId")) {
        addressId = form.integer("addressId");
        if (!addressId || !db.queryOne("SELECT id FROM addresses WHERE id = ?", {*addressId}))
            return reply::status(-13);
    }
    // One transaction covers the separate updates, so they are committed together.
    Database::Transaction transaction(db);
    const auto id = context.userId();
    for (const auto &field : textFields) {
        if (const auto value = form.get(field.key))
            db.run(std::string("UPDATE users SET ") + field.column + " = ? WHERE id = ?", {*value, id});
    }
    if (const auto value = form.get("picturePath"))
        db.run("UPDATE users SET picture_path = ? WHERE id = ?", {*value, id});
    if (const auto value = form.get("backgroundPath"))
        db.run("UPDATE users SET background_path = ? WHERE id = ?", {*value, id});
    if (addressId)
        db.run("UPDATE users SET address_id = ? WHERE id = ?", {*addressId, id});
    transaction.commit();
    return reply::ok();
}

// Another user of the caller's own school; users of other schools are not
// shown (their phone numbers and children are private to that school).
std::optional<DbRow> otherUser(ActionContext &context, int *status)
{
    // On failure the reason goes to status and nothing is returned; on success status is left
    // untouched. Callers therefore test the returned row first and read status after a failure.
    const auto userId = context.form().integer("userId");
    if (!userId) {
        *status = -1;
        return std::nullopt;
    }
    auto &db = context.db();
    auto user = userById(db, *userId);
    if (!user) {
        *status = -2;
        return std::nullopt;
    }
    // The school is taken from the caller's own account, not from the form, so a request can't
    // name a school to get past this test.
    if (user->integer("school_id") != schoolOf(db, context.userId())) {
        *status = -501;
        return std::nullopt;
    }
    return user;
}

// Gives the same profile that getInfo builds for the caller, less userName, for another person of
// the school.
Json::Value getOtherInfo(ActionContext &context)
{
    int status = 0;
    const auto user = otherUser(context, &status);
    if (!user)
        return reply::status(status);
    auto value = profile(context.db(), *user);
    value.removeMember("userName");
    value["status"] = 1;
    return value;
}

// Builds a fuller card than getOtherInfo: contact data, school, recent posts and children,
// gathered by separate queries once otherUser has let the request through.
Json::Value findByUserId(ActionContext &context)
{
    int status = 0;
    const auto user = otherUser(context, &status);
    if (!user)
        return reply::status(status);
    auto &db = context.db();
    auto value = reply::ok();
    value["userId"] = Json::Int64(user->integer("id"));
    value["roleId"] = Json::Int64(user->integer("role"));
    value["nick"] = user->text("nick");
    value["picturePath"] = user->text("picture_path");
    value["backgroundPath"] = user->text("background_path");
    value["telephone"] = user->text("phone");
    value["sign"] = user->text("sign");
    value["sex"] = user->text("sex");
    value["schoolId"] = Json::Int64(user->integer("school_id"));
    // If no school row is found, the name is sent as an empty string so that the key is still
    // there.
    const auto school = db.queryOne("SELECT name FROM schools WHERE id = ?", {user->integer("school_id")});
    value["schoolName"] = school ? school->text("name") : "";
    // The latest class-circle bodies of the person, each a JSON text with its
    // files' addresses filled in as the post list gives them.
    Json::Value content(Json::arrayValue);
    for (const auto &body : classCircleBodies(db, user->integer("id"), 20))
        content.append(feed::contentFor(context, body));
    value["content"] = content;
    Json::Value students(Json::arrayValue);
    // The inner joins leave out a child whose class row doesn't exist. For a user without rows in
    // parents the loop doesn't run and students is an empty array.
    const auto rows = db.query("SELECT s.id, s.name, s.photo_path, s.sex, s.birthdate, s.class_id, c.name AS class_name, "
                               "p.relation FROM parents p JOIN students s ON s.id = p.student_id "
                               "JOIN classes c ON c.id = s.class_id WHERE p.user_id = ? ORDER BY s.id",
                               {user->integer("id")});
    for (const auto &row : rows) {
        Json::Value student(Json::objectValue);
        student["studentId"] = Json::Int64(row.integer("id"));
        student["studentName"] = row.text("name");
        student["photoPath"] = row.text("photo_path");
        student["sex"] = row.text("sex");
        student["birthdate"] = row.text("birthdate");
        student["classId"] = Json::Int64(row.integer("class_id"));
        student["className"] = row.text("class_name");
        student["relation"] = row.text("relation");
        students.append(student);
    }
    value["students"] = students;
    return value;
}

// Public, because the page may be asked for before login; the phone in the form, not a session,
// decides which school's advert is sent.
Json::Value getStartPage(ActionContext &context)
{
    const auto &form = context.form();
    auto &db = context.db();
    const auto user = userByPhone(db, form.value("userName"));
    if (!user)
        return reply::status(-2);
    // Whatever isn't exactly "FLASH", a missing logoType included, is treated as START.
    const std::string kind = form.value("logoType") == "FLASH" ? "FLASH" : "START";
    const auto advert = db.queryOne("SELECT * FROM adverts WHERE school_id = ? AND logo_type = ?",
                                    {user->integer("school_id"), kind});
    if (!advert)
        return reply::status(-1);
    auto value = reply::ok();
    // The table holds a stored path; mainFileUrl turns it into an address the client can load.
    value["picture"] = context.state().mainFileUrl(advert->text("picture"));
    value["transition"] = Json::Int64(advert->integer("transition"));
    value["url"] = advert->text("url");
    value["version"] = advert->text("version");
    value["startDate"] = advert->text("start_date");
    value["endDate"] = advert->text("end_date");
    return value;
}

} // namespace

// Defined in actionsupport instead of the unnamed namespace because registerLiveUserActions
// registers it for the live base too.
Json::Value actionsupport::getInfo(ActionContext &context)
{
    const auto user = userById(context.db(), context.userId());
    // A session can outlive its account, so a signed-in caller may still have no row here.
    if (!user)
        return reply::status(-2);
    auto value = profile(context.db(), *user);
    value["status"] = 1;
    return value;
}

// The two actions that show another person are registered with a full Action, as they name
// "person.view" besides the sign-in; the short form has no place for it.
void registerUserActions(ActionRegistry &registry)
{
    registry.add("user_getInfo.action", Access::SignedIn, getInfo);
    registry.add("user_setInfo.action", Access::SignedIn, setInfo);
    registry.add("user_getOtherInfo.action", Action{Access::SignedIn, "person.view", getOtherInfo});
    registry.add("user_findByUserId.action", Action{Access::SignedIn, "person.view", findByUserId});
    registry.add("user_getStartPage.action", Access::Public, getStartPage);
}
