#include "Actions.h"

#include "ActionContext.h"
#include "ActionRegistry.h"
#include "Database.h"

namespace {

// The rights of the signed-in user's role; the same table every action's
// right is checked against.
Json::Value getAuthorityList(ActionContext &context)
{
    const auto rows = context.db().query("SELECT a.right_name FROM authorities a JOIN users u ON u.role = a.role "
                                         "WHERE u.id = ? ORDER BY a.right_name",
                                         {context.userId()});
    auto value = reply::ok();
    Json::Value list(Json::arrayValue);
    for (const auto &row : rows)
        list.append(row.text("right_name"));
    value["authorities"] = list;
    return value;
}

} // namespace

void registerAuthorityActions(ActionRegistry &registry)
{
    registry.add("authority_getAuthorityList.action", Access::SignedIn, getAuthorityList);
}
