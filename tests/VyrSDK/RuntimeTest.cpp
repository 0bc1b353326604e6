// The SDK's queue, event and thread primitives and the decode pacing.
#include "VyrSDK/VyrService/Internal/CEvent.h"
#include "VyrSDK/VyrService/Internal/CPeriodicThread.h"
#include "VyrSDK/VyrService/Internal/CQueueBase.h"
#include "VyrSDK/VyrService/Internal/CUdpSocket.h"
#include "VyrSDK/VyrService/Internal/CVYRH264Decode.h"
#include "VyrSDK/VyrService/Internal/CVyrQueueData.h"
#include "VyrSDK/VyrService/Internal/ReplySlot.h"
#include "VyrSDK/VyrService/Internal/VyrRuntime.h"

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>

TEST(RuntimeTest, RingKeepsOneSlotFree)
{
    CQueueBase<int> queue(120);
    int kept = 0;
    for (int i = 0; i < 130; ++i)
        kept += queue.Push(i) ? 1 : 0;
    EXPECT_EQ(kept, 119);
    EXPECT_EQ(queue.Pop(), 0);
    CQueueBase<int> defaulted(0);
    EXPECT_EQ(defaulted.Capacity(), 100);
}

TEST(RuntimeTest, ClearDuringPopsLeavesAWorkingQueue)
{
    // A clear racing the consumer must not corrupt the indices (which would
    // make every later push look "full" and freeze the picture).
    CVyrQueueData queue(300);
    const uint8_t bytes[4] = {1, 2, 3, 4};
    std::atomic<bool> done {false};
    std::thread consumer([&] {
        while (!done)
            (void)queue.PopFrame();
    });
    for (int round = 0; round < 2000; ++round) {
        for (int i = 0; i < 5; ++i)
            queue.PushFrame(bytes, 4, nullptr, nullptr, 0);
        queue.Clear();
    }
    done = true;
    consumer.join();
    queue.Clear();
    EXPECT_EQ(queue.Count(), 0);
    for (int i = 0; i < 299; ++i)
        ASSERT_TRUE(queue.PushFrame(bytes, 4, nullptr, nullptr, 0)) << i;
    EXPECT_FALSE(queue.PushFrame(bytes, 4, nullptr, nullptr, 0));
}

TEST(RuntimeTest, WaitingPushAndPopHandEveryFrameOverInOrder)
{
    // A small queue keeps both ends waiting often: the producer for room,
    // the consumer for frames. A wake-up lost on either side would sit out
    // the 10-s wait, so the elapsed time tells it.
    CVyrQueueData queue(8);
    constexpr int kFrames = 20000;
    constexpr int kWaitMs = 10000;
    QElapsedTimer timer;
    timer.start();
    std::atomic<bool> giveUp {false};
    std::thread producer([&] {
        for (int i = 0; i < kFrames && !giveUp; ++i) {
            const uint8_t bytes[4] = {uint8_t(i), uint8_t(i >> 8), uint8_t(i >> 16), 1};
            while (!giveUp && !queue.PushFrameWait(bytes, 4, nullptr, nullptr, 0, kWaitMs)) {
            }
        }
    });
    int received = 0;
    bool inOrder = true;
    while (received < kFrames && timer.elapsed() < 3 * kWaitMs) {
        const SVyrData entry = queue.PopFrameWait(kWaitMs);
        if (entry.bytes.empty())
            continue;
        const auto *b = reinterpret_cast<const uint8_t *>(entry.bytes.data());
        inOrder = inOrder && entry.bytes.size() == 4 && (b[0] | b[1] << 8 | b[2] << 16) == received;
        ++received;
    }
    giveUp = true;
    producer.join();
    EXPECT_EQ(received, kFrames);
    EXPECT_TRUE(inOrder);
    EXPECT_LT(timer.elapsed(), kWaitMs / 2);
    EXPECT_EQ(queue.Count(), 0);
}

TEST(RuntimeTest, EventWaitTimesOutOrWakes)
{
    CEvent event;
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(event.Wait(300));
    EXPECT_GE(timer.elapsed(), 250);

    // A signal that comes before the waiter sleeps is still seen.
    const uint64_t generation = event.Generation();
    event.Signal();
    EXPECT_TRUE(event.WaitNewer(generation, 1000));

    std::thread signaller([&] {
        SleepMs(50);
        event.Signal();
    });
    timer.restart();
    EXPECT_TRUE(event.Wait(3000));
    EXPECT_LT(timer.elapsed(), 2000);
    signaller.join();
}

TEST(RuntimeTest, PeriodicThreadStopsPromptlyAndRunsOnce)
{
    std::atomic<int> runs {0};
    CPeriodicThread periodic;
    periodic.Start([&] { ++runs; }, 200, false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return runs >= 2; }, 5000));
    periodic.StopAndJoin();

    // A stop does not wait out the period: the thread looks at its flag every
    // 300 ms. A long period keeps a busy machine's delays apart from that fault.
    std::atomic<int> slowRuns {0};
    CPeriodicThread slow;
    slow.Start([&] { ++slowRuns; }, 6000, false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return slowRuns >= 1; }, 5000));
    QElapsedTimer timer;
    timer.start();
    slow.StopAndJoin();
    EXPECT_LT(timer.elapsed(), 3000) << "the stop waited out the 6 s period";

    std::atomic<int> once {0};
    CPeriodicThread single;
    single.Start([&] { ++once; }, 100, true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return single.IsFinished(); }, 2000));
    EXPECT_EQ(once.load(), 1);
}

TEST(RuntimeTest, TickDifferencesSurviveTheWrap)
{
    const uint32_t before = 0xFFFFFF00u;
    const uint32_t after = 0x00000010u;
    EXPECT_EQ(uint32_t(after - before), 0x110u);
}

TEST(RuntimeTest, ReplySlotDropsRepliesNobodyWaitsFor)
{
    ReplySlot slot(5);
    EXPECT_FALSE(slot.Store("late")) << "not armed: dropped";
    slot.Arm();
    EXPECT_TRUE(slot.Store("fast")) << "a reply that lands before the wait begins is kept";
    std::string frame;
    EXPECT_TRUE(slot.WaitReply(100, frame));
    EXPECT_EQ(frame, "fast");

    // A late reply landing while the next request waits is not its answer.
    slot.Arm();
    EXPECT_FALSE(slot.WaitReply(50, frame)) << "time-out";
    slot.Arm();
    slot.Store("reply to the request that gave up");
    slot.Store("own reply");
    EXPECT_TRUE(slot.WaitReply(100, frame));
    EXPECT_EQ(frame, "own reply");

    // The server ignored a request: the next one's only reply is its own,
    // taken at its deadline, and the request after that waits no more.
    slot.Arm();
    EXPECT_FALSE(slot.WaitReply(50, frame)) << "ignored";
    slot.Arm();
    slot.Store("own reply after an ignored request");
    EXPECT_TRUE(slot.WaitReply(100, frame));
    EXPECT_EQ(frame, "own reply after an ignored request");
    slot.Arm();
    slot.Store("prompt");
    const uint32_t begin = GetTickMs();
    EXPECT_TRUE(slot.WaitReply(5000, frame));
    EXPECT_EQ(frame, "prompt");
    EXPECT_LT(GetTickMs() - begin, 1000u) << "no late reply is expected any more";

    // A late reply landing while nobody waits is dropped and settles the debt.
    slot.Arm();
    EXPECT_FALSE(slot.WaitReply(50, frame));
    EXPECT_FALSE(slot.Store("late, nobody waits"));
    slot.Arm();
    slot.Store("next");
    const uint32_t again = GetTickMs();
    EXPECT_TRUE(slot.WaitReply(5000, frame));
    EXPECT_EQ(frame, "next");
    EXPECT_LT(GetTickMs() - again, 1000u);
}

TEST(RuntimeTest, PacingTable)
{
    const struct {
        int rate;
        int queued;
        int interval;
    } cases[] = {
        {15, 0, 83}, {15, 1, 83}, {15, 3, 76}, {15, 5, 71}, {15, 7, 66}, {15, 8, 62}, {15, 59, 43},
        {15, 60, 33}, {15, 150, 28}, {15, 200, 22}, {0, 0, 83}, {-4, 7, 66}, {2, 0, 333}, {1, 0, 333},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "rate " << c.rate << " queued " << c.queued);
        EXPECT_EQ(CVYRH264Decode::PacingInterval(c.rate, c.queued, 300), c.interval);
    }
}

TEST(RuntimeTest, UdpReceiveReportsTheSenderOfEitherFamily)
{
    for (const char *host : {"127.0.0.1", "::1"}) {
        SCOPED_TRACE(host);
        CUdpSocket socket;
        if (!socket.Open(host, 0)) {
            ASSERT_STRNE(host, "127.0.0.1");
            continue; // no IPv6 loopback on this machine
        }
        CUdpSocket sender;
        ASSERT_TRUE(sender.Open(host, 0));
        sockaddr_storage to {};
        socklen_t size = 0;
        if (socket.IsIPv4()) {
            auto *a = reinterpret_cast<sockaddr_in *>(&to);
            a->sin_family = AF_INET;
            a->sin_port = htons(uint16_t(socket.GetPort()));
            inet_pton(AF_INET, host, &a->sin_addr);
            size = sizeof *a;
        } else {
            auto *a = reinterpret_cast<sockaddr_in6 *>(&to);
            a->sin6_family = AF_INET6;
            a->sin6_port = htons(uint16_t(socket.GetPort()));
            inet_pton(AF_INET6, host, &a->sin6_addr);
            size = sizeof *a;
        }
        ASSERT_EQ(::sendto(sender.GetSocket(), "hello", 5, 0, reinterpret_cast<sockaddr *>(&to), size), 5);
        char buffer[16] = {};
        std::string from;
        uint32_t port = 0;
        EXPECT_EQ(socket.Receive(buffer, sizeof buffer, &from, &port, 1), 5);
        EXPECT_EQ(from, host);
        EXPECT_EQ(int(port), sender.GetPort());
        EXPECT_EQ(socket.Receive(nullptr, 4, nullptr, nullptr, 1), -2);
    }
    CUdpSocket closed;
    char buffer[4];
    EXPECT_EQ(closed.Receive(buffer, sizeof buffer, nullptr, nullptr, 1), -1);
}
