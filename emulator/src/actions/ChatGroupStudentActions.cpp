// The pupil behind a family group, for the chat's group rows and titles.
#include "Actions.h"

#include "ActionContext.h"
#include "ActionRegistry.h"
#include "Database.h"

using namespace actionsupport;

namespace {

constexpr int kNotMember = -2;

// Answered only to a member of the group: a parent of the pupil, a teacher of
// the pupil's class, or the director of the pupil's school.
Json::Value findByGroupId(ActionContext &context)
{
    auto &db = context.db();
    const auto groupId = context.form().value("groupId");
    const auto row = db.queryOne("SELECT g.group_id, s.id, s.name, s.photo_path, s.class_id, c.name AS class_name, "
                                 "c.school_id FROM chat_groups g JOIN students s ON s.id = g.student_id "
                                 "JOIN classes c ON c.id = s.class_id WHERE lower(g.group_id) = lower(?)",
                                 {groupId});
    const auto user = userById(db, context.userId());
    if (!row || !user)
        return reply::status(kNotMember);
    const bool member =
        db.queryOne("SELECT 1 FROM parents WHERE student_id = ? AND user_id = ?", {row->integer("id"), context.userId()})
        || db.queryOne("SELECT 1 FROM class_teachers WHERE class_id = ? AND user_id = ?",
                       {row->integer("class_id"), context.userId()})
        || (user->integer("role") == Director && user->integer("school_id") == row->integer("school_id"));
    if (!member)
        return reply::status(kNotMember);
    // The pupil's fields sit at the top level of the reply, beside "status".
    auto value = reply::ok();
    value["studentId"] = Json::Int64(row->integer("id"));
    value["groupId"] = row->text("group_id");
    value["photoPath"] = row->text("photo_path");
    value["studentName"] = row->text("name");
    value["classId"] = Json::Int64(row->integer("class_id"));
    value["className"] = row->text("class_name");
    return value;
}

} // namespace

void registerChatGroupStudentActions(ActionRegistry &registry)
{
    registry.add("student_findByGroupId.action", Access::SignedIn, findByGroupId);
}
