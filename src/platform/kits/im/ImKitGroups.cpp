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
        if (!error) {
            if (const auto *query = reply.child(QStringLiteral("query"), kNsGroups)) {
                for (const auto &item : query->children) {
                    const QString id = normalized(item.attribute(QStringLiteral("id")));
                    if (!isSafeName(id))
                        continue;
                    ImGroup group;
                    group.groupId = id;
                    group.groupSubject = item.attribute(QStringLiteral("name"));
                    group.isOwner = item.attribute(QStringLiteral("affiliation")) == QLatin1String("owner");
                    group.isBlocked = blockedGroups.contains(id);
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
        if (it->isChatroom && !it->joinCompletion)
            sendJoin(it.key());
    }
    fetchGroups([this, done](const QList<ImGroup> &groups, const std::optional<Error> &) {
        auto waiting = std::make_shared<int>(1);
        const auto oneDone = [waiting, done](const std::optional<Error> &) {
            if (--*waiting == 0)
                done();
        };
        for (const auto &group : groups) {
            auto &room = rooms[group.groupId];
            if (room.joined || room.joinCompletion)
                continue;
            ++*waiting;
            room.joinCompletion = oneDone;
            sendJoin(group.groupId);
        }
        oneDone(std::nullopt);
    });
}

void ImKit::Private::sendJoin(const QString &id)
{
    XmlNode presence(QStringLiteral("presence"), {{QStringLiteral("to"), roomJidOf(id) + QLatin1Char('/') + username}});
    auto &x = presence.add(XmlNode(QStringLiteral("x"), {{QStringLiteral("xmlns"), kNsMuc}}));
    // What was said while this client was away, from the newest message it holds.
    qint64 since = 0;
    if (store) {
        if (const auto latest = store->latest(id))
            since = latest->timestamp;
    }
    XmlNode history(QStringLiteral("history"));
    if (since > 0)
        history.attributes.insert(QStringLiteral("since"),
                                  QDateTime::fromMSecsSinceEpoch(since, Qt::UTC).toString(Qt::ISODate));
    else
        history.attributes.insert(QStringLiteral("maxstanzas"), QStringLiteral("20"));
    x.add(history);
    connection->send(presence);
}

void ImKit::Private::onRoomPresence(const XmlNode &stanza, const QString &roomId, const QString &nick)
{
    auto roomIt = rooms.find(roomId);
    if (roomIt == rooms.end())
        return;
    auto &room = *roomIt;
    const QString type = stanza.attribute(QStringLiteral("type"));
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
        for (const auto &c : x->children) {
            if (c.name == QLatin1String("status") && c.attribute(QStringLiteral("code")) == QLatin1String("110"))
                isSelf = true;
            if (c.name == QLatin1String("item")) {
                const QString real = bareOf(c.attribute(QStringLiteral("jid")));
                if (real.endsWith(QLatin1Char('@') + server.domain))
                    realName = normalized(nodeOf(real));
                if (isSelf || nick == username)
                    room.affiliation = c.attribute(QStringLiteral("affiliation"));
            }
        }
    }
    const bool other = !isSelf && nick != username;
    if (type == QLatin1String("unavailable")) {
        const QString who = room.realNameByNick.value(nick, nick);
        room.realNameByNick.remove(nick);
        if (other && room.present.remove(nick)) {
            const QString id = roomId;
            notify([&](ImChatManagerDelegate *d) { d->didOccupantLeaveRoom(id, who); });
            roomIt = rooms.find(roomId);
            if (roomIt == rooms.end())
                return;
        }
        if (isSelf) {
            auto &current = *roomIt;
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
    if (isSelf && !current.joined) {
        current.joined = true;
        const auto waiting = std::exchange(current.waiting, {});
        if (auto completion = std::exchange(current.joinCompletion, nullptr))
            completion(std::nullopt);
        for (const auto &message : waiting)
            transmit(message);
    }
}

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
        if (error) {
            done({}, {}, error);
            return;
        }
        if (const auto *query = reply.child(QStringLiteral("query"), kNsMucAdmin)) {
            for (const auto &item : query->children) {
                const QString name = normalized(nodeOf(item.attribute(QStringLiteral("jid"))));
                if (name.isEmpty() || collected.contains(name))
                    continue;
                collected.append(name);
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
        const bool before = blockedGroups.contains(id);
        const auto apply = [this, id](bool value) {
            if (value)
                blockedGroups.insert(id);
            else
                blockedGroups.remove(id);
        };
        apply(blocked);
        saveSettings([this, self, apply, before, blocked, group, completion](const std::optional<Error> &saveError) mutable {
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
        group.isOwner = self->d->rooms.value(id).affiliation == QLatin1String("owner");
        self->d->fetchAffiliations(id, {QStringLiteral("owner"), QStringLiteral("admin"), QStringLiteral("member")}, {},
                                   {},
                                   [self, id, group, completion](const QStringList &names, const QString &owner,
                                                                 const std::optional<Error> &) mutable {
                                       if (!self)
                                           return;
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
    d->setGroupBlocked(normalized(groupId), true, std::move(completion));
}

void ImKit::asyncUnblockGroup(const QString &groupId, GroupCompletion completion)
{
    d->setGroupBlocked(normalized(groupId), false, std::move(completion));
}

void ImKit::ignoreGroupPushNotification(const QString &groupId, bool ignore)
{
    const QString id = normalized(groupId);
    if (!isSafeName(id))
        return;
    if (ignore)
        d->ignoredGroups.insert(id);
    else
        d->ignoredGroups.remove(id);
    if (d->connected)
        d->saveSettings(nullptr);
}

QStringList ImKit::ignoredGroupIds() const
{
    auto list = d->ignoredGroups.values();
    list.sort();
    return list;
}

ImKit::PushOptions ImKit::pushOptions() const
{
    return d->pushOptions;
}

void ImKit::updatePushOptions(const PushOptions &options)
{
    d->pushOptions = options;
    if (d->connected)
        d->saveSettings(nullptr);
}

} // namespace platform
