/*
 * Exercises the photo library and the picker screens end to end, against real files in the camera
 * roll folder and widgets in a phone-sized window. The tests seed the folder first, then drive the
 * controllers through clicks, taps or direct calls and read the outcome from widgets and from
 * small recording delegates. The library, its authorization status and the installed camera are
 * shared by the whole process, so a test that changes one of them puts it back. Saves, thumbnails,
 * camera shots and dismissals complete later, which is why those checks wait with a time limit.
 */
#include "WidgetFixture.h"

#include "platform/foundation/Sandbox.h"
#include "platform/media/CameraCaptureSource.h"
#include "platform/photos/DemoPictures.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "support/Wait.h"
#include "ui/BaseImagePickerController.h"
#include "ui/CommonViewController.h"
#include "ui/ScreenLook.h"
#include "ui/THCAssetsCell.h"
#include "ui/THCAssetsPickerController.h"
#include "ui/THCAssetsPreviewController.h"
#include "ui/THCAssetsViewController.h"
#include "ui/THCAuthorizeDeniedController.h"
#include "ui/THCPhotoAlbumCell.h"
#include "ui/THCPhotoAlbumController.h"

#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

using platform::PhotoAsset;
using platform::PhotoAssetCollection;
using platform::PhotoLibrary;

namespace {

// A fresh camera roll holding `count` demo pictures, a day apart.
QStringList freshCameraRoll(int count)
{
    // The folder is wiped before seeding, so pictures saved by an earlier test never reach the
    // counts below. The returned paths start with the oldest picture.
    const QString folder = PhotoLibrary::shared().savedPhotosFolder();
    QDir(folder).removeRecursively();
    return platform::DemoPictures::seed(folder, count);
}

// Keeps the order of the assets, so comparing two results checks the sequence as well as the
// members.
QStringList paths(const QList<PhotoAsset> &assets)
{
    QStringList result;
    for (const auto &asset : assets)
        result.append(asset.path());
    return result;
}

} // namespace

TEST(PhotoLibraryTest, AlbumsOrderFiltersAndUprightSizes)
{
    const QStringList files = freshCameraRoll(5);
    ASSERT_EQ(files.size(), 5);
    auto &library = PhotoLibrary::shared();
    const QString extra = QDir(platform::Sandbox::tmp()).filePath(QStringLiteral("班级活动"));
    // A folder left over from an earlier run would add to the counts, so it goes before being made
    // again.
    QDir(extra).removeRecursively();
    QDir().mkpath(extra);
    // A portrait photo stored sideways with an EXIF orientation.
    QImageWriter sideways(QDir(extra).filePath(QStringLiteral("turned.jpg")), "jpg");
    // The stored pixels stay 800 x 600 and only the orientation tag says to turn them, so the size
    // expected below is 600 x 800.
    sideways.setTransformation(QImageIOHandler::TransformationRotate90);
    ASSERT_TRUE(sideways.write(platform::DemoPictures::paint(1, QSize(800, 600))));
    // Both files are left with no bytes. The clip is still expected among the assets and the text
    // file is not, so the library cannot depend on decoding contents to tell them apart.
    QFile(QDir(extra).filePath(QStringLiteral("clip.mp4"))).open(QIODevice::WriteOnly);
    QFile(QDir(extra).filePath(QStringLiteral("notes.txt"))).open(QIODevice::WriteOnly);
    library.addFolder(extra);

    const auto all = library.fetchSmartAlbums(PhotoAssetCollection::SmartAlbumUserLibrary);
    ASSERT_EQ(all.size(), 1);
    const auto oldestFirst = library.fetchAssets(all.first());
    EXPECT_EQ(oldestFirst.size(), 7); // five pictures, the turned one and the clip
    EXPECT_EQ(oldestFirst.first().path(), QFileInfo(files.first()).absoluteFilePath());
    // The braces ask for descending order and images only: the seven assets less the clip leave
    // six.
    const auto newestImages = library.fetchAssets(all.first(), {false, PhotoAsset::MediaType::Image});
    EXPECT_EQ(newestImages.size(), 6);
    EXPECT_GE(newestImages.first().creationDate, newestImages.last().creationDate);

    const auto albums = library.fetchTopLevelUserCollections();
    ASSERT_EQ(albums.size(), 2);
    EXPECT_EQ(albums[0].localizedTitle, PhotoLibrary::kSavedPhotosTitle);
    EXPECT_EQ(albums[1].localizedTitle, QStringLiteral("班级活动"));
    const auto turned = library.fetchAssets(albums[1], {true, PhotoAsset::MediaType::Image});
    ASSERT_EQ(turned.size(), 1);
    EXPECT_EQ(turned.first().pixelSize, QSize(600, 800));
    // Halving 600 x 800 fills 300 x 400 exactly. Had the orientation been ignored, an 800 x 600
    // picture would have come out wider than tall.
    const QImage upright = PhotoLibrary::imageForAsset(turned.first(), QSize(300, 400), PhotoLibrary::ContentMode::AspectFit);
    EXPECT_EQ(upright.size(), QSize(300, 400));

    // The demo's 2400 x 900 picture is a panorama.
    const auto panoramas = library.fetchSmartAlbums(PhotoAssetCollection::SmartAlbumPanoramas);
    EXPECT_EQ(library.fetchAssets(panoramas.first()).size(), 1);
    // The favourites album itself must exist even with nothing in it, because first() is called on
    // the fetched list.
    EXPECT_TRUE(library.fetchAssets(library.fetchSmartAlbums(PhotoAssetCollection::SmartAlbumFavorites).first()).isEmpty());
    // The library is shared, so a folder left registered would show up as an extra album in later
    // tests.
    library.removeFolder(extra);
}

TEST(PhotoLibraryTest, DecodesAtTheAskedSizeAndSavesIntoTheCameraRoll)
{
    const QStringList cases[] = {{}};
    (void)cases;
    // Fill takes the larger of the two scales and fit the smaller. For 1600 x 1200 into 200 x 200
    // the scales are 1/8 and 1/6: fill gives 266.7 x 200, rounded to 267 x 200, and fit gives 200
    // x 150. The third row would need a scale above 1, so the stored size stands. The last target
    // is a default QSize, which is invalid and means no limit.
    const struct
    {
        const char *name;
        QSize shown, target;
        PhotoLibrary::ContentMode mode;
        QSize expected;
    } sizes[] = {
        {"fill keeps the short side", {1600, 1200}, {200, 200}, PhotoLibrary::ContentMode::AspectFill, {267, 200}},
        {"fit keeps the long side", {1600, 1200}, {200, 200}, PhotoLibrary::ContentMode::AspectFit, {200, 150}},
        {"never larger than stored", {300, 200}, {1000, 1000}, PhotoLibrary::ContentMode::AspectFit, {300, 200}},
        {"no target: full size", {300, 200}, {}, PhotoLibrary::ContentMode::AspectFit, {300, 200}},
    };
    for (const auto &c : sizes) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PhotoLibrary::decodeSize(c.shown, c.target, c.mode), c.expected);
    }

    freshCameraRoll(1);
    auto &library = PhotoLibrary::shared();
    QSignalSpy changed(&library, &PhotoLibrary::libraryChanged);
    // Two levels are needed: the outer optional tells whether the callback has run, the inner one
    // holds the error. A successful save is therefore an outer value around an empty inner one.
    std::optional<std::optional<platform::Error>> result;
    QObject context;
    library.saveImage(platform::DemoPictures::paint(3, QSize(320, 240)), &context,
                      [&](const std::optional<platform::Error> &error) { result = error; });
    ASSERT_SOON(result.has_value(), 5000);
    EXPECT_FALSE(result->has_value());
    // One save must announce exactly one change, and the folder then holds the seeded picture plus
    // the saved one.
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(QDir(library.savedPhotosFolder()).entryList(QDir::Files).size(), 2);

    // Without the reset the next wait would be satisfied at once by the first save's result.
    result.reset();
    // A null image has nothing to write; the failure must still arrive through the callback rather
    // than leave the caller waiting.
    library.saveImage(QImage(), &context, [&](const std::optional<platform::Error> &error) { result = error; });
    ASSERT_SOON(result.has_value(), 5000);
    ASSERT_TRUE(result->has_value());
    EXPECT_EQ((*result)->code, PhotoLibrary::kErrorSaveFailed);
}

namespace {

// Only records what the picker reports and never dismisses it, so a picker that goes away after a
// choice has closed itself.
struct PickerReports final : THCAssetsPickerControllerDelegate
{
    // One entry per finished call, so the size shows how often the delegate was told and each
    // entry keeps the order handed over.
    QList<QList<PhotoAsset>> finished;
    int cancelled = 0;
    void assetsPickerController(THCAssetsPickerController *, const QList<PhotoAsset> &assets) override
    {
        finished.append(assets);
    }
    void assetsPickerControllerDidCancel(THCAssetsPickerController *) override { ++cancelled; }
};

// Presents an assets picker over a plain screen and gives the tests short ways to its grid. The
// window is fixed at 320 x 568 because column counts, cell sizes and scroll offsets depend on it.
struct Picker
{
    PhoneStack stack{new CommonViewController, QSize(320, 568)};
    PickerReports reports;
    // A QPointer turns null when the picker is deleted, which is how the tests see that it has
    // really gone.
    QPointer<THCAssetsPickerController> picker = new THCAssetsPickerController;

    // The limit, the opening mode and the delegate are set before presenting, since presenting
    // already decides which screens open. Finishing the transition at once lets a test inspect the
    // screen stack straight after construction.
    explicit Picker(qint64 limit, bool allFirst = true)
    {
        picker->maximalSelectedNum = limit;
        picker->showAllAssetsAtFirst = allFirst;
        picker->setDelegate(&reports);
        stack.nav->topViewController()->presentViewController(picker, false);
        picker->finishTransition();
    }
    // Searches the whole stack rather than the top, so the grid is still found while a preview
    // covers it. Returns null when no grid was opened, as with a denied library or when starting
    // from the album list.
    THCAssetsViewController *grid() const
    {
        for (auto *screen : picker->viewControllers()) {
            if (auto *found = qobject_cast<THCAssetsViewController *>(screen))
                return found;
        }
        return nullptr;
    }
    // Needs an open grid, as its result is used unchecked. The cast passes a null on, so an item
    // without a cell gives null.
    THCAssetsCell *cell(int item) const
    {
        return qobject_cast<THCAssetsCell *>(grid()->collectionView()->cellForItemAtIndexPath(platform::IndexPath::forItem(item, 0)));
    }
    void toggle(int item) const
    {
        auto *c = cell(item);
        // A fatal assertion leaves only this function; the calling test records the failure and
        // carries on.
        ASSERT_NE(c, nullptr);
        c->checkButton()->click();
    }
};

} // namespace

TEST(THCAssetsPickerTest, GridOpensOnAllPhotosScrolledToTheNewestWithFourColumns)
{
    // Thirty pictures in four columns make eight rows, at least 616 high with 77-high cells. That
    // is taller than the 568 window, so the grid has somewhere to scroll.
    freshCameraRoll(30);
    Picker p(9);
    ASSERT_NE(p.grid(), nullptr);
    // The album list stays behind it for the back button.
    ASSERT_EQ(p.picker->viewControllers().size(), 2);
    auto *albums = qobject_cast<THCPhotoAlbumController *>(p.picker->viewControllers().first());
    ASSERT_NE(albums, nullptr);
    EXPECT_FALSE(albums->dataSource().isEmpty());
    EXPECT_EQ(albums->dataSource().first().subtype, PhotoAssetCollection::SmartAlbumUserLibrary);
    // The fixture set this to true; opening the grid uses it up.
    EXPECT_FALSE(p.picker->showAllAssetsAtFirst);

    // Four cells of 77 take 308 of the 320 width, leaving 12 for the gaps.
    EXPECT_EQ(p.grid()->columns(), 4);
    EXPECT_EQ(p.grid()->itemSide(), 77);
    EXPECT_EQ(p.grid()->dataSource().size(), 30);
    auto *grid = p.grid()->collectionView();
    EXPECT_EQ(grid->contentOffset().y(), grid->maximumContentOffset().y());
    // Guards the line above: if nothing could scroll, both offsets would be 0 and the comparison
    // would pass without proving anything.
    EXPECT_GT(grid->contentOffset().y(), 0);
    // Thumbnails arrive at the cell's size, not the photo's.
    auto *last = p.cell(29);
    ASSERT_NE(last, nullptr);
    ASSERT_SOON(!last->imageView()->image().isNull(), 5000);
    // The bound allows twice the cell's side, 154, which a full-size photo would exceed.
    EXPECT_LE(last->imageView()->image().height(), 77 * 2);

    // With nothing chosen the grid's button is disabled and carries no count. The preview differs:
    // its button works without a selection and returns the page on show.
    EXPECT_FALSE(p.grid()->okButton()->isEnabled());
    EXPECT_EQ(p.grid()->okButton()->text(), QStringLiteral("确定"));
}

TEST(THCAssetsPickerTest, LimitAlertAndSelectionOrderAcrossGridAndPreview)
{
    freshCameraRoll(6);
    Picker p(3);
    ASSERT_NE(p.grid(), nullptr);
    const auto assets = p.grid()->dataSource();
    p.toggle(0);
    p.toggle(1);
    p.toggle(2);
    EXPECT_EQ(p.grid()->okButton()->text(), QStringLiteral("确定(3)"));
    EXPECT_TRUE(p.grid()->okButton()->isEnabled());

    // The limit is 3, so this fourth choice must raise the alert and leave the cell unchecked.
    p.toggle(3);
    auto *alert = platform::AlertView::visibleAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), QStringLiteral("你最多只能选择3张照片"));
    EXPECT_EQ(alert->buttonTitleAtIndex(0), QStringLiteral("我知道了"));
    EXPECT_FALSE(p.cell(3)->checkButton()->isChecked());
    alert->clickButtonAtIndex(0);

    // The preview at the second asset: deselect it, then select the fifth.
    p.grid()->openPreview(1);
    p.picker->finishTransition();
    auto *preview = qobject_cast<THCAssetsPreviewController *>(p.picker->topViewController());
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->title(), QStringLiteral("2/6"));
    EXPECT_TRUE(preview->selectButton()->isChecked());
    preview->selectButton()->click();
    EXPECT_EQ(preview->okButton()->text(), QStringLiteral("确定(2)"));
    // Grid and preview work on one selection: the change made in the preview already shows in the
    // grid underneath, before going back.
    EXPECT_FALSE(p.cell(1)->checkButton()->isChecked());
    EXPECT_EQ(p.grid()->okButton()->text(), QStringLiteral("确定(2)"));
    // Pages are one view width wide, so an offset of four widths lands on index 4, the fifth
    // picture.
    preview->collectionView()->setContentOffset(QPointF(4 * preview->collectionView()->width(), 0));
    // Moving the offset from code involves no finger and no deceleration, so the callback that
    // settles the current page is called by hand.
    preview->scrollViewDidEndDecelerating(preview->collectionView());
    EXPECT_EQ(preview->title(), QStringLiteral("5/6"));
    // Dropping one left two chosen, so this third choice is within the limit and raises no alert.
    preview->selectButton()->click();

    preview->okButton()->click();
    ASSERT_EQ(p.reports.finished.size(), 1);
    // Choosing 0, 1, 2, dropping 1 and adding 4 leaves 0, 2, 4. Here the order of choosing is also
    // the order of the grid.
    EXPECT_EQ(paths(p.reports.finished[0]), paths({assets[0], assets[2], assets[4]}));
    ASSERT_SOON(!p.picker, 3000);
}

TEST(THCAssetsPickerTest, PreviewOkWithNothingChosenHandsBackTheShownAsset)
{
    freshCameraRoll(4);
    Picker p(2);
    const auto assets = p.grid()->dataSource();
    p.grid()->openPreview(2);
    p.picker->finishTransition();
    auto *preview = qobject_cast<THCAssetsPreviewController *>(p.picker->topViewController());
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->okButton()->text(), QStringLiteral("确定"));
    // A tap on the page hides the bars; they come back when the preview goes.
    auto *page = preview->collectionView()->findChild<THCZoomScrollView *>();
    ASSERT_NE(page, nullptr);
    // Calls the page's tap handler directly, so no tap has to be synthesized.
    preview->zoomScrollView(page, {}, false);
    EXPECT_TRUE(p.picker->isNavigationBarHidden());
    preview->okButton()->click();
    ASSERT_EQ(p.reports.finished.size(), 1);
    // Nothing was selected, so the result is the single asset at the index the preview was opened
    // on.
    EXPECT_EQ(paths(p.reports.finished[0]), paths({assets[2]}));
}

TEST(THCAssetsPickerTest, DeniedLibraryShowsNoAccessAndCancelOnlyTellsFromTheList)
{
    freshCameraRoll(2);
    {
        // The status must be in place before the picker is built, because its constructor presents
        // the screen. It is restored straight afterwards, ahead of the assertions, so a fatal one
        // cannot leave later tests locked out.
        PhotoLibrary::setAuthorizationStatus(PhotoLibrary::AuthorizationStatus::Denied);
        Picker denied(3);
        PhotoLibrary::setAuthorizationStatus(PhotoLibrary::AuthorizationStatus::Authorized);
        auto *screen = qobject_cast<THCAuthorizeDeniedController *>(denied.picker->topViewController());
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->title(), THCAuthorizeDeniedController::kTitle);
        screen->navigationItem()->rightBarButtonItem()->trigger();
        ASSERT_SOON(!denied.picker, 3000);
        // Leaving the no-access screen closes the picker without telling the delegate; only the
        // album list's cancel does, as checked below.
        EXPECT_EQ(denied.reports.cancelled, 0);
    }
    // An undecided status must still lead to the album list, not to the no-access screen.
    PhotoLibrary::setAuthorizationStatus(PhotoLibrary::AuthorizationStatus::NotDetermined);
    Picker list(3, false);
    PhotoLibrary::setAuthorizationStatus(PhotoLibrary::AuthorizationStatus::Authorized);
    auto *albums = qobject_cast<THCPhotoAlbumController *>(list.picker->topViewController());
    ASSERT_NE(albums, nullptr);
    // The two trailing spaces are part of the title and are compared too.
    EXPECT_EQ(albums->navigationItem()->rightBarButtonItem()->title(), QStringLiteral("取消  "));
    albums->navigationItem()->rightBarButtonItem()->trigger();
    // Checked without waiting, so the delegate has to be told within the trigger itself; only the
    // closing may take longer.
    EXPECT_EQ(list.reports.cancelled, 1);
    ASSERT_SOON(!list.picker, 3000);
}

namespace {

// Unlike the recorder for the assets picker, this one dismisses the picker itself after noting the
// info, and the camera test then waits for it to go.
struct CameraReports final : BaseImagePickerControllerDelegate
{
    QList<QVariantMap> infos;
    void imagePickerController(BaseImagePickerController *picker, const QVariantMap &info) override
    {
        infos.append(info);
        picker->dismissViewController(true);
    }
};

} // namespace

TEST(BaseImagePickerControllerTest, CameraShotWithAndWithoutEditingInTheAppsBarLook)
{
    platform::ImageCameraSource camera(platform::DemoPictures::paint(5, QSize(640, 480)));
    // The source is a local object installed for the whole process, so it is taken out again
    // before the test returns.
    platform::CameraCaptureSource::install(&camera);
    for (const bool editing : {false, true}) {
        SCOPED_TRACE(editing ? "editing" : "original");
        PhoneStack stack(new CommonViewController);
        CameraReports reports;
        QPointer<BaseImagePickerController> picker = new BaseImagePickerController;
        picker->setSourceType(BaseImagePickerController::SourceType::Camera);
        picker->setAllowsEditing(editing);
        picker->setDelegate(&reports);
        stack.nav->topViewController()->presentViewController(picker, false);
        EXPECT_EQ(picker->shownSource(), BaseImagePickerController::SourceType::Camera);
        EXPECT_EQ(picker->navigationBar()->barTintColor(), ScreenLook::barTint());
        EXPECT_EQ(picker->navigationBar()->titleColor(), QColor(Qt::white));
        EXPECT_EQ(picker->navigationBar()->titleFont().pixelSize(), 18);
        auto *shutter = picker->topViewController()->findChild<QPushButton *>(QStringLiteral("shutter"));
        ASSERT_NE(shutter, nullptr);
        shutter->click();
        ASSERT_SOON(reports.infos.size() == 1, 3000);
        EXPECT_EQ(reports.infos[0].value(BaseImagePickerController::kOriginalImageKey).value<QImage>().size(),
                  QSize(640, 480));
        // The edited image is present only when editing was allowed, while the original comes in
        // both runs.
        EXPECT_EQ(reports.infos[0].contains(BaseImagePickerController::kEditedImageKey), editing);
        if (editing) {
            // The edited picture is a square whose side is the short side of the shot: 480 out of
            // 640 x 480.
            EXPECT_EQ(reports.infos[0].value(BaseImagePickerController::kEditedImageKey).value<QImage>().size(),
                      QSize(480, 480));
        }
        ASSERT_SOON(!picker, 3000);
    }
    platform::CameraCaptureSource::install(nullptr);
}

TEST(BaseImagePickerControllerTest, WithoutACameraTheLibraryIsOffered)
{
    // With no source installed a real device may still be reported, and then the fallback to the
    // library would not happen.
    if (platform::CameraCaptureSource::current())
        GTEST_SKIP() << "this machine has a camera";
    freshCameraRoll(3);
    PhoneStack stack(new CommonViewController);
    CameraReports reports;
    auto *picker = new BaseImagePickerController;
    picker->setSourceType(BaseImagePickerController::SourceType::Camera);
    picker->setDelegate(&reports);
    stack.nav->topViewController()->presentViewController(picker, false);
    // The camera was asked for, but shownSource tells what is really on screen.
    EXPECT_EQ(picker->shownSource(), BaseImagePickerController::SourceType::PhotoLibrary);
    auto *cell = picker->topViewController()->findChild<THCAssetsCell *>();
    ASSERT_NE(cell, nullptr);
    ASSERT_SOON(!cell->imageView()->image().isNull(), 5000);
    auto *grid = picker->topViewController()->findChild<platform::CollectionView *>();
    ASSERT_NE(grid, nullptr);
    // The tap position is in the grid's own coordinates, so the cell's centre is mapped into the
    // grid first. The table taps further down do the same.
    tapAt(grid, cell->mapTo(grid, cell->rect().center()));
    ASSERT_SOON(reports.infos.size() == 1, 5000);
    EXPECT_FALSE(reports.infos[0].value(BaseImagePickerController::kOriginalImageKey).value<QImage>().isNull());
}

// An empty library still lists the camera roll, with a line saying there is
// no picture yet, where the list used to be a blank page; no grid opens by
// itself. With pictures the line goes.
TEST(THCAssetsPickerTest, AnEmptyLibraryListsTheCameraRollAndSaysItHasNoPhotos)
{
    freshCameraRoll(0);
    {
        // Opening the grid first is left on, so landing on the album list shows that an empty
        // library overrides it.
        Picker empty(9);
        auto *albums = qobject_cast<THCPhotoAlbumController *>(empty.picker->topViewController());
        ASSERT_NE(albums, nullptr) << "an empty grid opened by itself";
        ASSERT_EQ(albums->dataSource().size(), 1);
        EXPECT_EQ(albums->dataSource().first().subtype, PhotoAssetCollection::SmartAlbumUserLibrary);
        auto *roll = qobject_cast<THCPhotoAlbumCell *>(albums->tableView()->cellForRowAtIndexPath({0, 0}));
        ASSERT_NE(roll, nullptr);
        EXPECT_TRUE(roll->isVisible());
        EXPECT_EQ(roll->countLabel()->text(), QStringLiteral("0"));
        auto *line = albums->emptyLabel();
        ASSERT_NE(line, nullptr);
        EXPECT_TRUE(line->isVisible());
        EXPECT_EQ(line->text(), QStringLiteral("相册中还没有照片"));
        // The row sits deeper in the widget tree than the list screen, so its corner is mapped
        // there before being compared with the line's position.
        const QRect rowPlace(roll->mapTo(albums, QPoint(0, 0)), roll->size());
        EXPECT_GE(line->y(), rowPlace.bottom()) << "the line covers the camera roll";
        EXPECT_LT(line->geometry().bottom(), albums->height());

        // The camera roll opens, empty.
        auto *table = albums->tableView();
        tapAt(table, roll->mapTo(table, roll->rect().center()));
        empty.picker->finishTransition();
        ASSERT_NE(empty.grid(), nullptr);
        EXPECT_TRUE(empty.grid()->dataSource().isEmpty());
    }
    freshCameraRoll(2);
    // Started on the list on purpose: with pictures present the grid would otherwise open on top.
    // The label must exist here too, only hidden.
    Picker filled(9, false);
    auto *albums = qobject_cast<THCPhotoAlbumController *>(filled.picker->topViewController());
    ASSERT_NE(albums, nullptr);
    EXPECT_FALSE(albums->emptyLabel()->isVisible());
}

// The album list and the grid it opens wear one bar: the same colour behind
// the same black items, as pickers of one kind should.
TEST(THCAssetsPickerTest, AlbumListAndGridShareOneBar)
{
    freshCameraRoll(4);
    Picker p(9, false);
    auto *albums = qobject_cast<THCPhotoAlbumController *>(p.picker->topViewController());
    ASSERT_NE(albums, nullptr);
    auto *bar = p.picker->navigationBar();
    // Samples the whole window rather than the bar widget alone, so whatever is painted behind or
    // over the bar counts as well. For a bar 320 wide the point lies at x = 100, six pixels above
    // the bottom edge.
    const auto barLook = [&] {
        const QImage shown = p.stack.window.grab().toImage();
        const QPoint origin = bar->mapTo(&p.stack.window, QPoint(0, 0));
        // Beside the title, where only the bar's own colour shows.
        return shown.pixelColor(origin + QPoint(bar->width() / 4 + 20, bar->height() - 6));
    };
    // Taken before the tap, because the grid reuses this same navigation bar and the list's look
    // would be gone afterwards.
    const QColor listBar = barLook();
    EXPECT_EQ(bar->tintColor(), QColor(Qt::black));
    auto *table = albums->tableView();
    auto *first = table->cellForRowAtIndexPath({0, 0});
    ASSERT_NE(first, nullptr);
    tapAt(table, first->mapTo(table, first->rect().center()));
    // Settles the push first, so the second sample is not taken in the middle of an animation.
    p.picker->finishTransition();
    ASSERT_NE(p.grid(), nullptr);
    // Without this check a tap that opened nothing would compare the list's bar with itself and
    // pass.
    ASSERT_EQ(p.picker->topViewController(), p.grid());
    EXPECT_EQ(barLook(), listBar);
    EXPECT_EQ(bar->tintColor(), QColor(Qt::black));
}
