/*
 * Serves the chat side of the app: the caller's own chat login, the groups they have silenced, and
 * lookups from classes, groups and chat names to pupils and users. Handlers that take a group id
 * go through memberGroup first and continue with the id it returns, while the chat-name lookups
 * share usersOfChatNames and differ in how they treat names without a match. The caller is
 * identified by the session's user id, and other people's records are limited by membership, class
 * or school. Shields are rows in chat_shields, which shielding adds, canelShielding removes and
 * findByGroupId lists.
 */
#include "Actions.h"

#include "ActionContext.h"
#include "ActionRegistry.h"
#include "ChatAccounts.h"
#include "Database.h"

#include <set>
#include <vector>

using namespace actionsupport;

namespace {

// Covers more than membership: an unknown group or class, a caller without a user row and a
// missing chat account get this status too, so a client can't tell them apart.
constexpr int kNotMember = -2;
constexpr int kAlreadyShielded = -420;
constexpr int kNotShielded = -421;
constexpr int kNoStudents = -122;
// Bounds the work of one request, since each name costs a query. Names from index 500 on are
// ignored.
constexpr size_t kMaxNames = 500;

// The family group, when the signed-in user belongs to it (a parent of the
// pupil or a teacher of the pupil's class; the director of the school).
std::optional<std::string> memberGroup(ActionContext &context, const std::string &groupId)
{
    // The id is matched without regard to case, but the result is the spelling stored in
    // chat_groups. Callers must go on with that result, because chat_shields is compared exactly
    // and a client's own spelling could miss or duplicate a row.
    auto &db = context.db();
    const auto group = db.queryOne("SELECT g.group_id, s.id AS student_id, s.class_id, c.school_id FROM chat_groups g "
                                   "JOIN students s ON s.id = g.student_id JOIN classes c ON c.id = s.class_id "
                                   "WHERE lower(g.group_id) = lower(?)",
                                   {groupId});
    if (!group)
        return std::nullopt;
    const auto user = userById(db, context.userId());
    if (!user)
        return std::nullopt;
    // The checks run from left to right and stop at the first match, so a parent costs one query
    // here. The director's role alone is not enough; the school must match too.
    const bool member =
        db.queryOne("SELECT 1 FROM parents WHERE student_id = ? AND user_id = ?", {group->integer("student_id"), context.userId()})
        || db.queryOne("SELECT 1 FROM class_teachers WHERE class_id = ? AND user_id = ?",
                       {group->integer("class_id"), context.userId()})
        || (user->integer("role") == Director && user->integer("school_id") == group->integer("school_id"));
    return member ? std::optional<std::string>(group->text("group_id")) : std::nullopt;
}

// Takes no user id from the form, so a caller can only get the login stored for their own
// session's user.
Json::Value getEmchatUserAndPassword(ActionContext &context)
{
    const auto account = context.db().queryOne("SELECT chat_name, chat_password FROM chat_accounts WHERE user_id = ?",
                                               {context.userId()});
    if (!account)
        return reply::status(kNotMember);
    auto value = reply::ok();
    value["chatUserName"] = account->text("chat_name");
    value["chatPassword"] = account->text("chat_password");
    return value;
}

// The family groups the user asked not to be alerted of.
Json::Value findByGroupId(ActionContext &context)
{
    // Reads no groupId from the form: the result is the caller's whole list of shielded groups.
    const auto rows = context.db().query("SELECT group_id FROM chat_shields WHERE user_id = ? ORDER BY group_id",
                                         {context.userId()});
    // Having no shields is reported as a status, not as an empty groupIds array.
    if (rows.empty())
        return reply::status(kNotShielded);
    auto value = reply::ok();
    Json::Value ids(Json::arrayValue);
    for (const auto &row : rows)
        ids.append(row.text("group_id"));
    value["groupIds"] = ids;
    return value;
}

// Adds one shield row per user and group. A repeated request is told so through kAlreadyShielded
// and writes nothing.
Json::Value shielding(ActionContext &context)
{
    const auto group = memberGroup(context, context.form().value("groupId"));
    if (!group)
        return reply::status(kNotMember);
    if (context.db().queryOne("SELECT 1 FROM chat_shields WHERE user_id = ? AND group_id = ?", {context.userId(), *group}))
        return reply::status(kAlreadyShielded);
    context.db().run("INSERT INTO chat_shields(user_id, group_id) VALUES(?, ?)", {context.userId(), *group});
    return reply::ok();
}

// Mirrors shielding: it needs the same membership, and a group that isn't shielded gives
// kNotShielded instead of a silent success.
Json::Value canelShielding(ActionContext &context)
{
    const auto group = memberGroup(context, context.form().value("groupId"));
    if (!group)
        return reply::status(kNotMember);
    if (!context.db().queryOne("SELECT 1 FROM chat_shields WHERE user_id = ? AND group_id = ?", {context.userId(), *group}))
        return reply::status(kNotShielded);
    context.db().run("DELETE FROM chat_shields WHERE user_id = ? AND group_id = ?", {context.userId(), *group});
    return reply::ok();
}

// The pupils of a class the teacher teaches (any class of the school for its director).
Json::Value findByClassId(ActionContext &context)
{
    auto &db = context.db();
    const auto classId = context.form().integer("classId");
    // The defaults apply only when the field is absent. A field that is present but unreadable
    // stays empty and is refused below, instead of falling back to 0 or 20.
    const auto start = context.form().has("start") ? context.form().integer("start") : std::optional<std::int64_t>(0);
    const auto limit = context.form().has("limit") ? context.form().integer("limit") : std::optional<std::int64_t>(20);
    if (!classId || !start || !limit || *start < 0 || *limit < 0)
        return reply::malformed("classId, start and limit are whole numbers");
    const auto user = userById(db, context.userId());
    const auto schoolClass = db.queryOne("SELECT id, name, school_id FROM classes WHERE id = ?", {*classId});
    if (!user || !schoolClass)
        return reply::status(kNotMember);
    // The class list has its own check because it covers many pupils: being a parent of one of
    // them does not open it.
    const bool allowed = db.queryOne("SELECT 1 FROM class_teachers WHERE class_id = ? AND user_id = ?", {*classId, context.userId()})
        || (user->integer("role") == Director && user->integer("school_id") == schoolClass->integer("school_id"));
    if (!allowed)
        return reply::status(kNotMember);
    // The LEFT JOIN keeps pupils who have no family group yet. Ordering by id keeps the pages
    // consistent from one request to the next.
    const auto rows = db.query("SELECT s.id, s.name, s.photo_path, g.group_id FROM students s "
                               "LEFT JOIN chat_groups g ON g.student_id = s.id WHERE s.class_id = ? "
                               "ORDER BY s.id LIMIT ? OFFSET ?",
                               {*classId, *limit, *start});
    // A page past the end gives this status as well. With 25 pupils and a limit of 20, start 0
    // gives 20 pupils, start 20 gives 5 and start 40 gives kNoStudents. A limit of 0 ends here
    // too.
    if (rows.empty())
        return reply::status(kNoStudents);
    auto value = reply::ok();
    Json::Value students(Json::arrayValue);
    for (const auto &row : rows) {
        Json::Value s(Json::objectValue);
        s["studentId"] = Json::Int64(row.integer("id"));
        s["groupId"] = row.text("group_id");
        s["photoPath"] = row.text("photo_path");
        s["studentName"] = row.text("name");
        s["classId"] = Json::Int64(*classId);
        s["className"] = schoolClass->text("name");
        students.append(s);
    }
    value["students"] = students;
    return value;
}

// The school user behind a messaging name, in the given school.
std::optional<DbRow> userOfChatName(Database &db, const std::string &name, std::int64_t schoolId)
{
    // The school is part of the condition, so a name from another school looks the same as one
    // that doesn't exist.
    return db.queryOne("SELECT u.*, a.chat_name FROM chat_accounts a JOIN users u ON u.id = a.user_id "
                       "WHERE lower(a.chat_name) = lower(?) AND u.school_id = ?",
                       {name, schoolId});
}

// A user's school record as the messaging lookups answer it.
Json::Value schoolRecord(const DbRow &row)
{
    // The row carries every column of users, so members are copied one by one and nothing else
    // reaches the reply. Note that userName is filled from the phone column.
    Json::Value user(Json::objectValue);
    user["nick"] = row.text("nick");
    user["picturePath"] = row.text("picture_path");
    user["roleId"] = Json::Int64(row.integer("role"));
    user["userId"] = Json::Int64(row.integer("id"));
    user["userName"] = row.text("phone");
    return user;
}

// The users behind the form's "emchatUserNames[0]", "[1]" ..., in the order
// asked: none for a name of no user of the caller's own school. Nullopt when
// the caller is no user.
std::optional<std::vector<std::optional<DbRow>>> usersOfChatNames(ActionContext &context)
{
    auto &db = context.db();
    const auto caller = userById(db, context.userId());
    if (!caller)
        return std::nullopt;
    std::vector<std::optional<DbRow>> users;
    // Reading stops at the first missing index: a form with [0], [1] and [3] yields two entries.
    for (size_t i = 0; i < kMaxNames; ++i) {
        const auto name = context.form().get("emchatUserNames[" + std::to_string(i) + "]");
        if (!name)
            break;
        // A name without a match is stored as an empty entry, not skipped, so entry i belongs to
        // name i. findByEmchatUserNames depends on this.
        users.push_back(userOfChatName(db, *name, caller->integer("school_id")));
    }
    return users;
}

// School records behind messaging names, for users of the caller's own school.
Json::Value findByEmchatNames(ActionContext &context)
{
    const auto users = usersOfChatNames(context);
    if (!users)
        return reply::status(kNotMember);
    auto value = reply::ok();
    Json::Value list(Json::arrayValue);
    for (const auto &row : *users) {
        // Unmatched names are dropped, so positions no longer line up with the request. Asking for
        // three names with the second unknown gives two records, and chatUserName tells which is
        // which.
        if (!row)
            continue;
        auto user = schoolRecord(*row);
        user["chatUserName"] = row->text("chat_name");
        list.append(user);
    }
    value["userList"] = list;
    return value;
}

// The same records paired by position with the names asked: an unknown name
// (or one of another school) gets an empty record in its place.
Json::Value findByEmchatUserNames(ActionContext &context)
{
    const auto users = usersOfChatNames(context);
    if (!users)
        return reply::status(kNotMember);
    auto value = reply::ok();
    Json::Value list(Json::arrayValue);
    // Here the same request gives three entries with an empty object in the middle, so the client
    // can pair them by index.
    for (const auto &row : *users)
        list.append(row ? schoolRecord(*row) : Json::Value(Json::objectValue));
    value["userList"] = list;
    return value;
}

// The pupil of a family group the caller belongs to, at the top level of the reply.
Json::Value findStudentByGroupId(ActionContext &context)
{
    const auto group = memberGroup(context, context.form().value("groupId"));
    if (!group)
        return reply::status(kNotMember);
    // An exact comparison is enough here, because memberGroup has already returned the id as
    // stored.
    const auto row = context.db().queryOne("SELECT s.id, s.name, s.photo_path, s.class_id, c.name AS class_name "
                                           "FROM chat_groups g JOIN students s ON s.id = g.student_id "
                                           "JOIN classes c ON c.id = s.class_id WHERE g.group_id = ?",
                                           {*group});
    if (!row)
        return reply::status(kNotMember);
    auto value = reply::ok();
    value["studentId"] = Json::Int64(row->integer("id"));
    value["groupId"] = *group;
    value["photoPath"] = row->text("photo_path");
    value["studentName"] = row->text("name");
    value["classId"] = Json::Int64(row->integer("class_id"));
    value["className"] = row->text("class_name");
    return value;
}

} // namespace

void registerEmchatUserActions(ActionRegistry &registry)
{
    registry.add("emchatUser_getEmchatUserAndPassword.action", Access::SignedIn, getEmchatUserAndPassword);
    registry.add("emchatUser_findByGroupId.action", Access::SignedIn, findByGroupId);
    registry.add("emchatUser_shielding.action", Access::SignedIn, shielding);
    registry.add("emchatUser_canelShielding.action", Access::SignedIn, canelShielding);
}

void registerChatContactActions(ActionRegistry &registry)
{
    registry.add("student_findByClassId.action", Access::SignedIn, findByClassId);
    registry.add("user_findByEmchatNames.action", Access::SignedIn, findByEmchatNames);
    registry.add("user_findByEmchatUserNames.action", Access::SignedIn, findByEmchatUserNames);
    registry.add("student_findByGroupId.action", Access::SignedIn, findStudentByGroupId);
}
