/*
 * Gives one chatter's view of the shared message store. It keeps no messages or counts itself, so
 * each read goes to the store and reflects its current content. Calls that change something run
 * the unread callback, on the calling thread, only when the store reports a change.
 */
#include "platform/kits/im/ImConversation.h"

#include "platform/kits/im/ImStore.h"

namespace platform {

ImConversation::ImConversation(std::shared_ptr<ImStore> store, QString chatter, ImConversationType type,
                               std::function<void()> unreadChanged)
    : m_store(std::move(store)), m_chatter(std::move(chatter)), m_type(type), m_unreadChanged(std::move(unreadChanged))
{
}

ImMessagePtr ImConversation::latestMessage() const
{
    return m_store->latest(m_chatter);
}

int ImConversation::unreadMessagesCount() const
{
    return m_store->unreadCount(m_chatter);
}

QList<ImMessagePtr> ImConversation::loadNumbersOfMessages(int count, qint64 beforeMs) const
{
    return m_store->messagesBefore(m_chatter, count, beforeMs);
}

QList<ImMessagePtr> ImConversation::loadMessageCopies(int count, qint64 beforeMs, const QString &beforeId) const
{
    return m_store->messageCopiesBefore(m_chatter, count, beforeMs, beforeId);
}

// The result is true even when nothing changed, unlike markMessageWithIdAsRead, whose result says
// whether the message's state changed.
bool ImConversation::markAllMessagesAsRead(bool read)
{
    const bool changed = m_store->markAllRead(m_chatter, read);
    if (changed && m_unreadChanged)
        m_unreadChanged();
    return true;
}

bool ImConversation::markMessageWithIdAsRead(const QString &messageId)
{
    const bool changed = m_store->markRead(m_chatter, messageId, true);
    if (changed && m_unreadChanged)
        m_unreadChanged();
    return changed;
}

bool ImConversation::removeAllMessages()
{
    const bool removed = m_store->removeMessages(m_chatter);
    // Removing messages can lower the unread count too, so it is reported the same way. An empty
    // callback is allowed and skipped.
    if (removed && m_unreadChanged)
        m_unreadChanged();
    return removed;
}

} // namespace platform
