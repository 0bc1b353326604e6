// The broadcast kit's way into a live room: "kestrel_roomJoin.action" on the
// live server hands the viewer to the live room service. The broadcast
// service is another party: it knows rooms and passwords, not our sessions.
#include "Actions.h"

#include "ActionContext.h"
#include "ActionRegistry.h"
#include "EmulatorState.h"
#include "LiveRoomService.h"
#include "SchoolServer.h"

#include <algorithm>

using namespace actionsupport;

namespace {

Json::Value roomJoin(ActionContext &context)
{
    auto *rooms = context.state().liveRooms();
    if (!rooms)
        return reply::status(-1);
    const auto &form = context.form();
    // The viewer's role is the school's word for the signed-in user, if any.
    int role = 0;
    if (context.userId() != 0)
        if (const auto user = userById(context.db(), context.userId()))
            role = static_cast<int>(std::clamp<std::int64_t>(user->integer("role"), 0, 3));
    return rooms->join(form.value("domain"), form.value("serviceType"), form.value("number"),
                       form.value("nickName"), form.value("password"), role);
}

} // namespace

void registerLiveRoomActions(SchoolServer &server)
{
    server.actions().add("kestrel_roomJoin.action", Access::Public, roomJoin);
}
