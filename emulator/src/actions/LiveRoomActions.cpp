// The broadcast kit's way into a live room: "kestrel_roomJoin.action" on the
// live server hands the viewer to the live room service. The broadcast
// service is another party: it knows rooms and the tickets the live server
// gives signed-in users for them (the watch password), not our sessions.
#include "Actions.h"

#include "ActionContext.h"
#include "ActionRegistry.h"
#include "EmulatorState.h"
#include "LiveRoomService.h"
#include "SchoolServer.h"

using namespace actionsupport;

namespace {

Json::Value roomJoin(ActionContext &context)
{
    auto *rooms = context.state().liveRooms();
    if (!rooms)
        return reply::status(-1);
    const auto &form = context.form();
    // Who the viewer is comes from the ticket; the nickname sent is not used.
    auto answer = rooms->join(form.value("domain"), form.value("serviceType"), form.value("number"),
                              form.value("password"), context.request().remote_addr);
    if (answer.retryAfterSeconds > 0)
        context.answerLater(429, answer.retryAfterSeconds);
    return answer.reply;
}

} // namespace

void registerLiveRoomActions(SchoolServer &server)
{
    server.actions().add("kestrel_roomJoin.action", Access::Public, roomJoin);
}
