// Teachers wait for the director before they belong to a school or a class:
// a teacher registering with an existing school's name, or asking for a class
// through the join page, leaves a request that the school's director lists
// and decides. Until then the account sees nothing of that school or class.
#include "Actions.h"

#include "ActionContext.h"
#include "ActionRegistry.h"
#include "Database.h"

using namespace actionsupport;

namespace {

constexpr int kAgreeFailed = -18;
constexpr int kRefuseFailed = -19;
// Answered both for an empty list and for a decision on a request the director's school does not
// have.
constexpr int kNothingToDecide = -160;

// class_id is 0, not NULL, for a request to join the school itself. SQLite counts NULLs as
// distinct in a UNIQUE constraint, so with NULL the same teacher could pile up requests for one
// school.
constexpr const char *kSchema = R"SQL(
CREATE TABLE IF NOT EXISTS join_requests(id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL,
    school_id INTEGER NOT NULL, class_id INTEGER NOT NULL DEFAULT 0, created INTEGER NOT NULL,
    UNIQUE(user_id, school_id, class_id));
)SQL";

// The caller when they direct a school; nullopt otherwise.
std::optional<DbRow> director(ActionContext &context)
{
    // Role and school are looked up on each call, and both handlers use the returned school_id as
    // their limit: a director reaches requests of their own school and no others.
    auto user = userById(context.db(), context.userId());
    if (!user || user->integer("role") != Director || user->isNull("school_id"))
        return std::nullopt;
    return user;
}

Json::Value findJoinRequests(ActionContext &context)
{
    const auto boss = director(context);
    if (!boss)
        return reply::status(-501);
    // The LEFT JOIN keeps requests with class_id 0, which match no class; an inner join would hide
    // teachers who ask for the school alone.
    const auto rows = context.db().query(
        "SELECT r.id, r.user_id, r.class_id, r.created, u.nick, u.phone, c.name AS class_name FROM join_requests r "
        "JOIN users u ON u.id = r.user_id LEFT JOIN classes c ON c.id = r.class_id "
        "WHERE r.school_id = ? ORDER BY r.id",
        {boss->integer("school_id")});
    if (rows.empty())
        return reply::status(kNothingToDecide);
    auto value = reply::ok();
    Json::Value list(Json::arrayValue);
    for (const auto &row : rows) {
        Json::Value entry(Json::objectValue);
        entry["joinRequestId"] = Json::Int64(row.integer("id"));
        entry["userId"] = Json::Int64(row.integer("user_id"));
        entry["nick"] = row.text("nick");
        entry["telephone"] = row.text("phone");
        entry["classId"] = Json::Int64(row.integer("class_id"));
        entry["className"] = row.text("class_name");
        entry["created"] = Json::Int64(row.integer("created"));
        list.append(entry);
    }
    value["joinRequests"] = list;
    return value;
}

// "joinRequestId" and "isPass" ("Y" agrees, "N" refuses), by the director of
// the school the request is for.
Json::Value decideJoinRequest(ActionContext &context)
{
    const auto boss = director(context);
    if (!boss)
        return reply::status(-501);
    const auto id = context.form().integer("joinRequestId");
    const auto pass = context.form().value("isPass");
    if (!id || (pass != "Y" && pass != "N"))
        return reply::malformed("joinRequestId, isPass");
    auto &db = context.db();
    Database::Transaction transaction(db);
    // A request of another school looks the same as one that does not exist or was decided
    // already.
    const auto request = db.queryOne("SELECT * FROM join_requests WHERE id = ? AND school_id = ?",
                                     {*id, boss->integer("school_id")});
    if (!request)
        return reply::status(kNothingToDecide);
    const auto userId = request->integer("user_id");
    const auto schoolId = request->integer("school_id");
    const auto classId = request->integer("class_id");
    if (pass == "Y") {
        // Both statements check again at the moment of deciding: a school is given only to a user
        // who has none, and a class only to a user still in its school. If teacher 7 asked for
        // class 12 and has since left the school, the SELECT yields no row and changed is 0.
        const auto changed = classId == 0
            ? db.run("UPDATE users SET school_id = ? WHERE id = ? AND school_id IS NULL", {schoolId, userId})
            : db.run("INSERT OR IGNORE INTO class_teachers(class_id, user_id, is_head) SELECT ?, id, 0 FROM users "
                     "WHERE id = ? AND school_id = ?",
                     {classId, userId, schoolId});
        // The request has not been deleted yet, so after a failed agreement it stays in the list.
        if (changed <= 0)
            return reply::status(kAgreeFailed);
    }
    // Refusing is nothing but this deletion; agreeing ends with it too, in the same transaction as
    // the membership.
    if (db.run("DELETE FROM join_requests WHERE id = ?", {*id}) <= 0)
        return reply::status(pass == "Y" ? kAgreeFailed : kRefuseFailed);
    transaction.commit();
    return reply::ok();
}

} // namespace

namespace actionsupport {

JoinRequest requestToJoin(Database &db, std::int64_t userId, std::int64_t schoolId, std::int64_t classId)
{
    if (classId != 0
        && db.queryOne("SELECT 1 AS member FROM class_teachers WHERE class_id = ? AND user_id = ?", {classId, userId}))
        return JoinRequest::AlreadyMember;
    const auto changed = db.run("INSERT OR IGNORE INTO join_requests(user_id, school_id, class_id, created) "
                                "VALUES(?, ?, ?, ?)",
                                {userId, schoolId, classId, now()});
    // Below zero is a failed statement; zero means the UNIQUE constraint made the insert skip a
    // request that is already waiting.
    if (changed < 0)
        return JoinRequest::Failed;
    return changed == 0 ? JoinRequest::AlreadyAsked : JoinRequest::Asked;
}

} // namespace actionsupport

void registerJoinRequestActions(ActionRegistry &registry)
{
    // Access::SignedIn lets other roles through to the handlers, where director() turns them away
    // with -501.
    registry.add("joinRequest_findBySchoolId.action", Access::SignedIn, findJoinRequests);
    registry.add("joinRequest_isPass.action", Access::SignedIn, decideJoinRequest);
}

void seedJoinRequests(Database &db)
{
    (void)db.exec(kSchema);
}
