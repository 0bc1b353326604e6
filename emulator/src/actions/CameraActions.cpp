/*
 * Sets up the demo school's cameras and answers the request that lists them. Seeding creates the
 * tables, ties the cameras to the first school and picks a video contact; the listing later reads
 * the rows of the signed-in user's school. Schools and users must exist before seeding. The
 * contact table is created here, but the requests on it are handled by the camera contact actions.
 */
#include "Actions.h"

#include "ActionContext.h"
#include "ActionRegistry.h"
#include "Database.h"

using namespace actionsupport;

namespace {

// The school id is the primary key of camera_contacts, so a school has at most one contact and
// INSERT OR REPLACE overwrites it. Opening times may be NULL, which stands for a camera that is
// open all day.
const char *const kCameraSchema = R"SQL(
CREATE TABLE IF NOT EXISTS cameras(id INTEGER PRIMARY KEY, school_id INTEGER NOT NULL, name TEXT NOT NULL,
    signature TEXT NOT NULL, active TEXT NOT NULL DEFAULT '1', expire_date TEXT NOT NULL DEFAULT '',
    open_time TEXT NOT NULL DEFAULT '', start_time TEXT, end_time TEXT);
CREATE TABLE IF NOT EXISTS camera_contacts(school_id INTEGER PRIMARY KEY, nick TEXT, telephone TEXT,
    picture_path TEXT, teacher_user_id INTEGER);
)SQL";

// The school's cameras, tied to the demo camera cloud by their signatures:
// three cameras that stream, and the nap room, which the school reports
// offline (the camera cloud refuses it as well).
struct DemoCamera
{
    const char *name;
    const char *signature;
    // "1" for a camera in service, "0" for one reported offline; it is passed on as text.
    const char *active;
    const char *startTime; // null: open all day
    const char *endTime;
};

const DemoCamera kDemoCameras[] = {
    {"大一班教室", "sxt-1001-1", "1", "2026-01-01 07:30:00", "2026-01-01 17:30:00"},
    {"操场", "sxt-1001-2", "1", nullptr, nullptr},
    {"小二班教室", "sxt-1002-1", "1", "2026-01-01 08:00:00", "2026-01-01 17:00:00"},
    {"午睡室", "sxt-1002-2", "0", "2026-01-01 12:00:00", "2026-01-01 14:30:00"},
};

DbValue textOrNull(const char *text)
{
    // A std::string must not be built from a null pointer, so null is turned into SQL NULL first.
    return text ? DbValue(std::string(text)) : DbValue(nullptr);
}

void putText(Json::Value &item, const char *key, const DbRow &row, const char *column)
{
    // Leaves the key out for NULL, so a camera that is open all day has no startTime or endTime in
    // the reply instead of empty ones.
    if (!row.isNull(column))
        item[key] = row.text(column);
}

// Every staff member of a school sees the school's cameras.
Json::Value findCameraListByTeacherId(ActionContext &context)
{
    auto &db = context.db();
    // -131 covers a user without a school, -130 below a school without cameras, so an empty list
    // is never sent as a success.
    const auto user = userById(db, context.userId());
    if (!user || user->isNull("school_id"))
        return reply::status(-131);
    const DbRows rows = db.query("SELECT * FROM cameras WHERE school_id = ? ORDER BY id", {user->integer("school_id")});
    if (rows.empty())
        return reply::status(-130);
    Json::Value cameras(Json::arrayValue);
    for (const auto &row : rows) {
        Json::Value item(Json::objectValue);
        // Ids go out as strings, not as JSON numbers.
        item["cameraId"] = std::to_string(row.integer("id"));
        item["cameraName"] = row.text("name");
        item["cameraSignature"] = row.text("signature");
        item["active"] = row.text("active");
        item["cameraExpireDate"] = row.text("expire_date");
        item["openTime"] = row.text("open_time");
        putText(item, "startTime", row, "start_time");
        putText(item, "endTime", row, "end_time");
        cameras.append(item);
    }
    auto value = reply::ok();
    value["cameras"] = cameras;
    return value;
}

} // namespace

void seedCamera(Database &db)
{
    // Without the tables or a school there is nothing to attach the cameras to, so seeding ends
    // quietly.
    if (!db.exec(kCameraSchema))
        return;
    const auto school = db.queryOne("SELECT id FROM schools ORDER BY id LIMIT 1");
    if (!school)
        return;
    for (const auto &camera : kDemoCameras) {
        // A plain insert without a fixed id: a second run would add the cameras again, whereas the
        // contact below is replaced.
        db.run("INSERT INTO cameras(school_id, name, signature, active, expire_date, open_time, start_time, end_time) "
               "VALUES(?, ?, ?, ?, '2027-12-31 23:59:59', '', ?, ?)",
               {school->integer("id"), std::string(camera.name), std::string(camera.signature),
                std::string(camera.active), textOrNull(camera.startTime), textOrNull(camera.endTime)});
    }
    // The demo school's video contact: the teacher of 小一班.
    if (const auto teacher = db.queryOne("SELECT id, nick, phone, picture_path FROM users WHERE school_id = ? "
                                         "AND role = ? ORDER BY id LIMIT 1",
                                         {school->integer("id"), std::int64_t(Teacher)})) {
        db.run("INSERT OR REPLACE INTO camera_contacts(school_id, nick, telephone, picture_path, teacher_user_id) "
               "VALUES(?, ?, ?, ?, ?)",
               {school->integer("id"), teacher->text("nick"), teacher->text("phone"), teacher->text("picture_path"),
                teacher->integer("id")});
    }
}

void registerCameraActions(ActionRegistry &registry)
{
    registry.add("camera_findCameraListByTeacherId.action", Access::SignedIn, findCameraListByTeacherId);
}
