/*
 * Drives the shared LQSmallVideoManager from a table. The screen first hands the manager its table
 * and itself, then reloads; each row the table asks for is filled from its model and passed to the
 * manager for layout. Playback ends on two paths: per row when a cell stops being displayed, and
 * for all rows when the screen disappears. The manager is shared between screens, so it is pointed
 * at this table again on each appearance.
 */
#pragma once

// A list screen of clips, shaped the way the homework and class-circle lists
// use the short-video services: rows derive from LQSmallVideoCell, the
// layout service lays each video out, rows stop their playback as they
// leave the screen and the list stops everything when it goes. Without
// video the same rows show only their text (the bench's baseline).
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "service/LQSmallVideoModel.h"
#include "video/LQSmallVideoCell.h"
#include "video/LQSmallVideoManager.h"

#include <QLabel>

class VideoRowCell final : public LQSmallVideoCell
{
public:
    // The 120 high video area with 10 above and 10 below.
    static constexpr int kHeight = 140;

    VideoRowCell()
        : LQSmallVideoCell(Style::Default, QStringLiteral("VideoRow"))
        , m_label(new QLabel(contentView()))
    {
        auto *area = new QWidget(contentView());
        area->setGeometry(10, 10, 160, 120);
        setVideoView(area);
        // No nib is loaded, so this is called by hand, and only after the video view is set, as a
        // nib would have connected its outlets by then.
        awakeFromNib();
        m_label->setGeometry(180, 10, 180, 40);
    }
    void setText(const QString &text) { m_label->setText(text); }

private:
    QLabel *const m_label;
};

class VideoListScreen final : public platform::ViewController,
                              public platform::TableViewDataSource,
                              public platform::TableViewDelegate
{
public:
    VideoListScreen(QList<LQSmallVideoModel> models, bool withVideo)
        : m_models(std::move(models))
        , m_withVideo(withVideo)
        , m_table(new platform::TableView(platform::TableView::Style::Plain, this))
    {
    }

    [[nodiscard]] platform::TableView *table() const { return m_table; }

protected:
    void viewDidLoad() override
    {
        m_table->setGeometry(rect());
        // Must be registered before the reload: rows are dequeued under this name, and the cast in
        // cellForRowAtIndexPath relies on the factory making VideoRowCell.
        m_table->registerCellFactory(QStringLiteral("VideoRow"), [] { return new VideoRowCell; });
        m_table->setDataSource(this);
        m_table->setDelegate(this);
        auto *manager = LQSmallVideoManager::sharedInstance();
        // Drops entries keyed to the rows of a list shown earlier.
        manager->setDownloadingCellIndexDic({});
        manager->setVideoTable(m_table);
        manager->setVideoTableVC(this);
        m_table->reloadData();
    }
    void resizeEvent(QResizeEvent *) override { m_table->setGeometry(rect()); }
    void viewWillAppear(bool) override
    {
        LQSmallVideoManager::sharedInstance()->setVideoTable(m_table);
        LQSmallVideoManager::sharedInstance()->setVideoTableVC(this);
    }
    void viewWillDisappear(bool) override
    {
        // While isSmallToBig() holds, the list disappears without its videos being cancelled.
        if (!LQSmallVideoManager::sharedInstance()->isSmallToBig())
            LQSmallVideoManager::cancelAllVideo();
    }

    int numberOfRowsInSection(platform::TableView *, int) override { return int(m_models.size()); }
    qreal heightForRowAtIndexPath(platform::TableView *, const platform::IndexPath &) override
    {
        return VideoRowCell::kHeight;
    }
    platform::TableViewCell *cellForRowAtIndexPath(platform::TableView *table,
                                                   const platform::IndexPath &indexPath) override
    {
        auto *cell = static_cast<VideoRowCell *>(table->dequeueReusableCell(QStringLiteral("VideoRow"), indexPath));
        const auto &model = m_models.at(indexPath.row);
        cell->setText(QStringLiteral("第 %1 条").arg(indexPath.row + 1));
        // Cells are reused, so visibility is set every time, not just when hiding.
        cell->videoView()->setVisible(m_withVideo);
        if (m_withVideo) {
            auto *manager = LQSmallVideoManager::sharedInstance();
            manager->singleTapResponse(cell);
            manager->layoutVideoWithModel(model, cell, indexPath);
        }
        return cell;
    }
    void didEndDisplayingCell(platform::TableView *, platform::TableViewCell *,
                              const platform::IndexPath &indexPath) override
    {
        // The row is checked against the list because at() must not be given an index past its
        // end.
        if (m_withVideo && indexPath.row < m_models.size())
            LQSmallVideoManager::cancelVideo(LQSmallVideoManager::localPathForVideoPath(m_models.at(indexPath.row).videoPath));
    }

private:
    QList<LQSmallVideoModel> m_models;
    const bool m_withVideo;
    platform::TableView *const m_table;
};
