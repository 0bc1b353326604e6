// The album's records without a server: photos grouped by day, pages merged
// into the days shown, and the body of a post made of album photos.
#include "feed/LQClassPhotoViewController.h"
#include "ui/LQClassPhotosModel.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// Makes a photo as the server sends it. The path follows from the id, so "a" gets "p/a", and the
// keys of extra go in last, so they replace a default of the same name.
QJsonObject photo(const QString &id, const QJsonObject &extra = {})
{
    QJsonObject object{{QStringLiteral("photoAlbumId"), id}, {QStringLiteral("photoPath"), QStringLiteral("p/") + id}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

// The ids in the day's own order, so that one comparison of lists checks which photos are there
// and how they are ordered.
QStringList idsOf(const LQClassPhotosModel &day)
{
    QStringList ids;
    for (const auto &p : day.photos)
        ids.append(p->photoAlbumId);
    return ids;
}

// Builds a day for the merge test. Its photos go through classPhotoWithDict, so they are records
// read from JSON, not filled in by hand.
LQClassPhotosModel day(const QString &date, const QStringList &ids)
{
    LQClassPhotosModel model;
    model.datetime = date;
    for (const auto &id : ids)
        model.photos.append(LQClassPhotoModel::classPhotoWithDict(photo(id)));
    return model;
}

} // namespace

// Each case gives the same object to the grouping and to the count, which follow different rules.
// The array holding 7 and photo "y" shows one photo but counts 2, because the count takes the
// entries of an array as they are; the day whose value is the text "oops" adds nothing to either.
TEST(LQClassPhotosModelTest, GroupsDaysNewestFirstAndCountsEveryPhoto)
{
    // QJsonObject keeps its keys sorted, so the order written here never reaches the code: the
    // days arrive oldest first and have to be turned round. Reversing the keys alone would not do,
    // since "later" sorts after the digits and would then come first, while the last case wants it
    // at the end.
    const struct
    {
        const char *name;
        QJsonObject albums;
        QStringList days;
        // One list of ids for each entry of days, at the same position.
        QList<QStringList> ids;
        // Array entries over all days, which can be more than the ids listed above.
        int count;
    } cases[] = {
        {"three days out of order",
         QJsonObject{{QStringLiteral("2016-03-02"), QJsonArray{photo(QStringLiteral("a"))}},
                     {QStringLiteral("2016-03-05"), QJsonArray{photo(QStringLiteral("b")), photo(QStringLiteral("c"))}},
                     {QStringLiteral("2016-02-28"), QJsonArray{photo(QStringLiteral("d"))}}},
         {QStringLiteral("2016-03-05"), QStringLiteral("2016-03-02"), QStringLiteral("2016-02-28")},
         {{QStringLiteral("b"), QStringLiteral("c")}, {QStringLiteral("a")}, {QStringLiteral("d")}},
         4},
        {"an empty day is left out",
         QJsonObject{{QStringLiteral("2016-03-02"), QJsonArray{}},
                     {QStringLiteral("2016-03-01"), QJsonArray{photo(QStringLiteral("x"))}}},
         {QStringLiteral("2016-03-01")},
         {{QStringLiteral("x")}},
         1},
        {"no days", QJsonObject{}, {}, {}, 0},
        {"a day that is no list, and entries that are no photos",
         QJsonObject{{QStringLiteral("2016-03-02"), QStringLiteral("oops")},
                     {QStringLiteral("2016-03-03"), QJsonArray{7, photo(QStringLiteral("y"))}}},
         {QStringLiteral("2016-03-03")},
         {{QStringLiteral("y")}},
         2},
        {"a key that is no date goes last",
         QJsonObject{{QStringLiteral("later"), QJsonArray{photo(QStringLiteral("z"))}},
                     {QStringLiteral("2016-01-01"), QJsonArray{photo(QStringLiteral("w"))}}},
         {QStringLiteral("2016-01-01"), QStringLiteral("later")},
         {{QStringLiteral("w")}, {QStringLiteral("z")}},
         2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto days = LQClassPhotosModel::getClassPhotosDictionary(c.albums);
        // Dates and ids are gathered side by side, so a failure tells a wrong order of days from a
        // wrong photo within a day.
        QStringList dates;
        QList<QStringList> ids;
        for (const auto &d : days) {
            dates.append(d.datetime);
            ids.append(idsOf(d));
        }
        EXPECT_EQ(dates, c.days);
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(LQClassPhotosModel::getPhotosCountDictionary(c.albums), c.count);
    }
}

// One record with a value for each conversion: numbers where the record holds text, a count below
// zero, a key the phone keeps to itself and a key nobody reads.
TEST(LQClassPhotoModelTest, ReadsTheServersPhotoAndKeepsTheTickLocal)
{
    const auto record = LQClassPhotoModel::classPhotoWithDict(QJsonObject{
        {QStringLiteral("photoAlbumId"), 17},
        {QStringLiteral("photoPath"), QStringLiteral("upload/a.jpg")},
        {QStringLiteral("description"), QStringLiteral("春游")},
        {QStringLiteral("datetime"), QStringLiteral("2016-03-05 10:00:00")},
        {QStringLiteral("teacherName"), QStringLiteral("陈晓燕")},
        {QStringLiteral("userId"), 2},
        {QStringLiteral("praiseCount"), -3},
        {QStringLiteral("alreadyPraise"), true},
        {QStringLiteral("isChoose"), true},
        {QStringLiteral("unknown"), QStringLiteral("dropped")},
    });
    // The server sent the number 17; the record holds ids as text.
    EXPECT_EQ(record->photoAlbumId, QStringLiteral("17"));
    EXPECT_EQ(record->desString, QStringLiteral("春游"));
    EXPECT_EQ(record->datetime, QStringLiteral("2016-03-05 10:00:00"));
    EXPECT_EQ(record->teacherName, QStringLiteral("陈晓燕"));
    EXPECT_EQ(record->userId, 2);
    // A count below zero is raised to zero: -3 is read as 0.
    EXPECT_EQ(record->praiseCount, 0);
    EXPECT_TRUE(record->alreadyPraise);
    // The tick is the phone's own: a server key never sets it.
    EXPECT_FALSE(record->isChoose);
}

// The older page starts with the day the shown list ends with, as happens when a page boundary
// falls inside a day. Two days and two days therefore make three sections, not four.
TEST(LQClassPhotoViewControllerTest, MergesAPageIntoTheDaysShown)
{
    const QList<LQClassPhotosModel> shown{day(QStringLiteral("2016-03-05"), {QStringLiteral("a"), QStringLiteral("b")}),
                                         day(QStringLiteral("2016-03-04"), {QStringLiteral("c")})};
    const QList<LQClassPhotosModel> page{day(QStringLiteral("2016-03-04"), {QStringLiteral("d"), QStringLiteral("e")}),
                                         day(QStringLiteral("2016-03-01"), {QStringLiteral("f")})};
    const auto merged = LQClassPhotoViewController::photoList(shown, page);
    // Has to stop the test on a mismatch, because the lines below index up to merged[2].
    ASSERT_EQ(merged.size(), 3);
    EXPECT_EQ(idsOf(merged[0]), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // The day split across the pages is one section, in page order.
    EXPECT_EQ(merged[1].datetime, QStringLiteral("2016-03-04"));
    EXPECT_EQ(idsOf(merged[1]), (QStringList{QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("e")}));
    EXPECT_EQ(merged[2].datetime, QStringLiteral("2016-03-01"));
}

// The body is checked as parsed JSON, so the order of its keys is free, but a missing or extra key
// fails. That is how the second case shows that a post without pictures has no "pic_urls" at all,
// rather than an empty list.
TEST(LQClassPhotoViewControllerTest, PostBodyOfAlbumPhotos)
{
    const struct
    {
        const char *name;
        QString text;
        QStringList images;
        QJsonObject expected;
    } cases[] = {
        {"photos: same address as image and thumbnail", QStringLiteral("看看"),
         {QStringLiteral("upload/a.jpg"), QStringLiteral("http://h/i/b")},
         QJsonObject{{QStringLiteral("text"), QStringLiteral("看看")},
                     {QStringLiteral("pic_urls"),
                      QJsonArray{QJsonObject{{QStringLiteral("image"), QStringLiteral("upload/a.jpg")},
                                             {QStringLiteral("thumbnail_pic"), QStringLiteral("upload/a.jpg")}},
                                 QJsonObject{{QStringLiteral("image"), QStringLiteral("http://h/i/b")},
                                             {QStringLiteral("thumbnail_pic"), QStringLiteral("http://h/i/b")}}}}}},
        {"no text, no pictures: an empty text and no list", QString(), {},
         QJsonObject{{QStringLiteral("text"), QString(QLatin1String(""))}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The same list serves as images and as thumbnails, since an album photo has one address
        // for both.
        const QString body = LQClassPhotoViewController::composeContentWithText(c.text, c.images, c.images);
        // The body has to be one line. Indented JSON would fail here, while a line break inside
        // the text would be escaped and pass.
        EXPECT_FALSE(body.contains(QLatin1Char('\n')));
        EXPECT_EQ(QJsonDocument::fromJson(body.toUtf8()).object(), c.expected);
    }
}
