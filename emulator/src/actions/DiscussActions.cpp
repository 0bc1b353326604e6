// Comments and replies on class-circle posts.
#include "Actions.h"

#include "ActionContext.h"
#include "ActionRegistry.h"
#include "Database.h"
#include "FeedSupport.h"

#include <algorithm>

using namespace actionsupport;

namespace {

constexpr size_t kMaxCommentBytes = 2000;

// Pages through a post's comments in the order they were stored. discussCount covers the whole
// post, not just the page, so a client can tell whether more comments follow.
Json::Value getDiscussList(ActionContext &context)
{
    const auto id = context.form().integer("talkRecordId");
    if (!id)
        return reply::malformed("talkRecordId");
    if (!feed::visiblePost(context, *id))
        return reply::status(feed::kNoSuchPost);
    // Paging values are bent into range instead of refused: a start of -5 becomes 0, a missing
    // limit 10, a limit of 0 becomes 1 and one of 500 becomes 100.
    const auto start = std::max<std::int64_t>(0, context.form().integer("start").value_or(0));
    const auto limit = std::clamp<std::int64_t>(context.form().integer("limit").value_or(10), 1, 100);
    auto &db = context.db();
    Json::Value discusses(Json::arrayValue);
    // The person answered is taken from the reply itself and, where that is null, from the comment
    // it refers to. The LEFT JOINs keep a reply in the list when that comment has been deleted.
    for (const auto &row : db.query("SELECT d.id, d.user_id, d.contents, d.ref_discuss_id, d.created, u.nick, "
                                    "u.picture_path, COALESCE(d.ref_user_id, r.user_id) AS ref_user_id, ru.nick AS ref_nick "
                                    "FROM discusses d "
                                    "JOIN users u ON u.id = d.user_id LEFT JOIN discusses r ON r.id = d.ref_discuss_id "
                                    "LEFT JOIN users ru ON ru.id = COALESCE(d.ref_user_id, r.user_id) WHERE d.talk_id = ? ORDER BY d.id "
                                    "LIMIT ? OFFSET ?",
                                    {*id, limit, start})) {
        Json::Value comment(Json::objectValue);
        comment["discussId"] = Json::Int64(row.integer("id"));
        comment["userId"] = Json::Int64(row.integer("user_id"));
        comment["nick"] = row.text("nick");
        comment["picturePath"] = row.text("picture_path");
        comment["contents"] = row.text("contents");
        comment["discussDatetime"] = feed::dateTime(row.integer("created"));
        comment["talkRecordId"] = Json::Int64(*id);
        // Plain comments leave the three ref members out. A reply keeps its ref_discuss_id after
        // the answered comment is deleted, so refDiscussId may name a comment the list no longer
        // holds.
        if (!row.isNull("ref_discuss_id")) {
            comment["refDiscussId"] = Json::Int64(row.integer("ref_discuss_id"));
            comment["refUserId"] = Json::Int64(row.integer("ref_user_id"));
            comment["refNick"] = row.text("ref_nick");
        }
        discusses.append(comment);
    }
    const auto count = db.queryOne("SELECT COUNT(*) AS n FROM discusses WHERE talk_id = ?", {*id});
    auto value = reply::ok();
    value["discussCount"] = Json::Int64(count ? count->integer("n") : 0);
    value["discusses"] = discusses;
    return value;
}

// Checks the form before opening the transaction, then stores the comment together with its
// reminders. Every refusal inside the transaction returns before commit is reached.
Json::Value addDiscuss(ActionContext &context)
{
    const auto &form = context.form();
    const auto id = form.integer("talkRecordId");
    const auto contents = form.value("contents");
    if (!id)
        return reply::malformed("talkRecordId");
    if (contents.empty() || !fitsLength(contents, kMaxCommentBytes))
        return reply::malformed("contents");
    std::optional<std::int64_t> refId;
    // A refDiscussId that is present but unreadable is an error; ignoring it would silently turn a
    // reply into a plain comment.
    if (form.has("refDiscussId")) {
        refId = form.integer("refDiscussId");
        if (!refId)
            return reply::malformed("refDiscussId");
    }
    auto &db = context.db();
    Database::Transaction transaction(db);
    const auto post = feed::visiblePost(context, *id);
    if (!post)
        return reply::status(feed::kNoSuchPost);
    std::optional<DbRow> answered;
    if (refId) {
        // The talk_id condition ties a reply to its own post: the id of a comment under another
        // post is answered like an unknown one.
        answered = db.queryOne("SELECT id, user_id FROM discusses WHERE id = ? AND talk_id = ?", {*refId, *id});
        if (!answered)
            return reply::status(feed::kNoSuchPost);
    }
    // The answered user's id is copied into the new row, so the list can still name that person
    // after the answered comment is gone.
    const auto discussId = db.insert(
        "INSERT INTO discusses(talk_id, user_id, contents, ref_discuss_id, ref_user_id, created) VALUES(?, ?, ?, ?, ?, ?)",
        {*id, context.userId(), contents, refId ? DbValue(*refId) : DbValue(nullptr),
         answered ? DbValue(answered->integer("user_id")) : DbValue(nullptr), now()});
    if (discussId < 0)
        return reply::status(-1);
    // The post's author is reminded first, and the writer of the answered comment only when that
    // is someone else. With author 2, a reply to user 101 makes two calls, while a reply to user
    // 2's own comment makes one.
    const auto author = post->integer("user_id");
    feed::remind(db, author, context.userId(), *id, "DISCUSS", discussId, contents, refId.value_or(0));
    if (answered && answered->integer("user_id") != author)
        feed::remind(db, answered->integer("user_id"), context.userId(), *id, "DISCUSS", discussId, contents, *refId);
    transaction.commit();
    auto value = reply::ok();
    value["discussId"] = Json::Int64(discussId);
    return value;
}

// A comment goes with its writer's, the post author's or the director's word.
Json::Value deleteDiscuss(ActionContext &context)
{
    const auto id = context.form().integer("discussId");
    if (!id)
        return reply::malformed("discussId");
    auto &db = context.db();
    Database::Transaction transaction(db);
    const auto comment = db.queryOne("SELECT id, talk_id, user_id FROM discusses WHERE id = ?", {*id});
    // An unknown comment and a comment under a post the caller can't see both end in kNoSuchPost.
    // Past that check comment is known to hold a row, which the next condition relies on.
    const auto post = comment ? feed::visiblePost(context, comment->integer("talk_id")) : std::nullopt;
    if (!post)
        return reply::status(feed::kNoSuchPost);
    if (comment->integer("user_id") != context.userId() && !feed::mayDelete(db, context.userId(), *post))
        return reply::status(feed::kNoRight);
    // dis_praise_id holds a praise's id in PRAISE reminders and a comment's id in DISCUSS ones.
    // Without the push_type condition, deleting comment 7 would also remove the reminder of praise
    // 7.
    db.run("DELETE FROM talk_reminds WHERE push_type = 'DISCUSS' AND dis_praise_id = ?", {*id});
    // Replies to it stay, answering a comment that is gone.
    db.run("DELETE FROM discusses WHERE id = ?", {*id});
    transaction.commit();
    return reply::ok();
}

} // namespace

void registerDiscussActions(ActionRegistry &registry)
{
    registry.add("discuss_getDiscussListByTalkRecordId.action", Access::SignedIn, getDiscussList);
    registry.add("discuss_addDiscussByTalkRecordId.action", Access::SignedIn, addDiscuss);
    registry.add("discuss_deleteDiscussById.action", Access::SignedIn, deleteDiscuss);
}
