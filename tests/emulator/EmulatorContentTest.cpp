// Content bodies of class-circle posts and homework: only the app's shape is
// taken in, and whatever an older database holds never makes a reader fail.
#include "EmulatorClient.h"

#include "Database.h"
#include "JsonText.h"
#include "support/EmulatorProcess.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Left open on purpose: neither the video object nor the body around it is closed. A case either
// goes on with a cover and then "}}", or adds "}}" at once.
const std::string kVideo = R"("video":{"url":"http://127.0.0.1:1/","groupName":"group1","fileId":"M00/a.mp4")";

class EmulatorContentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(m_emulator.start(&error)) << error.toStdString();
        // Made here and not with the fixture, because the client looks up its port when it is
        // built and the emulator has one only after it has started.
        m_teacher = std::make_unique<EmulatorClient>(m_emulator, QStringLiteral("main"), "/OrbitCampus");
        ASSERT_EQ(teacher().login("13800000001", "123456", "DEVICE-A").status(), 1); // user 2, 小一班
    }

    EmulatorClient &teacher() { return *m_teacher; }

    EmulatorProcess m_emulator;
    std::unique_ptr<EmulatorClient> m_teacher;
};

TEST_F(EmulatorContentTest, PublishingTakesOnlyTheAppsContentBodies)
{
    // Each refused body has one thing wrong and is otherwise close to an accepted one, so a
    // failing row names the rule that broke. The accepted rows show what may be missing: a
    // picture's thumbnail and a clip's cover, and the text may be empty.
    const struct
    {
        const char *name;
        std::string content;
        int status;
    } cases[] = {
        {"text", R"({"text":"a"})", 1},
        {"pictures", R"({"text":"","pic_urls":[{"image":"http://h/a.jpg","thumbnail_pic":"http://h/a_s.jpg"}]})", 1},
        {"a picture without thumbnail", R"({"text":"a","pic_urls":[{"image":"http://h/a.jpg"}]})", 1},
        {"a clip with its cover", R"({"text":"a",)" + kVideo + R"(,"thumbnail_pic":"http://h/c.jpg"}})", 1},
        {"a clip without cover", R"({"text":"a",)" + kVideo + "}}", 1},
        {"a cover that is a list", R"({"text":"a",)" + kVideo + R"(,"thumbnail_pic":[1]}})", -1},
        {"a clip without its file", R"({"text":"a","video":{"url":"u","groupName":"g"}})", -1},
        {"text that is an object", R"({"text":{}})", -1},
        {"pictures that are numbers", R"({"text":"a","pic_urls":[1]})", -1},
        {"a thumbnail that is an object", R"({"text":"a","pic_urls":[{"image":"i","thumbnail_pic":{}}]})", -1},
        {"pictures that are no list", R"({"text":"a","pic_urls":"i"})", -1},
        {"ten pictures", R"({"text":"a","pic_urls":[)" + [] {
             // Builds ten entries that would each be accepted alone, with a comma before all but
             // the first, so only their number can be the reason for the refusal.
             std::string list;
             for (int i = 0; i < 10; ++i)
                 list += std::string(i ? "," : "") + R"({"image":"i"})";
             return list;
         }() + "]}",
         -1},
        {"pictures and a clip", R"({"text":"a","pic_urls":[{"image":"i"}],)" + kVideo + "}}", -1},
        {"an unknown member", R"({"text":"a","script":"x"})", -1},
        {"an empty object", "{}", -1},
        {"a list", R"(["a","b"])", -1},
        {"no JSON", "hello", -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The same body goes to both publishing actions, since posts and homework must agree on
        // what they take. Class 1 is the teacher's own, so a refusal comes from the content and
        // not from the class.
        const auto post = teacher().post("talkRecord_publishTalkRecord.action", {{"content", c.content}, {"classIds[0]", "1"}});
        EXPECT_EQ(post.status(), c.status) << post.body;
        const auto homework = teacher().post("assignmentsClass_publishAssignments.action",
                                             {{"content", c.content}, {"classIds[0]", "1"}, {"assignmentType", "手工"}});
        EXPECT_EQ(homework.status(), c.status) << homework.body;
    }
}

// Bodies an older emulator stored unchecked: every reader still answers.
TEST_F(EmulatorContentTest, StoredBodiesNeverFailAReader)
{
    // These go wrong at different depths: a member of the wrong type, a list where an object
    // belongs and the reverse, a body that is a list, and text that is not JSON at all.
    const std::string bodies[] = {
        R"({"text":"a","video":{"thumbnail_pic":[1]}})",
        R"({"text":{}})",
        R"({"pic_urls":[1]})",
        R"({"pic_urls":[{"thumbnail_pic":{}}]})",
        R"({"pic_urls":{"a":{"thumbnail_pic":1}},"video":[]})",
        R"({"video":{"url":1,"thumbnail_pic":"/media/x.jpg"}})",
        R"([1,{"text":2}])",
        "not json",
    };
    std::vector<std::string> tokens;
    {
        // The rows are written straight into the emulator's database file while it runs, past the
        // check that publishing makes. The scope closes this second connection before the readers
        // are asked.
        Database db;
        std::string error;
        ASSERT_TRUE(db.open(m_emulator.dbPath().toStdString(), &error)) << error;
        int n = 0;
        for (const auto &body : bodies) {
            // 31 letters and one digit give the 32 characters of a share token. The eight bodies
            // get the endings 0 to 7; the remainder keeps it to one digit, so more than ten bodies
            // would repeat a token.
            const auto token = std::string(31, 'f') + std::to_string(n++ % 10);
            const auto id = db.insert("INSERT INTO talk_records(user_id, content, created, permission_type, share_token) "
                                      "VALUES(2, ?, strftime('%s','now'), '', ?)",
                                      {body, token});
            ASSERT_GT(id, 0);
            // Ties the post to class 1, as publishing to that class would. The result is the
            // number of rows changed, so 1 means the link was stored.
            ASSERT_EQ(db.run("INSERT INTO talk_record_classes(talk_id, class_id) VALUES(?, 1)", {id}), 1);
            ASSERT_GT(db.insert("INSERT INTO hw_assignments(class_id, teacher_id, assignment_type, content, date) "
                                "VALUES(1, 2, '手工', ?, '2026-01-01 08:00:00')",
                                {body}),
                      0);
            tokens.push_back(token);
        }
    }
    EmulatorClient director(m_emulator, QStringLiteral("main"), "/OrbitCampus");
    ASSERT_EQ(director.login("13800000000", "123456", "DEVICE-D").status(), 1);
    // Read by the author and by the director, as the two may be shown the same rows by different
    // ways. The limit of 50 leaves room for all eight stored bodies.
    for (auto *viewer : {&teacher(), &director}) {
        const auto growth = viewer->post("talkRecord_findTalkByUserId.action", {{"userId", "2"}, {"limit", "50"}});
        // The HTTP status is checked apart from the JSON one, so a reader that breaks down is told
        // apart from one that answers with a refusal.
        EXPECT_EQ(growth.httpStatus, 200) << growth.body;
        EXPECT_EQ(growth.status(), 1) << growth.body;
        const auto timeline = viewer->post("talkRecord_findTalkRecordsByUserId.action", {{"limit", "50"}});
        EXPECT_EQ(timeline.httpStatus, 200) << timeline.body;
        EXPECT_EQ(timeline.status(), 1);
        const auto homework = viewer->post("assignmentsClass_findByClassId.action", {{"classId", "1"}, {"limit", "50"}});
        EXPECT_EQ(homework.httpStatus, 200) << homework.body;
        EXPECT_EQ(homework.status(), 1);
    }
    // A bare client without a cookie: the shared page has to open for someone who has no session.
    httplib::Client page("127.0.0.1", m_emulator.port(QStringLiteral("main")));
    for (const auto &token : tokens) {
        SCOPED_TRACE(token);
        const auto shared = page.Get(("/OrbitCampus/talkRecord_getTalkRecordUrl.action?shareToken=" + token).c_str());
        ASSERT_TRUE(shared);
        EXPECT_EQ(shared->status, 200) << shared->body;
    }
}

// The notice list writes its reply as text of its own: whatever a pupil's
// record holds, the reply stays JSON that says exactly that.
TEST_F(EmulatorContentTest, NoticeListWritesStoredTextAsItIs)
{
    // One entry for each thing a JSON writer must get right: quotes, a backslash, line breaks and
    // tabs, other control bytes, a closing tag and an empty name.
    const std::string names[] = {"\"引号\"", "a\\b", "行\n尾\t", std::string("\x01\x1f", 2), "</script>", ""};
    for (const auto &name : names) {
        SCOPED_TRACE(name);
        std::string written;
        jsontext::appendQuoted(written, name);
        // The notice list's own quoting must match the general JSON writer byte for byte, which is
        // checked here before the server is involved.
        EXPECT_EQ(written, jsontext::write(Json::Value(name)));
    }
    {
        Database db;
        std::string error;
        ASSERT_TRUE(db.open(m_emulator.dbPath().toStdString(), &error)) << error;
        // The first pupils of 小一班, whom every notice to the class reaches.
        const auto pupils = db.query("SELECT id FROM students WHERE class_id = 1 ORDER BY id LIMIT 6");
        // There must be a pupil for each of the six names, otherwise the loop below would leave
        // some of them untested.
        ASSERT_EQ(pupils.size(), std::size(names));
        // The number gets the name one place further on, wrapping at the end: pupil 0 has names[0]
        // and number names[1], pupil 5 has names[5] and number names[0]. A reply that mixed up the
        // two fields would therefore be noticed.
        for (size_t i = 0; i < pupils.size(); ++i)
            ASSERT_EQ(db.run("UPDATE students SET name = ?, student_no = ? WHERE id = ?",
                             {names[i], names[(i + 1) % std::size(names)], pupils[i].integer("id")}),
                      1);
    }
    const auto list = teacher().post("notice_findTeacherNoticeByClassId.action",
                                     {{"schoolId", "1"}, {"start", "0"}, {"limit", "20"}});
    ASSERT_EQ(list.status(), 1) << list.body;
    const auto notices = list.json.value(QStringLiteral("notices")).toArray();
    ASSERT_FALSE(notices.isEmpty()) << list.body;
    for (const auto &notice : notices) {
        const auto students = notice.toObject().value(QStringLiteral("students")).toArray();
        // The class may have more pupils than were changed, so the list may be longer. The first
        // six are compared by position, which relies on the reply listing pupils in the order of
        // their ids, as the query above did.
        ASSERT_GE(students.size(), qsizetype(std::size(names))) << list.body;
        for (size_t i = 0; i < std::size(names); ++i) {
            const auto pupil = students.at(qsizetype(i)).toObject();
            EXPECT_EQ(pupil.value(QStringLiteral("studentName")).toString().toStdString(), names[i]);
            EXPECT_EQ(pupil.value(QStringLiteral("studentNo")).toString().toStdString(),
                      names[(i + 1) % std::size(names)]);
        }
    }
}

// The public page of a post opens by its share token only, never by its number.
TEST_F(EmulatorContentTest, SharePageNeedsTheToken)
{
    const auto published = teacher().post("talkRecord_publishTalkRecord.action",
                                          {{"content", R"({"text":"只给班级看的说说"})"}, {"classIds[0]", "1"}});
    ASSERT_EQ(published.status(), 1);
    const auto id = std::to_string(published.json.value("talkRecordId").toInteger());
    const auto token = published.json.value("shareToken").toString().toStdString();
    // Stops here on a token of another length, since the requests below are built from it.
    ASSERT_EQ(token.size(), 32u);
    // Reading the post again must give the token handed out at publishing, not a new one, or links
    // already shared would stop working.
    const auto listed = teacher().post("talkRecord_findTalkRecordById.action", {{"talkRecordId", id}});
    EXPECT_EQ(listed.json.value("shareToken").toString().toStdString(), token);

    httplib::Client page("127.0.0.1", m_emulator.port(QStringLiteral("main")));
    // A failed request gives an empty text, which would also pass the checks that the post is
    // absent. The first check, where the text must be found, shows that the page does answer.
    const auto show = [&page](const std::string &query) {
        const auto result = page.Get(("/OrbitCampus/talkRecord_getTalkRecordUrl.action?" + query).c_str());
        return result ? result->body : std::string();
    };
    EXPECT_NE(show("talkRecordId=" + id + "&shareToken=" + token).find("只给班级看的说说"), std::string::npos);
    // The post's number is right but no token comes with it. Numbers can be counted through, so
    // the number alone must not show a post meant for one class.
    EXPECT_EQ(show("talkRecordId=" + id).find("只给班级看的说说"), std::string::npos);
    EXPECT_EQ(show("shareToken=" + std::string(32, '0')).find("只给班级看的说说"), std::string::npos);
}

} // namespace
