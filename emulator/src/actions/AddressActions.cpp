/*
 * Looks up one stored address for a signed-in caller and returns its number, its name and its
 * district and country fields. A missing, non-numeric or unknown "addressId" gets the same status.
 */
#include "Actions.h"

#include "ActionContext.h"
#include "ActionRegistry.h"
#include "Database.h"

namespace {

Json::Value findByAddressId(ActionContext &context)
{
    const auto id = context.form().integer("addressId");
    if (!id)
        return reply::status(-13);
    const auto row = context.db().queryOne("SELECT * FROM addresses WHERE id = ?", {*id});
    if (!row)
        return reply::status(-13);
    auto value = reply::ok();
    value["addressId"] = Json::Int64(row->integer("id"));
    value["addressName"] = row->text("addressName");
    // A null number goes out as an empty string, so a successful reply has these keys either way.
    for (const char *key : {"districtId", "districtTypeId", "countryId"})
        value[key] = row->isNull(key) ? Json::Value("") : Json::Value(Json::Int64(row->integer(key)));
    for (const char *key : {"districtName", "districtTypeName", "countryName"})
        value[key] = row->text(key);
    return value;
}

} // namespace

void registerAddressActions(ActionRegistry &registry)
{
    registry.add("address_findByAddressId.action", Access::SignedIn, findByAddressId);
}
