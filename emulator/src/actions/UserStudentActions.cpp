/*
 * Lists the children of the signed-in user. One joined query finds them through the parents table,
 * and each row becomes an entry of studentList. The caller's id comes from the session, so nothing
 * in the form can ask for someone else's children.
 */
#include "Actions.h"

#include "ActionContext.h"
#include "ActionRegistry.h"
#include "Database.h"

using namespace actionsupport;

namespace {

// The pupils the signed-in user is a parent of (staff accounts have none).
Json::Value getStudentInfo(ActionContext &context)
{
    // Both joins are inner, so a child without a class row is left out. The filter on the user id
    // makes parent_id the caller's own id in each row, even when a child has other parents.
    const auto rows = context.db().query(
        "SELECT s.*, c.name AS class_name, p.user_id AS parent_id FROM parents p "
        "JOIN students s ON s.id = p.student_id JOIN classes c ON c.id = s.class_id "
        "WHERE p.user_id = ? ORDER BY s.id",
        {context.userId()});
    auto value = reply::ok();
    Json::Value list(Json::arrayValue);
    for (const auto &row : rows) {
        Json::Value s(Json::objectValue);
        s["studentId"] = Json::Int64(row.integer("id"));
        s["studentName"] = row.text("name");
        s["studentNo"] = row.text("student_no");
        s["classId"] = Json::Int64(row.integer("class_id"));
        s["className"] = row.text("class_name");
        s["parentsId"] = Json::Int64(row.integer("parent_id"));
        s["birthdate"] = row.text("birthdate");
        s["sex"] = row.text("sex");
        s["wish"] = row.text("wish");
        s["zodica"] = row.text("zodica");
        s["constellation"] = row.text("constellation");
        s["firstTime"] = row.text("first_time");
        s["photoPath"] = row.text("photo_path");
        list.append(s);
    }
    // Set even when there are no rows, so a user without children gets ok and an empty array.
    value["studentList"] = list;
    return value;
}

} // namespace

void registerUserStudentActions(ActionRegistry &registry)
{
    registry.add("userStudent_getStudentInfo.action", Access::SignedIn, getStudentInfo);
}
