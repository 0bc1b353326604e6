// Family groups: the groups the account is in, their members, joining them
// at sign-in and blocking them.
#include "platform/kits/im/ImKitPrivate.h"

#include "platform/foundation/Dispatch.h"
#include "platform/kits/im/ImStore.h"

#include <QDateTime>
#include <QPointer>

namespace platform {

void ImKit::Private::fetchGroups(std::function<void(const QList<ImGroup> &, const std::optional<Error> &)> completion)
{
    XmlNode get = iq(QStringLiteral("get"), conferenceDomain());
    get.add(XmlNode(QStringLiteral("query"), {{QStringLiteral("xmlns"), kNsGroups}}));
    sendIq(get, [this, completion](const XmlNode &reply, const std::optional<Error> &transport) {
        const auto error = transport ? transport : iqError(reply);
        QList<ImGroup> groups;
        // After an error the completion gets an empty list together with the error, so an empty
        // list alone means the account has no usable groups.
        if (!error) {
            if (const auto *query = reply.child(QStringLiteral("query"), kNsGroups)) {
                for (const auto &item : query->children) {
                    const QString id = normalized(item.attribute(QStringLiteral("id")));
                    // An id that fails the name check is left out of both the list and `rooms`,
                    // and the rest of the answer is still used.
                    if (!isSafeName(id))
                        continue;
                    ImGroup group;
                    group.groupId = id;
                    group.groupSubject = item.attribute(QStringLiteral("name"));
                    group.isOwner = item.attribute(QStringLiteral("affiliation")) == QLatin1String("owner");
                    group.isBlocked = blockedGroups.contains(id);
                    // Creates the room's entry when it is new. The affiliation kept here is what
                    // asyncFetchGroupInfo later reads to tell whether the account owns the group.
                    auto &room = rooms[id];
                    room.affiliation = item.attribute(QStringLiteral("affiliation"));
                    groups.append(group);
                }
            }
        }
        completion(groups, error);
    });
}

void ImKit::Private::joinMyGroups(std::function<void()> done)
{
    // Rooms joined before a reconnect are joined again, chat rooms included.
    for (auto it = rooms.begin(); it != rooms.end(); ++it) {
        // A chat room with a pending joinCompletion has its join on the way already, so it isn't
        // asked for twice.
        if (it->isChatroom && !it->joinCompletion)
            sendJoin(it.key());
    }
    fetchGroups([this, done](const QList<ImGroup> &groups, const std::optional<Error> &) {
        // The count starts at one for the loop itself, so `done` can't run before every join has
        // been counted. With three groups of which one is already joined it rises to 3, falls to 2
        // after the loop, and reaches 0 with the second answer. With no groups, or a failed fetch,
        // `done` runs straight away.
        auto waiting = std::make_shared<int>(1);
        const auto oneDone = [waiting, done](const std::optional<Error> &) {
            if (--*waiting == 0)
                done();
        };
        for (const auto &group : groups) {
            auto &room = rooms[group.groupId];
            // A room that is joined or being joined is skipped; storing oneDone over a pending
            // completion would leave that caller without an answer.
            if (room.joined || room.joinCompletion)
                continue;
            ++*waiting;
            // oneDone ignores its error, so a group that can't be joined still counts as answered
            // and doesn't hold up `done`.
            room.joinCompletion = oneDone;
            sendJoin(group.groupId);
        }
        oneDone(std::nullopt);
    });
}

void ImKit::Private::sendJoin(const QString &id)
{
    // The nickname in the room is the username itself. onRoomPresence relies on that when it
    // compares `nick` with `username`.
    XmlNode presence(QStringLiteral("presence"), {{QStringLiteral("to"), roomJidOf(id) + QLatin1Char('/') + username}});
    auto &x = presence.add(XmlNode(QStringLiteral("x"), {{QStringLiteral("xmlns"), kNsMuc}}));
    // What was said while away comes from the room's archive once in, where
    // every line names its sender's account.
    XmlNode history(QStringLiteral("history"), {{QStringLiteral("maxstanzas"), QStringLiteral("0")}});
    x.add(history);
    connection->send(presence);
}

void ImKit::Private::onRoomPresence(const XmlNode &stanza, const QString &roomId, const QString &nick)
{
    // Presence from a room without an entry is ignored, so nothing a server sends can create a
    // room here.
    auto roomIt = rooms.find(roomId);
    if (roomIt == rooms.end())
        return;
    auto &room = *roomIt;
    const QString type = stanza.attribute(QStringLiteral("type"));
    // The room refused the presence. Messages held back for it fail, and a pending join gets the
    // stanza's own error or a general one. A chat room is then forgotten, while a group keeps its
    // entry so that it can be joined again.
    if (type == QLatin1String("error")) {
        room.joined = false;
        for (const auto &message : std::exchange(room.waiting, {}))
            finishSend(message, kitError(ImErrorCode::kNotFound, QStringLiteral("not in the group")));
        if (auto completion = std::exchange(room.joinCompletion, nullptr))
            completion(iqError(stanza).value_or(kitError(ImErrorCode::kFailure, QStringLiteral("cannot join"))));
        if (room.isChatroom)
            rooms.remove(roomId);
        return;
    }
    const auto *x = stanza.child(QStringLiteral("x"), kNsMucUser);
    bool isSelf = false;
    QString realName;
    if (x) {
        // Status code 110 marks a presence as the client's own. The item carries the affiliation
        // and, where the room reveals it, the occupant's real address.
        for (const auto &c : x->children) {
            if (c.name == QLatin1String("status") && c.attribute(QStringLiteral("code")) == QLatin1String("110"))
                isSelf = true;
            if (c.name == QLatin1String("item")) {
                const QString real = bareOf(c.attribute(QStringLiteral("jid")));
                // A real name is taken only from an address on this server's domain; otherwise
                // listeners get the nickname.
                if (real.endsWith(QLatin1Char('@') + server.domain))
                    realName = normalized(nodeOf(real));
                // The status element may follow the item, so isSelf can still be false at this
                // point. Comparing the nickname catches the own presence in either order.
                if (isSelf || nick == username)
                    room.affiliation = c.attribute(QStringLiteral("affiliation"));
            }
        }
    }
    const bool other = !isSelf && nick != username;
    if (type == QLatin1String("unavailable")) {
        // Read before the entry is removed, so the departure is reported under the same name as
        // the arrival.
        const QString who = room.realNameByNick.value(nick, nick);
        room.realNameByNick.remove(nick);
        // The removal succeeds only for a nickname that was present, so a departure is reported
        // once, and only for someone whose arrival was.
        if (other && room.present.remove(nick)) {
            const QString id = roomId;
            notify([&](ImChatManagerDelegate *d) { d->didOccupantLeaveRoom(id, who); });
            // The listener may have removed this room or added others, after which the old
            // iterator and `room` can't be used. Hence the second lookup before going on.
            roomIt = rooms.find(roomId);
            if (roomIt == rooms.end())
                return;
        }
        if (isSelf) {
            auto &current = *roomIt;
            // The account is out of the room, whether it asked to leave or was removed. The flag
            // and the occupants are reset before the leave completion runs, so that callback sees
            // the room as left.
            current.joined = false;
            current.present.clear();
            if (auto completion = std::exchange(current.leaveCompletion, nullptr))
                completion(std::nullopt);
            if (current.isChatroom)
                rooms.remove(roomId);
        }
        return;
    }
    if (!realName.isEmpty())
        room.realNameByNick.insert(nick, realName);
    // Occupants send presence again when their state changes. Only the first one for a nickname is
    // reported as joining.
    if (other && !room.present.contains(nick)) {
        room.present.insert(nick);
        const QString id = roomId;
        const QString who = realName.isEmpty() ? nick : realName;
        notify([&](ImChatManagerDelegate *d) { d->didOccupantJoinRoom(id, who); });
        roomIt = rooms.find(roomId);
        if (roomIt == rooms.end())
            return;
    }
    auto &current = *roomIt; // a listener above may have changed the rooms
    // The own presence completes the join; testing `joined` keeps a repeated one from fetching the
    // archive and sending the waiting messages again.
    if (isSelf && !current.joined) {
        current.joined = true;
        // The mark is missing for a room never read, or without a store, and fetchArchive then
        // asks for the last few lines only.
        fetchArchive(roomId, store ? store->archiveMark(roomId) : std::nullopt);
        // Moved to a local before the completion runs, since the completion may change `rooms` and
        // `current` can't be relied on after that. The messages go out last, when the joining
        // caller already knows it is in.
        const auto waiting = std::exchange(current.waiting, {});
        if (auto completion = std::exchange(current.joinCompletion, nullptr))
            completion(std::nullopt);
        for (const auto &message : waiting)
            transmit(message);
    }
}

// Gives a pointer straight into the room's entry, or null once the room is gone. Changes to
// `rooms` can make it stale, so callers look it up again in each callback instead of keeping it.
bool *ImKit::Private::catchingUpIn(const QString &key)
{
    if (key == ownArchiveKey())
        return &ownCatchingUp;
    auto room = rooms.find(key);
    return room == rooms.end() ? nullptr : &room->catchingUp;
}

void ImKit::Private::fetchArchive(const QString &key, const std::optional<QString> &after, const QDateTime &start,
                                  int page)
{
    bool *catchingUp = catchingUpIn(key);
    if (!catchingUp)
        return;
    // Pages count from 0, so one run sends at most kArchiveMaxPages requests.
    if (page >= kArchiveMaxPages) {
        // However many pages a server says it has: the mark stays where
        // this catching up got to, and the next sign-in goes on from there.
        *catchingUp = false;
        return;
    }
    *catchingUp = true;
    // The archive's lines arrive as separate messages ahead of the reply, so the query is
    // registered before it is sent. onArchived uses the entry to find the archive and to count the
    // lines of this page.
    const QString queryId = newId("archive");
    archiveQueries.insert(queryId, {key, 0});
    XmlNode set = iq(QStringLiteral("set"), archiveJidOf(key));
    auto &query = set.add(XmlNode(QStringLiteral("query"), {{QStringLiteral("xmlns"), kNsArchive},
                                                            {QStringLiteral("queryid"), queryId}}));
    // The start time travels as a search form. Only the first page carries it: later pages go on
    // from the last id, which already lies past that time.
    if (start.isValid()) {
        auto &form = query.add(XmlNode(QStringLiteral("x"), {{QStringLiteral("xmlns"), QStringLiteral("jabber:x:data")},
                                                            {QStringLiteral("type"), QStringLiteral("submit")}}));
        form.add(XmlNode(QStringLiteral("field"), {{QStringLiteral("var"), QStringLiteral("FORM_TYPE")},
                                                   {QStringLiteral("type"), QStringLiteral("hidden")}}))
            .add(XmlNode(QStringLiteral("value")))
            .text = kNsArchive;
        form.add(XmlNode(QStringLiteral("field"), {{QStringLiteral("var"), QStringLiteral("start")}}))
            .add(XmlNode(QStringLiteral("value")))
            .text = start.toUTC().toString(Qt::ISODate);
    }
    auto &paging = query.add(XmlNode(QStringLiteral("set"), {{QStringLiteral("xmlns"), kNsPaging}}));
    // An archive never read shows its last few lines; one the phone has
    // read goes on from its mark, or from the archive's beginning when it
    // held nothing for the phone then.
    paging.add(XmlNode(QStringLiteral("max"))).text = QString::number(after ? kArchivePage : kFirstLines);
    if (!after)
        paging.add(XmlNode(QStringLiteral("before")));
    else if (!after->isEmpty())
        paging.add(XmlNode(QStringLiteral("after"))).text = *after;
    QPointer<ImKit> self(q);
    sendIq(set, [this, self, key, queryId, after, page](const XmlNode &reply, const std::optional<Error> &transport) {
        // The reply can come after the kit is gone, so no member may be touched before this check.
        if (!self)
            return;
        // Once the reply is in, the page is closed, and a late line with this query id is dropped
        // by onArchived.
        archiveQueries.remove(queryId);
        bool *catchingUp = catchingUpIn(key);
        if (!catchingUp)
            return;
        const auto *fin = reply.child(QStringLiteral("fin"), kNsArchive);
        if (transport || !fin) {
            *catchingUp = false;
            // The retry passes an empty `after`, which fails the test below, so it can't repeat
            // itself. It begins again at page 0 and raises the catching-up flag that was just
            // lowered.
            const auto *error = reply.child(QStringLiteral("error"));
            // A mark the archive no longer holds (kept past its time): all it
            // still holds is newer than the mark.
            if (!transport && after && !after->isEmpty() && error && error->child(QStringLiteral("item-not-found")))
                fetchArchive(key, QString());
            return; // else the next sign-in or join starts from the same mark
        }
        const auto *paged = fin->child(QStringLiteral("set"), kNsPaging);
        const QString last = paged ? paged->childText(QStringLiteral("last")) : QString();
        // The mark moves a page at a time, after the lines of that page. A break between pages
        // therefore costs at most one page read again, not the whole run.
        if (!last.isEmpty())
            advanceMark(key, last);
        else if (store && !after && !store->archiveMark(key))
            advanceMark(key, QString()); // an archive that held nothing yet
        // A first look, without `after`, stops at one page. Otherwise paging goes on until the
        // server says "complete", sends no last id, or repeats the id it was asked to continue
        // from, which would loop. From mark a, a page ending in b and a complete one ending in c
        // make two requests and leave the mark at c.
        if (after && fin->attribute(QStringLiteral("complete")) != QLatin1String("true") && !last.isEmpty()
            && last != *after) {
            fetchArchive(key, last, {}, page + 1);
            return;
        }
        *catchingUp = false;
    });
}

void ImKit::Private::catchUpOwnArchive()
{
    // Raised before the server is even asked whether it keeps an archive, so the wait for that
    // answer counts as catching up too.
    ownCatchingUp = true;
    XmlNode get = iq(QStringLiteral("get"), ownArchiveKey());
    get.add(XmlNode(QStringLiteral("query"), {{QStringLiteral("xmlns"), kNsDiscoInfo}}));
    QPointer<ImKit> self(q);
    sendIq(get, [this, self](const XmlNode &reply, const std::optional<Error> &transport) {
        if (!self)
            return;
        // Any error leaves `query` null, which then reads the same as a server that doesn't offer
        // an archive.
        const auto *query = transport || iqError(reply) ? nullptr : reply.child(QStringLiteral("query"), kNsDiscoInfo);
        const bool offered = query && std::any_of(query->children.begin(), query->children.end(), [](const XmlNode &c) {
            return c.name == QLatin1String("feature") && c.attribute(QStringLiteral("var")) == kNsArchive;
        });
        if (!offered || !store || state == State::LoggedOut) {
            ownCatchingUp = false; // no archive: offline storage is all the server keeps
            return;
        }
        const QString key = ownArchiveKey();
        // Tests whether a mark exists, not whether it has text. The empty mark of an archive that
        // held nothing counts, and leads to reading from its beginning.
        if (const auto mark = store->archiveMark(key)) {
            fetchArchive(key, mark);
            return;
        }
        // Never caught up from this store: from a little before the newest
        // one-to-one line it holds, or its last few lines for a new phone.
        qint64 newest = -1;
        // Group conversations are left out because each room has an archive and a mark of its own;
        // counting them could move the start past one-to-one lines not yet fetched.
        for (const auto &[chatter, type] : store->conversations())
            if (type == conversationTypeOf(ImMessageType::Chat))
                if (const auto latest = store->latest(chatter))
                    newest = std::max(newest, latest->timestamp);
        // `newest` is still -1 when the store holds no one-to-one line. Otherwise an empty `after`
        // with a start time pages forward from kOwnArchiveSlackMs before the newest line, so lines
        // already stored can come back in the overlap.
        if (newest < 0)
            fetchArchive(key, std::nullopt);
        else
            fetchArchive(key, QString(), QDateTime::fromMSecsSinceEpoch(newest - kOwnArchiveSlackMs, Qt::UTC));
    });
}

// One line of an archive, answering a query this client made: taken as the
// line it was, with the archive's stamp and id in place of anything its
// sender wrote. A server sending more than a page asked for is not heard.
void ImKit::Private::onArchived(const XmlNode &stanza, const XmlNode &result)
{
    // The count belongs to one query and so to one page: line number kArchivePage is still taken
    // and the next is dropped. A line with an unknown query id, never asked for or already
    // finished, is dropped too.
    const auto query = archiveQueries.find(result.attribute(QStringLiteral("queryid")));
    if (query == archiveQueries.end() || ++query->lines > kArchivePage)
        return;
    const QString key = query->key;
    const QString archiveJid = archiveJidOf(key);
    // A query id alone isn't enough; the line must also come from the archive that was asked, or
    // anyone who learned the id could answer in its place.
    const QString from = stanza.attribute(QStringLiteral("from"));
    // The account's own archive answers from the account itself (no address).
    if (from.compare(archiveJid, Qt::CaseInsensitive) != 0 && !(key == ownArchiveKey() && from.isEmpty()))
        return;
    const auto *forwarded = result.child(QStringLiteral("forwarded"), kNsForward);
    const auto *line = forwarded ? forwarded->child(QStringLiteral("message")) : nullptr;
    const QString archiveId = result.attribute(QStringLiteral("id"));
    if (!line || archiveId.isEmpty())
        return;
    if (key == ownArchiveKey()) {
        onOwnArchived(*line, *forwarded, archiveId);
        return;
    }
    const QString roomJid = archiveJid;
    // A room's archive may only supply group lines of that same room, so it can't pass off a line
    // as coming from another room or from a private chat.
    if (line->attribute(QStringLiteral("type")) != QLatin1String("groupchat")
        || bareOf(line->attribute(QStringLiteral("from"))).compare(roomJid, Qt::CaseInsensitive) != 0)
        return;
    // The server adds the sender's account to each line it keeps, after
    // anything the sender wrote: the last such item is the server's.
    QString sender;
    for (const auto &c : line->children)
        if (c.name == QLatin1String("x") && c.xmlns() == kNsMucUser)
            if (const auto *item = c.child(QStringLiteral("item")))
                sender = bareOf(item->attribute(QStringLiteral("jid")));
    // This also drops a line without any account item, because an empty sender has no domain to
    // match.
    if (!sender.endsWith(QLatin1Char('@') + server.domain, Qt::CaseInsensitive))
        return;
    onMessage(restamped(*line, *forwarded, roomJid, archiveId), normalized(nodeOf(sender)));
}

// A line as the archive keeping it tells it: its stamp and id are the
// archive's (`by`), whatever the line carried.
XmlNode ImKit::Private::restamped(const XmlNode &line, const XmlNode &forwarded, const QString &by,
                                  const QString &archiveId) const
{
    XmlNode message = line;
    // The old elements go before the new ones are added, and go whatever their origin. What
    // remains afterwards can only be the archive's own.
    message.children.removeIf([](const XmlNode &c) {
        return (c.name == QLatin1String("delay") && c.xmlns() == kNsDelay)
            || (c.name == QLatin1String("stanza-id") && c.xmlns() == kNsStanzaId);
    });
    // One-to-one lines carry the stamp of the server, as offline storage gives them.
    const QString stamper = by == ownArchiveKey() ? server.domain : by;
    // If the archive gives no delay, the line ends up with none; the sender's stamp isn't put
    // back.
    if (const auto *delay = forwarded.child(QStringLiteral("delay"), kNsDelay))
        message.add(XmlNode(QStringLiteral("delay"), {{QStringLiteral("xmlns"), kNsDelay},
                                                      {QStringLiteral("from"), stamper},
                                                      {QStringLiteral("stamp"), delay->attribute(QStringLiteral("stamp"))}}));
    message.add(XmlNode(QStringLiteral("stanza-id"),
                        {{QStringLiteral("xmlns"), kNsStanzaId}, {QStringLiteral("by"), by}, {QStringLiteral("id"), archiveId}}));
    return message;
}

// A one-to-one line the account's archive kept: one a user of this server
// said to the teacher. Her own lines are in the store from their sending.
void ImKit::Private::onOwnArchived(const XmlNode &line, const XmlNode &forwarded, const QString &archiveId)
{
    // What remains is "chat", "normal" or no type at all. Room lines come through the rooms' own
    // archives instead.
    const QString type = line.attribute(QStringLiteral("type"));
    if (type == QLatin1String("groupchat") || type == QLatin1String("error") || type == QLatin1String("headline"))
        return;
    const QString own = ownArchiveKey();
    const QString sender = bareOf(line.attribute(QStringLiteral("from")));
    // Both sides are compared without the resource, so it doesn't matter which device the line was
    // sent to or from.
    if (bareOf(line.attribute(QStringLiteral("to"))).compare(own, Qt::CaseInsensitive) != 0
        || sender.compare(own, Qt::CaseInsensitive) == 0)
        return;
    onMessage(restamped(line, forwarded, own, archiveId));
}

// The id the room's archive gave a line; the server removes any a sender wrote in its name.
QString ImKit::Private::archiveIdOf(const XmlNode &stanza, const QString &roomJid)
{
    // A line can carry ids from several archives. Only one whose "by" is this room counts, and the
    // result is empty when there is none.
    for (const auto &c : stanza.children)
        if (c.name == QLatin1String("stanza-id") && c.xmlns() == kNsStanzaId
            && c.attribute(QStringLiteral("by")).compare(roomJid, Qt::CaseInsensitive) == 0)
            return c.attribute(QStringLiteral("id"));
    return {};
}

// Asks for one affiliation at a time and calls itself with the rest, passing the names found so
// far. The names come out in the order of the affiliations asked for: owners, then admins, then
// members for the callers here.
void ImKit::Private::fetchAffiliations(const QString &groupId, QStringList affiliations, QStringList collected, QString owner,
                       std::function<void(const QStringList &, const QString &, const std::optional<Error> &)> done)
{
    if (affiliations.isEmpty()) {
        done(collected, owner, std::nullopt);
        return;
    }
    const QString affiliation = affiliations.takeFirst();
    XmlNode get = iq(QStringLiteral("get"), roomJidOf(groupId));
    get.add(XmlNode(QStringLiteral("query"), {{QStringLiteral("xmlns"), kNsMucAdmin}}))
        .add(XmlNode(QStringLiteral("item"), {{QStringLiteral("affiliation"), affiliation}}));
    QPointer<ImKit> self(q);
    sendIq(get, [this, self, groupId, affiliations, collected, owner, affiliation,
                 done](const XmlNode &reply, const std::optional<Error> &transport) mutable {
        if (!self)
            return;
        const auto error = transport ? transport : iqError(reply);
        // One failed query fails the whole listing, and the names already collected are dropped
        // rather than passed on as if complete.
        if (error) {
            done({}, {}, error);
            return;
        }
        if (const auto *query = reply.child(QStringLiteral("query"), kNsMucAdmin)) {
            for (const auto &item : query->children) {
                const QString name = normalized(nodeOf(item.attribute(QStringLiteral("jid"))));
                // An account already collected under an earlier affiliation is not added a second
                // time, and an entry without a usable address is skipped.
                if (name.isEmpty() || collected.contains(name))
                    continue;
                collected.append(name);
                // With several owners, the first one the server lists is given as the owner, while
                // all of them stay among the names.
                if (affiliation == QLatin1String("owner") && owner.isEmpty())
                    owner = name;
            }
        }
        fetchAffiliations(groupId, affiliations, collected, owner, done);
    });
}

// Blocking is kept with the account's settings on the server; the group's
// owner may not block it.
void ImKit::Private::setGroupBlocked(const QString &id, bool blocked, GroupCompletion completion)
{
    // The group list is fetched anew first, so membership and ownership are the server's current
    // word and not a remembered one. If the kit is gone when it arrives, the completion isn't
    // called.
    QPointer<ImKit> self(q);
    fetchGroups([this, self, id, blocked, completion](const QList<ImGroup> &groups, const std::optional<Error> &error) {
        if (!self)
            return;
        if (error) {
            completion({}, error);
            return;
        }
        const auto it = std::find_if(groups.begin(), groups.end(), [&](const ImGroup &g) { return g.groupId == id; });
        if (it == groups.end()) {
            completion({}, kitError(ImErrorCode::kNotFound, QStringLiteral("no such group")));
            return;
        }
        ImGroup group = *it;
        if (group.isOwner) {
            completion(group, kitError(ImErrorCode::kGroupOwnerCannotBlock, QStringLiteral("the owner cannot block")));
            return;
        }
        // The earlier state is kept so that a failed save can be undone. Blocking an open group
        // inserts its id; if the save fails the id is removed again, and the completion gets the
        // group as not blocked, with the error.
        const bool before = blockedGroups.contains(id);
        const auto apply = [this, id](bool value) {
            if (value)
                blockedGroups.insert(id);
            else
                blockedGroups.remove(id);
        };
        apply(blocked);
        saveSettings([this, self, apply, before, blocked, group, completion](const std::optional<Error> &saveError) mutable {
            // Undoing the change touches the kit, so it needs the kit alive. The completion uses
            // captured copies only and runs in either case.
            if (saveError && self)
                apply(before);
            group.isBlocked = saveError ? before : blocked;
            completion(group, saveError);
        });
    });
}

void ImKit::asyncFetchMyGroupsList(std::function<void(const QList<ImGroup> &, const std::optional<Error> &)> completion)
{
    d->fetchGroups(std::move(completion));
}

void ImKit::asyncFetchOccupantList(const QString &groupId,
                                   std::function<void(const QStringList &, const std::optional<Error> &)> completion)
{
    const QString id = normalized(groupId);
    if (!isSafeName(id)) {
        dispatchMain([completion] { completion({}, kitError(ImErrorCode::kNotFound, QStringLiteral("no such group"))); });
        return;
    }
    // The three lists are merged into one without saying who holds which affiliation; the owner's
    // name found on the way is dropped.
    d->fetchAffiliations(id, {QStringLiteral("owner"), QStringLiteral("admin"), QStringLiteral("member")}, {}, {},
                         [completion](const QStringList &names, const QString &, const std::optional<Error> &error) {
                             completion(names, error);
                         });
}

void ImKit::asyncFetchGroupInfo(const QString &groupId, GroupCompletion completion)
{
    const QString id = normalized(groupId);
    if (!isSafeName(id)) {
        dispatchMain([completion] { completion({}, kitError(ImErrorCode::kNotFound, QStringLiteral("no such group"))); });
        return;
    }
    // Two steps: the room's own description gives the name, then its affiliation lists give
    // members and owner. Failing in the first ends the call with the error.
    XmlNode get = Private::iq(QStringLiteral("get"), d->roomJidOf(id));
    get.add(XmlNode(QStringLiteral("query"), {{QStringLiteral("xmlns"), kNsDiscoInfo}}));
    QPointer<ImKit> self(this);
    d->sendIq(get, [self, id, completion](const XmlNode &reply, const std::optional<Error> &transport) {
        if (!self)
            return;
        const auto error = transport ? transport : Private::iqError(reply);
        if (error) {
            completion({}, error);
            return;
        }
        ImGroup group;
        group.groupId = id;
        if (const auto *query = reply.child(QStringLiteral("query"), kNsDiscoInfo)) {
            if (const auto *identity = query->child(QStringLiteral("identity")))
                group.groupSubject = identity->attribute(QStringLiteral("name"));
        }
        // Comes from the affiliation remembered by fetchGroups or a room presence. QHash-style
        // value() gives a default entry for an unknown room without adding one, so the answer is
        // then false.
        group.isOwner = self->d->rooms.value(id).affiliation == QLatin1String("owner");
        self->d->fetchAffiliations(id, {QStringLiteral("owner"), QStringLiteral("admin"), QStringLiteral("member")}, {},
                                   {},
                                   [self, id, group, completion](const QStringList &names, const QString &owner,
                                                                 const std::optional<Error> &) mutable {
                                       if (!self)
                                           return;
                                       // A failed member listing isn't passed on as an error: it
                                       // delivers empty names and owner, and the group still goes
                                       // out with its subject.
                                       group.occupants = names;
                                       group.owner = owner;
                                       // Read as it is answered: a block made while the members
                                       // were asked for is part of the answer.
                                       group.isBlocked = self->d->blockedGroups.contains(id);
                                       completion(group, std::nullopt);
                                   });
    });
}

void ImKit::asyncBlockGroup(const QString &groupId, GroupCompletion completion)
{
    // No name check is needed first: setGroupBlocked looks the id up in the fetched list, and one
    // that isn't there ends in kNotFound.
    d->setGroupBlocked(normalized(groupId), true, std::move(completion));
}

void ImKit::asyncUnblockGroup(const QString &groupId, GroupCompletion completion)
{
    d->setGroupBlocked(normalized(groupId), false, std::move(completion));
}

void ImKit::ignoreGroupPushNotification(const QString &groupId, bool ignore)
{
    const QString id = normalized(groupId);
    // An unusable id is dropped without a word, as this call has no completion to report it
    // through.
    if (!isSafeName(id))
        return;
    if (ignore)
        d->ignoredGroups.insert(id);
    else
        d->ignoredGroups.remove(id);
    // The change holds in memory at once, but is sent to the server only while connected. With no
    // completion given, the outcome of the save goes unreported.
    if (d->connected)
        d->saveSettings(nullptr);
}

QStringList ImKit::ignoredGroupIds() const
{
    auto list = d->ignoredGroups.values();
    // A set has no fixed order, so sorting makes the same ids give the same list each time.
    list.sort();
    return list;
}

ImKit::PushOptions ImKit::pushOptions() const
{
    return d->pushOptions;
}

void ImKit::updatePushOptions(const PushOptions &options)
{
    // Replaces all options at once, so a caller changing one should start from pushOptions().
    d->pushOptions = options;
    if (d->connected)
        d->saveSettings(nullptr);
}

} // namespace platform
