// One-to-one messages and conversations: sending, learning they were taken,
// and taking in what arrives (from rooms too).
#include "platform/kits/im/ImKitPrivate.h"

#include "platform/foundation/Dispatch.h"
#include "platform/kits/im/ImStore.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>
#include <QUuid>

#include <algorithm>

namespace platform {

namespace {

// A screen's frame: listeners hear of arriving messages no more often.
constexpr qint64 kFrameMs = 16;
// A line the store could not keep is offered again after this, then twice
// as long each time up to the longest.
constexpr int kUnstoredFirstRetryMs = 50;
constexpr int kUnstoredLongestRetryMs = 2000;

} // namespace

void ImKit::Private::askServerTime()
{
    XmlNode get = iq(QStringLiteral("get"), server.domain);
    get.add(XmlNode(QStringLiteral("time"), {{QStringLiteral("xmlns"), kNsTime}}));
    const qint64 asked = QDateTime::currentMSecsSinceEpoch();
    QPointer<ImKit> self(q);
    sendIq(get, [this, self, asked](const XmlNode &reply, const std::optional<Error> &transport) {
        if (!self || transport || iqError(reply))
            return; // a server that does not tell its time: its stamps still tell some of it
        const auto *time = reply.child(QStringLiteral("time"), kNsTime);
        const auto utc = time ? QDateTime::fromString(time->childText(QStringLiteral("utc")), Qt::ISODateWithMs)
                              : QDateTime();
        if (!utc.isValid())
            return;
        // Its clock read that, in whole seconds, between the asking and the answer.
        const qint64 answered = QDateTime::currentMSecsSinceEpoch();
        const qint64 serverMs = utc.toMSecsSinceEpoch();
        serverAheadAtLeast = std::max(serverAheadAtLeast, serverMs - answered);
        serverAheadAtMost = std::min(serverAheadAtMost, serverMs + 1000 - asked);
    });
}

void ImKit::Private::learnServerStamp(qint64 stampMs, qint64 phoneMs)
{
    // Nothing the server stamped happened after it answered.
    serverAheadAtLeast = std::max(serverAheadAtLeast, stampMs - phoneMs);
}

qint64 ImKit::Private::serverNow() const
{
    constexpr qint64 kUnknownLow = std::numeric_limits<qint64>::min();
    const qint64 low = serverAheadAtLeast;
    const qint64 high = serverAheadAtMost;
    // The phone's clock stands unless the server shows it wrong by more than
    // what a whole second's stamp can tell; then the least the server is
    // known to be ahead: a line is placed early rather than late, and never
    // before the lines taken before it (placeNow).
    qint64 ahead = 0;
    if (low > 0 || high < 0)
        ahead = low != kUnknownLow ? low : high;
    return QDateTime::currentMSecsSinceEpoch() + ahead;
}

qint64 ImKit::Private::stampedTime(const QString &chatter, qint64 stampMs)
{
    // The end of its second, or now while that second lasts: lines of one
    // stamp keep the order the server tells them in, after the lines taken
    // before them in their second. One taken live that the archive brings
    // again moves to its place there.
    return std::min(stampMs + 999, std::max(stampMs, placeNow(chatter)));
}

qint64 ImKit::Private::placeNow(const QString &chatter)
{
    auto newest = newestTime.find(chatter);
    if (newest == newestTime.end()) {
        // What an earlier session took came before anything now.
        const auto latest = store ? store->latest(chatter) : nullptr;
        newest = newestTime.insert(chatter, latest ? latest->timestamp : 0);
    }
    return std::max(serverNow(), *newest);
}

void ImKit::Private::tookLineAt(const QString &chatter, qint64 ms)
{
    auto &newest = newestTime[chatter];
    newest = std::max(newest, ms);
}

void ImKit::Private::failInFlight()
{
    const auto messages = std::exchange(inFlight, {});
    for (const auto &message : messages)
        finishSend(message, kitError(ImErrorCode::kServerNotReachable, QStringLiteral("connection lost")));
}

void ImKit::Private::finishSend(const ImMessagePtr &message, const std::optional<Error> &error)
{
    message->deliveryState = error ? ImDeliveryState::Failed : ImDeliveryState::Delivered;
    if (store && message->firstBody() && message->firstBody()->type != ImBodyType::Command) {
        // Only an upload changes a message between its sending and its end.
        if (std::any_of(message->bodies.begin(), message->bodies.end(),
                        [](const ImMessageBody &body) { return body.hasAttachment(); }))
            store->save(*message, conversationTypeOf(message->messageType));
        else
            store->saveDeliveryState(*message);
    }
    notify([&](ImChatManagerDelegate *d) { d->didSendMessage(message, error); });
}

XmlNode ImKit::Private::messageStanza(const ImMessage &message) const
{
    const bool toRoom = message.messageType != ImMessageType::Chat;
    XmlNode stanza(QStringLiteral("message"),
                   {{QStringLiteral("type"), toRoom ? QStringLiteral("groupchat") : QStringLiteral("chat")},
                    {QStringLiteral("to"), toRoom ? roomJidOf(message.to) : jidOf(message.to)},
                    {QStringLiteral("id"), message.messageId}});
    // The payload is written as JSON text straight away: built as a
    // QJsonObject and converted, it cost a text message more than the rest
    // of its way to the socket.
    QByteArray payload = "{\"bodies\":[";
    for (qsizetype i = 0; i < message.bodies.size(); ++i) {
        const auto &body = message.bodies.at(i);
        if (i > 0)
            payload += ',';
        // A text travels once, in the <body> every client reads: twice, the
        // longest text the input takes would pass the server's stanza limit.
        if (i == 0 && body.type == ImBodyType::Text)
            payload += "{\"type\":" + QByteArray::number(int(body.type)) + '}';
        else
            payload += QJsonDocument(body.toWire()).toJson(QJsonDocument::Compact);
    }
    payload += "],\"mt\":" + QByteArray::number(int(message.messageType))
        + ",\"ts\":" + QByteArray::number(message.timestamp);
    if (message.isEncrypted)
        payload += ",\"enc\":true";
    if (!message.ext.isEmpty()) {
        payload += ",\"ext\":"
            + QJsonDocument(QJsonObject::fromVariantMap(message.ext)).toJson(QJsonDocument::Compact);
    }
    payload += '}';
    const QString summary = message.firstBody() ? summaryOf(*message.firstBody()) : QString();
    if (!summary.isEmpty()) {
        XmlNode body(QStringLiteral("body"));
        body.text = summary;
        stanza.add(body);
    }
    XmlNode orbit(QStringLiteral("orbit"), {{QStringLiteral("xmlns"), kNsPayload}});
    orbit.text = QString::fromUtf8(payload);
    stanza.add(orbit);
    return stanza;
}

void ImKit::Private::finishSendLater(const ImMessagePtr &message, const Error &error)
{
    QPointer<ImKit> self(q);
    dispatchMain([self, message, error] {
        if (self)
            self->d->finishSend(message, error);
    });
}

// Called while the message is being sent: its end is told later, never
// before the sender has it back.
void ImKit::Private::transmit(const ImMessagePtr &message)
{
    if (!connected) {
        finishSendLater(message, kitError(ImErrorCode::kServerNotReachable, QStringLiteral("not connected")));
        return;
    }
    if (message->messageType != ImMessageType::Chat) {
        auto room = rooms.find(message->to);
        if (room != rooms.end() && !room->joined && room->joinCompletion) {
            // Said right after signing in: it goes out once the room has let us in.
            room->waiting.append(message);
            return;
        }
    }
    const XmlNode stanza = messageStanza(*message);
    if (!XmppConnection::fitsWithin(stanza, kMaxStanzaBytes)) {
        // The server would end the whole stream over it: it fails alone.
        finishSendLater(message, kitError(ImErrorCode::kMessageTooLarge, QStringLiteral("message too large")));
        return;
    }
    inFlight.insert(message->messageId, message);
    // Sent once the server confirms it has taken it; failed if the stream ends first.
    connection->send(stanza, true);
}

void ImKit::Private::onConfirmed(const QStringList &ids)
{
    for (const auto &id : ids) {
        if (auto message = inFlight.take(id))
            finishSend(message, std::nullopt);
    }
}

// The stamp the server itself put on a message it kept (offline storage,
// a room's history): the last one naming `stamper`. Anything a sender
// wrote into its own message says nothing about when it was said.
const XmlNode *ImKit::Private::delayFromServer(const XmlNode &stanza, const QString &stamper)
{
    const XmlNode *found = nullptr;
    for (const auto &c : stanza.children)
        if (c.name == QLatin1String("delay") && c.xmlns() == kNsDelay
            && c.attribute(QStringLiteral("from")).compare(stamper, Qt::CaseInsensitive) == 0)
            found = &c;
    return found;
}

void ImKit::Private::onMessage(const XmlNode &stanza, const QString &vouchedSender)
{
    const QString type = stanza.attribute(QStringLiteral("type"));
    const QString id = stanza.attribute(QStringLiteral("id"));
    if (type == QLatin1String("error")) {
        if (auto message = inFlight.take(id))
            finishSend(message, kitError(ImErrorCode::kNotFound, QStringLiteral("not delivered")));
        return;
    }
    if (const auto *archived = stanza.child(QStringLiteral("result"), kNsArchive)) {
        onArchived(stanza, *archived);
        return;
    }
    takeMessage(stanza, vouchedSender);
    if (type != QLatin1String("groupchat")) {
        // The account's archive kept it: past it only once it is stored.
        const QString archiveId = archiveIdOf(stanza, ownArchiveKey());
        if (!archiveId.isEmpty() && !ownCatchingUp)
            advanceMark(ownArchiveKey(), archiveId);
        return;
    }
    // Where the next catching up starts: past this line only once it is
    // stored (or was nothing to store).
    const QString bare = bareOf(stanza.attribute(QStringLiteral("from")));
    if (!bare.endsWith(QLatin1Char('@') + conferenceDomain()))
        return;
    const QString roomId = normalized(nodeOf(bare));
    const QString archiveId = archiveIdOf(stanza, bare);
    const auto room = rooms.constFind(roomId);
    if (!archiveId.isEmpty() && room != rooms.constEnd() && !room->catchingUp)
        advanceMark(roomId, archiveId);
}

void ImKit::Private::takeMessage(const XmlNode &stanza, const QString &vouchedSender)
{
    const QString type = stanza.attribute(QStringLiteral("type"));
    const QString from = stanza.attribute(QStringLiteral("from"));
    const QString id = stanza.attribute(QStringLiteral("id"));
    const bool fromRoom = type == QLatin1String("groupchat");
    auto message = std::make_shared<ImMessage>();
    message->messageId = id.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : id;
    // The room's own id for the line, where it gives one: the same line live
    // and from the archive is one line, whatever id its sender gave it.
    QString roomKey;
    if (fromRoom) {
        const QString bare = bareOf(from);
        if (!bare.endsWith(QLatin1Char('@') + conferenceDomain()))
            return;
        const QString roomId = normalized(nodeOf(bare));
        roomKey = archiveIdOf(stanza, bare);
        // A line without an id of its own is known by the archive's.
        if (id.isEmpty() && !roomKey.isEmpty())
            message->messageId = roomKey;
        const QString nick = resourceOf(from);
        if (nick.isEmpty() || !rooms.contains(roomId) || blockedGroups.contains(roomId))
            return; // the room itself speaking, a room we are not in, or a group we blocked
        const auto &room = rooms[roomId];
        // The sender is who the server says is behind the nick: the account
        // it named for the occupant, or for a line it kept; never a name from
        // the message. A line from nobody the server named is dropped.
        const QString sender = vouchedSender.isEmpty() ? room.realNameByNick.value(nick) : vouchedSender;
        if (sender.isEmpty())
            return;
        if (sender == username && sentCommandIds.remove(message->messageId))
            return; // our own command coming back from the room
        if (sender == username && store && !id.isEmpty() && store->messageWithKey(roomId, username, id)) {
            // Our own message coming back from the room: taken then, by the
            // archive's stamp where it has one, and told in its place.
            const XmlNode *stamp = delayFromServer(stanza, bare);
            const auto at = stamp ? QDateTime::fromString(stamp->attribute(QStringLiteral("stamp")), Qt::ISODateWithMs)
                                  : QDateTime();
            const qint64 taken = at.isValid() ? stampedTime(roomId, at.toMSecsSinceEpoch()) : placeNow(roomId);
            store->restamp(roomId, username, id, {}, taken);
            tookLineAt(roomId, taken);
            return;
        }
        message->conversationChatter = roomId;
        message->from = sender;
        message->groupSenderName = sender;
        message->to = roomId;
        message->messageType = room.isChatroom ? ImMessageType::ChatRoom : ImMessageType::GroupChat;
    } else {
        const QString bare = bareOf(from);
        const QString sender = normalized(nodeOf(bare));
        if (sender.isEmpty() || !bare.endsWith(QLatin1Char('@') + server.domain))
            return;
        message->conversationChatter = sender;
        message->from = sender;
        message->to = username;
        message->messageType = ImMessageType::Chat;
    }
    // What makes a line the same line again. In a room, the room's own id for
    // it: a standard client whose ids restart (a counter) says two lines
    // with one id, and the room tells them apart. One-to-one, the sender's
    // id: nothing else the server hands over names the line the same way
    // live, from offline storage and again after a stream it never took as
    // handled, so a repeated id from one sender is taken for the line again.
    const QString sentId = fromRoom && !roomKey.isEmpty() ? roomKey : message->messageId;
    const auto *orbit = stanza.child(QStringLiteral("orbit"), kNsPayload);
    if (orbit) {
        const auto payload = QJsonDocument::fromJson(orbit->text.toUtf8()).object();
        for (const auto &b : payload.value(QStringLiteral("bodies")).toArray()) {
            auto body = ImMessageBody::fromJson(b.toObject());
            if (message->bodies.isEmpty() && body.type == ImBodyType::Text
                && !b.toObject().contains(QStringLiteral("text")))
                body.text = stanza.childText(QStringLiteral("body"));
            body.localPath.clear();
            body.thumbnailLocalPath.clear();
            body.attachmentDownloadState = ImDownloadState::Pending;
            body.thumbnailDownloadState = ImDownloadState::Pending;
            message->bodies.append(body);
        }
        message->ext = payload.value(QStringLiteral("ext")).toObject().toVariantMap();
        message->isEncrypted = payload.value(QStringLiteral("enc")).toBool();
    } else if (const auto *body = stanza.child(QStringLiteral("body"))) {
        message->bodies.append(ImMessageBody::textBody(body->text));
    }
    if (message->bodies.isEmpty())
        return; // chat states, subjects and the like
    // Ordered by the server's time: its stamp on a line it kept (whole
    // seconds, the order it tells them in breaking ties), else now by its
    // clock as the phone knows it. Nothing the sender wrote counts.
    message->timestamp = placeNow(message->conversationChatter);
    const XmlNode *serverDelay = delayFromServer(stanza, fromRoom ? bareOf(from) : server.domain);
    bool stamped = false;
    if (serverDelay) {
        const auto stamp = QDateTime::fromString(serverDelay->attribute(QStringLiteral("stamp")), Qt::ISODateWithMs);
        if (stamp.isValid()) {
            stamped = true;
            learnServerStamp(stamp.toMSecsSinceEpoch(), QDateTime::currentMSecsSinceEpoch());
            message->timestamp = stampedTime(message->conversationChatter, stamp.toMSecsSinceEpoch());
        }
    }
    message->deliveryState = ImDeliveryState::Delivered;
    if (message->firstBody()->type == ImBodyType::Command) {
        notify([&](ImChatManagerDelegate *d) { d->didReceiveCmdMessage(message); });
        return;
    }
    if (!store)
        return;
    keep({message, sentId, roomKey, stamped});
}

void ImKit::Private::keep(const Unstored &line)
{
    // Behind a line that waits, a line of the same conversation waits too:
    // the screens hear of them in the order they came.
    const auto waiting = std::any_of(unstored.cbegin(), unstored.cend(), [&](const Unstored &u) {
        return u.message->conversationChatter == line.message->conversationChatter;
    });
    if (waiting || !tryToStore(line)) {
        unstored.append(line);
        keepUnstoredLater();
    }
}

// False when the store could not keep the line now.
bool ImKit::Private::tryToStore(const Unstored &line)
{
    const auto &message = line.message;
    const bool newConversation = !store->hasConversation(message->conversationChatter);
    switch (store->saveNew(message, conversationTypeOf(message->messageType), line.sentId, line.roomKey)) {
    case ImSaved::Failed:
        return false;
    case ImSaved::Duplicate:
        // Already held: a room replaying what we have, or its archive a line
        // taken live, whose place its stamp now gives.
        if (line.stampedByServer) {
            store->restamp(message->conversationChatter, message->from, line.sentId, line.roomKey, message->timestamp);
            tookLineAt(message->conversationChatter, message->timestamp);
        }
        return true;
    case ImSaved::Stored:
        break;
    }
    tookLineAt(message->conversationChatter, message->timestamp);
    if (collectingOffline && line.stampedByServer)
        offlineMessages.append(message);
    // Shown once it is in the file: a line shown and then lost with a
    // failing disk or a killed app would be a line the teacher saw vanish.
    QPointer<ImKit> self(q);
    const std::weak_ptr<ImStore> heldBy = store;
    store->whenCommitted([self, heldBy, message, newConversation] {
        if (!self || heldBy.lock() != self->d->store)
            return;
        auto &d = *self->d;
        if (newConversation)
            d.notify([](ImChatManagerDelegate *delegate) { delegate->didUpdateConversationList(); });
        const auto &body = message->bodies.first();
        if (body.type == ImBodyType::Image)
            d.download(message, true, nullptr);
        else if (body.type == ImBodyType::Voice)
            d.download(message, false, nullptr);
        d.notify([&](ImChatManagerDelegate *delegate) { delegate->didReceiveMessage(message); });
        d.unreadCountChanged(message->conversationChatter, true);
    });
    return true;
}

void ImKit::Private::whenKept(std::function<void()> then)
{
    if (!store) {
        then();
        return;
    }
    if (!unstored.isEmpty()) {
        afterUnstored.append(std::move(then));
        return;
    }
    store->whenCommitted(std::move(then));
}

void ImKit::Private::keepUnstoredLater()
{
    if (std::exchange(unstoredRetryQueued, true))
        return;
    unstoredRetryMs = qBound(kUnstoredFirstRetryMs, 2 * unstoredRetryMs, kUnstoredLongestRetryMs);
    QPointer<ImKit> self(q);
    QTimer::singleShot(unstoredRetryMs, q, [self] {
        if (!self)
            return;
        auto &d = *self->d;
        d.unstoredRetryQueued = false;
        if (!d.store)
            return; // signed out: a room's mark never passed them, its archive has them
        while (!d.unstored.isEmpty()) {
            if (!d.tryToStore(d.unstored.constFirst())) {
                d.keepUnstoredLater();
                return;
            }
            d.unstored.removeFirst();
        }
        d.unstoredRetryMs = 0;
        for (auto it = d.heldMarks.cbegin(); it != d.heldMarks.cend(); ++it)
            d.store->setArchiveMark(it.key(), it.value());
        d.heldMarks.clear();
        for (auto &then : std::exchange(d.afterUnstored, {}))
            d.store->whenCommitted(std::move(then));
    });
}

void ImKit::Private::advanceMark(const QString &roomId, const QString &archiveId)
{
    if (!store)
        return;
    // The account's archive holds every one-to-one line: any that waits holds its mark.
    const bool own = roomId == ownArchiveKey();
    const bool waiting = std::any_of(unstored.cbegin(), unstored.cend(), [&](const Unstored &u) {
        return own ? u.message->messageType == ImMessageType::Chat : u.message->conversationChatter == roomId;
    });
    if (waiting) {
        heldMarks.insert(roomId, archiveId);
        return;
    }
    heldMarks.remove(roomId);
    store->setArchiveMark(roomId, archiveId);
}

void ImKit::Private::unreadCountChanged(const QString &chatter, bool arrival)
{
    if (!unreadChangedChatters.contains(chatter))
        unreadChangedChatters.append(chatter);
    QPointer<ImKit> self(q);
    const qint64 sinceTold = unreadTold.isValid() ? unreadTold.elapsed() : kFrameMs;
    // A tell already timed for this frame takes every arrival until it
    // fires, even one coming after the frame (a late timer on a busy
    // machine): told on the next turn as well, it came twice a frame.
    if (arrival && (sinceTold < kFrameMs || unreadChangeTimed)) {
        if (!std::exchange(unreadChangeTimed, true)) {
            QTimer::singleShot(int(std::max<qint64>(0, kFrameMs - sinceTold)), q, [self] {
                if (self)
                    self->d->tellUnreadChanged(true);
            });
        }
        return;
    }
    // A read, or the first message after a quiet frame: on the next turn.
    if (std::exchange(unreadChangeQueued, true))
        return;
    dispatchMain([self] {
        if (self)
            self->d->tellUnreadChanged(false);
    });
}

void ImKit::Private::tellUnreadChanged(bool timed)
{
    (timed ? unreadChangeTimed : unreadChangeQueued) = false;
    const QStringList chatters = std::exchange(unreadChangedChatters, {});
    if (chatters.isEmpty())
        return; // told already, by the other way
    unreadTold.start();
    notify([&](ImChatManagerDelegate *d) { d->didUpdateConversations(chatters); });
    notify([](ImChatManagerDelegate *d) { d->didUnreadMessagesCountChanged(); });
}

QList<ImConversationPtr> ImKit::conversations() const
{
    QList<ImConversationPtr> list;
    if (!d->store)
        return list;
    for (const auto &[chatter, type] : d->store->conversations())
        list.append(d->makeConversation(chatter, type));
    return list;
}

QList<ImConversationPtr> ImKit::loadAllConversationsFromDatabase()
{
    return conversations();
}

ImConversationPtr ImKit::conversationForChatter(const QString &chatter, ImConversationType type)
{
    if (!d->store)
        return nullptr;
    const QString name = normalized(chatter);
    d->store->ensureConversation(name, int(type));
    return d->makeConversation(name, d->store->conversationType(name));
}

bool ImKit::removeConversationByChatter(const QString &chatter, bool deleteMessages)
{
    return removeConversationsByChatters({chatter}, deleteMessages);
}

bool ImKit::removeConversationsByChatters(const QStringList &chatters, bool deleteMessages)
{
    if (!d->store)
        return false;
    for (const auto &chatter : chatters)
        d->store->removeConversation(normalized(chatter), deleteMessages);
    d->notify([](ImChatManagerDelegate *delegate) { delegate->didUpdateConversationList(); });
    d->notify([](ImChatManagerDelegate *delegate) { delegate->didUnreadMessagesCountChanged(); });
    return true;
}

int ImKit::unreadMessagesCount() const
{
    return d->store ? d->store->totalUnreadCount() : 0;
}

ImMessagePtr ImKit::asyncSendMessage(const ImMessagePtr &message)
{
    if (!message || message->bodies.isEmpty())
        return message;
    message->messageId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    message->conversationChatter = normalized(message->conversationChatter.isEmpty() ? message->to
                                                                                     : message->conversationChatter);
    message->to = message->conversationChatter;
    message->from = d->username;
    message->timestamp = d->placeNow(message->conversationChatter);
    d->tookLineAt(message->conversationChatter, message->timestamp);
    // What is kept is what the peer gets: nothing XML cannot carry.
    for (auto &body : message->bodies) {
        body.text = XmppConnection::xmlSafe(body.text);
        body.address = XmppConnection::xmlSafe(body.address);
        body.action = XmppConnection::xmlSafe(body.action);
        for (auto &param : body.params)
            param = XmppConnection::xmlSafe(param);
    }
    message->isRead = true;
    message->deliveryState = ImDeliveryState::Delivering;
    if (message->messageType != ImMessageType::Chat)
        message->groupSenderName = d->username;
    if (d->state != Private::State::LoggedIn || !isSafeName(message->to)) {
        QPointer<ImKit> self(this);
        dispatchMain([self, message] {
            if (self)
                self->d->finishSend(message, kitError(ImErrorCode::kNotLoggedIn, QStringLiteral("not logged in")));
        });
        return message;
    }
    const bool isCommand = message->firstBody()->type == ImBodyType::Command;
    if (isCommand) {
        d->sentCommandIds.insert(message->messageId);
    } else {
        d->store->adopt(message);
        d->store->save(*message, conversationTypeOf(message->messageType));
    }
    if (std::none_of(message->bodies.begin(), message->bodies.end(),
                     [](const ImMessageBody &body) { return body.hasAttachment(); })) {
        // Nothing to upload first: on its way at once, without a turn of the event loop each.
        d->transmit(message);
        return message;
    }
    QPointer<ImKit> self(this);
    dispatchMain([self, message] {
        if (self)
            self->d->uploadAttachments(message, 0, false);
    });
    return message;
}

ImMessagePtr ImKit::asyncResendMessage(const QString &messageId)
{
    const auto message = d->store ? d->store->message(messageId) : nullptr;
    if (!message || message->from != d->username || message->deliveryState != ImDeliveryState::Failed
        || message->bodies.isEmpty())
        return nullptr;
    message->deliveryState = ImDeliveryState::Delivering;
    d->store->save(*message, conversationTypeOf(message->messageType));
    QPointer<ImKit> self(this);
    dispatchMain([self, message] {
        if (!self)
            return;
        if (self->d->state != Private::State::LoggedIn)
            self->d->finishSend(message, kitError(ImErrorCode::kNotLoggedIn, QStringLiteral("not logged in")));
        else
            self->d->uploadAttachments(message, 0, false);
    });
    return message;
}

bool ImKit::updateMessageExtToDB(const ImMessagePtr &message)
{
    if (!d->store || !message || !d->store->contains(message->messageId))
        return false;
    d->store->save(*message, conversationTypeOf(message->messageType));
    return true;
}

} // namespace platform
