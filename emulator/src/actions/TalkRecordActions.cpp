// The class circle's posts: the timeline, a person's growth record, one post,
// publishing, likes, freezing, deletion, reminders and the share page.
#include "Actions.h"

#include "ActionContext.h"
#include "ActionRegistry.h"
#include "ContentBody.h"
#include "Database.h"
#include "FeedSupport.h"
#include "JsonText.h"
#include "SchoolServer.h"

#include <algorithm>
#include <functional>

using namespace actionsupport;

namespace {

// Upper bound for a page, whatever limit the form asks for.
constexpr std::int64_t kPageLimit = 100;
constexpr size_t kMaxContentBytes = 64 * 1024;
constexpr int kMaxClasses = 100;
// findByRemindIds refuses a longer list outright instead of cutting it short.
constexpr int kMaxRemindIds = 500;
// The other permission value that publishTalkRecord accepts is the empty string. The share page
// and classCircleBodies spell this word out inside their SQL, so it cannot be changed here alone.
const std::string kPrivate = "PRIVATE";
const std::string kShareTokenField = "shareToken";

// Reads the paging fields and forces them into range: start -5 becomes 0, limit 0 becomes 1, limit
// 500 becomes 100, and a missing limit becomes the caller's fallback.
std::pair<std::int64_t, std::int64_t> page(ActionContext &context, std::int64_t fallbackLimit)
{
    const auto start = std::max<std::int64_t>(0, context.form().integer("start").value_or(0));
    const auto limit = std::clamp<std::int64_t>(context.form().integer("limit").value_or(fallbackLimit), 1, kPageLimit);
    return {start, limit};
}

// Builds a post query limited to what the viewer may see; `condition` is appended directly after
// that test, so it starts with AND or ORDER BY. Callers bind the viewer's id first and number
// their own placeholders from ?2.
std::string postsWhere(const std::string &condition)
{
    return std::string("SELECT ") + feed::postColumns() + " FROM talk_records t JOIN users u ON u.id = t.user_id WHERE "
        + feed::visibleToViewer() + condition;
}

// The timeline: the posts of the user's classes and the user's own, newest
// first, in class entries (consecutive posts of one class share an entry).
Json::Value findTalkRecordsByUserId(ActionContext &context)
{
    // Paging counts posts, not class entries, so a run of one class's posts can be split between
    // two pages and open a new entry on each.
    const auto [start, limit] = page(context, 10);
    auto &db = context.db();
    const auto rows = db.query(postsWhere(" ORDER BY t.created DESC, t.id DESC LIMIT ?2 OFFSET ?3"),
                               {context.userId(), limit, start});
    Json::Value entries(Json::arrayValue);
    std::int64_t entryClass = -1;
    for (const auto &row : rows) {
        // A post shared with several classes is shown under the one with the lowest id. A post
        // with no class goes under classId 0 with an empty name.
        const auto theClass = db.queryOne("SELECT c.id, c.name FROM talk_record_classes k JOIN classes c ON c.id = k.class_id "
                                          "WHERE k.talk_id = ? ORDER BY c.id LIMIT 1",
                                          {row.integer("id")});
        const auto classId = theClass ? theClass->integer("id") : 0;
        // Only the previous post's class is compared, so a class can appear more than once. Posts
        // of classes 3, 3, 5, 3 give three entries: 3 with two posts, 5 with one, 3 with one.
        // Merging them by class would break the newest-first order.
        if (entries.empty() || classId != entryClass) {
            Json::Value entry(Json::objectValue);
            entry["classId"] = Json::Int64(classId);
            entry["className"] = theClass ? theClass->text("name") : "";
            entry["talkRecords"] = Json::Value(Json::arrayValue);
            entries.append(entry);
            entryClass = classId;
        }
        entries[entries.size() - 1]["talkRecords"].append(feed::postJson(context, row));
    }
    // Past the last post the user's classes still come, with no posts in them.
    if (rows.empty()) {
        for (const auto &row : db.query(std::string("SELECT c.id, c.name FROM classes c WHERE c.id IN (")
                                            + feed::classesOfUser() + ") ORDER BY c.id",
                                        {context.userId()})) {
            Json::Value entry(Json::objectValue);
            entry["classId"] = Json::Int64(row.integer("id"));
            entry["className"] = row.text("name");
            entry["talkRecords"] = Json::Value(Json::arrayValue);
            entries.append(entry);
        }
    }
    auto value = reply::ok();
    value["classTalkRecords"] = entries;
    return value;
}

// A person's growth record: that person's posts the caller may see.
Json::Value findTalkByUserId(ActionContext &context)
{
    const auto userId = context.form().integer("userId");
    if (!userId)
        return reply::malformed("userId");
    auto &db = context.db();
    // Posts stay within the school, like person cards.
    if (schoolOf(db, *userId) != schoolOf(db, context.userId()))
        return reply::status(-501);
    const auto [start, limit] = page(context, 20);
    Json::Value records(Json::arrayValue);
    // ?1 is the viewer, on whom visibility depends, and ?2 is the person whose posts are listed.
    // The two ids must not be swapped.
    for (const auto &row : db.query(postsWhere(" AND t.user_id = ?2 ORDER BY t.created DESC, t.id DESC LIMIT ?3 OFFSET ?4"),
                                    {context.userId(), *userId, limit, start})) {
        auto post = feed::postJson(context, row);
        // The growth record is sent without this member of the post object.
        post.removeMember("disscuss");
        // Content is JSON held in a string, so it is parsed to reach the video's thumbnail.
        // Content that does not parse, is not an object or has no video object leaves
        // videoThumbnail out. The isObject test has to come first, because JsonCpp does not allow
        // looking up a member by name on an array or a plain value.
        if (const auto body = jsontext::parse(post["content"].asString());
            body && body->isObject() && (*body)["video"].isObject())
            post["videoThumbnail"] = contentbody::stringMember((*body)["video"], "thumbnail_pic");
        records.append(post);
    }
    auto value = reply::ok();
    value["records"] = records;
    return value;
}

// nullopt when the form gives no such integer; callers answer that as malformed, apart from the
// case of a post that cannot be seen.
std::optional<std::int64_t> talkRecordId(ActionContext &context)
{
    return context.form().integer("talkRecordId");
}

// The post the form's "talkRecordId" names when the user may see it, or the
// reply refusing the request.
struct NamedPost
{
    std::optional<DbRow> post;
    Json::Value refusal;
};

// Used by the handlers that only read. Those that change a post go through onPost, which makes the
// same two checks but looks the post up inside its transaction.
NamedPost visibleNamedPost(ActionContext &context)
{
    const auto id = talkRecordId(context);
    if (!id)
        return {std::nullopt, reply::malformed("talkRecordId")};
    auto post = feed::visiblePost(context, *id);
    if (!post)
        return {std::nullopt, reply::status(feed::kNoSuchPost)};
    return {std::move(post), {}};
}

// One post: the reply object is the post itself.
Json::Value findTalkRecordById(ActionContext &context)
{
    const auto [post, refusal] = visibleNamedPost(context);
    if (!post)
        return refusal;
    // This object does not come from reply::ok, so the status has to be added by hand.
    auto value = feed::postJson(context, *post);
    value["status"] = 1;
    return value;
}

// Who may see a post: private, or its classes.
Json::Value findByTalkRecordId(ActionContext &context)
{
    // Any user who may see the post gets this answer, not just its author.
    const auto [post, refusal] = visibleNamedPost(context);
    if (!post)
        return refusal;
    auto value = reply::ok();
    value["permissionType"] = post->text("permission_type");
    Json::Value classes(Json::arrayValue);
    for (const auto &row : context.db().query("SELECT c.id, c.name FROM talk_record_classes k JOIN classes c "
                                              "ON c.id = k.class_id WHERE k.talk_id = ? ORDER BY c.id",
                                              {post->integer("id")})) {
        Json::Value entry(Json::objectValue);
        entry["classId"] = Json::Int64(row.integer("id"));
        entry["className"] = row.text("name");
        classes.append(entry);
    }
    value["permissions"] = classes;
    return value;
}

// Validates the whole request, then writes the post and its class rows in one transaction, so no
// post is left with only some of its classes. With no classIds it has no class rows, and the
// timeline shows it under classId 0.
Json::Value publishTalkRecord(ActionContext &context)
{
    const auto &form = context.form();
    const auto content = form.value("content");
    if (content.empty() || !fitsLength(content, kMaxContentBytes) || !contentbody::isValid(content))
        return reply::malformed("content");
    // Empty means not private. Classes sent along with PRIVATE are still checked and stored.
    const auto permission = form.value("permissionType");
    if (!permission.empty() && permission != kPrivate)
        return reply::malformed("permissionType");
    auto &db = context.db();
    std::vector<std::int64_t> classIds;
    // Indexes must run from 0 without gaps, as reading stops at the first one missing. Index 100
    // is refused as malformed, so at most 100 classes can be sent, repeats included.
    for (int i = 0; form.has("classIds[" + std::to_string(i) + "]"); ++i) {
        const auto classId = form.integer("classIds[" + std::to_string(i) + "]");
        if (!classId || i >= kMaxClasses)
            return reply::malformed("classIds");
        // Only the classes the author belongs to.
        if (!db.queryOne(std::string("SELECT 1 FROM (") + feed::classesOfUser() + ") WHERE id = ?2",
                         {context.userId(), *classId}))
            return reply::status(feed::kNoRight);
        // A class sent twice is kept once, so the post gets one row per class.
        if (std::find(classIds.begin(), classIds.end(), *classId) == classIds.end())
            classIds.push_back(*classId);
    }
    Database::Transaction transaction(db);
    const auto shareToken = feed::newShareToken();
    const auto id = db.insert("INSERT INTO talk_records(user_id, content, created, permission_type, share_token) "
                              "VALUES(?, ?, ?, ?, ?)",
                              {context.userId(), content, now(), permission, shareToken});
    // Returning before commit leaves the transaction uncommitted, and the class rows below need a
    // valid id.
    if (id < 0)
        return reply::status(-1);
    for (const auto classId : classIds)
        db.run("INSERT INTO talk_record_classes(talk_id, class_id) VALUES(?, ?)", {id, classId});
    transaction.commit();
    auto value = reply::ok();
    value["talkRecordId"] = Json::Int64(id);
    // The share page finds a post by this token and not by its id, so the client needs it to build
    // the link.
    value["shareToken"] = shareToken;
    return value;
}

// Freezing hides a parent's post from the other parents; the teachers of its
// classes and the director may freeze it.
bool mayFreeze(ActionContext &context, const DbRow &post)
{
    auto &db = context.db();
    const auto me = userById(db, context.userId());
    if (!me || me->integer("role") == Parent || post.integer("role") != Parent)
        return false;
    return db.queryOne(std::string("SELECT 1 FROM talk_record_classes k WHERE k.talk_id = ?2 AND k.class_id IN (")
                           + feed::classesOfUser() + ")",
                       {context.userId(), post.integer("id")})
        .has_value();
}

// Runs `change` on the form's post when the caller may see it, in one
// transaction that is kept only when the change succeeds.
Json::Value onPost(ActionContext &context, const std::function<Json::Value(Database &, const DbRow &)> &change)
{
    const auto id = talkRecordId(context);
    if (!id)
        return reply::malformed("talkRecordId");
    auto &db = context.db();
    // Opened before the lookup, so the checks on the post and the change that rests on them belong
    // to the same transaction.
    Database::Transaction transaction(db);
    const auto post = feed::visiblePost(context, *id);
    if (!post)
        return reply::status(feed::kNoSuchPost);
    auto value = change(db, *post);
    if (value["status"].asInt() == 1)
        transaction.commit();
    return value;
}

// freeze_user_id holds who froze the post, and 0 means not frozen. The right to freeze is checked
// before the state, so a caller without it does not learn whether the post is frozen.
Json::Value changeFreeze(ActionContext &context, bool freeze)
{
    return onPost(context, [&context, freeze](Database &db, const DbRow &post) {
        if (!mayFreeze(context, post))
            return reply::status(feed::kNoRight);
        const auto frozenBy = post.integer("freeze_user_id");
        // Freezing again is refused even for the user who froze it, so the stored id stays that of
        // the first.
        if (freeze && frozenBy != 0)
            return reply::status(feed::kAlreadyFrozen);
        if (!freeze && frozenBy == 0)
            return reply::status(feed::kNotFrozen);
        const auto me = userById(db, context.userId());
        // Lifting a freeze is for the one who set it or a director. If teacher 7 froze the post,
        // teacher 9 gets kFrozenByOther, while a director passes and the column goes back to 0.
        if (!freeze && frozenBy != context.userId() && (!me || me->integer("role") != Director))
            return reply::status(feed::kFrozenByOther);
        db.run("UPDATE talk_records SET freeze_user_id = ? WHERE id = ?",
               {freeze ? context.userId() : std::int64_t(0), post.integer("id")});
        return reply::ok();
    });
}

Json::Value deleteTalkRecord(ActionContext &context)
{
    return onPost(context, [&context](Database &db, const DbRow &post) {
        if (!feed::mayDelete(db, context.userId(), post))
            return reply::status(feed::kNoRight);
        // The rows that name the post go first and the post itself last. A new table with a
        // talk_id needs its own statement here, ahead of the last one.
        for (const char *sql : {"DELETE FROM talk_reminds WHERE talk_id = ?", "DELETE FROM discusses WHERE talk_id = ?",
                                "DELETE FROM talk_praises WHERE talk_id = ?",
                                "DELETE FROM talk_record_classes WHERE talk_id = ?", "DELETE FROM talk_records WHERE id = ?"})
            db.run(sql, {post.integer("id")});
        return reply::ok();
    });
}

// Adds or removes the caller's like and returns the new total. Both directions can be repeated: a
// second like finds the first, and removing a like that is not there deletes nothing, yet both
// answer ok with the count.
Json::Value changePraise(ActionContext &context, bool like)
{
    return onPost(context, [&context, like](Database &db, const DbRow &post) {
        const auto id = post.integer("id");
        if (like) {
            // A repeated like changes nothing and reminds nobody again.
            if (!db.queryOne("SELECT 1 FROM talk_praises WHERE talk_id = ? AND user_id = ?", {id, context.userId()})) {
                const auto praiseId = db.insert("INSERT INTO talk_praises(talk_id, user_id, created) VALUES(?, ?, ?)",
                                                {id, context.userId(), now()});
                // The reminder stores the like's own id, by which the branch below finds it again
                // when the like is taken back.
                feed::remind(db, post.integer("user_id"), context.userId(), id, "PRAISE", praiseId, "", 0);
            }
        } else {
            // Reminders must go before the like, because the subquery reads the like's id from
            // talk_praises. In the reverse order it would find nothing and the reminder would
            // stay. The push_type test keeps reminders of other types that carry the same number.
            db.run("DELETE FROM talk_reminds WHERE push_type = 'PRAISE' AND dis_praise_id IN "
                   "(SELECT id FROM talk_praises WHERE talk_id = ? AND user_id = ?)",
                   {id, context.userId()});
            db.run("DELETE FROM talk_praises WHERE talk_id = ? AND user_id = ?", {id, context.userId()});
        }
        // Counted after the change and inside the same transaction, so the number already includes
        // it.
        const auto count = db.queryOne("SELECT COUNT(*) AS n FROM talk_praises WHERE talk_id = ?", {id});
        auto value = reply::ok();
        value["talkRecordPraiseCount"] = Json::Int64(count ? count->integer("n") : 0);
        return value;
    });
}

// Common start of the three reminder queries. Its one placeholder is the recipient, which limits
// each query to the caller's own reminders, so callers bind the user id first and append their
// conditions with AND. The inner joins leave out reminders whose sender or post is gone.
const char *const kRemindSelect =
    "SELECT r.id, r.created, r.dis_praise_id, r.push_type, r.dis_content, r.ref_discuss_id, r.talk_id, "
    "u.nick, u.picture_path, t.content FROM talk_reminds r JOIN users u ON u.id = r.from_user_id "
    "JOIN talk_records t ON t.id = r.talk_id WHERE r.user_id = ? ";

// Needs a row from kRemindSelect. In it, nick and picture_path belong to the user who caused the
// reminder, content is the post's, and dis_content is the reminder's own text.
Json::Value remindJson(ActionContext &context, const DbRow &row)
{
    Json::Value value(Json::objectValue);
    value["remindId"] = Json::Int64(row.integer("id"));
    value["dateTime"] = feed::dateTime(row.integer("created"));
    value["disPraiseId"] = Json::Int64(row.integer("dis_praise_id"));
    value["pushType"] = row.text("push_type");
    value["nick"] = row.text("nick");
    value["picturePath"] = row.text("picture_path");
    value["disContent"] = row.text("dis_content");
    value["content"] = feed::contentFor(context, row.text("content"));
    // The key is left out when the column is null, so a client can tell that from a stored 0.
    if (!row.isNull("ref_discuss_id"))
        value["refDiscussId"] = Json::Int64(row.integer("ref_discuss_id"));
    value["talkRecordId"] = Json::Int64(row.integer("talk_id"));
    return value;
}

// The unread reminders for the timeline's banner, with the newest one's avatar.
Json::Value findRemindsByUserId(ActionContext &context)
{
    Json::Value reminds(Json::arrayValue);
    std::string picturePath;
    for (const auto &row : context.db().query(std::string(kRemindSelect) + "AND r.is_read = 0 ORDER BY r.id DESC LIMIT 100",
                                              {context.userId()})) {
        // Rows come with the highest id first, so the first one is the newest. With no unread
        // reminders, picturePath stays an empty string.
        if (reminds.empty())
            picturePath = row.text("picture_path");
        reminds.append(remindJson(context, row));
    }
    auto value = reply::ok();
    value["reminds"] = reminds;
    value["picturePath"] = picturePath;
    return value;
}

// The banner's reminders by id (the ids may have gaps); they count as read now.
Json::Value findByRemindIds(ActionContext &context)
{
    const auto &form = context.form();
    std::vector<std::int64_t> ids;
    // Goes through all form fields by prefix rather than counting up from 0, since a counting loop
    // would stop at the first gap. With remindIds[0] and remindIds[4] both are taken.
    for (const auto &[name, text] : form.fields()) {
        if (name.rfind("remindIds[", 0) != 0)
            continue;
        const auto id = parseInteger(text);
        // The size is tested before adding, so 500 ids pass and the 501st refuses the request. A
        // value that is not an integer refuses it too, before anything has been marked.
        if (!id || ids.size() >= size_t(kMaxRemindIds))
            return reply::malformed("remindIds");
        ids.push_back(*id);
    }
    auto &db = context.db();
    Database::Transaction transaction(db);
    Json::Value reminds(Json::arrayValue);
    for (const auto id : ids) {
        // Binding the user id makes another user's reminder look like a missing one, and both are
        // skipped without an error. The UPDATE below filters by id alone and relies on this.
        const auto row = db.queryOne(std::string(kRemindSelect) + "AND r.id = ?", {context.userId(), id});
        if (!row)
            continue;
        reminds.append(remindJson(context, *row));
        db.run("UPDATE talk_reminds SET is_read = 1 WHERE id = ?", {id});
    }
    transaction.commit();
    auto value = reply::ok();
    value["recordReminds"] = reminds;
    return value;
}

// The full history, read and unread, page by page. It does not change the read state.
Json::Value findRemindListByUserId(ActionContext &context)
{
    const auto [start, limit] = page(context, 20);
    Json::Value reminds(Json::arrayValue);
    for (const auto &row : context.db().query(std::string(kRemindSelect) + "ORDER BY r.id DESC LIMIT ? OFFSET ?",
                                              {context.userId(), limit, start}))
        reminds.append(remindJson(context, row));
    auto value = reply::ok();
    value["recordReminds"] = reminds;
    return value;
}

// The page an outside share links to: a post that is not private or frozen,
// named by its share token (its number alone names nothing).
std::string talkRecordPage(ActionContext &context)
{
    const auto token = context.form().value(kShareTokenField);
    // A token of any other length, an empty one included, is answered without a query.
    const auto post = token.size() == 32
        ? context.db().queryOne("SELECT t.content, t.created, u.nick FROM talk_records t JOIN users u "
                                "ON u.id = t.user_id WHERE t.share_token = ? AND t.permission_type <> 'PRIVATE' "
                                "AND t.freeze_user_id = 0",
                                {token})
        : std::nullopt;
    std::string body;
    if (!post) {
        body = "<p>这条说说不存在或已删除</p>";
    } else {
        std::string text = post->text("content");
        std::string pictures;
        // Content that is not a JSON object is shown as it is stored. For an object, its text
        // member is shown instead of the raw JSON.
        if (const auto content = jsontext::parse(feed::contentFor(context, text)); content && content->isObject()) {
            text = contentbody::stringMember(*content, "text");
            const auto &list = (*content)["pic_urls"];
            // A missing or non-array pic_urls is replaced by an empty array, so the loop simply
            // does not run.
            for (const auto &picture : list.isArray() ? list : Json::Value(Json::arrayValue)) {
                const auto path = contentbody::stringMember(picture, "thumbnail_pic");
                // Pictures appear only for web addresses and relative paths under upload/; a path
                // such as "/img/a.png" is left out.
                if (path.rfind("http://", 0) == 0 || path.rfind("https://", 0) == 0 || path.rfind("upload/", 0) == 0)
                    pictures += "<img style=\"width:30%;margin:1%\" src=\"" + htmlEscape(path) + "\">";
            }
        }
        // The nick, the text and the picture paths come from users and must pass through
        // htmlEscape, or a "<" in a post would be read as markup.
        body = "<h3>" + htmlEscape(post->text("nick")) + "</h3><p>" + htmlEscape(text) + "</p>" + pictures + "<p style=\"color:#999\">"
            + feed::dateTime(post->integer("created")) + "</p>";
    }
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
           "content=\"width=device-width,initial-scale=1\"><title>岚河云苑班级圈</title></head>"
           "<body style=\"font-family:sans-serif;padding:12px\">"
        + body + "</body></html>";
}

} // namespace

// Gives other code the stored content of one user's newest posts, at most `limit` of them and
// without the private ones. The strings are as stored and do not pass through feed::contentFor,
// which the share page and the reminders use.
std::vector<std::string> classCircleBodies(Database &db, std::int64_t userId, int limit)
{
    std::vector<std::string> bodies;
    for (const auto &row : db.query("SELECT content FROM talk_records WHERE user_id = ? AND permission_type <> 'PRIVATE' "
                                    "ORDER BY created DESC, id DESC LIMIT ?",
                                    {userId, std::int64_t(limit)}))
        bodies.push_back(row.text("content"));
    return bodies;
}

// Freezing and liking each register two names on one function, with the flag choosing the
// direction. The spelling "canel" is part of the registered names, so correcting it would change
// what a client has to call.
void registerTalkRecordActions(ActionRegistry &registry)
{
    registry.add("talkRecord_findTalkByUserId.action", Action{Access::SignedIn, "person.view", findTalkByUserId});
    registry.add("talkRecord_findTalkRecordsByUserId.action", Access::SignedIn, findTalkRecordsByUserId);
    registry.add("talkRecord_findTalkRecordById.action", Access::SignedIn, findTalkRecordById);
    registry.add("talkRecord_findByTalkRecordId.action", Access::SignedIn, findByTalkRecordId);
    registry.add("talkRecord_publishTalkRecord.action", Access::SignedIn, publishTalkRecord);
    registry.add("talkRecord_freeze.action", Access::SignedIn,
                 [](ActionContext &context) { return changeFreeze(context, true); });
    registry.add("talkRecord_canelFreeze.action", Access::SignedIn,
                 [](ActionContext &context) { return changeFreeze(context, false); });
    registry.add("talkRecord_deleteTalkRecord.action", Access::SignedIn, deleteTalkRecord);
    registry.add("talkRecord_updatePraiseCount.action", Access::SignedIn,
                 [](ActionContext &context) { return changePraise(context, true); });
    registry.add("talkRecord_canelPraise.action", Access::SignedIn,
                 [](ActionContext &context) { return changePraise(context, false); });
    registry.add("talkRecord_findRemindsByUserId.action", Access::SignedIn, findRemindsByUserId);
    registry.add("talkRecord_findByRemindIds.action", Access::SignedIn, findByRemindIds);
    registry.add("talkRecord_findRemindListByUserId.action", Access::SignedIn, findRemindListByUserId);
}

void registerTalkRecordPage(SchoolServer &server)
{
    // Registered as a page because the handler returns HTML text instead of a JSON reply. Access
    // is public since a shared link is opened outside the app; the token in the link selects the
    // post.
    server.addPage("talkRecord_getTalkRecordUrl.action", Page{Access::Public, talkRecordPage});
}
