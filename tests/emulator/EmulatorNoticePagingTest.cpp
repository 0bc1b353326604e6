// The class-notice list, paged the way the app pages it ("start" counts the
// rows received): every notice once, newest first, whatever shares a time and
// whatever is published between two pages.
#include "EmulatorState.h"
#include "SchoolServer.h"
#include "Seed.h"
#include "actions/Actions.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <httplib.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

namespace {

// Runs a school server inside the test process over a temporary database and compares the notices
// it serves over HTTP with a direct SQL query. SetUp prepares the database, starts the server and
// signs in; the class, teacher and session cookie it finds are shared by the helpers. addNotice
// writes to the database behind the server's back, page fetches one page, and readToTheEnd chains
// pages, each starting where the rows received so far end. expectedOrder gives the reference list,
// which also includes any notices of the class already there.
const std::string kPagingTeacher = "13800000001";

class EmulatorNoticePagingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_options.dbPath = m_dir.filePath("state.db").toStdString();
        m_options.seedDir = ORBIT_EMULATOR_DEMO_DIR;
        m_state = std::make_unique<EmulatorState>(m_options);
        std::string error;
        ASSERT_TRUE(m_state->db().open(m_options.dbPath, &error)) << error;
        ASSERT_TRUE(prepareDatabase(*m_state, &error)) << error;
        m_server = std::make_unique<SchoolServer>(*m_state, Base::Main);
        // Actions are registered before start, so no request can reach a server that lacks them.
        registerMainActions(*m_server);
        m_port = m_server->bind(0);
        ASSERT_GT(m_port, 0);
        m_state->setPort("main", m_port);
        m_server->start();

        const auto users = m_state->db().query("SELECT id, school_id FROM users WHERE phone = ?", {kPagingTeacher});
        ASSERT_EQ(users.size(), 1u);
        m_teacherId = users.front().integer("id");
        m_schoolId = users.front().integer("school_id");
        // The ordering makes the chosen class the same on each run when the teacher has several.
        const auto classes = m_state->db().query(
            "SELECT class_id FROM class_teachers WHERE user_id = ? ORDER BY class_id", {m_teacherId});
        ASSERT_FALSE(classes.empty());
        m_classId = classes.front().integer("class_id");

        httplib::Client client("127.0.0.1", m_port);
        const auto digest =
            QCryptographicHash::hash("123456", QCryptographicHash::Md5).toHex().toStdString();
        const auto reply = client.Post("/OrbitCampus/user_login.action",
                                       httplib::Params{{"userName", kPagingTeacher}, {"password", digest},
                                                       {"identifyCode", "DEVICE-PAGING"}});
        ASSERT_TRUE(reply);
        const auto cookie = reply->get_header_value("Set-Cookie");
        // Keeps only the name=value part before the first semicolon. Without a semicolon, find
        // gives npos and the whole header stays; a reply without the header leaves an empty
        // string, which the next check catches.
        m_cookie = cookie.substr(0, cookie.find(';'));
        ASSERT_FALSE(m_cookie.empty());
    }

    void TearDown() override
    {
        // GoogleTest calls TearDown even after a failed assertion in SetUp, when the server may
        // not exist yet.
        if (m_server)
            m_server->stop();
    }

    std::int64_t addNotice(const std::string &created)
    {
        const auto id = m_state->db().insert(
            "INSERT INTO class_notices(school_id, author_id, title, content, remark, created) VALUES (?, ?, ?, ?, ?, ?)",
            {m_schoolId, m_teacherId, std::string("班级通知"), std::string("text"), std::string("班级通知"), created});
        // Without this link row the notice belongs to no class, and the join in expectedOrder
        // would leave it out.
        m_state->db().insert("INSERT INTO class_notice_classes(notice_id, class_id) VALUES (?, ?)", {id, m_classId});
        return id;
    }

    // The ids of one page; an empty list with `ok` false when the reply is not a list.
    std::vector<std::int64_t> page(std::int64_t start, int limit, bool *ok)
    {
        httplib::Client client("127.0.0.1", m_port);
        const httplib::Params form{{"start", std::to_string(start)},
                                   {"limit", std::to_string(limit)},
                                   {"schoolId", std::to_string(m_schoolId)},
                                   {"classId", std::to_string(m_classId)}};
        const auto reply =
            client.Post("/OrbitCampus/notice_findTeacherNoticeByClassId.action", {{"Cookie", m_cookie}}, form);
        std::vector<std::int64_t> ids;
        // No reply becomes an empty object, whose status reads as 0, so ok turns false.
        const auto json = reply ? QJsonDocument::fromJson(QByteArray::fromStdString(reply->body)).object()
                                : QJsonObject();
        *ok = json.value("status").toInt() == 1 && json.value("notices").isArray();
        for (const auto &notice : json.value("notices").toArray())
            ids.push_back(notice.toObject().value("noticeId").toInteger());
        return ids;
    }

    // Pages as the app does until a page comes back short; `between` runs
    // after each page.
    std::vector<std::int64_t> readToTheEnd(int limit, const std::function<void(int)> &between = {})
    {
        std::vector<std::int64_t> all;
        // The cap ends the loop even if the server keeps returning full pages.
        for (int pageNo = 0; pageNo < 1000; ++pageNo) {
            bool ok = false;
            // With 20 rows and a limit of 6 the starts are 0, 6, 12 and 18, and the last page's 2
            // rows end the loop. With 18 rows the fourth page is empty and ends it.
            const auto ids = page(std::int64_t(all.size()), limit, &ok);
            EXPECT_TRUE(ok);
            all.insert(all.end(), ids.begin(), ids.end());
            if (!ok || int(ids.size()) < limit)
                break;
            // Not reached after the short or failed page that ends the loop.
            if (between)
                between(pageNo);
        }
        return all;
    }

    // Every notice of the class, newest first, equal times by id, from the table.
    std::vector<std::int64_t> expectedOrder()
    {
        std::vector<std::int64_t> ids;
        for (const auto &row : m_state->db().query(
                 "SELECT n.id FROM class_notices n JOIN class_notice_classes c ON c.notice_id = n.id "
                 "WHERE c.class_id = ? ORDER BY n.created DESC, n.id DESC",
                 {m_classId}))
            ids.push_back(row.integer("id"));
        return ids;
    }

    // Declared first so that it is destroyed last: the directory is removed only after the server
    // and the state are gone.
    QTemporaryDir m_dir;
    EmulatorOptions m_options;
    std::unique_ptr<EmulatorState> m_state;
    std::unique_ptr<SchoolServer> m_server;
    int m_port = 0;
    std::int64_t m_teacherId = 0, m_schoolId = 0, m_classId = 0;
    std::string m_cookie;
};

TEST_F(EmulatorNoticePagingTest, EveryNoticeOnceInOrderWithTiesAndPagesOfEverySize)
{
    // Runs of notices sharing one second, ids not in time order.
    for (int i = 0; i < 9; ++i)
        addNotice("2031-05-02 08:00:00");
    addNotice("2031-05-03 09:30:00");
    for (int i = 0; i < 7; ++i)
        addNotice("2031-05-01 12:00:00");
    // Shares its second with the first run but is inserted after the other dates, so sorting by id
    // alone would misplace it.
    addNotice("2031-05-02 08:00:00");
    const auto expected = expectedOrder();
    // 9 + 1 + 7 + 1 notices were added here; the class may hold more.
    ASSERT_GE(expected.size(), 18u);

    // Small limits make page boundaries fall inside the runs of equal times.
    for (const int limit : {1, 6, 10, 7}) {
        SCOPED_TRACE(limit);
        EXPECT_EQ(readToTheEnd(limit), expected);
    }
}

TEST_F(EmulatorNoticePagingTest, NoticesPublishedBetweenPagesNeitherRepeatNorHideOlderOnes)
{
    // The zero padding keeps text order equal to time order: "08:00:9" would sort after
    // "08:00:10".
    for (int i = 0; i < 20; ++i)
        addNotice("2031-05-02 08:00:" + std::string(i < 10 ? "0" : "") + std::to_string(i));
    const auto before = expectedOrder();

    std::vector<std::int64_t> added;
    // Each new notice goes to the head and shifts the older ones down by one. By plain position,
    // the second page, starting at 6, would repeat the sixth row of the first.
    const auto all = readToTheEnd(6, [&](int) { added.push_back(addNotice("2031-06-01 10:00:00")); });

    // The older list comes whole and once; the new ones belong to the next refresh.
    EXPECT_EQ(all, before);
    const std::set<std::int64_t> unique(all.begin(), all.end());
    EXPECT_EQ(unique.size(), all.size());
    bool ok = false;
    const auto refreshed = page(0, int(added.size()), &ok);
    ASSERT_TRUE(ok);
    // The added notices share one time, so the higher id, inserted later, comes first.
    std::vector<std::int64_t> newestFirst(added.rbegin(), added.rend());
    EXPECT_EQ(refreshed, newestFirst);
}

TEST_F(EmulatorNoticePagingTest, APageNoEarlierPageLedToIsServedByPosition)
{
    for (int i = 0; i < 12; ++i)
        addNotice("2031-05-02 08:00:00");
    const auto expected = expectedOrder();
    bool ok = false;
    // Nothing was read up to row 5 beforehand, so the reply must hold positions 5 to 8, counted
    // from 0.
    const auto middle = page(5, 4, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(middle, std::vector<std::int64_t>(expected.begin() + 5, expected.begin() + 9));
}

} // namespace
