/*
 * Drives playback from the owner's side: a worker does the reading and decoding, while this object
 * holds the state, position, sound output and current picture, and emits the signals. setSource()
 * clears everything and starts a new worker; play, pause and seek are passed on to it, and
 * opened(), showFrame(), playSound(), reachEnd() and fail() take in the results. Each source and
 * each seek gets a new generation number, by which pictures from before are told apart. State
 * leaves Loading with the first current picture, or on opening when there is only sound.
 */
#include "platform/media/MediaPlayer.h"

#include "platform/media/FFmpeg.h"
#include "platform/media/MediaPlayerWorker.h"
#include "platform/media/Multimedia.h"

#include <QCoreApplication>
#include <QIODevice>
#include <QThreadPool>

namespace platform {


MediaPlayer::MediaPlayer(QObject *parent)
    : QObject(parent)
{
}

MediaPlayer::~MediaPlayer()
{
    // Ending the worker waits for the picture it is decoding; list rows
    // delete their players as they scroll away, so that wait is not the main
    // thread's.
    if (m_worker) {
        // Must come before the worker is handed over, as it may then outlive this player.
        m_worker->detach();
        auto *worker = m_worker.release();
        // A player outliving the application (a static one, at exit) has no
        // pool left to hand the wait to.
        QThreadPool *pool = QCoreApplication::instance() ? QThreadPool::globalInstance() : nullptr;
        if (pool)
            pool->start([worker] { delete worker; });
        else
            delete worker;
    }
    // The worker was released above, so this only drops the sound output.
    stopWorker();
    if (m_toImage)
        loadFFmpeg()->sws_freeContext(m_toImage);
}

// Unlike the destructor, this destroys the worker on the calling thread.
void MediaPlayer::stopWorker()
{
    m_worker.reset();
    m_audio.reset();
}

void MediaPlayer::stop()
{
    // Everything is reset before the state changes, so a slot on stateChanged already sees the
    // cleared values.
    clear(QUrl());
    setState(State::Idle);
}

void MediaPlayer::clear(const QUrl &url)
{
    stopWorker();
    m_source = url;
    // Remembers the number the source began with. If it is 5 and a seek makes the current one 6,
    // the first picture, numbered 5, is still accepted as the cover though no longer shown.
    m_sourceGeneration = ++m_generation;
    m_playRequested = false;
    m_position = 0;
    m_duration = 0;
    m_loaded = 0;
    m_hasVideo = false;
    m_frame = QImage();
    m_cover = PlanarPicture();
    m_errorCode = 0;
    m_errorText.clear();
    if (m_buffering)
        setBuffering(false);
}

void MediaPlayer::setSource(const QUrl &url)
{
    clear(url);
    const QString scheme = url.scheme().toLower();
    if (url.isEmpty() || (!url.isLocalFile() && scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        setState(State::Loading);
        const QString text = url.isEmpty() ? QStringLiteral("The video has no address")
                                           : QStringLiteral("Unsupported address: %1").arg(url.toString());
        // Told after the caller has connected, as a real open would be.
        const QUrl source = url;
        QMetaObject::invokeMethod(
            this,
            [this, text, source] {
                // Another setSource() or a stop() may have come in between; this failure then no
                // longer applies.
                if (!m_worker && m_source == source && m_state == State::Loading)
                    fail(kErrorOpen, text);
            },
            Qt::QueuedConnection);
        return;
    }
    setState(State::Loading);
    auto *devices = multimedia();
    const bool soundOutput = devices && devices->hasSoundOutput();
    // The timeouts are handed over only here, so changing them affects the next source; rate and
    // muting also reach a running worker.
    m_worker = std::make_unique<Worker>(this, url, soundOutput, m_rate, m_muted, m_stallTimeout, m_retryInterval,
                                        m_generation);
}

void MediaPlayer::play()
{
    if (!m_worker || m_state == State::Failed)
        return;
    m_worker->setPlaying(true);
    // While still loading, only this wish is kept; opened() or showFrame() turns it into Playing
    // or Paused.
    m_playRequested = true;
    if (m_state == State::Paused || m_state == State::Ended)
        setState(State::Playing);
}

void MediaPlayer::pause()
{
    if (!m_worker || m_state == State::Failed)
        return;
    m_worker->setPlaying(false);
    m_playRequested = false;
    if (m_state == State::Playing)
        setState(State::Paused);
}

void MediaPlayer::seek(qint64 ms)
{
    if (!m_worker || m_state == State::Failed)
        return;
    // An unknown duration is 0 and must not pull the target back to the start.
    if (m_duration > 0)
        ms = std::min(ms, m_duration);
    // The new generation makes pictures decoded before the seek stale, so showFrame() does not
    // jump back to them. positionChanged follows with the first picture from the new place.
    m_worker->seek(ms, ++m_generation);
    m_position = std::max<qint64>(0, ms);
    // A network source is read again from there.
    if (!m_source.isLocalFile() && m_loaded != m_position) {
        // Assigned directly because a seek backwards lowers the value, which setLoaded() refuses
        // to do.
        m_loaded = m_position;
        emit loadedChanged(m_loaded);
    }
    if (m_state == State::Ended)
        setState(State::Paused);
}

void MediaPlayer::setPlaybackRate(double rate)
{
    if (rate <= 0)
        return;
    m_rate = rate;
    if (m_worker)
        m_worker->setRate(rate);
}

void MediaPlayer::setMuted(bool muted)
{
    m_muted = muted;
    if (m_worker)
        m_worker->setMuted(muted);
}

void MediaPlayer::setVolume(double volume)
{
    // Kept even without a sound output; opened() applies it once there is one.
    m_volume = std::clamp(volume, 0.0, 1.0);
    if (m_audio)
        m_audio->setVolume(m_volume);
}

void MediaPlayer::setStallTimeout(int ms)
{
    m_stallTimeout = std::max(500, ms);
}

void MediaPlayer::setRetryInterval(int ms)
{
    m_retryInterval = std::max(100, ms);
}

void MediaPlayer::setState(State state)
{
    if (m_state == state)
        return;
    // Stored before the signal, so a slot that asks for the state gets the new one.
    m_state = state;
    emit stateChanged(state);
}

void MediaPlayer::opened(qint64 duration, bool hasVideo, int sampleRate, int channels)
{
    m_hasVideo = hasVideo;
    if (sampleRate > 0 && channels > 0) {
        // Two bytes a sample: 44100 Hz stereo gives 176400 bytes.
        if (auto *devices = multimedia())
            m_audio = devices->openSoundOutput(sampleRate, channels, sampleRate * channels * 2); // one second
        if (m_audio)
            m_audio->setVolume(m_volume);
    }
    // The duration has to be set before setLoaded() below, which limits its value to it.
    if (duration != m_duration) {
        m_duration = duration;
        emit durationChanged(duration);
    }
    // A file is there whole.
    if (m_source.isLocalFile() && duration > 0)
        setLoaded(duration);
    // A video is ready with its first picture.
    if (!hasVideo && m_state == State::Loading)
        setState(m_playRequested ? State::Playing : State::Paused);
}

QImage MediaPlayer::cover() const
{
    return m_cover.toImage(loadFFmpeg(), m_toImage);
}

void MediaPlayer::showFrame(const PictureMailbox::Picture &picture)
{
    // A picture is shown only if no seek or new source came since; the source's first picture may
    // still serve as cover after a seek, but not after a new source.
    const bool current = picture.generation == m_generation;
    const bool cover = picture.first && picture.generation >= m_sourceGeneration;
    if (!current && !cover)
        return;
    // Some pictures arrive as a finished image, others as planes to convert; m_toImage is kept
    // between conversions.
    const QImage frame = picture.image.isNull() ? picture.planar.toImage(loadFFmpeg(), m_toImage) : picture.image;
    if (frame.isNull())
        return;
    if (current) {
        m_frame = frame;
        emit frameChanged(frame);
    }
    if (cover) {
        // The planes are kept rather than the image, and cover() converts them anew when asked.
        m_cover = picture.planar;
        emit coverChanged(frame);
    }
    if (!current)
        return;
    advance(picture.ms);
    if (m_state == State::Loading)
        setState(m_playRequested ? State::Playing : State::Paused);
}

void MediaPlayer::setLoaded(qint64 ms)
{
    // With a duration of 10000 ms, 10400 becomes 10000; with none known the value stands. Reports
    // that do not go further are ignored, so the loaded mark only grows here.
    ms = m_duration > 0 ? std::min(ms, m_duration) : ms;
    if (ms <= m_loaded)
        return;
    m_loaded = ms;
    emit loadedChanged(ms);
}

void MediaPlayer::advance(qint64 position)
{
    m_position = position;
    emit positionChanged(position);
    // What is shown has been read, also between two reports of the reading
    // (a quarter second of media apart).
    if (position > m_loaded)
        setLoaded(position);
}

void MediaPlayer::playSound(const QByteArray &samples)
{
    // Samples that come while muted are dropped, not kept for later.
    if (m_audio && !m_muted)
        m_audio->device()->write(samples);
}

void MediaPlayer::setBuffering(bool buffering)
{
    if (m_buffering == buffering)
        return;
    m_buffering = buffering;
    emit bufferingChanged(buffering);
}

void MediaPlayer::reachEnd()
{
    // The last picture starts before the end: shown at 9960 of 10000 ms, it would leave the
    // position short, so it is moved to the full duration.
    if (m_duration > 0 && m_position < m_duration)
        m_position = m_duration;
    m_playRequested = false;
    setState(State::Ended);
    emit finished();
}

void MediaPlayer::fail(int code, const QString &text)
{
    // The first failure stands until clear() resets it; later ones change neither code nor text.
    if (m_state == State::Failed)
        return;
    // Code and text are set before any signal, so slots on stateChanged can already read them.
    m_errorCode = code;
    m_errorText = text;
    if (m_buffering)
        setBuffering(false);
    setState(State::Failed);
    emit errorOccurred(code, text);
}

} // namespace platform
