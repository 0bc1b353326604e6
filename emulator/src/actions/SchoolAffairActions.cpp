// School affairs ("schoolAffair_"): the director publishes to the school's
// teachers, each teacher acknowledges, the sender sees who did.
#include "Actions.h"

#include "ActionContext.h"
#include "ActionRegistry.h"
#include "Database.h"
#include "NoticeActionsSupport.h"

using namespace actionsupport;
using namespace noticesupport;

namespace {

// 64 * 1024 is 65536, the most that publishSchoolAffair accepts for content; title and digest have
// smaller limits of their own there.
constexpr size_t kMaxContentBytes = 64 * 1024;
// Also the answer when a sender-only action names an affair that is absent, belongs to another
// school or was sent by someone else, so those cases look alike to the caller. Only isKnow answers
// kNoAffair.
constexpr int kNoRight = -501;
constexpr int kNoAffair = -290;

// The three lists differ only in the WHERE clause and the bound values that list() builds from
// this choice.
enum class Tab { NotKnown, Known, All };

// Turns one row into the reply's affair object as `viewer` sees it. The row must hold the affair's
// columns joined with the sender's nick and picture_path, as the query in list() selects them.
// Each call runs two more queries, so a page of 20 affairs costs 40 on top of the page query.
Json::Value affairJson(Database &db, const DbRow &row, std::int64_t viewer)
{
    Json::Value item(Json::objectValue);
    const auto id = row.integer("id");
    item["schoolAffairId"] = Json::Int64(id);
    item["sendUserId"] = Json::Int64(row.integer("sender_id"));
    item["title"] = row.text("title");
    item["datetime"] = row.text("created");
    item["digest"] = row.text("digest");
    item["sendUserName"] = row.text("nick");
    item["content"] = row.text("content");
    item["photoPath"] = row.text("picture_path");
    // flag is about the viewer's own acknowledgement, while teacherKnows below holds everyone's.
    const bool known = db.queryOne("SELECT 1 AS ok FROM school_affair_knows WHERE affair_id = ? AND user_id = ?",
                                   {id, viewer})
                           .has_value();
    item["flag"] = known ? 1 : 0;
    item["isSelf"] = row.integer("sender_id") == viewer ? 1 : 0;
    Json::Value knows(Json::arrayValue);
    // Newest acknowledgement first. The inner join drops acknowledgements whose user row is gone,
    // and knowCount is taken from the resulting array, so the number and the list agree.
    for (const auto &k : db.query("SELECT k.id, u.picture_path FROM school_affair_knows k JOIN users u ON "
                                  "u.id = k.user_id WHERE k.affair_id = ? ORDER BY k.created DESC, k.id DESC",
                                  {id})) {
        Json::Value know(Json::objectValue);
        know["picturePath"] = k.text("picture_path");
        know["knowId"] = Json::Int64(k.integer("id"));
        knows.append(know);
    }
    item["knowCount"] = Json::Int(knows.size());
    item["teacherKnows"] = knows;
    return item;
}

// Serves all three tabs. The same WHERE text goes into the count and the page query, so
// schoolAffairCount is the size of the whole tab and not of the page returned.
Json::Value list(ActionContext &context, Tab tab)
{
    auto &db = context.db();
    const auto user = staffUser(context);
    if (!user)
        return reply::status(kNoRight);
    const auto me = user->integer("id");
    std::string where = "a.school_id = ?";
    // Values must stand in the order of the question marks in `where`; a new condition has to add
    // its text and its values together.
    std::vector<DbValue> countValues = {user->integer("school_id")};
    if (tab == Tab::NotKnown) {
        where += " AND a.sender_id <> ? AND NOT EXISTS (SELECT 1 FROM school_affair_knows k WHERE k.affair_id = a.id "
                 "AND k.user_id = ?)";
        // One value for the sender test and one for the acknowledgement test. For school 4 and
        // user 9 the count binds 4, 9, 9, and the page query binds 4, 9, 9, limit, start.
        countValues.insert(countValues.end(), {me, me});
    } else if (tab == Tab::Known) {
        where += " AND EXISTS (SELECT 1 FROM school_affair_knows k WHERE k.affair_id = a.id AND k.user_id = ?)";
        countValues.push_back(me);
    }
    const auto count = db.queryOne("SELECT COUNT(*) AS n FROM school_affairs a WHERE " + where, countValues);
    const auto [start, limit] = page(context.form());
    auto values = countValues;
    // page() gives start before limit, but the SQL reads LIMIT ? OFFSET ?, so limit has to be
    // pushed first.
    values.push_back(limit);
    values.push_back(start);
    // created is text with a resolution of one second, so the id settles ties. Without it, affairs
    // of the same second could change places between two pages.
    const auto rows = db.query("SELECT a.*, u.nick, u.picture_path FROM school_affairs a JOIN users u ON "
                               "u.id = a.sender_id WHERE " + where + " ORDER BY a.created DESC, a.id DESC LIMIT ? OFFSET ?",
                               values);
    auto value = reply::ok();
    Json::Value affairs(Json::arrayValue);
    for (const auto &row : rows)
        affairs.append(affairJson(db, row, me));
    value["schoolAffairs"] = affairs;
    value["schoolAffairCount"] = Json::Int64(count ? count->integer("n") : 0);
    return value;
}

// Looks up an affair within the user's school. A missing id, an unknown affair and one of another
// school all give nullopt. The row holds only id, sender_id and school_id, so a caller that needs
// the title or content must query for it.
std::optional<DbRow> affairOfSchool(ActionContext &context, const DbRow &user, std::optional<std::int64_t> id)
{
    if (!id)
        return std::nullopt;
    const auto affair = context.db().queryOne("SELECT id, sender_id, school_id FROM school_affairs WHERE id = ?", {*id});
    if (!affair || affair->integer("school_id") != user.integer("school_id"))
        return std::nullopt;
    return affair;
}

// Records that the user has read an affair of the school. The sender is not turned away here,
// although the teacher counts and notices leave the sender out.
Json::Value isKnow(ActionContext &context)
{
    const auto user = staffUser(context);
    if (!user)
        return reply::status(kNoRight);
    const auto affair = affairOfSchool(context, *user, context.form().integer("schoolAffairId"));
    if (!affair)
        return reply::status(kNoAffair);
    // OR IGNORE skips a row that would break a uniqueness constraint instead of failing, and the
    // reply is ok either way. The time is written as year to second with fixed widths, so sorting
    // the text sorts by time.
    context.db().run("INSERT OR IGNORE INTO school_affair_knows(affair_id, user_id, created) "
                     "VALUES(?, ?, strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime'))",
                     {affair->integer("id"), user->integer("id")});
    return reply::ok();
}

// Only the sender sees and re-notifies who has acknowledged.
std::optional<DbRow> ownAffair(ActionContext &context, const DbRow &user, std::optional<std::int64_t> id)
{
    auto affair = affairOfSchool(context, user, id);
    if (!affair || affair->integer("sender_id") != user.integer("id"))
        return std::nullopt;
    return affair;
}

// Lists the school's teachers with a flag for those who acknowledged, plus totals. Both counts
// cover the whole school, whatever page is asked for. With 11 teachers besides the sender and 4
// acknowledgements among them, teacherCount is 11 and unKnownCount is 7.
Json::Value knowSchoolAffairs(ActionContext &context)
{
    auto &db = context.db();
    const auto user = staffUser(context);
    if (!user || !sameSchool(context, *user))
        return reply::status(kNoRight);
    const auto affair = ownAffair(context, *user, context.form().integer("schoolAffairId"));
    if (!affair)
        return reply::status(kNoRight);
    const auto id = affair->integer("id");
    // Shared by the two counts and the page query. The roles and the exclusion of the sender match
    // the recipients in publishSchoolAffair and resendSchoolAffair; change them together, or the
    // list will show people who were not notified.
    const std::string teachers = "FROM users u WHERE u.school_id = ? AND u.role IN (2, 3) AND u.id <> ?";
    const std::vector<DbValue> filter = {user->integer("school_id"), user->integer("id")};
    const auto total = db.queryOne("SELECT COUNT(*) AS n " + teachers, filter);
    auto unknownValues = filter;
    // The affair id comes last because the NOT EXISTS part is appended after the two placeholders
    // in `teachers`.
    unknownValues.push_back(id);
    const auto unknown = db.queryOne("SELECT COUNT(*) AS n " + teachers + " AND NOT EXISTS (SELECT 1 FROM "
                                     "school_affair_knows k WHERE k.affair_id = ? AND k.user_id = u.id)",
                                     unknownValues);
    const auto [start, limit] = page(context.form());
    auto values = filter;
    values.push_back(limit);
    values.push_back(start);
    auto value = reply::ok();
    Json::Value list(Json::arrayValue);
    for (const auto &row : db.query("SELECT u.* " + teachers + " ORDER BY u.id LIMIT ? OFFSET ?", values)) {
        Json::Value item(Json::objectValue);
        // A user without a card still gets a row, with an empty cardNo.
        const auto card = db.queryOne("SELECT card_no FROM cards WHERE user_id = ?", {row.integer("id")});
        item["cardNo"] = card ? card->text("card_no") : "";
        item["isDirector"] = row.integer("role") == Director ? "Y" : "N";
        item["teacherId"] = Json::Int64(row.integer("id"));
        item["userId"] = std::to_string(row.integer("id"));
        item["userName"] = row.text("nick");
        item["telephone"] = row.text("phone");
        item["teacherAge"] = row.text("teacher_age");
        // The same path goes out under two keys, and the second key's spelling is part of the
        // reply format.
        item["picturePath"] = row.text("picture_path");
        item["userPictrurePath"] = row.text("picture_path");
        item["introduce"] = row.text("introduce");
        item["flag"] = db.queryOne("SELECT 1 AS ok FROM school_affair_knows WHERE affair_id = ? AND user_id = ?",
                                   {id, row.integer("id")})
                           .has_value();
        list.append(item);
    }
    value["teachers"] = list;
    value["unKnownCount"] = Json::Int64(unknown ? unknown->integer("n") : 0);
    value["teacherCount"] = Json::Int64(total ? total->integer("n") : 0);
    return value;
}

// Sends the notice again to those whom knowSchoolAffairs counts as unknown. When everyone has
// acknowledged, the loop sends nothing and the reply is still ok.
Json::Value resendSchoolAffair(ActionContext &context)
{
    auto &db = context.db();
    const auto user = staffUser(context);
    if (!user)
        return reply::status(kNoRight);
    const auto affair = ownAffair(context, *user, context.form().integer("schoolAffairId"));
    if (!affair)
        return reply::status(kNoRight);
    const auto id = affair->integer("id");
    for (const auto &row : db.query("SELECT u.id FROM users u WHERE u.school_id = ? AND u.role IN (2, 3) AND u.id <> ? "
                                    "AND NOT EXISTS (SELECT 1 FROM school_affair_knows k WHERE k.affair_id = ? AND "
                                    "k.user_id = u.id)",
                                    {user->integer("school_id"), user->integer("id"), id}))
        pushNotice(context, row.integer("id"), kSchoolAffairType, id, "校务通知");
    return reply::ok();
}

// Every id is checked before the first delete, so one id that is not the user's own affair refuses
// the whole request and leaves the data as it was.
Json::Value deleteBySchoolAffairIds(ActionContext &context)
{
    auto &db = context.db();
    const auto user = staffUser(context);
    if (!user)
        return reply::status(kNoRight);
    std::vector<std::int64_t> ids;
    // Reading stops at the first missing index or after 100 ids: with [0], [1] and [3] sent, two
    // affairs are deleted and the third is ignored.
    for (int i = 0; i < 100 && context.form().has("schoolAffairIds[" + std::to_string(i) + "]"); ++i) {
        const auto id = context.form().integer("schoolAffairIds[" + std::to_string(i) + "]");
        if (!ownAffair(context, *user, id))
            return reply::status(kNoRight);
        // Dereferencing is fine here because ownAffair gives nullopt for a missing id, which has
        // already returned above.
        ids.push_back(*id);
    }
    if (ids.empty())
        return reply::malformed("schoolAffairIds");
    // Acknowledgements and affairs go in one transaction, so an affair cannot lose its
    // acknowledgements and stay behind itself. An id sent twice does no harm: the second round
    // finds no rows.
    Database::Transaction transaction(db);
    for (const auto id : ids) {
        db.run("DELETE FROM school_affair_knows WHERE affair_id = ?", {id});
        db.run("DELETE FROM school_affairs WHERE id = ?", {id});
    }
    transaction.commit();
    return reply::ok();
}

// Stores the affair first, because each notice carries its new id, then notifies the school's
// users of roles 2 and 3 except the sender.
Json::Value publishSchoolAffair(ActionContext &context)
{
    auto &db = context.db();
    const auto user = staffUser(context);
    if (!user || !sameSchool(context, *user))
        return reply::status(kNoRight);
    const auto &form = context.form();
    const auto content = form.value("content");
    // Only content is required. A digest or title that is too long is also reported under the name
    // "content".
    if (content.empty() || !fitsLength(content, kMaxContentBytes) || !fitsLength(form.value("digest"), 1024)
        || !fitsLength(form.value("title"), 256))
        return reply::malformed("content");
    // The default title applies when the title field is absent; a title sent empty is stored
    // empty.
    const auto id = db.insert("INSERT INTO school_affairs(school_id, sender_id, title, digest, content, created) "
                              "VALUES(?, ?, ?, ?, ?, strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime'))",
                              {user->integer("school_id"), user->integer("id"),
                               form.has("title") ? form.value("title") : std::string("校务通知"), form.value("digest"),
                               content});
    for (const auto &row : db.query("SELECT id FROM users WHERE school_id = ? AND role IN (2, 3) AND id <> ?",
                                    {user->integer("school_id"), user->integer("id")}))
        pushNotice(context, row.integer("id"), kSchoolAffairType, id, "校务通知");
    auto value = reply::ok();
    value["schoolAffairId"] = Json::Int64(id);
    return value;
}

} // namespace

// Handlers get a signed-in user, and each one calls staffUser first and answers kNoRight when that
// gives nothing. A new handler needs the same check.
void registerSchoolAffairActions(ActionRegistry &registry)
{
    registry.add("schoolAffair_getNotKnowSchoolAffairs.action", Access::SignedIn,
                 [](ActionContext &context) { return list(context, Tab::NotKnown); });
    registry.add("schoolAffair_getKnowSchoolAffairs.action", Access::SignedIn,
                 [](ActionContext &context) { return list(context, Tab::Known); });
    registry.add("schoolAffair_findSchoolAffairs.action", Access::SignedIn,
                 [](ActionContext &context) { return list(context, Tab::All); });
    registry.add("schoolAffair_isKnow.action", Access::SignedIn, isKnow);
    registry.add("schoolAffair_knowSchoolAffairs.action", Access::SignedIn, knowSchoolAffairs);
    registry.add("schoolAffair_resendSchoolAffair.action", Access::SignedIn, resendSchoolAffair);
    registry.add("schoolAffair_deleteBySchoolAffairIds.action", Access::SignedIn, deleteBySchoolAffairIds);
    registry.add("schoolAffair_publishSchoolAffair.action",
                 Action{Access::SignedIn, "schoolAffair.publish", publishSchoolAffair});
}
