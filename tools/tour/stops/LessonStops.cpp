// The lesson pages: the lecture tab's lessons, a recorded lesson playing
// inline and full screen, and the replay of an ended live lesson with its
// course pages.
#include "AppTour.h"

#include "app/AppDelegate.h"
#include "app/TabbarViewController.h"
#include "lessons/LQBabyRecommendClassCell.h"
#include "lessons/LQLessonPanel.h"
#include "lessons/LQLessonShelfViewController.h"
#include "lessons/LQVideoKestrelOnDemandViewController.h"
#include "lessons/LQVideoOnDemandViewController.h"
#include "lessons/player/KestrelPlayerView.h"
#include "lessons/player/PlayerControlView.h"
#include "lessons/player/QPPlayerView.h"
#include "platform/kits/live/VodDocumentView.h"
#include "platform/media/VideoView.h"
#include "platform/ui/DeviceOrientation.h"
#include "platform/ui/NavigationController.h"

#include <QCoreApplication>
#include <QMouseEvent>

namespace {

constexpr int kLectureTab = 2;

platform::NavigationController *navigation()
{
    return AppDelegate::shared()->selectedNavViewController();
}

template<typename Screen>
Screen *topAs()
{
    auto *nav = navigation();
    return nav ? dynamic_cast<Screen *>(nav->topViewController()) : nullptr;
}

LQLessonShelfViewController *shelf()
{
    auto *shelfScreen = topAs<LQLessonShelfViewController>();
    return shelfScreen && !shelfScreen->recommendCells().isEmpty() && !shelfScreen->replayRows().isEmpty()
               ? shelfScreen
               : nullptr;
}

void openLectureTab()
{
    AppDelegate::shared()->mainViewController()->tapItem(kLectureTab);
}

// Taps the shelf's first recorded lesson, or its first replay, once it has them.
bool tapShelf(bool replay)
{
    auto *screen = shelf();
    if (!screen)
        return false;
    QWidget *target = replay ? screen->replayRows().first() : screen->recommendCells().first();
    const QPointF point = target->rect().center();
    QMouseEvent release(QEvent::MouseButtonRelease, point, target->mapToGlobal(point), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(target, &release);
    navigation()->finishTransition();
    return true;
}

LQVideoOnDemandViewController *playingLesson()
{
    auto *page = topAs<LQVideoOnDemandViewController>();
    if (!page || page->panel()->recordName->text().isEmpty())
        return nullptr;
    auto *player = page->playerView();
    return player->state() == LessonPlayerView::Playing && !player->videoView()->picture().isNull() ? page : nullptr;
}

const bool registered = [] {
    AppTour::addStop({.name = QStringLiteral("lessons-shelf"), .order = 1400,
                      .go = openLectureTab,
                      .ready = [] { return shelf() != nullptr; },
                      .settleMs = 1200});
    AppTour::addStop({.name = QStringLiteral("lessons-recorded"), .order = 1401,
                      .go = openLectureTab,
                      .ready = [] {
                          if (!topAs<LQVideoOnDemandViewController>())
                              tapShelf(false);
                          return playingLesson() != nullptr;
                      },
                      .settleMs = 1500, .timeoutMs = 15000});
    AppTour::addStop({.name = QStringLiteral("lessons-recorded-fullscreen"), .order = 1402,
                      .go = openLectureTab,
                      .ready = [] {
                          if (!topAs<LQVideoOnDemandViewController>())
                              tapShelf(false);
                          auto *page = playingLesson();
                          if (!page)
                              return false;
                          if (!platform::DeviceOrientation::isLandscape()) {
                              page->playerView()->controlView()->fullScreenBtn()->click();
                              return false;
                          }
                          return true;
                      },
                      .settleMs = 1500, .timeoutMs = 15000});
    AppTour::addStop({.name = QStringLiteral("lessons-replay"), .order = 1403,
                      .go = openLectureTab,
                      .ready = [] {
                          if (!topAs<LQVideoKestrelOnDemandViewController>())
                              tapShelf(true);
                          auto *page = topAs<LQVideoKestrelOnDemandViewController>();
                          return page && page->bigWrapperView()->state() == LessonPlayerView::Playing
                                 && !page->docView()->picture().isNull() && !page->videoView()->picture().isNull();
                      },
                      .settleMs = 1500, .timeoutMs = 15000});
    return true;
}();

} // namespace
