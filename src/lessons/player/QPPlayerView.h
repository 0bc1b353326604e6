#pragma once

#include "lessons/player/LessonPlayerView.h"

#include "platform/media/MediaPlayer.h"

#include <QUrl>

namespace platform {
class VideoView;
}

class QPPlayerControlView;

// Plays one lesson video by URL (progressive or HLS) on the media engine,
// with the URL player's overlay: a one-second clock moves the times and the
// slider, the slider seeks on release, a stall pauses and retries every
// second, the end darkens the picture and offers replay. A video that the
// download manager holds whole is played from its file.
class QPPlayerView final : public LessonPlayerView
{
    Q_OBJECT

public:
    static constexpr int kHideDelayMs = 7000;

    explicit QPPlayerView(QWidget *parent = nullptr);
    ~QPPlayerView() override;

    [[nodiscard]] QUrl videoURL() const { return m_videoURL; }
    // Starts playback of `url` (the downloaded copy when there is one).
    void setVideoURL(const QUrl &url);
    // Starts playback of `url` inside the picture of a row (in-list mode).
    void setVideoURL(const QUrl &url, platform::TableView *tableView, const platform::IndexPath &indexPath,
                     int cellImageViewTag);
    [[nodiscard]] bool hasShare() const { return m_hasShare; }
    void setHasShare(bool share);
    [[nodiscard]] int seekTime() const { return m_seekTime; }
    void setSeekTime(int seconds) { m_seekTime = seconds; }
    [[nodiscard]] bool isLocalVideo() const { return m_isLocalVideo; }

    void play() override;
    void pause() override;
    [[nodiscard]] double volume() const override { return m_volume; }
    void setVolume(double volume) override;
    void resetPlayer();
    void resetToPlayNewURL();
    void seekToTime(int seconds);

    [[nodiscard]] QPPlayerControlView *qpControlView() const;
    [[nodiscard]] platform::MediaPlayer *player() const { return m_player; }
    [[nodiscard]] platform::VideoView *videoView() const { return m_videoView; }

protected:
    [[nodiscard]] BrightnessView *brightnessView() const override;
    void backButtonAction() override;
    void repeatPlay() override;
    [[nodiscard]] bool isReadyToPlay() const override { return isReady(); }
    void closePlayer() override;
    void horizontalBegan() override;
    void horizontalMoved(double velocity) override;
    void horizontalEnded() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void configQPPlayer();
    void playerTimerAction();
    void bufferingSomeSecond();
    void moviePlayDidEnd();
    void progressSliderTouchBegan();
    void progressSliderValueChanged();
    void progressSliderTouchEnded();
    void downloadVideo();
    [[nodiscard]] bool isReady() const;
    [[nodiscard]] double totalSeconds() const;
    [[nodiscard]] double sliderFraction() const;

    platform::VideoView *const m_videoView;
    QTimer *const m_timer;
    QPointer<platform::MediaPlayer> m_player;
    QUrl m_videoURL;
    bool m_hasShare = false;
    bool m_isLocalVideo = false;
    bool m_ready = false;
    bool m_repeatToPlay = false;
    bool m_retrying = false;
    int m_seekTime = 0;
    double m_sumTime = 0;
    double m_sliderLastValue = 0;
    double m_volume = 1.0;
};
