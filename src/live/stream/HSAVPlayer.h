#pragma once

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
namespace platform {
class ActivityIndicatorView;
class MediaPlayer;
class VideoView;
} // namespace platform

// What the stream view reports; every operation is optional.
class HSAVPlayerDelegate
{
public:
    virtual ~HSAVPlayerDelegate() = default;
    virtual void playerReaderToPlayWithItem(const QUrl &item) {}
    virtual void playerPlayFaildWithItem(const QUrl &item, int errorCode) {}
    virtual void playerItemRateChange(const QUrl &item, double rate) {}
};

// Plays one network stream by URL on the app's media engine, with a small
// white activity indicator while the stream waits for data and a one-line
// hint; a stream that has waited for data longer than maxPlayTimeout seconds
// is reloaded. Only http and https streams are opened.
class HSAVPlayer final : public QWidget
{
    Q_OBJECT

public:
    explicit HSAVPlayer(const QRect &frame, QWidget *parent = nullptr);
    ~HSAVPlayer() override;

    [[nodiscard]] QString urlString() const { return m_urlString; }
    void setUrlString(const QString &url);
    [[nodiscard]] double maxPlayTimeout() const { return m_maxPlayTimeout; }
    void setMaxPlayTimeout(double seconds) { m_maxPlayTimeout = seconds; }
    [[nodiscard]] QString hintText() const { return m_hintText; }
    void setHintText(const QString &text);
    void setDelegate(HSAVPlayerDelegate *delegate) { m_delegate = delegate; }

    void reset();
    void play();
    void destory();
    void startLoadingAnimation();
    void stopLoadingAnimation();

    [[nodiscard]] platform::MediaPlayer *avPlayer() const { return m_avPlayer; }
    [[nodiscard]] QUrl currentPlayerItem() const { return m_currentItem; }
    [[nodiscard]] QLabel *hintLabel() const { return m_hintLabel; }
    [[nodiscard]] platform::ActivityIndicatorView *indicatorView() const { return m_indicatorView; }
    [[nodiscard]] bool isTimerRunning() const { return m_timer.isActive(); }
    [[nodiscard]] std::optional<QDateTime> lastEmptyTime() const { return m_lastEmptyTime; }

    // What the player reports, by key path ("status" 1 ready / 2 failed,
    // "playbackBufferEmpty", "playbackLikelyToKeepUp", "rate").
    void observeValueForKeyPath(const QString &keyPath, double value);
    // The watchdog's tick, every second.
    void onTimer();
    void appDidEnterBackground();
    void appDidEnterPlayGround();
    // Tests: the clock the watchdog reads.
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    [[nodiscard]] QDateTime now() const { return m_now ? m_now() : QDateTime::currentDateTime(); }

    QString m_urlString;
    double m_maxPlayTimeout = 15.0;
    QString m_hintText;
    HSAVPlayerDelegate *m_delegate = nullptr;
    platform::MediaPlayer *const m_avPlayer;
    platform::VideoView *const m_playerLayer;
    QLabel *const m_hintLabel;
    platform::ActivityIndicatorView *const m_indicatorView;
    QUrl m_currentItem;
    QTimer m_timer;
    std::optional<QDateTime> m_lastEmptyTime;
    bool m_isActive = true;
    double m_rate = 0;
    std::function<QDateTime()> m_now;
};
