// Tour stops of the short videos: the capture screen paused after a first
// piece of recording, the homework publish screen with a clip attached, and
// the full-screen player showing a demo clip. The lists that show clips belong to the homework and
// class-circle stops.
#include "../AppTour.h"
#include "TourScreens.h"

#include "app/AppDelegate.h"
#include "platform/foundation/Sandbox.h"
#include "platform/ui/NavigationController.h"
#include "service/LQSmallVideoModel.h"
#include "service/ServiceConfig.h"
#include "ui/ScreenRegistry.h"
#include "video/LQSmall2BigDownloadManager.h"
#include "video/LQSmall2BigPlayerView.h"
#include "video/LQSmall2BigPlayerViewController.h"
#include "video/LQSmallVideoView.h"
#include "video/LQVideoCaptureViewController.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTimer>

namespace {

using TourScreens::navigation;

// Each stop's go stores its screen in one of these pointers and its ready reads it back, as the
// two lambdas share nothing else. A QPointer turns null when its object is destroyed, so a late
// timer, download callback or ready test sees null instead of a deleted screen.
QPointer<LQVideoCaptureViewController> s_capture;
QPointer<platform::ViewController> s_publish;
QPointer<LQSmall2BigPlayerViewController> s_player;

// The number picks both clip and thumbnail: demoClip(1) gives fileId demo-short-1.mp4, a videoPath
// ending in /group1/demo-short-1.mp4 and a thumbnail ending in /media/short-1.jpg.
LQSmallVideoModel demoClip(int n)
{
    LQSmallVideoModel model;
    model.url = ServiceConfig::videoFileBase();
    model.groupName = QStringLiteral("group1");
    model.fileId = QStringLiteral("demo-short-%1.mp4").arg(n);
    // This path is also the key used for the cache in isCompletion, download and cachePath. It
    // spells out group1 again, so change it together with groupName.
    model.videoPath = model.url + QStringLiteral("/group1/") + model.fileId;
    model.videoThumbnail = model.url + QStringLiteral("/media/short-%1.jpg").arg(n);
    return model;
}

// Fetches the clip into the cache, then runs `then`.
void whenCached(const LQSmallVideoModel &model, std::function<void()> then)
{
    auto *cache = LQSmall2BigDownloadManager::sharedInstance();
    // A cached clip runs the callback at once, before whenCached returns; otherwise it runs later
    // from the event loop. Callers must work either way.
    if (cache->isCompletion(model.videoPath)) {
        then();
        return;
    }
    // Only the Complete state runs the callback. A download that never completes leaves it unrun,
    // and the stop's ready then keeps returning false. The callback is captured by copy because it
    // outlives this call, and the zero timer runs it after the downloader's own handler has
    // returned.
    cache->download(model.videoPath, model.fileId, {}, [then](int state) {
        if (state == LQSmall2BigDownloadManager::Complete)
            QTimer::singleShot(0, then);
    });
}

// The clip's preview on the publish screen, once it shows a picture.
LQSmallVideoView *publishPreview()
{
    if (!s_publish)
        return nullptr;
    // The preview belongs to the publish screen and is not handed to this code, so it is searched
    // for on each call, at any depth. A view without a frame yet is passed over.
    for (auto *preview : s_publish->findChildren<LQSmallVideoView *>())
        if (!preview->currentFrame().isNull())
            return preview;
    return nullptr;
}

// Initializing this constant runs the lambda, which is what registers the stops; the value itself
// carries nothing. Only addStop runs at that time, and the go and ready lambdas are just stored.
const bool registered = [] {
    AppTour::addStop({.name = QStringLiteral("video-capture"), .order = 1400,
                      .go = [] {
                          auto *nav = navigation();
                          if (!nav)
                              return;
                          // The cast gives null for a missing screen as well as for one of another
                          // type, and then neither timer is started.
                          s_capture = qobject_cast<LQVideoCaptureViewController *>(
                              ScreenRegistry::make(QStringLiteral("LQVideoCaptureViewController")));
                          if (!s_capture)
                              return;
                          nav->presentViewController(s_capture, false);
                          // Held for a second and a half, then let go: paused with its progress.
                          QTimer::singleShot(400, s_capture, [] {
                              // Emitting the button's signal runs the connected handlers without a
                              // real mouse event. The screen is the timer's context object, so the
                              // timer dies with it.
                              if (s_capture)
                                  emit s_capture->recordButton()->pressed();
                          });
                          // This delay counts from the same moment as the press timer, not from
                          // the press itself: 1900 - 400 = 1500 ms of recording. Moving one timer
                          // alone changes the length of the piece.
                          QTimer::singleShot(1900, s_capture, [] {
                              if (s_capture)
                                  emit s_capture->recordButton()->released();
                          });
                      },
                      // Paused: the hint tells the seconds recorded.
                      .ready = [] {
                          // All three signs must hold together: some progress drawn, the accept
                          // button shown, and the hint in its recorded wording. The last is
                          // compared with literal text, so rewording the hint on the capture
                          // screen means changing it here too.
                          return s_capture && s_capture->recordProgressView()->width() > 0
                              && s_capture->acceptButton()->isVisible()
                              && s_capture->shortHintView()->text().startsWith(QStringLiteral("已录制"));
                      },
                      .settleMs = 500});
    AppTour::addStop({.name = QStringLiteral("video-composer-preview"), .order = 1401,
                      .go = [] {
                          auto *nav = navigation();
                          if (!nav)
                              return;
                          // The homework publish screen, handed a recorded clip the
                          // way the capture screen hands it over.
                          s_publish = ScreenRegistry::make(QStringLiteral("LQSendTaskViewController"));
                          if (!s_publish)
                              return;
                          s_publish->setHidesBottomBarWhenPushed(true);
                          nav->pushViewController(s_publish, false);
                          const auto model = demoClip(1);
                          // The model is captured by value, since with an uncached clip this runs
                          // after go has returned.
                          whenCached(model, [model] {
                              // If the screen was destroyed during the download, s_publish is
                              // null, the cast yields null, and the hand-over is skipped.
                              auto *receiver = dynamic_cast<LQVideoCaptureViewControllerDelegate *>(s_publish.data());
                              if (!receiver)
                                  return;
                              const auto clip = QDir(platform::Sandbox::tmp()).filePath(QStringLiteral("tour-clip.mp4"));
                              // QFile::copy refuses to overwrite, so a clip left by an earlier run
                              // has to go first or the old file would be used.
                              QFile::remove(clip);
                              QFile::copy(LQSmall2BigDownloadManager::cachePath(model.videoPath), clip);
                              // The path goes first, then the thumbnail call with a null image.
                              // That is why ready looks for a frame in the preview and not for
                              // this picture.
                              receiver->VideoCaptureViewControllerVideoPath(nullptr, clip);
                              receiver->VideoCaptureViewControllerVideoPathThumbnail(nullptr, clip, QImage());
                          });
                      },
                      .ready = [] { return publishPreview() != nullptr; },
                      .settleMs = 800});
    AppTour::addStop({.name = QStringLiteral("video-player"), .order = 1402,
                      .go = [] {
                          const auto model = demoClip(2);
                          whenCached(model, [model] {
                              // Looked up inside the callback, so the player opens over the
                              // navigation controller that is current once the clip is cached.
                              auto *nav = navigation();
                              if (!nav)
                                  return;
                              s_player = qobject_cast<LQSmall2BigPlayerViewController *>(ScreenRegistry::make(
                                  QStringLiteral("LQSmall2BigPlayerViewController"),
                                  {{QStringLiteral("videoModel"), QVariant::fromValue(model)}}));
                              if (s_player)
                                  s_player->presentFromViewController(nav);
                          });
                      },
                      .ready = [] {
                          // Each pointer is tested before the next is followed. A visible player
                          // is not enough: the picture must be non-null, meaning that a frame has
                          // arrived.
                          return s_player && s_player->playerView() && s_player->playerView()->isVisible()
                              && s_player->playerView()->videoView()
                              && !s_player->playerView()->videoView()->picture().isNull();
                      },
                      .settleMs = 1000});
    return true;
}();

} // namespace
