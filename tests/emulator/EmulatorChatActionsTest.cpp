// The messaging accounts, blocked family groups and chat contacts of the school server.
#include "EmulatorClient.h"

#include "support/EmulatorProcess.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace {

// GoogleTest builds a new fixture for each test, so each has its own emulator and a group blocked
// in one test is not blocked in the next.
class EmulatorChatActionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(m_emulator.start(&error)) << error.toStdString();
    }

    // Signs in on a client of its own, so several people can be signed in side by side, each with
    // their own cookie and device. A failed sign-in is only recorded, since a function that
    // returns a value cannot use ASSERT; the calls that follow then go out without a session.
    EmulatorClient signedIn(const std::string &phone)
    {
        EmulatorClient client(m_emulator, QStringLiteral("main"), "/OrbitCampus");
        EXPECT_EQ(client.login(phone, "123456", "DEVICE-" + phone).status(), 1);
        return client;
    }

    // The first class of the teacher and the family group of its first pupil.
    std::pair<std::string, std::string> firstClassAndGroup(EmulatorClient &teacher)
    {
        const auto classes = teacher.post("teacher_findClassByUserId.action");
        // An empty class list does not crash here: the missing entry reads as number 0, and the
        // lookups after it fail instead.
        const auto classId = std::to_string(classes.json.value("classes").toArray().first()["classId"].toInteger());
        // The limit is the largest 32-bit int, which asks for the whole class in one page.
        const auto pupils = teacher.post("student_findByClassId.action", {{"classId", classId}, {"start", "0"}, {"limit", "2147483647"}});
        return {classId, pupils.json.value("students").toArray().first()["groupId"].toString().toStdString()};
    }

    EmulatorProcess m_emulator;
};

} // namespace

TEST_F(EmulatorChatActionsTest, EachStaffMemberHasTheirOwnAccount)
{
    auto teacher = signedIn("13800000001");
    auto director = signedIn("13800000000");
    const auto mine = teacher.post("emchatUser_getEmchatUserAndPassword.action");
    const auto theirs = director.post("emchatUser_getEmchatUserAndPassword.action");
    ASSERT_EQ(mine.status(), 1) << mine.body;
    // Only the shape and the difference are checked, not fixed values: a name that is not empty, a
    // password of at least 16 characters, and neither of them shared with the director.
    EXPECT_FALSE(mine.json.value("chatUserName").toString().isEmpty());
    EXPECT_GE(mine.json.value("chatPassword").toString().size(), 16);
    EXPECT_NE(mine.json.value("chatUserName"), theirs.json.value("chatUserName"));
    EXPECT_NE(mine.json.value("chatPassword"), theirs.json.value("chatPassword"));

    // This client never signs in and so sends no cookie; messaging passwords must not be given out
    // without a session.
    EmulatorClient stranger(m_emulator, QStringLiteral("main"), "/OrbitCampus");
    EXPECT_EQ(stranger.post("emchatUser_getEmchatUserAndPassword.action").status(), -500);
}

TEST_F(EmulatorChatActionsTest, PupilsOfOwnClassesOnly)
{
    auto teacher = signedIn("13800000001"); // 小一班 only
    const auto [classId, groupId] = firstClassAndGroup(teacher);
    EXPECT_FALSE(groupId.empty());
    const auto page = teacher.post("student_findByClassId.action", {{"classId", classId}, {"start", "0"}, {"limit", "3"}});
    ASSERT_EQ(page.status(), 1);
    const auto pupils = page.json.value("students").toArray();
    // Exactly three shows that the limit cuts the page; it also needs a class of at least three
    // pupils.
    ASSERT_EQ(pupils.size(), 3);
    for (const auto &key : {"studentId", "groupId", "photoPath", "studentName", "classId", "className"})
        EXPECT_TRUE(pupils.first().toObject().contains(QLatin1String(key))) << key;

    // A start past the last pupil is answered with a code of its own, -122, not with status 1 and
    // an empty list.
    const auto past = teacher.post("student_findByClassId.action", {{"classId", classId}, {"start", "1000"}, {"limit", "3"}});
    EXPECT_EQ(past.status(), -122);
    auto other = signedIn("13800000002");
    const auto [otherClass, otherGroup] = firstClassAndGroup(other);
    // -2 is the answer for a class that exists but belongs to another teacher, which sets it apart
    // from -122 above.
    EXPECT_EQ(teacher.post("student_findByClassId.action", {{"classId", otherClass}}).status(), -2);
    // The class number must be taken as a number or refused, never as part of a query. Which
    // refusal comes is left open; only success is ruled out.
    EXPECT_NE(teacher.post("student_findByClassId.action", {{"classId", "1 OR 1=1"}}).status(), 1);
}

TEST_F(EmulatorChatActionsTest, BlockingAFamilyGroupAndBack)
{
    auto teacher = signedIn("13800000001");
    const auto [classId, groupId] = firstClassAndGroup(teacher);
    // The order of the rows matters, as each starts from the state the one before it left. Listing
    // gives -421 while nothing is blocked and 1 after the block; a second block gives -420, and a
    // second unblock gives -421 again because the first removed the entry.
    const struct {
        const char *name;
        const char *action;
        int status;
    } steps[] = {
        {"nothing blocked yet", "emchatUser_findByGroupId.action", -421},
        {"block", "emchatUser_shielding.action", 1},
        {"block again", "emchatUser_shielding.action", -420},
        {"listed", "emchatUser_findByGroupId.action", 1},
        {"unblock", "emchatUser_canelShielding.action", 1},
        {"unblock again", "emchatUser_canelShielding.action", -421},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        const auto reply = teacher.post(step.action, {{"groupId", groupId}});
        EXPECT_EQ(reply.status(), step.status) << reply.body;
        if (std::string(step.name) == "listed") {
            // The whole array is compared, so the refused second block must not have added the
            // group twice.
            EXPECT_EQ(reply.json.value("groupIds").toArray(), QJsonArray{QString::fromStdString(groupId)});
        }
    }
    // A family group of another class is not the teacher's to block.
    auto other = signedIn("13800000002");
    const auto [otherClass, otherGroup] = firstClassAndGroup(other);
    // The group is real, taken from the other teacher's own class, so -2 comes from whose group it
    // is and not from an unknown id.
    EXPECT_EQ(teacher.post("emchatUser_shielding.action", {{"groupId", otherGroup}}).status(), -2);
}

TEST_F(EmulatorChatActionsTest, UsersByMessagingNameInRequestOrder)
{
    auto teacher = signedIn("13800000001");
    auto director = signedIn("13800000000");
    // The messaging names are asked from the server, since each emulator's accounts are known only
    // to itself.
    const auto own = teacher.post("emchatUser_getEmchatUserAndPassword.action").json.value("chatUserName").toString().toStdString();
    const auto head = director.post("emchatUser_getEmchatUserAndPassword.action").json.value("chatUserName").toString().toStdString();
    // Three names go in and two users come back: the unknown one in the middle is left out without
    // failing the request, and the others keep their order, the director first and then the
    // teacher.
    const auto reply = teacher.post("user_findByEmchatNames.action",
                                    {{"emchatUserNames[0]", head}, {"emchatUserNames[1]", "nobody"}, {"emchatUserNames[2]", own}});
    ASSERT_EQ(reply.status(), 1) << reply.body;
    const auto users = reply.json.value("userList").toArray();
    ASSERT_EQ(users.size(), 2);
    EXPECT_EQ(users[0].toObject().value("chatUserName").toString().toStdString(), head);
    EXPECT_EQ(users[0].toObject().value("roleId").toInt(), 3);
    EXPECT_EQ(users[0].toObject().value("userName").toString(), QStringLiteral("13800000000"));
    EXPECT_EQ(users[1].toObject().value("chatUserName").toString().toStdString(), own);
    // Without names the answer must hold no users, rather than everyone.
    EXPECT_EQ(teacher.post("user_findByEmchatNames.action").json.value("userList").toArray().size(), 0);
}
