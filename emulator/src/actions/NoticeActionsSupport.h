#pragma once

#include "Database.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class ActionContext;
class Form;

// What the notice and school-affair handlers share.
namespace noticesupport {

inline const std::string kClassNoticeType = "7";
inline const std::string kSchoolAffairType = "11";

// The signed-in teacher or director; none for a parent.
[[nodiscard]] std::optional<DbRow> staffUser(ActionContext &context);
// The form's "schoolId" names the user's own school.
[[nodiscard]] bool sameSchool(ActionContext &context, const DbRow &user);
// "start" (from 0) and "limit" (1 to 100, 10 when absent).
[[nodiscard]] std::pair<std::int64_t, std::int64_t> page(const Form &form);
// "12" or "12,13"; empty when any part is not a whole number.
[[nodiscard]] std::vector<std::int64_t> integerList(const std::string &text);
// An in-app message carrying the type (the unread counters) and a remote
// notification with its alert, both to the alias "user<id>".
void pushNotice(ActionContext &context, std::int64_t userId, const std::string &type, std::int64_t noticeId,
                const std::string &alert);
// A small page; `bodyHtml` is already escaped.
[[nodiscard]] std::string htmlPage(const std::string &title, const std::string &bodyHtml);

} // namespace noticesupport
