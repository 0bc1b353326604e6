#pragma once

#include "platform/kits/im/ImMessage.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace platform {

class ImStore;

enum class ImConversationType { Chat = 0, GroupChat = 1, ChatRoom = 2 };

// One conversation of the signed-in account. Its calls read and write the
// kit's store and may be made from any thread; a change of the unread count
// is reported by the kit on the main thread.
class ImConversation final
{
public:
    ImConversation(std::shared_ptr<ImStore> store, QString chatter, ImConversationType type,
                   std::function<void()> unreadChanged);

    [[nodiscard]] QString chatter() const { return m_chatter; }
    [[nodiscard]] ImConversationType conversationType() const { return m_type; }

    [[nodiscard]] ImMessagePtr latestMessage() const;
    [[nodiscard]] int unreadMessagesCount() const;
    // Up to `count` messages older than `beforeMs`, oldest first.
    [[nodiscard]] QList<ImMessagePtr> loadNumbersOfMessages(int count, qint64 beforeMs) const;
    // The same page as copies that nobody else holds or changes: what a list
    // built off the main thread reads while the kit updates the live messages.
    // With `beforeId`, the page just before that message (sent at `beforeMs`):
    // the next page back, read without the pages already shown.
    [[nodiscard]] QList<ImMessagePtr> loadMessageCopies(int count, qint64 beforeMs, const QString &beforeId = {}) const;
    bool markAllMessagesAsRead(bool read);
    bool markMessageWithIdAsRead(const QString &messageId);
    bool removeAllMessages();

private:
    std::shared_ptr<ImStore> m_store;
    QString m_chatter;
    ImConversationType m_type;
    std::function<void()> m_unreadChanged;
};
using ImConversationPtr = std::shared_ptr<ImConversation>;

} // namespace platform
