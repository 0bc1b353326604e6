/*
 * Exercises a zoomable photo page and the full-screen browser built from such pages, checking
 * geometry, taps, loading, reuse and saving. Page tests feed an image, a photo model or an asset
 * into one THCZoomScrollView and read its delegate calls back from Taps. Browser tests start from
 * a Viewer, whose local server supplies the pictures and whose thumbnails are the rectangles the
 * browser opens from. Loads, tap delays and animations finish on the event loop, so their results
 * are waited for with ASSERT_SOON or qWait before they are checked. The expected rectangles are
 * worked out for a page of 320 x 568 points.
 */
#include "WidgetFixture.h"

#include "platform/foundation/Sandbox.h"
#include "platform/net/ImageCache.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ProgressHUD.h"
#include "support/LocalHttpServer.h"
#include "support/Wait.h"
#include "ui/CommonViewController.h"
#include "ui/THCPhotoBrowser.h"
#include "ui/THCZoomScrollView.h"

#include <QBuffer>
#include <QDir>
#include <QLabel>
#include <QPointer>

#include <gtest/gtest.h>

namespace {

// The buffer writes straight into bytes, so the array holds the whole encoded picture once save
// returns and can be handed to a server route as a response body.
QByteArray pngSized(int w, int h, const QColor &color = Qt::darkGreen)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Keeps delegate calls in arrival order, so a test can check both how many came and what each one
// said. An entry in single is true for a tap on the picture and false for one beside it; an entry
// in loads is false for a failed load.
struct Taps final : THCZoomScrollViewDelegate
{
    QList<bool> single;
    int doubles = 0;
    QList<bool> loads;
    void zoomScrollView(THCZoomScrollView *, const QPointF &, bool inImage) override { single.append(inImage); }
    void zoomscrollviewDoubleTapInImageView(THCZoomScrollView *, const QPointF &) override { ++doubles; }
    void zoomscrollviewLoadState(THCZoomScrollView *, bool success) override { loads.append(success); }
};

QImage sized(int w, int h)
{
    // QImage leaves new pixels uninitialised, so the fill is what gives the picture defined
    // content.
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::blue);
    return image;
}

// A double tap as the platform delivers it: press and release, then the
// second press arrives as a double click, then its release. (Two tapAt calls
// are two single clicks to Qt: the test clock puts them far apart.)
void doubleTap(QWidget *widget, const QPoint &point)
{
    QTest::mousePress(widget, Qt::LeftButton, {}, point);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, point);
    QTest::mouseDClick(widget, Qt::LeftButton, {}, point);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, point);
}

} // namespace

// Pictures are scaled to the page width and the height follows: 640 x 480 becomes 320 x 240, and
// 400 x 1000 becomes 320 x 800. What is left of the page height is split evenly above and below; a
// picture taller than the page starts at y = 0 instead.
TEST(THCZoomScrollViewTest, FitsWidePicturesCentredAndTallOnesFromTheTop)
{
    THCZoomScrollView page;
    page.resize(320, 568);
    const struct
    {
        const char *name;
        QSize picture;
        QRectF frame;
        // The content is never smaller than the page in these cases: a 240 point high picture
        // still gives 568, while an 800 point high one gives 800 and so can scroll.
        QSizeF content;
    } cases[] = {
        {"wider than tall: centred", {640, 480}, {0, (568 - 240) / 2.0, 320, 240}, {320, 568}},
        {"taller than the page: top, scrolls", {400, 1000}, {0, 0, 320, 800}, {320, 800}},
        {"square", {100, 100}, {0, (568 - 320) / 2.0, 320, 320}, {320, 568}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // One page takes the pictures in turn, so each frame must be worked out afresh and not
        // carry over from the case before.
        page.setImage(sized(c.picture.width(), c.picture.height()));
        EXPECT_EQ(page.imageViewFrame(), c.frame);
        EXPECT_EQ(page.contentSize(), c.content);
    }
    // An empty picture leaves the frame as it was.
    const QRectF before = page.imageViewFrame();
    page.setImage({});
    EXPECT_EQ(page.imageViewFrame(), before);
}

TEST(THCZoomScrollViewTest, DoubleTapZoomsAboutThePointAndBackZoomIsClamped)
{
    THCZoomScrollView page;
    Taps taps;
    page.setActionDelgate(&taps);
    page.resize(320, 568);
    page.show();
    page.setImage(sized(640, 480));
    // The fitted picture lies at y = 164 with size 320 x 240, so this point is a quarter across
    // and halfway down it.
    doubleTap(&page, QPoint(80, 284));
    // The zoom is animated; scale, offset and content size have their final values only after it
    // ends.
    ASSERT_SOON(!page.isZoomAnimating(), 2000);
    EXPECT_EQ(page.zoomScale(), 2.5);
    EXPECT_TRUE(page.isZooming());
    EXPECT_EQ(taps.doubles, 1);
    // The tapped point of the picture comes to the middle of the page.
    EXPECT_EQ(page.contentOffset(), QPointF(40, 16));
    EXPECT_EQ(page.contentSize(), QSizeF(800, 600));
    // A double tap never reads as a single tap.
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    EXPECT_TRUE(taps.single.isEmpty());

    // On a zoomed page the double tap goes the other way, back to scale 1 and the centred frame.
    doubleTap(&page, QPoint(160, 284));
    ASSERT_SOON(!page.isZoomAnimating(), 2000);
    EXPECT_EQ(page.zoomScale(), 1.0);
    EXPECT_FALSE(page.isZooming());
    EXPECT_EQ(page.imageViewFrame(), QRectF(0, (568 - 240) / 2.0, 320, 240));

    page.setZoomScale(5, QPointF(160, 284));
    EXPECT_EQ(page.zoomScale(), THCZoomScrollView::kMaximumZoomScale);
    page.setZoomScale(0.2, QPointF(160, 284));
    EXPECT_EQ(page.zoomScale(), THCZoomScrollView::kMinimumZoomScale);
}

TEST(THCZoomScrollViewTest, TapBesideThePictureSaysNoAndOnItYesAfterTheWait)
{
    THCZoomScrollView page;
    Taps taps;
    page.setActionDelgate(&taps);
    page.resize(320, 568);
    page.show();
    page.setImage(sized(640, 480));
    // The picture covers y = 164 to 404, so y = 40 is beside it. No zoom can follow there, and the
    // report comes at once, without the double tap wait.
    tapAt(&page, QPoint(160, 40));
    EXPECT_EQ(taps.single, QList<bool>{false});
    tapAt(&page, QPoint(160, 284));
    // The picture's tap waits to see whether a second tap follows.
    EXPECT_EQ(taps.single.size(), 1);
    ASSERT_SOON(taps.single.size() == 2, 2000);
    EXPECT_EQ(taps.single.last(), true);
    // The edge counts as inside.
    tapAt(&page, QPoint(160, (568 - 240) / 2));
    ASSERT_SOON(taps.single.size() == 3, 2000);
    EXPECT_EQ(taps.single.last(), true);
}

TEST(THCZoomScrollViewTest, FailedLoadShowsHintAndTheHintRetries)
{
    LocalHttpServer server;
    ASSERT_TRUE(server.start());
    THCZoomScrollView page;
    Taps taps;
    page.setActionDelgate(&taps);
    page.resize(320, 568);
    page.show();
    auto model = std::make_shared<THCPhotoModel>();
    // The server has no route for this path, which is what makes the load fail.
    model->originalphotoURL = server.url(QStringLiteral("/missing.png"));
    page.setPhotoModel(model);
    ASSERT_SOON(taps.loads.size() == 1, 5000);
    EXPECT_FALSE(taps.loads[0]);
    EXPECT_TRUE(page.loadImageFailed());
    EXPECT_TRUE(page.hintLabel()->isVisible());
    EXPECT_EQ(page.hintLabel()->text(), THCZoomScrollView::kLoadFailedText);
    // No picture has ever been laid out on this page, so the frame is still the default one.
    EXPECT_EQ(page.imageViewFrame(), QRectF());

    // The fresh page never got a frame: the hint itself takes the retry.
    tapAt(&page, page.hintLabel()->geometry().center());
    ASSERT_SOON(server.hits(QStringLiteral("/missing.png")) == 2, 5000);
    // The second failure has to arrive before the next tap, so that the tap meets a page that has
    // failed again and is not in the middle of a load.
    ASSERT_SOON(taps.loads.size() == 2, 5000);
    EXPECT_TRUE(taps.single.isEmpty());
    // Elsewhere a tap still reaches the owner, and a double tap never zooms.
    tapAt(&page, QPoint(5, 5));
    EXPECT_EQ(taps.single, QList<bool>{false});
    EXPECT_EQ(page.zoomScale(), 1.0);
}

// A recycled page drops picture, model, zoom and offset, yet keeps the last frame. That frame then
// serves as the tap area for a retry when the next load fails.
TEST(THCZoomScrollViewTest, ReusedPageShowsNothingStaleAndKeepsItsFrameForRetry)
{
    LocalHttpServer server;
    server.route(QStringLiteral("/wide.png"), "image/png", pngSized(640, 480));
    ASSERT_TRUE(server.start());
    THCZoomScrollView page;
    Taps taps;
    page.setActionDelgate(&taps);
    page.resize(320, 568);
    page.show();
    auto good = std::make_shared<THCPhotoModel>();
    good->originalphotoURL = server.url(QStringLiteral("/wide.png"));
    page.setPhotoModel(good);
    ASSERT_SOON(taps.loads.size() == 1, 5000);
    ASSERT_TRUE(taps.loads[0]);
    // Moves the page away from its defaults, so the zoom and offset checks after prepareForReuse
    // show a real reset.
    page.setZoomScale(2, QPointF(160, 284));

    page.prepareForReuse();
    EXPECT_TRUE(page.imageView()->image().isNull());
    EXPECT_EQ(page.zoomScale(), 1.0);
    EXPECT_EQ(page.contentOffset(), QPointF());
    EXPECT_EQ(page.index(), 0);
    EXPECT_EQ(page.photoModel(), nullptr);

    auto missing = std::make_shared<THCPhotoModel>();
    missing->originalphotoURL = server.url(QStringLiteral("/gone.png"));
    page.setPhotoModel(missing);
    ASSERT_SOON(taps.loads.size() == 2, 5000);
    // The earlier picture's frame is still there: a double tap inside it
    // does nothing, a single tap retries.
    doubleTap(&page, QPoint(100, 200));
    // Long enough for a delayed single tap to fire; the hit count of 1 below then shows that the
    // double tap started no retry.
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    EXPECT_EQ(taps.doubles, 0);
    EXPECT_EQ(server.hits(QStringLiteral("/gone.png")), 1);
    tapAt(&page, QPoint(100, 200));
    ASSERT_SOON(server.hits(QStringLiteral("/gone.png")) == 2, 5000);
    EXPECT_TRUE(taps.single.isEmpty());
}

TEST(THCZoomScrollViewTest, AssetIsAskedAtThePagesPixelSize)
{
    THCZoomScrollView page;
    page.resize(320, 568);
    // The ratio is rounded down and kept at 1 or more: 1.5 gives 1, and 2 gives 2.
    const int scale = std::max(1, int(std::floor(page.devicePixelRatioF())));
    EXPECT_EQ(page.assetTargetSize(), QSize(320 * scale, 568 * scale));

    const QString folder = QDir(platform::Sandbox::tmp()).filePath(QStringLiteral("assetpage"));
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(QStringLiteral("big.jpg"));
    ASSERT_TRUE(sized(1600, 1200).save(path, "JPG"));
    page.setAsset(platform::PhotoLibrary::assetForFile(path));
    ASSERT_SOON(!page.imageView()->image().isNull(), 5000);
    // The width limits the fit at a scale of 1: 1600 / 320 is 5, and 1200 / 5 is 240.
    EXPECT_EQ(page.imageView()->image().size(), QSize(320, 240));
}

namespace {

// A set of served pictures with matching thumbnails and photo models, all under one index. Picture
// 1 is tall, 300 x 900; the others are 640 x 480. A delay holds back each response, for tests that
// need to act during a load.
struct Viewer
{
    // Declared first and so destroyed last: the server outlives the stack whose views load from
    // it.
    LocalHttpServer server;
    PhoneStack stack{new CommonViewController, QSize(320, 568)};
    QList<THCPhotoModelPtr> photos;
    QList<platform::ImageView *> thumbnails;

    explicit Viewer(int count, int delayMs = 0)
    {
        for (int i = 0; i < count; ++i) {
            const QString path = QStringLiteral("/p%1.png").arg(i);
            server.route(path, "image/png", pngSized(i == 1 ? 300 : 640, i == 1 ? 900 : 480), delayMs);
        }
        // ASSERT macros return from the function and cannot be used in a constructor, so the
        // failure is only recorded here.
        if (!server.start())
            ADD_FAILURE() << "no server";
        auto *root = stack.nav->topViewController();
        for (int i = 0; i < count; ++i) {
            auto *thumb = new platform::ImageView(root);
            // Five thumbnails to a row, 60 points apart: index 2 sits at (130, 100), and index 5
            // wraps to (10, 160).
            thumb->setGeometry(10 + 60 * (i % 5), 100 + 60 * (i / 5), 50, 50);
            thumb->show();
            thumbnails.append(thumb);
            auto item = std::make_shared<THCPhotoModel>();
            item->originalphotoURL = server.url(QStringLiteral("/p%1.png").arg(i));
            item->setSourceImageView(thumb);
            photos.append(item);
        }
    }

    // The browser deletes itself after closing, so a test that watches it go holds the result in a
    // QPointer.
    THCPhotoBrowser *open(int index)
    {
        auto *browser = new THCPhotoBrowser;
        browser->setPhotoArray(photos);
        browser->presentFromViewController(stack.nav->topViewController(), index);
        return browser;
    }
};

void swipeLeft(QWidget *page)
{
    // Seven moves carry the pointer from x = 260 to x = 20 with 5 ms before each, so the page sees
    // a drag and not a jump.
    QTest::mousePress(page, Qt::LeftButton, {}, QPoint(280, 300));
    for (int x = 260; x >= 20; x -= 40)
        QTest::mouseMove(page, QPoint(x, 300), 5);
    QTest::mouseRelease(page, Qt::LeftButton, {}, QPoint(20, 300), 5);
}

// Counts files in the shared folder, which may already hold pictures; a test compares the count
// before and after.
int savedPictures()
{
    return int(QDir(platform::PhotoLibrary::shared().savedPhotosFolder()).entryList(QDir::Files).size());
}

} // namespace

TEST(THCPhotoBrowserTest, OpensAtTheTappedPictureAndCountsAfterASwipe)
{
    Viewer viewer(5);
    QPointer<THCPhotoBrowser> browser = viewer.open(3);
    // The source rectangle belongs to each model, so it is filled in for a picture other than the
    // one opened too.
    EXPECT_EQ(viewer.photos[2]->soucreRect(), QRectF(130, 100, 50, 50));
    EXPECT_EQ(browser->pagingLabel()->text(), QStringLiteral("4/5"));
    ASSERT_SOON(browser->pagingScrollView()->isVisible(), 3000);
    EXPECT_TRUE(browser->saveButton()->isVisible());
    auto *page = browser->visiblePage(3);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->width(), 320);
    // Neighbours are 2 x 10 points apart.
    EXPECT_EQ(browser->pagingScrollView()->width(), 340);

    swipeLeft(page);
    ASSERT_SOON(browser->currentItemIndex() == 4, 3000);
    EXPECT_EQ(browser->pagingLabel()->text(), QStringLiteral("5/5"));

    // A single tap closes, zooming back into the thumbnail.
    ASSERT_SOON(browser->visiblePage(4) && !browser->visiblePage(4)->imageView()->image().isNull(), 5000);
    // y = 20 is above the fitted picture, so the tap is reported without the double tap wait.
    tapAt(browser->visiblePage(4), QPoint(160, 20));
    ASSERT_SOON(!browser, 3000);
}

TEST(THCPhotoBrowserTest, OnePictureKeepsTheLabelEmptyAndFastPagingPoolsTwo)
{
    {
        // The inner scope tears down the first server and stack before the second set is built.
        Viewer one(1);
        auto *browser = one.open(0);
        ASSERT_SOON(browser->saveButton()->isVisible(), 3000);
        EXPECT_TRUE(browser->pagingLabel()->text().isEmpty());
        browser->dismiss(false);
    }
    Viewer many(12);
    auto *browser = many.open(0);
    ASSERT_SOON(browser->pagingScrollView()->isVisible(), 3000);
    auto *pager = browser->pagingScrollView();
    // Twelve pages end at index 11, which is 22 half pages. Odd steps stop midway between two
    // pages, where two must be visible at once; at step 1 the offset is 170 of 340.
    for (int step = 0; step <= 22; ++step) {
        pager->setContentOffset(QPointF(step * pager->width() / 2.0, 0));
        EXPECT_LE(browser->reusablePageCount(), THCPhotoBrowser::kMaxPooledPages);
        EXPECT_LE(browser->visiblePages().size(), 2);
    }
    browser->dismiss(false);
}

TEST(THCPhotoBrowserTest, FullScreenFrameTopsTallPicturesAndCentresOthers)
{
    Viewer viewer(1);
    auto *browser = viewer.open(0);
    // 300 x 900 scaled to a width of 320 is 960 high, more than the page, so it starts at the top.
    EXPECT_EQ(browser->fullScreenFrame(QSizeF(300, 900)), QRectF(0, 0, 320, 960));
    EXPECT_EQ(browser->fullScreenFrame(QSizeF(640, 480)), QRectF(0, (568 - 240) / 2.0, 320, 240));
    EXPECT_EQ(browser->fullScreenFrame({}), QRectF());
    browser->dismiss(false);
}

TEST(THCPhotoBrowserTest, SaveWritesOnceAndNothingWhileLoading)
{
    const int before = savedPictures();
    // The delay keeps the picture out long enough for the first click on save to land during the
    // load.
    Viewer slow(2, 1500);
    auto *browser = slow.open(0);
    ASSERT_SOON(browser->saveButton()->isVisible(), 3000);
    // Still loading: nothing to save, nothing shown.
    browser->saveButton()->click();
    EXPECT_TRUE(browser->saveButton()->isEnabled());
    ASSERT_SOON(!browser->visiblePage(0)->imageView()->image().isNull(), 8000);

    browser->saveButton()->click();
    EXPECT_FALSE(browser->saveButton()->isEnabled());
    // A click on a disabled button does nothing in Qt, so this one must not add a second file.
    browser->saveButton()->click();
    ASSERT_SOON(browser->saveButton()->isEnabled(), 5000);
    EXPECT_EQ(savedPictures(), before + 1);
    auto *hud = platform::ProgressHUD::HUDForView(browser);
    ASSERT_NE(hud, nullptr);
    EXPECT_EQ(hud->labelText(), THCPhotoBrowser::kSaveSucceeded);
    browser->dismiss(false);
}

// Thumbnails decoded at their shown size still open, and close back into, the
// whole picture.
TEST(THCPhotoBrowserTest, AThumbnailDecodedSmallOpensTheWholePicture)
{
    // Drops pictures kept in memory by earlier tests, so the thumbnail's small decode is what this
    // test begins with.
    platform::ImageCache::shared().clearMemory();
    Viewer viewer(1);
    auto *thumb = viewer.thumbnails.at(0);
    thumb->setDecodeSize(thumb->size());
    bool loaded = false;
    thumb->setImageWithURL(viewer.photos.at(0)->originalphotoURL, {},
                           [&](const QImage &, const std::optional<platform::Error> &error) { loaded = !error; });
    ASSERT_SOON(loaded, 5000);
    const qreal ratio = thumb->devicePixelRatioF();
    // The limit leaves room for a picture somewhat larger than the 50 point box, yet stays far
    // below 640 x 480 at ordinary ratios.
    EXPECT_LE(thumb->image().width(), qRound(100 * ratio));
    EXPECT_LE(thumb->image().height(), qRound(100 * ratio));

    QPointer<THCPhotoBrowser> browser = viewer.open(0);
    ASSERT_SOON(browser->visiblePage(0) && browser->visiblePage(0)->imageView()->image().size() == QSize(640, 480),
                5000);
    // The opening must be over first; otherwise isTransitioning below could still be reporting it
    // and not the close.
    ASSERT_SOON(browser->pagingScrollView()->isVisible() && !browser->isTransitioning(), 3000);
    tapAt(browser->visiblePage(0), QPoint(160, 20));
    ASSERT_SOON(!browser || browser->isTransitioning(), 3000);
    ASSERT_TRUE(browser);
    // Direct children only: the picture that moves during the close sits on the browser itself,
    // while image views nested deeper, as in a page, are passed over.
    const auto direct = browser->findChildren<platform::ImageView *>(Qt::FindDirectChildrenOnly);
    ASSERT_FALSE(direct.isEmpty());
    EXPECT_EQ(direct.last()->image().size(), QSize(640, 480));
    ASSERT_SOON(!browser, 3000);
}
