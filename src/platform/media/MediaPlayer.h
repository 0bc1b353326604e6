#pragma once

#include "platform/media/PictureMailbox.h"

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
// cover); play() starts it. A network source that stops answering or is cut
// off is reached again in the background the moment a read fails, backing
// off to every retry interval or half second, whichever is shorter, for as
// long as the player lives, while what
// was read ahead plays on; it then goes on right after what was read (a
// playlist from the segment holding it), no picture shown twice and none
// skipped. Only once the read-ahead has run dry does it show as buffering.
// Every wait is measured from the last bytes that came in, never from its
// start: a long index on a slow link opens however long it takes. One that
// has never opened fails after a few tries or 20 s without progress. A
// damaged packet loses its own picture only; a picture the decoder made up
// over damage, and those made from it, are not shown until the next whole
// key picture, so no earlier picture's content shows again. A playlist joined at a
// discontinuity plays on in order, its stretches one after another on the
// lesson's timeline: a seek shows the picture at that time, and a cut comes
// back in the stretch it was in. A refused, missing or unreadable source,
// a redirect loop, a playlist that lists itself or nests too deep (also
// asked for on a kept-alive connection), a byte range answered with other
// bytes or a file changed since it opened, and pictures too large for a
// phone fail for good. A seek at or past the end ends the clip. Deleting the player stops its workers, also in the
// middle of a network read.
class MediaPlayer : public QObject
{
    Q_OBJECT

public:
    enum class State { Idle, Loading, Paused, Playing, Ended, Failed };
    Q_ENUM(State)

    static constexpr int kErrorUnavailable = -3501; // FFmpeg could not be loaded
    static constexpr int kErrorOpen = -3502;        // missing file, refused address, server refused or silent
    static constexpr int kErrorFormat = -3503;      // not a playable video or sound, or damaged
    static constexpr int kErrorNetwork = -3504;     // the stream changed while it was opened again

    explicit MediaPlayer(QObject *parent = nullptr);
    ~MediaPlayer() override;

    // Opens `url` (file, http or https) and shows its first picture; an empty
    // address is an error (kErrorOpen).
    void setSource(const QUrl &url);
    [[nodiscard]] QUrl source() const { return m_source; }
    // Stops the current source and forgets it.
    void stop();

    void play();
    void pause();
    // Jumps to `ms` from the start; playing goes on from there, paused shows
    // the picture there.
    void seek(qint64 ms);
    // Playback speed (1 is normal); sound is played, and a video's sound
    // decoded, only at normal speed.
    void setPlaybackRate(double rate);
    // A muted player does not decode its sound.
    void setMuted(bool muted);
    [[nodiscard]] bool isMuted() const { return m_muted; }
    // The sound output's volume, 0 to 1.
    void setVolume(double volume);
    [[nodiscard]] double volume() const { return m_volume; }
    // A network read waiting longer than this is given up and the source
    // opened again, backing off to every retry interval, until it answers.
    // Both apply to the next source.
    void setStallTimeout(int ms);
    void setRetryInterval(int ms);

    [[nodiscard]] State state() const { return m_state; }
    [[nodiscard]] qint64 position() const { return m_position; }
    [[nodiscard]] qint64 duration() const { return m_duration; }
    // How far the source has been read, as media time: a network source is
    // read ahead of the picture (up to 30 s or 32 MB), also while paused.
    [[nodiscard]] qint64 loadedPosition() const { return m_loaded; }
    [[nodiscard]] bool isBuffering() const { return m_buffering; }
    [[nodiscard]] bool hasVideo() const { return m_hasVideo; }
    // The picture shown now, and the first picture of the source.
    [[nodiscard]] QImage currentFrame() const { return m_frame; }
    [[nodiscard]] QImage cover() const;
    [[nodiscard]] int errorCode() const { return m_errorCode; }
    [[nodiscard]] QString errorText() const { return m_errorText; }

signals:
    void stateChanged(platform::MediaPlayer::State state);
    void durationChanged(qint64 ms);
    void positionChanged(qint64 ms);
    void loadedChanged(qint64 ms);
    void bufferingChanged(bool buffering);
    void frameChanged(const QImage &frame);
    void coverChanged(const QImage &cover);
    void finished(); // played to the end
    void errorOccurred(int code, const QString &text);

private:
    class Worker;
    friend class Worker;

    void setState(State state);
    void clear(const QUrl &url);
    void opened(qint64 duration, bool hasVideo, int sampleRate, int channels);
    void showFrame(const PictureMailbox::Picture &picture);
    void advance(qint64 position);
    void setLoaded(qint64 ms);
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
    qint64 m_loaded = 0;
    bool m_buffering = false;
    bool m_hasVideo = false;
    bool m_muted = false;
    bool m_playRequested = false;
    double m_rate = 1.0;
    double m_volume = 1.0;
    int m_stallTimeout = 15000;
    int m_retryInterval = 1000;
    QImage m_frame;
    // Kept as decoded, a third of its RGB32 picture's memory, for as long
    // as the source plays; made RGB32 when asked for.
    PlanarPicture m_cover;
    // Makes the main thread's RGB32 pictures.
    mutable SwsContext *m_toImage = nullptr;
    int m_errorCode = 0;
    QString m_errorText;
    std::unique_ptr<SoundStream> m_audio;
    // Counts the seeks and sources asked for. A picture or position the worker
    // made before the latest is on its way still and is not shown: a paused
    // seek shows the picture there alone. The first picture of the source
    // still makes its cover.
    quint64 m_generation = 0;
    quint64 m_sourceGeneration = 0;
};

} // namespace platform
