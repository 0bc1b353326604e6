#pragma once

#include "lessons/player/LessonPlayerView.h"

#include "platform/kits/live/VodPlayer.h"

#include <optional>

class KestrelPlayerControlView;

// The picture area of a replay: drives the broadcast kit's on-demand player
// it is given (the page owns the player, its video view and its item) with
// the on-demand overlay. Times are milliseconds; the slider seeks on release
// and only while the item is playable; a horizontal pan pauses and resumes
// at the slider's place; the end asks the page for the next item.
class KestrelPlayerView final : public LessonPlayerView, public platform::VodPlayerDelegate
{
    Q_OBJECT

public:
    static constexpr int kHideDelayMs = 3000;

    explicit KestrelPlayerView(QWidget *parent = nullptr);
    ~KestrelPlayerView() override;

    [[nodiscard]] platform::VodPlayer *demandPlayer() const { return m_demandPlayer; }
    void setDemandPlayer(platform::VodPlayer *player) { m_demandPlayer = player; }
    [[nodiscard]] const std::optional<platform::VodItem> &item() const { return m_item; }
    // Plays the item once the kit's store knows it.
    void setItem(const platform::VodItem &item);

    void setHiddenDocVideoBlock(std::function<void()> block) { m_hiddenDocVideoBlock = std::move(block); }
    // Answers true when the page went on to another item.
    void setVideoEndBlock(std::function<bool()> block) { m_videoEndBlock = std::move(block); }
    [[nodiscard]] bool hasShare() const { return m_hasShare; }
    void setHasShare(bool share);
    void setHasHiddenDocVideo(bool has);
    [[nodiscard]] int videoDuraton() const { return m_videoDuraton; }

    [[nodiscard]] KestrelPlayerControlView *kestrelControlView() const;

    void configKestrelPlayer();
    // In-list mode: the player's picture goes into the picture of a row.
    void setTableView(platform::TableView *tableView, const platform::IndexPath &indexPath, int cellImageViewTag);
    void play() override;
    void pause() override;
    [[nodiscard]] double volume() const override;
    void setVolume(double volume) override;
    void resetPlayer();

    // "mm:ss" of milliseconds.
    [[nodiscard]] static QString timeText(qint64 ms);

    // The kit player's reports.
    void onVodInit(int result, bool hasVideo, int durationMs, const QList<QUrl> &documents) override;
    void onVodPosition(int positionMs) override;
    void onVodStop() override;
    void onVodBuffering(bool buffering) override;
    void onVodFailed(int code, const QString &text) override;

protected:
    [[nodiscard]] BrightnessView *brightnessView() const override;
    void repeatPlay() override;
    [[nodiscard]] bool isReadyToPlay() const override { return m_initReported; }
    void closePlayer() override;
    void horizontalBegan() override;
    void horizontalEnded() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The end screen goes: veil, replay button and times cleared, the controls
    // shown as playing.
    void leaveEndOfPlay();
    // What the page put inside (the kit's video view, or the course document
    // swapped in) fills the view wherever it goes: a row's picture, the
    // small window, the whole window.
    void fillWithContent();
    void progressSliderValueChanged();
    void progressSliderTouchEnded();
    [[nodiscard]] bool itemPlayable() const;

    QPointer<platform::VodPlayer> m_demandPlayer;
    std::optional<platform::VodItem> m_item;
    std::function<void()> m_hiddenDocVideoBlock;
    std::function<bool()> m_videoEndBlock;
    bool m_hasShare = false;
    int m_videoDuraton = 0;
    bool m_initReported = false;
    int m_sliderLastValue = 0;
    double m_sumTime = 0;
};
