#pragma once

#include "platform/foundation/Error.h"
#include "platform/kits/im/ImChatManagerDelegate.h"
#include "platform/kits/im/ImConversation.h"
#include "platform/kits/im/ImMessage.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace platform {

// The messaging kit: an XMPP client (libstrophe) with its own per-account
// store. Every call is made on the main thread; every completion and delegate
// call arrives there too. A completion may never come when the kit is
// destroyed first.
class ImKit final : public QObject
{
    Q_OBJECT

public:
    struct Server
    {
        QString host = QStringLiteral("127.0.0.1");
        int port = 5222;
        QString domain = QStringLiteral("localhost");
    };
    struct PushOptions
    {
        int displayStyle = 0; // 1: the notification shows the message
    };
    enum class ApplicationEvent {
        DidEnterBackground,
        WillEnterForeground,
        DidFinishLaunching,
        DidBecomeActive,
        WillResignActive,
        DidReceiveMemoryWarning,
        WillTerminate,
        ProtectedDataWillBecomeUnavailable,
        ProtectedDataDidBecomeAvailable,
    };

    using Completion = std::function<void(const std::optional<Error> &)>;
    using LoginCompletion = std::function<void(const QVariantMap &info, const std::optional<Error> &)>;
    using GroupCompletion = std::function<void(const ImGroup &, const std::optional<Error> &)>;

    // `rootFolder` holds one folder per account; empty: Library/imkit of the sandbox.
    explicit ImKit(const QString &rootFolder = {}, QObject *parent = nullptr);
    ~ImKit() override;

    // The app's kit. Its server comes from "--im-host", "--im-port" and
    // "--im-domain" (or ORBIT_IM_HOST, ORBIT_IM_PORT, ORBIT_IM_DOMAIN).
    static ImKit &shared();
    [[nodiscard]] static Server serverFromArguments(const QStringList &arguments);

    void setServer(const Server &server);
    [[nodiscard]] Server server() const;

    void registerSdk(const QString &appKey, const QString &apnsCertName, const QVariantMap &options = {});
    [[nodiscard]] QString appKey() const;
    void application(ApplicationEvent event);
    void bindDeviceToken(const QByteArray &token);

    void setIsAutoLoginEnabled(bool enabled);
    [[nodiscard]] bool isAutoLoginEnabled() const;
    void setIsAutoFetchBuddyList(bool enabled);
    [[nodiscard]] bool isAutoFetchBuddyList() const;

    // Error codes: 1005 refused credentials, 1003 no server, 1039 no network, 1004 no answer.
    void asyncLogin(const QString &username, const QString &password, LoginCompletion completion);
    // 1002 when not signed in.
    void asyncLogoff(bool unbindDeviceToken, LoginCompletion completion);
    // Ends the session at once, without asking the server anything.
    std::optional<Error> logoff(bool unbindDeviceToken);
    [[nodiscard]] bool isLoggedIn() const;
    [[nodiscard]] bool isConnected() const;
    // Whether the phone cannot keep messages now (didChangeMessageStoreFull).
    [[nodiscard]] bool isMessageStoreFull() const;
    [[nodiscard]] QVariantMap loginInfo() const; // "username"; empty when signed out
    std::optional<Error> importDataToNewDatabase();
    std::optional<Error> loadDataFromDatabase();

    // Non-owning: a delegate removes itself before it is destroyed.
    void addDelegate(ImChatManagerDelegate *delegate);
    void removeDelegate(ImChatManagerDelegate *delegate);

    [[nodiscard]] QList<ImConversationPtr> conversations() const;
    QList<ImConversationPtr> loadAllConversationsFromDatabase();
    [[nodiscard]] ImConversationPtr conversationForChatter(const QString &chatter, ImConversationType type);
    bool removeConversationByChatter(const QString &chatter, bool deleteMessages);
    bool removeConversationsByChatters(const QStringList &chatters, bool deleteMessages);
    [[nodiscard]] int unreadMessagesCount() const;

    // Stores the message and sends it in the background; its delivery state
    // changes on the returned object and didSendMessage follows.
    ImMessagePtr asyncSendMessage(const ImMessagePtr &message);
    // Sends a stored message of this account again, under its own id, after
    // its send failed; the kit's own object for it (whose state changes),
    // or null when the kit holds no such message or it is on its way.
    ImMessagePtr asyncResendMessage(const QString &messageId);
    bool updateMessageExtToDB(const ImMessagePtr &message);
    // Downloads the attachment (or its thumbnail) into the kit's folder.
    void asyncFetchMessage(const ImMessagePtr &message, Completion completion);
    void asyncFetchMessageThumbnail(const ImMessagePtr &message, Completion completion);
    // Whether `url` is on the upload service, the one place attachments and
    // their thumbnails come from; false while the service is not yet known.
    [[nodiscard]] bool isFileServiceAddress(const QUrl &url) const;

    void asyncFetchMyGroupsList(std::function<void(const QList<ImGroup> &, const std::optional<Error> &)> completion);
    void asyncFetchOccupantList(const QString &groupId,
                                std::function<void(const QStringList &, const std::optional<Error> &)> completion);
    void asyncFetchGroupInfo(const QString &groupId, GroupCompletion completion);
    // 1008 for the group's owner.
    void asyncBlockGroup(const QString &groupId, GroupCompletion completion);
    void asyncUnblockGroup(const QString &groupId, GroupCompletion completion);
    void ignoreGroupPushNotification(const QString &groupId, bool ignore);
    [[nodiscard]] QStringList ignoredGroupIds() const;
    [[nodiscard]] PushOptions pushOptions() const;
    void updatePushOptions(const PushOptions &options);

    // 1044 when already in the room.
    void asyncJoinChatroom(const QString &chatroomId, Completion completion);
    void asyncLeaveChatroom(const QString &chatroomId, Completion completion);

    void asyncFetchBuddyList(std::function<void(const QList<ImBuddy> &, const std::optional<Error> &)> completion);
    [[nodiscard]] QList<ImBuddy> buddyList() const;
    // Answers a buddy request: accepting subscribes back, and
    // didAcceptBuddySucceed follows once sent. False when signed out or for a bad name.
    bool acceptBuddyRequest(const QString &username);
    bool rejectBuddyRequest(const QString &username, const QString &reason = {});

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace platform
