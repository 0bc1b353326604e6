// Tour stops of the short videos: the capture screen while a clip is being
// recorded, a composer's preview of a clip, and the full-screen player
// showing a demo clip. The lists that show clips belong to the homework and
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
#include <QLabel>
#include <QPointer>
#include <QTimer>

namespace {

using TourScreens::navigation;

QPointer<LQVideoCaptureViewController> s_capture;
QPointer<LQSmallVideoView> s_preview;
QPointer<LQSmall2BigPlayerViewController> s_player;

LQSmallVideoModel demoClip(int n)
{
    LQSmallVideoModel model;
    model.url = ServiceConfig::videoFileBase();
    model.groupName = QStringLiteral("group1");
    model.fileId = QStringLiteral("demo-short-%1.mp4").arg(n);
    model.videoPath = model.url + QStringLiteral("/group1/") + model.fileId;
    model.videoThumbnail = model.url + QStringLiteral("/media/short-%1.jpg").arg(n);
    return model;
}

// Fetches the clip into the cache, then runs `then`.
void whenCached(const LQSmallVideoModel &model, std::function<void()> then)
{
    auto *cache = LQSmall2BigDownloadManager::sharedInstance();
    if (cache->isCompletion(model.videoPath)) {
        then();
        return;
    }
    cache->download(model.videoPath, model.fileId, {}, [then](int state) {
        if (state == LQSmall2BigDownloadManager::Complete)
            QTimer::singleShot(0, then);
    });
}

// A composer's picture area, as the homework and class-circle composers hold it.
class ComposerHost final : public platform::ViewController
{
protected:
    void viewDidLoad() override
    {
        setTitle(QStringLiteral("发布"));
        setAutoFillBackground(true);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, Qt::white);
        setPalette(palette);
        auto *text = new QLabel(QStringLiteral("今天的手工课，大家一起做了纸飞机。"), this);
        text->setGeometry(15, 80, 345, 40);
    }
};

const bool registered = [] {
    AppTour::addStop({.name = QStringLiteral("video-capture"), .order = 1400,
                      .go = [] {
                          auto *nav = navigation();
                          if (!nav)
                              return;
                          s_capture = qobject_cast<LQVideoCaptureViewController *>(
                              ScreenRegistry::make(QStringLiteral("LQVideoCaptureViewController")));
                          if (!s_capture)
                              return;
                          nav->presentViewController(s_capture, false);
                          // Held for a second and a half, then let go: paused with its progress.
                          QTimer::singleShot(400, s_capture, [] {
                              if (s_capture)
                                  emit s_capture->recordButton()->pressed();
                          });
                          QTimer::singleShot(1900, s_capture, [] {
                              if (s_capture)
                                  emit s_capture->recordButton()->released();
                          });
                      },
                      .ready = [] {
                          return s_capture && s_capture->recordProgressView()->width() > 0
                              && !s_capture->recordButton()->isDown() && s_capture->acceptButton()->isVisible();
                      },
                      .settleMs = 500});
    AppTour::addStop({.name = QStringLiteral("video-composer-preview"), .order = 1401,
                      .go = [] {
                          auto *nav = navigation();
                          if (!nav)
                              return;
                          auto *host = new ComposerHost;
                          host->setHidesBottomBarWhenPushed(true);
                          nav->pushViewController(host, false);
                          QPointer<ComposerHost> guard(host);
                          const auto model = demoClip(1);
                          whenCached(model, [guard, model] {
                              if (!guard)
                                  return;
                              // The composer holds its own file, as the capture screen hands it over.
                              const auto clip = QDir(platform::Sandbox::tmp()).filePath(QStringLiteral("tour-clip.mp4"));
                              QFile::remove(clip);
                              QFile::copy(LQSmall2BigDownloadManager::cachePath(model.videoPath), clip);
                              s_preview = new LQSmallVideoView(QRect(15, 130, 100, 100), clip, guard, guard);
                              s_preview->show();
                          });
                      },
                      .ready = [] { return s_preview && !s_preview->currentFrame().isNull(); },
                      .settleMs = 800});
    AppTour::addStop({.name = QStringLiteral("video-player"), .order = 1402,
                      .go = [] {
                          const auto model = demoClip(2);
                          whenCached(model, [model] {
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
                          return s_player && s_player->playerView() && s_player->playerView()->isVisible()
                              && s_player->playerView()->videoView()
                              && !s_player->playerView()->videoView()->picture().isNull();
                      },
                      .settleMs = 1000});
    return true;
}();

} // namespace
