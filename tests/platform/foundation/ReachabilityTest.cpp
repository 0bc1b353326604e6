#include "platform/foundation/Reachability.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using platform::Reachability;

// The request layer lets requests through until the first report, and blocks
// them on NotReachable; tests drive the status through this hook.
TEST(ReachabilityTest, TestHookSendsTheFirstReportAndChangesOnly)
{
    auto &reachability = Reachability::shared();
    reachability.startMonitoring();
    reachability.startMonitoring(); // a second start is harmless
    QSignalSpy spy(&reachability, &Reachability::statusChanged);

    if (!reachability.hasReported()) {
        EXPECT_EQ(reachability.status(), Reachability::Status::Unknown);
        EXPECT_TRUE(reachability.isReachable());
    }

    reachability.setStatusForTesting(Reachability::Status::NotReachable);
    EXPECT_TRUE(reachability.hasReported());
    EXPECT_FALSE(reachability.isReachable());
    reachability.setStatusForTesting(Reachability::Status::NotReachable); // no change, no signal
    reachability.setStatusForTesting(Reachability::Status::ViaWiFi);
    EXPECT_TRUE(reachability.isReachable());

    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0).value<Reachability::Status>(), Reachability::Status::NotReachable);
    EXPECT_EQ(spy.at(1).at(0).value<Reachability::Status>(), Reachability::Status::ViaWiFi);
}
