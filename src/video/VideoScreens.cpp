/*
 * Connects the short-video code to the shell: it registers factories for the player and the
 * capture screen, and hands over two functions that count and clear the cached clips. The player
 * is set up from an argument map, in which a model with a video path wins over a plain address.
 */
#include "video/VideoScreens.h"

#include "service/LQSmallVideoModel.h"
#include "ui/ScreenRegistry.h"
#include "ui/ShellHooks.h"
#include "video/LQSmall2BigDownloadManager.h"
#include "video/LQSmall2BigPlayerViewController.h"
#include "video/LQSmallVideoManager.h"
#include "video/LQVideoCaptureViewController.h"

#include <QtGlobal>

namespace {

platform::ViewController *makePlayer(const QVariantMap &arguments)
{
    auto *player = new LQSmall2BigPlayerViewController;
    // A missing argument converts to a default-constructed model, so the path test below also
    // serves callers that pass none.
    const auto model = arguments.value(QStringLiteral("videoModel")).value<LQSmallVideoModel>();
    if (!model.videoPath.isEmpty()) {
        player->setVideoUrl(LQSmallVideoManager::localPathForVideoPath(model.videoPath));
        player->setFirstImageUrlPath(model.videoThumbnail);
    } else {
        player->setVideoUrl(arguments.value(QStringLiteral("videoUrl")).toString());
    }
    // Runs last, so an explicit cover replaces the model's thumbnail.
    if (arguments.contains(QStringLiteral("firstImageUrlPath")))
        player->setFirstImageUrlPath(arguments.value(QStringLiteral("firstImageUrlPath")).toString());
    return player;
}

} // namespace

void registerVideoScreens()
{
    // Needed when the resources sit in a static library; the macro must not be used inside a
    // namespace.
    Q_INIT_RESOURCE(video);
    ScreenRegistry::registerScreen(QStringLiteral("LQSmall2BigPlayerViewController"), makePlayer);
    ScreenRegistry::registerScreen(QStringLiteral("LQVideoCaptureViewController"),
                                   [](const QVariantMap &) { return new LQVideoCaptureViewController; });
}

void installVideoCache()
{
    ShellHooks::installVideoCache({
        .getNumOfFileInCachePath = [] {
            return LQSmall2BigDownloadManager::getNumOfFileInCachePath(LQSmall2BigDownloadManager::cacheDirectory());
        },
        .deleteVideoCache = [] { LQSmall2BigDownloadManager::sharedInstance()->deleteVideoCache(); },
    });
}
