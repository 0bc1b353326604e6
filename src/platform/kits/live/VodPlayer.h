#pragma once

#include "platform/kits/live/VodItem.h"

#include <QObject>
#include <QPointer>

#include <optional>

namespace platform {

class MediaPlayer;
class VideoView;
class VodDocumentView;

// What the on-demand player tells its owner, on the main thread. Times are
// milliseconds.
class VodPlayerDelegate
{
public:
    virtual ~VodPlayerDelegate() = default;
    // The item is open: its length and its course pages.
    virtual void onVodInit(int result, bool hasVideo, int durationMs, const QList<QUrl> &documents) {}
    virtual void onVodPosition(int positionMs) {}
    // Played to its end.
    virtual void onVodStop() {}
    virtual void onVodBuffering(bool buffering) {}
    // The item could not be played (missing, cut off, not a video).
    virtual void onVodFailed(int code, const QString &text) {}
};

// The broadcast service's on-demand player: plays a resolved item on the
// app's media engine into the kit's video view and turns the pages of its
// course document with the playback position.
class VodPlayer final : public QObject
{
    Q_OBJECT

public:
    explicit VodPlayer(QObject *parent = nullptr);
    ~VodPlayer() override;

    // Not owned.
    void setVideoView(VideoView *view);
    void setDocView(VodDocumentView *view);
    void setDelegate(VodPlayerDelegate *delegate) { m_delegate = delegate; }

    void setPlayItem(const VodItem &item);
    [[nodiscard]] const std::optional<VodItem> &playItem() const { return m_item; }
    // Opens the play item; it plays once open (init reported first).
    void startOnline(bool online);
    void resume();
    void pause();
    void stop();
    void seek(int ms);
    // The recorded chat and questions of the item, page by page; the demo
    // service records none, so nothing is delivered.
    void requestChatPage(int page) {}
    void requestQaPage(int page) {}

    [[nodiscard]] MediaPlayer *media() const { return m_media; }

private:
    void opened();
    void showPage(qint64 position);

    MediaPlayer *const m_media;
    QPointer<VideoView> m_videoView;
    QPointer<VodDocumentView> m_docView;
    VodPlayerDelegate *m_delegate = nullptr;
    std::optional<VodItem> m_item;
    bool m_initReported = false;
    bool m_wantsPlay = false;
};

} // namespace platform
