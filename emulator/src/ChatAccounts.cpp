#include "ChatAccounts.h"

#include "Crypto.h"
#include "Database.h"
#include "JsonText.h"
#include "LiveRoomService.h"

#include <json/value.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>
#include <vector>
#include <cerrno>
#include <csignal>
#include <sys/stat.h>

namespace chataccounts {

namespace {

constexpr const char *kChatSchema = R"SQL(
CREATE TABLE IF NOT EXISTS chat_accounts(chat_name TEXT PRIMARY KEY, chat_password TEXT NOT NULL,
    user_id INTEGER UNIQUE);
CREATE TABLE IF NOT EXISTS chat_groups(group_id TEXT PRIMARY KEY, student_id INTEGER NOT NULL UNIQUE);
CREATE TABLE IF NOT EXISTS chat_shields(user_id INTEGER NOT NULL, group_id TEXT NOT NULL,
    PRIMARY KEY(user_id, group_id));
)SQL";

// Bounds a server that runs but hangs; one that stopped is seen at once.
constexpr int kProvisionTimeoutMs = 120000;

// The server writes its pid file as it starts and removes it as it stops; a
// pid file naming no process is a server that died.
bool serverDied(const std::string &xmppDir)
{
    std::ifstream in(xmppDir + "/prosody.pid");
    long pid = 0;
    if (!(in >> pid) || pid <= 0)
        return false;
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Who is in a pupil's family group: the pupil's parents, the teachers of the
// pupil's class and the school's director, by user id.
struct GroupMembers
{
    std::vector<std::int64_t> parents;
    std::vector<std::int64_t> teachers;
    std::vector<std::int64_t> directors;
};

GroupMembers membersOfGroup(Database &db, std::int64_t studentId, std::int64_t classId, std::int64_t schoolId)
{
    GroupMembers members;
    for (const auto &p : db.query("SELECT user_id FROM parents WHERE student_id = ?", {studentId}))
        members.parents.push_back(p.integer("user_id"));
    for (const auto &t : db.query("SELECT user_id FROM class_teachers WHERE class_id = ?", {classId}))
        members.teachers.push_back(t.integer("user_id"));
    // The school server counts the school's director in every family group.
    for (const auto &d : db.query("SELECT id FROM users WHERE role = 3 AND school_id = ? ORDER BY id", {schoolId}))
        members.directors.push_back(d.integer("id"));
    return members;
}

constexpr const char *kGroupsWithPupils = "SELECT g.group_id, s.id AS student_id, s.name, s.class_id, c.school_id "
                                          "FROM chat_groups g JOIN students s ON s.id = g.student_id "
                                          "JOIN classes c ON c.id = s.class_id ";

} // namespace

std::string groupIdOfStudent(std::int64_t studentId)
{
    return "fg" + std::to_string(studentId);
}

void ensure(Database &db)
{
    (void)db.exec(kChatSchema);
    for (const auto &user : db.query("SELECT id FROM users WHERE id NOT IN "
                                     "(SELECT user_id FROM chat_accounts WHERE user_id IS NOT NULL)")) {
        db.run("INSERT OR IGNORE INTO chat_accounts(chat_name, chat_password, user_id) VALUES(?, ?, ?)",
               {"u" + std::to_string(user.integer("id")), crypto::randomHex(12), user.integer("id")});
    }
    db.run("INSERT OR IGNORE INTO chat_accounts(chat_name, chat_password, user_id) VALUES(?, ?, NULL)",
           {std::string(kExpertAccount), crypto::randomHex(12)});
    for (const auto &student : db.query("SELECT id FROM students WHERE id NOT IN (SELECT student_id FROM chat_groups)"))
        db.run("INSERT OR IGNORE INTO chat_groups(group_id, student_id) VALUES(?, ?)",
               {groupIdOfStudent(student.integer("id")), student.integer("id")});
}

bool provision(Database &db, const std::string &xmppDir, std::string *error)
{
    Json::Value data(Json::objectValue);
    const auto serial = std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    data["serial"] = serial;
    Json::Value accounts(Json::arrayValue);
    std::map<std::int64_t, std::string> nameOfUser;
    for (const auto &row : db.query("SELECT chat_name, chat_password, user_id FROM chat_accounts ORDER BY chat_name")) {
        Json::Value account(Json::objectValue);
        account["name"] = row.text("chat_name");
        account["password"] = row.text("chat_password");
        accounts.append(account);
        if (row.integer("user_id") != 0)
            nameOfUser[row.integer("user_id")] = row.text("chat_name");
    }
    data["accounts"] = accounts;

    // A family group: the pupil's parents, the teachers of the pupil's class and the school's director.
    Json::Value groups(Json::arrayValue);
    std::map<std::string, std::set<std::string>> buddies;
    for (const auto &g : db.query(std::string(kGroupsWithPupils) + "ORDER BY g.group_id")) {
        const auto ids = membersOfGroup(db, g.integer("student_id"), g.integer("class_id"), g.integer("school_id"));
        const auto namesOf = [&nameOfUser](const std::vector<std::int64_t> &users) {
            std::vector<std::string> names;
            for (const auto id : users)
                if (nameOfUser.count(id))
                    names.push_back(nameOfUser[id]);
            return names;
        };
        const auto parents = namesOf(ids.parents);
        const auto teachers = namesOf(ids.teachers);
        std::vector<std::string> members = parents;
        members.insert(members.end(), teachers.begin(), teachers.end());
        for (const auto &director : namesOf(ids.directors))
            members.push_back(director);
        Json::Value group(Json::objectValue);
        group["id"] = g.text("group_id");
        group["name"] = g.text("name");
        Json::Value list(Json::arrayValue);
        std::set<std::string> listed;
        for (const auto &name : members)
            if (listed.insert(name).second)
                list.append(name);
        // Members only: the group itself belongs to the server's provisioning.
        group["members"] = list;
        groups.append(group);
        for (const auto &parent : parents) {
            for (const auto &teacher : teachers) {
                buddies[parent].insert(teacher);
                buddies[teacher].insert(parent);
            }
        }
    }
    data["groups"] = groups;

    // One open chat room per live lesson; the app may join but never make one.
    Json::Value chatrooms(Json::arrayValue);
    for (const auto &room : db.query("SELECT number, title FROM live_rooms ORDER BY number")) {
        Json::Value entry(Json::objectValue);
        entry["id"] = liveChatRoomOf(room.text("number"));
        entry["name"] = room.text("title");
        chatrooms.append(entry);
    }
    for (const auto &lesson : db.query("SELECT chat_group, name FROM live_replays WHERE chat_group <> '' ORDER BY id")) {
        Json::Value entry(Json::objectValue);
        entry["id"] = lesson.text("chat_group");
        entry["name"] = lesson.text("name");
        chatrooms.append(entry);
    }
    data["chatrooms"] = chatrooms;

    // Staff of one school are each other's buddies.
    for (const auto &a : db.query("SELECT a.id AS a_id, b.id AS b_id FROM users a JOIN users b "
                                  "ON a.school_id = b.school_id AND a.id <> b.id WHERE a.role IN (2, 3) AND b.role IN (2, 3)")) {
        if (nameOfUser.count(a.integer("a_id")) && nameOfUser.count(a.integer("b_id")))
            buddies[nameOfUser[a.integer("a_id")]].insert(nameOfUser[a.integer("b_id")]);
    }
    // Every account is listed, none left with no buddies included: what is
    // not listed any more is removed.
    for (const auto &[id, name] : nameOfUser)
        buddies[name];
    Json::Value rosters(Json::objectValue);
    for (const auto &[owner, contacts] : buddies) {
        Json::Value list(Json::arrayValue);
        for (const auto &c : contacts)
            list.append(c);
        rosters[owner] = list;
    }
    data["rosters"] = rosters;

    const std::string path = xmppDir + "/provision.json";
    const std::string done = path + ".done";
    std::remove(done.c_str());
    {
        // The file holds passwords: readable by the owner alone, renamed into place whole.
        const std::string part = path + ".part";
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        ::chmod(part.c_str(), 0600);
        out << jsontext::write(data);
        out.close();
        if (!out || std::rename(part.c_str(), path.c_str()) != 0) {
            if (error)
                *error = "cannot write " + path;
            return false;
        }
    }
    // A busy machine only delays the server; one that died never answers,
    // which its pid file tells at once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kProvisionTimeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (readFile(done) == serial)
            return true;
        if (serverDied(xmppDir)) {
            if (error)
                *error = "the XMPP server in " + xmppDir + " has stopped";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (error)
        *error = "the XMPP server in " + xmppDir + " did not take the accounts";
    return false;
}

bool sendAs(Database &db, const std::string &xmppDir, const std::string &fromPhone, const std::string &to,
            const std::string &text, std::string *error)
{
    const auto fail = [error](const std::string &reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (xmppDir.empty())
        return fail("no XMPP server");
    const auto from = db.queryOne("SELECT a.chat_name, a.user_id FROM chat_accounts a JOIN users u ON u.id = a.user_id "
                                  "WHERE u.phone = ?", {fromPhone});
    if (!from)
        return fail("unknown sender");
    Json::Value item(Json::objectValue);
    item["from"] = from->text("chat_name");
    item["text"] = text;
    if (const auto group = db.queryOne(std::string(kGroupsWithPupils) + "WHERE lower(g.group_id) = lower(?)", {to})) {
        // The group takes lines from its members alone: anyone else's would reach nobody.
        const auto ids = membersOfGroup(db, group->integer("student_id"), group->integer("class_id"),
                                        group->integer("school_id"));
        const auto sender = from->integer("user_id");
        if (std::find(ids.parents.begin(), ids.parents.end(), sender) == ids.parents.end()
            && std::find(ids.teachers.begin(), ids.teachers.end(), sender) == ids.teachers.end()
            && std::find(ids.directors.begin(), ids.directors.end(), sender) == ids.directors.end())
            return fail("the sender is not in the family group");
        item["to"] = group->text("group_id");
        item["group"] = true;
    } else if (const auto peer = db.queryOne("SELECT a.chat_name FROM chat_accounts a LEFT JOIN users u ON u.id = a.user_id "
                                             "WHERE u.phone = ? OR a.chat_name = ?", {to, to})) {
        item["to"] = peer->text("chat_name");
    } else {
        return fail("unknown receiver");
    }
    // One file per line, renamed into place whole under a name no other
    // sender takes: the server takes each file once, and no sender ever
    // rewrites what it may be reading.
    const std::string folder = xmppDir + "/outbox";
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return fail("cannot make " + folder);
    static std::atomic<std::uint64_t> lastSerial{0};
    // Names sort in the order the lines were handed over.
    char name[48];
    std::snprintf(name, sizeof name, "%020lld-%012llu",
                  static_cast<long long>(std::chrono::steady_clock::now().time_since_epoch().count()),
                  static_cast<unsigned long long>(++lastSerial));
    const std::string path = folder + "/" + name + ".json";
    const std::string part = folder + "/" + name + ".part";
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out << jsontext::write(item);
    out.close();
    if (!out || std::rename(part.c_str(), path.c_str()) != 0) {
        std::remove(part.c_str());
        return fail("cannot write " + path);
    }
    return true;
}

} // namespace chataccounts
