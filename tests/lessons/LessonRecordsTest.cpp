// The lesson records and helpers that need no screen: the recommended-lesson
// record and cell, the share link and text, the episode addresses, and the
// broadcast kit's on-demand resolution against the emulator's live server.
#include "lessons/LQBabyRecommendClassCell.h"
#include "lessons/LQLessonShare.h"
#include "lessons/LQRecommendClassModel.h"
#include "lessons/LQVideoKestrelOnDemandViewController.h"
#include "lessons/player/KestrelPlayerView.h"
#include "lessons/player/QPDownloadManager.h"

#include "platform/kits/live/VodDownloader.h"
#include "service/ServiceConfig.h"
#include "support/SignedInEmulatorTest.h"
#include "support/Wait.h"

#include <QJsonDocument>

// Most checks call static helpers with fixed input and compare exact strings or numbers, so no
// event loop or window is involved. The cell test also builds two cells directly and reads back
// what they hold after a record is set. Only the last suite talks to a server: it points the
// downloader at the emulator, sends one request per case and waits for the delegate to receive a
// code. The main base and the service base are static settings that outlive the objects using
// them, so the tests that set them also clear them at the end.
TEST(LessonShareTest, TextIsCutAtTwentyUnitsNeverInsideACharacter)
{
    const QString twenty = QStringLiteral("一二三四五六七八九十一二三四五六七八九十");
    // Nineteen letters, then an emoji that takes two UTF-16 units, the 20th and 21st. A plain cut
    // at twenty would keep only the first half of the pair, so the expected text stops at nineteen
    // letters.
    const QString emojiAtEdge = QString(19, QLatin1Char('a')) + QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("b");
    const struct { const char *name; QString intro; QString text; } cases[] = {
        {"empty gives the fixed sentence", QString(), LQLessonShare::kDefaultText},
        {"twenty units whole", twenty, twenty},
        {"twenty-one units cut", twenty + QStringLiteral("多"), twenty + QStringLiteral("...")},
        {"a surrogate pair at the edge is left out whole", emojiAtEdge, QString(19, QLatin1Char('a')) + QStringLiteral("...")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LQLessonShare::shareText(c.intro), c.text);
    }
}

TEST(LessonShareTest, LinkIsOnTheLiveBaseWithTheIdEncoded)
{
    const QString base = QStringLiteral("http://127.0.0.1:9201/OrbitCast");
    EXPECT_EQ(LQLessonShare::shareLink(base, LQLessonShare::kRecordShareAction, QStringLiteral("recordId"),
                                       QStringLiteral("12")).toString(),
              base + QStringLiteral("/sdRecord_getShareByRecordId.action?recordId=12"));
    // An id carrying query syntax stays one value.
    const auto link = LQLessonShare::shareLink(base, LQLessonShare::kLiveShareAction, QStringLiteral("liveId"),
                                               QStringLiteral("3&x=1"));
    // Left raw, 3&x=1 would read as liveId=3 followed by a second parameter x. The fully encoded
    // form is compared because the default toString() may decode escapes for display.
    EXPECT_EQ(link.toString(QUrl::FullyEncoded), base + QStringLiteral("/sdLive_getShareByLiveId.action?liveId=3%26x%3D1"));
    // A whole address as the action keeps its own host.
    EXPECT_EQ(LQLessonShare::shareLink(base, QStringLiteral("https://example.org/share"), QStringLiteral("liveId"),
                                       QStringLiteral("7")).toString(),
              QStringLiteral("https://example.org/share?liveId=7"));
}

TEST(LessonShareTest, ContentCarriesTextThenLinkAndTheCoverOrTheAppPicture)
{
    const QUrl link(QStringLiteral("http://127.0.0.1:9201/OrbitCast/sdRecord_getShareByRecordId.action?recordId=1"));
    const auto withCover = LQLessonShare::content(QStringLiteral("名"), QStringLiteral("简介"), link,
                                                  QStringLiteral("http://127.0.0.1/c.jpg"));
    // The link follows the intro with no separator, and an intro this short gets no dots.
    EXPECT_EQ(withCover.text, QStringLiteral("简介") + link.toString());
    EXPECT_EQ(withCover.imageUrl, QUrl(QStringLiteral("http://127.0.0.1/c.jpg")));
    // Picture address and picture name are alternatives: with a cover the name stays empty, and
    // without one the name is filled in.
    EXPECT_TRUE(withCover.imageName.isEmpty());
    const auto withoutCover = LQLessonShare::content(QStringLiteral("名"), QString(), link, QString());
    EXPECT_EQ(withoutCover.imageName, QStringLiteral("shareImage.png"));
    // List equality also compares order, so moving a platform fails this check just as dropping
    // one does.
    EXPECT_EQ(withoutCover.platforms,
              (QStringList{QStringLiteral("wxsession"), QStringLiteral("wxtimeline"), QStringLiteral("sina"),
                           QStringLiteral("tencent"), QStringLiteral("qzone"), QStringLiteral("qq"),
                           QStringLiteral("email"), QStringLiteral("sms")}));
}

TEST(LessonRecordTest, RecommendedRecordTakesKnownKeysAndCountsOfEitherForm)
{
    // The two counts arrive in different JSON forms, hits as a number and praiseCount as a string,
    // and both must end up as integers. The key the record does not know must do no harm.
    const auto record = LQRecommendClassModel::recommendWithDict(
        QJsonDocument::fromJson(R"({"recordId":"5","recordName":"课","hits":12,"praiseCount":"3","unknown":1,
                                    "recordPath":"","jumpUrl":"http://x/v.mp4"})").object());
    EXPECT_EQ(record.recordId, QStringLiteral("5"));
    EXPECT_EQ(record.hits, 12);
    EXPECT_EQ(record.praiseCount, 3);
    // recordPath is present but empty, so the address has to come from jumpUrl; an empty path
    // counts as none.
    EXPECT_EQ(record.videoAddress(), QStringLiteral("http://x/v.mp4"));
}

TEST(LessonRecordTest, CellRibbonCoverAndCount)
{
    // Must be set before a record is given to the cell, since the relative cover path below is
    // resolved against it.
    ServiceConfig::setMainBase(QStringLiteral("http://127.0.0.1:9001/OrbitCampus"));
    // 亲子 is the beginning of 亲子育儿 yet gets the general picture, so a tag has to match as a whole.
    // An empty tag gets that same picture.
    const struct { const char *tag; const char *image; } tags[] = {
        {"亲子育儿", "tag_parent-offspring"}, {"园长讲堂", "tag_SchoolManage"}, {"专家视角", "tag_classExpert"},
        {"幼师讲堂", "tag_classTeacher"},     {"亲子", "tag_classEdit"},        {"", "tag_classEdit"},
    };
    for (const auto &t : tags) {
        SCOPED_TRACE(t.tag);
        EXPECT_EQ(LQBabyRecommendClassCell::tagImageFor(QString::fromUtf8(t.tag)), QLatin1String(t.image));
    }
    LQBabyRecommendClassCell narrow(320);
    LQBabyRecommendClassCell wide(375);
    // Both steps drop the fraction. Width 320 gives 290 * 0.5 / 1.6 = 90.6, so 90, and a ribbon of
    // 90 * 5 / 6 = 75. Width 375 gives 107, and 107 * 35 / 48 = 78. Multiplying before dividing
    // matters, as 5 / 6 alone is 0 in integers.
    const int narrowCover = int((320 - 30) * 0.5 / 1.6);
    const int wideCover = int((375 - 30) * 0.5 / 1.6);
    EXPECT_EQ(narrow.ribbonHeight(), narrowCover * 5 / 6);
    EXPECT_EQ(wide.ribbonHeight(), wideCover * 35 / 48);

    LQRecommendClassModel record;
    record.recordPhoto = QStringLiteral("upload/a.jpg");
    // Zero visits must still be shown as a count, not as an empty label.
    record.hits = 0;
    record.tagName = QStringLiteral("亲子");
    wide.setRecommendModel(record);
    EXPECT_EQ(wide.coverUrl().toString(), QStringLiteral("http://127.0.0.1:9001/OrbitCampus/upload/a.jpg"));
    EXPECT_EQ(wide.recommendVisitCount()->text(), QStringLiteral("0人"));
    EXPECT_EQ(wide.tagImageName(), QStringLiteral("tag_classEdit"));
    // A whole address is used as it stands, without the main base. Reusing the cell also shows
    // that a second record replaces the first one's cover.
    record.recordPhoto = QStringLiteral("https://cdn.example/b.jpg");
    wide.setRecommendModel(record);
    EXPECT_EQ(wide.coverUrl().toString(), QStringLiteral("https://cdn.example/b.jpg"));
    ServiceConfig::setMainBase({});
}

TEST(LessonRecordTest, EpisodeAddressesAndResultTexts)
{
    // Split at the slashes, the domain is the part after the double slash, the service type the
    // next and the number the last.
    const auto entry = LQVideoKestrelOnDemandViewController::episodeFromUrl(QStringLiteral("a://b/c/d/e"),
                                                                            QStringLiteral("pw"));
    EXPECT_EQ(entry.value(QStringLiteral("domain")).toString(), QStringLiteral("b"));
    EXPECT_EQ(entry.value(QStringLiteral("serviceType")).toString(), QStringLiteral("c"));
    EXPECT_EQ(entry.value(QStringLiteral("number")).toString(), QStringLiteral("e"));
    EXPECT_EQ(entry.value(QStringLiteral("vodPassword")).toString(), QStringLiteral("pw"));
    // An address with too few parts gives an empty map, not a half-filled one.
    EXPECT_TRUE(LQVideoKestrelOnDemandViewController::episodeFromUrl(QStringLiteral("a://b"), {}).isEmpty());
    EXPECT_TRUE(LQVideoKestrelOnDemandViewController::resultText(3).isEmpty());
    EXPECT_EQ(LQVideoKestrelOnDemandViewController::resultText(18), QStringLiteral("不支持移动设备"));
}

TEST(LessonRecordTest, TimesAndSizes)
{
    EXPECT_EQ(KestrelPlayerView::timeText(75500), QStringLiteral("01:15"));
    // Input is in milliseconds: 4515 seconds are 75 * 60 + 15. Minutes run past 59 because there
    // is no hour field.
    EXPECT_EQ(KestrelPlayerView::timeText(4515000), QStringLiteral("75:15"));
    // Part seconds are dropped, never rounded up, or this would read 01:00.
    EXPECT_EQ(KestrelPlayerView::timeText(59999), QStringLiteral("00:59"));
    // This helper takes seconds, not milliseconds: 3725 = 62 * 60 + 5.
    EXPECT_EQ(LessonPlayerView::durationStringWithTime(3725), QStringLiteral("62:05"));
    EXPECT_EQ(QPDownloadManager::remainingText(7322), QStringLiteral("2 小时 2 分 2 秒"));
    // Zero minutes and seconds are left out, but the space after the hour unit stays.
    EXPECT_EQ(QPDownloadManager::remainingText(3600), QStringLiteral("1 小时 "));
    EXPECT_EQ(QPSessionModel::sizeText(1536), QStringLiteral("1.50 KB"));
    EXPECT_EQ(QPSessionModel::sizeText(1048576), QStringLiteral("1.00 MB"));
    // The unit changes at exactly 1024, so 1023 is still in bytes, with two decimals like the
    // rest.
    EXPECT_EQ(QPSessionModel::sizeText(1023), QStringLiteral("1023.00 B"));
}

class VodResolutionTest : public SignedInEmulatorTest
{
};

TEST_F(VodResolutionTest, TheServiceAnswersWithTheKitsCodes)
{
    platform::VodDownloader::setServiceBase(QUrl(emulator().liveBase()));
    struct Recorder : platform::VodDownloaderDelegate
    {
        // Optional because 0 is a real answer, the one for a missing room number, and must differ
        // from no answer yet.
        std::optional<int> code;
        platform::VodItem item;
        void onAddItemResult(int result, const platform::VodItem &resolved) override
        {
            code = result;
            item = resolved;
        }
    };
    const QString domain = QStringLiteral("vod.orbitcast.local");
    const struct { const char *name; QString domain, number, password, type, login; int code; } cases[] = {
        {"found", domain, QStringLiteral("52010001"), QStringLiteral("860317"), QStringLiteral("training"), {}, 1},
        {"no room number", domain, QString(), QStringLiteral("860317"), QStringLiteral("training"), {}, 0},
        {"unknown number", domain, QStringLiteral("999"), QStringLiteral("860317"), QStringLiteral("training"), {}, 2},
        {"wrong password", domain, QStringLiteral("52010001"), QStringLiteral("1"), QStringLiteral("training"), {}, 4},
        {"named login", domain, QStringLiteral("52010001"), QStringLiteral("860317"), QStringLiteral("training"),
         QStringLiteral("someone"), 5},
        {"foreign domain", QStringLiteral("evil.example"), QStringLiteral("52010001"), QStringLiteral("860317"),
         QStringLiteral("training"), {}, 10},
        {"closed to phones", domain, QStringLiteral("52010009"), QStringLiteral("860317"), QStringLiteral("training"), {}, 18},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        platform::VodDownloader downloader;
        // A fresh recorder for each case, so an earlier code cannot end the wait early.
        Recorder recorder;
        downloader.setDelegate(&recorder);
        // The argument order differs from the table's: login comes before password here, and type
        // later. All are strings, so a swap would still compile.
        downloader.addItem(c.domain, c.number, c.login, c.password, {}, 0, c.type, false, {});
        // The answer comes later through the delegate. A timeout has to end the test here, because
        // the next line reads the optional.
        ASSERT_SOON(recorder.code.has_value(), 10000);
        EXPECT_EQ(*recorder.code, c.code);
        if (c.code == 1) {
            EXPECT_EQ(recorder.item.url.path(), QStringLiteral("/media/lesson-1.m3u8"));
            EXPECT_EQ(recorder.item.documents.size(), 3);
            // A found item must also be in the shared store under its downloadId, not only handed
            // to the delegate.
            EXPECT_TRUE(platform::VodItemStore::shared().find(recorder.item.downloadId).has_value());
        }
    }
    platform::VodDownloader::setServiceBase({});
}
