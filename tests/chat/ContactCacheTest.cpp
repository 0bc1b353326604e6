// The contact records and the contact cache against a real emulator: answers
// from the user's tables first, then from the school server, in the server's
// statuses and the tables' persisted layout.
#include "chat/LQChatwelliBuddy.h"
#include "chat/LQChatwelliCache.h"
#include "chat/LQChatwelliClass.h"
#include "chat/LQChatwelliGroup.h"
#include "chat/LQChatwelliStudent.h"

#include "support/LogCapture.h"
#include "support/SignedInEmulatorTest.h"

#include "platform/foundation/Reachability.h"
#include "platform/kits/im/ImKit.h"
#include "store/HSDatabase.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>

#include <optional>
#include <vector>

namespace {

constexpr int kWaitMs = 10000;

struct Answer {
    std::optional<QList<LQChatwelliBuddy>> buddies;
    bool fromTable = false;
    std::optional<platform::Error> error;
};

class ContactCacheTest : public SignedInEmulatorTest
{
protected:
    void SetUp() override
    {
        SignedInEmulatorTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        const QJsonObject login = signIn(kTeacher);
        ASSERT_EQ(login.value(QStringLiteral("status")).toInt(), 1);
        (void)LQChatwelliBuddy::clearTable();
        (void)LQChatwelliStudent::clearTable();
        (void)LQChatwelliClass::clearTable();
        (void)LQChatwelliGroup::clearTable();
        cache().resetCache();
    }

    static LQChatwelliCache &cache() { return LQChatwelliCache::shareCache(); }

    // Both answers: the server's records come late enough for the table's
    // answer to come first, which it must to be handed over at all (a failed
    // request does not hold it back).
    std::vector<Answer> lookUp(const QStringList &names, bool serverSucceeds = true)
    {
        const int answers = 2;
        if (serverSucceeds)
            EXPECT_TRUE(emulator().injectDelay(QStringLiteral("user_findByEmchatNames.action"), 1500));
        std::vector<Answer> got;
        LQChatwelliBuddy::fetchBuddyByEmchatNames(
            names, [&](const std::optional<QList<LQChatwelliBuddy>> &buddies, bool fromTable,
                       const std::optional<platform::Error> &error) { got.push_back({buddies, fromTable, error}); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return int(got.size()) >= answers; }, kWaitMs));
        return got;
    }

    // The demo school's family groups the teacher's class has.
    QStringList classGroups()
    {
        const QJsonObject classes = post(QStringLiteral("teacher_findClassByUserId.action"), {});
        const qint64 classId = classes.value(QStringLiteral("classes")).toArray().first().toObject()
                                   .value(QStringLiteral("classId")).toVariant().toLongLong();
        const QJsonObject students = post(QStringLiteral("student_findByClassId.action"),
                                          {{QStringLiteral("classId"), classId}, {QStringLiteral("start"), 0},
                                           {QStringLiteral("limit"), 100}});
        QStringList groups;
        for (const QJsonValue &s : students.value(QStringLiteral("students")).toArray())
            groups.append(s.toObject().value(QStringLiteral("groupId")).toString());
        return groups;
    }
};

// The two answers come in either order: the table's is the one with the flag
// and no error.
std::pair<Answer, Answer> tableAndServer(const std::vector<Answer> &answers)
{
    EXPECT_EQ(answers.size(), 2u);
    if (answers.size() != 2)
        return {};
    const bool firstIsTable = answers[0].fromTable && !answers[0].error && answers[0].buddies;
    return firstIsTable ? std::pair{answers[0], answers[1]} : std::pair{answers[1], answers[0]};
}

TEST_F(ContactCacheTest, BuddyLookupAnswersFromTheTableThenTheServer)
{
    // Nothing stored: an empty table answer and the server's records, which
    // are stored by school login name.
    auto [table, server] = tableAndServer(lookUp({QStringLiteral("U1"), QStringLiteral("u2"), QStringLiteral("nobody")}));
    ASSERT_TRUE(table.buddies.has_value());
    EXPECT_TRUE(table.buddies->isEmpty());
    ASSERT_TRUE(server.buddies.has_value()) << server.error.value_or(platform::Error{}).domain.toStdString();
    ASSERT_EQ(server.buddies->size(), 2);
    EXPECT_FALSE(server.fromTable);
    const LQChatwelliBuddy director = server.buddies->at(0);
    EXPECT_EQ(director.chatUserName, "u1");
    EXPECT_FALSE(director.nick.isEmpty());
    EXPECT_FALSE(director.userName.isEmpty());
    EXPECT_EQ(director.userId, QStringLiteral("1"));
    EXPECT_EQ(LQChatwelliBuddy::allRecordCount(), 2);

    // Now the table answers in request order, matched in lower case, a name
    // asked twice twice; the server's answer keeps one row per user.
    std::tie(table, server) = tableAndServer(lookUp({QStringLiteral("u2"), QStringLiteral("U1"), QStringLiteral("u2")}));
    ASSERT_TRUE(table.buddies.has_value());
    ASSERT_EQ(table.buddies->size(), 3);
    EXPECT_EQ(table.buddies->at(0).chatUserName, "u2");
    EXPECT_EQ(table.buddies->at(1).chatUserName, "u1");
    EXPECT_EQ(table.buddies->at(2).chatUserName, "u2");
    ASSERT_TRUE(server.buddies.has_value());
    EXPECT_EQ(server.buddies->size(), 3);
    EXPECT_EQ(LQChatwelliBuddy::allRecordCount(), 2);

    // A refused lookup reports the status and stores nothing.
    injectStatus(QStringLiteral("user_findByEmchatNames.action"), -3);
    std::tie(table, server) = tableAndServer(lookUp({QStringLiteral("u3")}, false));
    ASSERT_TRUE(server.error.has_value());
    EXPECT_EQ(server.error->code, -3);
    EXPECT_TRUE(server.fromTable);
    EXPECT_FALSE(server.buddies.has_value());
    EXPECT_EQ(LQChatwelliBuddy::allRecordCount(), 2);

    // Unreachable: the table still answers, and the network error.
    platform::Reachability::shared().setStatusForTesting(platform::Reachability::Status::NotReachable);
    std::tie(table, server) = tableAndServer(lookUp({QStringLiteral("u1")}, false));
    platform::Reachability::shared().setStatusForTesting(platform::Reachability::Status::ViaWiFi);
    ASSERT_TRUE(table.buddies.has_value());
    EXPECT_EQ(table.buddies->size(), 1);
    ASSERT_TRUE(server.error.has_value());
    EXPECT_EQ(server.error->code, 100);
}

// Every thread of the global pool held until released, as on a busy machine:
// what the app reads off the main thread waits behind them.
class PoolHold
{
public:
    PoolHold()
        : m_threads(QThreadPool::globalInstance()->maxThreadCount())
    {
        for (int i = 0; i < m_threads; ++i)
            QThreadPool::globalInstance()->start([this] { m_release.acquire(); });
    }
    ~PoolHold() { release(); }

    // Lets the held work run and hands its answers to the main thread.
    void release()
    {
        if (m_released)
            return;
        m_released = true;
        m_release.release(m_threads);
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
    }

private:
    const int m_threads;
    QSemaphore m_release;
    bool m_released = false;
};

// The tables are read off the main thread: held back until the server's
// records are in, their older rows must not follow them.
TEST_F(ContactCacheTest, TheTablesAnswerIsDroppedOnceTheServersRecordsCame)
{
    {
        PoolHold pool;
        std::vector<Answer> got;
        LQChatwelliBuddy::fetchBuddyByEmchatNames(
            {QStringLiteral("u1")}, [&](const std::optional<QList<LQChatwelliBuddy>> &buddies, bool fromTable,
                                        const std::optional<platform::Error> &error) { got.push_back({buddies, fromTable, error}); });
        const bool served = QTest::qWaitFor([&] { return !got.empty(); }, kWaitMs);
        pool.release();
        ASSERT_TRUE(served);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_FALSE(got[0].fromTable);
        ASSERT_TRUE(got[0].buddies.has_value());
        EXPECT_EQ(got[0].buddies->size(), 1);
    }

    // A class's pupils: a stored pupil who has since left the class is in
    // the table's answer only, which must not follow the server's.
    const QJsonObject classes = post(QStringLiteral("teacher_findClassByUserId.action"), {});
    const qint64 classId = classes.value(QStringLiteral("classes")).toArray().first().toObject()
                               .value(QStringLiteral("classId")).toVariant().toLongLong();
    ASSERT_GT(classId, 0);
    LQChatwelliStudent left;
    left.studentId = 990001;
    left.classId = classId;
    left.studentName = QStringLiteral("已转学");
    ASSERT_TRUE(LQChatwelliStudent::saveRecordsWithArray({left}));
    PoolHold pool;
    std::vector<std::optional<QList<LQChatwelliStudent>>> answers;
    cache().requsetAllStudentsWithClassId(classId, [&](const auto &students, bool, const auto &) {
        answers.push_back(students);
    });
    const bool served = QTest::qWaitFor([&] { return !answers.empty(); }, kWaitMs);
    pool.release();
    ASSERT_TRUE(served);
    ASSERT_TRUE(answers.front().has_value()) << "the server's pupils come first";
    EXPECT_FALSE(answers.front()->isEmpty());
    EXPECT_EQ(answers.size(), 1u);
    EXPECT_FALSE(cache().groupIdStudentMap().isEmpty());
    for (const auto &pupil : cache().groupIdStudentMap())
        EXPECT_NE(pupil.studentId, left.studentId);
}

TEST_F(ContactCacheTest, ClassSectionsFillWithPupilsAndTheirFamilyGroups)
{
    std::optional<QList<LQChatwelliClass>> classes;
    int calls = 0;
    cache().fetchOrbitYradClassListWithCompletion(
        [&](const std::optional<QList<LQChatwelliClass>> &rows, const std::optional<platform::Error> &) {
            classes = rows;
            ++calls;
        });
    ASSERT_SOON(calls == 1, kWaitMs);
    ASSERT_TRUE(classes.has_value());
    ASSERT_FALSE(classes->isEmpty());
    ASSERT_EQ(cache().orbydSectionList().size(), classes->size());
    const auto section = cache().orbydSectionList().first();
    EXPECT_EQ(section->classId, classes->first().classId);
    EXPECT_FALSE(section->isExpand);
    EXPECT_EQ(cache().classIdSectionMap().value(QString::number(section->classId)), section);
    EXPECT_EQ(LQChatwelliClass::allRecordCount(), classes->size());

    // The pupils arrive later, each family group keyed in lower case.
    ASSERT_SOON(!section->students.isEmpty(), kWaitMs);
    const LQChatwelliStudent pupil = section->students.first();
    EXPECT_FALSE(pupil.groupId.isEmpty());
    EXPECT_EQ(cache().groupIdStudentMap().value(pupil.groupId.toLower()).studentId, pupil.studentId);
    ASSERT_SOON(LQChatwelliStudent::allRecordCount() >= section->students.size(), kWaitMs);

    // A class the server says has no pupils reports "班级没有学生" and keeps
    // the table's pupils; a class id of 0 does nothing at all.
    injectStatus(QStringLiteral("student_findByClassId.action"), -122);
    std::vector<std::optional<platform::Error>> answers;
    std::vector<qsizetype> sizes;
    cache().requsetAllStudentsWithClassId(section->classId, [&](const auto &students, bool, const auto &error) {
        answers.push_back(error);
        sizes.push_back(students ? students->size() : -1);
    });
    ASSERT_SOON(answers.size() == 2, kWaitMs);
    EXPECT_FALSE(answers[0].has_value());
    EXPECT_EQ(sizes[0], section->students.size());
    ASSERT_TRUE(answers[1].has_value());
    EXPECT_EQ(answers[1]->domain, "班级没有学生");
    EXPECT_EQ(answers[1]->code, -122);
    EXPECT_FALSE(section->students.isEmpty());
    bool called = false;
    cache().requsetAllStudentsWithClassId(0, [&](const auto &, bool, const auto &) { called = true; });
    QTest::qWait(300);
    EXPECT_FALSE(called);

    // A reset forgets everything in memory; the tables stay.
    cache().resetCache();
    EXPECT_TRUE(cache().orbydSectionList().isEmpty());
    EXPECT_TRUE(cache().groupIdStudentMap().isEmpty());
    EXPECT_GT(LQChatwelliStudent::allRecordCount(), 0);
}

TEST_F(ContactCacheTest, PupilOfAFamilyGroupKeepsTheAskedId)
{
    const QStringList groups = classGroups();
    ASSERT_FALSE(groups.isEmpty());
    std::optional<LQChatwelliStudent> pupil;
    std::optional<platform::Error> failure;
    bool done = false;
    const QString asked = groups.first().toUpper();
    cache().fetchStudentByGroupId(asked, [&](const auto &student, const auto &error) {
        pupil = student;
        failure = error;
        done = true;
    });
    ASSERT_SOON(done, kWaitMs);
    ASSERT_TRUE(pupil.has_value());
    EXPECT_EQ(pupil->groupId, asked);
    EXPECT_GT(pupil->studentId, 0);
    EXPECT_FALSE(pupil->studentName.isEmpty());
    EXPECT_FALSE(cache().groupIdStudentMap().contains(asked.toLower()));

    done = false;
    cache().fetchStudentByGroupId(QString(), [&](const auto &student, const auto &error) {
        pupil = student;
        failure = error;
        done = true;
    });
    ASSERT_TRUE(done);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->domain, "groupId为空");
}

TEST_F(ContactCacheTest, BlockedFamilyGroupsOnTheServerAndInTheTable)
{
    const QStringList groups = classGroups();
    ASSERT_GE(groups.size(), 2);
    const auto block = [&](const QString &id, bool on) {
        std::optional<std::optional<platform::Error>> result;
        if (on)
            cache().asyncBlockGroup(id, [&](const auto &error) { result = error; });
        else
            cache().asyncUnBlockGroup(id, [&](const auto &error) { result = error; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, kWaitMs));
        return result.value_or(platform::Error{QStringLiteral("no answer"), 0, {}});
    };
    const auto serverList = [&] {
        std::optional<QStringList> ids;
        bool done = false;
        cache().asyncGetBlockGroup([&](const auto &list, const auto &) {
            ids = list;
            done = true;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, kWaitMs));
        return ids;
    };

    // Nothing blocked: the server answers -421, taken as an empty list.
    EXPECT_FALSE(cache().isGetBlockGroup());
    (void)serverList();
    EXPECT_TRUE(cache().isGetBlockGroup());
    EXPECT_TRUE(cache().blockGourpSet().isEmpty());

    EXPECT_FALSE(block(groups[0].toUpper(), true).has_value());
    EXPECT_TRUE(cache().blockGourpSet().contains(groups[0].toLower()));
    EXPECT_TRUE(platform::ImKit::shared().ignoredGroupIds().contains(groups[0], Qt::CaseInsensitive));
    // Blocked again: -420 passes as done and changes nothing.
    EXPECT_FALSE(block(groups[0], true).has_value());

    // The server's list rewrites the table with its ids as sent.
    ASSERT_EQ(serverList(), QStringList{groups[0]});
    const QList<LQChatwelliGroup> rows = LQChatwelliGroup::queryAllRecords();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].groupId, groups[0]);
    EXPECT_TRUE(rows[0].isBlock);

    // After a reset the stored list still answers.
    cache().resetCache();
    EXPECT_FALSE(cache().isGetBlockGroup());
    std::optional<QSet<QString>> stored;
    cache().loadBlockGroupFromDB([&](const auto &set, const auto &) { stored = set; });
    ASSERT_SOON(stored.has_value(), kWaitMs);
    EXPECT_EQ(*stored, QSet<QString>{groups[0].toLower()});

    // A group the teacher is not in is refused with the status as code.
    const auto refused = block(QStringLiteral("fg999999"), true);
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->domain, "数据为空");
    EXPECT_EQ(refused->code, -2);

    EXPECT_FALSE(block(groups[0], false).has_value());
    EXPECT_FALSE(cache().blockGourpSet().contains(groups[0].toLower()));
    EXPECT_FALSE(platform::ImKit::shared().ignoredGroupIds().contains(groups[0], Qt::CaseInsensitive));
}

// Automatic login asks for the blocked groups before anything has made the
// group table in this user's file: the list is stored without a failed statement.
TEST_F(ContactCacheTest, BlockedGroupsOnAFreshUserFileLogNoFailedStatement)
{
    ASSERT_TRUE(HSDatabase::useDatabase(HSDatabase::userDatabaseName(987654)));
    const QStringList groups = classGroups();
    ASSERT_FALSE(groups.isEmpty());
    std::optional<platform::Error> blocked = platform::Error{QStringLiteral("no answer"), 0, {}};
    bool answered = false;
    cache().asyncBlockGroup(groups[0], [&](const auto &error) {
        blocked = error;
        answered = true;
    });
    ASSERT_SOON(answered, kWaitMs);
    ASSERT_FALSE(blocked.has_value());

    LogCapture log;
    cache().resetCache();
    bool done = false;
    cache().asyncGetBlockGroup([&](const auto &, const auto &) { done = true; });
    ASSERT_SOON(done, kWaitMs);
    EXPECT_TRUE(log.containing(QStringLiteral("HSDatabase")).isEmpty()) << log.lines().join('\n').toStdString();
    const QList<LQChatwelliGroup> rows = LQChatwelliGroup::queryAllRecords();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].groupId, groups[0]);

    bool unblocked = false;
    cache().asyncUnBlockGroup(groups[0], [&](const auto &) { unblocked = true; });
    ASSERT_SOON(unblocked, kWaitMs);
}

} // namespace
