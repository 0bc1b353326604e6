/*
 * Creates the emulator's tables and fills them with demo data. prepareDatabase runs the schema,
 * then walks the ordered list of seed steps and skips those whose marker is already in the
 * settings table. Each remaining step gets a SeedContext with the database, the parsed seed file
 * and an image store, and its rows are committed together with its marker. The core step writes
 * the school, its people and their generated pictures, which later steps can build on. The
 * password helpers are used for the seeded users and are open to other code as well.
 */
#include "Seed.h"

#include "ChatAccounts.h"

#include "Crypto.h"
#include "DemoPhotos.h"
#include "EmulatorState.h"
#include "ImageStore.h"
#include "JsonText.h"
#include "LiveRoomService.h"
#include "actions/Actions.h"
#include "NoticeSeed.h"
#include "actions/AttendanceSeed.h"

#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

namespace {

// Run at each start, which IF NOT EXISTS makes harmless. For the same reason a column added here
// does not reach a table that already exists; an older database would need its own ALTER TABLE.
// Picture bytes live in images under their digest, while uploads maps a name to a digest, so
// several names can share one picture. camera_account is unique, but SQLite lets many rows leave
// it NULL.
const char *const kSchema = R"SQL(
CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY, value TEXT);
CREATE TABLE IF NOT EXISTS addresses(id INTEGER PRIMARY KEY, addressName TEXT, districtId INTEGER,
    districtName TEXT, districtTypeId INTEGER, districtTypeName TEXT, countryId INTEGER, countryName TEXT);
CREATE TABLE IF NOT EXISTS schools(id INTEGER PRIMARY KEY, name TEXT NOT NULL, address_id INTEGER,
    recipe_type TEXT NOT NULL DEFAULT 'SCHOOL');
CREATE TABLE IF NOT EXISTS users(id INTEGER PRIMARY KEY, phone TEXT NOT NULL UNIQUE, pw_salt TEXT NOT NULL,
    pw_hash TEXT NOT NULL, role INTEGER NOT NULL, nick TEXT NOT NULL DEFAULT '', sex TEXT NOT NULL DEFAULT '',
    sign TEXT NOT NULL DEFAULT '', picture_path TEXT NOT NULL DEFAULT '', background_path TEXT NOT NULL DEFAULT '',
    address_id INTEGER, school_id INTEGER, praise_count INTEGER NOT NULL DEFAULT 0,
    disabled INTEGER NOT NULL DEFAULT 0, teacher_age TEXT NOT NULL DEFAULT '', introduce TEXT NOT NULL DEFAULT '',
    camera_account TEXT UNIQUE, camera_pw_salt TEXT, camera_pw_hash TEXT, created INTEGER);
CREATE TABLE IF NOT EXISTS devices(user_id INTEGER NOT NULL, identify_code TEXT NOT NULL,
    PRIMARY KEY(user_id, identify_code));
CREATE TABLE IF NOT EXISTS classes(id INTEGER PRIMARY KEY, school_id INTEGER NOT NULL, name TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS class_teachers(class_id INTEGER NOT NULL, user_id INTEGER NOT NULL,
    is_head INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(class_id, user_id));
CREATE TABLE IF NOT EXISTS students(id INTEGER PRIMARY KEY, class_id INTEGER NOT NULL, name TEXT NOT NULL,
    student_no TEXT NOT NULL DEFAULT '', sex TEXT NOT NULL DEFAULT '', birthdate TEXT NOT NULL DEFAULT '',
    photo_path TEXT NOT NULL DEFAULT '', wish TEXT NOT NULL DEFAULT '', zodica TEXT NOT NULL DEFAULT '',
    constellation TEXT NOT NULL DEFAULT '', first_time TEXT NOT NULL DEFAULT '');
CREATE TABLE IF NOT EXISTS parents(student_id INTEGER NOT NULL, user_id INTEGER NOT NULL, relation TEXT NOT NULL,
    is_master INTEGER NOT NULL DEFAULT 1, PRIMARY KEY(student_id, user_id));
CREATE TABLE IF NOT EXISTS cards(card_no TEXT PRIMARY KEY, school_id INTEGER NOT NULL, user_id INTEGER);
CREATE TABLE IF NOT EXISTS feedback(id INTEGER PRIMARY KEY, user_id INTEGER, content TEXT, created INTEGER);
CREATE TABLE IF NOT EXISTS sms_codes(phone TEXT PRIMARY KEY, type TEXT NOT NULL, code TEXT NOT NULL,
    created INTEGER NOT NULL, attempts INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS sms_log(phone TEXT NOT NULL, created INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS sms_outbox(id INTEGER PRIMARY KEY, phone TEXT NOT NULL, type TEXT NOT NULL,
    code TEXT NOT NULL, text TEXT NOT NULL, created INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS adverts(school_id INTEGER NOT NULL, logo_type TEXT NOT NULL, picture TEXT,
    transition INTEGER, url TEXT, version TEXT, start_date TEXT, end_date TEXT, PRIMARY KEY(school_id, logo_type));
CREATE TABLE IF NOT EXISTS app_upgrade(flag TEXT PRIMARY KEY, version_name TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS store_apps(bundle_id TEXT PRIMARY KEY, version TEXT, release_notes TEXT,
    track_view_url TEXT);
CREATE TABLE IF NOT EXISTS authorities(role INTEGER NOT NULL, right_name TEXT NOT NULL,
    PRIMARY KEY(role, right_name));
CREATE TABLE IF NOT EXISTS images(md5 TEXT PRIMARY KEY, data BLOB NOT NULL, created INTEGER);
CREATE TABLE IF NOT EXISTS uploads(name TEXT PRIMARY KEY, md5 TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS videos(group_name TEXT NOT NULL, file_name TEXT NOT NULL, data BLOB NOT NULL,
    created INTEGER, PRIMARY KEY(group_name, file_name));
)SQL";

// What a step works with. The database and the parsed seed are references owned by
// prepareDatabase, so a step must not keep the context after it returns. The seed is const:
// reading a missing member gives a null value and does not add one.
struct SeedContext
{
    Database &db;
    const Json::Value &seed;
    ImageStore images;
};

// Returns nothing when the file cannot be opened. Binary mode keeps the bytes as they are, with no
// newline translation on Windows.
std::optional<Json::Value> readSeedFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return jsontext::parse(text.str());
}

// Stores the bytes, ties the name to their digest and returns the path kept in the tables:
// "head/u5.jpg" becomes "upload/head/u5.jpg", which SchoolServer serves below its base. If the
// image cannot be stored, the result is empty and no name is registered.
std::string photoPath(SeedContext &context, const std::string &name, const std::string &jpeg)
{
    const auto md5 = context.images.put(jpeg);
    if (!md5)
        return {};
    context.images.nameUpload(name, *md5);
    return "upload/" + name;
}

// Any text other than "女" (female), an empty one included, picks the male picture.
demophotos::Person personOf(const std::string &sex, bool child)
{
    const bool female = sex == "女";
    if (child)
        return female ? demophotos::Person::Girl : demophotos::Person::Boy;
    return female ? demophotos::Person::Woman : demophotos::Person::Man;
}

// Writes one user with a generated portrait and banner and returns the id taken from the seed. The
// insert is a plain one, so both the id and the phone must still be free in the users table.
std::int64_t insertUser(SeedContext &context, const Json::Value &user, std::int64_t schoolId)
{
    // The seed file holds the password as typed, whereas the app sends its MD5 digest. Hashing
    // with MD5 first gives storePassword the same input that a sign-in later gives checkPassword.
    const auto password = storePassword(crypto::md5Hex(user["password"].asString()));
    const auto id = user["id"].asInt64();
    // The user's id is the picture's seed, so no picture needs to be listed in the seed file. User
    // 5 gets portrait 5 and banner 505.
    const auto picture = photoPath(context, "head/u" + std::to_string(id) + ".jpg",
                                   demophotos::portrait(personOf(user["sex"].asString(), false),
                                                        static_cast<std::uint32_t>(id)));
    const auto background = photoPath(context, "bg/u" + std::to_string(id) + ".jpg",
                                      demophotos::banner(static_cast<std::uint32_t>(id) + 500));
    // A missing addressId is stored as NULL, not as 0. Text members missing from the seed become
    // empty strings, which the NOT NULL columns accept.
    context.db.run("INSERT INTO users(id, phone, pw_salt, pw_hash, role, nick, sex, sign, picture_path, "
                   "background_path, address_id, school_id, teacher_age, introduce, created) "
                   "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, strftime('%s','now'))",
                   {id, user["phone"].asString(), password.salt, password.hash, user["role"].asInt64(),
                    user["nick"].asString(), user["sex"].asString(), user["sign"].asString(), picture, background,
                    user.isMember("addressId") ? DbValue(user["addressId"].asInt64()) : DbValue(nullptr), schoolId,
                    user["teacherAge"].asString(), user["introduce"].asString()});
    return id;
}

// Fills the base tables from the seed file. The order matters where values are handed on: schools
// come before users, classes and cards, which need schoolId, and each student's parent is inserted
// before the row that links the two.
void seedCore(SeedContext &context)
{
    auto &db = context.db;
    const auto &seed = context.seed;
    for (const auto &a : seed["addresses"]) {
        db.run("INSERT INTO addresses(id, addressName, districtId, districtName, districtTypeId, districtTypeName, "
               "countryId, countryName) VALUES(?, ?, ?, ?, ?, ?, ?, ?)",
               {a["id"].asInt64(), a["addressName"].asString(), a["districtId"].asInt64(), a["districtName"].asString(),
                a["districtTypeId"].asInt64(), a["districtTypeName"].asString(), a["countryId"].asInt64(),
                a["countryName"].asString()});
    }
    // Keeps the id of the school read last, and the users, classes and cards below are attached to
    // it. With schools 1 and 2 in the list, they would belong to school 2. An empty list leaves it
    // 0.
    std::int64_t schoolId = 0;
    for (const auto &s : seed["schools"]) {
        schoolId = s["id"].asInt64();
        db.run("INSERT INTO schools(id, name, address_id, recipe_type) VALUES(?, ?, ?, ?)",
               {schoolId, s["name"].asString(), s["addressId"].asInt64(), s["recipeType"].asString()});
    }
    for (const auto &u : seed["users"])
        insertUser(context, u, schoolId);
    for (const auto &c : seed["classes"]) {
        const auto classId = c["id"].asInt64();
        db.run("INSERT INTO classes(id, school_id, name) VALUES(?, ?, ?)", {classId, schoolId, c["name"].asString()});
        // The head teacher is marked by comparing ids, so that person must also be in the teachers
        // list; a headTeacher id missing from that list adds no row.
        for (const auto &t : c["teachers"]) {
            db.run("INSERT INTO class_teachers(class_id, user_id, is_head) VALUES(?, ?, ?)",
                   {classId, t.asInt64(), std::int64_t(t.asInt64() == c["headTeacher"].asInt64() ? 1 : 0)});
        }
    }
    for (const auto &s : seed["students"]) {
        const auto id = s["id"].asInt64();
        // Students' seeds start 1000 higher than their ids, so student 5 uses 1005 while user 5
        // uses 5. The "s" in the file name keeps the two apart among the uploads.
        const auto photo = photoPath(context, "head/s" + std::to_string(id) + ".jpg",
                                     demophotos::portrait(personOf(s["sex"].asString(), true),
                                                          static_cast<std::uint32_t>(id) + 1000));
        db.run("INSERT INTO students(id, class_id, name, student_no, sex, birthdate, photo_path, wish, zodica, "
               "constellation, first_time) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
               {id, s["classId"].asInt64(), s["name"].asString(), s["studentNo"].asString(), s["sex"].asString(),
                s["birthdate"].asString(), photo, s["wish"].asString(), s["zodica"].asString(),
                s["constellation"].asString(), s["firstTime"].asString()});
        // A copy, because the seed is const and the parent needs members it does not carry: role 1
        // and an empty sign. insertUser can then treat a parent like any other user.
        Json::Value parent = s["parent"];
        parent["role"] = 1;
        parent["sign"] = "";
        const auto parentId = insertUser(context, parent, schoolId);
        // is_master is fixed at 1: the seed gives each student a single parent, who is therefore
        // the main one.
        db.run("INSERT INTO parents(student_id, user_id, relation, is_master) VALUES(?, ?, ?, 1)",
               {id, parentId, parent["relation"].asString()});
    }
    // A card without a userId is stored with NULL and so belongs to the school but to no user yet.
    for (const auto &c : seed["cards"]) {
        db.run("INSERT INTO cards(card_no, school_id, user_id) VALUES(?, ?, ?)",
               {c["cardNo"].asString(), schoolId,
                c.isMember("userId") ? DbValue(c["userId"].asInt64()) : DbValue(nullptr)});
    }
    // Goes up by one for each advert, whichever kind of picture is drawn: the first is made from
    // 7, the second from 8. Changing the order of the adverts therefore changes their pictures.
    std::uint32_t advertSeed = 7;
    for (const auto &a : seed["adverts"]) {
        const auto name = a["picture"].asString();
        const auto jpeg = a["logoType"].asString() == "START" ? demophotos::landscape(advertSeed++)
                                                              : demophotos::banner(advertSeed++, 120, 120);
        // The returned path is not used; the insert below builds the same "upload/" path from the
        // name itself.
        photoPath(context, name, jpeg);
        db.run("INSERT INTO adverts(school_id, logo_type, picture, transition, url, version, start_date, end_date) "
               "VALUES(?, ?, ?, ?, ?, ?, ?, ?)",
               {a["schoolId"].asInt64(), a["logoType"].asString(), "upload/" + name, a["transition"].asInt64(),
                a["url"].asString(), a["version"].asString(), a["startDate"].asString(), a["endDate"].asString()});
    }
    for (const auto &u : seed["appUpgrade"])
        db.run("INSERT INTO app_upgrade(flag, version_name) VALUES(?, ?)",
               {u["flag"].asString(), u["versionName"].asString()});
    for (const auto &s : seed["storeApps"])
        db.run("INSERT INTO store_apps(bundle_id, version, release_notes, track_view_url) VALUES(?, ?, ?, ?)",
               {s["bundleId"].asString(), s["version"].asString(), s["releaseNotes"].asString(),
                s["trackViewUrl"].asString()});
    // The member names are role numbers written as text, since JSON keys are strings. std::stoll
    // throws on a key that does not start with a number, which ends the step before its commit.
    for (const auto &role : seed["authorities"].getMemberNames()) {
        for (const auto &right : seed["authorities"][role])
            db.run("INSERT INTO authorities(role, right_name) VALUES(?, ?)", {std::stoll(role), right.asString()});
    }
}

// Kindergartens beside the demo one, each with its own director and teachers
// and no pupils: what the demo school's people may do stops at their doors.
void seedOtherSchools(SeedContext &context)
{
    for (const auto &s : context.seed["otherSchools"]) {
        // The insert below ignores a row it cannot add, and its count of changed rows tells which
        // case it was: 1 means that the school is new. For any other count the staff is skipped
        // too, so no demo staff ends up in a school that took the id first.
        const auto schoolId = s["id"].asInt64();
        // An older database may have given that id to a school registered since.
        if (context.db.run("INSERT OR IGNORE INTO schools(id, name, address_id, recipe_type) VALUES(?, ?, ?, ?)",
                           {schoolId, s["name"].asString(), s["addressId"].asInt64(), s["recipeType"].asString()})
            != 1)
            continue;
        // Staff rows go in without OR IGNORE, so their ids and phones must not clash with users
        // already in the database.
        for (const auto &u : s["staff"])
            insertUser(context, u, schoolId);
    }
}

// The demo clips generated at build time, stored on the video file server as
// "group1/demo-short-N.mp4" (covers at "/media/short-N.jpg"), so the
// homework and class-circle demo data can attach them.
void seedShortVideos(SeedContext &context)
{
    // Tries clips 1 to 3 and passes over those that cannot be opened. The step is marked as done
    // even so, which means that clips generated later are not picked up by a database already
    // seeded.
    for (int n = 1; n <= 3; ++n) {
        std::ifstream in(std::string(ORBIT_EMULATOR_MEDIA_DIR) + "/short-" + std::to_string(n) + ".mp4",
                         std::ios::binary);
        if (!in)
            continue;
        std::ostringstream bytes;
        bytes << in.rdbuf();
        // The bytes are wrapped in Blob to match the BLOB column, since video data is not text and
        // may contain zero bytes.
        context.db.run("INSERT INTO videos(group_name, file_name, data, created) "
                       "VALUES(?, ?, ?, strftime('%s','now'))",
                       {std::string("group1"), "demo-short-" + std::to_string(n) + ".mp4", Blob{bytes.str()}});
    }
}

// Later features add their step here: a name (run once per database) and a function.
const std::vector<std::pair<std::string, std::function<void(SeedContext &)>>> &seedSteps()
{
    // Steps run in this order, so one that needs rows from another must stand after it. The name
    // is what the database remembers: renaming a step makes it run again on databases that already
    // have its rows. Built once, on the first call, and returned by reference.
    static const std::vector<std::pair<std::string, std::function<void(SeedContext &)>>> steps = {
        {"core", seedCore},
        {"chat", [](SeedContext &context) { chataccounts::ensure(context.db); }},
        {"talkRecords", [](SeedContext &context) { seedTalkRecords(context.db, context.images); }},
        {"camera", [](SeedContext &context) { seedCamera(context.db); }},
        {"notices", [](SeedContext &context) { seedNotices(context.db); }},
        {"attendance", [](SeedContext &context) { seedAttendance(context.db, context.images); }},
        {"map", [](SeedContext &context) { seedMapPlaces(context.db); }},
        {"photoAlbum", [](SeedContext &context) { seedPhotoAlbums(context.db); }},
        {"photoAlbumDays", [](SeedContext &context) { seedPhotoAlbumDays(context.db, context.images); }},
        {"joinRequest", [](SeedContext &context) { seedJoinRequests(context.db); }},
        {"menus", [](SeedContext &context) { seedMenus(context.db, context.images); }},
        {"shortVideos", seedShortVideos},
        {"lessons", [](SeedContext &context) { seedLessons(context.db, context.images); }},
        {"liveRooms", [](SeedContext &context) { seedLiveRooms(context.db, context.images); }},
        {"homework", [](SeedContext &context) { seedHomework(context.db, context.images); }},
        {"feed", [](SeedContext &context) { seedFeed(context.db, context.images); }},
        {"otherSchools", seedOtherSchools},
        {"talkShareTokens", [](SeedContext &context) { seedTalkShareTokens(context.db); }},
    };
    return steps;
}

} // namespace

// Takes the digest, not the typed password. A new random salt is drawn on each call, so two users
// with the same password get different hashes, and the salt has to be saved beside the hash.
StoredPassword storePassword(const std::string &md5Hex)
{
    StoredPassword stored;
    stored.salt = crypto::randomHex(16);
    stored.hash = crypto::passwordHash(stored.salt, md5Hex);
    return stored;
}

// The hash cannot be turned back, so the offered digest is hashed again with the stored salt and
// the two results are compared.
bool checkPassword(const std::string &salt, const std::string &hash, const std::string &md5Hex)
{
    return crypto::sameText(crypto::passwordHash(salt, md5Hex), hash);
}

// Returns false, with the reason in error, when the schema or the seed file fails. error may be
// null for the file case. Steps committed before a failure stay in place, and the next start goes
// on with the ones that have no marker.
bool prepareDatabase(EmulatorState &state, std::string *error)
{
    auto &db = state.db();
    if (!db.exec(kSchema, error))
        return false;
    std::optional<Json::Value> seed;
    for (const auto &[name, step] : seedSteps()) {
        const std::string key = "seed." + name;
        // The row's presence is what counts; its value is not looked at. The key of the first step
        // is "seed.core".
        if (db.queryOne("SELECT value FROM settings WHERE key = ?", {key}))
            continue;
        // Read when the first unfinished step needs it, and then kept for the others. A database
        // with all its steps done therefore starts without the seed file being there.
        if (!seed) {
            seed = readSeedFile(state.options().seedDir + "/seed.json");
            if (!seed) {
                if (error)
                    *error = "cannot read " + state.options().seedDir + "/seed.json";
                return false;
            }
        }
        // One transaction per step. The marker is written inside it, so a step's rows and the note
        // that it ran are committed together; a marker written outside could make a half-filled
        // step look finished, or a finished one run twice.
        Database::Transaction transaction(db);
        SeedContext context{db, *seed, ImageStore(db)};
        step(context);
        db.run("INSERT INTO settings(key, value) VALUES(?, '1')", {key});
        transaction.commit();
    }
    return true;
}
