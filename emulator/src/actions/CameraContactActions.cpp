/*
 * Reads and sets a school's video contact and lists the staff it can be chosen from. Each request
 * first goes through schoolUser(), which ties the school id in the form to the caller's own school
 * and hands back the caller's row; a mismatch ends in status -501. The handlers then take the
 * school id from that row. Saving additionally requires the director's role.
 */
#include "Actions.h"

#include "ActionContext.h"
#include "ActionRegistry.h"
#include "Database.h"
#include "Form.h"

using namespace actionsupport;

namespace {

// Upper limit for each text field of the contact, checked before anything is written.
constexpr size_t kMaxText = 200;
// Serves both as the largest page and as the page size when the form gives no usable limit.
constexpr std::int64_t kMaxLimit = 100;

// The school named in the form must be the caller's own.
std::optional<DbRow> schoolUser(ActionContext &context)
{
    auto &db = context.db();
    auto user = userById(db, context.userId());
    if (!user || user->isNull("school_id"))
        return std::nullopt;
    // A school id that does not parse is refused just like a foreign one.
    const auto schoolId = parseInteger(context.form().value("schoolId"));
    if (!schoolId || *schoolId != user->integer("school_id"))
        return std::nullopt;
    return user;
}

Json::Value findBySchoolId(ActionContext &context)
{
    const auto user = schoolUser(context);
    if (!user)
        return reply::status(-501);
    auto value = reply::ok();
    const auto contact = context.db().queryOne("SELECT * FROM camera_contacts WHERE school_id = ?",
                                               {user->integer("school_id")});
    if (!contact)
        return value; // no contact yet: nothing but the status
    // Pairs each reply key with its column, as picturePath and picture_path differ. NULL columns
    // are left out of the reply.
    for (const auto &[key, column] : {std::pair{"nick", "nick"}, std::pair{"telephone", "telephone"},
                                      std::pair{"picturePath", "picture_path"}}) {
        if (!contact->isNull(column))
            value[key] = contact->text(column);
    }
    return value;
}

// Only the director sets the contact, and only for the own school; a
// chosen teacher must teach at that school.
Json::Value saveOrUpdate(ActionContext &context)
{
    const auto user = schoolUser(context);
    // A caller from another school and one who is not the director get the same status.
    if (!user || user->integer("role") != Director)
        return reply::status(-501);
    const auto &form = context.form();
    for (const char *field : {"nick", "telephone", "picturePath"}) {
        if (!fitsLength(form.value(field), kMaxText))
            return reply::malformed(std::string(field) + " too long");
    }
    if (form.value("nick").empty() || form.value("telephone").empty())
        return reply::malformed("nick and telephone are required");
    auto &db = context.db();
    const auto schoolId = user->integer("school_id");
    // Stays NULL when the form names no teacher. As the whole row is replaced below, leaving out
    // teacherUserId or picturePath clears the stored value instead of keeping it.
    DbValue teacherId(nullptr);
    if (form.has("teacherUserId")) {
        const auto id = parseInteger(form.value("teacherUserId"));
        // An id that does not parse becomes an empty result, so it ends in -140 like an unknown
        // user.
        const auto teacher = id ? userById(db, *id) : std::nullopt;
        // Parents are ruled out by role, so the director can be chosen as well as a teacher.
        if (!teacher || teacher->integer("school_id") != schoolId || teacher->integer("role") == Parent)
            return reply::status(-140);
        teacherId = *id;
    }
    db.run("INSERT OR REPLACE INTO camera_contacts(school_id, nick, telephone, picture_path, teacher_user_id) "
           "VALUES(?, ?, ?, ?, ?)",
           {schoolId, form.value("nick"), form.value("telephone"),
            form.has("picturePath") ? DbValue(form.value("picturePath")) : DbValue(nullptr), teacherId});
    return reply::ok();
}

// The staff of the caller's school, in pages.
Json::Value findTeachersBySchoolId(ActionContext &context)
{
    const auto user = schoolUser(context);
    if (!user)
        return reply::status(-501);
    const auto start = parseInteger(context.form().value("start")).value_or(0);
    // A missing or unreadable number falls back to its default, while a negative one is refused.
    // SQLite takes a negative LIMIT as no limit at all, which would get round the cap.
    const auto limit = parseInteger(context.form().value("limit")).value_or(kMaxLimit);
    if (start < 0 || limit < 0)
        return reply::malformed("bad start or limit");
    auto &db = context.db();
    const auto schoolId = user->integer("school_id");
    // Bound by position to the three placeholders of the count query: the school first, then the
    // two roles.
    const std::vector<DbValue> roles{schoolId, std::int64_t(Teacher), std::int64_t(Director)};
    const auto count = db.queryOne("SELECT COUNT(*) AS n FROM users WHERE school_id = ? AND role IN (?, ?)", roles);
    const DbRows rows = db.query("SELECT id, nick, phone, picture_path FROM users WHERE school_id = ? AND role IN (?, ?) "
                                 "ORDER BY id LIMIT ? OFFSET ?",
                                 {schoolId, std::int64_t(Teacher), std::int64_t(Director), std::min(limit, kMaxLimit),
                                  start});
    Json::Value teachers(Json::arrayValue);
    for (const auto &row : rows) {
        Json::Value item(Json::objectValue);
        item["userId"] = std::to_string(row.integer("id"));
        item["userName"] = row.text("nick");
        item["telephone"] = row.text("phone");
        item["userPictrurePath"] = row.text("picture_path");
        teachers.append(item);
    }
    auto value = reply::ok();
    // The total over all pages, so a caller can tell whether more pages follow; a limit of 0 still
    // reports it.
    value["count"] = Json::Int64(count ? count->integer("n") : 0);
    value["teachers"] = teachers;
    return value;
}

} // namespace

void registerCameraContactActions(ActionRegistry &registry)
{
    // Any signed-in user may call these; the checks on school and role happen inside the handlers.
    registry.add("cameraContact_findBySchoolId.action", Access::SignedIn, findBySchoolId);
    registry.add("cameraContact_saveOrUpdate.action", Access::SignedIn, saveOrUpdate);
    // The teachers the video contact is chosen from.
    registry.add("teacher_findTeachersBySchoolId.action", Access::SignedIn, findTeachersBySchoolId);
}
