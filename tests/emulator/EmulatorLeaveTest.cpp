// A teacher's leave requests: one stored form of the times, and no two
// overlapping requests however they are written or sent.
#include "EmulatorClient.h"

#include "support/EmulatorProcess.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

const std::string kLeaveTeacher = "13800000001";
const std::string kLeavePassword = "123456";

// GoogleTest builds a new fixture for each test, so each gets its own m_emulator. A failed ASSERT
// in SetUp keeps the test body from running without a started emulator.
class EmulatorLeaveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(m_emulator.start(&error)) << error.toStdString();
    }

    // Uses EXPECT because ASSERT returns without a value and would not compile here. A refused
    // login is recorded as a failure, yet the client is still handed back.
    EmulatorClient signedIn()
    {
        EmulatorClient client(m_emulator, QStringLiteral("main"), "/OrbitCampus");
        EXPECT_EQ(client.login(kLeaveTeacher, kLeavePassword, "DEVICE-A").status(), 1);
        return client;
    }

    // Static, so the sender threads can call it without capturing the fixture. Only the times vary
    // between calls; reason, type and days stay fixed.
    static EmulatorClient::Reply ask(EmulatorClient &client, const std::string &start, const std::string &end)
    {
        return client.post("askForLeave_teacherAskForLeave.action", {{"startTime", start},
                                                                     {"endTime", end},
                                                                     {"reason", "看病"},
                                                                     {"type", "病假"},
                                                                     {"days", "半天"}});
    }

    // The teacher's requests that touch one far-off day.
    std::vector<std::pair<std::string, std::string>> requestsOn(EmulatorClient &client, const std::string &day)
    {
        const auto list = client.post("askForLeave_findByTeacherUserIdAndActualDate.action",
                                      {{"askDate", day}});
        EXPECT_EQ(list.status(), 1) << list.body;
        std::vector<std::pair<std::string, std::string>> times;
        // A missing or non-array "askForLeaves" yields an empty array, so callers see it as a
        // wrong count.
        for (const auto &item : list.json.value("askForLeaves").toArray()) {
            const auto leave = item.toObject();
            times.emplace_back(leave.value("startTime").toString().toStdString(),
                               leave.value("endTime").toString().toStdString());
        }
        return times;
    }

    EmulatorProcess m_emulator;
};

TEST_F(EmulatorLeaveTest, TimesAreStoredInOneFormAndOverlapsAreFound)
{
    auto client = signedIn();
    const auto first = ask(client, "2030-01-10 09:00:00", "2030-01-10 12:00:00");
    ASSERT_EQ(first.status(), 1) << first.body;
    // Minutes only: stored with seconds, so that it compares with the others.
    ASSERT_EQ(ask(client, "2030-01-11 09:00", "2030-01-11 10:30").status(), 1);

    // A sign or a blank where a digit belongs would compare as text before
    // every stored time and slip past the overlap rule.
    for (const auto &[start, end] : std::vector<std::pair<std::string, std::string>>{
             {"2030-01-10 08:00:00", "2030-01-10 +9:30:00"},
             {"2030-01-10 08:00:00", "2030-01-10  9:30:00"},
             {"2030-01-10 08:00", "2030-01-10 +9:30"},
             {"2030-01-10 11:00:00", "2030-01-10 13:00:00"},
         }) {
        // The text trap in numbers: '+' and a blank sort before '0', so an end of "+9:30:00" looks
        // earlier than the stored start "09:00:00", though 08:00 to 9:30 overlaps it. The last
        // pair is well formed and shares 11:00 to 12:00 with the stored request. Whatever the
        // reason for refusal, any status but 1 passes.
        const auto overlapping = ask(client, start, end);
        EXPECT_NE(overlapping.status(), 1) << start << " - " << end << ": " << overlapping.body;
    }
    const auto day10 = requestsOn(client, "2030-01-10");
    // Shows that none of the four refused requests was stored, and must stop the test on an empty
    // list, where front() would be undefined.
    ASSERT_EQ(day10.size(), 1u);
    EXPECT_EQ(day10.front(), std::make_pair(std::string("2030-01-10 09:00:00"), std::string("2030-01-10 12:00:00")));
    const auto day11 = requestsOn(client, "2030-01-11");
    ASSERT_EQ(day11.size(), 1u);
    EXPECT_EQ(day11.front(), std::make_pair(std::string("2030-01-11 09:00:00"), std::string("2030-01-11 10:30:00")));
}

TEST_F(EmulatorLeaveTest, SimultaneousRequestsForOneTimeStoreOne)
{
    constexpr int kSenders = 12;
    constexpr int kRounds = 20;
    // One client per sender, all signed in as the same teacher before any thread starts. The
    // vector no longer grows once threads hold references into it.
    std::vector<EmulatorClient> clients;
    for (int i = 0; i < kSenders; ++i)
        clients.push_back(signedIn());
    for (int round = 0; round < kRounds; ++round) {
        // A new day each round, so an earlier round's accepted request cannot block this one:
        // round 0 gives 2030-03-01, round 9 gives 2030-03-10.
        const std::string day = "2030-03-" + std::string(round < 9 ? "0" : "") + std::to_string(round + 1);
        std::atomic<int> accepted{0};
        // Holds the senders back until all threads exist; otherwise the first could finish before
        // the last began.
        std::atomic<bool> go{false};
        std::vector<std::thread> senders;
        for (auto &client : clients) {
            senders.emplace_back([&client, &accepted, &go, &day] {
                while (!go)
                    std::this_thread::yield();
                if (ask(client, day + " 08:00:00", day + " 17:00:00").status() == 1)
                    ++accepted;
            });
        }
        go = true;
        // Joining first makes the count final and ends the threads' use of day, go and the
        // clients.
        for (auto &sender : senders)
            sender.join();
        EXPECT_EQ(accepted.load(), 1) << day;
        // Checks what was stored as well as what was answered, since two rows could hide behind
        // one accepted reply.
        EXPECT_EQ(requestsOn(clients.front(), day).size(), 1u) << day;
    }
}

} // namespace
