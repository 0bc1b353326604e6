/*
 * Supplies the SQL fragments, right checks and JSON for posts in talk_records. The fragments fit
 * together by alias and parameter number: the post is t, its author u and the viewer ?1, while
 * visiblePost binds the post id as ?2. A row selected with postColumns goes to postJson, which
 * adds praises and comments from further queries and asks mayDelete for the viewer's right.
 * Reminders are written separately, through remind.
 */
#include "FeedSupport.h"

#include "ActionContext.h"
#include "Actions.h"
#include "Crypto.h"
#include "Database.h"

#include <ctime>

using namespace actionsupport;

namespace feed {

namespace {

// Stands in stored content where the file server's origin belongs; contentFor swaps it when the
// post is read.
const std::string kFilesPlaceholder = "{{files}}";

} // namespace

std::string dateTime(std::int64_t epochSeconds)
{
    const std::time_t time = static_cast<std::time_t>(epochSeconds);
    std::tm local{};
    // localtime_r fills the caller's own struct, where localtime would hand back a shared one. The
    // text has 19 characters, such as 2024-05-01 08:30:00, so 32 bytes leave room.
    localtime_r(&time, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

const char *classesOfUser()
{
    // The branches need no role switch: one that does not apply gives no rows, and UNION drops a
    // class found twice. ?1 appears several times but is bound once.
    return "SELECT c.id FROM classes c JOIN users me ON me.id = ?1 WHERE me.role = 3 AND c.school_id = me.school_id "
           "UNION SELECT class_id FROM class_teachers WHERE user_id = ?1 "
           "UNION SELECT s.class_id FROM students s JOIN parents p ON p.student_id = s.id WHERE p.user_id = ?1";
}

const char *visibleToViewer()
{
    // Static, so that the pointer from c_str stays valid after the return. The author's test
    // stands outside the rest, so neither PRIVATE nor a freeze hides a post from its author.
    static const std::string condition = std::string("(t.user_id = ?1 OR (t.permission_type <> 'PRIVATE' "
                                                     "AND EXISTS(SELECT 1 FROM talk_record_classes k WHERE k.talk_id = t.id "
                                                     "AND k.class_id IN (")
        + classesOfUser()
        + ")) AND (t.freeze_user_id = 0 OR (SELECT role FROM users WHERE id = ?1) <> 1)))";
    return condition.c_str();
}

const char *postColumns()
{
    return "t.id, t.user_id, t.content, t.created, t.permission_type, t.freeze_user_id, t.share_token, u.nick, "
           "u.picture_path, u.role, u.school_id";
}

// An unknown id and a post the viewer may not see both come back as nullopt, so the caller cannot
// tell them apart.
std::optional<DbRow> visiblePost(ActionContext &context, std::int64_t talkRecordId)
{
    return context.db().queryOne(std::string("SELECT ") + postColumns()
                                     + " FROM talk_records t JOIN users u ON u.id = t.user_id WHERE t.id = ?2 AND "
                                     + visibleToViewer(),
                                 {context.userId(), talkRecordId});
}

// The row must carry user_id and school_id, as postColumns selects them; school_id is that of the
// post's author.
bool mayDelete(Database &db, std::int64_t userId, const DbRow &post)
{
    if (post.integer("user_id") == userId)
        return true;
    const auto me = userById(db, userId);
    return me && me->integer("role") == Director && me->integer("school_id") == post.integer("school_id");
}

std::string newShareToken()
{
    return crypto::randomHex(16);
}

std::string contentFor(ActionContext &context, const std::string &stored)
{
    auto content = stored;
    // Searching on from the replaced spot handles content that holds several placeholders.
    for (auto at = content.find(kFilesPlaceholder); at != std::string::npos;
         at = content.find(kFilesPlaceholder, at))
        content.replace(at, kFilesPlaceholder.size(), context.state().origin("files"));
    return content;
}

Json::Value postJson(ActionContext &context, const DbRow &post)
{
    auto &db = context.db();
    const auto id = post.integer("id");
    Json::Value value(Json::objectValue);
    value["talkRecordId"] = Json::Int64(id);
    value["userId"] = Json::Int64(post.integer("user_id"));
    value["roleId"] = Json::Int64(post.integer("role"));
    value["nick"] = post.text("nick");
    value["picturePath"] = post.text("picture_path");
    value["content"] = contentFor(context, post.text("content"));
    value["datetime"] = dateTime(post.integer("created"));
    value["freezeUserId"] = Json::Int64(post.integer("freeze_user_id"));
    value["shareToken"] = post.text("share_token");
    value["hasAuthority"] = mayDelete(db, context.userId(), post);
    // The comparison counts as 1 or 0, so one query gives both numbers: three praises, one of them
    // the viewer's, give n = 3 and mine = 1.
    const auto praises = db.queryOne("SELECT COUNT(*) AS n, SUM(user_id = ?2) AS mine FROM talk_praises WHERE talk_id = ?1",
                                     {id, context.userId()});
    value["praiseCount"] = Json::Int64(praises ? praises->integer("n") : 0);
    value["alreadyPraise"] = praises && praises->integer("mine") > 0;
    Json::Value comments(Json::arrayValue);
    // The person answered is the stored ref_user_id or, when that is NULL, the author of the
    // referenced comment. The LEFT JOINs keep comments that answer nobody.
    for (const auto &row : db.query("SELECT d.id, d.user_id, d.contents, d.ref_discuss_id, d.created, u.nick, "
                                    "COALESCE(d.ref_user_id, r.user_id) AS ref_user_id, ru.nick AS ref_nick FROM discusses d "
                                    "JOIN users u ON u.id = d.user_id LEFT JOIN discusses r ON r.id = d.ref_discuss_id "
                                    "LEFT JOIN users ru ON ru.id = COALESCE(d.ref_user_id, r.user_id) WHERE d.talk_id = ? ORDER BY d.id",
                                    {id})) {
        Json::Value comment(Json::objectValue);
        comment["discussId"] = Json::Int64(row.integer("id"));
        comment["userId"] = Json::Int64(row.integer("user_id"));
        comment["nick"] = row.text("nick");
        comment["contents"] = row.text("contents");
        comment["talkRecordId"] = Json::Int64(id);
        if (!row.isNull("ref_discuss_id")) {
            comment["refDiscussId"] = Json::Int64(row.integer("ref_discuss_id"));
            comment["refUserId"] = Json::Int64(row.integer("ref_user_id"));
            comment["refNick"] = row.text("ref_nick");
        }
        comments.append(comment);
    }
    value["disscuss"] = comments;
    return value;
}

void remind(Database &db, std::int64_t recipient, std::int64_t actor, std::int64_t talkRecordId,
            const std::string &pushType, std::int64_t disPraiseId, const std::string &disContent,
            std::int64_t refDiscussId, std::int64_t created)
{
    // A recipient of 0 means there is nobody to tell.
    if (recipient == actor || recipient == 0)
        return;
    // Zero marks a value not given: refDiscussId 0 is stored as NULL, and created 0 becomes the
    // current time.
    db.run("INSERT INTO talk_reminds(user_id, from_user_id, talk_id, push_type, dis_praise_id, dis_content, "
           "ref_discuss_id, created) VALUES(?, ?, ?, ?, ?, ?, ?, ?)",
           {recipient, actor, talkRecordId, pushType, disPraiseId, disContent,
            refDiscussId ? DbValue(refDiscussId) : DbValue(nullptr), created ? created : now()});
}

} // namespace feed
