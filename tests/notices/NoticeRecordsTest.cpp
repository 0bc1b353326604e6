// Counters, records, bodies and the composers' photo choice, without a server.
#include "notices/LQGetInformNum.h"
#include "notices/LQNoticeModel.h"
#include "notices/LQSchoolAffairKnownModel.h"
#include "notices/LQSchoolMasterModel.h"
#include "notices/NoticeFirstCell.h"
#include "notices/NoticeModel.h"
#include "notices/NoticePhotoSelection.h"
#include "notices/NoticeSupport.h"
#include "notices/OCClassNoticeModel.h"
#include "platform/foundation/RecordMapper.h"
#include "platform/foundation/UserDefaults.h"
#include "service/ServiceConfig.h"
#include "support/Wait.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QUrlQuery>

#include <cmath>

#include <gtest/gtest.h>

namespace {

// Malformed JSON gives an empty object and no error, so a slip in a test's literal shows up as
// missing fields further on.
QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

} // namespace

TEST(LQGetInformNumTest, TypesShareCountersAndUnknownTypesCountNothing)
{
    auto &defaults = platform::UserDefaults::standard();
    // The defaults are shared by the whole process. Counts left by an earlier test would add to
    // the sums checked here.
    defaults.clear();
    LQGetInformNum::setInformNumWith(QStringLiteral("3"));
    for (const char *type : {"1", "8", "9", "3"}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(LQGetInformNum::getInformNumWith(QString::fromLatin1(type)), 1);
    }
    // The four types read one stored counter, so the sum takes it once and gives 1, not 4.
    EXPECT_EQ(LQGetInformNum::getAllInformNum(), 1);

    // Setting an unknown type must neither fail nor count. The sum after the loop is still 1,
    // which shows that no other type's counter was raised by mistake.
    for (const char *type : {"4", "10", "0", "16", "-1", "a7", "", "12"}) {
        SCOPED_TRACE(type);
        LQGetInformNum::setInformNumWith(QString::fromLatin1(type));
        EXPECT_EQ(LQGetInformNum::getInformNumWith(QString::fromLatin1(type)), 0);
    }
    EXPECT_EQ(LQGetInformNum::getAllInformNum(), 1);

    // Read like C's atoi: blanks and a sign before, anything after the digits.
    const struct { const char *text; qint64 number; } parses[] = {
        {" 7", 7}, {"7abc", 7}, {"\t+11", 11}, {"-3", -3}, {"x7", 0}, {"", 0}, {"99999999999", 0},
    };
    // Text without leading digits gives 0, and so does 99999999999, which does not fit in 32 bits.
    // It is neither wrapped nor clamped, so it cannot land on a real type: 0 itself counts
    // nothing.
    for (const auto &parse : parses) {
        SCOPED_TRACE(parse.text);
        EXPECT_EQ(LQGetInformNum::typeNumber(QString::fromLatin1(parse.text)), parse.number);
    }
    // Both spellings parse to 7 and add to the same counter, hence 2 under the plain "7".
    LQGetInformNum::setInformNumWith(QStringLiteral(" 7"));
    LQGetInformNum::setInformNumWith(QStringLiteral("7x"));
    EXPECT_EQ(LQGetInformNum::getInformNumWith(QStringLiteral("7")), 2);
}

TEST(LQGetInformNumTest, ResetsClearSharedCountersAndKeepTheKey)
{
    auto &defaults = platform::UserDefaults::standard();
    defaults.clear();
    // Types 1, 3, 8 and 9 share one counter, 2 and 6 share another, and 14 has its own: 4 + 2 + 1
    // = 7.
    for (const char *type : {"1", "3", "8", "9", "2", "6", "14"})
        LQGetInformNum::setInformNumWith(QString::fromLatin1(type));
    // Attendance counts in the sum although no tile shows it.
    EXPECT_EQ(LQGetInformNum::getAllInformNum(), 7);
    // Resetting through one type of a group clears the group: "9" empties what "1" reads, and "6"
    // further down empties what "2" reads. The one count left in the sum is type 14's.
    LQGetInformNum::resetInformNumWith(QStringLiteral("9"));
    EXPECT_EQ(LQGetInformNum::getInformNumWith(QStringLiteral("1")), 0);
    // A reset stores 0 and keeps the key. The value check alone would not show whether the key had
    // been removed.
    ASSERT_TRUE(defaults.contains(LQGetInformNum::kSystemKey));
    EXPECT_EQ(defaults.integer(LQGetInformNum::kSystemKey), 0);
    LQGetInformNum::resetInformNumWith(QStringLiteral("6"));
    EXPECT_EQ(LQGetInformNum::getInformNumWith(QStringLiteral("2")), 0);
    EXPECT_EQ(LQGetInformNum::getAllInformNum(), 1);
    // Keys that were not counted in this test must exist afterwards too, so the full reset has to
    // write each key of allKeys(), not just lower those already there.
    LQGetInformNum::resetAllInformNum();
    EXPECT_EQ(LQGetInformNum::getAllInformNum(), 0);
    for (const auto &key : LQGetInformNum::allKeys())
        EXPECT_TRUE(defaults.contains(key)) << key.toStdString();
}

TEST(NoticeModelTest, BodyFormsGiveTextPicturesAndHeights)
{
    // A body comes as an object, an array whose first entry is the text, plain text, or not at
    // all. thumbnails is optional because two results differ: an array body gives no list
    // (nullopt), while plain or missing content gives an empty one. An entry without "image" falls
    // back to its thumbnail, and an empty entry keeps its place as "", so both lists stay equally
    // long.
    const struct
    {
        const char *name;
        QString content;
        QString text;
        QStringList images;
        std::optional<QStringList> thumbnails;
    } cases[] = {
        {"object, pictures only", R"({"text":"","pic_urls":[{"image":"a.jpg","thumbnail_pic":"at.jpg"}]})",
         NoticeModel::kPictureNoticeText, {"a.jpg"}, QStringList{"at.jpg"}},
        {"thumbnail only, then empty entry", R"({"text":"t","pic_urls":[{"thumbnail_pic":"b.jpg"},{}]})",
         "t", {"b.jpg", ""}, QStringList{"b.jpg", ""}},
        {"image without thumbnail", R"({"text":"t","pic_urls":[{"image":"c.jpg"}]})", "t", {"c.jpg"}, QStringList{"c.jpg"}},
        {"array, first not a string", R"([3,"x.jpg","y.jpg"])", NoticeModel::kPictureNoticeText, {"x.jpg", "y.jpg"},
         std::nullopt},
        {"array alone", R"([3])", NoticeModel::kNoContentText, {}, std::nullopt},
        {"plain text", "明天放假", "明天放假", {}, QStringList{}},
        {"missing", QString(), NoticeModel::kNoContentText, {}, QStringList{}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject reply{{"noticeId", 5}, {"unknownKey", "ignored"}};
        // A null QString leaves the key out of the reply altogether, which is the "missing" case;
        // an empty string would still be sent as content.
        if (!c.content.isNull())
            reply.insert("content", c.content);
        const auto notice = NoticeModel::noticeWithDict(reply);
        EXPECT_EQ(notice.noticeId, 5);
        EXPECT_EQ(notice.contentString, c.text);
        EXPECT_EQ(notice.contentImageArray, c.images);
        EXPECT_EQ(notice.contentThumbnailArray, c.thumbnails);
        // The strip has one fixed height: one picture and two pictures both give 100, and no
        // picture gives 0.
        EXPECT_EQ(notice.contentImageHeight, c.images.isEmpty() ? 0 : 100);
        // This holds for empty bodies as well, because the fallback text is measured like any
        // other.
        EXPECT_GT(notice.contentLabelHeight, 0);
    }
}

// The row the list gives a notice holds all of it: the whole text in its
// label, the picture strip below the text, the buttons inside the row.
TEST(NoticeModelTest, TheRowHeightHoldsTheWholeNoticeInItsCell)
{
    const QString line = QStringLiteral("明天上午九点在礼堂开家长会，请准时参加。");
    const struct { const char *name; QString content; } cases[] = {
        {"one short line", QStringLiteral("明天放假")},
        {"many lines", line.repeated(8)},
        {"many lines and pictures",
         QString::fromUtf8(QJsonDocument(QJsonObject{{"text", line.repeated(5)},
                                                     {"pic_urls", QJsonArray{QJsonObject{{"image", "a.jpg"}}}}})
                               .toJson())},
    };
    // Zero means that the first case has not been measured yet. The one-line notice must therefore
    // stay first in the table, since the longer ones are compared with its height.
    double shortRow = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto notice = std::make_shared<NoticeModel>(NoticeModel::noticeWithDict({{"content", c.content}}));
        NoticeFirstCell cell;
        // Widget sizes are whole pixels. Rounding down gives the cell the tightest row it could
        // get, so a height that is short by a fraction is caught here.
        cell.resize(int(NoticeSupport::screenWidth()), int(std::floor(notice->cellHeight)));
        cell.setNoticeModel(notice);
        auto *text = cell.contentLabel();
        // heightForWidth() is what the wrapped text needs at the label's present width. If that
        // exceeds the label's height, the last line is cut.
        EXPECT_LE(text->heightForWidth(text->width()), text->height()) << "the text is cut off";
        EXPECT_LE(text->geometry().bottom(), cell.knowLabel()->geometry().top());
        EXPECT_LE(cell.lookBtn()->geometry().bottom(), cell.height()) << "the buttons leave the row";
        EXPECT_LE(cell.knowLabel()->geometry().bottom(), cell.height());
        // The long texts must make the row more than two text lines higher than the short one; a
        // fixed row height would fail here.
        if (shortRow == 0)
            shortRow = notice->cellHeight;
        else
            EXPECT_GT(notice->cellHeight, shortRow + text->fontMetrics().lineSpacing() * 2);
    }
}

TEST(NoticeModelTest, PupilGridFourToARow)
{
    // Each begun row of four takes 40 and the grid adds 4 once: 5 pupils make two rows, 2 * 40 + 4
    // = 84. No pupils give 0, not 4.
    const struct { int pupils; double height; } cases[] = {{0, 0}, {1, 44}, {4, 44}, {5, 84}, {8, 84}, {9, 124}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pupils);
        QJsonArray students;
        for (int i = 0; i < c.pupils; ++i)
            students.append(QJsonObject{{"studentId", i + 1}, {"studentName", "p"}, {"flag", i % 2 == 0}});
        const auto notice = NoticeModel::noticeWithDict({{"content", "x"}, {"students", students}});
        EXPECT_EQ(notice.students.size(), c.pupils);
        EXPECT_DOUBLE_EQ(notice.studentsViewHeight, c.height);
        // Both record types must agree on the grid, although one calls it studentsViewHeight and
        // the other commentViewHeight.
        const auto compact = LQNoticeModel::noticeWithDict({{"content", "x"}, {"students", students}});
        EXPECT_DOUBLE_EQ(compact.commentViewHeight, c.height);
        // The row grows by the grid alone.
        const auto noPupils = LQNoticeModel::noticeWithDict({{"content", "x"}});
        EXPECT_DOUBLE_EQ(compact.cellHeight - noPupils.cellHeight, c.height);
    }
    const auto notice = NoticeModel::noticeWithDict(object(R"({"students":[{"studentId":7,"flag":true,"userName":"139"}]})"));
    ASSERT_EQ(notice.students.size(), 1);
    EXPECT_TRUE(notice.students.first().flag);
    EXPECT_EQ(notice.students.first().userName, QStringLiteral("139"));
}

TEST(LQNoticeModelTest, RemarkStandsInForContentAndNeitherTakesNoRoom)
{
    const auto fromRemark = LQNoticeModel::noticeWithDict(object(R"({"remark":"周五运动会"})"));
    EXPECT_EQ(fromRemark.contentString, QStringLiteral("周五运动会"));
    EXPECT_GT(fromRemark.cellHeight, 100);
    // Without content and remark the record takes no room at all. The pupil is there on purpose:
    // even then the grid height stays 0.
    const auto nothing = LQNoticeModel::noticeWithDict(object(R"({"noticeId":3,"students":[{"studentId":1}]})"));
    EXPECT_TRUE(nothing.contentString.isEmpty());
    EXPECT_EQ(nothing.cellHeight, 0);
    EXPECT_EQ(nothing.commentViewHeight, 0);
}

TEST(SchoolAffairRecordTest, RowHeightsByPicturesAndAcknowledgement)
{
    // A fixed text height of 40 keeps fonts out of the sums, so the expected row heights can be
    // written as plain arithmetic.
    const auto measure = [](const QString &, double) { return 40.0; };
    const auto body = [](int pictures, const QString &text) {
        QJsonArray pics;
        for (int i = 0; i < pictures; ++i)
            pics.append(QJsonObject{{"image", QStringLiteral("p%1.jpg").arg(i)}, {"thumbnail_pic", "t.jpg"}});
        return QString::fromUtf8(QJsonDocument(QJsonObject{{"text", text}, {"pic_urls", pics}}).toJson());
    };
    const double W = 375;
    // The areas differ by role. With one picture at width 375 the teacher gets (375 - 63) / 1.5 +
    // 8 = 216 and the director (375 - 24) / 1.5 + 8 = 242. The teacher's area is the same for two
    // and three pictures, while the director's has its own share of 0.45 for two. Zero and four
    // pictures both give no area.
    const struct { int pictures; double teacherArea; double directorArea; } cases[] = {
        {0, 0, 0},
        {1, (W - 63) / 1.5 + 8, (W - 24) / 1.5 + 8},
        {2, (W - 71) / 3 + 8, (W - 28) * 0.45 + 8},
        {3, (W - 71) / 3 + 8, (W - 32) / 3 + 8},
        {4, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pictures);
        OCClassNoticeModel teacher;
        teacher.contentModel = OCContentModel(body(c.pictures, "通知"));
        teacher.calcCellHeight(W, measure);
        EXPECT_DOUBLE_EQ(teacher.contentTextHeight, 56);
        EXPECT_DOUBLE_EQ(teacher.imageContentViewHeight, c.teacherArea);
        // One picture before acknowledgement: 40 + 16 + 47 + 216 + 38.5 = 357.5. Acknowledged, the
        // last part is 50 and the row 369.
        EXPECT_DOUBLE_EQ(teacher.cellHeight, 40 + 16 + 47 + c.teacherArea + 38.5);
        teacher.flag = true;
        // cellHeight is a stored result. Changing flag, or isSelf on the director's record, needs
        // another calcCellHeight() before the new height can be read.
        teacher.calcCellHeight(W, measure);
        EXPECT_DOUBLE_EQ(teacher.cellHeight, 40 + 16 + 47 + c.teacherArea + 50);

        LQSchoolMasterModel director;
        director.contentModel = OCContentModel(body(c.pictures, "通知"));
        director.calcCellHeight(W, measure);
        EXPECT_DOUBLE_EQ(director.imageContentViewHeight, c.directorArea);
        // One picture in the director's list: 40 + 20 + 50 + 242 + 12 = 364. For a notice the
        // director sent, the last part is 50 instead of 12, which gives 402.
        EXPECT_DOUBLE_EQ(director.cellHeight, 40 + 20 + 50 + c.directorArea + 12);
        director.isSelf = true;
        director.calcCellHeight(W, measure);
        EXPECT_DOUBLE_EQ(director.cellHeight, 40 + 20 + 50 + c.directorArea + 50);
    }
    // Pictures without text: the director's row says so, the teacher's stays empty.
    LQSchoolMasterModel director;
    director.contentModel = OCContentModel(body(1, ""));
    QString measured;
    // The measuring function notes the text it is given, which shows what the row is sized for
    // even though the record's own text is empty.
    director.calcCellHeight(W, [&](const QString &text, double) {
        measured = text;
        return 20.0;
    });
    EXPECT_EQ(measured, LQSchoolMasterModel::kPictureNoticeText);
    OCClassNoticeModel teacher;
    teacher.contentModel = OCContentModel(body(1, ""));
    teacher.calcCellHeight(W, measure);
    EXPECT_TRUE(teacher.contentModel.text().isEmpty());
}

TEST(SchoolAffairRecordTest, RepliesMapByNameAndSkipWhatIsNotAnObject)
{
    EXPECT_FALSE(OCClassNoticeModel::fromReply(QJsonValue(3)).has_value());
    // The numbers 1 and 0 have to map to booleans, and "content" is JSON inside a JSON string,
    // parsed a second time for contentModel. The second entry of teacherKnows has no knowId and is
    // still kept.
    const auto record = LQSchoolMasterModel::fromReply(QJsonValue(object(
        R"({"schoolAffairId":12,"flag":1,"isSelf":0,"sendUserName":"王",)"
        R"("teacherKnows":[{"picturePath":"a.jpg","knowId":4},{"picturePath":"b.jpg"}],"content":"{\"text\":\"hi\"}"})")));
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->schoolAffairId, 12);
    EXPECT_TRUE(record->flag);
    EXPECT_FALSE(record->isSelf);
    ASSERT_EQ(record->teacherKnows.size(), 2);
    EXPECT_EQ(record->teacherKnows.at(0).knowId, 4);
    EXPECT_EQ(record->contentModel.text(), QStringLiteral("hi"));

    // headPicture() takes picturePath when there is nothing else, and userPictrurePath wins when
    // both are given. The key is matched in exactly this spelling.
    auto known = platform::RecordMapper::fromJson<LQSchoolAffairKnownModel>(object(R"({"picturePath":"p.jpg"})"));
    EXPECT_EQ(known.headPicture(), QStringLiteral("p.jpg"));
    known = platform::RecordMapper::fromJson<LQSchoolAffairKnownModel>(
        object(R"({"picturePath":"p.jpg","userPictrurePath":"u.jpg","flag":true})"));
    EXPECT_EQ(known.headPicture(), QStringLiteral("u.jpg"));
    EXPECT_TRUE(known.flag);
}

TEST(NoticeSupportTest, BodyHasNoLineBreaksAndPairsPictures)
{
    // Three pictures but two thumbnails: pairs are made up to the shorter list, so c.jpg is left
    // out. The line break travels as a JSON escape, so the body has no raw break and the text
    // still comes back with it.
    const auto body = NoticeSupport::composeContent(QStringLiteral("第一行\n第二行"), {"a.jpg", "b.jpg", "c.jpg"},
                                                    {"at.jpg", "bt.jpg"});
    EXPECT_FALSE(body.contains(QLatin1Char('\n')));
    const auto parsed = QJsonDocument::fromJson(body.toUtf8()).object();
    EXPECT_EQ(parsed.value("text").toString(), QStringLiteral("第一行\n第二行"));
    const auto pics = parsed.value("pic_urls").toArray();
    ASSERT_EQ(pics.size(), 2);
    EXPECT_EQ(pics.at(1).toObject().value("image").toString(), QStringLiteral("b.jpg"));
    EXPECT_EQ(pics.at(1).toObject().value("thumbnail_pic").toString(), QStringLiteral("bt.jpg"));

    // Without pictures the "pic_urls" key is absent, not an empty array, while "text" is present
    // even when empty.
    const auto bare = QJsonDocument::fromJson(NoticeSupport::composeContent({}, {}, {}).toUtf8()).object();
    EXPECT_EQ(bare.keys(), QStringList{"text"});
    EXPECT_EQ(bare.value("text").toString(), QString());
}

TEST(NoticeSupportTest, CutsKeepSurrogatePairsWhole)
{
    const QString emoji = QStringLiteral("😀");
    // The limit counts UTF-16 units, and the emoji takes two. After 19 letters it would fill units
    // 20 and 21, so a cut at 20 would leave half of it; the result stops at 19. After 18 letters
    // it ends exactly at 20 and stays.
    const struct { const char *name; QString text; QString cut; } cases[] = {
        {"shorter", QStringLiteral("十九个字十九个字十九个字十九个字十九个"), QStringLiteral("十九个字十九个字十九个字十九个字十九个")},
        {"twenty", QString(20, QLatin1Char('a')), QString(20, QLatin1Char('a'))},
        {"twenty-five", QString(25, QLatin1Char('b')), QString(20, QLatin1Char('b'))},
        {"pair across the cut", QString(19, QLatin1Char('c')) + emoji + QStringLiteral("d"), QString(19, QLatin1Char('c'))},
        {"pair before the cut", QString(18, QLatin1Char('c')) + emoji + QStringLiteral("dd"),
         QString(18, QLatin1Char('c')) + emoji},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NoticeSupport::cut(c.text, 20), c.cut);
    }
}

TEST(NoticeSupportTest, OnlyPhoneNumbersAreDialled)
{
    // Blanks and hyphens are dropped and a leading "+" is kept. Anything else unexpected empties
    // the whole result instead of being stripped out: "139;rm" gives "", not "139". "12" is
    // refused as well, although it is all digits.
    const struct { const char *text; const char *number; } cases[] = {
        {"13900000001", "13900000001"}, {"+86 139-0000-0001", "+8613900000001"}, {"", ""},
        {"12", ""}, {"139;rm", ""}, {"tel://1", ""}, {"1+39", ""}, {"139%0A00", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(NoticeSupport::dialableNumber(QString::fromLatin1(c.text)), QString::fromLatin1(c.number));
    }
    EXPECT_FALSE(NoticeSupport::call(QStringLiteral("javascript:alert(1)")));
}

TEST(NoticeSupportTest, AddressesJoinTheBaseAndEncodeIds)
{
    // The base address is global to the process. The checks below are non-fatal, so the reset at
    // the end is reached even when one of them fails.
    ServiceConfig::setMainBase(QStringLiteral("http://127.0.0.1:9001/OrbitCampus"));
    EXPECT_EQ(NoticeSupport::fullUrl(QStringLiteral("upload/a.jpg")),
              QStringLiteral("http://127.0.0.1:9001/OrbitCampus/upload/a.jpg"));
    EXPECT_EQ(NoticeSupport::fullUrl(QStringLiteral("https://x.test/a.jpg")), QStringLiteral("https://x.test/a.jpg"));
    EXPECT_EQ(NoticeSupport::pageUrl(QStringLiteral("notice_getNoticeDetail.action"), QStringLiteral("noticeId"),
                                     QStringLiteral("123"))
                  .toString(),
              QStringLiteral("http://127.0.0.1:9001/OrbitCampus/notice_getNoticeDetail.action?noticeId=123"));
    // An id carrying "&", "=" or "#" stays one value.
    const auto url = NoticeSupport::pageUrl(QStringLiteral("notice_getNoticeDetail.action"), QStringLiteral("noticeId"),
                                            QStringLiteral("1&userName=x#y"));
    // Joined in raw, this id would read as noticeId=1 plus userName=x with the fragment "y". One
    // query item and an empty fragment show that it was encoded.
    const QUrlQuery query(url);
    EXPECT_EQ(query.queryItems().size(), 1);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("noticeId"), QUrl::FullyDecoded), QStringLiteral("1&userName=x#y"));
    EXPECT_TRUE(url.fragment().isEmpty());
    ServiceConfig::setMainBase({});
}

TEST(NoticeSupportTest, PagingEndsByTotalShortPageOrEmptyPage)
{
    // held counts the rows after the page was added: 20 held of 25 goes on, 25 of 25 ends. Nine
    // received ends paging although the total says 30, and a full page of ten ends it when the
    // total is 0.
    const struct { const char *name; qsizetype held; qsizetype received; qint64 total; bool ended; } cases[] = {
        {"first of 25", 10, 10, 25, false}, {"second of 25", 20, 10, 25, false}, {"last of 25", 25, 5, 25, true},
        {"exactly ten of ten", 10, 10, 10, true}, {"no total", 10, 10, 0, true}, {"short page", 9, 9, 30, true},
        {"empty page", 10, 0, 30, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NoticeSupport::pageEnded(c.held, c.received, c.total), c.ended);
    }
}

TEST(NoticePhotoSelectionTest, ConfirmedPhotosAreNeitherLostNorDoubled)
{
    // The selection keeps two lists: toggle() changes the working one, and confirm() makes it the
    // confirmed one. open() starts the working list again from what was confirmed and returns one
    // tick for each library entry.
    NoticePhotoSelection selection;
    const QVariantList library{QStringLiteral("/p/1.jpg"), QStringLiteral("/p/2.jpg"), QStringLiteral("/p/3.jpg"),
                               QStringLiteral("/p/4.jpg")};
    (void)selection.open(library); // the ticks are checked where they matter
    EXPECT_TRUE(selection.toggle(library.at(0), true));
    EXPECT_TRUE(selection.toggle(library.at(1), true));
    ASSERT_TRUE(selection.confirm());
    EXPECT_EQ(selection.confirmed().size(), 2);

    // Reopened: the confirmed ones show ticked; ticking one again adds nothing.
    EXPECT_EQ(selection.open(library), (QList<bool>{true, true, false, false}));
    selection.toggle(library.at(0), true);
    EXPECT_EQ(selection.working().size(), 2);
    // "返回" keeps what was confirmed; "完成" with nothing new changes nothing.
    selection.toggle(library.at(2), true);
    // The third photo was ticked but not confirmed. Reopening and confirming must give the first
    // two again, which shows that cancel() dropped the working list.
    selection.cancel();
    (void)selection.open(library); // the ticks are checked where they matter
    ASSERT_TRUE(selection.confirm());
    EXPECT_EQ(selection.confirmed(), (QVariantList{library.at(0), library.at(1)}));

    // A fourth photo: "完成" refused until one is unticked.
    (void)selection.open(library); // the ticks are checked where they matter
    EXPECT_TRUE(selection.toggle(library.at(2), true));
    // The false result is a warning, not a rejection: the fourth photo still counts as ticked.
    // That is why confirm() refuses until it is unticked, and the refusal leaves the earlier two
    // confirmed.
    EXPECT_FALSE(selection.toggle(library.at(3), true));
    EXPECT_FALSE(selection.confirm());
    EXPECT_EQ(selection.confirmed().size(), 2);
    EXPECT_TRUE(selection.toggle(library.at(3), false));
    ASSERT_TRUE(selection.confirm());
    EXPECT_EQ(selection.confirmed().size(), 3);

    // Camera pictures count against the three; the row closes any of them.
    EXPECT_FALSE(selection.add(QImage(4, 4, QImage::Format_RGB32)));
    // removeAt() works on the confirmed photos straight away, without open() or confirm(). An
    // index past the end, such as 7 here, changes nothing.
    selection.removeAt(1);
    EXPECT_EQ(selection.confirmed(), (QVariantList{library.at(0), library.at(2)}));
    selection.removeAt(7);
    EXPECT_EQ(selection.confirmed().size(), 2);
}
