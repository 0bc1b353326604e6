// Class notices ("notice_"), system notices and the school news page, with
// each pupil's read state and pushes to the parents and teachers concerned.
#include "Actions.h"

#include "ActionContext.h"
#include "ActionRegistry.h"
#include "Database.h"
#include "JsonText.h"
#include "NoticeActionsSupport.h"
#include "SchoolServer.h"
#include "Seed.h"

#include <deque>
#include <map>
#include <mutex>
#include <set>

using namespace actionsupport;
using namespace noticesupport;

namespace {

constexpr size_t kMaxContentBytes = 64 * 1024;
constexpr int kNoRight = -501;
constexpr int kNoClass = -121;
constexpr int kNoNotice = -107;
// At most this many classes are looked up class by class (see findTeacherNoticeByClassId).
constexpr size_t kClassesFoundByClass = 16;

// The classes a user may address: a director's whole school, a teacher's own.
std::set<std::int64_t> classesOf(Database &db, const DbRow &user)
{
    std::set<std::int64_t> classes;
    const DbRows rows = user.integer("role") == Director
        ? db.query("SELECT id FROM classes WHERE school_id = ?", {user.integer("school_id")})
        : db.query("SELECT class_id AS id FROM class_teachers WHERE user_id = ?", {user.integer("id")});
    for (const auto &row : rows)
        classes.insert(row.integer("id"));
    return classes;
}

// "?, ?, …" for the ids, whose values go after `values`; "NULL" matches nothing.
std::string inList(const std::set<std::int64_t> &ids, std::vector<DbValue> &values)
{
    std::string marks;
    for (const auto id : ids) {
        marks += marks.empty() ? "?" : ", ?";
        values.emplace_back(id);
    }
    return marks.empty() ? "NULL" : marks;
}

// The page's notices with each one's pupils in the classes asked about and
// whether they have read it, written straight as the reply's JSON text: a
// page of a real class is hundreds of pupils, and building them as a tree of
// values first cost ten times the queries. Three queries serve the whole page
// (a query per notice would make a page cost as many round trips as it has
// rows): the read marks with their pupils, then each pupil's parent's phone
// once, however many notices the pupil is in. Keys come in the order the
// emulator's writer puts them, sorted.
std::string noticesReply(Database &db, const DbRows &notices, const std::set<std::int64_t> &classes)
{
    std::set<std::int64_t> ids;
    for (const auto &notice : notices)
        ids.insert(notice.integer("id"));
    std::vector<DbValue> values;
    const auto noticeMarks = inList(ids, values);
    const auto classMarks = inList(classes, values);
    const auto marks = notices.empty()
        ? DbRows()
        : db.query("SELECT r.notice_id, s.id, s.name, s.student_no, r.read "
                   "FROM class_notice_reads r JOIN students s ON s.id = r.student_id "
                   "WHERE r.notice_id IN (" + noticeMarks + ") AND s.class_id IN (" + classMarks + ") "
                   "ORDER BY r.notice_id, s.class_id, s.id",
                   values);
    // Each pupil's entry but its read flag, written once: ,"studentId":…}
    std::map<std::int64_t, std::string> pupils;
    for (const auto &mark : marks) {
        const auto [entry, added] = pupils.try_emplace(mark.integer("id"));
        if (!added)
            continue;
        entry->second = ",\"studentId\":" + std::to_string(entry->first) + ",\"studentName\":";
        jsontext::appendQuoted(entry->second, mark.text("name"));
        entry->second += ",\"studentNo\":";
        jsontext::appendQuoted(entry->second, mark.text("student_no"));
    }
    std::map<std::int64_t, std::string> phones;
    if (!pupils.empty()) {
        std::set<std::int64_t> pupilIds;
        for (const auto &[id, entry] : pupils)
            pupilIds.insert(id);
        std::vector<DbValue> pupilValues;
        const auto pupilMarks = inList(pupilIds, pupilValues);
        // The master parent's phone first, as the app shows one per pupil.
        for (const auto &row : db.query("SELECT p.student_id, u.phone FROM parents p JOIN users u ON u.id = p.user_id "
                                        "WHERE p.student_id IN (" + pupilMarks + ") "
                                        "ORDER BY p.student_id, p.is_master DESC",
                                        pupilValues))
            phones.try_emplace(row.integer("student_id"), row.text("phone"));
    }
    for (auto &[id, entry] : pupils) {
        const auto phone = phones.find(id);
        entry += ",\"userName\":";
        jsontext::appendQuoted(entry, phone == phones.end() ? std::string() : phone->second);
        entry += '}';
    }

    // Where each notice's marks begin and end: they come in notice order,
    // the page in time order.
    std::map<std::int64_t, std::pair<size_t, size_t>> spans;
    for (size_t i = 0; i < marks.size(); ++i) {
        const auto [span, added] = spans.try_emplace(marks[i].integer("notice_id"), i, i);
        span->second.second = i + 1;
    }
    std::string out = "{\"notices\":[";
    for (size_t n = 0; n < notices.size(); ++n) {
        const auto &notice = notices[n];
        const auto id = notice.integer("id");
        std::string students;
        int count = 0;
        int known = 0;
        const auto span = spans.find(id);
        for (size_t i = span == spans.end() ? 0 : span->second.first; span != spans.end() && i < span->second.second;
             ++i) {
            const bool read = marks[i].integer("read") != 0;
            students += count++ ? "," : "";
            students += read ? "{\"flag\":true" : "{\"flag\":false";
            students += pupils[marks[i].integer("id")];
            known += read ? 1 : 0;
        }
        out += n ? ",{\"author\":" : "{\"author\":";
        jsontext::appendQuoted(out, notice.text("nick"));
        out += ",\"content\":";
        jsontext::appendQuoted(out, notice.text("content"));
        out += ",\"knowCount\":" + std::to_string(known) + ",\"noticeDatetime\":";
        jsontext::appendQuoted(out, notice.text("created"));
        out += ",\"noticeId\":" + std::to_string(id) + ",\"noticeTitle\":";
        jsontext::appendQuoted(out, notice.text("title"));
        out += ",\"remark\":";
        jsontext::appendQuoted(out, notice.text("remark"));
        out += ",\"studentCount\":" + std::to_string(count) + ",\"students\":[" + students + "]}";
    }
    return out + "],\"status\":1}";
}

// The app pages the list by position ("start"); counting past every earlier
// notice would make each page dearer than the last. Where a page ended is
// kept, so the next page starts right after the
// last notice served (newest first; equal times in id order), and a notice
// published meanwhile neither repeats a row nor hides one. Kept per session
// (a sign-in starts afresh) and set of classes.
class NoticeCursors final
{
public:
    struct Key
    {
        std::string session;
        std::string classes;
    };
    struct Cursor
    {
        std::string created;
        std::int64_t id = 0;
    };

    std::optional<Cursor> find(const Key &key, std::int64_t start)
    {
        const std::lock_guard lock(m_mutex);
        const auto user = m_bySession.find(key.session);
        if (user == m_bySession.end())
            return std::nullopt;
        for (const auto &entry : user->second) {
            if (entry.classes == key.classes && entry.end == start)
                return entry.cursor;
        }
        return std::nullopt;
    }

    void remember(const Key &key, std::int64_t end, Cursor cursor)
    {
        const std::lock_guard lock(m_mutex);
        if (m_bySession.size() >= kSessions && !m_bySession.count(key.session))
            m_bySession.erase(m_bySession.begin());
        auto &entries = m_bySession[key.session];
        std::erase_if(entries, [&](const Entry &entry) { return entry.classes == key.classes && entry.end == end; });
        entries.push_back({key.classes, end, std::move(cursor)});
        if (entries.size() > kPerSession) // a phone keeps a few lists open, never more
            entries.pop_front();
    }

private:
    // A forgotten cursor costs speed only: that page is then served by position.
    static constexpr size_t kPerSession = 16;
    static constexpr size_t kSessions = 4096;
    struct Entry
    {
        std::string classes;
        std::int64_t end;
        Cursor cursor;
    };
    std::mutex m_mutex;
    std::map<std::string, std::deque<Entry>> m_bySession;
};

NoticeCursors &noticeCursors()
{
    static NoticeCursors cursors;
    return cursors;
}

std::string classKey(const std::set<std::int64_t> &classes)
{
    std::string key;
    for (const auto id : classes)
        key += std::to_string(id) + ',';
    return key;
}

Json::Value findTeacherNoticeByClassId(ActionContext &context)
{
    auto &db = context.db();
    const auto user = staffUser(context);
    if (!user)
        return reply::status(kNoRight);
    if (!sameSchool(context, *user))
        return reply::status(kNoRight);
    auto classes = classesOf(db, *user);
    if (context.form().has("classId")) {
        const auto classId = context.form().integer("classId");
        if (!classId || classes.count(*classId) == 0)
            return reply::status(kNoClass);
        classes = {*classId};
    }
    const auto [start, limit] = page(context.form());
    const NoticeCursors::Key key{context.session() ? context.session()->id : std::string(), classKey(classes)};
    const auto after = start > 0 && !key.session.empty() ? noticeCursors().find(key, start) : std::nullopt;
    std::vector<DbValue> values;
    const auto marks = inList(classes, values);
    // A teacher's few classes hold a small share of a large school's
    // notices: they are found through their classes and sorted. A director's
    // whole school is walked newest first until the page is full, which
    // takes no longer than the page.
    const bool fewClasses = classes.size() <= kClassesFoundByClass;
    std::string sql = "SELECT n.id, n.title, n.content, n.remark, n.created, u.nick FROM class_notices n "
                      "JOIN users u ON u.id = n.author_id WHERE ";
    sql += fewClasses ? "n.id IN (SELECT notice_id FROM class_notice_classes WHERE class_id IN (" + marks + "))"
                      : "EXISTS (SELECT 1 FROM class_notice_classes c WHERE c.notice_id = n.id AND c.class_id IN ("
                            + marks + "))";
    if (after) {
        sql += " AND (n.created, n.id) < (?, ?)";
        values.emplace_back(after->created);
        values.emplace_back(after->id);
    }
    // "+" keeps the time index out of a few classes' plan.
    sql += fewClasses ? " ORDER BY +n.created DESC, n.id DESC LIMIT ?" : " ORDER BY n.created DESC, n.id DESC LIMIT ?";
    values.emplace_back(limit);
    if (start > 0 && !after) { // a page no earlier page of this user led to
        sql += " OFFSET ?";
        values.emplace_back(start);
    }
    const auto rows = db.query(sql, values);
    if (!rows.empty() && !key.session.empty())
        noticeCursors().remember(key, start + std::int64_t(rows.size()),
                                 {rows.back().text("created"), rows.back().integer("id")});
    context.setReplyText(noticesReply(db, rows, classes));
    return reply::ok();
}

// The parents of the pupils and the other teachers of the classes hear of a notice.
void announce(ActionContext &context, std::int64_t noticeId, const std::set<std::int64_t> &classes)
{
    auto &db = context.db();
    std::set<std::int64_t> users;
    std::vector<DbValue> values;
    const auto marks = inList(classes, values);
    for (const auto &row : db.query("SELECT p.user_id FROM parents p JOIN students s ON s.id = p.student_id "
                                    "WHERE s.class_id IN (" + marks + ")",
                                    values))
        users.insert(row.integer("user_id"));
    for (const auto &row : db.query("SELECT user_id FROM class_teachers WHERE class_id IN (" + marks + ")", values))
        users.insert(row.integer("user_id"));
    users.erase(context.userId());
    for (const auto user : users)
        pushNotice(context, user, kClassNoticeType, noticeId, "班级通知");
}

std::optional<Json::Value> checkContent(const Form &form)
{
    const auto content = form.value("content");
    if (content.empty() || !fitsLength(content, kMaxContentBytes) || !fitsLength(form.value("remark"), 4096)
        || !fitsLength(form.value("noticeTitle"), 256))
        return reply::malformed("content");
    return std::nullopt;
}

Json::Value publish(ActionContext &context, const std::set<std::int64_t> &targets)
{
    auto &db = context.db();
    const auto user = staffUser(context);
    if (!user || !sameSchool(context, *user))
        return reply::status(kNoRight);
    if (const auto bad = checkContent(context.form()))
        return *bad;
    const auto allowed = classesOf(db, *user);
    if (targets.empty())
        return reply::status(-237);
    for (const auto classId : targets) {
        if (allowed.count(classId) == 0)
            return reply::status(kNoClass);
    }
    const auto &form = context.form();
    Database::Transaction transaction(db);
    const auto id = db.insert("INSERT INTO class_notices(school_id, author_id, title, content, remark, created) "
                              "VALUES(?, ?, ?, ?, ?, strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime'))",
                              {user->integer("school_id"), user->integer("id"),
                               form.has("noticeTitle") ? form.value("noticeTitle") : std::string("班级通知"),
                               form.value("content"), form.value("remark")});
    for (const auto classId : targets) {
        db.run("INSERT OR IGNORE INTO class_notice_classes(notice_id, class_id) VALUES(?, ?)", {id, classId});
        db.run("INSERT OR IGNORE INTO class_notice_reads(notice_id, student_id, read) "
               "SELECT ?, id, 0 FROM students WHERE class_id = ?",
               {id, classId});
    }
    transaction.commit();
    announce(context, id, targets);
    auto value = reply::ok();
    value["noticeId"] = Json::Int64(id);
    return value;
}

Json::Value publishNotice(ActionContext &context)
{
    const auto classId = context.form().integer("classId");
    if (!classId)
        return reply::malformed("classId");
    return publish(context, {*classId});
}

Json::Value publishNotices(ActionContext &context)
{
    std::set<std::int64_t> targets;
    for (int i = 0; i < 100; ++i) {
        const auto key = "classIds[" + std::to_string(i) + "]";
        if (!context.form().has(key))
            break;
        const auto classId = context.form().integer(key);
        if (!classId)
            return reply::malformed(key);
        targets.insert(*classId);
    }
    return publish(context, targets);
}

// A notice the user may act on as its author, or as a teacher of one of its classes.
std::optional<DbRow> visibleNotice(ActionContext &context, const DbRow &user, std::int64_t noticeId)
{
    auto &db = context.db();
    const auto notice = db.queryOne("SELECT id, author_id, school_id FROM class_notices WHERE id = ?", {noticeId});
    if (!notice || notice->integer("school_id") != user.integer("school_id"))
        return std::nullopt;
    if (notice->integer("author_id") == user.integer("id") || user.integer("role") == Director)
        return notice;
    std::vector<DbValue> values{noticeId};
    const auto marks = inList(classesOf(db, user), values);
    const auto shared = db.queryOne("SELECT 1 AS ok FROM class_notice_classes WHERE notice_id = ? AND class_id IN ("
                                        + marks + ")",
                                    values);
    return shared ? notice : std::nullopt;
}

Json::Value pushClassNotice(ActionContext &context)
{
    auto &db = context.db();
    const auto user = staffUser(context);
    const auto noticeId = context.form().integer("noticeId");
    if (!user || !noticeId || !visibleNotice(context, *user, *noticeId))
        return reply::status(kNoRight);
    const auto ids = integerList(context.form().value("studentIds"));
    if (ids.empty())
        return reply::malformed("studentIds");
    for (const auto studentId : ids) {
        if (!db.queryOne("SELECT 1 AS ok FROM class_notice_reads WHERE notice_id = ? AND student_id = ?",
                         {*noticeId, studentId}))
            return reply::status(-250);
    }
    for (const auto studentId : ids) {
        for (const auto &parent : db.query("SELECT user_id FROM parents WHERE student_id = ?", {studentId}))
            pushNotice(context, parent.integer("user_id"), kClassNoticeType, *noticeId, "班级通知");
    }
    return reply::ok();
}

Json::Value deleteByNoticeId(ActionContext &context)
{
    auto &db = context.db();
    const auto user = staffUser(context);
    if (!user)
        return reply::status(kNoRight);
    const auto ids = integerList(context.form().value("noticeIds"));
    if (ids.empty())
        return reply::malformed("noticeIds");
    Database::Transaction transaction(db);
    for (const auto id : ids) {
        const auto notice = db.queryOne("SELECT author_id, school_id FROM class_notices WHERE id = ?", {id});
        if (!notice)
            return reply::status(kNoNotice);
        const bool mayDelete = notice->integer("author_id") == user->integer("id")
            || (user->integer("role") == Director && notice->integer("school_id") == user->integer("school_id"));
        if (!mayDelete)
            return reply::status(kNoRight);
    }
    for (const auto id : ids) {
        db.run("DELETE FROM class_notice_reads WHERE notice_id = ?", {id});
        db.run("DELETE FROM class_notice_classes WHERE notice_id = ?", {id});
        db.run("DELETE FROM class_notices WHERE id = ?", {id});
    }
    transaction.commit();
    return reply::ok();
}

// What the parents' app sends when a parent opens a class notice. Parents
// never hold a session of this server: they prove who they are each time.
Json::Value readNotice(ActionContext &context)
{
    auto &db = context.db();
    const auto &form = context.form();
    const auto user = userByPhone(db, form.value("userName"));
    const auto password = form.value("password");
    if (!user)
        return reply::status(-4);
    if (const auto check = checkAccountPassword(context.state(), *user, password); check != PasswordCheck::Right) {
        return passwordRefusal(check, -4);
    }
    if (user->integer("role") != Parent)
        return reply::status(-9);
    const auto noticeId = form.integer("noticeId");
    if (!noticeId)
        return reply::malformed("noticeId");
    const auto parentId = user->integer("id");
    if (!db.queryOne("SELECT 1 AS ok FROM class_notice_reads r JOIN parents p ON p.student_id = r.student_id "
                     "WHERE r.notice_id = ? AND p.user_id = ?",
                     {*noticeId, parentId}))
        return reply::status(kNoNotice);
    db.run("UPDATE class_notice_reads SET read = 1 WHERE notice_id = ? AND student_id IN "
           "(SELECT student_id FROM parents WHERE user_id = ?)",
           {*noticeId, parentId});
    return reply::ok();
}

// System notices of the user's school and those addressed to the user alone.
Json::Value getNotices(ActionContext &context)
{
    auto &db = context.db();
    const auto user = userById(db, context.userId());
    if (!user)
        return reply::status(-2);
    const auto &form = context.form();
    if (form.has("userId") && form.integer("userId") != user->integer("id"))
        return reply::status(kNoRight);
    if (form.has("schoolId") && form.integer("schoolId") != user->integer("school_id"))
        return reply::status(kNoRight);
    const auto rows = db.query("SELECT id, title, remark, created FROM system_notices WHERE "
                               "(school_id IS NULL OR school_id = ?) AND (user_id IS NULL OR user_id = ?) "
                               "ORDER BY created DESC, id DESC LIMIT 100",
                               {user->integer("school_id"), user->integer("id")});
    auto value = reply::ok();
    Json::Value notices(Json::arrayValue);
    for (const auto &row : rows) {
        Json::Value item(Json::objectValue);
        item["noticeId"] = std::to_string(row.integer("id"));
        item["noticeTitle"] = row.text("title");
        item["noticeDatetime"] = row.text("created");
        item["remark"] = row.text("remark");
        notices.append(item);
    }
    value["notices"] = notices;
    return value;
}

std::string newsPage(ActionContext &context)
{
    auto &db = context.db();
    const auto schoolId = context.form().integer("schoolId");
    const auto school = schoolId ? db.queryOne("SELECT name FROM schools WHERE id = ?", {*schoolId}) : std::nullopt;
    if (!school)
        return htmlPage("园方动态", "<p>暂无通知信息...</p>");
    std::string items;
    for (const auto &row : db.query("SELECT id, title, remark, created FROM system_notices WHERE school_id = ? "
                                    "ORDER BY created DESC, id DESC LIMIT 50",
                                    {*schoolId}))
        items += "<li><a href=\"notice_getNoticeDetail.action?noticeId=" + std::to_string(row.integer("id")) + "\">"
            + htmlEscape(row.text("title")) + "</a><br><small>" + htmlEscape(row.text("created")) + " · "
            + htmlEscape(row.text("remark")) + "</small></li>";
    return htmlPage(school->text("name") + " 园方动态", "<ul>" + items + "</ul>");
}

std::string detailPage(ActionContext &context)
{
    const auto noticeId = context.form().integer("noticeId");
    const auto notice = noticeId ? context.db().queryOne("SELECT title, content, created FROM system_notices "
                                                         "WHERE id = ?",
                                                         {*noticeId})
                                 : std::nullopt;
    if (!notice)
        return htmlPage("通知详情", "<p>没有通知详情</p>");
    return htmlPage(notice->text("title"), "<p><small>" + htmlEscape(notice->text("created")) + "</small></p><p>"
                                               + htmlEscape(notice->text("content")) + "</p>");
}

} // namespace

void registerNoticeActions(SchoolServer &server)
{
    auto &registry = server.actions();
    registry.add("notice_findTeacherNoticeByClassId.action", Access::SignedIn, findTeacherNoticeByClassId);
    registry.add("notice_publishNotice.action", Action{Access::SignedIn, "notice.publish", publishNotice});
    registry.add("notice_publishNotices.action", Action{Access::SignedIn, "notice.publish", publishNotices});
    registry.add("notice_pushClassNotice.action", Access::SignedIn, pushClassNotice);
    registry.add("notice_deleteByNoticeId.action", Access::SignedIn, deleteByNoticeId);
    registry.add("notice_readNotice.action", Access::Public, readNotice);
    registry.add("notice_getNotices.action", Access::SignedIn, getNotices);
    server.addPage("notice_getNoticeBySchoolId.action", Page{Access::Public, newsPage});
    server.addPage("notice_getNoticeDetail.action", Page{Access::Public, detailPage});
}
