/*
 * Checks two parts of the service layer that are used here without a server: the texts for status
 * numbers, and the model that reads and writes text, pictures and a video as JSON. The status
 * tests look at single values, at shared texts and at how many statuses have a text of their own.
 * The content tests either fill a model through its setters and parse what it writes, or build one
 * from input text and read its fields. Writing a video takes its address from ServiceConfig, which
 * is shared by the process, so that test sets it first and clears it at the end.
 */
#include "service/OCContentModel.h"
#include "service/OCServiceStatusCode.h"
#include "service/ServiceConfig.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// Statuses without a text of their own get "未知状态码". Among those tried, 2 and -95 lie right beside
// the named statuses 1 and -94, so a range taken too wide would show.
TEST(OCServiceStatusCodeTest, MessagesAndErrors)
{
    const struct { qint64 status; const char *text; } cases[] = {
        {1, "成功"},
        {-4, "密码错误"},
        {-121, "老师没教班级"},
        {-160, "该用户没有需要审核 加入班级的数据"},
        {-500, "用户未登录"},
        {-502, "你的账号已在另一台手机上登录。如非本人操作，则密码可能已泄露，建议你重新登录修改密码或联系我们。"},
        {-10001, "未返回数据"},
        {0, "未知状态码"},
        {2, "未知状态码"},
        {-410, "未知状态码"},
        {-21, "未知状态码"},
        {-23, "未知状态码"},
        {-95, "未知状态码"},
        {std::numeric_limits<qint64>::min(), "未知状态码"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(OCServiceStatusCode::descriptionWithCode(c.status), QString::fromUtf8(c.text));
    }
    // An error made from a status has the text as its domain, the status as its code and no
    // further data.
    const auto error = OCServiceStatusCode::errorWithCode(-4);
    EXPECT_EQ(error.domain, QStringLiteral("密码错误"));
    EXPECT_EQ(error.code, -4);
    EXPECT_TRUE(error.userInfo.isEmpty());
}

TEST(OCServiceStatusCodeTest, SharedAndDefaultMessages)
{
    // The texts are compared with each other and not written out, so a shared text can be reworded
    // without a change here. Status 0 has no text of its own and stands for the default.
    const struct { const char *name; qint64 status; qint64 sameAs; } cases[] = {
        {"-156 shares -191", -156, -191},
        {"-292 shares -300", -292, -300},
        {"unknown gives default", 12345, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OCServiceStatusCode::descriptionWithCode(c.status),
                  OCServiceStatusCode::descriptionWithCode(c.sameAs));
    }
}

TEST(OCServiceStatusCodeTest, NinetySixStatusesAndTheMessagingServiceOnes)
{
    // Goes through all 10003 values from -10001 to 1 and counts those that do not get the default
    // text. Naming another status in this range, or dropping one, changes the 96.
    int named = 0;
    for (qint64 status = -10001; status <= 1; ++status) {
        if (OCServiceStatusCode::descriptionWithCode(status) != QStringLiteral("未知状态码"))
            ++named;
    }
    EXPECT_EQ(named, 96);
    for (qint64 status = -94; status <= -90; ++status) {
        SCOPED_TRACE(status);
        EXPECT_TRUE(OCServiceStatusCode::descriptionWithCode(status).contains(QStringLiteral("消息服务")));
    }
}

// Parsing both sides before comparing them makes white space and the order of keys irrelevant.
// Text that is not a JSON object gives an empty object.
QJsonObject parsed(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

TEST(OCContentModelTest, Writing)
{
    ServiceConfig::setVideoFileBase(QStringLiteral("http://files.example:9080"));
    LQSmallVideoModel video;
    // Must not appear in the output: the url written is the base set in ServiceConfig.
    video.url = QStringLiteral("http://elsewhere/ignored");
    video.groupName = QStringLiteral("group1");
    video.fileId = QStringLiteral("M00/clip.mp4");

    struct Case
    {
        const char *name;
        QString text;
        QStringList images;
        QStringList thumbnails;
        std::optional<LQSmallVideoModel> video;
        const char *expected; // compact JSON, or null for no body
    };
    // Thumbnails are matched to pictures by position, so with one thumbnail for two pictures the
    // second entry has no thumbnail_pic. Null and empty text differ: beside a picture, null leaves
    // the key out and empty writes it with an empty value.
    const Case cases[] = {
        {"text and two pictures without thumbnails", QStringLiteral("春游"), {"a.jpg", "b.jpg"}, {}, std::nullopt,
         R"({"pic_urls":[{"image":"a.jpg"},{"image":"b.jpg"}],"text":"春游"})"},
        {"thumbnails where present", QStringLiteral("t"), {"a", "b"}, {"ta"}, std::nullopt,
         R"({"pic_urls":[{"image":"a","thumbnail_pic":"ta"},{"image":"b"}],"text":"t"})"},
        {"a video wins over pictures", QStringLiteral("t"), {"a"}, {}, video,
         R"({"text":"t","video":{"fileId":"M00/clip.mp4","groupName":"group1","url":"http://files.example:9080"}})"},
        {"empty text with a video alone gives no body", QString(QLatin1String("")), {}, {}, video, nullptr},
        {"empty text with one picture", QString(QLatin1String("")), {"a"}, {}, std::nullopt,
         R"({"pic_urls":[{"image":"a"}],"text":""})"},
        {"absent text with one picture", QString(), {"a"}, {}, std::nullopt, R"({"pic_urls":[{"image":"a"}]})"},
        {"nothing at all", QString(), {}, {}, std::nullopt, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OCContentModel model;
        model.setText(c.text);
        model.setImageArray(c.images);
        model.setThumbnailArray(c.thumbnails);
        model.setVideoModel(c.video);
        const auto body = model.jsonString();
        if (!c.expected) {
            // No body means a null string, not an empty one or an empty JSON object.
            EXPECT_TRUE(body.isNull());
            continue;
        }
        EXPECT_TRUE(body.contains(QLatin1Char('\n'))); // pretty-printed
        EXPECT_EQ(parsed(body), parsed(QString::fromUtf8(c.expected)));
    }
    // Clears the shared base so that it does not carry over into later tests.
    ServiceConfig::setVideoFileBase({});
}

TEST(OCContentModelTest, Reading)
{
    struct Case
    {
        const char *name;
        const char *input;
        QString text;
        QStringList images;
        QStringList thumbnails;
    };
    // In the object form a picture without a thumbnail serves as its own, and an entry without an
    // image is dropped. In the array form the first element is the text. A web address gets w=200,
    // after & if it has a query and after ? if not. A server path gets thumbnail_ before the file
    // name, so b.jpg gives /thumbnail_b.jpg.
    const Case cases[] = {
        {"object form", R"({"text":"hi","pic_urls":[{"image":"i1","thumbnail_pic":"t1"},{"image":"i2"},{"thumbnail_pic":"x"}]})",
         QStringLiteral("hi"), {"i1", "i2"}, {"t1", "i2"}},
        {"array form with a query on the host", R"(["words","http://h/p.jpg?x=1","https://h/q.jpg"])",
         QStringLiteral("words"), {"http://h/p.jpg?x=1", "https://h/q.jpg"}, {"http://h/p.jpg?x=1&w=200", "https://h/q.jpg?w=200"}},
        {"array form with server paths", R"(["", "upload/2026/a.jpg", "b.jpg"])", QString(QLatin1String("")),
         {"upload/2026/a.jpg", "b.jpg"}, {"upload/2026/thumbnail_a.jpg", "/thumbnail_b.jpg"}},
        {"array form, words not a string", R"([5, "a.jpg", 7])", QString(QLatin1String("")), {"a.jpg"}, {"/thumbnail_a.jpg"}},
        {"plain text", "just words", QStringLiteral("just words"), {}, {}},
        {"JSON string", R"("quoted")", QStringLiteral("\"quoted\""), {}, {}},
        {"JSON number", "42", QStringLiteral("42"), {}, {}},
        {"empty input", "", QString(QLatin1String("")), {}, {}},
        {"pic_urls not an array", R"({"text":"t","pic_urls":"a.jpg"})", QStringLiteral("t"), {}, {}},
        {"wrong types inside", R"({"text":7,"pic_urls":[1,null,{"image":9}],"video":"x"})", QString(), {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const OCContentModel model(QString::fromUtf8(c.input));
        EXPECT_EQ(model.text(), c.text);
        // QString treats null and empty as equal, so the difference is checked separately. Text of
        // the wrong type is null in the object form and empty in the array form.
        EXPECT_EQ(model.text().isNull(), c.text.isNull());
        EXPECT_EQ(model.imageArray(), c.images);
        EXPECT_EQ(model.thumbnailArray(), c.thumbnails);
    }
    // Null input stays null, while the empty input in the table gives an empty text that is not
    // null.
    EXPECT_TRUE(OCContentModel(QString()).text().isNull());
}

// The video path joins url, groupName and fileId with single slashes, whether or not the url ends
// in one.
TEST(OCContentModelTest, ReadingAVideo)
{
    const struct { const char *url; const char *path; } cases[] = {
        {"http://files:9080/", "http://files:9080/group1/M00/a.mp4"},
        {"http://files:9080", "http://files:9080/group1/M00/a.mp4"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        const auto body = QStringLiteral(R"({"text":"t","video":{"url":"%1","groupName":"group1","fileId":"M00/a.mp4","thumbnail_pic":"cover.jpg"}})")
                              .arg(QString::fromUtf8(c.url));
        const OCContentModel model(body);
        ASSERT_TRUE(model.videoModel().has_value());
        EXPECT_EQ(model.videoModel()->videoPath, QString::fromUtf8(c.path));
        EXPECT_EQ(model.videoThumbnail(), QStringLiteral("cover.jpg"));
        EXPECT_EQ(model.videoModel()->videoThumbnail, QStringLiteral("cover.jpg"));
    }
    // Without url and fileId there is still a video model, but no path is built from the group
    // name alone.
    const OCContentModel incomplete(QStringLiteral(R"({"video":{"groupName":"g"}})"));
    ASSERT_TRUE(incomplete.videoModel().has_value());
    EXPECT_TRUE(incomplete.videoModel()->videoPath.isNull());
}

} // namespace
