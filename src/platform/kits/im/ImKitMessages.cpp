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

} // namespace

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
    const QString from = stanza.attribute(QStringLiteral("from"));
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
    const bool fromRoom = type == QLatin1String("groupchat");
    auto message = std::make_shared<ImMessage>();
    message->messageId = id.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : id;
    if (fromRoom) {
        const QString bare = bareOf(from);
        if (!bare.endsWith(QLatin1Char('@') + conferenceDomain()))
            return;
        const QString roomId = normalized(nodeOf(bare));
        // Where the next catching up starts; a line without an id of its own
        // keeps the archive's, so that it is held once however often it comes.
        const QString archiveId = archiveIdOf(stanza, bare);
        if (!archiveId.isEmpty()) {
            if (id.isEmpty())
                message->messageId = archiveId;
            const auto room = rooms.constFind(roomId);
            if (store && room != rooms.constEnd() && !room->catchingUp)
                store->setArchiveMark(roomId, archiveId);
        }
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
        if (sender == username
            && (sentCommandIds.remove(message->messageId) || (store && store->contains(message->messageId))))
            return; // our own message coming back from the room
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
    const auto *orbit = stanza.child(QStringLiteral("orbit"), kNsPayload);
    qint64 sentAt = 0;
    if (orbit) {
        const auto payload = QJsonDocument::fromJson(orbit->text.toUtf8()).object();
        // Any number may stand here: one no qint64 holds counts as none.
        sentAt = payload.value(QStringLiteral("ts")).toInteger(0);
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
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    message->timestamp = now;
    const XmlNode *serverDelay = delayFromServer(stanza, fromRoom ? bareOf(from) : server.domain);
    if (serverDelay) {
        const auto stamp = QDateTime::fromString(serverDelay->attribute(QStringLiteral("stamp")), Qt::ISODateWithMs);
        if (stamp.isValid()) {
            // The server's stamp counts whole seconds; the sender's clock may
            // place the message within that second, never outside it, and
            // nothing said is newer than now.
            const qint64 serverMs = stamp.toMSecsSinceEpoch();
            const qint64 senderMs = sentAt;
            message->timestamp =
                qMin(now, senderMs >= serverMs && senderMs < serverMs + 1000 ? senderMs : serverMs);
        }
    }
    message->deliveryState = ImDeliveryState::Delivered;
    if (message->firstBody()->type == ImBodyType::Command) {
        notify([&](ImChatManagerDelegate *d) { d->didReceiveCmdMessage(message); });
        return;
    }
    if (!store)
        return;
    const bool newConversation = !store->hasConversation(message->conversationChatter);
    if (!store->saveNew(message, conversationTypeOf(message->messageType)))
        return; // already held: a room replaying what we have
    if (newConversation)
        notify([](ImChatManagerDelegate *d) { d->didUpdateConversationList(); });
    const auto &body = message->bodies.first();
    if (body.type == ImBodyType::Image)
        download(message, true, nullptr);
    else if (body.type == ImBodyType::Voice)
        download(message, false, nullptr);
    if (collectingOffline && serverDelay)
        offlineMessages.append(message);
    notify([&](ImChatManagerDelegate *d) { d->didReceiveMessage(message); });
    unreadCountChanged(message->conversationChatter, true);
}

void ImKit::Private::unreadCountChanged(const QString &chatter, bool arrival)
{
    if (!unreadChangedChatters.contains(chatter))
        unreadChangedChatters.append(chatter);
    QPointer<ImKit> self(q);
    const qint64 sinceTold = unreadTold.isValid() ? unreadTold.elapsed() : kFrameMs;
    if (arrival && sinceTold < kFrameMs) {
        if (!std::exchange(unreadChangeTimed, true)) {
            QTimer::singleShot(int(kFrameMs - sinceTold), q, [self] {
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
    message->timestamp = QDateTime::currentMSecsSinceEpoch();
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
