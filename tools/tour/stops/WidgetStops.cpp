// The shared widgets' stops: pickers, sheets, the web page, the photo
// viewers, the carousel and the maps, with demo pictures in the photo library.
#include "AppTour.h"

#include "app/AppDelegate.h"
#include "platform/media/CameraCaptureSource.h"
#include "platform/photos/DemoPictures.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PhoneWindow.h"
#include "platform/ui/WebView.h"
#include "service/ClassModel.h"
#include "service/ServiceConfig.h"
#include "ui/BaseImagePickerController.h"
#include "ui/CommonViewController.h"
#include "ui/CoverView.h"
#include "ui/HSActionSheet.h"
#include "ui/LQEmptyPromptView.h"
#include "ui/LQImgsScrollView.h"
#include "ui/LQMapViewController.h"
#include "ui/LQNearbyViewController.h"
#include "ui/LQSelectClassViewController.h"
#include "ui/LQSelectSingleClassViewController.h"
#include "ui/LocationDemoViewController.h"
#include "ui/MenuBtn.h"
#include "ui/PopView.h"
#include "ui/ScreenLook.h"
#include "ui/THCAssetsPickerController.h"
#include "ui/THCAssetsViewController.h"
#include "ui/THCPhotoBrowser.h"
#include "ui/THCPhotoBrowserViewController.h"
#include "ui/THCPhotoModelExt.h"
#include "ui/THCTagView.h"
#include "ui/THCWebViewController.h"

#include <QGuiApplication>
#include <QLabel>

namespace {

// Fetched anew on each call, so a stop acts on the tab selected at that moment. The callers here
// use the result untested, so a navigation controller must exist before any of these stops runs.
platform::NavigationController *nav()
{
    return AppDelegate::shared()->selectedNavViewController();
}

// Pushes without animation and finishes the transition at once, so that code which next reads
// topViewController, such as the ready tests of the web page and map stops, finds this screen in
// front.
void push(platform::ViewController *screen)
{
    screen->setHidesBottomBarWhenPushed(true);
    nav()->pushViewController(screen, false);
    nav()->finishTransition();
}

// Sheets and popovers sit over the window; the next stop starts without them.
void clearOverlays()
{
    // Both overlay stops call this before showing their own overlay, so neither is drawn over what
    // the other left behind.
    for (auto *sheet : HSActionSheet::visibleSheets())
        sheet->dismissWithAnimated(false);
    CoverView::dismiss();
    if (auto *window = AppDelegate::shared()->window()) {
        // findChildren returns its own list, so popovers leaving the window during the loop do not
        // disturb the iteration.
        for (auto *pop : window->findChildren<PopView *>())
            pop->dismiss(false);
    }
}

// The page in front has drawn its text: the web engine starts its own
// processes and draws on its own time, slower the busier the machine.
// Offscreen its drawing never reaches a picture, so there is nothing to wait for.
bool webPageTextDrawn()
{
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        return true;
    // Null when the front screen is not a web page, which makes the stop not ready instead of
    // judging another screen's pixels.
    auto *page = qobject_cast<THCWebViewController *>(nav()->topViewController());
    auto *window = AppDelegate::shared()->window();
    if (!page || !page->webView() || !page->webView()->isVisible() || !window)
        return false;
    const QWidget *web = page->webView();
    // The view's rectangle in window coordinates, cut to the window so that the loops never ask
    // for a pixel outside it. An empty result skips the loops and gives false, since 0 light
    // pixels is not more than 0.
    const QRect area = QRect(web->mapTo(window, QPoint(0, 0)), web->size()).intersected(window->rect());
    const QImage shown = AppTour::picture(window);
    // Counts clearly dark and clearly light pixels; greys from 100 to 200 count as neither. For an
    // area of 375 by 600, or 225000 pixels, more than 112500 must be light and more than 300 dark.
    // A blank white page fails on the second count.
    int dark = 0;
    int light = 0;
    // QRect's bottom and right are the last coordinates inside, hence <=. A top of 64 with a
    // height of 100 gives a bottom of 163.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const int grey = qGray(shown.pixel(x, y));
            dark += grey < 100;
            light += grey > 200;
        }
    }
    // A white page, which a surface the engine has not drawn yet (black) is
    // not, and on it the bold line, which alone darkens several hundred pixels.
    return light > area.width() * area.height() / 2 && dark > 300;
}

// Seeds the saved photos folder with 12 pictures before fetching, so that the fetch can find them.
// Some stops call it for the seeding alone and drop the list.
QList<platform::PhotoAsset> demoPhotos()
{
    auto &library = platform::PhotoLibrary::shared();
    platform::DemoPictures::seed(library.savedPhotosFolder(), 12);
    const auto all = library.fetchSmartAlbums(platform::PhotoAssetCollection::SmartAlbumUserLibrary);
    // Without any album the list is empty, and first() must not be called on it.
    return all.isEmpty() ? QList<platform::PhotoAsset>() : library.fetchAssets(all.first());
}

// A plain screen that shows one widget under the bar.
class WidgetScreen final : public CommonViewController
{
public:
    // Only stores the title and the builder. The builder runs later, in viewDidLoad, because it
    // needs the loaded screen's width and top guide to place its widgets.
    WidgetScreen(const QString &title, std::function<void(WidgetScreen *)> build)
        : m_title(title)
        , m_build(std::move(build))
    {
    }

protected:
    void viewDidLoad() override
    {
        // The base class loads first, so the title, the left button and the built widgets are
        // added to a screen that is already set up.
        CommonViewController::viewDidLoad();
        setTitleMessage(m_title);
        setShowLeft(true);
        if (m_build)
            m_build(this);
    }

private:
    QString m_title;
    // Gets the screen itself, so that it can make its widgets children of it; Qt then deletes them
    // together with the screen. An empty function is allowed and leaves the screen bare.
    std::function<void(WidgetScreen *)> m_build;
};

void tagsAndPlaceholder(WidgetScreen *screen)
{
    auto *caption = new QLabel(QStringLiteral("发送至:"), screen);
    caption->setGeometry(10, screen->topLayoutGuide() + 57, 60, 24);
    auto *tags = new THCTagView(screen);
    // Starting at 64 with a width of the screen less 74 leaves 10 at the right: on a 375 wide
    // screen the tags are 301 wide and end at 365.
    tags->setGeometry(64, screen->topLayoutGuide() + 47, screen->width() - 74, 44);
    tags->setTagArray(ClassModel::restoreClass().value_or(QList<ClassModel>{}));
    // The height is asked for only now, after the width and the tags are set, and replaces the
    // provisional 44. The width stays as it was.
    tags->resize(tags->width(), int(tags->estimatedHeight()));
    tags->show();
    // As the list screens use it: made with init, covering the screen.
    auto *empty = new LQEmptyPromptView(screen);
    empty->setPromptContent(QStringLiteral("暂无班级通知信息..."));
    empty->show();
    // The placeholder was created last, so it stacks above its older siblings and covers the
    // screen. Raising the caption and tags brings them back in front.
    caption->raise();
    tags->raise();
}

void carousel(WidgetScreen *screen)
{
    auto *banner = new LQImgsScrollView(screen);
    banner->setGeometry(0, screen->topLayoutGuide(), screen->width(), 180);
    QVariantList items;
    // Paints four pictures, with first arguments 20 to 23 to tell them apart. Their 750 by 360 is
    // twice the banner's size on a 375 wide screen, so they keep its shape there.
    for (int i = 0; i < 4; ++i)
        items.append(platform::DemoPictures::paint(20 + i, QSize(750, 360)));
    banner->setTime(3);
    banner->setImages(items);
    banner->show();
    // The class button as a bar holds it: white title and arrow on the bar's green.
    auto *bar = new QWidget(screen);
    // A plain child widget does not fill its background by itself; without this the green set
    // below would not show.
    bar->setAutoFillBackground(true);
    QPalette green = bar->palette();
    green.setColor(QPalette::Window, ScreenLook::barTint());
    // Set on the bar and not on the button: a child widget inherits its parent's palette, so the
    // menu button picks up the white from here.
    green.setColor(QPalette::ButtonText, Qt::white);
    bar->setPalette(green);
    // The banner is 180 high, so 196 leaves a gap of 16 below it.
    bar->setGeometry(0, screen->topLayoutGuide() + 196, screen->width(), 44);
    auto *menu = new MenuBtn(QStringLiteral("大一班"), bar);
    menu->setIcon(QIcon(QPixmap::fromImage(platform::imageNamed(QStringLiteral("btn_down")))));
    // Half the width less 60 centres the 120 wide button, and 4 above plus 36 of height leaves 4
    // below in the 44 high bar.
    menu->setGeometry(screen->width() / 2 - 60, 4, 120, 36);
    bar->show();
}

// One id feeds both the picture and the album: id 1 gives p41.jpg and photoAlbumId 1, id 2 gives
// p42.jpg and photoAlbumId 2.
THCPhotoModelPtr albumPhoto(int id, const QString &summary, qulonglong likes)
{
    auto item = std::make_shared<THCPhotoModelExt>();
    item->originalphotoURL = QUrl(QStringLiteral("%1/upload/album/p%2.jpg").arg(ServiceConfig::mainBase()).arg(40 + id));
    // Kept as a relative path, unlike the photo's address above, which carries the server base.
    item->headImageUrl = QStringLiteral("upload/head/u2.jpg");
    item->nickName = QStringLiteral("陈晓燕");
    item->summary = summary;
    // The nested model has to be created before its fields are written.
    item->classPhotoModel = std::make_shared<LQClassPhotoModel>();
    item->classPhotoModel->photoAlbumId = QString::number(id);
    item->classPhotoModel->praiseCount = likes;
    return item;
}

// Registers the stops while the constant is initialized. The go lambdas run later, so everything
// that needs the app's window or tabs belongs inside them and not in this outer body.
const bool registered = [] {
    AppTour::addStop({.name = QStringLiteral("widgets-class-picker"), .order = 900, .go = [] {
        auto *picker = new LQSelectClassViewController;
        picker->setIsShowFootView(true);
        const auto classes = ClassModel::restoreClass().value_or(QList<ClassModel>{});
        // mid(0, 1) picks the first class and gives an empty list when there are no classes, so no
        // test is needed here, unlike with first() in the next stop.
        picker->setSelectedClassArray(classes.mid(0, 1));
        push(picker);
    }});
    AppTour::addStop({.name = QStringLiteral("widgets-single-class-picker"), .order = 901, .go = [] {
        auto *picker = new LQSelectSingleClassViewController;
        const auto classes = ClassModel::restoreClass().value_or(QList<ClassModel>{});
        if (!classes.isEmpty()) {
            // Name and index path describe the same choice, the first class in row 0, and must be
            // changed together.
            picker->setSelectedClass(classes.first().className);
            picker->setSelectedIndexpath(platform::IndexPath::forRow(0, 0));
        }
        push(picker);
    }});
    AppTour::addStop({.name = QStringLiteral("widgets-tag-list-and-empty-placeholder"), .order = 902,
                      .go = [] { push(new WidgetScreen(QStringLiteral("发布通知"), tagsAndPlaceholder)); }});
    AppTour::addStop({.name = QStringLiteral("widgets-carousel-and-menu-button"), .order = 903,
                      .go = [] { push(new WidgetScreen(QStringLiteral("轮播图"), carousel)); }});
    AppTour::addStop({.name = QStringLiteral("widgets-web-page-scan-result"), .order = 904, .go = [] {
        auto *page = new THCWebViewController;
        page->setShowWebTitle(true);
        // webPageTextDrawn depends on this content: the bold text has to supply its more than 300
        // dark pixels. Shorter or lighter text could keep the stop from ever becoming ready.
        page->setContentString(QStringLiteral("<b>扫描到的文字</b> https://example.invalid/join?classId=1"));
        push(page);
    }, .ready = webPageTextDrawn, .timeoutMs = 60000});
    AppTour::addStop({.name = QStringLiteral("widgets-photo-viewer"), .order = 910, .go = [] {
        QList<THCPhotoModelPtr> photos;
        for (const auto &asset : demoPhotos()) {
            auto item = std::make_shared<THCPhotoModel>();
            item->asset = asset;
            photos.append(item);
        }
        auto *browser = new THCPhotoBrowser;
        browser->setPhotoArray(photos);
        // Opens at index 3, so the library must hold more than three photos; the 12 seeded by
        // demoPhotos see to that.
        browser->presentFromViewController(nav()->topViewController(), 3);
    }, .settleMs = 1500});
    AppTour::addStop({.name = QStringLiteral("widgets-album-viewer"), .order = 911, .go = [] {
        auto *viewer = new THCPhotoBrowserViewController;
        viewer->setNavTitle(QStringLiteral("2026-12-14"));
        // Two contrasting entries: one with a caption and 12 likes, one with an empty caption and
        // none.
        viewer->setPhotoArray({albumPhoto(1, QStringLiteral("小一班的孩子们在操场上做早操，每个人都很认真。"), 12),
                               albumPhoto(2, QString(), 0)});
        push(viewer);
    }, .settleMs = 2000});
    AppTour::addStop({.name = QStringLiteral("widgets-photo-picker-grid"), .order = 912, .go = [] {
        // Called for its seeding only, and before the picker exists, so the pictures are in the
        // library when it opens.
        demoPhotos();
        auto *picker = new THCAssetsPickerController;
        picker->maximalSelectedNum = 9;
        picker->showAllAssetsAtFirst = true;
        nav()->topViewController()->presentViewController(picker, false);
        // Ends the presentation now, because the next line already needs the picker's top screen.
        // If that is not the grid, nothing gets ticked.
        picker->finishTransition();
        if (auto *grid = qobject_cast<THCAssetsViewController *>(picker->topViewController())) {
            // Three of the newest, in view after the grid scrolled to them.
            const int count = int(grid->dataSource().size());
            // Counts back from the end of the grid: with 12 photos these are items 11, 9 and 6.
            // Three ticks stay well below the limit of 9 set above.
            for (const int item : {count - 1, count - 3, count - 6}) {
                auto *cell = qobject_cast<THCAssetsCell *>(
                    grid->collectionView()->cellForItemAtIndexPath(platform::IndexPath::forItem(item, 0)));
                // click() emits the button's clicked signal, so the selection goes through the
                // same handler as a tap. Items without a cell are skipped.
                if (cell)
                    cell->checkButton()->click();
            }
        }
    }, .settleMs = 1500});
    AppTour::addStop({.name = QStringLiteral("widgets-photo-picker-albums"), .order = 913, .go = [] {
        demoPhotos();
        // The same picker as in the stop before, but showAllAssetsAtFirst is left at its default
        // so that it does not go straight to the grid.
        auto *picker = new THCAssetsPickerController;
        picker->maximalSelectedNum = 9;
        nav()->topViewController()->presentViewController(picker, false);
    }, .settleMs = 1200});
    AppTour::addStop({.name = QStringLiteral("widgets-camera-picker"), .order = 914, .go = [] {
        demoPhotos();
        auto *picker = new BaseImagePickerController;
        picker->setSourceType(BaseImagePickerController::SourceType::Camera);
        nav()->topViewController()->presentViewController(picker, false);
    }, .settleMs = 1500});
    AppTour::addStop({.name = QStringLiteral("widgets-nearby-kindergartens"), .order = 920,
                      .go = [] { push(new LocationDemoViewController); },
                      .ready = [] {
                          auto *screen = qobject_cast<LocationDemoViewController *>(nav()->topViewController());
                          // The pins are added after the push, so the stop waits until at least 10
                          // are on the map.
                          return screen && screen->mapView()->annotations().size() >= 10;
                      },
                      .settleMs = 800});
    // Pushes a fresh screen of its own, so the zoom and selection made here do not touch the map
    // of the previous stop.
    AppTour::addStop({.name = QStringLiteral("widgets-nearby-kindergartens-zoomed-out"), .order = 920,
                      .go = [] { push(new LocationDemoViewController); },
                      .ready = [] {
                          auto *screen = qobject_cast<LocationDemoViewController *>(nav()->topViewController());
                          // This ready also acts: it returns false and changes nothing until 10
                          // pins are there, then zooms, selects one and returns true. Doing this
                          // in go would be too early, as there would be no pin to select.
                          if (!screen || screen->mapView()->annotations().size() < 10)
                              return false;
                          // A pinch out shows the whole search area.
                          screen->mapView()->setZoomLevel(13);
                          // value(1) takes the second pin's view and gives a null pointer, not an
                          // out-of-range access, if the list is shorter.
                          screen->mapView()->selectAnnotationView(screen->mapView()->annotationViews().value(1));
                          return true;
                      },
                      .settleMs = 800});
    AppTour::addStop({.name = QStringLiteral("widgets-nearby-schools-map"), .order = 921, .go = [] {
        auto *map = new LQMapViewController;
        map->setNearbyName(LQNearbyViewController::kSchoolsTitle);
        map->setSearcherName(LQNearbyViewController::kSchoolKeyword);
        push(map);
    }, .settleMs = 1500});
    AppTour::addStop({.name = QStringLiteral("widgets-nearby-page"), .order = 922,
                      .go = [] { push(new LQNearbyViewController); }, .settleMs = 900});
    // Overlays last: they cover the window until the next stop of this file.
    AppTour::addStop({.name = QStringLiteral("widgets-popover-classes"), .order = 9980, .go = [] {
        clearOverlays();
        QStringList names;
        // value_or returns the list by value, so it stays alive for the whole loop. With no stored
        // classes the loop adds nothing and the popover gets an empty list.
        for (const auto &record : ClassModel::restoreClass().value_or(QList<ClassModel>{}))
            names.append(record.className);
        (new PopView(QPointF(187, 78), names))->show();
    }});
    AppTour::addStop({.name = QStringLiteral("widgets-action-sheet"), .order = 9990, .go = [] {
        // Removes the popover of the stop before, which would otherwise still lie over the window
        // together with the sheet.
        clearOverlays();
        (new HSActionSheet(QStringLiteral("更换头像"), nullptr, QStringLiteral("取消"), {},
                           {QStringLiteral("拍照"), QStringLiteral("从相册中选择")}))
            ->show();
    }});
    return true;
}();

} // namespace
