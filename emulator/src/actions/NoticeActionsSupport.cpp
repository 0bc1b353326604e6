/*
 * Checks who is calling, reads paging values and id lists from request text, pushes notices and
 * wraps HTML for request handlers. The functions keep no state of their own and work from the
 * context, form or text passed in. A handler can pass the row from staffUser on to sameSchool, so
 * that the role is settled before the school is compared.
 */
#include "NoticeActionsSupport.h"

#include "ActionContext.h"
#include "Actions.h"
#include "Form.h"
#include "PushGateway.h"

#include <json/value.h>

namespace noticesupport {

std::optional<DbRow> staffUser(ActionContext &context)
{
    auto user = actionsupport::userById(context.db(), context.userId());
    if (!user)
        return std::nullopt;
    // A user id without a row and a role other than these two both give nullopt, so callers can't
    // tell them apart.
    const auto role = user->integer("role");
    if (role != actionsupport::Teacher && role != actionsupport::Director)
        return std::nullopt;
    return user;
}

bool sameSchool(ActionContext &context, const DbRow &user)
{
    // A missing schoolId or a user without a school counts as a mismatch; the null test comes
    // before school_id is read as a number.
    const auto schoolId = context.form().integer("schoolId");
    return schoolId && !user.isNull("school_id") && *schoolId == user.integer("school_id");
}

std::pair<std::int64_t, std::int64_t> page(const Form &form)
{
    auto start = form.integer("start").value_or(0);
    auto limit = form.integer("limit").value_or(10);
    if (start < 0)
        start = 0;
    // An out-of-range limit falls back to 10 instead of being clamped: 500 gives 10, not 100.
    if (limit < 1 || limit > 100)
        limit = 10;
    return {start, limit};
}

std::vector<std::int64_t> integerList(const std::string &text)
{
    std::vector<std::int64_t> values;
    size_t from = 0;
    // With <=, the empty part after a trailing comma is parsed too: for "12," from becomes 3,
    // equal to the size.
    while (from <= text.size()) {
        const auto comma = text.find(',', from);
        const auto part = text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        const auto value = parseInteger(part);
        // One bad part discards the values already collected, so callers never act on half a list.
        if (!value)
            return {};
        values.push_back(*value);
        if (comma == std::string::npos)
            break;
        from = comma + 1;
    }
    return values;
}

void pushNotice(ActionContext &context, std::int64_t userId, const std::string &type, std::int64_t noticeId,
                const std::string &alert)
{
    // Without a gateway the notice is silently dropped, and callers aren't told.
    auto *gateway = context.state().pushGateway();
    if (!gateway)
        return;
    const auto alias = "user" + std::to_string(userId);
    Json::Value message(Json::objectValue);
    message["content"] = type;
    gateway->send("alias", alias, message);
    Json::Value remote(Json::objectValue);
    remote["aps"]["alert"] = alert;
    remote["type"] = type;
    remote["noticeId"] = std::to_string(noticeId);
    gateway->send("alias", alias, remote);
}

std::string htmlPage(const std::string &title, const std::string &bodyHtml)
{
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
           "content=\"width=device-width,initial-scale=1\"><title>"
        + actionsupport::htmlEscape(title) + "</title></head><body style=\"font-family:sans-serif;padding:12px\"><h3>"
        + actionsupport::htmlEscape(title) + "</h3>" + bodyHtml + "</body></html>";
}

} // namespace noticesupport
