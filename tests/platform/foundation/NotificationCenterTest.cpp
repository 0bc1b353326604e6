/*
 * Checks that a notification centre delivers by name to handlers tied to an owning QObject, and
 * that handlers disappear with their owner or on removal. Each test builds its own center,
 * registers lambdas that write to local variables, posts, and reads those locals straight
 * afterwards, so it relies on delivery being finished when post returns. The center is declared
 * before the owners, so owners are destroyed while it still exists. The later tests change
 * observers during delivery and use the center from several threads.
 */
#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>

#include <memory>

using platform::Notification;
using platform::NotificationCenter;

namespace {
const auto kName = QStringLiteral("orbitcamps.test.change");
}

TEST(NotificationCenterTest, DeliversNameObjectAndUserInfoOnlyToThatName)
{
    NotificationCenter center;
    QObject owner;
    QList<Notification> received;
    // Both handlers append to the same list, so a wrong delivery to "other" would show up as a
    // size of 2.
    center.addObserver(&owner, kName, [&](const Notification &n) { received.append(n); });
    center.addObserver(&owner, QStringLiteral("other"), [&](const Notification &n) { received.append(n); });

    center.post(kName, QVariant(42), {{QStringLiteral("k"), QStringLiteral("v")}});

    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0].name, kName);
    EXPECT_EQ(received[0].object.toInt(), 42);
    EXPECT_EQ(received[0].userInfo.value(QStringLiteral("k")).toString(), QStringLiteral("v"));
}

TEST(NotificationCenterTest, ObserversGoAwayWithTheirOwner)
{
    NotificationCenter center;
    int calls = 0;
    auto owner = std::make_unique<QObject>();
    center.addObserver(owner.get(), kName, [&](const Notification &) { ++calls; });
    center.addObserver(owner.get(), QStringLiteral("other"), [&](const Notification &) { ++calls; });
    EXPECT_EQ(center.observerCount(kName), 1);

    // No removeObserver call is made: destroying the owner must by itself drop its entries under
    // both names.
    owner.reset();
    EXPECT_EQ(center.observerCount(kName), 0);
    EXPECT_EQ(center.observerCount(QStringLiteral("other")), 0);
    center.post(kName);
    EXPECT_EQ(calls, 0);
}

TEST(NotificationCenterTest, RemoveByNameKeepsTheOwnersOtherObservers)
{
    NotificationCenter center;
    QObject owner;
    int other = 0;
    center.addObserver(&owner, kName, [](const Notification &) {});
    center.addObserver(&owner, QStringLiteral("other"), [&](const Notification &) { ++other; });
    // With a name, removal is limited to that name; the form without one, used in the next test,
    // removes everything the owner registered.
    center.removeObserver(&owner, kName);
    EXPECT_EQ(center.observerCount(kName), 0);
    center.post(QStringLiteral("other"));
    EXPECT_EQ(other, 1);
}

// A handler that changes the observers while being delivered must neither
// deadlock nor call an observer that was removed a moment before.
TEST(NotificationCenterTest, HandlersMayRemoveObserversAndPostDuringDelivery)
{
    NotificationCenter center;
    QObject first;
    auto second = std::make_unique<QObject>();
    int secondCalls = 0;
    int nestedCalls = 0;
    // This handler is removed while it is still running and then uses its captured center again,
    // so its closure has to stay alive until it returns.
    center.addObserver(&first, kName, [&](const Notification &) {
        second.reset(); // the next observer's owner dies mid-delivery
        center.removeObserver(&first);
        center.post(QStringLiteral("nested"));
    });
    // Registered after first's handler, so it is still waiting its turn when second is destroyed.
    // Had it run earlier, secondCalls would be 1.
    center.addObserver(second.get(), kName, [&](const Notification &) { ++secondCalls; });
    center.addObserver(&first, QStringLiteral("nested"), [&](const Notification &) { ++nestedCalls; });

    center.post(kName);
    EXPECT_EQ(secondCalls, 0);
    EXPECT_EQ(nestedCalls, 0); // first's observers were all removed before the nested post
    EXPECT_EQ(center.observerCount(kName), 0);
}

TEST(NotificationCenterTest, DeliveryIsOnThePostingThread)
{
    NotificationCenter center;
    QObject owner;
    QThread *deliveredOn = nullptr;
    center.addObserver(&owner, kName, [&](const Notification &) { deliveredOn = QThread::currentThread(); });

    // The owner belongs to the test's thread, which runs no event loop here, so a delivery queued
    // to the owner's thread would leave deliveredOn null.
    QThread *poster = QThread::create([&] { center.post(kName); });
    poster->start();
    ASSERT_TRUE(poster->wait(5000));
    EXPECT_EQ(deliveredOn, poster);
    delete poster;
}

// Threads adding, posting and destroying owners at once must neither crash
// nor leave observers of dead owners behind.
TEST(NotificationCenterTest, ConcurrentUseFromManyThreads)
{
    NotificationCenter center;
    // Atomic because a post on one thread also runs handlers that the other threads registered.
    std::atomic<int> delivered = 0;
    QList<QThread *> threads;
    for (int t = 0; t < 4; ++t) {
        threads.append(QThread::create([&center, &delivered] {
            for (int i = 0; i < 200; ++i) {
                auto owner = std::make_unique<QObject>();
                center.addObserver(owner.get(), kName, [&delivered](const Notification &) { ++delivered; });
                center.post(kName);
            } // each owner dies here, on this thread
        }));
    }
    for (auto *thread : threads)
        thread->start();
    for (auto *thread : threads) {
        ASSERT_TRUE(thread->wait(10000));
        delete thread;
    }
    // 4 threads times 200 posts give 800; observers of other threads alive at that moment only add
    // to it, so the exact total varies.
    EXPECT_GE(delivered, 800); // each post reaches at least its own observer
    EXPECT_EQ(center.observerCount(kName), 0);
}
