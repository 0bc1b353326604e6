#include "chat/ChatScreens.h"

#include "chat/ChatViewController.h"
#include "chat/LQChatGroupInfoViewController.h"

#include "ui/ScreenRegistry.h"

namespace {

platform::ViewController *makeChat(const QVariantMap &arguments)
{
    auto *chat = new ChatViewController;
    chat->setChatter(arguments.value(QStringLiteral("chatter")).toString());
    chat->setChatType(arguments.value(QStringLiteral("chatType")).toInt());
    if (chat->chatType() == 0)
        chat->setChatterInfoBuddy(ChatContacts::teacherBuddy(chat->chatter()));
    chat->setHidesBottomBarWhenPushed(true);
    return chat;
}

} // namespace

void registerChatScreens()
{
    ScreenRegistry::registerScreen(ChatViewController::kClassName, makeChat);
    // Arguments: "groupId", and the "delegate" told of a cleared history.
    ScreenRegistry::registerScreen(LQChatGroupInfoViewController::kClassName, [](const QVariantMap &arguments) {
        auto *details = new LQChatGroupInfoViewController;
        details->setGroupId(arguments.value(QStringLiteral("groupId")).toString());
        details->setDelegate(arguments.value(QStringLiteral("delegate")).value<QObject *>());
        details->setHidesBottomBarWhenPushed(true);
        return details;
    });
}
