// The class circle's records: how stored content reads, the heights rows
// take, the prepared comment texts, reminders, the share title and the menu.
#include "feed/FeedContent.h"
#include "feed/FeedSupport.h"
#include "feed/FriendTableViewCell.h"
#include "feed/LQDiscussModel.h"
#include "feed/LQFriendModel.h"
#include "feed/LQGrowthRecordModel.h"
#include "feed/LQTalkReminds.h"
#include "platform/foundation/UserDefaults.h"
#include "service/Preference.h"
#include "ui/ShareSheet.h"
#include "ui/UIScreenBounds.h"
#include "util/DateClock.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A record's content is itself JSON kept as text, so the object is flattened to a string here and
// post() can then place it under "content" like any other words.
QString json(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Builds a record from a dictionary through friendWithDict, so the content is parsed and the
// heights are worked out as for a server's reply. Comment ids count up from 1, which lets the
// heights test remove the one comment of post(words, 1) by the id "1".
LQFriendModelPtr post(const QString &content, int comments = 0)
{
    QJsonArray discusses;
    for (int i = 0; i < comments; ++i)
        discusses.append(QJsonObject{{QStringLiteral("discussId"), i + 1}, {QStringLiteral("userId"), 7},
                                     {QStringLiteral("nick"), QStringLiteral("A")},
                                     {QStringLiteral("contents"), QStringLiteral("hi")}});
    // The key "disscuss" must keep this spelling: the model takes the comments from it, and under
    // another key the post would have no comment area.
    return LQFriendModel::friendWithDict(QJsonObject{{QStringLiteral("content"), content},
                                                     {QStringLiteral("talkRecordId"), 5},
                                                     {QStringLiteral("disscuss"), discusses}});
}

// A cell laid out at the height the record gives: its card ends just below
// the comment bar, which no other row overlaps (a height too small clips the
// comment bar, one too large leaves a blank band).
void expectTheCellHoldsItsRowsExactly(const LQFriendModelPtr &record, bool withComments)
{
    // The helper runs twice on the same record, before and after its comment is removed, and the
    // trace tells which run failed.
    SCOPED_TRACE(withComments ? "with comments" : "without comments");
    FriendTableViewCell cell;
    cell.setFriendModel(record);
    // The height is a fraction while a widget has whole pixels, so it is rounded to the nearest
    // one: 212.6 becomes 213. The width is the one the record's heights are worked out from.
    cell.resize(int(UIScreenBounds::width()), int(std::lround(record->cellHeight)));
    // The layout has to settle before positions are read, hence the show and the round of events.
    cell.show();
    QCoreApplication::processEvents();
    // The compared widgets have different parents, so their own positions cannot be set against
    // each other; mapTo puts them all in the cell's coordinates.
    const auto inCell = [&cell](const QWidget *widget) {
        return QRect(widget->mapTo(&cell, QPoint(0, 0)), widget->size());
    };
    const auto card = inCell(cell.cellContentView());
    const auto bar = inCell(cell.commentInput()->parentWidget());
    const auto praise = inCell(cell.praiseBtn());
    // QRect::bottom() is the last row inside the rectangle, so one is added: a card of 100 rows
    // starting at 0 has bottom 99 and just fits a cell 100 high.
    EXPECT_LE(card.bottom() + 1, cell.height());
    EXPECT_GE(card.bottom(), bar.bottom()) << "the comment bar is cut off";
    EXPECT_LE(card.bottom() - bar.bottom(), 8) << "a blank band below the comment bar";
    EXPECT_LE(praise.bottom(), bar.top());
    // Ties the case to the record before any row is looked at. A failure leaves this helper at
    // once, so the checks below are not made for the wrong case.
    ASSERT_EQ(record->commentViewHeight > 0, withComments);
    if (withComments) {
        const auto comments = inCell(cell.commentView());
        EXPECT_TRUE(cell.commentView()->isVisibleTo(&cell));
        EXPECT_GE(comments.top(), praise.bottom());
        EXPECT_LE(comments.bottom(), bar.top());
        // One pixel of tolerance, because the record keeps a fraction and the widget a whole
        // number.
        EXPECT_NEAR(comments.height(), record->commentViewHeight, 1);
    } else {
        // isVisibleTo asks whether the area is hidden within the cell, whether or not the cell
        // itself is on the screen.
        EXPECT_FALSE(cell.commentView()->isVisibleTo(&cell));
    }
}

QString pictures(int count)
{
    QJsonArray list;
    for (int i = 0; i < count; ++i)
        list.append(QJsonObject{{QStringLiteral("image"), QStringLiteral("p%1.jpg").arg(i)},
                                {QStringLiteral("thumbnail_pic"), QStringLiteral("t%1.jpg").arg(i)}});
    return json({{QStringLiteral("text"), QString()}, {QStringLiteral("pic_urls"), list}});
}

} // namespace

// Content comes as plain words, as an older JSON array or as a JSON object. Each case gives the
// words and thumbnails expected from one of these, including the stock words that stand in when
// the text is empty.
TEST(FeedContentTest, ReadsEveryStoredForm)
{
    const QString video = json({{QStringLiteral("text"), QString()},
                                {QStringLiteral("video"), QJsonObject{{QStringLiteral("url"), QStringLiteral("http://v")},
                                                                      {QStringLiteral("groupName"), QStringLiteral("g")},
                                                                      {QStringLiteral("fileId"), QStringLiteral("f.mp4")}}}});
    // In the array form the first element is the text and the others are pictures. A web address
    // gets w=200, joined with "&" if it has a query and with "?" if not; a path gets "thumbnail_"
    // before its file name, so photos/a.jpg becomes photos/thumbnail_a.jpg. In the object form a
    // picture without thumbnail_pic uses its image for both.
    const struct {
        const char *name;
        QString content;
        QString text;
        QStringList thumbnails;
        bool hasVideo;
    } cases[] = {
        {"plain words", QStringLiteral("just words"), QStringLiteral("just words"), {}, false},
        {"empty array", QStringLiteral("[]"), QStringLiteral("岚河云苑"), {}, false},
        {"empty object", QStringLiteral("{}"), QStringLiteral("岚河云苑"), {}, false},
        {"legacy text only", QStringLiteral("[\"hi\"]"), QStringLiteral("hi"), {}, false},
        {"legacy web addresses and paths",
         QStringLiteral("[\"\",\"http://h/a.jpg?x=1\",\"https://h/b.jpg\",\"photos/a.jpg\",\"a.jpg\"]"),
         QStringLiteral("分享了图片"),
         {QStringLiteral("http://h/a.jpg?x=1&w=200"), QStringLiteral("https://h/b.jpg?w=200"),
          QStringLiteral("photos/thumbnail_a.jpg"), QStringLiteral("/thumbnail_a.jpg")},
         false},
        {"pictures win over a clip",
         json({{QStringLiteral("text"), QStringLiteral("x")},
               {QStringLiteral("pic_urls"), QJsonArray{QJsonObject{{QStringLiteral("image"), QStringLiteral("i")}}}},
               {QStringLiteral("video"), QJsonObject{{QStringLiteral("url"), QStringLiteral("u")}}}}),
         QStringLiteral("x"), {QStringLiteral("i")}, false},
        {"empty pictures and empty text", json({{QStringLiteral("pic_urls"), QJsonArray{}}}), QStringLiteral("岚河云苑"), {}, false},
        {"pictures that are not a list", json({{QStringLiteral("text"), QString()}, {QStringLiteral("pic_urls"), QJsonValue()}}),
         QStringLiteral("岚河云苑"), {}, false},
        {"clip without text", video, QStringLiteral("分享了视频"), {}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto record = post(c.content);
        EXPECT_EQ(record->contentString, c.text);
        EXPECT_EQ(record->contentThumbnailArray, c.thumbnails);
        // The two lists run in step: an index into the thumbnails must also find the full picture.
        EXPECT_EQ(record->contentImageArray.size(), record->contentThumbnailArray.size());
        EXPECT_EQ(record->videoModel.has_value(), c.hasVideo);
    }
    // The clip's address is put together from url, groupName and fileId with slashes between them.
    EXPECT_EQ(post(video)->videoModel->videoPath, QStringLiteral("http://v/g/f.mp4"));
}

TEST(FeedContentTest, GrowthRecordReadsOlderPostsItsOwnWay)
{
    const auto legacy = LQGrowthRecordModel::modelWithDict(
        {{QStringLiteral("content"), QStringLiteral("[\"t\",\"http://h/p/x.jpg\",\"a/b.jpg\"]")}});
    EXPECT_EQ(legacy.contentThumbnailArray,
              QStringList({QStringLiteral("http://h/p/thumbnail_x.jpg"), QStringLiteral("a/thumbnail_b.jpg")}));
    // A clip with no words keeps "分享了视频"; empty content is the product name.
    const auto clip = LQGrowthRecordModel::modelWithDict(
        {{QStringLiteral("content"), QStringLiteral("{\"text\":\"\",\"video\":{\"url\":\"u\",\"groupName\":\"g\",\"fileId\":\"f\"}}")}});
    EXPECT_EQ(clip.contentString, QStringLiteral("分享了视频"));
    EXPECT_EQ(LQGrowthRecordModel::modelWithDict({{QStringLiteral("content"), QString()}}).contentString,
              QStringLiteral("岚河云苑"));
}

TEST(FeedHeightsTest, PictureBlockRowsAndComments)
{
    const double width = UIScreenBounds::width();
    // One row is a tile and its gap of 3, with three tiles sharing the width less 64. At a width
    // of 376 a tile is 104 and a row 107, so four pictures take two rows: 214 + 5 + 8 = 227.
    const double row = 3 + (width - 64) / 3;
    // A single picture has no tile grid: its height is 0.618 of the width less 24, plus 16.
    EXPECT_DOUBLE_EQ(post(pictures(1))->contentImageHeight, (width - 24) * 0.618 + 16);
    EXPECT_DOUBLE_EQ(post(pictures(4))->contentImageHeight, 2 * row + 5 + 8);
    // Ten pictures take the nine pictures' three rows.
    EXPECT_DOUBLE_EQ(post(pictures(10))->contentImageHeight, post(pictures(9))->contentImageHeight);
    EXPECT_DOUBLE_EQ(post(pictures(9))->contentImageHeight, 3 * row + 5 + 8);
    EXPECT_DOUBLE_EQ(post(QStringLiteral("words"))->contentImageHeight, 0);

    auto record = post(QStringLiteral("words"), 1);
    // Both heights are kept so that the end of the test can check that removing and adding a
    // comment brings back exactly these numbers.
    const double oneComment = record->commentViewHeight;
    EXPECT_GT(oneComment, 0);
    const double with = record->cellHeight;
    expectTheCellHoldsItsRowsExactly(record, true);
    // The id was sent as the number 1 and is looked up as text. With its last comment gone the
    // record must work out its heights again, with no comment area left.
    ASSERT_TRUE(record->removeDisscuss(QStringLiteral("1")));
    EXPECT_EQ(record->commentViewHeight, 0);
    EXPECT_LT(record->cellHeight, with);
    expectTheCellHoldsItsRowsExactly(record, false);

    // The same comment written again opens the comment area as it was.
    LQDiscussModel comment;
    comment.nick = QStringLiteral("A");
    comment.contents = QStringLiteral("hi");
    // The call takes no arguments, so it has to come after nick and contents are set, and before
    // the record takes the comment.
    comment.discussModelHandel();
    record->addDisscuss(comment);
    // This comment has no user id, unlike the first one, yet it must take the same height: the
    // words are the same.
    EXPECT_DOUBLE_EQ(record->commentViewHeight, oneComment);
    EXPECT_DOUBLE_EQ(record->cellHeight, with);
}

TEST(FeedHeightsTest, GrowthRecordPictureArea)
{
    const double width = UIScreenBounds::width();
    // The growth record has its own margins, so a tile is a third of the width less 78. At a width
    // of 384 that is 102, and four pictures take 6 + 5 + 204 + 4 = 219.
    const double side = (width - 78) / 3;
    auto record = LQGrowthRecordModel::modelWithDict({{QStringLiteral("content"), QString()}});
    record.contentImageArray = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")};
    // Assigning the list does not change the height by itself, so calcSize has to follow each
    // change. Twelve pictures are then counted as three rows, not four.
    record.calcSize();
    EXPECT_DOUBLE_EQ(record.contentImageHeight, 2 * 3 + 5 + 2 * side + 4);
    record.contentImageArray = QStringList(12, QStringLiteral("x"));
    record.calcSize();
    EXPECT_DOUBLE_EQ(record.contentImageHeight, 3 * 3 + 5 + 3 * side + 4);
}

TEST(FeedDiscussTest, FeedAndDetailFormsWithTheirLinks)
{
    auto comment = LQDiscussModel::discussWithDict({{QStringLiteral("nick"), QStringLiteral("AB")},
                                                    {QStringLiteral("userId"), 7},
                                                    {QStringLiteral("refNick"), QStringLiteral("B")},
                                                    {QStringLiteral("refUserId"), 8},
                                                    {QStringLiteral("contents"), QStringLiteral("hi")}});
    // The form for the class circle names author and target. A link key is the user id, a colon
    // and the nick.
    EXPECT_EQ(comment.attriString, QStringLiteral("AB 回复 B: hi"));
    ASSERT_EQ(comment.linkArray.size(), 2);
    EXPECT_EQ(comment.linkArray.at(0).linkKey, QStringLiteral("7:AB"));
    // The target after the author, not inside "AB".
    EXPECT_EQ(comment.linkArray.at(1).location, 6);
    EXPECT_EQ(comment.linkArray.at(1).linkKey, QStringLiteral("8:B"));
    // Rewrites the same comment in place: the author goes from the text and the link list is built
    // anew, so the target's link moves from index 6 to 3.
    comment.contentHandleForDetailVC();
    EXPECT_EQ(comment.attriString, QStringLiteral("回复 B: hi"));
    ASSERT_EQ(comment.linkArray.size(), 1);
    EXPECT_EQ(comment.linkArray.first().location, 3);
    EXPECT_DOUBLE_EQ(comment.cellHeight, comment.labelHeight + 57);

    // A reply without the person's id is a plain comment; no nick, no author link.
    const auto plain = LQDiscussModel::discussWithDict(
        {{QStringLiteral("refNick"), QStringLiteral("B")}, {QStringLiteral("contents"), QStringLiteral("hi")}});
    // The colon stays although there is no author to put before it.
    EXPECT_EQ(plain.attriString, QStringLiteral(": hi"));
    EXPECT_TRUE(plain.linkArray.isEmpty());

    // An answered person sent without a name never gives an empty "回复 :".
    auto nameless = LQDiscussModel::discussWithDict({{QStringLiteral("nick"), QStringLiteral("A")},
                                                     {QStringLiteral("userId"), 7},
                                                     {QStringLiteral("refNick"), QString()},
                                                     {QStringLiteral("refUserId"), 0},
                                                     {QStringLiteral("contents"), QStringLiteral("hi")}});
    EXPECT_EQ(nameless.attriString, QStringLiteral("A: hi"));
    nameless.contentHandleForDetailVC();
    // The detail form leaves the author out as well, so with no one answered just the contents
    // remain.
    EXPECT_EQ(nameless.attriString, QStringLiteral("hi"));
}

TEST(FeedDiscussTest, WebAddressesEndAtSpacesAndSentencePunctuation)
{
    const struct { const char *name; QString text; QStringList addresses; } cases[] = {
        {"none", QStringLiteral("今天很开心"), {}},
        {"spaced", QStringLiteral("看 https://a.org/x?y=1 这里"), {QStringLiteral("https://a.org/x?y=1")}},
        {"Chinese full stop", QStringLiteral("见http://a.org/p。"), {QStringLiteral("http://a.org/p")}},
        {"trailing comma", QStringLiteral("www.a.org, and"), {QStringLiteral("www.a.org")}},
        {"two", QStringLiteral("http://a.b https://c.d"), {QStringLiteral("http://a.b"), QStringLiteral("https://c.d")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList found;
        for (const auto &range : LQDiscussModel::webAddressRanges(c.text))
            found.append(c.text.mid(range.location, range.length));
        EXPECT_EQ(found, c.addresses);
    }
}

TEST(FeedRemindsTest, OptionalFieldsAndContent)
{
    const auto bare = LQTalkReminds::initWithDictionary(QJsonObject{{QStringLiteral("remindId"), 3}});
    ASSERT_TRUE(bare.has_value());
    EXPECT_EQ(LQTalkReminds::number(bare->remindId), 3);
    EXPECT_FALSE(bare->contentModel.has_value());
    // A field that was not sent gives a null string, not merely an empty one.
    EXPECT_TRUE(bare->nick.isNull());
    const auto comment = LQTalkReminds::initWithDictionary(
        QJsonObject{{QStringLiteral("pushType"), QStringLiteral("DISCUSS")},
                    {QStringLiteral("disContent"), QStringLiteral("好")},
                    {QStringLiteral("content"), QStringLiteral("{\"text\":\"words\"}")}});
    // Both optionals are checked before the lines below look into them; content sent as a JSON
    // text must give a content model.
    ASSERT_TRUE(comment && comment->contentModel);
    EXPECT_EQ(comment->disContent, QStringLiteral("好"));
    EXPECT_EQ(comment->contentModel->text(), QStringLiteral("words"));
    // Anything but an object gives no reminder at all, rather than a blank one.
    EXPECT_FALSE(LQTalkReminds::initWithDictionary(QJsonValue(QStringLiteral("not an object"))).has_value());
}

TEST(FeedShareTest, TitleCutAtTwentyUnitsNeverSplitsAPair)
{
    // Twenty units are the limit itself and stay as they are; the 21st brings the cut and the
    // three dots.
    const QString twenty(20, QLatin1Char('a'));
    EXPECT_EQ(FeedSupport::shareTitle(twenty), twenty);
    EXPECT_EQ(FeedSupport::shareTitle(twenty + QLatin1Char('b')), twenty + QStringLiteral("..."));
    // The stock words of a clip say nothing about the post, so they give way to the fallback just
    // as an empty text does.
    EXPECT_EQ(FeedSupport::shareTitle(QStringLiteral("分享了视频")), FeedSupport::kShareFallback);
    EXPECT_EQ(FeedSupport::shareTitle(QString()), FeedSupport::kShareFallback);
    // An emoji across the 20th unit is left out whole.
    const QString emoji = QString(19, QLatin1Char('a')) + QString::fromUtf8("😀") + QStringLiteral("tail");
    // The emoji takes units 19 and 20, counted from 0, so a plain cut after 20 units would keep
    // half of it. The cut falls back to 19 units, and the result is 22 long with the dots.
    const QString cut = FeedSupport::shareTitle(emoji);
    EXPECT_EQ(cut, QString(19, QLatin1Char('a')) + QStringLiteral("..."));
    // Four from the end is the last unit before the three dots.
    EXPECT_FALSE(cut.at(cut.size() - 4).isHighSurrogate());
    // The id and the token in the share link are encoded.
    EXPECT_TRUE(FeedSupport::shareLink(QStringLiteral("5&x=1"), QStringLiteral("ab&c"))
                    .endsWith(QStringLiteral("?talkRecordId=5%26x%3D1&shareToken=ab%26c")));
}

TEST(FeedMenuTest, EntriesFollowRoleRightsAndFreezer)
{
    // postMenu is given just the record, so the signed-in user has to be set beforehand; the value
    // 2 in the freezeUserId column therefore means "me".
    Preference::defaultPreference().setUserId(QStringLiteral("2"));
    // Role 1 puts a freeze entry on top, role 2 has none, and hasAuthority adds the deletion. A
    // frozen post can be unfrozen with that right or by the one who froze it; anyone else gets
    // "冻结" with the item FrozenByOther.
    const struct {
        const char *name;
        qint64 roleId;
        bool hasAuthority;
        qint64 freezeUserId;
        int tag;
        QStringList titles;
        FeedSupport::MenuItem first;
    } cases[] = {
        {"parent post, may delete", 1, true, 0, 1002, {"冻结", "删除", "分享"}, FeedSupport::MenuItem::Freeze},
        {"parent post frozen, may delete", 1, true, 9, 1002, {"取消冻结", "删除", "分享"}, FeedSupport::MenuItem::Unfreeze},
        {"parent post frozen by me", 1, false, 2, 1003, {"取消冻结", "分享"}, FeedSupport::MenuItem::Unfreeze},
        {"parent post frozen by another", 1, false, 9, 1003, {"冻结", "分享"}, FeedSupport::MenuItem::FrozenByOther},
        {"teacher post, may delete", 2, true, 0, 1004, {"删除", "分享"}, FeedSupport::MenuItem::Delete},
        {"teacher post", 2, false, 0, 1005, {"分享"}, FeedSupport::MenuItem::Share},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LQFriendModel record;
        record.roleId = c.roleId;
        record.hasAuthority = c.hasAuthority;
        record.freezeUserId = c.freezeUserId;
        const auto menu = FeedSupport::postMenu(record);
        EXPECT_EQ(menu.tag, c.tag);
        EXPECT_EQ(menu.titles, c.titles);
        // The item is checked beside the title because "冻结" stands for both Freeze and
        // FrozenByOther.
        EXPECT_EQ(menu.items.first(), c.first);
    }
}
