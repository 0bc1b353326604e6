// The kit's message store on its own, without a server.
#include "platform/kits/im/ImStore.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace platform;

namespace {

constexpr int kStored = 2000;
constexpr int kPage = 20;

// A chat whose pages are opened one after another, as a teacher scrolling
// back or opening it again and again would.
class ImStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(store.open(folder.filePath(QStringLiteral("im.sqlite"))));
        for (int i = 0; i < kStored; ++i) {
            ImMessage message(QStringLiteral("parent"), ImMessageBody::textBody(QStringLiteral("message %1").arg(i)));
            message.messageId = QStringLiteral("m%1").arg(i);
            message.conversationChatter = QStringLiteral("parent");
            message.timestamp = 1000 + i;
            store.save(message, 0);
        }
    }

    // The page of messages before the `index`th, handed out as live objects.
    QList<ImMessagePtr> pageBefore(int index) { return store.messagesBefore(QStringLiteral("parent"), kPage, 1000 + index); }

    QTemporaryDir folder;
    ImStore store;
};

TEST_F(ImStoreTest, OpeningPagesAgainAndAgainLeavesNoTrailOfDeadEntries)
{
    // Held across every page below: it must stay the one object for its id.
    const auto held = store.message(QStringLiteral("m5"));
    ASSERT_TRUE(held);
    const struct { const char *name; bool markRead; } cases[] = {
        {"pages only", false},
        {"each opening marks the chat read", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (int index = kPage; index <= kStored; ++index) {
            const auto page = pageBefore(index);
            ASSERT_EQ(page.size(), kPage);
            if (c.markRead)
                store.markAllRead(QStringLiteral("parent"), true);
        } // the screen closes: nobody holds the page
        // Every one of the 2,000 messages was handed out; the table keeps a
        // bounded few, not one entry for each.
        EXPECT_LT(store.liveTableSize(), kStored / 4);
        EXPECT_EQ(store.message(QStringLiteral("m5")), held);
        EXPECT_EQ(pageBefore(6).constLast(), held);
    }
    // Marking read reaches the live object as well as the row.
    EXPECT_TRUE(held->isRead);
}

} // namespace
