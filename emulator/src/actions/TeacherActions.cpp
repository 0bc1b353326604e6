/*
 * Answers a signed-in user's request for a class list, registered under one action name. The
 * handler loads the caller's account, lets the role pick the query, and builds one JSON object per
 * class from the rows. It reads the database and writes nothing.
 */
#include "Actions.h"

#include "ActionContext.h"
#include "ActionRegistry.h"
#include "Database.h"

using namespace actionsupport;

namespace {

constexpr int kTeachesNoClass = -121; // "老师没教班级"

// A teacher's own classes; a director sees every class of the school. Each
// class names its own (head) teacher, whoever asks.
Json::Value findClassByUserId(ActionContext &context)
{
    auto &db = context.db();
    const auto user = userById(db, context.userId());
    if (!user)
        return reply::status(-2);
    // The teacher subquery puts a head teacher first, then the lowest user id, and takes one row.
    // With teachers 8 and 5 where 8 is head it gives 8; with no head it gives 5.
    const auto columns = std::string("SELECT c.id, c.name, "
                                     "(SELECT COUNT(*) FROM students s WHERE s.class_id = c.id) AS pupils, "
                                     "(SELECT h.user_id FROM class_teachers h WHERE h.class_id = c.id "
                                     "ORDER BY h.is_head DESC, h.user_id LIMIT 1) AS teacher ");
    const bool director = user->integer("role") == Director;
    const DbRows rows = director
        ? db.query(columns + "FROM classes c WHERE c.school_id = ? ORDER BY c.id", {user->integer("school_id")})
        : db.query(columns + "FROM classes c JOIN class_teachers t ON t.class_id = c.id WHERE t.user_id = ? ORDER BY c.id",
                   {context.userId()});
    // A director of a school without classes falls through to an ok reply with an empty array;
    // other callers get the code for having no class.
    if (rows.empty() && !director)
        return reply::status(kTeachesNoClass);
    auto value = reply::ok();
    Json::Value classes(Json::arrayValue);
    for (const auto &row : rows) {
        Json::Value item(Json::objectValue);
        item["classId"] = Json::Int64(row.integer("id"));
        item["className"] = row.text("name");
        item["count"] = Json::Int64(row.integer("pupils"));
        item["teacherId"] = Json::Int64(row.integer("teacher"));
        classes.append(item);
    }
    value["classes"] = classes;
    return value;
}

} // namespace

void registerTeacherActions(ActionRegistry &registry)
{
    registry.add("teacher_findClassByUserId.action", Access::SignedIn, findClassByUserId);
}
