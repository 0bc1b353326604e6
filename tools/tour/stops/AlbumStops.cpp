// The class album from the discover tab: the day sections with the class
// chooser, edit mode with ticked photos, the upload screen and the share screen.
#include "AppTour.h"

#include "app/AppDelegate.h"
#include "app/LQFindViewController.h"
#include "app/TabbarViewController.h"
#include "feed/LQClassPhotoAddViewController.h"
#include "feed/LQClassPhotoShareViewController.h"
#include "feed/LQClassPhotoViewController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"

#include <QPainter>
#include <QPushButton>

namespace {

// Null means either no selected stack or a top screen of another class. The ready checks below use
// this to tell how far the navigation has come.
template <typename Screen>
Screen *topAs()
{
    auto *nav = AppDelegate::shared()->selectedNavViewController();
    return nav ? dynamic_cast<Screen *>(nav->topViewController()) : nullptr;
}

// The discover tab, then its "班级相册" row; answers the album once its
// first page is in.
LQClassPhotoViewController *openedAlbum()
{
    // Meant to be called repeatedly, each call taking at most one step. With discover on top it
    // selects the row and answers null; while the album is fetching or has no data it answers null
    // again; after that it answers the album. A caller must take null as "not yet".
    if (auto *album = topAs<LQClassPhotoViewController>())
        return !album->isFetching() && album->isData() ? album : nullptr;
    if (auto *find = topAs<LQFindViewController>())
        find->didSelectRowAtIndexPath(find->tableView(), {1, 0});
    return nullptr;
}

void goToDiscover()
{
    // Only switches the tab. The deeper steps are left to the ready checks, because the album's
    // data arrives after this has returned.
    AppDelegate::shared()->mainViewController()->tapItem(3);
}

// A snapshot as the camera would give one.
QImage snapshot(const QColor &sky, const QColor &ground)
{
    QImage image(800, 600, QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so the whole picture is filled before anything is
    // drawn. The ground then covers rows 380 to 599, the sun staying above it.
    image.fill(sky);
    QPainter painter(&image);
    painter.fillRect(0, 380, 800, 220, ground);
    painter.setBrush(QColor(255, 214, 64));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(600, 60, 120, 120);
    return image;
}

const bool registered = [] {
    AppTour::addStop({.name = QStringLiteral("album"), .account = AppTour::kDirector, .order = 1400,
                      .go = goToDiscover,
                      .ready = [] { return openedAlbum() != nullptr; }});
    AppTour::addStop({.name = QStringLiteral("album-edit"), .order = 1401,
                      .go = goToDiscover,
                      .ready = [] {
                          auto *album = openedAlbum();
                          if (!album)
                              return false;
                          // Ready may be asked many times, so the editor state guards these steps;
                          // without it each call would trigger the bar button and select the
                          // photos again. They are not retried: if two photos do not end up
                          // chosen, the stop never becomes ready.
                          if (!album->isEditor()) {
                              album->rightItem()->trigger();
                              album->didSelectItemAtIndexPath(album->collectionView(), {0, 1});
                              album->didSelectItemAtIndexPath(album->collectionView(), {0, 2});
                          }
                          return album->chooseArray().size() == 2;
                      },
                      .settleMs = 900});
    AppTour::addStop({.name = QStringLiteral("album-upload"), .order = 1402,
                      .go = goToDiscover,
                      .ready = [] {
                          // The upload screen is looked for first, because once it covers the
                          // album openedAlbum answers null. An earlier call got here by selecting
                          // item {0, 0} of the album and answering false.
                          if (auto *add = topAs<LQClassPhotoAddViewController>()) {
                              // Adds the two pictures on the first call that finds the screen
                              // empty; later calls leave them alone.
                              if (add->assetses().isEmpty()) {
                                  add->addCameraImage(snapshot(QColor(135, 195, 235), QColor(110, 170, 80)));
                                  add->addCameraImage(snapshot(QColor(250, 200, 150), QColor(200, 160, 90)));
                              }
                              return true;
                          }
                          if (auto *album = openedAlbum())
                              album->didSelectItemAtIndexPath(album->collectionView(), {0, 0});
                          return false;
                      }});
    AppTour::addStop({.name = QStringLiteral("album-share"), .order = 1403,
                      .go = goToDiscover,
                      .ready = [] {
                          // Only the share screen on top ends the wait. Until then each call works
                          // on the album and answers false, even the one that clicks the share
                          // button.
                          if (topAs<LQClassPhotoShareViewController>())
                              return true;
                          auto *album = openedAlbum();
                          if (!album)
                              return false;
                          if (!album->isEditor()) {
                              album->rightItem()->trigger();
                              album->didSelectItemAtIndexPath(album->collectionView(), {0, 1});
                              album->didSelectItemAtIndexPath(album->collectionView(), {0, 2});
                          }
                          // Stands outside the editor guard: ticking is done once, but the click
                          // is repeated on later calls for as long as the album is still on top.
                          album->shareButton()->click();
                          return false;
                      },
                      .settleMs = 1200});
    return true;
}();

} // namespace
