// Class homework ("assignmentsClass_"), the pupils' submissions
// ("assignmentsCompleta_") and their comments ("assignmentsDisscuss_"), with
// demo homework for every class and submissions from the demo parents
// (photos, one short clip, hearts, reviews, praises and comments).
#include "Actions.h"

#include "ActionContext.h"
#include "ActionRegistry.h"
#include "ContentBody.h"
#include "Database.h"
#include "DemoPhotos.h"
#include "ImageStore.h"
#include "JsonText.h"
#include "SchoolServer.h"

#include <QDateTime>

#include <set>

using namespace actionsupport;

namespace {

// The tables declare no foreign keys, so the delete handlers must remove comments and praises
// themselves. A review lives in the submission's own row, and review_content NULL means not yet
// reviewed. Dates are text in the form stamp gives, year first and zero-padded, so ORDER BY date
// sorts by time.
constexpr auto kSchema = R"SQL(
CREATE TABLE IF NOT EXISTS hw_assignments(id INTEGER PRIMARY KEY, class_id INTEGER NOT NULL,
    teacher_id INTEGER NOT NULL, assignment_type TEXT NOT NULL, content TEXT NOT NULL, date TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS hw_completas(id INTEGER PRIMARY KEY, assignment_id INTEGER NOT NULL,
    student_id INTEGER NOT NULL, parent_id INTEGER NOT NULL, content TEXT NOT NULL, date TEXT NOT NULL,
    few_star TEXT NOT NULL DEFAULT '0', review_content TEXT, review_teacher_id INTEGER);
CREATE TABLE IF NOT EXISTS hw_discuss(id INTEGER PRIMARY KEY, completa_id INTEGER NOT NULL, user_id INTEGER NOT NULL,
    contents TEXT NOT NULL, date TEXT NOT NULL, ref_id INTEGER);
CREATE TABLE IF NOT EXISTS hw_praise(id INTEGER PRIMARY KEY, completa_id INTEGER NOT NULL, user_id INTEGER NOT NULL,
    date TEXT NOT NULL);
)SQL";

// Longest content body, type, comment and review the server keeps.
constexpr size_t kMaxContent = 20000;
// publishAssignments answers a longer type as malformed.
constexpr size_t kMaxType = 40;
// Shared by the comments in publishDisscuss and the review texts in review.
constexpr size_t kMaxText = 2000;
// Most ids one call may name, and the largest page.
constexpr int kMaxIds = 200;
// paging cuts a larger limit down to this instead of refusing it.
constexpr std::int64_t kMaxLimit = 100;

// Statuses of the homework family.
constexpr int kNoCompletas = -230;
// Given for an unknown homework id and also for a class that has no homework.
constexpr int kNoAssignments = -235;
// Refusal shared by the three delete handlers.
constexpr int kNotOwnAssignment = -236;
// The request had no classIds[0]; a list holding a bad number is malformed instead.
constexpr int kEmptyClassIds = -237;
// A written review was sent for a submission that already has one.
constexpr int kAlreadyReviewed = -238;
// The reviewer did not set the homework or does not teach its class.
constexpr int kReviewNotOwn = -239;
// Publishing to a class, reading its homework or talking about a submission without the right.
constexpr int kNoRight = -501;

// Local time the given number of seconds ago, so 3600 at 10:00:00 gives 09:00:00, and stamp(0) is
// now.
std::string stamp(std::int64_t secondsAgo)
{
    return QDateTime::currentDateTime().addSecs(-secondsAgo).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
}

// Teaching means a row in class_teachers, whatever the user's role says. Publishing, reviewing and
// a teacher's removal of submissions rest on this check.
bool teaches(Database &db, std::int64_t userId, std::int64_t classId)
{
    return db.queryOne("SELECT 1 AS one FROM class_teachers WHERE class_id = ? AND user_id = ?", {classId, userId})
        .has_value();
}

// The school's director sees every class's homework (but changes nothing).
bool mayRead(Database &db, std::int64_t userId, std::int64_t classId)
{
    // One query settles the matter for a teacher; the user and class rows are loaded just for the
    // others.
    if (teaches(db, userId, classId))
        return true;
    const auto user = userById(db, userId);
    const auto klass = db.queryOne("SELECT school_id FROM classes WHERE id = ?", {classId});
    // Both rows must exist before their schools are compared, so an unknown class id gives false.
    return user && klass && user->integer("role") == Director && user->integer("school_id") == klass->integer("school_id");
}

// The indexed list "name[0]", "name[1]" ... of whole numbers; nullopt when one is not a number
// or there are too many.
std::optional<std::vector<std::int64_t>> indexedIds(const Form &form, const std::string &name)
{
    std::vector<std::int64_t> ids;
    // Reading stops at the first missing index: ids[0], ids[1], ids[3] gives two ids. Without
    // ids[0] the list is empty but not nullopt, and the callers refuse that case themselves.
    for (int i = 0;; ++i) {
        const auto key = name + "[" + std::to_string(i) + "]";
        if (!form.has(key))
            break;
        // Index 199 is the last one accepted. An ids[200] turns the whole result into nullopt
        // rather than being cut off, so a caller does not act on part of a list.
        const auto id = form.integer(key);
        if (!id || i >= kMaxIds)
            return std::nullopt;
        ids.push_back(*id);
    }
    return ids;
}

// A stored content body whose short video is addressed at this emulator's
// video file server (the port is only known once it runs).
std::string servedContent(ActionContext &context, const std::string &stored)
{
    // Text that does not parse, or that holds no video object, is returned exactly as stored, so
    // photo bodies are not rewritten.
    auto body = jsontext::parse(stored);
    if (!body || !body->isObject() || !(*body)["video"].isObject())
        return stored;
    (*body)["video"]["url"] = context.state().origin("files");
    auto &cover = (*body)["video"]["thumbnail_pic"];
    // rfind with position 0 tests the prefix alone. /media/short-1.jpg gets the origin in front,
    // while a cover with another start, such as upload/, stays as it is.
    if (cover.isString() && cover.asString().rfind("/media/", 0) == 0)
        cover = context.state().origin("files") + cover.asString();
    return jsontext::write(*body);
}

// Gives a comment the same shape in the preview under a submission and in findDisscussList. The
// row must come from kDiscussSelect, whose column names are read here.
Json::Value discussJson(const DbRow &row)
{
    Json::Value value;
    value["discussAssignmentsId"] = Json::Int64(row.integer("id"));
    value["completaId"] = Json::Int64(row.integer("completa_id"));
    value["userId"] = Json::Int64(row.integer("user_id"));
    value["contents"] = row.text("contents");
    value["picturePath"] = row.text("picture_path");
    value["nick"] = row.text("nick");
    value["discussDatetime"] = row.text("date");
    return value;
}

// Callers append their own WHERE, so the trailing space is needed. The LEFT JOIN keeps a comment
// whose user row does not exist.
constexpr auto kDiscussSelect = "SELECT d.id, d.completa_id, d.user_id, d.contents, d.date, u.picture_path, u.nick "
                                "FROM hw_discuss d LEFT JOIN users u ON u.id = d.user_id ";

// Loads what the handlers check before they act: the class for reading rights and the teacher for
// ownership.
std::optional<DbRow> assignment(Database &db, std::int64_t id)
{
    return db.queryOne("SELECT id, class_id, teacher_id FROM hw_assignments WHERE id = ?", {id});
}

// Joins the homework in, so that one lookup gives the submission together with the class and
// teacher the right checks need. A submission without its homework row counts as not found.
std::optional<DbRow> completa(Database &db, std::int64_t id)
{
    return db.queryOne("SELECT c.id, c.assignment_id, c.parent_id, c.review_content, a.class_id, a.teacher_id "
                       "FROM hw_completas c JOIN hw_assignments a ON a.id = c.assignment_id WHERE c.id = ?",
                       {id});
}

// The teachers of the class and the parent who handed the work in.
bool mayTalkAbout(Database &db, std::int64_t userId, const DbRow &work)
{
    // mayRead lets the school's director in as well. The plain comparison comes first and spares
    // the parent's request further queries.
    return work.integer("parent_id") == userId || mayRead(db, userId, work.integer("class_id"));
}

// The submission a request names by "completaId", or the reply refusing the
// request: the id missing, no such submission, or `allowed` says no.
struct NamedCompleta
{
    // Set exactly when the request may go on, so callers test it before they do anything else.
    std::optional<DbRow> work;
    // The finished reply to return when work is empty; otherwise a null value that is not used.
    Json::Value refusal;
};

// The first check that fails decides the reply: a missing id is malformed, an unknown one gives
// kNoCompletas, and a submission that allowed rejects gives refusedStatus. allowed receives the
// row from completa, so it can read parent_id and class_id from it.
template<typename Allowed>
NamedCompleta namedCompleta(ActionContext &context, int refusedStatus, Allowed allowed)
{
    auto &db = context.db();
    const auto id = context.form().integer("completaId");
    if (!id)
        return {std::nullopt, reply::malformed("completaId is required")};
    auto work = completa(db, *id);
    if (!work)
        return {std::nullopt, reply::status(kNoCompletas)};
    if (!allowed(db, *work))
        return {std::nullopt, reply::status(refusedStatus)};
    // work is a named local inside a braced initialiser, so without the move the row would be
    // copied.
    return {std::move(work), {}};
}

// For praises and comments: the parent who handed it in and those who may
// read the class's homework.
NamedCompleta completaToTalkAbout(ActionContext &context)
{
    const auto userId = context.userId();
    return namedCompleta(context, kNoRight,
                         [userId](Database &db, const DbRow &work) { return mayTalkAbout(db, userId, work); });
}

// For taking it back: the parent who handed it in and the class's teachers.
NamedCompleta completaToRemove(ActionContext &context)
{
    const auto userId = context.userId();
    // Uses teaches rather than mayRead: a director who does not teach the class can read and
    // comment on the work but gets kNotOwnAssignment here.
    return namedCompleta(context, kNotOwnAssignment, [userId](Database &db, const DbRow &work) {
        return work.integer("parent_id") == userId || teaches(db, userId, work.integer("class_id"));
    });
}

// Paging values out of range are corrected, not refused: start -4 becomes 0, limit 500 becomes
// 100, limit -1 becomes 0, and a missing limit takes the default. The pair comes back as start,
// limit, whereas the queries bind LIMIT before OFFSET, so the two change places there.
std::pair<std::int64_t, std::int64_t> paging(const Form &form, const std::string &startKey,
                                             const std::string &limitKey, std::int64_t defaultLimit)
{
    const auto start = std::max<std::int64_t>(0, form.integer(startKey).value_or(0));
    const auto limit = std::clamp<std::int64_t>(form.integer(limitKey).value_or(defaultLimit), 0, kMaxLimit);
    return {start, limit};
}

// Homework for several classes is stored as a separate row per class, each with an id of its own,
// so it can later be reviewed or deleted class by class. The reply carries one id, that of the
// last row inserted.
Json::Value publishAssignments(ActionContext &context)
{
    auto &db = context.db();
    const auto &form = context.form();
    const auto classIds = indexedIds(form, "classIds");
    if (!classIds)
        return reply::malformed("classIds must be whole numbers");
    if (classIds->empty())
        return reply::status(kEmptyClassIds);
    const auto type = form.value("assignmentType");
    const auto content = form.value("content");
    if (type.empty() || !fitsLength(type, kMaxType) || content.empty() || !fitsLength(content, kMaxContent))
        return reply::malformed("assignmentType and content are required");
    // Runs after the length check, so a body that is too long is refused before it is examined.
    if (!contentbody::isValid(content))
        return reply::malformed("content must be a content body");
    // The set drops repeated ids and sorts the rest: classIds 3, 1, 3 gives two rows, for class 1
    // and then class 3, and the reply names the row of class 3.
    const std::set<std::int64_t> classes(classIds->begin(), classIds->end());
    // Rights are checked for the whole set before the first insert, so one class the user does not
    // teach refuses the request with nothing written.
    for (const auto classId : classes) {
        if (!teaches(db, context.userId(), classId))
            return reply::status(kNoRight);
    }
    Database::Transaction transaction(db);
    std::int64_t id = 0;
    for (const auto classId : classes)
        id = db.insert("INSERT INTO hw_assignments(class_id, teacher_id, assignment_type, content, date) "
                       "VALUES(?, ?, ?, ?, ?)",
                       {classId, context.userId(), type, content, stamp(0)});
    transaction.commit();
    auto value = reply::ok();
    value["assignmentId"] = Json::Int64(id);
    return value;
}

Json::Value findByClassId(ActionContext &context)
{
    auto &db = context.db();
    const auto classId = context.form().integer("classId");
    if (!classId)
        return reply::malformed("classId is required");
    if (!mayRead(db, context.userId(), *classId))
        return reply::status(kNoRight);
    const auto [start, limit] = paging(context.form(), "start", "limit", 5);
    // Counted for the whole class, apart from the page. A start beyond the end therefore still
    // answers ok, with the full count and an empty list, while kNoAssignments is kept for a class
    // with no homework.
    const auto count = db.queryOne("SELECT COUNT(*) AS n FROM hw_assignments WHERE class_id = ?", {*classId});
    const auto total = count ? count->integer("n") : 0;
    if (total == 0)
        return reply::status(kNoAssignments);
    auto value = reply::ok();
    value["assignmentsClassCount"] = Json::Int64(total);
    value["assignmentsClassList"] = Json::Value(Json::arrayValue);
    // The id settles the order of homework with the same second, which keeps the sequence fixed
    // from page to page. The submissions are counted in a subquery, so homework without any still
    // appears, with 0.
    for (const auto &row :
         db.query("SELECT a.id, a.class_id, a.teacher_id, a.assignment_type, a.content, a.date, "
                  "(SELECT COUNT(*) FROM hw_completas c WHERE c.assignment_id = a.id) AS completas "
                  "FROM hw_assignments a WHERE a.class_id = ? ORDER BY a.date DESC, a.id DESC LIMIT ? OFFSET ?",
                  {*classId, limit, start})) {
        Json::Value item;
        item["assignmentId"] = Json::Int64(row.integer("id"));
        item["classId"] = Json::Int64(row.integer("class_id"));
        item["teacherId"] = Json::Int64(row.integer("teacher_id"));
        item["completaCount"] = Json::Int64(row.integer("completas"));
        item["assignmentType"] = row.text("assignment_type");
        item["content"] = servedContent(context, row.text("content"));
        item["date"] = row.text("date");
        value["assignmentsClassList"].append(item);
    }
    return value;
}

// Pages on two levels: start and limit choose the submissions, disscussStart and disscussLimit the
// comments shown under each of them. Access goes by mayRead, so the list is for the class's
// teachers and the school's director.
Json::Value findCompletasByAssignmentId(ActionContext &context)
{
    auto &db = context.db();
    const auto &form = context.form();
    const auto assignmentId = form.integer("assignmentId");
    if (!assignmentId)
        return reply::malformed("assignmentId is required");
    // The homework itself, not a submission; its class decides who may read.
    const auto work = assignment(db, *assignmentId);
    if (!work)
        return reply::status(kNoAssignments);
    if (!mayRead(db, context.userId(), work->integer("class_id")))
        return reply::status(kNoRight);
    const auto [start, limit] = paging(form, "start", "limit", 5);
    const auto [discussStart, discussLimit] = paging(form, "disscussStart", "disscussLimit", 3);
    // The totals come from subqueries because joining both tables would multiply the rows: 3
    // praises and 5 comments would make 15. The LEFT JOIN keeps a submission whose student row
    // does not exist.
    const auto rows = db.query(
        "SELECT c.id, c.assignment_id, c.student_id, c.content, c.date, c.few_star, c.review_content, "
        "c.review_teacher_id, s.name AS student_name, s.photo_path, "
        "(SELECT COUNT(*) FROM hw_praise p WHERE p.completa_id = c.id) AS praises, "
        "(SELECT COUNT(*) FROM hw_discuss d WHERE d.completa_id = c.id) AS discusses "
        "FROM hw_completas c LEFT JOIN students s ON s.id = c.student_id WHERE c.assignment_id = ? "
        "ORDER BY c.date DESC, c.id DESC LIMIT ? OFFSET ?",
        {*assignmentId, limit, start});
    // An empty page further on is the normal end of the list and answers ok with no entries.
    if (rows.empty() && start == 0)
        return reply::status(kNoCompletas);
    auto value = reply::ok();
    value["completas"] = Json::Value(Json::arrayValue);
    for (const auto &row : rows) {
        Json::Value item;
        item["completaId"] = Json::Int64(row.integer("id"));
        item["assignmentId"] = Json::Int64(row.integer("assignment_id"));
        item["studentId"] = Json::Int64(row.integer("student_id"));
        item["studentName"] = row.text("student_name");
        item["picturePath"] = row.text("photo_path");
        item["content"] = servedContent(context, row.text("content"));
        item["date"] = row.text("date");
        item["fewStar"] = row.text("few_star");
        // The review fields appear together or not at all. reviewId repeats the submission's id,
        // since a review has no row of its own.
        if (!row.isNull("review_content")) {
            item["reviewContent"] = row.text("review_content");
            item["reviewId"] = Json::Int64(row.integer("id"));
            item["reviewTeacherId"] = Json::Int64(row.integer("review_teacher_id"));
        }
        item["praiseCount"] = Json::Int64(row.integer("praises"));
        item["disscussCount"] = Json::Int64(row.integer("discusses"));
        item["disscussList"] = Json::Value(Json::arrayValue);
        // This runs one more query per submission on the page. disscussCount is the full number,
        // so with 5 comments and the default limit of 3 the list holds the newest 3.
        for (const auto &d : db.query(std::string(kDiscussSelect)
                                          + "WHERE d.completa_id = ? ORDER BY d.date DESC, d.id DESC LIMIT ? OFFSET ?",
                                      {row.integer("id"), discussLimit, discussStart}))
            item["disscussList"].append(discussJson(d));
        value["completas"].append(item);
    }
    return value;
}

// Gives a review text, hearts or both to a list of submissions to one homework. Everything is
// checked before the first update, so one bad id leaves the others unchanged too. A request with
// neither field passes and changes nothing.
Json::Value review(ActionContext &context)
{
    auto &db = context.db();
    const auto &form = context.form();
    const auto ids = indexedIds(form, "completaIds");
    const auto assignmentId = form.integer("assignmentId");
    if (!ids || ids->empty() || !assignmentId)
        return reply::malformed("completaIds and assignmentId are required");
    const auto work = assignment(db, *assignmentId);
    if (!work)
        return reply::status(kNoAssignments);
    // Both must hold: having set the homework is not enough for a teacher who is not in
    // class_teachers for that class.
    if (work->integer("teacher_id") != context.userId() || !teaches(db, context.userId(), work->integer("class_id")))
        return reply::status(kReviewNotOwn);
    // get keeps absent and empty apart: an absent field leaves the stored value alone, while an
    // empty reviewContent is refused.
    const auto text = form.get("reviewContent");
    const auto stars = form.get("fewStar");
    if (text && (text->empty() || !fitsLength(*text, kMaxText)))
        return reply::malformed("reviewContent must be a short text");
    // stars tells whether the field was sent, hearts whether it held a number. A value that is no
    // number leaves hearts empty and is refused, and 6 fails the range test.
    const auto hearts = stars ? parseInteger(*stars) : std::optional<std::int64_t>();
    if (stars && (!hearts || *hearts < 0 || *hearts > 5))
        return reply::malformed("fewStar must be 0 to 5");
    for (const auto id : *ids) {
        const auto submission = completa(db, id);
        // Ties the submission to the homework whose teacher was checked above; without this an id
        // from another homework could be reviewed under the wrong right.
        if (!submission || submission->integer("assignment_id") != *assignmentId)
            return reply::status(kNoCompletas);
        // A written review stands; hearts alone may be given again.
        if (text && !submission->isNull("review_content"))
            return reply::status(kAlreadyReviewed);
    }
    Database::Transaction transaction(db);
    // The two updates are independent, so giving hearts alone leaves the review text and its
    // teacher as they were.
    for (const auto id : *ids) {
        if (text)
            db.run("UPDATE hw_completas SET review_content = ?, review_teacher_id = ? WHERE id = ?",
                   {*text, context.userId(), id});
        // few_star is a text column, so the parsed number is turned back into digits.
        if (hearts)
            db.run("UPDATE hw_completas SET few_star = ? WHERE id = ?", {std::to_string(*hearts), id});
    }
    transaction.commit();
    return reply::ok();
}

// Removes homework together with its submissions, their comments and their praises. The right
// rests on having set the homework, and it is checked for the whole list before the first delete.
Json::Value deleteByIds(ActionContext &context)
{
    auto &db = context.db();
    const auto ids = indexedIds(context.form(), "assignmentIds");
    if (!ids || ids->empty())
        return reply::malformed("assignmentIds are required");
    for (const auto id : *ids) {
        const auto work = assignment(db, id);
        if (!work)
            return reply::status(kNoAssignments);
        if (work->integer("teacher_id") != context.userId())
            return reply::status(kNotOwnAssignment);
    }
    Database::Transaction transaction(db);
    // A repeated id does no harm, as its second round finds no rows left to delete.
    for (const auto id : *ids) {
        // Comments and praises are found through hw_completas, so they must go before the
        // submissions. In the other order the subquery would match nothing and they would stay
        // behind.
        db.run("DELETE FROM hw_discuss WHERE completa_id IN (SELECT id FROM hw_completas WHERE assignment_id = ?)", {id});
        db.run("DELETE FROM hw_praise WHERE completa_id IN (SELECT id FROM hw_completas WHERE assignment_id = ?)", {id});
        db.run("DELETE FROM hw_completas WHERE assignment_id = ?", {id});
        db.run("DELETE FROM hw_assignments WHERE id = ?", {id});
    }
    transaction.commit();
    return reply::ok();
}

// Opens no transaction of its own. The callers do, which lets deleteCompletaByIds put its whole
// list into one.
void removeCompleta(Database &db, std::int64_t id)
{
    db.run("DELETE FROM hw_discuss WHERE completa_id = ?", {id});
    db.run("DELETE FROM hw_praise WHERE completa_id = ?", {id});
    db.run("DELETE FROM hw_completas WHERE id = ?", {id});
}

// Meant for the teachers' side: having handed the work in gives no right here, unlike in
// deleteCompleta.
Json::Value deleteCompletaByIds(ActionContext &context)
{
    auto &db = context.db();
    const auto ids = indexedIds(context.form(), "completaIds");
    if (!ids || ids->empty())
        return reply::malformed("completaIds are required");
    // The class is looked up for each submission, so a list may span several classes as long as
    // the user teaches them all.
    for (const auto id : *ids) {
        const auto work = completa(db, id);
        if (!work)
            return reply::status(kNoCompletas);
        if (!teaches(db, context.userId(), work->integer("class_id")))
            return reply::status(kNotOwnAssignment);
    }
    Database::Transaction transaction(db);
    for (const auto id : *ids)
        removeCompleta(db, id);
    transaction.commit();
    return reply::ok();
}

// Takes back a single submission. completaToRemove has already done the lookup and the right
// check, so its answer is all that needs testing before the delete.
Json::Value deleteCompleta(ActionContext &context)
{
    const auto named = completaToRemove(context);
    if (!named.work)
        return named.refusal;
    auto &db = context.db();
    Database::Transaction transaction(db);
    removeCompleta(db, named.work->integer("id"));
    transaction.commit();
    return reply::ok();
}

// Gives the whole list without paging, in the order the praises were stored. A submission nobody
// praised answers ok with an empty list.
Json::Value findPraiseList(ActionContext &context)
{
    const auto named = completaToTalkAbout(context);
    if (!named.work)
        return named.refusal;
    auto &db = context.db();
    const auto id = named.work->integer("id");
    auto value = reply::ok();
    value["praiseList"] = Json::Value(Json::arrayValue);
    for (const auto &row : db.query("SELECT p.id, p.user_id, p.date, u.nick, u.picture_path FROM hw_praise p "
                                    "LEFT JOIN users u ON u.id = p.user_id WHERE p.completa_id = ? ORDER BY p.id",
                                    {id})) {
        Json::Value item;
        item["praiseAssignmentsId"] = Json::Int64(row.integer("id"));
        item["datetime"] = row.text("date");
        item["nick"] = row.text("nick");
        item["picturePath"] = row.text("picture_path");
        // Text here, whereas findCompletasByAssignmentId gives completaId as a number.
        item["completaId"] = std::to_string(id);
        item["userId"] = Json::Int64(row.integer("user_id"));
        value["praiseList"].append(item);
    }
    return value;
}

Json::Value findDisscussList(ActionContext &context)
{
    const auto named = completaToTalkAbout(context);
    if (!named.work)
        return named.refusal;
    auto &db = context.db();
    const auto id = named.work->integer("id");
    // Same parameter names as for the preview under a submission, but the default is 10 instead of
    // 3. The sort order is the same too, so disscussStart=3 goes on where a default preview ended.
    const auto [start, limit] = paging(context.form(), "disscussStart", "disscussLimit", 10);
    auto value = reply::ok();
    value["disscussList"] = Json::Value(Json::arrayValue);
    for (const auto &row : db.query(std::string(kDiscussSelect)
                                        + "WHERE d.completa_id = ? ORDER BY d.date DESC, d.id DESC LIMIT ? OFFSET ?",
                                    {id, limit, start}))
        value["disscussList"].append(discussJson(row));
    return value;
}

// The comment's text and id are checked before the submission is looked up, so a bad form is
// answered as malformed whether or not the submission exists.
Json::Value publishDisscuss(ActionContext &context)
{
    auto &db = context.db();
    const auto &form = context.form();
    const auto id = form.integer("completaId");
    const auto text = form.value("contents");
    if (!id || text.empty() || !fitsLength(text, kMaxText))
        return reply::malformed("contents and completaId are required");
    // Reads completaId from the form again and confirms that the submission exists and that the
    // user may talk about it. The insert below relies on this, as the table itself does not check
    // the id.
    if (const auto named = completaToTalkAbout(context); !named.work)
        return named.refusal;
    // Present when the comment answers another one; otherwise ref_id is stored as NULL, not 0.
    const auto ref = form.integer("refDiscussAssignmentsId");
    const auto newId = db.insert("INSERT INTO hw_discuss(completa_id, user_id, contents, date, ref_id) VALUES(?, ?, ?, ?, ?)",
                                 {*id, context.userId(), text, stamp(0), ref ? DbValue(*ref) : DbValue(nullptr)});
    auto value = reply::ok();
    value["discussAssignmentsId"] = Json::Int64(newId);
    return value;
}

// --- demo data --------------------------------------------------------------

std::string storedPhoto(ImageStore &images, const std::string &name, std::uint32_t seed)
{
    const auto md5 = images.put(demophotos::landscape(seed, 640, 480));
    if (!md5)
        return {};
    // The name is registered without "upload/" but returned with it, as the photo upload action
    // does: homework/a7100.jpg is addressed as upload/homework/a7100.jpg.
    images.nameUpload("homework/" + name, *md5);
    return "upload/homework/" + name;
}

// pic_urls is left out when there are no photos, not written as an empty list. One file serves as
// both image and thumbnail.
std::string body(const std::string &text, const std::vector<std::string> &photos)
{
    Json::Value value;
    value["text"] = text;
    if (!photos.empty()) {
        value["pic_urls"] = Json::Value(Json::arrayValue);
        for (const auto &photo : photos) {
            Json::Value pair;
            pair["image"] = photo;
            pair["thumbnail_pic"] = photo;
            value["pic_urls"].append(pair);
        }
    }
    return jsontext::write(value);
}

// A clip of the video file server's demo group; its address is filled in when served.
std::string clipBody(const std::string &text, int clip)
{
    Json::Value value;
    value["text"] = text;
    value["video"]["url"] = "";
    value["video"]["groupName"] = "group1";
    value["video"]["fileId"] = "demo-short-" + std::to_string(clip) + ".mp4";
    // servedContent looks for this /media/ start when it puts the server's origin in front, so the
    // two must stay in step.
    value["video"]["thumbnail_pic"] = "/media/short-" + std::to_string(clip) + ".jpg";
    return jsontext::write(value);
}

// Gives 0 when the student has no parent row, which still satisfies the NOT NULL parent_id. With
// several parents LIMIT 1 takes one of them, in no set order.
std::int64_t parentOf(Database &db, std::int64_t studentId)
{
    const auto row = db.queryOne("SELECT user_id FROM parents WHERE student_id = ? LIMIT 1", {studentId});
    return row ? row->integer("user_id") : 0;
}

} // namespace

// Creates the tables and fills them. The inserts do not look for earlier rows, so a second call
// would add a second set. Users, classes and students are named by fixed ids, and parentOf reads
// the parents table here, so that table must be filled beforehand or the submissions get parent 0.
void seedHomework(Database &db, ImageStore &images)
{
    if (!db.exec(kSchema))
        return;
    struct Demo
    {
        std::int64_t classId;
        std::int64_t teacherId;
        const char *type;
        const char *text;
        // How many pictures to store for the homework; 0 gives a body with text alone.
        int photos;
        // Age at the time of seeding, turned into seconds for stamp: 26 hours become 93600.
        std::int64_t hoursAgo;
    };
    // The order matters. ids keeps the new rows in this order, and the submissions below attach to
    // the first entry and to ids[8], the ninth, which is class 2's homework set by teacher 4. Add
    // new entries at the end.
    static const std::vector<Demo> demos = {
        {1, 2, "亲子作业", "和爸爸妈妈一起读一本绘本，拍下共读的照片，并请宝宝讲一讲故事里最喜欢的角色。", 2, 3},
        {1, 2, "手工作业", "用家里的废旧纸盒做一个小汽车，周五带来幼儿园展示。", 1, 26},
        {1, 2, "课堂作业", "今天学习了儿歌《小星星》，回家请宝宝唱给家人听。", 0, 50},
        {1, 2, "亲子作业", "周末和宝宝一起去公园找一找秋天的树叶，做一张树叶贴画。", 3, 80},
        {1, 2, "课堂作业", "认识数字1到10，请家长陪宝宝数一数家里的小物件。", 0, 120},
        {1, 2, "手工作业", "用彩泥捏一个自己喜欢的小动物。", 1, 170},
        {1, 2, "亲子作业", "和宝宝一起整理自己的玩具，学会物归原处。", 0, 230},
        {2, 3, "课堂作业", "复习英语单词 apple、banana、orange，回家说给爸爸妈妈听。", 0, 5},
        {2, 4, "亲子作业", "和家人一起做一次体能小游戏：跳绳或拍球，录下视频分享给老师。", 1, 30},
        {3, 4, "手工作业", "折一只纸飞机，比一比谁飞得远。", 1, 10},
    };
    // Runs on through both loops, so no two photos share a seed or a name. The homework takes
    // nine, a7100.jpg to a7108.jpg, and the submissions go on with c7109.jpg.
    std::uint32_t seed = 7100;
    std::vector<std::int64_t> ids;
    for (const auto &demo : demos) {
        std::vector<std::string> photos;
        for (int i = 0; i < demo.photos; ++i, ++seed)
            photos.push_back(storedPhoto(images, "a" + std::to_string(seed) + ".jpg", seed));
        ids.push_back(db.insert("INSERT INTO hw_assignments(class_id, teacher_id, assignment_type, content, date) "
                                "VALUES(?, ?, ?, ?, ?)",
                                {demo.classId, demo.teacherId, std::string(demo.type), body(demo.text, photos),
                                 stamp(demo.hoursAgo * 3600)}));
    }
    // Submissions to the newest homework of 小一班: more than one page, with
    // photos, a clip, hearts, reviews, praises and comments.
    struct Work
    {
        std::int64_t studentId;
        const char *text;
        int photos;
        // Number of the demo clip, used in its file names; 0 means no clip.
        int clip;
        // Text, like the few_star column it goes into.
        const char *stars;
        // nullptr leaves the submission unreviewed, so a review can still be written for it.
        const char *review;
        int praises;
        std::vector<const char *> comments;
    };
    // Seven entries against a default page of 5 leave two for the second page, and the five
    // comments of the first entry exceed the default preview of 3.
    static const std::vector<Work> works = {
        {1, "子涵最喜欢小熊，讲了整整十分钟！", 3, 0, "5", "讲得非常完整，表达很棒！", 3,
         {"谢谢老师的鼓励", "宝宝很开心", "下次继续加油", "我们明天再读一本", "爸爸也参与了"}},
        {2, "梓萱读了《好饿的毛毛虫》，还学会了星期的说法。", 0, 1, "4", nullptr, 2, {"视频拍得很清楚"}},
        {3, "浩宇和妈妈一起读了两遍。", 1, 0, "0", nullptr, 0, {}},
        {4, "欣怡讲故事的时候特别认真。", 2, 0, "3", "声音洪亮，继续保持。", 1, {"谢谢老师"}},
        {5, "俊熙第一次自己讲完一个故事。", 0, 0, "0", nullptr, 0, {}},
        {6, "雨桐画了一幅故事里的画。", 1, 0, "0", nullptr, 1, {}},
        {7, "一诺读了《猜猜我有多爱你》。", 0, 2, "0", nullptr, 0, {"宝宝说最爱妈妈"}},
    };
    // Class 1's entry of 3 hours ago, the newest in the table, so it heads that class's list.
    const auto first = ids.front();
    // Age of the submission in minutes, growing by 35 each round: 20, 55, 90 and so on. Listing
    // the newest first therefore keeps the order of the table.
    std::int64_t minutes = 20;
    for (const auto &work : works) {
        std::vector<std::string> photos;
        for (int i = 0; i < work.photos; ++i, ++seed)
            photos.push_back(storedPhoto(images, "c" + std::to_string(seed) + ".jpg", seed));
        const auto parent = parentOf(db, work.studentId);
        // A clip takes the place of photos: photos given beside it would be stored but not shown
        // in the body.
        const auto content = work.clip ? clipBody(work.text, work.clip) : body(work.text, photos);
        // Review text and reviewer are both set or both NULL. The reviewer is user 2, who also set
        // this homework in the table above.
        const auto id = db.insert(
            "INSERT INTO hw_completas(assignment_id, student_id, parent_id, content, date, few_star, review_content, "
            "review_teacher_id) VALUES(?, ?, ?, ?, ?, ?, ?, ?)",
            {first, work.studentId, parent, content, stamp(minutes * 60), std::string(work.stars),
             work.review ? DbValue(std::string(work.review)) : DbValue(nullptr),
             work.review ? DbValue(std::int64_t(2)) : DbValue(nullptr)});
        // The first praise is from user 2, the rest from parents of other students. For student 1,
        // p = 1 gives 1 + 2 % 8 = 3 and p = 2 gives student 4; the remainder keeps the number
        // within 1 to 8.
        for (int p = 0; p < work.praises; ++p)
            db.run("INSERT INTO hw_praise(completa_id, user_id, date) VALUES(?, ?, ?)",
                   {id, p == 0 ? std::int64_t(2) : parentOf(db, 1 + (work.studentId + p) % 8), stamp(minutes * 50)});
        // In seconds, and smaller than the submission's age so that comments follow it. The first
        // submission is 1200 seconds old, its praises 1000, and its comments 800, 740 and so on
        // down to 560.
        std::int64_t ago = minutes * 40;
        // Flips after each comment, so user 2 and the parent take turns, with user 2 first.
        bool teacher = true;
        for (const char *text : work.comments) {
            db.run("INSERT INTO hw_discuss(completa_id, user_id, contents, date) VALUES(?, ?, ?, ?)",
                   {id, teacher ? std::int64_t(2) : parent, std::string(text), stamp(ago)});
            teacher = !teacher;
            ago -= 60;
        }
        minutes += 35;
    }
    // One submission to 中一班's homework, for its teachers.
    db.insert("INSERT INTO hw_completas(assignment_id, student_id, parent_id, content, date) VALUES(?, ?, ?, ?, ?)",
              {ids[8], std::int64_t(9), parentOf(db, 9), clipBody("子墨拍球拍了五十下！", 3), stamp(3600)});
}

// Registration asks for nothing beyond a signed-in user; class, role and ownership are checked
// inside the handlers, so a new handler needs its own checks. The strings are the action names
// requests use, and some differ from the function's name, as with findPraiseList, so renaming a
// function must leave them alone.
void registerHomeworkActions(ActionRegistry &registry)
{
    registry.add("assignmentsClass_publishAssignments.action", Access::SignedIn, publishAssignments);
    registry.add("assignmentsClass_findByClassId.action", Access::SignedIn, findByClassId);
    registry.add("assignmentsClass_review.action", Access::SignedIn, review);
    registry.add("assignmentsClass_deleteByIds.action", Access::SignedIn, deleteByIds);
    registry.add("assignmentsCompleta_findCompletasByAssignmentId.action", Access::SignedIn,
                 findCompletasByAssignmentId);
    registry.add("assignmentsCompleta_deleteCompleta.action", Access::SignedIn, deleteCompleta);
    registry.add("assignmentsCompleta_deleteCompletaByIds.action", Access::SignedIn, deleteCompletaByIds);
    registry.add("assignmentsCompleta_findPraiseListByCompletaId.action", Access::SignedIn, findPraiseList);
    registry.add("assignmentsCompleta_findDisscussListByCompletaId.action", Access::SignedIn, findDisscussList);
    registry.add("assignmentsDisscuss_publishDisscuss.action", Access::SignedIn, publishDisscuss);
}
