// The messaging account service and the chat's school-server actions against the emulator.
#include "support/SignedInEmulatorTest.h"

#include "chat/OCChatwelli.h"

#include "service/Preference.h"
#include "store/HSDatabase.h"

#include <QJsonArray>

namespace {

constexpr int kWaitMs = 10000;

// Each test starts signed in as kTeacher with the chat's user map unset. The requests answer
// through callbacks, so a test sets a flag in both the success and the error callback and polls it
// for up to kWaitMs.
class ChatServiceTest : public SignedInEmulatorTest
{
protected:
    void SetUp() override
    {
        SignedInEmulatorTest::SetUp();
        // A skip or fatal failure in the base only returns from the base's own SetUp, so it has to
        // be checked again here before signing in.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The cache is shared by the whole process, so a map left by an earlier test would
        // otherwise still be there for this one.
        OCChatwelliCache::defaultCache().setUserModelDict(std::nullopt);
        signIn(kTeacher);
    }

    // Waits for either callback. A failed request or a timeout gives an empty hash, so callers
    // check the size before trusting the values.
    QHash<QString, CDChatwelliUserModel> requestInfo(const QStringList &names)
    {
        bool done = false;
        QHash<QString, CDChatwelliUserModel> result;
        OCChatwelli::requestOtherUserInfo(
            names,
            [&](const QHash<QString, CDChatwelliUserModel> &records) {
                result = records;
                done = true;
            },
            [&](const platform::Error &) { done = true; });
        EXPECT_SOON(done, kWaitMs);
        return result;
    }
};

TEST_F(ChatServiceTest, CredentialsAreTheTeachersMessagingAccount)
{
    QString name, password;
    bool done = false;
    OCChatwelli::requestCurrentUserEmchatUserAndPassword(
        [&](const QString &n, const QString &p) {
            name = n;
            password = p;
            done = true;
        },
        [&](const platform::Error &) { done = true; });
    ASSERT_SOON(done, kWaitMs);
    EXPECT_EQ(name, QStringLiteral("u2"));
    EXPECT_FALSE(password.isEmpty());
}

TEST_F(ChatServiceTest, UserInfoPairsByPositionAndUpdatesOneRecordPerName)
{
    // The unknown name sits in the middle on purpose: if the answer closed the gap, U3 would be
    // paired with the wrong record. U3 also shows that the key keeps the case it was asked in.
    const auto first = requestInfo({QStringLiteral("u101"), QStringLiteral("nobody"), QStringLiteral("U3")});
    ASSERT_EQ(first.size(), 3);
    EXPECT_EQ(first.value(QStringLiteral("u101")).nick, QStringLiteral("李建国"));
    EXPECT_EQ(first.value(QStringLiteral("u101")).userName, QStringLiteral("13900000001"));
    EXPECT_TRUE(first.value(QStringLiteral("nobody")).userName.isEmpty()) << "an unknown name keeps its place";
    EXPECT_EQ(first.value(QStringLiteral("U3")).nick, QStringLiteral("刘思琪"));
    EXPECT_EQ(first.value(QStringLiteral("U3")).chatwelliUserId, QStringLiteral("U3"));
    const qint64 owner = Preference::defaultPreference().orbitCampusUserId().toLongLong();
    EXPECT_EQ(first.value(QStringLiteral("u101")).foreignUserId, owner);

    // Queries the table afresh on each call and counts only this teacher's rows, so it can be
    // polled.
    const auto stored = [owner] {
        HSQueryCriteria criteria;
        criteria.where = QStringLiteral("foreignUserId = ?");
        criteria.whereValues = {owner};
        return CDChatwelliUserModel::queryRecordsWithCriteria(criteria);
    };
    ASSERT_SOON(stored().size() == 3, kWaitMs);
    // Asked again (the record without a school name too): still one record per name.
    requestInfo({QStringLiteral("nobody"), QStringLiteral("u101")});
    // The count is already 3, so polling would pass at once; the fixed wait gives a duplicate row
    // time to appear.
    QTest::qWait(300);
    EXPECT_EQ(stored().size(), 3);

    // The map is built from the store for this teacher; clearing it keeps the records.
    auto &cache = OCChatwelliCache::defaultCache();
    cache.clearCache();
    ASSERT_TRUE(cache.userModelDict().has_value());
    EXPECT_TRUE(cache.userModelDict()->contains(QStringLiteral("u101")));
    EXPECT_FALSE(cache.userModelDict()->contains(QStringLiteral("nobody"))) << "records without a school name stay out";
    EXPECT_EQ(stored().size(), 3);
}

TEST_F(ChatServiceTest, FamilyGroupPupilOnlyForItsMembers)
{
    // Asked as FG1 and answered as fg1: the id matches in either case and comes back in lower
    // case.
    const auto own = post(QStringLiteral("student_findByGroupId.action"), {{QStringLiteral("groupId"), QStringLiteral("FG1")}});
    EXPECT_EQ(own.value(QStringLiteral("status")).toInt(), 1);
    EXPECT_EQ(own.value(QStringLiteral("studentName")).toString(), QStringLiteral("李子涵"));
    EXPECT_EQ(own.value(QStringLiteral("groupId")).toString(), QStringLiteral("fg1"));
    EXPECT_EQ(own.value(QStringLiteral("className")).toString(), QStringLiteral("小一班"));
    // A pupil of 中一班, which this teacher does not teach.
    const auto other = post(QStringLiteral("student_findByGroupId.action"), {{QStringLiteral("groupId"), QStringLiteral("fg9")}});
    EXPECT_NE(other.value(QStringLiteral("status")).toInt(), 1);
    EXPECT_FALSE(other.contains(QStringLiteral("studentName")));
}

} // namespace
