// The homework service and records against a private emulator: the local
// refusals, the lists and their heights, and the server's refusals of what
// a teacher may not do.
#include "homework/LQHeartCommentViewController.h"
#include "homework/LQTaskInfoCommentModel.h"
#include "homework/OCAssignmentService.h"
#include "support/SignedInEmulatorTest.h"
#include "support/Wait.h"
#include "ui/StarRatingView.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Checks the homework service by calling it and waiting for its callbacks, and checks the record
// types by feeding them JSON and comparing measured heights. In the service tests an Outcome links
// the two callbacks of a call to the waiting test: either callback marks it done, and the failure
// one also stores the error. The fixture's helpers wrap this wait, so a test can treat a list
// request or a refusal as a plain return value. The record and hearts tests use no emulator and
// run their cases from tables. Sign-in decides what the server allows, so the account must be
// chosen before the calls it should govern.
constexpr int kWait = 10000;
const QString kTwoClassTeacher = QStringLiteral("13800000003"); // teaches 中一班 and 大一班

// An empty error together with done means success. An Outcome that is used for a second wait has
// to be reset first, because done stays true.
struct Outcome
{
    bool done = false;
    std::optional<platform::Error> error;
};

// The returned callback holds a reference, so the Outcome must live until the reply has arrived.
// The error is stored before done is set, so whoever sees done can already read the error.
OCAssignmentService::Failure failInto(Outcome &outcome)
{
    return [&outcome](const platform::Error &error) {
        outcome.error = error;
        outcome.done = true;
    };
}

OCContentModel textContent(const QString &text)
{
    OCContentModel content;
    content.setText(text);
    return content;
}

// Text that does not parse yields an empty object rather than a failure here, so a typo in a
// literal shows up later as missing fields.
QJsonObject entry(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

} // namespace

class HomeworkServiceTest : public SignedInEmulatorTest
{
protected:
    // Fetches one page of at most five rows, where start is a row offset and not a page number.
    // The checks are EXPECT ones because a function that returns a value cannot use the ASSERT
    // macros.
    OCAssignmentService::AssignmentList classList(qint64 classId, qint64 start, qint64 *count = nullptr)
    {
        Outcome outcome;
        OCAssignmentService::AssignmentList list;
        OCAssignmentService::getAssignmentsListByClassId(
            classId, start, 5,
            [&](qint64 total, const OCAssignmentService::AssignmentList &rows) {
                list = rows;
                // The total covers the whole class, not just this page, and is handed over only
                // when the caller asks for it.
                if (count)
                    *count = total;
                outcome.done = true;
            },
            failInto(outcome));
        EXPECT_SOON(outcome.done, kWait);
        EXPECT_FALSE(outcome.error) << (outcome.error ? outcome.error->domain.toStdString() : "");
        return list;
    }

    // The status the server answers to a call; 1 for success.
    template <class Call>
    int statusOf(Call call)
    {
        Outcome outcome;
        // The call receives a success callback without arguments and a failure callback. Service
        // methods whose success passes a value need a small adapter lambda at the call site.
        call([&] { outcome.done = true; }, failInto(outcome));
        EXPECT_SOON(outcome.done, kWait);
        // A missing error reads as success, so the wait above is what tells a reply that never
        // came from a good one.
        return outcome.error ? outcome.error->code : 1;
    }
};

TEST_F(HomeworkServiceTest, RefusesEmptyArgumentsBeforeSendingAnything)
{
    // Each row leaves out something the service needs and passes an empty success callback. The
    // four publishing rows expect the same message, so the message does not tell which argument
    // was refused.
    const struct {
        const char *name;
        std::function<void(OCAssignmentService::Failure)> call;
        QString message;
    } cases[] = {
        {"publish to no class", [](auto f) { OCAssignmentService::publishAssignmentsWithClassIds({}, QStringLiteral("亲子作业"), textContent(QStringLiteral("x")), {}, f); }, OCAssignmentService::kPublishRefused},
        {"publish without type", [](auto f) { OCAssignmentService::publishAssignmentsWithClassIds({1}, {}, textContent(QStringLiteral("x")), {}, f); }, OCAssignmentService::kPublishRefused},
        {"publish without content", [](auto f) { OCAssignmentService::publishAssignmentsWithClassIds({1}, QStringLiteral("亲子作业"), std::nullopt, {}, f); }, OCAssignmentService::kPublishRefused},
        {"publish an empty body", [](auto f) { OCAssignmentService::publishAssignmentsWithClassIds({1, 2}, QStringLiteral("亲子作业"), OCContentModel(), {}, f); }, OCAssignmentService::kPublishRefused},
        {"comment without text", [](auto f) { OCAssignmentService::addAssignmentsDisscussWithContent({}, 1, std::nullopt, std::nullopt, {}, f); }, OCAssignmentService::kCommentRefused},
        {"review nothing", [](auto f) { OCAssignmentService::reviewAssignmentsWithId(1, {}, std::nullopt, QStringLiteral("3"), {}, f); }, OCAssignmentService::kReviewRefused},
        {"delete no homework", [](auto f) { OCAssignmentService::deleteAssignmentsByIds({}, {}, f); }, OCAssignmentService::kDeleteRefused},
        {"delete no submission", [](auto f) { OCAssignmentService::deleteCompletaByIds({}, {}, f); }, OCAssignmentService::kDeleteCompletasRefused},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<platform::Error> error;
        c.call([&error](const platform::Error &e) { error = e; });
        // Answered before the call returned: nothing went to the server.
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->code, OCAssignmentService::kArgumentError);
        EXPECT_EQ(error->domain, c.message);
    }
}

TEST_F(HomeworkServiceTest, ListsAClassPageByPageWithDecodedBodies)
{
    signIn(kTeacher);
    qint64 count = 0;
    // With seven rows and pages of five, offset 0 gives five rows, offset 5 gives the remaining
    // two and offset 10 gives none.
    const auto first = classList(1, 0, &count);
    EXPECT_EQ(count, 7);
    ASSERT_EQ(first.size(), 5);
    EXPECT_EQ(first.first()->assignmentType, QStringLiteral("亲子作业"));
    EXPECT_EQ(first.first()->contentModel.imageArray().size(), 2);
    // 110 is the fixed part of a row's height, as RowHeightsFollowTheContent spells out, so a
    // larger value shows that the content of listed rows has been measured.
    EXPECT_GT(first.first()->cellHeight, 110);
    const auto second = classList(1, 5);
    ASSERT_EQ(second.size(), 2);
    // The last row of one page and the first of the next must differ, or the offset would be
    // repeating a row.
    EXPECT_NE(second.first()->assignmentId, first.last()->assignmentId);
    // Reading past the end is an empty success: classList also checks that no error came back.
    EXPECT_TRUE(classList(1, 10).isEmpty());
}

TEST_F(HomeworkServiceTest, TheServerRefusesWhatTheTeacherMayNotDo)
{
    signIn(kTeacher);
    const auto own = classList(1, 0);
    // The list must not be empty, since first() is used on it further down.
    ASSERT_FALSE(own.isEmpty());
    Outcome outcome;
    // 中一班's homework, read through the server directly (she does not teach it).
    const auto other = post(OCAssignmentService::kListAction, {{QStringLiteral("classId"), 2}});
    EXPECT_EQ(other.value(QStringLiteral("status")).toInt(), -501);

    // Class 1 is hers and class 2 is not. One class she does not teach is enough to have the whole
    // publishing refused, with the same code as the direct read above.
    EXPECT_EQ(statusOf([](auto done, auto fail) {
                  OCAssignmentService::publishAssignmentsWithClassIds({1, 2}, QStringLiteral("课堂作业"),
                                                                      textContent(QStringLiteral("读书")),
                                                                      [done](qint64) { done(); }, fail);
              }),
              -501);

    // The submissions of her newest homework: one is reviewed already.
    OCAssignmentService::CompletaList works;
    // The 5 and the 3 match the sizes checked below: five submissions, and three comments with the
    // first of them.
    OCAssignmentService::GetCompletasListByAssignmentId(
        own.first()->assignmentId, 0, 5, 0, 3,
        [&](const OCAssignmentService::CompletaList &list) {
            works = list;
            outcome.done = true;
        },
        failInto(outcome));
    ASSERT_SOON(outcome.done, kWait);
    // The exact size also guards the later works.at(2).
    ASSERT_EQ(works.size(), 5);
    const auto reviewed = works.first();
    // The refusal tested next depends on this submission having a review, so the test stops here
    // if it has none.
    ASSERT_FALSE(reviewed->reviewContent.isNull());
    EXPECT_EQ(reviewed->disscussList.size(), 3); // three of its five comments come along
    const qint64 assignmentId = own.first()->assignmentId;
    // Even the teacher who owns the homework cannot review a submission twice; the new text and
    // grade do not matter.
    EXPECT_EQ(statusOf([&](auto done, auto fail) {
                  OCAssignmentService::reviewAssignmentsWithId(assignmentId, {reviewed->completaId},
                                                               QStringLiteral("再点评一次"), QStringLiteral("4"),
                                                               done, fail);
              }),
              -238);

    // Another teacher may neither review nor delete her homework.
    signIn(kTwoClassTeacher);
    // This takes a different submission from the reviewed one and expects a different code, -239
    // instead of -238, so the refusal concerns the teacher and not an earlier review.
    EXPECT_EQ(statusOf([&](auto done, auto fail) {
                  OCAssignmentService::reviewAssignmentsWithId(assignmentId, {works.at(2)->completaId},
                                                               std::nullopt, QStringLiteral("4"), done, fail);
              }),
              -239);
    EXPECT_EQ(statusOf([&](auto done, auto fail) {
                  OCAssignmentService::deleteAssignmentsByIds({assignmentId}, done, fail);
              }),
              -236);
    // Posting directly leaves out the service's own delete method and tests the server's check.
    // The list of ids travels as indexed keys, here just completaIds[0].
    const auto reply = post(OCAssignmentService::kDeleteCompletasAction,
                            {{QStringLiteral("completaIds[0]"), works.at(2)->completaId}});
    EXPECT_EQ(reply.value(QStringLiteral("status")).toInt(), -236);

    // Her own publishing reaches both of her classes.
    qint64 newId = 0;
    // done is still true from the submissions request. Without this reset the wait below would end
    // at once and newId would be read before the reply.
    outcome = {};
    OCAssignmentService::publishAssignmentsWithClassIds({2, 3}, QStringLiteral("手工"), textContent(QStringLiteral("剪纸")),
                                                        [&](qint64 id) {
                                                            newId = id;
                                                            outcome.done = true;
                                                        },
                                                        failInto(outcome));
    ASSERT_SOON(outcome.done, kWait);
    EXPECT_GT(newId, 0);
    // The new homework is expected at the head of both lists, so rows come newest first. One class
    // is checked by its text and the other by its type.
    EXPECT_EQ(classList(2, 0).first()->contentModel.text(), QStringLiteral("剪纸"));
    EXPECT_EQ(classList(3, 0).first()->assignmentType, QStringLiteral("手工"));
}

TEST_F(HomeworkServiceTest, FailuresCarryTheServersStatusMessage)
{
    signIn(kTeacher);
    injectStatus(OCAssignmentService::kListAction, -235);
    Outcome outcome;
    // The success callback is empty, so done can become true only through failInto; a reply taken
    // for a success would show as a timeout.
    OCAssignmentService::getAssignmentsListByClassId(1, 0, 5, {}, failInto(outcome));
    ASSERT_SOON(outcome.done, kWait);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code, -235);
    // The error carries the server's number in code and the readable message in domain.
    EXPECT_EQ(outcome.error->domain, QStringLiteral("没有班级作业"));
}

TEST(HomeworkRecordsTest, RowHeightsFollowTheContent)
{
    // The default phone is 375 points wide.
    const double w = 375;
    const struct {
        const char *name;
        const char *content;
        // Expected contentImageHeight, spacing included. At 375 points one picture gives 339 / 1.5
        // + 8 = 234, three give 323 / 3 + 20, about 127.67, and a clip takes the same 234 as one
        // picture.
        double pictures;
    } cases[] = {
        {"no picture", R"({"text":"a"})", 0},
        {"one picture", R"({"text":"a","pic_urls":[{"image":"x.jpg"}]})", (w - 36) / 1.5 + 8},
        {"three pictures", R"({"text":"a","pic_urls":[{"image":"x"},{"image":"y"},{"image":"z"}]})", (w - 52) / 3 + 20},
        {"a clip", R"({"text":"a","video":{"url":"http://127.0.0.1:1","groupName":"group1","fileId":"c.mp4"}})", (w - 36) / 1.5 + 8},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The base record is the same for all cases and has an empty body; the case's own body
        // replaces it below.
        auto record = OCAssignmentsModel::fromReply(entry(
            R"({"assignmentId":1,"classId":1,"completaCount":0,"teacherId":2,"content":"","date":"2026-01-01 10:00:00","assignmentType":"亲子作业"})"));
        ASSERT_TRUE(record);
        record->contentModel = OCContentModel::initWidthJsonString(QString::fromUtf8(c.content));
        // Measuring has to follow the change of body, because the heights checked below belong to
        // the new content.
        record->contentHandle();
        EXPECT_NEAR(record->contentImageHeight, c.pictures, 0.01);
        // The label's height is taken from the record, since text size depends on the fonts
        // present; what is tested is how the parts add up.
        EXPECT_NEAR(record->cellHeight, record->contentLabelHeight + c.pictures + 110, 0.01);
    }
    // Without an assignmentType, and with a date that is no time, the reply gives no record at
    // all.
    EXPECT_FALSE(OCAssignmentsModel::fromReply(entry(
        R"({"assignmentId":1,"classId":1,"completaCount":0,"teacherId":2,"content":"","date":"x"})")));
}

TEST(HomeworkRecordsTest, SubmissionHeightsCountHeartsAndTheFirstThreeComments)
{
    // A submission lacking the comment list is rejected, while the cases below show that an empty
    // list is accepted.
    EXPECT_FALSE(OCCompleteAssignmentModel::fromReply(entry(R"({"completaId":1})")));
    // The heart count may arrive as text or as a number. A missing count and a zero both take no
    // height, and three hearts take 24.
    const struct {
        const char *name;
        const char *json;
        double hearts;
        int commentsMeasured;
    } cases[] = {
        {"no hearts, no comments", R"({"completaId":1,"disscussList":[]})", 0, 0},
        {"zero hearts", R"({"completaId":1,"fewStar":"0","disscussList":[]})", 0, 0},
        {"three hearts", R"({"completaId":1,"fewStar":3,"disscussList":[]})", 24, 0},
        {"five comments", R"({"completaId":1,"disscussList":[{"contents":"a"},{"contents":"b"},{"contents":"c"},{"contents":"d"},{"contents":"e"}]})", 0, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto record = OCCompleteAssignmentModel::fromReply(entry(c.json));
        ASSERT_TRUE(record);
        record->contentHandle();
        EXPECT_EQ(record->fewStarContentViewHeight, c.hearts);
        // Comments after the third stay at height 0, so this sum over the whole list equals the
        // height of the measured ones. With five comments, three count.
        double comments = 0;
        for (int i = 0; i < record->disscussList.size(); ++i) {
            if (i < c.commentsMeasured)
                EXPECT_GT(record->disscussList.at(i).cellHeight, 0);
            else
                EXPECT_EQ(record->disscussList.at(i).cellHeight, 0);
            comments += record->disscussList.at(i).cellHeight;
        }
        EXPECT_EQ(record->commentViewHeight, comments);
        // A submission without review measures the placeholder.
        EXPECT_EQ(record->reviewContentHeight, OCCompleteAssignmentModel::reviewTextSize(QStringLiteral("老师暂未点评")));
    }
    // An unknown key is ignored, and a comment has no height until it is measured.
    const auto comment = LQTaskInfoCommentModel::infoCommentWithDict(entry(R"({"nick":"王","extra":1})"));
    EXPECT_EQ(comment.nick, QStringLiteral("王"));
    EXPECT_EQ(comment.cellHeight, 0);
}

TEST(HeartsTest, ATouchOfTheStarsGivesItsHearts)
{
    // The expected values fit the share times five, rounded to the nearest whole: 0.03 gives 0.15
    // and so 0, 0.5 gives 2.5 and so 3. A touch beyond the right edge, 1.4, stays at five.
    const struct {
        double at; // share of the width
        qint64 hearts;
    } cases[] = {{0.03, 0}, {0.3, 2}, {0.5, 3}, {0.79, 4}, {1.0, 5}, {1.4, 5}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.at);
        const float score = StarRatingView::scoreAt(c.at * 240, 240, 5);
        EXPECT_EQ(LQHeartCommentViewController::heartsOf(score), c.hearts);
    }
    // Untouched stars give five.
    EXPECT_EQ(LQHeartCommentViewController::heartsOf(1.0f), 5);
}
