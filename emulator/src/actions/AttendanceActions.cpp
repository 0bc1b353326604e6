/*
 * Serves attendance records, month calendars and totals, retroactive sign-ins and leave requests.
 * Handlers turn the session into a Caller, check what that caller may see, and only then build the
 * reply. Only single records and requests are stored: day codes, rates and overviews are worked
 * out per request from attendance_records, leave_requests and the calendar functions. A leave
 * approved through isPass therefore changes the codes that later calendars and totals show. Kind
 * "S" marks pupils' rows and "T" those of staff.
 */
#include "Actions.h"

#include "ActionContext.h"
#include "ActionRegistry.h"
#include "AttendanceCalendar.h"
#include "Database.h"

#include <cstdio>
#include <set>

using namespace actionsupport;
namespace cal = attendancecalendar;

namespace {

constexpr int kNoRight = -501;
constexpr int kNoRecord = -150;
constexpr int kAudited = -301;
constexpr int kPendingOverlap = -302;
constexpr int kApprovedOverlap = -303;
constexpr int kWeekend = -304;
constexpr int kHoliday = -305;
// In bytes, as fitsLength counts, so text with multi-byte characters reaches the bound with fewer
// characters.
constexpr size_t kMaxText = 1000;
// The largest "limit" a form may ask for; a larger one is refused, not cut down to this.
constexpr std::int64_t kMaxLimit = 100;

// What the right checks need to know of the session's user. A role other than Director leaves
// `director` false, and such a caller reaches a class or its pupils only through class_teachers
// rows.
struct Caller
{
    std::int64_t id = 0;
    std::int64_t school = 0;
    bool director = false;
};

// Empty when the session's id has no user; the handlers answer that as malformed input, together
// with bad fields.
std::optional<Caller> caller(ActionContext &context)
{
    const auto user = userById(context.db(), context.userId());
    if (!user)
        return std::nullopt;
    return Caller{user->integer("id"), user->integer("school_id"), user->integer("role") == Director};
}

// A director reaches the classes of the own school without a class_teachers row; anyone else needs
// a row for exactly this class. An unknown class finds no row on either path and so counts as not
// allowed.
bool teachesClass(Database &db, const Caller &c, std::int64_t classId)
{
    if (c.director)
        return bool(db.queryOne("SELECT id FROM classes WHERE id = ? AND school_id = ?", {classId, c.school}));
    return bool(db.queryOne("SELECT class_id FROM class_teachers WHERE class_id = ? AND user_id = ?", {classId, c.id}));
}

// The class a form names, or without one (or with an empty one) the caller's first class.
std::optional<std::int64_t> classOf(Database &db, const Caller &c, const Form &form)
{
    // A named class is returned unchecked, so callers must put the result through teachesClass
    // before they use it. A value that is not a number gives nullopt and does not fall back to the
    // first class.
    if (!form.value("classId").empty())
        return form.integer("classId");
    // A class the teacher heads comes before the others, then the lowest id decides: with classes
    // 3 and 7 and is_head set only for 7, the answer is 7.
    const auto row = c.director
        ? db.queryOne("SELECT id AS class_id FROM classes WHERE school_id = ? ORDER BY id", {c.school})
        : db.queryOne("SELECT class_id FROM class_teachers WHERE user_id = ? ORDER BY is_head DESC, class_id", {c.id});
    if (!row)
        return std::nullopt;
    return row->integer("class_id");
}

// The join brings in the school and drops a pupil whose class does not exist, so maySeePupil
// refuses such a pupil to everyone.
std::optional<DbRow> pupil(Database &db, std::int64_t studentId)
{
    return db.queryOne("SELECT s.*, c.school_id FROM students s JOIN classes c ON c.id = s.class_id WHERE s.id = ?",
                       {studentId});
}

// The right follows the pupil's present class. After a move the new teachers see the earlier days
// as well, and the former ones no longer see any.
bool maySeePupil(Database &db, const Caller &c, std::int64_t studentId)
{
    const auto row = pupil(db, studentId);
    return row && teachesClass(db, c, row->integer("class_id"));
}

// Roles 2 and 3 are Teacher and Director in actionsupport::Role, so a parent's account does not
// pass even with the same school.
bool isStaffOf(Database &db, std::int64_t userId, std::int64_t school)
{
    return bool(db.queryOne("SELECT id FROM users WHERE id = ? AND role IN (2, 3) AND school_id = ?", {userId, school}));
}

// The teacher a form names in "teacherId", or without one the caller; a
// teacher other than the caller only for a director of the same school.
struct Teacher
{
    // Only meaningful while `refusal` is empty; the refusing paths put 0 here.
    std::int64_t id = 0;
    std::optional<Json::Value> refusal; // the reply instead, when set
};

Teacher teacherOf(Database &db, const Caller &c, const Form &form)
{
    if (!form.has("teacherId"))
        return {c.id, std::nullopt};
    const auto id = form.integer("teacherId");
    if (!id)
        return {0, reply::malformed("teacherId")};
    // Naming the own id is the same as naming none. For another id both conditions must hold, so a
    // teacher asking for a colleague and a director asking for another school's teacher get the
    // same kNoRight.
    if (*id != c.id && !(c.director && isStaffOf(db, *id, c.school)))
        return {0, reply::status(kNoRight)};
    return {*id, std::nullopt};
}

// A whole number field, absent or not, within bounds.
struct Paging
{
    std::int64_t start = 0;
    // With `ok` true this means that the form had no "limit", because a given one must be above 0.
    std::int64_t limit = -1; // all
    bool ok = true;
};

// The numbers may be used only when `ok` holds: a bad field still leaves a value behind, 0 for
// text that is no number.
Paging paging(const Form &form)
{
    Paging p;
    if (form.has("start")) {
        const auto v = form.integer("start");
        p.ok = v && *v >= 0;
        p.start = v.value_or(0);
    }
    if (form.has("limit")) {
        const auto v = form.integer("limit");
        // Starting from p.ok keeps a bad "start" from being forgotten here. Limits 1 to 100 pass;
        // 0, 101 and text that is no number clear the flag.
        p.ok = p.ok && v && *v > 0 && *v <= kMaxLimit;
        p.limit = v.value_or(0);
    }
    return p;
}

// Whose day a form asks for and which: a pupil ("S", by "studentId") of the
// caller's classes, or a teacher ("T") as teacherOf allows, on the day in `dayField`.
struct AskedDay
{
    std::int64_t person = 0;
    std::int64_t day = 0;
    // Must be looked at before `person` and `day`, which hold nothing usable when it is set.
    std::optional<Json::Value> refusal; // the reply instead, when set
};

// The common front of the handlers that ask about one person and a day. The right check is done
// here, so they go straight to their query once `refusal` is empty. Unreadable input is refused
// before any right is checked.
AskedDay askedDay(ActionContext &context, const std::string &kind, const std::string &dayField)
{
    auto &db = context.db();
    const auto &form = context.form();
    const auto c = caller(context);
    const auto day = cal::parseDay(form.value(dayField));
    if (kind == "T") {
        if (!c || !day)
            return {0, 0, reply::malformed(dayField)};
        const auto teacher = teacherOf(db, *c, form);
        return {teacher.id, *day, teacher.refusal};
    }
    const auto id = form.integer("studentId");
    if (!c || !id || !day)
        return {0, 0, reply::malformed("studentId, " + dayField)};
    if (!maySeePupil(db, *c, *id))
        return {0, 0, reply::status(kNoRight)};
    return {*id, *day, std::nullopt};
}

// ---- the records of one day ------------------------------------------------

std::string nameOfCaller(Database &db, std::int64_t id, std::string *photo)
{
    // An id without a user gives an empty name and an empty photo, not a failure. `photo` may be
    // null when only the name is wanted, as in signIn.
    const auto user = userById(db, id);
    if (photo)
        *photo = user ? user->text("picture_path") : std::string();
    return user ? user->text("nick") : std::string();
}

// One row for both kinds; `pupils` chooses the key names. The person goes out as "studentId" or
// "teacherId", and whoever entered the record under "teacher..." keys for a pupil and
// "director..." keys for staff.
Json::Value recordJson(Database &db, const DbRow &row, bool pupils)
{
    Json::Value r(Json::objectValue);
    r["id"] = Json::Int64(row.integer("id"));
    r["machineType"] = row.text("machine_type");
    r["recordTime"] = row.text("record_time");
    r[pupils ? "studentId" : "teacherId"] = Json::Int64(row.integer("person_id"));
    // signIn writes ELECTRON for a record entered by hand, and such a row names no gate.
    r["machineSignture"] = row.text("machine_type") == "ELECTRON" ? "" : "GATE-01";
    r["photoPath"] = row.text("photo_path");
    r["parentName"] = row.text("parent_name");
    r["type"] = row.text("type");
    std::string photo;
    // This call also fills `photo`, so it has to come before the photo is put into the reply. A
    // row with a null caller_id leaves both texts empty, but the keys are still sent.
    const auto name = row.isNull("caller_id") ? std::string() : nameOfCaller(db, row.integer("caller_id"), &photo);
    r[pupils ? "teacherPhotoPath" : "directorPhotoPath"] = photo;
    r[pupils ? "teacherName" : "directorName"] = name;
    r["parentsId"] = Json::Int64(0);
    return r;
}

// Rows with the same record_time are ordered by id, so repeated requests list them alike. A day
// without rows answers kNoRecord, not an empty list.
Json::Value recordsOfDay(Database &db, const std::string &kind, std::int64_t person, const std::string &day)
{
    const auto rows = db.query("SELECT * FROM attendance_records WHERE kind = ? AND person_id = ? AND day = ? "
                               "ORDER BY record_time, id",
                               {kind, person, day});
    if (rows.empty())
        return reply::status(kNoRecord);
    auto value = reply::ok();
    Json::Value list(Json::arrayValue);
    for (const auto &row : rows)
        list.append(recordJson(db, row, kind == "S"));
    value["schoolRecords"] = list;
    return value;
}

Json::Value findRecordsByUserIdAndDate(ActionContext &context)
{
    const auto ask = askedDay(context, "T", "attendanceDate");
    // dayText gives the day in the form signIn stores, which the query compares as text; the raw
    // field is not passed on.
    return ask.refusal ? *ask.refusal : recordsOfDay(context.db(), "T", ask.person, cal::dayText(ask.day));
}

Json::Value findRecordsByStudentIdAndDate(ActionContext &context)
{
    const auto ask = askedDay(context, "S", "attendanceDate");
    return ask.refusal ? *ask.refusal : recordsOfDay(context.db(), "S", ask.person, cal::dayText(ask.day));
}

// ---- day codes and month calendars -----------------------------------------

bool onApprovedLeave(Database &db, const std::string &kind, std::int64_t person, const std::string &day)
{
    // The column name is one of two literals, so no form text gets into the statement. Cutting the
    // times to ten characters leaves the day, and both end days count whole: a leave from the 4th
    // at 14:00 to the 6th at 10:00 covers the 4th, 5th and 6th.
    const auto column = kind == "S" ? "student_id" : "asker_user_id";
    return bool(db.queryOne(std::string("SELECT id FROM leave_requests WHERE kind = ? AND ") + column
                                + " = ? AND is_pass = 'Y' AND substr(start_time, 1, 10) <= ? AND substr(end_time, 1, 10) >= ?",
                            {kind, person, day, day}));
}

// The first test that matches decides, so the order is the rule: weekend, holiday, approved leave,
// then the records. A holiday on a Saturday is "W", and a record made during approved leave does
// not change the "V". A day still to come has an empty code, while today is judged like a past day
// and is "T" until its first record.
std::string dayCode(Database &db, const std::string &kind, std::int64_t person, std::int64_t day)
{
    if (day > cal::today())
        return {};
    if (cal::isWeekend(day))
        return "W";
    if (cal::isHoliday(day))
        return "H";
    const auto text = cal::dayText(day);
    if (onApprovedLeave(db, kind, person, text))
        return "V";
    const auto rows = db.query("SELECT record_time, type FROM attendance_records WHERE kind = ? AND person_id = ? "
                               "AND day = ? ORDER BY record_time",
                               {kind, person, text});
    if (rows.empty())
        return "T";
    std::string firstIn;
    std::string lastOut;
    for (const auto &row : rows) {
        // Type "1" is an arrival and "0" a departure. Rows come in time order, so this keeps the
        // first arrival while the line for departures overwrites until the last one. substr(11)
        // drops the day and the separator; it throws on a text shorter than that, so record_time
        // must be a full moment.
        if (row.text("type") == "1" && firstIn.empty())
            firstIn = row.text("record_time").substr(11);
        if (row.text("type") == "0")
            lastOut = row.text("record_time").substr(11);
    }
    // Zero-padded times compare as text in clock order: 08:30:00 is still on time, 08:30:01 is
    // late. Lateness is tested first, so in at 08:45 and out at 16:30 gives "L", not "E".
    if (!firstIn.empty() && firstIn > "08:30:00")
        return "L";
    // Leaving at exactly 17:00:00 is not early. A missing departure is not counted against the
    // person: a lone arrival at 08:10 ends as "N".
    if (!lastOut.empty() && lastOut < "17:00:00")
        return "E";
    return "N";
}

// Gives the whole month around `anyDay`, with empty codes for days to come, so the list is as long
// as the month. Days are consecutive numbers, which is why adding i moves on by i days. A workday
// up to today costs up to two queries.
Json::Value monthCalendar(Database &db, const std::string &kind, std::int64_t person, std::int64_t anyDay)
{
    auto value = reply::ok();
    Json::Value list(Json::arrayValue);
    const auto first = cal::firstOfMonth(anyDay);
    for (int i = 0; i < cal::daysInMonth(anyDay); ++i) {
        Json::Value entry(Json::objectValue);
        entry["attendanceType"] = dayCode(db, kind, person, first + i);
        entry["attendanceDate"] = cal::dayText(first + i);
        entry["teacherId"] = Json::Int64(kind == "T" ? person : 0);
        list.append(entry);
    }
    value["schoolRecords"] = list;
    return value;
}

Json::Value findAttendancesByTeacherIdAndDate(ActionContext &context)
{
    const auto ask = askedDay(context, "T", "attendanceDate");
    return ask.refusal ? *ask.refusal : monthCalendar(context.db(), "T", ask.person, ask.day);
}

Json::Value findAttendancesByStudentIdAndDate(ActionContext &context)
{
    const auto ask = askedDay(context, "S", "attendanceDate");
    return ask.refusal ? *ask.refusal : monthCalendar(context.db(), "S", ask.person, ask.day);
}

// ---- month totals ------------------------------------------------------------

struct Someone
{
    // Pupils and staff in one shape, so that monthTotals and dayOverview serve both; pupilsOf
    // fills it from students and staffOf from users.
    std::int64_t id;
    std::string name;
    std::string photo;
};

// Counts from the first of the current month through today, for the people on the page `p`
// selects. The codes come from dayCode, so the totals agree with what monthCalendar shows for the
// same days.
Json::Value monthTotals(Database &db, const std::string &kind, const std::vector<Someone> &people, const Paging &p)
{
    auto value = reply::ok();
    Json::Value list(Json::arrayValue);
    const auto today = cal::today();
    const auto first = cal::firstOfMonth(today);
    // With 25 people, start 20 and limit 10, end is 25 and five are listed. With start 30 the end
    // stays 25, the loop does not run and the list is empty.
    const auto end = p.limit < 0 ? std::int64_t(people.size()) : std::min<std::int64_t>(people.size(), p.start + p.limit);
    for (auto i = p.start; i < end; ++i) {
        const auto &person = people[size_t(i)];
        int late = 0, early = 0, leave = 0, truancy = 0, normal = 0, workdays = 0;
        for (auto day = first; day <= today; ++day) {
            const auto code = dayCode(db, kind, person.id, day);
            // Days off are left out of the divisor as well as the counts, so they do not lower the
            // rate.
            if (code == "W" || code == "H" || code.empty())
                continue;
            ++workdays;
            // The comparisons add 0 or 1. A day has one code, so it raises just one of the five
            // counters, which together make up `workdays`.
            late += code == "L";
            early += code == "E";
            leave += code == "V";
            truancy += code == "T";
            normal += code == "N";
        }
        char rate[16];
        // Late and early days count as attended, leave and truancy do not: 15 normal, 2 late, 1
        // early, 1 leave and 1 truancy in 20 workdays give 90%. A month without a workday so far
        // gives 0% and avoids the division by zero.
        std::snprintf(rate, sizeof rate, "%.0f%%", workdays ? 100.0 * (normal + late + early) / workdays : 0.0);
        Json::Value e(Json::objectValue);
        e["stuOrTeacherId"] = Json::Int64(person.id);
        e["photoPath"] = person.photo;
        e["stuOrTeacherName"] = person.name;
        e["late"] = std::to_string(late);
        e["early"] = std::to_string(early);
        e["leave"] = std::to_string(leave);
        e["truancy"] = std::to_string(truancy);
        e["normal"] = std::to_string(normal);
        e["rate"] = rate;
        list.append(e);
    }
    value["attendances"] = list;
    return value;
}

// The order by id matters for paging: monthTotals cuts its page by position in this list.
std::vector<Someone> pupilsOf(Database &db, std::int64_t classId)
{
    std::vector<Someone> people;
    for (const auto &row : db.query("SELECT id, name, photo_path FROM students WHERE class_id = ? ORDER BY id", {classId}))
        people.push_back({row.integer("id"), row.text("name"), row.text("photo_path")});
    return people;
}

// Directors are staff here too, so they appear in the lists and count in the sums of their school.
std::vector<Someone> staffOf(Database &db, std::int64_t school)
{
    std::vector<Someone> people;
    for (const auto &row : db.query("SELECT id, nick, picture_path FROM users WHERE role IN (2, 3) AND school_id = ? "
                                    "ORDER BY id",
                                    {school}))
        people.push_back({row.integer("id"), row.text("nick"), row.text("picture_path")});
    return people;
}

Json::Value findMonthAttendancesByClassIdAndDate(ActionContext &context)
{
    auto &db = context.db();
    const auto c = caller(context);
    // classOf needs a Caller and is skipped without one. A teacher without any class also ends up
    // with no class here and gets the malformed reply.
    const auto classId = c ? classOf(db, *c, context.form()) : std::nullopt;
    const auto p = paging(context.form());
    if (!c || !classId || !p.ok)
        return reply::malformed("classId, start, limit");
    // Needed because classOf hands back a class named in the form without checking it.
    if (!teachesClass(db, *c, *classId))
        return reply::status(kNoRight);
    return monthTotals(db, "S", pupilsOf(db, *classId), p);
}

Json::Value findMonthAttendancesByDriectorAndDate(ActionContext &context)
{
    auto &db = context.db();
    const auto c = caller(context);
    const auto p = paging(context.form());
    if (!c || !p.ok)
        return reply::malformed("start, limit");
    if (!c->director)
        return reply::status(kNoRight);
    return monthTotals(db, "T", staffOf(db, c->school), p);
}

// ---- the day overview and retroactive sign-in ------------------------------

std::optional<Json::Value> refuseDay(std::int64_t day)
{
    // Tested in the same order as in dayCode, so a holiday that falls on a weekend answers
    // kWeekend.
    if (cal::isWeekend(day))
        return reply::status(kWeekend);
    if (cal::isHoliday(day))
        return reply::status(kHoliday);
    return std::nullopt;
}

// Splits the people by whether they have any record on the day, whatever its type. A day off is
// refused as a whole, so nobody is listed as absent on it.
Json::Value dayOverview(Database &db, const std::string &kind, const std::vector<Someone> &people, std::int64_t day)
{
    if (const auto refused = refuseDay(day))
        return *refused;
    const auto text = cal::dayText(day);
    Json::Value present(Json::arrayValue);
    Json::Value absent(Json::arrayValue);
    for (const auto &person : people) {
        // Descending order makes the first row the latest record. Someone in at 08:10 and out at
        // 17:05 is shown with type "0" and still belongs to the present ones.
        const auto last = db.queryOne("SELECT * FROM attendance_records WHERE kind = ? AND person_id = ? AND day = ? "
                                      "ORDER BY record_time DESC, id DESC",
                                      {kind, person.id, text});
        Json::Value e(Json::objectValue);
        e["stuOrTeacherId"] = Json::Int64(person.id);
        e["photoPath"] = person.photo;
        e["stuOrTeacherName"] = person.name;
        e["type"] = last ? last->text("type") : "";
        e["machineType"] = last ? last->text("machine_type") : "";
        e["recordTime"] = last ? last->text("record_time") : "";
        (last ? present : absent).append(e);
    }
    auto value = reply::ok();
    // Everyone asked about, so it equals "workSum" plus the length of "absentList".
    value["sum"] = Json::Int64(people.size());
    value["workSum"] = Json::Int64(present.size());
    value["workList"] = present;
    value["absentList"] = absent;
    return value;
}

Json::Value findAttendancesByClassIdAndDate(ActionContext &context)
{
    auto &db = context.db();
    const auto c = caller(context);
    const auto day = cal::parseDay(context.form().value("attendanceDate"));
    const auto classId = c ? classOf(db, *c, context.form()) : std::nullopt;
    if (!c || !day || !classId)
        return reply::malformed("classId, attendanceDate");
    if (!teachesClass(db, *c, *classId))
        return reply::status(kNoRight);
    return dayOverview(db, "S", pupilsOf(db, *classId), *day);
}

Json::Value getSchoolTeacherRecord(ActionContext &context)
{
    auto &db = context.db();
    const auto c = caller(context);
    const auto day = cal::parseDay(context.form().value("attendanceDate"));
    if (!c || !day)
        return reply::malformed("attendanceDate");
    if (!c->director)
        return reply::status(kNoRight);
    return dayOverview(db, "T", staffOf(db, c->school), *day);
}

// Adds an arrival for a pupil or a member of staff; the two handlers below differ only in kind and
// id field. Input, right and day off are checked in that order before the insert. A repeated call
// adds another row, and dayCode goes by the earliest arrival.
Json::Value signIn(ActionContext &context, const std::string &kind, const char *idField)
{
    auto &db = context.db();
    const auto c = caller(context);
    const auto id = context.form().integer(idField);
    // Only an absent field means today. One that is present but unreadable leaves `day` empty and
    // is refused, so a mistyped date is not booked on today.
    const auto day = context.form().has("attendanceDate") ? cal::parseDay(context.form().value("attendanceDate"))
                                                          : std::optional<std::int64_t>(cal::today());
    if (!c || !id || !day || *day > cal::today())
        return reply::malformed(std::string(idField) + ", attendanceDate");
    // Pupils are signed in by whoever teaches their class or by their director. For staff it takes
    // a director of the same school, so teachers cannot sign themselves in.
    const bool allowed = kind == "S" ? maySeePupil(db, *c, *id) : (c->director && isStaffOf(db, *id, c->school));
    if (!allowed)
        return reply::status(kNoRight);
    if (const auto refused = refuseDay(*day))
        return *refused;
    const auto now = cal::nowText();
    const auto text = cal::dayText(*day);
    std::string name;
    if (kind == "S") {
        // A parent with is_master set is preferred to the others. A pupil without parents gets an
        // empty name and is signed in all the same.
        const auto parent = db.queryOne("SELECT u.nick FROM parents p JOIN users u ON u.id = p.user_id "
                                        "WHERE p.student_id = ? ORDER BY p.is_master DESC",
                                        {*id});
        name = parent ? parent->text("nick") : std::string();
    } else {
        name = nameOfCaller(db, *id, nullptr);
    }
    // The day comes from the request and the time from the clock: substr(10) keeps the separator
    // and the time. Signing in the 4th on the 6th at 14:20:00 stores the 4th at 14:20:00, which
    // turns a day without records from "T" into "L".
    db.run("INSERT INTO attendance_records(kind, person_id, day, record_time, type, machine_type, parent_name, "
           "caller_id) VALUES(?, ?, ?, ?, '1', 'ELECTRON', ?, ?)",
           {kind, *id, text, text + now.substr(10), name, c->id});
    return reply::ok();
}

Json::Value retroactive(ActionContext &context)
{
    return signIn(context, "S", "studentId");
}

Json::Value teacherRetroactive(ActionContext &context)
{
    return signIn(context, "T", "teacherId");
}

// ---- the own home --------------------------------------------------------------

Json::Value findAttendanceByTeacherId(ActionContext &context)
{
    auto &db = context.db();
    const auto c = caller(context);
    if (!c)
        return reply::malformed("session");
    // The newest record of any day, not only today's. It and the newest own leave request are
    // merged into one flat reply; a missing half leaves its keys out, and only when both are
    // missing is the answer kNoRecord.
    const auto record = db.queryOne("SELECT * FROM attendance_records WHERE kind = 'T' AND person_id = ? "
                                    "ORDER BY record_time DESC, id DESC",
                                    {c->id});
    // The left join keeps a request that has no auditor yet; an inner join would hide it until it
    // was decided.
    const auto leave = db.queryOne("SELECT l.*, u.nick AS auditor FROM leave_requests l "
                                   "LEFT JOIN users u ON u.id = l.auditor_id WHERE l.kind = 'T' "
                                   "AND l.asker_user_id = ? ORDER BY l.ask_time DESC, l.id DESC",
                                   {c->id});
    if (!record && !leave)
        return reply::status(kNoRecord);
    auto value = reply::ok();
    if (record) {
        const auto r = recordJson(db, *record, false);
        for (const char *key : {"machineType", "recordTime", "type", "photoPath", "directorPhotoPath", "directorName"})
            value[key] = r[key];
    }
    if (leave) {
        value["isAudit"] = leave->text("is_audit");
        value["reason"] = leave->text("reason");
        value["startTime"] = leave->text("start_time");
        value["endTime"] = leave->text("end_time");
        // The key is left out while nothing is decided, so its absence differs from "N", a
        // refusal.
        if (!leave->text("is_pass").empty())
            value["isPass"] = leave->text("is_pass");
        value["nickByAuditUserId"] = leave->text("auditor");
    }
    return value;
}

Json::Value findAttendanceRateByTeacherId(ActionContext &context)
{
    auto &db = context.db();
    const auto c = caller(context);
    if (!c)
        return reply::malformed("session");
    const auto user = userById(db, c->id);
    // A list of one person goes through the same counting as the director's list, so both show the
    // same rate. The default Paging starts at 0 without a limit, which guarantees the entry read
    // below.
    auto totals = monthTotals(db, "T", {{c->id, user->text("nick"), ""}}, Paging{});
    auto value = reply::ok();
    value["rate"] = totals["attendances"][0]["rate"];
    return value;
}

// ---- leave requests --------------------------------------------------------------

Json::Value leaveJson(const DbRow &row)
{
    // Expects a row of kLeaveSelect: "auditor", "ask_name" and "ask_photo" are names made in that
    // query, not columns of leave_requests.
    Json::Value l(Json::objectValue);
    l["askForLeaveId"] = Json::Int64(row.integer("id"));
    l["userByAskUserId"] = Json::Int64(row.integer("asker_user_id"));
    l["reason"] = row.text("reason");
    l["startTime"] = row.text("start_time");
    l["endTime"] = row.text("end_time");
    l["askForDateTime"] = row.text("ask_time");
    l["isAudit"] = row.text("is_audit");
    if (!row.text("is_pass").empty())
        l["isPass"] = row.text("is_pass");
    l["isPassDateTime"] = row.text("pass_time");
    l["userByAuditUserId"] = Json::Int64(row.integer("auditor_id"));
    l["nickByAuditUserId"] = row.text("auditor");
    l["isPassReason"] = row.text("pass_reason");
    l["updateTime"] = row.text("update_time");
    l["askName"] = row.text("ask_name");
    l["nickByAskUserId"] = row.text("ask_name");
    l["askPhotoPath"] = row.text("ask_photo");
    l["days"] = row.text("days");
    l["type"] = row.text("type");
    // Only pupils' requests carry the key; for a teacher's request the asking user is the person
    // on leave.
    if (!row.isNull("student_id"))
        l["studentId"] = Json::Int64(row.integer("student_id"));
    return l;
}

// For kind "S" the name and photo are the pupil's, for "T" those of the asking user. The left
// joins keep requests without an auditor or a pupil. The closing space is needed because leaveList
// appends its WHERE directly.
const char *const kLeaveSelect =
    "SELECT l.*, a.nick AS auditor, "
    "CASE WHEN l.kind = 'S' THEN s.name ELSE u.nick END AS ask_name, "
    "CASE WHEN l.kind = 'S' THEN s.photo_path ELSE u.picture_path END AS ask_photo "
    "FROM leave_requests l LEFT JOIN users a ON a.id = l.auditor_id LEFT JOIN users u ON u.id = l.asker_user_id "
    "LEFT JOIN students s ON s.id = l.student_id ";

// `where` and `order` become part of the statement, so they must be fixed text, with form input
// passed in `values` only. `where` may name just the alias l, since the count runs without the
// joins.
Json::Value leaveList(Database &db, const std::string &where, std::vector<DbValue> values, const std::string &order,
                      const Paging &p)
{
    // Must run before the paging values are added, as this statement has no placeholders for them.
    // "counts" is therefore the number of all matches, not of the rows on the page.
    const auto count = db.queryOne("SELECT COUNT(*) AS n FROM leave_requests l " + where, values);
    if (p.limit >= 0) {
        // Limit before start, in the order of the placeholders in LIMIT ? OFFSET ?.
        values.push_back(p.limit);
        values.push_back(p.start);
    }
    const auto rows = db.query(std::string(kLeaveSelect) + where + " ORDER BY " + order
                                   + (p.limit >= 0 ? " LIMIT ? OFFSET ?" : ""),
                               values);
    auto value = reply::ok();
    value["counts"] = Json::Int64(count ? count->integer("n") : 0);
    Json::Value list(Json::arrayValue);
    for (const auto &row : rows)
        list.append(leaveJson(row));
    value["askForLeaves"] = list;
    return value;
}

// The flag must be given as exactly "Y" or "N"; there is no default, and the handlers answer
// anything else as malformed.
std::optional<std::string> auditFlag(const Form &form)
{
    const auto flag = form.value("isAudit");
    if (flag != "Y" && flag != "N")
        return std::nullopt;
    return flag;
}

// Decided requests are sorted by when they were decided, open ones by when they were asked, since
// pass_time is only written by isPass.
std::string auditOrder(const std::string &flag)
{
    return flag == "Y" ? "l.pass_time DESC, l.id DESC" : "l.ask_time DESC, l.id DESC";
}

Json::Value findByTeacherUserIdAndIsAudit(ActionContext &context)
{
    const auto c = caller(context);
    const auto flag = auditFlag(context.form());
    const auto p = paging(context.form());
    if (!c || !flag || !p.ok)
        return reply::malformed("isAudit, start, limit");
    // Goes by class_teachers rows alone, without the director's wider right in teachesClass; a
    // director who teaches no class gets an empty list.
    return leaveList(context.db(),
                     "WHERE l.kind = 'S' AND l.is_audit = ? AND l.class_id IN "
                     "(SELECT class_id FROM class_teachers WHERE user_id = ?)",
                     {*flag, c->id}, auditOrder(*flag), p);
}

Json::Value findByDirectorIdAndIsAudit(ActionContext &context)
{
    const auto c = caller(context);
    const auto flag = auditFlag(context.form());
    const auto p = paging(context.form());
    if (!c || !flag || !p.ok)
        return reply::malformed("isAudit, start, limit");
    if (!c->director)
        return reply::status(kNoRight);
    // The director's own requests are left out, in line with isPass, which does not let anyone
    // decide their own.
    return leaveList(context.db(), "WHERE l.kind = 'T' AND l.is_audit = ? AND l.school_id = ? AND l.asker_user_id <> ?",
                     {*flag, c->school, c->id}, auditOrder(*flag), p);
}

Json::Value isPass(ActionContext &context)
{
    auto &db = context.db();
    const auto c = caller(context);
    const auto id = context.form().integer("askForLeaveId");
    const auto pass = context.form().value("isPass");
    const auto reason = context.form().value("isPassReason");
    if (!c || !id || (pass != "Y" && pass != "N") || !fitsLength(reason, kMaxText))
        return reply::malformed("askForLeaveId, isPass");
    const auto row = db.queryOne("SELECT * FROM leave_requests WHERE id = ?", {*id});
    if (!row)
        return reply::status(kNoRecord);
    // A pupil's request is decided by a teacher of the class it was filed for, a teacher's by a
    // director of the same school other than the asker. A director without a class_teachers row
    // cannot decide a pupil's request.
    const bool mine = row->text("kind") == "S"
        ? bool(db.queryOne("SELECT class_id FROM class_teachers WHERE class_id = ? AND user_id = ?",
                           {row->integer("class_id"), c->id}))
        : (c->director && row->integer("school_id") == c->school && row->integer("asker_user_id") != c->id);
    if (!mine)
        return reply::status(kNoRight);
    const auto now = cal::nowText();
    // Asking for is_audit 'N' in the update itself lets a request be decided only once: of two
    // deciders the second changes no row and gets kAudited. A refusal also sets is_audit to 'Y',
    // with is_pass 'N'.
    const auto changed = db.run("UPDATE leave_requests SET is_audit = 'Y', is_pass = ?, pass_time = ?, auditor_id = ?, "
                                "pass_reason = ?, update_time = ? WHERE id = ? AND is_audit = 'N'",
                                {pass, now, c->id, reason, now, *id});
    return changed == 1 ? reply::ok() : reply::status(kAudited);
}

Json::Value findAllByTeacherUserId(ActionContext &context)
{
    const auto c = caller(context);
    const auto p = paging(context.form());
    if (!c || !p.ok)
        return reply::malformed("start, limit");
    return leaveList(context.db(), "WHERE l.kind = 'T' AND l.asker_user_id = ?", {c->id}, "l.ask_time DESC, l.id DESC", p);
}

// The requests of one pupil ("S") or teacher ("T") that cover a day.
Json::Value leavesOnDay(Database &db, const std::string &kind, std::int64_t person, const std::string &day)
{
    // Compares whole days as onApprovedLeave does, but without a condition on the decision, so
    // open and refused requests are listed too.
    const auto column = kind == "S" ? "l.student_id" : "l.asker_user_id";
    return leaveList(db,
                     std::string("WHERE l.kind = ? AND ") + column
                         + " = ? AND substr(l.start_time, 1, 10) <= ? AND substr(l.end_time, 1, 10) >= ?",
                     {kind, person, day, day}, "l.start_time, l.id", Paging{});
}

Json::Value findByTeacherUserIdAndActualDate(ActionContext &context)
{
    const auto ask = askedDay(context, "T", "askDate");
    return ask.refusal ? *ask.refusal : leavesOnDay(context.db(), "T", ask.person, cal::dayText(ask.day));
}

Json::Value findByStudentIdAndActualDate(ActionContext &context)
{
    const auto ask = askedDay(context, "S", "askDate");
    return ask.refusal ? *ask.refusal : leavesOnDay(context.db(), "S", ask.person, cal::dayText(ask.day));
}

Json::Value teacherAskForLeave(ActionContext &context)
{
    auto &db = context.db();
    const auto c = caller(context);
    const auto &form = context.form();
    const auto start = cal::parseMoment(form.value("startTime"));
    const auto end = cal::parseMoment(form.value("endTime"));
    const auto reason = form.value("reason");
    const auto type = form.value("type");
    const auto days = form.value("days");
    // The end must lie after the start; equal moments are refused.
    if (!c || !start || !end || *end <= *start || reason.empty() || type.empty() || days.empty()
        || !fitsLength(reason, kMaxText) || !fitsLength(type, 30) || !fitsLength(days, 60))
        return reply::malformed("startTime, endTime, reason, type, days");
    // Stored in one form, so that the text comparison below is the order of
    // the moments; the check and the insert see one state.
    const auto startText = cal::momentText(*start);
    const auto endText = cal::momentText(*end);
    Database::Transaction transaction(db);
    // Two spans overlap when each begins no later than the other ends, hence the new end is bound
    // first and the new start second. Touching counts: 09:00 to 12:00 and 12:00 to 15:00 on one
    // day overlap.
    const auto overlapping = db.query("SELECT is_audit, is_pass FROM leave_requests WHERE kind = 'T' AND asker_user_id = ? "
                                      "AND start_time <= ? AND end_time >= ?",
                                      {c->id, endText, startText});
    for (const auto &row : overlapping) {
        // A refused request passes both tests, so the teacher may ask again for the same time. The
        // rows have no set order: with an open and an approved overlap, either status may be the
        // answer.
        if (row.text("is_audit") == "N")
            return reply::status(kPendingOverlap);
        if (row.text("is_pass") == "Y")
            return reply::status(kApprovedOverlap);
    }
    const auto now = cal::nowText();
    // is_audit and is_pass are not given, so the table's defaults must make the new row an open
    // request, the state isPass looks for.
    if (db.run("INSERT INTO leave_requests(kind, asker_user_id, school_id, reason, start_time, end_time, ask_time, type, "
               "days, update_time) VALUES('T', ?, ?, ?, ?, ?, ?, ?, ?, ?)",
               {c->id, c->school, reason, startText, endText, now, type, days, now})
        < 0)
        return reply::status(-1);
    transaction.commit();
    return reply::ok();
}

} // namespace

void registerAttendanceActions(ActionRegistry &registry)
{
    const struct
    {
        const char *name;
        Json::Value (*handler)(ActionContext &);
    } actions[] = {
        {"schoolRecord_findAttendanceByTeacherId.action", findAttendanceByTeacherId},
        {"schoolRecord_findAttendanceRateByTeacherId.action", findAttendanceRateByTeacherId},
        {"schoolRecord_findRecordsByUserIdAndDate.action", findRecordsByUserIdAndDate},
        {"schoolRecord_findRecordsByStudentIdAndDate.action", findRecordsByStudentIdAndDate},
        {"schoolRecord_findAttendancesByTeacherIdAndDate.action", findAttendancesByTeacherIdAndDate},
        {"schoolRecord_findAttendancesByStudentIdAndDate.action", findAttendancesByStudentIdAndDate},
        {"schoolRecord_findMonthAttendancesByClassIdAndDate.action", findMonthAttendancesByClassIdAndDate},
        {"schoolRecord_findMonthAttendancesByDriectorAndDate.action", findMonthAttendancesByDriectorAndDate},
        {"schoolRecord_findAttendancesByClassIdAndDate.action", findAttendancesByClassIdAndDate},
        {"schoolRecord_retroactive.action", retroactive},
        {"schoolRecord_teacherRetroactive.action", teacherRetroactive},
        {"kgLeader_getSchoolTeacherRecord.action", getSchoolTeacherRecord},
        {"askForLeave_findByTeacherUserIdAndIsAudit.action", findByTeacherUserIdAndIsAudit},
        {"askForLeave_findByDirectorIdAndIsAudit.action", findByDirectorIdAndIsAudit},
        {"askForLeave_isPass.action", isPass},
        {"askForLeave_findAllByTeacherUserId.action", findAllByTeacherUserId},
        {"askForLeave_findByTeacherUserIdAndActualDate.action", findByTeacherUserIdAndActualDate},
        {"askForLeave_findByStudentIdAndActualDate.action", findByStudentIdAndActualDate},
        {"askForLeave_teacherAskForLeave.action", teacherAskForLeave},
    };
    // SignedIn settles only that there is a user. Roles, classes and schools are checked in the
    // handlers, so a new entry in the table needs its own checks.
    for (const auto &action : actions)
        registry.add(action.name, Access::SignedIn, action.handler);
}
