#pragma once

// What the class circle's handlers share: who sees a post, who may change
// it, the post and reminder shapes the app reads, and reminders.
#include <json/value.h>

#include <cstdint>
#include <optional>
#include <string>

class ActionContext;
class Database;
class DbRow;

namespace feed {

// Refusals of the class circle, as the app reads them.
constexpr int kNoSuchPost = -2;
constexpr int kNoRight = -33;          // freezing, unfreezing or deleting without the right
constexpr int kFrozenByOther = -34;    // unfreezing a post someone else froze
constexpr int kNotFrozen = -35;        // unfreezing a post that is not frozen
constexpr int kAlreadyFrozen = -52;

// The "datetime" form the app reads from a stored epoch time.
[[nodiscard]] std::string dateTime(std::int64_t epochSeconds);

// SQL condition, true when the post "t" is visible to the viewer bound as ?1:
// the author, or a member of one of its classes when it is not private; a
// frozen post stays hidden from parents other than its author.
[[nodiscard]] const char *visibleToViewer();
// Classes of a user (bound as ?1): the director's school, a teacher's classes,
// a parent's children's classes.
[[nodiscard]] const char *classesOfUser();

// The post when the signed-in user may see it.
[[nodiscard]] std::optional<DbRow> visiblePost(ActionContext &context, std::int64_t talkRecordId);
// The post as the lists give it to the signed-in user, comments included.
[[nodiscard]] Json::Value postJson(ActionContext &context, const DbRow &post);
// Columns postJson reads, for "FROM talk_records t JOIN users u ON u.id = t.user_id".
[[nodiscard]] const char *postColumns();

// The signed-in user may delete the post: its author or the school's director.
[[nodiscard]] bool mayDelete(Database &db, std::int64_t userId, const DbRow &post);

// Tells the recipient (unless it is the actor) of a like or comment.
void remind(Database &db, std::int64_t recipient, std::int64_t actor, std::int64_t talkRecordId,
            const std::string &pushType, std::int64_t disPraiseId, const std::string &disContent,
            std::int64_t refDiscussId, std::int64_t created = 0);

// A new token for a post's share page: 32 hex digits from the system's random source.
[[nodiscard]] std::string newShareToken();

// A stored content body with the demo's video server placeholder filled in.
[[nodiscard]] std::string contentFor(ActionContext &context, const std::string &stored);

} // namespace feed
