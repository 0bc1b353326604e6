/*
 * Decides whether a clip plays from its local file, rejoins a running download or waits to be
 * fetched, and routes download news back to the view that shows it. A layout call ends in
 * layoutBase, which falls back to layoutNet when there is nothing to play or rejoin. The block set
 * in layoutNet starts the download and files the row under the clip's URL. downloadResponse later
 * finds the view through targetFor, from that map or the single-view fields. A screen has to set
 * the map first, or download news is ignored.
 */
#include "video/LQSmallVideoManager.h"

#include "ui/ScreenLook.h"

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "video/LQSmall2BigPlayerViewController.h"
#include "video/LQSmallVideoCell.h"
#include "video/LQSmallVideoPlayManager.h"
#include "video/ProgressOverlayView.h"

#include <QFileInfo>

// Made on first use and not deleted here, so the blocks below can capture this without a guard.
LQSmallVideoManager *LQSmallVideoManager::sharedInstance()
{
    static LQSmallVideoManager *instance = new LQSmallVideoManager;
    return instance;
}

LQSmallVideoManager::LQSmallVideoManager(QObject *parent)
    : QObject(parent)
{
}

QString LQSmallVideoManager::localPathForVideoPath(const QString &videoPath)
{
    return LQSmall2BigDownloadManager::cachePath(videoPath);
}

// True as soon as a file exists, even one still being written; layoutBase therefore asks
// isCompletion as well before it plays the file.
bool LQSmallVideoManager::isLocalVideo(const QString &videoPath)
{
    const auto path = localPathForVideoPath(videoPath);
    return !path.isEmpty() && QFileInfo(path).isFile();
}

void LQSmallVideoManager::cancelVideo(const QString &localPath)
{
    LQSmallVideoPlayManager::sharedInstance()->cancelVideo(localPath);
}

void LQSmallVideoManager::cancelAllVideo()
{
    LQSmallVideoPlayManager::sharedInstance()->cancelAllVideo();
}

void LQSmallVideoManager::singleTapResponse(LQSmallVideoCell *cell)
{
    giveTapBlock(cell);
}

void LQSmallVideoManager::singleTapResponseToView(LQSmallVideoBase *view)
{
    giveTapBlock(view);
}

// Stores on the view what a tap does. The cover and the presenting screen are looked up at the
// time of the tap, not now, since a row may have been given another clip in between. A null view
// is ignored.
void LQSmallVideoManager::giveTapBlock(LQSmallVideoBase *base)
{
    if (!base)
        return;
    // base is a plain pointer into the host widget, so it cannot tell when it dangles. The host's
    // QPointer turns null on destruction, and base must not be touched after that.
    QPointer<QWidget> host(base->hostWidget());
    base->setTapBlock([this, base, host](const QString &url) {
        if (!host)
            return;
        m_isSmallToBig = true;
        auto *player = new LQSmall2BigPlayerViewController;
        player->setVideoUrl(localPathForVideoPath(url));
        player->setFirstImageUrlPath(base->firstImageUrl());
        player->setFirstImageView(base->firstImageView());
        platform::ViewController *presenter = m_videoTableVC;
        if (!presenter) {
            // A header outside any list screen: the screen that shows it.
            for (QWidget *w = host; w && !presenter; w = w->parentWidget())
                presenter = qobject_cast<platform::ViewController *>(w);
        }
        // With no screen to present from, the flag set above is taken back and the player, which
        // nobody else owns yet, is deleted.
        if (!presenter) {
            m_isSmallToBig = false;
            delete player;
            return;
        }
        player->presentFromViewController(presenter);
    });
}

void LQSmallVideoManager::layoutVideoWithModel(const LQSmallVideoModel &model, LQSmallVideoCell *cell,
                                               const platform::IndexPath &indexPath)
{
    layoutBase(model, cell, indexPath, false);
}

// Remembers the header so that targetFor can send it progress while isSingleView is set; setting
// that flag is left to the caller. A null view clears the host, which keeps the stored pointer
// from being used.
void LQSmallVideoManager::layoutSingleVideoWithModel(const LQSmallVideoModel &model, LQSmallVideoBase *view,
                                                     std::optional<platform::IndexPath> indexPath)
{
    m_singleVideoView = view;
    m_singleVideoHost = view ? view->hostWidget() : nullptr;
    layoutBase(model, view, indexPath, true);
}

// Tries the cases in order: no file goes to layoutNet, a complete file plays, an unfinished file
// with an entry in the map rejoins its download, and an unfinished file without one is offered for
// download again.
void LQSmallVideoManager::layoutBase(const LQSmallVideoModel &model, LQSmallVideoBase *base,
                                     std::optional<platform::IndexPath> indexPath, bool single)
{
    if (!base)
        return;
    auto *cache = LQSmall2BigDownloadManager::sharedInstance();
    const auto &url = model.videoPath;
    if (!isLocalVideo(url)) {
        layoutNet(model, base, indexPath, single);
        return;
    }
    base->setVideoUrlStr(url);
    if (cache->isCompletion(url)) {
        base->playLocalVideoWithVideoUrlStr(url, model.videoThumbnail);
        return;
    }
    // The clip may have moved since its download began: filed under row 2 and now laid out at row
    // 5, it gets its progress at row 5 from here on. Without an index path the old entry just
    // goes, and progress can reach the view only as the single view.
    if (m_downloadingCellIndexDic.contains(url)) {
        m_downloadingCellIndexDic.remove(url);
        if (indexPath)
            m_downloadingCellIndexDic.insert(url, *indexPath);
        cache->setDelegate(this);
        base->downloadDownloading(url, {}, model.videoThumbnail);
        base->setSessionModel(cache->sessionModelForUrl(url));
        return;
    }
    layoutNet(model, base, indexPath, single);
}

// Prepares the view for a clip that has to be fetched. The row enters the map when the download
// block runs, not at layout, so an entry means that a download was asked for.
void LQSmallVideoManager::layoutNet(const LQSmallVideoModel &model, LQSmallVideoBase *base,
                                    std::optional<platform::IndexPath> indexPath, bool)
{
    auto *cache = LQSmall2BigDownloadManager::sharedInstance();
    cache->setDelegate(this);
    const auto url = model.videoPath;
    const auto fileId = model.fileId;
    base->setDownloadBlock([this, url, fileId, indexPath] {
        // A header without a place in a table gets its progress as the single view.
        if (indexPath)
            m_downloadingCellIndexDic.insert(url, *indexPath);
        LQSmall2BigDownloadManager::sharedInstance()->download(url, fileId, {}, {});
    });
    base->prepareToPlayNetVideoWithUrlStr(url, {}, model.videoThumbnail);
}

// Finds the view for download news. A living single view comes before the table lookup; otherwise
// the map gives the row and the table its cell. Null means that nothing on screen takes the news,
// for instance when the table has no cell of this class at that row.
LQSmallVideoBase *LQSmallVideoManager::targetFor(const QString &url) const
{
    if (m_isSingleView && m_singleVideoHost)
        return m_singleVideoView;
    if (!m_videoTable || !m_downloadingCellIndexDic.contains(url))
        return nullptr;
    const auto indexPath = m_downloadingCellIndexDic.value(url);
    if (!indexPath.isValid())
        return nullptr;
    auto *cell = dynamic_cast<LQSmallVideoCell *>(m_videoTable->cellForRowAtIndexPath(indexPath));
    return cell;
}

// Replaces both blocks of the session on each call, so news goes to the view that shows the clip
// now rather than the one that started it. The blocks check the host before using target.
void LQSmallVideoManager::downloadResponse(const std::shared_ptr<LQSmall2BigSessionModel> &sessionModel)
{
    if (!m_hasIndexDic || !sessionModel)
        return;
    auto *target = targetFor(sessionModel->url);
    QPointer<QWidget> host(target ? target->hostWidget() : nullptr);
    sessionModel->progressBlock = [target, host](double progress, const QString &, const QString &, const QString &,
                                                 const QString &) {
        if (host && target->progressOverlayView())
            target->progressOverlayView()->setProgress(progress);
    };
    // The block keeps a copy of the URL instead of the session model, as a model owning a block
    // that owns the model would never be freed.
    const QString url = sessionModel->url;
    QPointer<LQSmallVideoManager> self(this);
    sessionModel->stateBlock = [self, target, host, url](int state) {
        if (!self)
            return;
        switch (state) {
        case LQSmall2BigDownloadManager::Downloading:
            if (host)
                target->addDownloadAnimation();
            break;
        case LQSmall2BigDownloadManager::Complete:
            // Once the entry is gone, a later layout of this clip no longer takes it for a running
            // download.
            self->m_downloadingCellIndexDic.remove(url);
            // The row may show another clip by now; its own layout decides then.
            if (host && target->videoUrlStr() == url)
                target->playLocalVideoWithVideoUrlStr(url, target->firstImageUrl());
            // Later news is routed through the table map again until a screen sets the flag anew.
            self->m_isSingleView = false;
            break;
        case LQSmall2BigDownloadManager::Failed:
            self->m_downloadingCellIndexDic.remove(url);
            // The failure is told and the play button offered again; the
            // overlay, and the timer turning its arc, go.
            if (host && target->videoUrlStr() == url) {
                target->stateOfPrepareToPlayNetVideo();
                ScreenLook::showToast(host->window(), QStringLiteral("视频加载失败"));
            } else if (host) {
                // The row shows another clip by now, so just the overlay goes, without a message.
                target->removeDownloadAnimtion();
            }
            break;
        default:
            break;
        }
    };
}
