#pragma once

#include "ui/CommonViewController.h"

#include "platform/kits/live/VodDownloader.h"

#include <QList>
#include <QPointer>
#include <QRect>
#include <QVariantMap>

class KestrelPlayerView;
class LQLessonPanel;
class QPushButton;

namespace platform {
class VideoView;
class VodDocumentView;
class VodPlayer;
}

// The replay page of an ended live lesson: its recorded parts play through
// the broadcast kit's on-demand player, the course document shows in a small
// window that can be dragged and swapped with the video, an episode bar
// chooses the part (the next one follows at the end), and the lesson's intro,
// sharing and the expert's chat are below.
class LQVideoKestrelOnDemandViewController final : public CommonViewController,
                                                   public platform::VodDownloaderDelegate
{
    Q_OBJECT

public:
    static inline const QString kInfoAction = QStringLiteral("sdLive_findKestrelInfoByLiveId.action");
    static inline const QString kNothingToPlay = QStringLiteral("无可播放视频");
    static constexpr int kFirstEpisodeTag = 667;

    explicit LQVideoKestrelOnDemandViewController(QWidget *parent = nullptr);
    ~LQVideoKestrelOnDemandViewController() override;

    void setRecordId(const QString &id) { m_recordId = id; }
    void setRecordPhoto(const QString &photo) { m_recordPhoto = photo; }
    void setLiveId(const QString &id) { m_liveId = id; }
    [[nodiscard]] QString liveId() const { return m_liveId; }

    [[nodiscard]] KestrelPlayerView *bigWrapperView() const { return m_bigWrapperView; }
    [[nodiscard]] QWidget *smallWrapperView() const { return m_smallWrapperView; }
    [[nodiscard]] platform::VideoView *videoView() const { return m_videoView; }
    [[nodiscard]] platform::VodDocumentView *docView() const { return m_docView; }
    [[nodiscard]] platform::VodPlayer *demandPlayer() const { return m_demandPlayer; }
    [[nodiscard]] LQLessonPanel *panel() const { return m_panel; }
    [[nodiscard]] const QList<QVariantMap> &videoArray() const { return m_videoArray; }
    [[nodiscard]] QList<QPushButton *> episodeButtons() const;
    [[nodiscard]] int currentEpisode() const { return m_current; }
    [[nodiscard]] QRect smallViewPortraitFrame() const { return m_smallViewPortraitFrame; }

    // One episode entry of a courseware address "scheme://domain/type/.../number".
    [[nodiscard]] static QVariantMap episodeFromUrl(const QString &url, const QString &token);
    // The toast of a downloader code; empty for codes without one.
    [[nodiscard]] static QString resultText(int code);

    void loadHttpIntroData();
    void GetPlayer();
    void chosePlayVideoBtnClicked(QPushButton *button);
    bool choseNextVideo();
    void wrapperViewSwitchAction();
    void hiddenOrShowDocVideo();
    void shareVideoBtnClick();
    void onLineAdviceBtnClicked();
    // Moves the floating window by a drag of `translation`; refused near the edges.
    bool moveSmallWrapperView(const QPoint &translation);

    void onAddItemResult(int code, const platform::VodItem &item) override;

    [[nodiscard]] bool shouldAutorotate() const override { return true; }
    [[nodiscard]] int supportedInterfaceOrientations() const override
    {
        return platform::InterfaceOrientationMask::All;
    }

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void initKestrelPlayer();
    void fillEpisodes(const QJsonArray &coursewares, const QString &token);
    void placeInto(QWidget *content, QWidget *window);
    void relayout();

    QString m_recordId;
    QString m_recordPhoto;
    QString m_liveId;
    QList<QVariantMap> m_videoArray;
    int m_current = -1;
    QPointer<QPushButton> m_currentChoseVideoBtn;
    std::optional<platform::VodItem> m_item;
    platform::VodDownloader *m_demandDownloader = nullptr;
    platform::VodPlayer *m_demandPlayer = nullptr;
    KestrelPlayerView *m_bigWrapperView = nullptr;
    QWidget *m_smallWrapperView = nullptr;
    platform::VideoView *m_videoView = nullptr;
    platform::VodDocumentView *m_docView = nullptr;
    LQLessonPanel *m_panel = nullptr;
    QRect m_smallViewPortraitFrame;
    QRect m_smallViewLandFrame;
    int m_framesWidth = -1;
    QPoint m_dragLast;
    bool m_dragging = false;
};
