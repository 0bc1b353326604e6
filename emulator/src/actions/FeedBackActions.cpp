/*
 * Stores a signed-in user's feedback text with the time it arrived, refusing text that is too long
 * before anything is written.
 */
#include "Actions.h"

#include "ActionContext.h"
#include "ActionRegistry.h"
#include "Database.h"

using namespace actionsupport;

namespace {

// The sender is the session's user, whatever "userId" the form names.
Json::Value publishFeedback(ActionContext &context)
{
    const auto content = context.form().value("feedbackContent");
    if (!fitsLength(content, 8000))
        return reply::malformed("feedbackContent too long");
    context.db().run("INSERT INTO feedback(user_id, content, created) VALUES(?, ?, ?)",
                     {context.userId(), content, now()});
    return reply::ok();
}

} // namespace

void registerFeedBackActions(ActionRegistry &registry)
{
    registry.add("feedBack_publishFeedback.action", Access::SignedIn, publishFeedback);
}
