// Open chat rooms: joined and left on request only.
#include "platform/kits/im/ImKitPrivate.h"

#include "platform/foundation/Dispatch.h"

namespace platform {

void ImKit::Private::joinChatroom(const QString &id, Completion completion)
{
    // Looking the room up creates its entry if there is none. A stored joinCompletion doubles as
    // the sign of a join under way, so a second request is refused instead of replacing the first
    // caller's completion.
    auto &room = rooms[id];
    if (room.joined || room.joinCompletion) {
        completion(kitError(ImErrorCode::kAlreadyInChatroom, QStringLiteral("already in the room")));
        return;
    }
    room.isChatroom = true;
    // Set before the presence goes out, because onRoomPresence takes it from here to report
    // success or failure.
    room.joinCompletion = std::move(completion);
    sendJoin(id);
}

void ImKit::asyncJoinChatroom(const QString &chatroomId, Completion completion)
{
    const QString id = normalized(chatroomId);
    if (!isLoggedIn() || !isSafeName(id)) {
        const auto error = !isLoggedIn() ? kitError(ImErrorCode::kNotLoggedIn, QStringLiteral("not logged in"))
                                         : kitError(ImErrorCode::kNotFound, QStringLiteral("no such room"));
        dispatchMain([completion, error] { completion(error); });
        return;
    }
    d->joinChatroom(id, std::move(completion));
}

void ImKit::asyncLeaveChatroom(const QString &chatroomId, Completion completion)
{
    const QString id = normalized(chatroomId);
    auto it = d->rooms.find(id);
    // Leaving a room that was never entered counts as success, and drops its entry along with any
    // join still pending.
    if (it == d->rooms.end() || !it->joined) {
        d->rooms.remove(id);
        dispatchMain([completion] { completion(std::nullopt); });
        return;
    }
    // Kept until the server confirms with the account's own unavailable presence.
    it->leaveCompletion = std::move(completion);
    d->connection->send(XmlNode(QStringLiteral("presence"),
                                {{QStringLiteral("to"), d->roomJidOf(id) + QLatin1Char('/') + d->username},
                                 {QStringLiteral("type"), QStringLiteral("unavailable")}}));
}

} // namespace platform
