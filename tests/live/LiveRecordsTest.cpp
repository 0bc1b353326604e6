// The live server's records: filled by key name, "description" kept only by
// the records that show it, the detail reply's status and state apart, and
// one lesson object shared by whoever holds it.
#include "live/LiveRecords.h"

#include <gtest/gtest.h>

#include "platform/foundation/RecordMapper.h"

#include <QJsonDocument>

namespace {

// Text that does not parse gives an empty object, not an error, so a typo in a literal shows up
// below as fields left at their defaults.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

} // namespace

TEST(LiveRecordsTest, DescriptionFillsOnlyTheLiveAndWatchHistoryRecords)
{
    // The dictionary carries both ids, so each record type finds the one it reads.
    const auto dict = json(R"({"description": "简介", "liveId": "7", "recordId": "9"})");
    EXPECT_EQ(LQEducateLiveRadioModel::liveListWithDict(dict)->liveDescription, QStringLiteral("简介"));
    EXPECT_EQ(LQMyClassBunchModel::bunchListWithDict(dict)->liveDescription, QStringLiteral("简介"));
    // The three others have no field for it, and nothing else takes its value.
    const auto review = LQClassReviewModel::reviewListWithDict(dict);
    const auto children = LQEducateChildrenModel::recordListWithDict(dict);
    const auto follow = LQEducateLiveRadioFollowModel::liveListWithDict(dict);
    // These ids prove the three records really were filled; without them the search below would
    // also pass on records that took in nothing.
    EXPECT_EQ(review->liveId, QStringLiteral("7"));
    EXPECT_EQ(children->recordId, QStringLiteral("9"));
    // This record holds its id as a number, so the text "7" arrives as 7.
    EXPECT_EQ(follow->liveId, 7);
    // Each record is written back to JSON and its values are searched whatever their key, which
    // also catches the text landing in an unrelated field.
    for (const QJsonObject &filled : {platform::RecordMapper::toJson(*review), platform::RecordMapper::toJson(*children),
                                      platform::RecordMapper::toJson(*follow)}) {
        for (const auto &value : filled)
            EXPECT_NE(value.toVariant().toString(), QStringLiteral("简介"));
    }
}

TEST(LiveRecordsTest, FieldsByNameUnknownKeysDroppedMissingOrWrongKindsEmpty)
{
    // The kinds are mixed on purpose: a number for the text field liveId, text for the number
    // praiseCount, a null, and an object where a number belongs.
    const auto live = LQEducateLiveRadioModel::liveListWithDict(json(R"({
        "liveId": 12, "liveName": "园长讲安全", "liveCount": 35, "praiseCount": "8", "status": "N",
        "broadcast": ["http://a/low.m3u8", "http://a/mid.m3u8"], "roomId": "52010101",
        "studentClientToken": "860317", "serType": "webcast", "domain": "live.orbitcast.local",
        "noSuchField": "x", "tagName": null, "sumLiveCount": {"nested": 1}})"));
    EXPECT_EQ(live->liveId, QStringLiteral("12"));
    EXPECT_EQ(live->liveName, QStringLiteral("园长讲安全"));
    EXPECT_EQ(live->liveCount, 35);
    // Text holding digits is converted, so "8" becomes 8.
    EXPECT_EQ(live->praiseCount, 8);
    EXPECT_EQ(live->status, QStringLiteral("N"));
    EXPECT_EQ(live->broadcast.size(), 2);
    EXPECT_EQ(live->roomId, QStringLiteral("52010101"));
    EXPECT_EQ(live->studentClientToken, QStringLiteral("860317"));
    EXPECT_EQ(live->serType, QStringLiteral("webcast"));
    EXPECT_EQ(live->domain, QStringLiteral("live.orbitcast.local"));
    EXPECT_TRUE(live->tagName.isEmpty());
    // An object cannot become a number, so the field keeps 0 and the fields around it are still
    // filled.
    EXPECT_EQ(live->sumLiveCount, 0);
    EXPECT_TRUE(live->type.isEmpty());
    EXPECT_TRUE(live->state.isEmpty());
    EXPECT_TRUE(live->liveDescription.isEmpty());

    // An empty reply still yields a record, with empty text and zero counts, not a null pointer.
    const auto empty = LQEducateChildrenModel::recordListWithDict(QJsonObject());
    EXPECT_TRUE(empty->recordId.isEmpty());
    EXPECT_EQ(empty->hits, 0);
}

TEST(LiveRecordsTest, DetailReplyKeepsReplyStatusAndLessonStateApart)
{
    const auto detail = LQEducateLiveRadioModel::liveListWithDict(
        json(R"({"status": 1, "state": "L", "liveName": "x", "orderCount": 4})"));
    // The number 1 is kept as the text "1", since the same field also carries letters such as "N"
    // in other replies.
    EXPECT_EQ(detail->status, QStringLiteral("1"));
    EXPECT_EQ(detail->state, QStringLiteral("L"));
    EXPECT_EQ(detail->orderCount, 4);
}

TEST(LiveRecordsTest, OneLessonSharedByEveryHolder)
{
    // Both lists copy the shared pointer, not the record, so a type written through one is read
    // through the other.
    const auto lesson = LQEducateLiveRadioModel::liveListWithDict(json(R"({"liveId": "3", "status": "N"})"));
    const QList<LQEducateLiveRadioModelPtr> home{lesson};
    const QList<LQEducateLiveRadioModelPtr> myLectures{lesson};
    myLectures.first()->type = QString::fromLatin1(liverecords::kOrderType);
    EXPECT_EQ(home.first()->type, QStringLiteral("ORDER"));
}

TEST(LiveRecordsTest, ListsKeepOrderAndSkipWhatIsNotAnObject)
{
    // Of four elements the 5 and the "x" are dropped, so the second lesson moves from index 3 in
    // the array to index 1 in the list.
    const auto array = QJsonDocument::fromJson(R"([{"liveId": "1"}, 5, "x", {"liveId": "2"}])").array();
    const auto list = liverecords::listFromArray<LQEducateLiveRadioModel>(array, &LQEducateLiveRadioModel::liveListWithDict);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0]->liveId, QStringLiteral("1"));
    EXPECT_EQ(list[1]->liveId, QStringLiteral("2"));
}

TEST(LiveRecordsTest, FormIdAndPictureAddress)
{
    // Spaces around a number are trimmed, and an id that is no number, or is empty, becomes "0".
    const struct { const char *id; const char *form; } ids[] = {{"31", "31"}, {" 7 ", "7"}, {"abc", "0"}, {"", "0"}};
    for (const auto &c : ids) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(liverecords::liveIdFormValue(QString::fromLatin1(c.id)), QString::fromLatin1(c.form));
    }
    const QString base = QStringLiteral("http://127.0.0.1:9201/OrbitCast");
    // A relative path is joined to the base with a slash, while a full address comes back
    // unchanged.
    EXPECT_EQ(liverecords::pictureUrl(base, QStringLiteral("upload/a.jpg")), base + QStringLiteral("/upload/a.jpg"));
    EXPECT_EQ(liverecords::pictureUrl(base, QStringLiteral("https://h/a.jpg")), QStringLiteral("https://h/a.jpg"));
}

TEST(LiveRecordsTest, ScreensReceiveTheVeryRecordThroughTheirArguments)
{
    const auto lesson = LQEducateLiveRadioModel::liveListWithDict(json(R"({"liveId": "41", "state": "L"})"));
    const auto arguments = liverecords::liveRecordArguments(lesson);
    // The addresses are compared because a copy with equal fields would not pass on later changes
    // to the lesson.
    EXPECT_EQ(liverecords::liveRecordArgument(arguments).get(), lesson.get());
    // A missing argument, or text under the right key, gives null, so a screen has to check before
    // using the record.
    EXPECT_FALSE(liverecords::liveRecordArgument({}));
    EXPECT_FALSE(liverecords::liveRecordArgument({{liverecords::kLiveRecordArgument, QStringLiteral("41")}}));
}
