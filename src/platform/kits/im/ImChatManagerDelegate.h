#pragma once

#include "platform/foundation/Error.h"
#include "platform/kits/im/ImMessage.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace platform {

struct ImBuddy
{
    QString username;
    QString subscription; // "both", "to", "from", "none"

    // The account names in `buddies`, without the empty ones.
    [[nodiscard]] static QStringList usernames(const QList<ImBuddy> &buddies)
    {
        QStringList names;
        for (const auto &buddy : buddies) {
            if (!buddy.username.isEmpty())
                names.append(buddy.username);
        }
        return names;
    }
};

struct ImGroup
{
    QString groupId;
    QString groupSubject;
    QString owner;
    QStringList occupants;
    bool isBlocked = false;
    bool isOwner = false;
};

// What the kit tells its listeners, always on the main thread. Every method
// has an empty default: a listener overrides what it answers to.
class ImChatManagerDelegate
{
public:
    virtual ~ImChatManagerDelegate() = default;

    virtual void didReceiveMessage(const ImMessagePtr &message) {}
    virtual void didReceiveCmdMessage(const ImMessagePtr &message) {}
    virtual void didSendMessage(const ImMessagePtr &message, const std::optional<Error> &error) {}
    virtual void didMessageAttachmentsStatusChanged(const ImMessagePtr &message, const std::optional<Error> &error) {}
    virtual void didUpdateConversationList() {}
    // Someone else came into or went out of a room the user is in; the
    // account the server names for them (their nick in the room when it names none).
    virtual void didOccupantJoinRoom(const QString &roomId, const QString &occupant) {}
    virtual void didOccupantLeaveRoom(const QString &roomId, const QString &occupant) {}
    virtual void didUnreadMessagesCountChanged() {}
    // The conversations whose messages or unread count changed since the
    // last call, once a turn, just before didUnreadMessagesCountChanged: a
    // list can redraw those rows alone. One that is new or gone is told by
    // didUpdateConversationList.
    virtual void didUpdateConversations(const QStringList &chatters) {}
    virtual void willReceiveOfflineMessages() {}
    // The phone cannot keep messages now (its storage full), or can again.
    // Lines that come meanwhile wait on the server and are shown once kept.
    virtual void didChangeMessageStoreFull(bool full) {}
    virtual void didFinishedReceiveOfflineMessages(const QList<ImMessagePtr> &offlineMessages) {}

    virtual void didLoginWithInfo(const QVariantMap &info, const std::optional<Error> &error) {}
    virtual void didLogoffWithError(const std::optional<Error> &error) {}
    virtual void willAutoLoginWithInfo(const QVariantMap &info, const std::optional<Error> &error) {}
    virtual void didAutoLoginWithInfo(const QVariantMap &info, const std::optional<Error> &error) {}
    // 0 connected, 1 disconnected.
    virtual void didConnectionStateChanged(int connectionState) {}
    virtual void didLoginFromOtherDevice() {}
    virtual void didRemovedFromServer() {}
    virtual void didBindDeviceWithError(const std::optional<Error> &error) {}

    virtual void didFetchedBuddyList(const QList<ImBuddy> &buddies, const std::optional<Error> &error) {}
    virtual void didUpdateBuddyList(const QList<ImBuddy> &changedBuddies, bool isAdd) {}
    virtual void didRemovedByBuddy(const QString &username) {}
    virtual void didReceiveBuddyRequest(const QString &username, const QString &message) {}
    // The signed-in user accepted a request (acceptBuddyRequest), or the other
    // side accepted or declined one the user sent.
    virtual void didAcceptBuddySucceed(const QString &username) {}
    virtual void didAcceptedByBuddy(const QString &username) {}
    virtual void didRejectedByBuddy(const QString &username) {}
};

} // namespace platform
