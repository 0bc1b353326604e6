/*
 * Fills the attendance tables with made-up but repeatable data. The photos are stored first, then
 * the people are read from the database, and one list of leaves drives both the daily records and
 * the leave requests, so that days of approved leave have no records. Variety comes from a hash of
 * person and day instead of a random generator. The tables for users, students, parents and class
 * teachers must be filled beforehand, and the inserts do not look for earlier rows, so it is meant
 * to run once per database.
 */
#include "AttendanceSeed.h"

#include "AttendanceCalendar.h"
#include "Database.h"
#include "DemoPhotos.h"
#include "ImageStore.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// A record's day is stored beside its full time so that the index can find one person's day
// directly. The kind is part of that index because pupil ids and staff user ids come from
// different tables and may be equal.
const char *const kSchema = R"SQL(
CREATE TABLE IF NOT EXISTS attendance_records(id INTEGER PRIMARY KEY, kind TEXT NOT NULL, person_id INTEGER NOT NULL,
    day TEXT NOT NULL, record_time TEXT NOT NULL, type TEXT NOT NULL, machine_type TEXT NOT NULL,
    photo_path TEXT NOT NULL DEFAULT '', parent_name TEXT NOT NULL DEFAULT '', caller_id INTEGER);
CREATE INDEX IF NOT EXISTS attendance_records_day ON attendance_records(kind, person_id, day);
CREATE TABLE IF NOT EXISTS leave_requests(id INTEGER PRIMARY KEY, kind TEXT NOT NULL, asker_user_id INTEGER NOT NULL,
    student_id INTEGER, school_id INTEGER NOT NULL, class_id INTEGER, reason TEXT NOT NULL, start_time TEXT NOT NULL,
    end_time TEXT NOT NULL, ask_time TEXT NOT NULL, type TEXT NOT NULL DEFAULT '', days TEXT NOT NULL DEFAULT '',
    is_audit TEXT NOT NULL DEFAULT 'N', is_pass TEXT NOT NULL DEFAULT '', pass_time TEXT NOT NULL DEFAULT '',
    auditor_id INTEGER, pass_reason TEXT NOT NULL DEFAULT '', update_time TEXT NOT NULL DEFAULT '');
)SQL";

constexpr int kSnapshots = 6;
constexpr int kDays = 60;

// Hashes two numbers into a repeatable 32-bit value; unsigned overflow simply wraps. The order of
// the arguments matters, so mix(id, day) and mix(day, id) serve as two separate draws for the same
// person and day.
std::uint32_t mix(std::int64_t a, std::int64_t b)
{
    auto x = static_cast<std::uint32_t>(a * 2654435761u) ^ static_cast<std::uint32_t>(b * 40503u + 0x9e3779b9u);
    x ^= x >> 15;
    x *= 2246822519u;
    x ^= x >> 13;
    return x;
}

std::string at(std::int64_t day, int hour, int minute)
{
    char buffer[16];
    // The seconds are drawn from the day and the minute, so the same arguments give the same text
    // again.
    std::snprintf(buffer, sizeof buffer, " %02d:%02d:%02d", hour, minute, int(mix(day, hour * 60 + minute) % 60));
    return attendancecalendar::dayText(day) + buffer;
}

// One entry whose days are to be filled. For a pupil the id is the student id and the name is a
// parent's nick; for staff both come from the user row. A caller of 0 means that no head teacher
// or director was found.
struct Person
{
    std::string kind; // "S" pupil, "T" staff
    std::int64_t id = 0;
    std::string shownName; // the name a machine row shows
    std::int64_t caller = 0; // who makes a roll call for this person
};

// One leave request, placed relative to today so that the demo data stays recent. demoLeaves()
// fills the fields by position, so their order must not change without it. A student, classId or
// auditor of 0 is stored as NULL.
struct Leave
{
    std::string kind;
    std::int64_t asker = 0;
    std::int64_t student = 0;
    std::int64_t classId = 0;
    int fromDay = 0; // days before today (negative: ahead)
    int length = 1;
    std::string reason;
    std::string type;
    std::string isAudit;
    std::string isPass;
    std::int64_t auditor = 0;
};

bool coveredByLeave(const std::vector<Leave> &leaves, const Person &person, std::int64_t day, std::int64_t today)
{
    for (const auto &leave : leaves) {
        // Pupils are matched by the student on leave, since a parent asks for them; staff ask for
        // themselves.
        const bool same = person.kind == "S" ? (leave.kind == "S" && leave.student == person.id)
                                             : (leave.kind == "T" && leave.asker == person.id);
        const auto first = today - leave.fromDay;
        // Only approved leave counts, and the end is exclusive: fromDay 35 with length 2 covers
        // the days 35 and 34 before today.
        if (same && leave.isPass == "Y" && day >= first && day < first + leave.length)
            return true;
    }
    return false;
}

void insertRecord(Database &db, const Person &p, std::int64_t day, const std::string &time, const char *type,
                  const std::string &machine, const std::string &photo)
{
    // A roll call has a caller but no photo; a machine row has the photo and a NULL caller.
    const bool electron = machine == "ELECTRON";
    db.run("INSERT INTO attendance_records(kind, person_id, day, record_time, type, machine_type, photo_path, "
           "parent_name, caller_id) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)",
           {p.kind, p.id, attendancecalendar::dayText(day), time, std::string(type), machine,
            electron ? std::string() : photo, p.shownName, electron ? DbValue(p.caller) : DbValue(nullptr)});
}

void seedDays(Database &db, const std::vector<Person> &people, const std::vector<Leave> &leaves,
              const std::vector<std::string> &snapshots)
{
    const auto today = attendancecalendar::today();
    const auto now = attendancecalendar::nowText();
    // Both ends are included, so 60 days back plus today makes 61 days to look at.
    for (std::int64_t day = today - kDays; day <= today; ++day) {
        if (attendancecalendar::isWeekend(day) || attendancecalendar::isHoliday(day))
            continue;
        for (const auto &p : people) {
            if (coveredByLeave(leaves, p, day, today))
                continue;
            // One draw from 0 to 19 decides the person's whole day: 0 and 19 absent, 1 late, 2 a
            // roll call in the morning, 3 leaving early. The factors 7 and 13 keep a pupil and a
            // staff member with the same id from sharing their draws.
            const auto roll = mix(p.id * (p.kind == "S" ? 7 : 13), day) % 20;
            if (roll == 0 || roll == 19)
                continue; // absent
            const auto photo = snapshots.empty() ? std::string() : snapshots[mix(p.id, day) % snapshots.size()];
            const std::string machine = roll == 2 ? "ELECTRON" : (roll % 2 ? "TALVERN" : "VELMORANT");
            const int enterHour = roll == 1 ? 8 : 7;
            // Late arrivals fall between 08:35 and 08:54, the others between 07:40 and 07:58.
            const int enterMinute = roll == 1 ? 35 + int(mix(day, p.id) % 20) : 40 + int(mix(p.id, day) % 19);
            const auto enter = at(day, enterHour, enterMinute);
            // Both texts are zero-padded from year to second, so comparing them as strings follows
            // time. This keeps today's records from lying in the future.
            if (enter <= now)
                insertRecord(db, p, day, enter, "1", machine, photo);
            const int leaveHour = roll == 3 ? 15 : 17;
            const auto leave = at(day, leaveHour, int(mix(day + 3, p.id) % 50));
            // Somebody entered by roll call still leaves through a machine, so this row does carry
            // the photo.
            if (leave <= now)
                insertRecord(db, p, day, leave, "0", roll == 2 ? "TALVERN" : machine, photo);
        }
    }
}

void seedLeaves(Database &db, const std::vector<Leave> &leaves)
{
    const auto today = attendancecalendar::today();
    for (const auto &l : leaves) {
        const auto first = today - l.fromDay;
        // Past leave is asked for two days ahead, coming leave yesterday. With fromDay 40 the
        // request is made 42 days ago in the evening, decided 41 days ago at 08:05, and the leave
        // starts 40 days ago.
        const auto askDay = (l.fromDay > 0 ? first - 2 : today - 1);
        const auto ask = at(askDay, 20, int(mix(l.asker, first) % 59));
        // Stays empty while the request is undecided; update_time then falls back to the time of
        // asking.
        const auto passed = l.isAudit == "Y" ? at(askDay + 1, 8, 5) : std::string();
        db.run("INSERT INTO leave_requests(kind, asker_user_id, student_id, school_id, class_id, reason, start_time, "
               "end_time, ask_time, type, days, is_audit, is_pass, pass_time, auditor_id, update_time) "
               "VALUES(?, ?, ?, 1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
               {l.kind, l.asker, l.student ? DbValue(l.student) : DbValue(nullptr),
                l.classId ? DbValue(l.classId) : DbValue(nullptr), l.reason,
                attendancecalendar::dayText(first) + " 08:00:00",
                attendancecalendar::dayText(first + l.length - 1) + " 17:59:59", ask, l.type,
                std::to_string(l.length), l.isAudit, l.isPass, passed,
                l.auditor ? DbValue(l.auditor) : DbValue(nullptr), passed.empty() ? ask : passed});
    }
}

std::vector<Leave> demoLeaves()
{
    // Pupils ask their class's head teacher (teacher 2 for class 1), teachers the director (1).
    return {
        {"S", 101, 1, 1, 40, 1, "孩子发烧，在家休息一天。", "病假", "Y", "Y", 2},
        {"S", 102, 2, 1, 35, 2, "回老家参加婚礼。", "事假", "Y", "Y", 2},
        {"S", 103, 3, 1, 30, 1, "去医院复查。", "病假", "Y", "N", 2},
        {"S", 104, 4, 1, 24, 1, "家里有事。", "事假", "Y", "Y", 2},
        {"S", 105, 5, 1, 18, 1, "感冒咳嗽，医生建议休息。", "病假", "Y", "Y", 2},
        {"S", 106, 6, 1, 12, 1, "外婆生日，全家聚会。", "事假", "Y", "N", 2},
        {"S", 107, 7, 1, 8, 1, "打疫苗后观察一天。", "病假", "Y", "Y", 2},
        {"S", 108, 8, 1, 5, 2, "陪同家长出差。", "事假", "Y", "Y", 2},
        {"S", 101, 1, 1, -1, 1, "明天带孩子去医院做体检。", "事假", "N", "", 0},
        {"S", 103, 3, 1, -2, 1, "孩子牙疼，需要去看牙医。", "病假", "N", "", 0},
        {"S", 109, 9, 2, 20, 1, "肠胃不适。", "病假", "Y", "Y", 3},
        {"S", 110, 10, 2, -1, 1, "家中有事。", "事假", "N", "", 0},
        {"S", 118, 18, 3, 15, 1, "去外地探亲。", "事假", "Y", "Y", 4},
        {"T", 2, 0, 0, 45, 1, "参加区里的教研活动。", "调休", "Y", "Y", 1},
        {"T", 3, 0, 0, 38, 2, "身体不适，需要休息。", "病假", "Y", "Y", 1},
        {"T", 4, 0, 0, 33, 1, "孩子家长会。", "事假", "Y", "N", 1},
        {"T", 2, 0, 0, 27, 1, "去医院做检查。", "病假", "Y", "Y", 1},
        {"T", 3, 0, 0, 21, 1, "家中老人住院陪护。", "事假", "Y", "Y", 1},
        {"T", 4, 0, 0, 14, 1, "年假调休。", "年假", "Y", "Y", 1},
        {"T", 2, 0, 0, 9, 1, "搬家。", "事假", "Y", "N", 1},
        {"T", 3, 0, 0, 6, 1, "参加培训。", "调休", "Y", "Y", 1},
        {"T", 4, 0, 0, -2, 1, "带孩子去打疫苗。", "事假", "N", "", 0},
        {"T", 3, 0, 0, -3, 1, "参加亲戚婚礼。", "婚假", "N", "", 0},
    };
}

} // namespace

void seedAttendance(Database &db, ImageStore &images)
{
    (void)db.exec(kSchema);
    // A photo is listed only once it is both stored and named. If none succeeds the list stays
    // empty and the records get an empty photo path.
    std::vector<std::string> snapshots;
    for (int i = 0; i < kSnapshots; ++i) {
        const auto md5 = images.put(demophotos::landscape(900 + i, 750, 500));
        const auto name = "attendance/gate" + std::to_string(i + 1) + ".jpg";
        if (md5 && images.nameUpload(name, *md5))
            snapshots.push_back("upload/" + name);
    }
    std::vector<Person> people;
    for (const auto &row : db.query("SELECT s.id, s.class_id, u.nick FROM students s JOIN parents p ON p.student_id = s.id "
                                    "JOIN users u ON u.id = p.user_id ORDER BY s.id")) {
        // The head teacher of the pupil's class makes the roll calls for that pupil.
        const auto head = db.queryOne("SELECT user_id FROM class_teachers WHERE class_id = ? AND is_head = 1",
                                      {row.integer("class_id")});
        people.push_back({"S", row.integer("id"), row.text("nick"), head ? head->integer("user_id") : 0});
    }
    const auto director = db.queryOne("SELECT id FROM users WHERE role = 3 ORDER BY id");
    for (const auto &row : db.query("SELECT id, nick FROM users WHERE role IN (2, 3) ORDER BY id"))
        people.push_back({"T", row.integer("id"), row.text("nick"), director ? director->integer("id") : 0});
    // Both steps below must get the same list, or approved leave and missing records would no
    // longer match.
    const auto leaves = demoLeaves();
    seedDays(db, people, leaves, snapshots);
    seedLeaves(db, leaves);
}
