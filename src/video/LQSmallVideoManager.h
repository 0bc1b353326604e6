#pragma once

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include "platform/ui/IndexPath.h"
#include "service/LQSmallVideoModel.h"
#include "video/LQSmall2BigDownloadManager.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class LQSmallVideoBase;
class LQSmallVideoCell;

namespace platform {
class TableView;
class ViewController;
} // namespace platform

// Lays out the short video of a list row or a detail header: cover with play
// button until the clip is cached, overlay while it downloads, silent looping
// pictures once it is complete, and the full-screen player on a tap. Download
// progress is routed, piece by piece, to whichever row shows the clip at that
// moment. Main thread only.
class LQSmallVideoManager final : public QObject, public LQSmall2BigDownloadDelegate
{
    Q_OBJECT

public:
    static LQSmallVideoManager *sharedInstance();

    // The local file of a clip, the key under which its inline playback runs
    // (empty when the URL names no usable file): screens stop a row with it.
    [[nodiscard]] static QString localPathForVideoPath(const QString &videoPath);

    [[nodiscard]] bool isSingleView() const { return m_isSingleView; }
    void setIsSingleView(bool single) { m_isSingleView = single; }
    [[nodiscard]] bool isSmallToBig() const { return m_isSmallToBig; }
    void setIsSmallToBig(bool value) { m_isSmallToBig = value; }

    // Each list or detail screen starts a new, empty map when its view loads.
    [[nodiscard]] const QHash<QString, platform::IndexPath> &downloadingCellIndexDic() const
    {
        return m_downloadingCellIndexDic;
    }
    void setDownloadingCellIndexDic(const QHash<QString, platform::IndexPath> &map)
    {
        m_downloadingCellIndexDic = map;
        m_hasIndexDic = true;
    }

    void setVideoTable(platform::TableView *table) { m_videoTable = table; }
    [[nodiscard]] platform::TableView *videoTable() const { return m_videoTable; }
    void setVideoTableVC(platform::ViewController *controller) { m_videoTableVC = controller; }
    [[nodiscard]] platform::ViewController *videoTableVC() const { return m_videoTableVC; }

    // Rows.
    void singleTapResponse(LQSmallVideoCell *cell);
    void layoutVideoWithModel(const LQSmallVideoModel &model, LQSmallVideoCell *cell, const platform::IndexPath &indexPath);
    // Detail headers (a LQSmallVideoPlayView or a row base used as a header).
    void singleTapResponseToView(LQSmallVideoBase *view);
    void layoutSingleVideoWithModel(const LQSmallVideoModel &model, LQSmallVideoBase *view,
                                    std::optional<platform::IndexPath> indexPath);

    // Stopping inline playback (LQSmallVideoPlayManager).
    static void cancelVideo(const QString &localPath);
    static void cancelAllVideo();

    [[nodiscard]] static bool isLocalVideo(const QString &videoPath);

    void downloadResponse(const std::shared_ptr<LQSmall2BigSessionModel> &sessionModel) override;

private:
    explicit LQSmallVideoManager(QObject *parent = nullptr);

    void layoutBase(const LQSmallVideoModel &model, LQSmallVideoBase *base, std::optional<platform::IndexPath> indexPath,
                    bool single);
    void layoutNet(const LQSmallVideoModel &model, LQSmallVideoBase *base, std::optional<platform::IndexPath> indexPath,
                   bool single);
    void giveTapBlock(LQSmallVideoBase *base);
    [[nodiscard]] LQSmallVideoBase *targetFor(const QString &url) const;

    bool m_isSingleView = false;
    bool m_isSmallToBig = false;
    bool m_hasIndexDic = false;
    QHash<QString, platform::IndexPath> m_downloadingCellIndexDic;
    QPointer<platform::TableView> m_videoTable;
    QPointer<platform::ViewController> m_videoTableVC;
    QPointer<QWidget> m_singleVideoHost;
    LQSmallVideoBase *m_singleVideoView = nullptr; // valid while m_singleVideoHost lives
};
