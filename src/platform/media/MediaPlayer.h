#pragma once

#include <QImage>
#include <QObject>
#include <QUrl>

#include <memory>

namespace platform {

class SoundStream;

// Plays one video or sound: a local file, a progressive HTTP(S) mp4 (read
// with Range requests) or an HLS playlist ending in ".m3u8". Reading and
// decoding run on worker threads; each picture reaches the main thread at its
// presentation time (frameChanged, painted by a VideoView). Sound goes to the
// machine's audio output when it has one; without one, or muted, playback
// keeps time silently. A new source starts paused on its first picture (the
// cover); play() starts it. Deleting the player stops its workers, also in
// the middle of a network read.
class MediaPlayer : public QObject
{
    Q_OBJECT

public:
    enum class State { Idle, Loading, Paused, Playing, Ended, Failed };
    Q_ENUM(State)

    static constexpr int kErrorUnavailable = -3501; // FFmpeg could not be loaded
    static constexpr int kErrorOpen = -3502;        // missing file, refused address, server refused
    static constexpr int kErrorFormat = -3503;      // not a playable video or sound, or damaged
    static constexpr int kErrorNetwork = -3504;     // the stream was cut or stalled too long

    explicit MediaPlayer(QObject *parent = nullptr);
    ~MediaPlayer() override;

    // Opens `url` (file, http or https) and shows its first picture; an empty
    // URL only stops the current one.
    void setSource(const QUrl &url);
    [[nodiscard]] QUrl source() const { return m_source; }

    void play();
    void pause();
    // Jumps to `ms` from the start; playing goes on from there, paused shows
    // the picture there.
    void seek(qint64 ms);
    // Playback speed (1 is normal); sound is played only at normal speed.
    void setPlaybackRate(double rate);
    void setMuted(bool muted);
    [[nodiscard]] bool isMuted() const { return m_muted; }
    // A network read waiting longer than this ends in kErrorNetwork.
    void setStallTimeout(int ms);

    [[nodiscard]] State state() const { return m_state; }
    [[nodiscard]] qint64 position() const { return m_position; }
    [[nodiscard]] qint64 duration() const { return m_duration; }
    [[nodiscard]] bool isBuffering() const { return m_buffering; }
    [[nodiscard]] bool hasVideo() const { return m_hasVideo; }
    // The picture shown now, and the first picture of the source.
    [[nodiscard]] QImage currentFrame() const { return m_frame; }
    [[nodiscard]] QImage cover() const { return m_cover; }
    [[nodiscard]] int errorCode() const { return m_errorCode; }
    [[nodiscard]] QString errorText() const { return m_errorText; }

signals:
    void stateChanged(platform::MediaPlayer::State state);
    void durationChanged(qint64 ms);
    void positionChanged(qint64 ms);
    void bufferingChanged(bool buffering);
    void frameChanged(const QImage &frame);
    void coverChanged(const QImage &cover);
    void finished(); // played to the end
    void errorOccurred(int code, const QString &text);

private:
    class Worker;
    friend class Worker;

    void setState(State state);
    void opened(qint64 duration, bool hasVideo, int sampleRate, int channels);
    void showFrame(const QImage &frame, qint64 position, bool first);
    void advance(qint64 position);
    void playSound(const QByteArray &samples);
    void setBuffering(bool buffering);
    void reachEnd();
    void fail(int code, const QString &text);
    void stopWorker();

    std::unique_ptr<Worker> m_worker;
    QUrl m_source;
    State m_state = State::Idle;
    qint64 m_position = 0;
    qint64 m_duration = 0;
    bool m_buffering = false;
    bool m_hasVideo = false;
    bool m_muted = false;
    bool m_playRequested = false;
    double m_rate = 1.0;
    int m_stallTimeout = 15000;
    QImage m_frame;
    QImage m_cover;
    int m_errorCode = 0;
    QString m_errorText;
    std::unique_ptr<SoundStream> m_audio;
};

} // namespace platform
