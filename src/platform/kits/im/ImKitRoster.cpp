// Buddies: the list on the server, its changes, and requests to be one.
#include "platform/kits/im/ImKitPrivate.h"

#include "platform/foundation/Dispatch.h"

#include <QPointer>

namespace platform {

// Asks the server for the whole list and replaces the one in memory with the answer. On failure
// the list in memory stays as it was, while the caller and the listeners get an empty one with the
// error. The completion, which may be null, runs before the listeners are told.
void ImKit::Private::fetchRoster(std::function<void(const QList<ImBuddy> &, const std::optional<Error> &)> completion)
{
    XmlNode get = iq(QStringLiteral("get"));
    get.add(XmlNode(QStringLiteral("query"), {{QStringLiteral("xmlns"), kNsRoster}}));
    sendIq(get, [this, completion](const XmlNode &reply, const std::optional<Error> &transport) {
        const auto error = transport ? transport : iqError(reply);
        if (!error) {
            buddies.clear();
            if (const auto *query = reply.child(QStringLiteral("query"), kNsRoster)) {
                for (const auto &item : query->children) {
                    // Buddies are kept by bare lower-case name, so later lookups compare names
                    // alone. An item whose address has no '@' gives an empty name and is left out.
                    const QString name = normalized(nodeOf(item.attribute(QStringLiteral("jid"))));
                    if (!name.isEmpty())
                        buddies.append(ImBuddy{name, item.attribute(QStringLiteral("subscription"))});
                }
            }
        }
        const QList<ImBuddy> result = error ? QList<ImBuddy>() : buddies;
        if (completion)
            completion(result, error);
        notify([&](ImChatManagerDelegate *d) { d->didFetchedBuddyList(result, error); });
    });
}

// Applies a change the server sends unasked: answers it, then patches the list item by item and
// tells the listeners at most once about additions and once about removals.
void ImKit::Private::onRosterPush(const XmlNode &stanza)
{
    // Only the server itself may change the list.
    const QString from = stanza.attribute(QStringLiteral("from"));
    if (!from.isEmpty() && bareOf(from) != jidOf(username))
        return;
    XmlNode result = iq(QStringLiteral("result"));
    // The answer must carry the push's own id, or the server cannot match the two.
    result.attributes.insert(QStringLiteral("id"), stanza.attribute(QStringLiteral("id")));
    connection->send(result);
    QList<ImBuddy> added, removed;
    for (const auto &item : stanza.child(QStringLiteral("query"), kNsRoster)->children) {
        const QString name = normalized(nodeOf(item.attribute(QStringLiteral("jid"))));
        if (name.isEmpty())
            continue;
        const QString subscription = item.attribute(QStringLiteral("subscription"));
        const auto existing = std::find_if(buddies.begin(), buddies.end(),
                                           [&](const ImBuddy &b) { return b.username == name; });
        if (subscription == QLatin1String("remove")) {
            if (existing != buddies.end())
                buddies.erase(existing);
            // Announced even when the name was not in the list.
            removed.append(ImBuddy{name, subscription});
        } else if (existing == buddies.end()) {
            buddies.append(ImBuddy{name, subscription});
            added.append(buddies.last());
        } else {
            // A buddy already listed only changes state, say from "to" to "both": it goes into
            // neither list, so no listener is told.
            existing->subscription = subscription;
        }
    }
    if (!added.isEmpty())
        notify([&](ImChatManagerDelegate *d) { d->didUpdateBuddyList(added, true); });
    if (!removed.isEmpty())
        notify([&](ImChatManagerDelegate *d) { d->didUpdateBuddyList(removed, false); });
}

// Sorts presence by address: what comes from the conference domain belongs to a room, the part
// after the slash being the occupant's nick. The rest is about buddies, where only the three types
// below do anything; plain presence passes unnoticed.
void ImKit::Private::onPresence(const XmlNode &stanza)
{
    const QString from = stanza.attribute(QStringLiteral("from"));
    const QString bare = bareOf(from);
    if (bare.endsWith(QLatin1Char('@') + conferenceDomain())) {
        onRoomPresence(stanza, normalized(nodeOf(bare)), resourceOf(from));
        return;
    }
    const QString name = normalized(nodeOf(bare));
    if (name.isEmpty())
        return;
    const QString type = stanza.attribute(QStringLiteral("type"));
    if (type == QLatin1String("subscribe")) {
        const QString text = stanza.childText(QStringLiteral("status"));
        notify([&](ImChatManagerDelegate *d) { d->didReceiveBuddyRequest(name, text); });
    } else if (type == QLatin1String("subscribed")) {
        notify([&](ImChatManagerDelegate *d) { d->didAcceptedByBuddy(name); });
    } else if (type == QLatin1String("unsubscribed")) {
        // Declined while our request waited, or removed after it was accepted.
        const bool wasBuddy = std::any_of(buddies.cbegin(), buddies.cend(), [&](const ImBuddy &b) {
            // With "both" or "to" we were subscribed to them, so they had accepted us once and
            // this is a removal. With "from", "none" or no entry our request was still open, so it
            // is a refusal.
            return b.username == name && (b.subscription == QLatin1String("both") || b.subscription == QLatin1String("to"));
        });
        if (wasBuddy)
            notify([&](ImChatManagerDelegate *d) { d->didRemovedByBuddy(name); });
        else
            notify([&](ImChatManagerDelegate *d) { d->didRejectedByBuddy(name); });
    }
}

// Read each time a stream has opened and the settings have been answered; turning it on later
// fetches nothing until the next connection.
void ImKit::setIsAutoFetchBuddyList(bool enabled)
{
    d->autoFetchBuddyList = enabled;
}

bool ImKit::isAutoFetchBuddyList() const
{
    return d->autoFetchBuddyList;
}

void ImKit::asyncFetchBuddyList(std::function<void(const QList<ImBuddy> &, const std::optional<Error> &)> completion)
{
    d->fetchRoster(std::move(completion));
}

// The list as of the last fetch or push. It outlives a lost connection and is emptied when the
// session ends.
QList<ImBuddy> ImKit::buddyList() const
{
    return d->buddies;
}

// Grants the other side's request and asks for the same in return, so that the subscription can
// become mutual. True means both stanzas were handed to the connection, not that the server has
// answered.
bool ImKit::acceptBuddyRequest(const QString &username)
{
    const QString name = normalized(username);
    if (d->state != Private::State::LoggedIn || !d->connection || !isSafeName(name))
        return false;
    const QString jid = name + QLatin1Char('@') + d->server.domain;
    d->connection->send(XmlNode(QStringLiteral("presence"),
                                {{QStringLiteral("to"), jid}, {QStringLiteral("type"), QStringLiteral("subscribed")}}));
    d->connection->send(XmlNode(QStringLiteral("presence"),
                                {{QStringLiteral("to"), jid}, {QStringLiteral("type"), QStringLiteral("subscribe")}}));
    // The kit may be gone by the time the dispatched call runs, hence the guarded pointer.
    QPointer<ImKit> self(this);
    dispatchMain([self, name] {
        if (self)
            self->d->notify([&](ImChatManagerDelegate *delegate) { delegate->didAcceptBuddySucceed(name); });
    });
    return true;
}

// Refuses the request, with the reason as status text if there is one. Unlike accepting, it tells
// the listeners nothing.
bool ImKit::rejectBuddyRequest(const QString &username, const QString &reason)
{
    const QString name = normalized(username);
    if (d->state != Private::State::LoggedIn || !d->connection || !isSafeName(name))
        return false;
    XmlNode presence(QStringLiteral("presence"), {{QStringLiteral("to"), name + QLatin1Char('@') + d->server.domain},
                                                  {QStringLiteral("type"), QStringLiteral("unsubscribed")}});
    if (!reason.isEmpty()) {
        XmlNode status(QStringLiteral("status"));
        status.text = reason;
        presence.add(status);
    }
    d->connection->send(presence);
    return true;
}

} // namespace platform
