/*
 * Answers a school's recipe_type to a signed-in user of that same school.
 */
#include "Actions.h"

#include "ActionContext.h"
#include "ActionRegistry.h"
#include "Database.h"

using namespace actionsupport;

namespace {

// Whether the school plans its menus for the whole school or per class.
Json::Value findBySchoolId(ActionContext &context)
{
    // A missing id and an unknown school share status -180. The caller's own school is compared
    // only after the lookup, so -501 means the school exists but is not the caller's.
    const auto schoolId = context.form().integer("schoolId");
    if (!schoolId)
        return reply::status(-180);
    auto &db = context.db();
    const auto school = db.queryOne("SELECT recipe_type FROM schools WHERE id = ?", {*schoolId});
    if (!school)
        return reply::status(-180);
    if (*schoolId != schoolOf(db, context.userId()))
        return reply::status(-501);
    auto value = reply::ok();
    value["recipeType"] = school->text("recipe_type");
    return value;
}

} // namespace

void registerCycleRecipesRelActions(ActionRegistry &registry)
{
    registry.add("cycleRecipesRel_findBySchoolId.action", Access::SignedIn, findBySchoolId);
}
