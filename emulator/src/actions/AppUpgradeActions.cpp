/*
 * Tells a caller, signed in or not, the version name stored for the flag in the form. A flag
 * without a row, an absent one among them, gets a refusal status.
 */
#include "Actions.h"

#include "ActionContext.h"
#include "ActionRegistry.h"
#include "Database.h"

namespace {

Json::Value upgradeByFlag(ActionContext &context)
{
    const auto row = context.db().queryOne("SELECT version_name FROM app_upgrade WHERE flag = ?",
                                           {context.form().value("flag")});
    if (!row)
        return reply::status(-110);
    auto value = reply::ok();
    value["versionName"] = row->text("version_name");
    return value;
}

} // namespace

void registerAppUpgradeActions(ActionRegistry &registry)
{
    registry.add("appUpgrade_upgradeByFlag.action", Access::Public, upgradeByFlag);
}
