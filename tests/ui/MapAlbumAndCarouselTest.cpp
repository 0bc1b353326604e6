/*
 * Checks the map and its place search, the album viewer, the picture carousel and a few buttons.
 * The map screens, the search and the likes talk to an emulated server that a shared fixture
 * starts once a suite and points the service settings at; the remaining tests need no server.
 * Answers and animations arrive through the event loop, so tests wait for a state with a time
 * limit and compare afterwards. Where the look matters, widgets or pictures are painted to an
 * image and pixels are counted by brightness.
 */
#include "WidgetFixture.h"

#include "platform/foundation/Digest.h"
#include "platform/foundation/Reachability.h"
#include "platform/map/LocationService.h"
#include "platform/map/PoiSearch.h"
#include "platform/photos/DemoPictures.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "service/LQHttpDownload.h"
#include "service/Preference.h"
#include "service/ServiceConfig.h"
#include "support/EmulatorProcess.h"
#include "support/Wait.h"
#include "ui/CommonViewController.h"
#include "ui/LQImgsScrollView.h"
#include "ui/LQMapViewController.h"
#include "ui/LQNearbyViewController.h"
#include "ui/MenuBtn.h"
#include "ui/LocationDemoViewController.h"
#include "ui/THCPhotoBrowserViewController.h"
#include "ui/THCPhotoModelExt.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// One emulator for the suites that talk to it.
class WithEmulator : public ::testing::Test
{
protected:
    // Runs once for each suite built on this fixture, not once a test, so tests of a suite share
    // the server and whatever they changed on it.
    static void SetUpTestSuite()
    {
        s_emulator = new EmulatorProcess;
        QString error;
        // A failed start is only noted here; SetUp then fails each test of the suite with a
        // message.
        s_started = s_emulator->start(&error);
        if (!s_started)
            qWarning("emulator: %s", qPrintable(error));
    }
    static void TearDownTestSuite()
    {
        delete s_emulator;
        s_emulator = nullptr;
    }
    void SetUp() override
    {
        // A fatal failure in SetUp skips the test body, so no test runs against a null or stopped
        // emulator. TearDown still runs.
        if (!s_started)
            GTEST_FAIL() << "the emulator did not start";
        ServiceConfig::setMainBase(s_emulator->mainBase());
        // The status is fixed, so the tests do not depend on the network of the machine they run
        // on.
        platform::Reachability::shared().setStatusForTesting(platform::Reachability::Status::ViaWiFi);
        platform::HttpClient::shared().clearCookies();
        // Put back before each test, because the first-fix test moves the configured position and
        // the nearby results depend on it.
        platform::LocationService::setConfiguredCoordinate(
            platform::Coordinate{platform::LocationService::kDefaultLatitude, platform::LocationService::kDefaultLongitude});
    }
    void TearDown() override
    {
        // Taken back, so that later tests in the same program do not go on using this emulator's
        // address.
        ServiceConfig::setMainBase({});
        platform::HttpClient::shared().clearCookies();
    }

    // Signs in and waits for the answer; status 1 is success. The password travels as its MD5 hex
    // digest. An ASSERT that fails in here ends this helper only, not the test that called it.
    static void signIn(const QString &phone)
    {
        bool done = false;
        int status = 0;
        LQHttpDownload::download(QStringLiteral("user_login.action"),
                                 {{QStringLiteral("userName"), phone},
                                  {QStringLiteral("password"), platform::md5Hex(QStringLiteral("123456"))},
                                  {QStringLiteral("identifyCode"), Preference::defaultPreference().appUUID()}},
                                 [&](const QByteArray &, const QJsonDocument &json, const std::optional<platform::Error> &) {
                                     status = json.object().value(QStringLiteral("status")).toInt();
                                     done = true;
                                 });
        // Waiting runs the event loop, without which the answer could not arrive. The handler
        // writes to locals of this function.
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
        ASSERT_EQ(status, 1);
    }

    static inline EmulatorProcess *s_emulator = nullptr;
    static inline bool s_started = false;
};

// Keeps the last answer of a search. An error of -1 means no answer yet, so a test waits for error
// >= 0 and has to set it back to -1 before it uses the recorder for another search.
struct PoiRecorder final : platform::PoiSearchDelegate
{
    QList<platform::PoiInfo> pois;
    int total = -1;
    int error = -1;
    void onGetPoiResult(platform::PoiSearch *, const QList<platform::PoiInfo> &found, int count, int code) override
    {
        pois = found;
        total = count;
        error = code;
    }
};

// A button without an opacity effect is drawn in full, so it counts as 1.0; the map screen's
// disabled buttons come out as 0.6.
qreal alphaOf(QWidget *button)
{
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(button->graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

} // namespace

using MapTest = WithEmulator;

TEST_F(MapTest, NearbySearchGivesOnePageNearestFirst)
{
    platform::PoiSearch search(QUrl(s_emulator->mainBase()));
    PoiRecorder recorder;
    search.setDelegate(&recorder);
    platform::NearbySearchOption option;
    option.keyword = LocationDemoViewController::kKeyword;
    option.location = {platform::LocationService::kDefaultLatitude, platform::LocationService::kDefaultLongitude};
    option.radius = 10000;
    // Twelve places match but a page holds ten: the total tells 12 while the list has 10.
    option.pageCapacity = 10;
    ASSERT_TRUE(search.poiSearchNearBy(option));
    ASSERT_SOON(recorder.error >= 0, 5000);
    EXPECT_EQ(recorder.error, platform::PoiSearch::NoError);
    EXPECT_EQ(recorder.total, 12);
    ASSERT_EQ(recorder.pois.size(), 10);
    // Neighbours are compared, from the second place on; equal distances are allowed.
    for (int i = 1; i < recorder.pois.size(); ++i)
        EXPECT_LE(recorder.pois[i - 1].distance, recorder.pois[i].distance);
    EXPECT_EQ(recorder.pois.first().name, QStringLiteral("杭州市西湖区星光幼儿园"));

    // An option without a position is not sent; a server refusal gives no pins.
    option.location = {};
    EXPECT_FALSE(search.poiSearchNearBy(option));
    platform::PoiSearch wrong(QUrl(s_emulator->mainBase() + QStringLiteral("/nowhere")));
    wrong.setDelegate(&recorder);
    // Without this the wait below would end at once on the first search's answer.
    recorder.error = -1;
    // A position again, since an option without one would be refused before it reached the server.
    option.location = {30.2592, 120.13};
    ASSERT_TRUE(wrong.poiSearchNearBy(option));
    ASSERT_SOON(recorder.error >= 0, 5000);
    EXPECT_NE(recorder.error, platform::PoiSearch::NoError);
    // The ten places of the first search were in the recorder, so an empty list shows that the
    // failed answer replaced them.
    EXPECT_TRUE(recorder.pois.isEmpty());
}

TEST_F(MapTest, FirstFixCentresAndSearchesOnceLaterFixesDoNot)
{
    PhoneStack stack(new CommonViewController);
    auto *screen = new LocationDemoViewController;
    stack.push(screen);
    // Locating begins as the screen appears, so "start" has nothing to do until it stops.
    EXPECT_FALSE(screen->startBtn()->isEnabled());
    ASSERT_SOON(screen->mapView()->annotations().size() == 10, 8000);
    EXPECT_EQ(screen->searchesSent(), 1);
    EXPECT_EQ(screen->mapView()->zoomLevel(), 17);
    EXPECT_EQ(screen->mapView()->centerCoordinate(), screen->location());
    EXPECT_EQ(screen->mapView()->annotations().first().title, QStringLiteral(" 杭州市西湖区星光幼儿园 "));
    EXPECT_EQ(screen->mapView()->annotationViews().first()->reuseIdentifier(), LocationDemoViewController::kAnnotationId);
    EXPECT_EQ(screen->mapView()->annotationViews().first()->size(), QSize(30, 30));

    // A later fix moves the user's symbol only.
    screen->mapView()->setCenterCoordinate({30.3, 120.2});
    const platform::Coordinate moved{30.2600, 120.1310};
    platform::LocationService::setConfiguredCoordinate(moved);
    // Once the user's symbol has moved, the later fix has been handled, and the search count and
    // the centre can be checked.
    ASSERT_SOON(screen->mapView()->userLocation() == std::optional<platform::Coordinate>(moved), 3000);
    EXPECT_EQ(screen->searchesSent(), 1);
    EXPECT_EQ(screen->mapView()->centerCoordinate(), (platform::Coordinate{30.3, 120.2}));

    // Covered by another screen: stopped, only "start" usable.
    stack.push(new CommonViewController);
    EXPECT_FALSE(screen->locationService()->isRunning());
    EXPECT_TRUE(screen->startBtn()->isEnabled());
    EXPECT_EQ(alphaOf(screen->startBtn()), 1.0);
    for (auto *button : {screen->stopBtn(), screen->followingBtn(), screen->followHeadBtn()}) {
        EXPECT_FALSE(button->isEnabled());
        EXPECT_DOUBLE_EQ(alphaOf(button), 0.6);
    }
}

TEST_F(MapTest, GeocodedPlacesArePinnedWithTheText)
{
    PhoneStack stack(new CommonViewController);
    auto *screen = new LQMapViewController;
    // Both names are given before the push, which loads the screen: the first becomes its title,
    // the second the text on each pin.
    screen->setNearbyName(QStringLiteral("附近的学校"));
    screen->setSearcherName(QStringLiteral("学校"));
    stack.push(screen);
    EXPECT_EQ(screen->titleMessage(), QStringLiteral("附近的学校"));
    ASSERT_SOON(screen->mapView()->annotations().size() == 3, 5000);
    for (const auto &pin : screen->mapView()->annotations())
        EXPECT_EQ(pin.title, QStringLiteral("学校"));
}

namespace {

// A record as the album holds it. It is shared, so the test keeps the very object the viewer
// writes to and can read the new count from it. Whether it is already liked is left at its
// default, which the like test takes as not liked.
std::shared_ptr<THCPhotoModelExt> albumPhoto(const QString &id, qulonglong likes, const QString &summary)
{
    auto item = std::make_shared<THCPhotoModelExt>();
    item->classPhotoModel = std::make_shared<LQClassPhotoModel>();
    item->classPhotoModel->photoAlbumId = id;
    item->classPhotoModel->praiseCount = likes;
    item->nickName = QStringLiteral("陈晓燕");
    item->summary = summary;
    item->headImageUrl = QStringLiteral("upload/head/u2.jpg");
    return item;
}

} // namespace

using AlbumViewerTest = WithEmulator;

TEST_F(AlbumViewerTest, LikeAndUnlikeWriteTheServersCountIntoTheSharedRecord)
{
    // Likes go to the server in the name of a user, so signing in comes first.
    signIn(QStringLiteral("13800000001"));
    PhoneStack stack(new CommonViewController);
    const auto first = albumPhoto(QStringLiteral("1"), 12, QStringLiteral("早操"));
    const auto second = albumPhoto(QStringLiteral("2"), 0, QString());
    auto *viewer = new THCPhotoBrowserViewController;
    viewer->setCurrentIndex(0);
    viewer->setNavTitle(QStringLiteral("2026-12-14"));
    viewer->setPhotoArray({first, second});
    stack.push(viewer);
    EXPECT_TRUE(stack.nav->isNavigationBarHidden());
    EXPECT_FALSE(viewer->pagingLabel()->isVisible());
    EXPECT_FALSE(viewer->saveButton()->isVisible());
    EXPECT_EQ(viewer->likeCountLabel()->text(), QStringLiteral("喜欢12"));
    EXPECT_EQ(viewer->likeBtn()->x(), viewer->likeCountLabel()->x() - 45);

    viewer->likeBtn()->click();
    // The flag is up as soon as click() returns, before any answer. That is what makes the next
    // click fall into the pending time.
    EXPECT_TRUE(viewer->isChangingPraiseCount());
    viewer->likeBtn()->click(); // ignored while the first is pending
    ASSERT_SOON(!viewer->isChangingPraiseCount(), 5000);
    // 12 and one like make 13. Had the second click been sent as well, it would have asked for a
    // change of its own.
    EXPECT_EQ(first->classPhotoModel->praiseCount, 13);
    EXPECT_TRUE(first->classPhotoModel->alreadyPraise);
    EXPECT_TRUE(viewer->likeBtn()->isChecked());
    EXPECT_EQ(viewer->likeCountLabel()->text(), QStringLiteral("喜欢13"));

    viewer->likeBtn()->click();
    // Waits for the record as well as the flag, so the count is read only after the unlike has
    // been written.
    ASSERT_SOON(!viewer->isChangingPraiseCount() && !first->classPhotoModel->alreadyPraise, 5000);
    EXPECT_EQ(first->classPhotoModel->praiseCount, 12);
    EXPECT_FALSE(viewer->likeBtn()->isChecked());

    // A record without an id sends nothing.
    first->classPhotoModel->photoAlbumId.clear();
    viewer->likeBtn()->click();
    EXPECT_FALSE(viewer->isChangingPraiseCount());
}

TEST(AlbumViewerLayoutTest, CountsPanelHeightHeadAddressAndOverlays)
{
    // An address of this machine that the test needs no answer from; it only has to appear in
    // front of relative picture addresses.
    ServiceConfig::setMainBase(QStringLiteral("http://127.0.0.1:9/OrbitCampus"));
    PhoneStack stack(new CommonViewController);
    auto *viewer = new THCPhotoBrowserViewController;
    viewer->setPhotoArray({albumPhoto(QStringLiteral("5"), 0, QString()), albumPhoto(QStringLiteral("6"), 3, QStringLiteral("绘本"))});
    stack.push(viewer);
    // A count of zero is shown as the word alone, without a number.
    EXPECT_EQ(viewer->likeCountLabel()->text(), QStringLiteral("喜欢"));
    // An empty description: the panel is 43 points high, standing on the tool bar.
    EXPECT_EQ(viewer->summaryView()->height(), 43);
    // QRect's bottom() is the last row inside, y + height - 1, hence the + 1 to get the edge that
    // meets the tool bar.
    EXPECT_EQ(viewer->summaryView()->geometry().bottom() + 1, 667 - THCPhotoBrowserViewController::kToolBarHeight);
    // Sixty characters do not fit on one line, so the panel has to grow by more than 14 points.
    viewer->setSummaryDetilLabelText(QString(60, QChar(0x73ed)));
    EXPECT_GT(viewer->summaryView()->height(), 43 + 14);

    EXPECT_EQ(THCPhotoBrowserViewController::headImageAddress(QStringLiteral("upload/a.jpg")),
              QUrl(QStringLiteral("http://127.0.0.1:9/OrbitCampus/upload/a.jpg")));
    // An address that is already complete is used as it stands, without the base.
    EXPECT_EQ(THCPhotoBrowserViewController::headImageAddress(QStringLiteral("https://x.example/a.jpg")),
              QUrl(QStringLiteral("https://x.example/a.jpg")));

    // Swiping on updates the panel once the swipe has come to rest.
    viewer->pagingScrollView()->setContentOffset(QPointF(viewer->pagingScrollView()->width(), 0));
    viewer->scrollViewDidEndDecelerating(viewer->pagingScrollView());
    EXPECT_EQ(viewer->likeCountLabel()->text(), QStringLiteral("喜欢3"));
    EXPECT_EQ(viewer->summaryDetilLabel()->text(), QStringLiteral("绘本"));

    // A single tap hides the bars and the panel; the next one brings them back.
    viewer->zoomScrollView(nullptr, {}, true);
    EXPECT_TRUE(viewer->maskViewHiden());
    ASSERT_SOON(!viewer->toolBarView()->isVisible() && !viewer->navigationBar()->isVisible(), 2000);
    viewer->zoomScrollView(nullptr, {}, false);
    EXPECT_TRUE(viewer->toolBarView()->isVisible());
    EXPECT_TRUE(viewer->summaryView()->isVisible());
    ServiceConfig::setMainBase({});
}

namespace {

// A plain picture whose hue is i * 60 degrees: 0, 60, 120 and so on. Hues end below 360, so i has
// to stay within 0 to 5.
QImage colour(int i)
{
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(i * 60, 200, 200));
    return image;
}

// The list holds the pictures themselves, not addresses, so the carousel has nothing to fetch.
QVariantList items(int count)
{
    QVariantList list;
    for (int i = 0; i < count; ++i)
        list.append(colour(i));
    return list;
}

} // namespace

TEST(LQImgsScrollViewTest, SlotsWrapAroundTheCurrentItemAndAdvance)
{
    LQImgsScrollView carousel;
    carousel.resize(320, 160);
    carousel.show();
    carousel.setImages(items(3));
    // The three slots hold the previous, current and next item. At item 0 of 3 the previous one
    // wraps round to 2, which gives 2, 0, 1.
    EXPECT_EQ(carousel.slotIndexes(), (QList<int>{2, 0, 1}));
    // The offset rests one slot width along, on the middle slot. After each advance the slots take
    // new items and the offset is 320 again, so there is a neighbour on both sides.
    EXPECT_EQ(carousel.scrollView()->contentOffset(), QPointF(320, 0));
    // The middle slot is what shows.
    EXPECT_EQ(carousel.slot(1)->mapTo(&carousel, QPoint(0, 0)), QPoint(0, 0));
    EXPECT_TRUE(carousel.slot(1)->isVisible());
    EXPECT_EQ(carousel.slot(1)->visibleRegion().boundingRect().size(), QSize(320, 160));
    EXPECT_NE(carousel.timer(), nullptr);
    EXPECT_EQ(carousel.timer()->interval(), 2000);
    carousel.next();
    ASSERT_SOON(carousel.slotIndexes() == (QList<int>{0, 1, 2}), 2000);
    EXPECT_EQ(carousel.currentPage(), 1);
    EXPECT_EQ(carousel.scrollView()->contentOffset(), QPointF(320, 0));

    // Stopped by hand, so that an advance by the timer does not mix with those the test asks for.
    carousel.stopTimer();
    EXPECT_EQ(carousel.timer(), nullptr);
    carousel.setImages(items(5));
    for (int i = 0; i < 4; ++i) {
        carousel.next();
        // The page and the middle slot must both have arrived before the next step; a call in the
        // middle of a move would start from a state not yet settled.
        ASSERT_SOON(carousel.currentPage() == i + 1 && carousel.slotIndexes()[1] == i + 1, 2000);
    }
    // At the last of five items the next slot wraps to 0, and one more step makes that item the
    // current one.
    EXPECT_EQ(carousel.slotIndexes(), (QList<int>{3, 4, 0}));
    carousel.next();
    ASSERT_SOON(carousel.currentPage() == 0 && carousel.slotIndexes()[1] == 0, 2000);
    carousel.stopTimer();
}

// The demo pictures' captions stay clear of the page dots, which sit at the
// carousel's bottom centre: a caption painted there was drawn over by them.
TEST(LQImgsScrollViewTest, ThePageDotsCoverNoCaptionOfTheDemoPictures)
{
    // Both sizes have nearly the shape of the 750 x 360 picture (320 * 360 / 750 is 153.6), so
    // scaling it straight to the size shows what the carousel would, with next to nothing cut.
    for (const QSize size : {QSize(375, 180), QSize(320, 154)}) {
        LQImgsScrollView carousel;
        carousel.resize(size);
        carousel.show();
        carousel.setImages(items(3));
        carousel.stopTimer();
        const QRect dots = carousel.pageControl()->geometry();
        ASSERT_TRUE(carousel.pageControl()->isVisible());
        for (int seed = 0; seed < 12; ++seed) {
            SCOPED_TRACE(QStringLiteral("%1x%2, picture %3").arg(size.width()).arg(size.height()).arg(seed).toStdString());
            const QImage shown = platform::DemoPictures::paint(seed, QSize(750, 360))
                                     .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            int captionPixels = 0;
            for (int y = dots.top(); y <= dots.bottom(); ++y)
                for (int x = dots.left(); x <= dots.right(); ++x) {
                    const QColor pixel = shown.pixelColor(x, y);
                    // Nearly white in all three channels counts as caption.
                    captionPixels += pixel.red() > 225 && pixel.green() > 225 && pixel.blue() > 225;
                }
            EXPECT_EQ(captionPixels, 0);
        }
    }
}

// A carousel fills its frame with the picture and cuts what sticks out: on a
// 320-point phone a 180-point banner cuts the sides of a demo picture, whose
// caption must stay whole ("毕业照" showed as "业照"). At 375 points nothing is
// cut, at the same scale: the caption is as wide in both.
TEST(LQImgsScrollViewTest, TheDemoPicturesCaptionsStayWholeInANarrowCarousel)
{
    // Gives the width of the caption as shown, in columns. With a single picture the page dots are
    // hidden, so their pixels cannot be counted as caption.
    const auto captionWhite = [](int width, const QImage &picture) {
        LQImgsScrollView carousel;
        carousel.resize(width, 180);
        carousel.show();
        carousel.setImages({picture});
        carousel.stopTimer();
        QApplication::processEvents();
        const QImage shown = carousel.grab().toImage();
        // Columns of the caption's band with white in them: its width.
        int columns = 0;
        for (int x = 0; x < width; ++x) {
            bool white = false;
            // The caption's band is the lowest 30 rows of 180. One white pixel is enough for a
            // column, and the search in it stops there.
            for (int y = 150; y < 180 && !white; ++y) {
                const QColor pixel = shown.pixelColor(x, y);
                white = pixel.red() > 225 && pixel.green() > 225 && pixel.blue() > 225;
            }
            columns += white;
        }
        return columns;
    };
    for (int seed = 0; seed < 12; ++seed) {
        SCOPED_TRACE(seed);
        const QImage picture = platform::DemoPictures::paint(seed, QSize(750, 360));
        // At 375 x 180 the picture is shown at half its size, whole. At 320 x 180 the scale is the
        // same and (375 - 320) / 2 = 27.5 points go on each side. A caption 60 columns wide must
        // keep 60 * 90 / 100 = 54; losing a fifth would leave 48.
        const int whole = captionWhite(375, picture);
        // Without this a picture with no caption would pass, as 0 >= 0.
        ASSERT_GT(whole, 20) << "a caption to look at";
        // The half-point shift of the cut moves the glyphs' soft edges; a
        // character cut away takes a fifth of a caption or more.
        EXPECT_GE(captionWhite(320, picture), whole * 90 / 100);
    }
}

TEST(LQImgsScrollViewTest, SingleItemStandsStillAndTapsAndDragsBehave)
{
    LQImgsScrollView carousel;
    carousel.resize(320, 160);
    carousel.show();
    QList<int> taps;
    carousel.setTapActionBlock([&](int index) { taps.append(index); });
    carousel.setImages(items(1));
    // With one item there is nowhere to go: no timer, no dots and no scrolling, but a tap still
    // reports index 0.
    EXPECT_EQ(carousel.timer(), nullptr);
    EXPECT_FALSE(carousel.pageControl()->isVisible());
    EXPECT_FALSE(carousel.scrollView()->isScrollEnabled());
    tapAt(carousel.scrollView(), QPoint(160, 80));
    EXPECT_EQ(taps, QList<int>{0});

    // The same carousel takes a longer list and moves again, so what a single item switched off
    // has to come back.
    carousel.setImages(items(4));
    carousel.next();
    ASSERT_SOON(carousel.currentPage() == 1 && carousel.slotIndexes()[1] == 1, 2000);
    tapAt(carousel.scrollView(), QPoint(160, 80));
    EXPECT_EQ(taps.last(), carousel.currentPage());

    // A drag stops the timer; letting go starts it again, from a full interval.
    QTest::mousePress(carousel.scrollView(), Qt::LeftButton, {}, QPoint(200, 80));
    QTest::mouseMove(carousel.scrollView(), QPoint(150, 80), 5);
    QTest::mouseMove(carousel.scrollView(), QPoint(100, 80), 5);
    // Checked with the button still down: the timer is gone, not merely paused, and the release
    // makes a new one.
    EXPECT_EQ(carousel.timer(), nullptr);
    QTest::mouseRelease(carousel.scrollView(), Qt::LeftButton, {}, QPoint(100, 80), 5);
    ASSERT_NE(carousel.timer(), nullptr);
    EXPECT_TRUE(carousel.timer()->isActive());
    carousel.stopTimer();
}

namespace {

// Pixels of a button's outer ring that stand out from the ground just left
// of it: the frame a desktop bevel draws.
int framePixels(QWidget *button)
{
    QWidget *window = button->window();
    const QImage shown = window->grab().toImage();
    const QRect area(button->mapTo(window, QPoint(0, 0)), button->size());
    const int ground = qGray(shown.pixel(area.left() - 3, area.center().y()));
    int framed = 0;
    for (int x = area.left(); x <= area.right(); ++x) {
        for (int y = area.top(); y <= area.bottom(); ++y) {
            // Only the outermost pixels count, so the title and icon inside do not. For a button
            // of 120 x 36 the ring has 2 * 120 + 2 * 36 - 4 = 308 pixels.
            const bool ring = x == area.left() || x == area.right() || y == area.top() || y == area.bottom();
            if (ring && std::abs(qGray(shown.pixel(x, y)) - ground) > 30)
                ++framed;
        }
    }
    return framed;
}

} // namespace

// "附近的学校" and the carousel screen's class button are a phone's buttons:
// their title on the screen's ground, not grey bordered desktop buttons.
TEST(SpareWidgetsTest, TheSchoolsAndClassButtonsWearNoDesktopFrame)
{
    {
        auto *nearby = new LQNearbyViewController;
        PhoneStack stack(nearby, QSize(320, 568));
        auto *schools = nearby->findChild<QPushButton *>(QStringLiteral("schoolButton"));
        ASSERT_NE(schools, nullptr);
        ASSERT_TRUE(schools->isVisible());
        EXPECT_EQ(schools->text(), QStringLiteral("附近的学校"));
        EXPECT_EQ(framePixels(schools), 0);
    }
    QWidget screen;
    screen.resize(320, 200);
    // The ground is painted white by the widget itself, so the comparison does not hang on the
    // desktop's colours.
    screen.setAutoFillBackground(true);
    QPalette ground = screen.palette();
    ground.setColor(QPalette::Window, Qt::white);
    screen.setPalette(ground);
    auto *classes = new MenuBtn(QStringLiteral("大一班"), &screen);
    classes->setIcon(QIcon(QPixmap::fromImage(platform::imageNamed(QStringLiteral("btn_down")))));
    classes->setGeometry(100, 80, 120, 36);
    screen.show();
    EXPECT_EQ(framePixels(classes), 0);
    // Its title is there.
    const QImage shown = screen.grab(classes->geometry()).toImage();
    // Dark pixels stand for the title. A button that drew nothing at all would also have no frame,
    // so the check above is not enough alone.
    int ink = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            ink += qGray(shown.pixel(x, y)) < 128;
    EXPECT_GT(ink, 20);
}

namespace {

// Gives the map pins that fall into place, so a test can change the zoom while they are still on
// their way.
struct DroppingPins final : platform::MapViewDelegate
{
    platform::MapAnnotationView *viewForAnnotation(platform::MapView *, const platform::PointAnnotation &annotation) override
    {
        auto *view = new platform::MapAnnotationView(annotation, QStringLiteral("pin"));
        view->setAnimatesDrop(true);
        return view;
    }
};

} // namespace

TEST(MapViewTest, PinsStandOnTheirPlaceAfterZoomingWhileTheyDrop)
{
    platform::MapView map;
    DroppingPins pins;
    map.setDelegate(&pins);
    map.resize(375, 600);
    map.show();
    map.setCenterCoordinate({30.2592, 120.13});
    map.setZoomLevel(17);
    const platform::Coordinate place{30.2660, 120.1350};
    map.addAnnotation({place, QStringLiteral(" 翠苑第一幼儿园 "), {}});
    // Zoomed straight after adding, with no events run in between, so the drop is not over yet. A
    // drop that ended at the point worked out for zoom 17 would leave the pin in the wrong place.
    map.setZoomLevel(13);
    auto *view = map.annotationViews().value(0);
    ASSERT_NE(view, nullptr);
    // Worked out after the last zoom, so this is the place where the pin has to end up.
    const QPointF at = map.pointForCoordinate(place);
    // A pin stands on its foot: its middle across and its lower edge must meet the point, within
    // one pixel for rounding. The wait lets the drop finish.
    ASSERT_SOON(std::abs(view->geometry().center().x() - at.x()) <= 1 && std::abs(view->y() + view->height() - at.y()) <= 1,
                2000);
    EXPECT_TRUE(map.rect().contains(view->geometry()));
    // The projection goes both ways.
    const auto back = map.coordinateForPoint(at);
    // 1e-6 of a degree of latitude is about 0.1 m on the ground, far less than a pixel at this
    // zoom.
    EXPECT_NEAR(back.latitude, place.latitude, 1e-6);
    EXPECT_NEAR(back.longitude, place.longitude, 1e-6);
}
