#include "Actions.h"

#include "ActionContext.h"
#include "ActionRegistry.h"
#include "Database.h"

using namespace actionsupport;

namespace {

// A teacher's own classes; a director sees every class of the school.
Json::Value findClassByUserId(ActionContext &context)
{
    auto &db = context.db();
    const auto user = userById(db, context.userId());
    if (!user)
        return reply::status(-2);
    const auto count = "(SELECT COUNT(*) FROM students s WHERE s.class_id = c.id) AS pupils";
    const DbRows rows = user->integer("role") == Director
        ? db.query(std::string("SELECT c.id, c.name, ") + count + " FROM classes c WHERE c.school_id = ? ORDER BY c.id",
                   {user->integer("school_id")})
        : db.query(std::string("SELECT c.id, c.name, ") + count
                       + " FROM classes c JOIN class_teachers t ON t.class_id = c.id WHERE t.user_id = ? ORDER BY c.id",
                   {context.userId()});
    auto value = reply::ok();
    Json::Value classes(Json::arrayValue);
    for (const auto &row : rows) {
        Json::Value item(Json::objectValue);
        item["classId"] = Json::Int64(row.integer("id"));
        item["className"] = row.text("name");
        item["count"] = Json::Int64(row.integer("pupils"));
        item["teacherId"] = Json::Int64(context.userId());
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
