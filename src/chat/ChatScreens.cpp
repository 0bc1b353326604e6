#include "chat/ChatScreens.h"

#include "chat/ChatViewController.h"
#include "chat/ConversationsViewController.h"
#include "chat/LQPrivateMessageViewController.h"
#include "chat/OCChatwelli.h"
#include "chat/LQChatGroupInfoViewController.h"
#include "chat/LQNewContactsViewController.h"
#include "chat/TCBottomInputBar.h"
#include "chat/TCLocationPickerViewController.h"

#include "ui/LQNavigationController.h"
#include "ui/ScreenRegistry.h"
#include "ui/ShellHooks.h"

namespace {

platform::ViewController *makeChat(const QVariantMap &arguments)
{
    auto *chat = new ChatViewController;
    chat->setChatter(arguments.value(QStringLiteral("chatter")).toString());
    chat->setChatType(arguments.value(QStringLiteral("chatType")).toInt());
    if (chat->chatType() == 0)
        chat->setChatterInfoBuddy(ChatContacts::teacherBuddy(chat->chatter()));
    else if (chat->chatType() == 2)
        chat->setChatterStudentInfo(ChatContacts::groupStudent(chat->chatter()));
    chat->setHidesBottomBarWhenPushed(true);
    return chat;
}

// Hands the picker's choice to the input bar's callback; lives as long as the picker.
class LocationSendAdapter final : public QObject, public TCLocationPickerViewControllerDelegate
{
public:
    LocationSendAdapter(TCLocationSend send, QObject *parent) : QObject(parent), m_send(std::move(send)) {}
    void locationPickerViewController(TCLocationPickerViewController *, double latitude, double longitude,
                                      const QString &address) override
    {
        if (m_send)
            m_send(latitude, longitude, address);
    }

private:
    TCLocationSend m_send;
};

// Argument "sendLocation" (TCLocationSend): the picker, at the root of its own
// navigation stack, to be presented.
platform::ViewController *makeLocationPicker(const QVariantMap &arguments)
{
    auto *picker = new TCLocationPickerViewController;
    const auto send = arguments.value(QStringLiteral("sendLocation")).value<TCLocationSend>();
    if (send)
        picker->setDelegate(new LocationSendAdapter(send, picker));
    return new LQNavigationController(picker);
}

} // namespace

void initChatResources()
{
    Q_INIT_RESOURCE(chat);
    // The voice cell's icons: without them a voice message showed only its length.
    Q_INIT_RESOURCE(chat_media);
}

void registerChatScreens()
{
    initChatResources();
    ScreenRegistry::registerScreen(ChatViewController::kClassName, makeChat);
    ScreenRegistry::registerScreen(LQPrivateMessageViewController::kClassName,
                                   [](const QVariantMap &) { return new LQPrivateMessageViewController; });
    ScreenRegistry::registerScreen(TCLocationPickerViewController::kClassName, makeLocationPicker);
    ScreenRegistry::registerScreen(LQNewContactsViewController::kClassName,
                                   [](const QVariantMap &) { return new LQNewContactsViewController; });
    ScreenRegistry::registerScreen(QStringLiteral("ConversationsViewController"),
                                   [](const QVariantMap &) { return new ConversationsViewController; });

    // The messaging sign-in asks the account service for the credentials;
    // the contact cache lends its own steps beside it.
    auto services = ShellHooks::chatwellServices();
    services.requestCredentials = [](std::function<void(const QString &, const QString &)> success) {
        OCChatwelli::requestCurrentUserEmchatUserAndPassword(std::move(success), [](const platform::Error &) {});
    };
    services.clearUserInfo = [] { OCChatwelliCache::defaultCache().clearCache(); };
    ShellHooks::installChatwellServices(std::move(services));
    // Arguments: "groupId", and the "delegate" told of a cleared history.
    ScreenRegistry::registerScreen(LQChatGroupInfoViewController::kClassName, [](const QVariantMap &arguments) {
        auto *details = new LQChatGroupInfoViewController;
        details->setGroupId(arguments.value(QStringLiteral("groupId")).toString());
        details->setDelegate(arguments.value(QStringLiteral("delegate")).value<QObject *>());
        details->setHidesBottomBarWhenPushed(true);
        return details;
    });
}
