#include "platform/foundation/SerialQueue.h"

#include <gtest/gtest.h>

#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <atomic>
#include <thread>
#include <vector>

using platform::SerialQueue;

TEST(SerialQueueTest, RunsBlocksInOrderOnOneWorker)
{
    std::vector<int> order;
    std::atomic<int> workers = 0;
    QThread *firstWorker = nullptr;
    {
        SerialQueue queue(QStringLiteral("order"));
        for (int i = 0; i < 200; ++i) {
            queue.async([&, i] {
                // Touched without a lock on purpose: a second worker would race here.
                if (!firstWorker)
                    firstWorker = QThread::currentThread();
                if (QThread::currentThread() != firstWorker)
                    ++workers;
                order.push_back(i);
            });
        }
    } // the destructor runs what was queued before it joins
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(order[i], i);
    EXPECT_EQ(workers, 0);
    EXPECT_NE(firstWorker, QThread::currentThread());
}

TEST(SerialQueueTest, SyncWaitsForEarlierBlocksAndItsOwn)
{
    SerialQueue queue(QStringLiteral("sync"));
    std::vector<int> seen;
    queue.async([&] {
        QThread::msleep(50); // a slow earlier block: sync must not overtake it
        seen.push_back(1);
    });
    const auto error = queue.sync([&] { seen.push_back(2); });
    EXPECT_FALSE(error.has_value());
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

TEST(SerialQueueTest, SyncFromItsOwnWorkerIsRefusedNotDeadlocked)
{
    SerialQueue queue(QStringLiteral("self"));
    std::optional<platform::Error> inner;
    bool innerRan = false;
    bool onWorker = false;
    const auto outer = queue.sync([&] {
        onWorker = queue.isCurrent();
        inner = queue.sync([&] { innerRan = true; });
    });
    EXPECT_FALSE(outer.has_value());
    EXPECT_TRUE(onWorker);
    ASSERT_TRUE(inner.has_value());
    EXPECT_EQ(inner->code, SerialQueue::kErrorSyncOnOwnQueue);
    EXPECT_FALSE(innerRan);
    EXPECT_FALSE(queue.isCurrent());
}

TEST(SerialQueueTest, SyncFromAnotherQueueWorks)
{
    SerialQueue first(QStringLiteral("first"));
    SerialQueue second(QStringLiteral("second"));
    int value = 0;
    const auto error = first.sync([&] {
        const auto nested = second.sync([&] { value = 7; });
        EXPECT_FALSE(nested.has_value());
    });
    EXPECT_FALSE(error.has_value());
    EXPECT_EQ(value, 7);
}

// A sync on an idle queue may run on the caller's thread; it must still hold
// the queue, so nothing queued meanwhile runs beside it.
TEST(SerialQueueTest, BlocksNeverRunSideBySide)
{
    SerialQueue queue(QStringLiteral("exclusive"));
    std::atomic<bool> inside = false;
    std::atomic<bool> overlapped = false;
    const auto error = queue.sync([&] {
        inside = true;
        queue.async([&] { overlapped = overlapped || inside; });
        QThread::msleep(30);
        inside = false;
    });
    EXPECT_FALSE(error.has_value());

    long counter = 0; // unguarded on purpose: only the queue keeps it consistent
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t) {
        callers.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                if (i % 2)
                    queue.async([&] { ++counter; });
                else
                    (void)queue.sync([&] { ++counter; });
            }
        });
    }
    for (auto &caller : callers)
        caller.join();
    (void)queue.sync([] {});
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(counter, 2000);
}
