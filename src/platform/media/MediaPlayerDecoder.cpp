#include "platform/media/MediaPlayerWorker.h"


#include <QScopeGuard>

// Reading, decoding and pacing: pictures and sound handed to the player at
// their time.
namespace platform {

void MediaPlayer::Worker::run()
{
    watchHttpRequests(this);
    const auto unwatch = qScopeGuard([] { watchHttpRequests(nullptr); });
    if (!open())
        return;
    if (!m_local)
        m_reader = std::thread([this] { readAhead(); });
    AVPacket *packet = m_av->av_packet_alloc();
    if (!packet) {
        fail(kErrorOpen, QStringLiteral("Out of memory"));
        return;
    }
    for (;;) {
        if (!decode(packet)) // an error or a stop
            break;
        // Ended or sought: wait for a seek, or a play after the end (which
        // starts over).
        std::unique_lock lock(m_mutex);
        if (!m_seekTo) {
            MediaPlayer *owner = m_owner;
            m_playing = false;
            lock.unlock();
            post([owner] { owner->reachEnd(); });
            lock.lock();
            m_wake.wait(lock, [this] { return m_stop || m_seekTo || m_playing; });
            if (m_stop)
                break;
            if (!m_seekTo)
                m_seekTo = 0;
        }
    }
    m_av->av_packet_free(&packet);
    holdReader(); // a failed source is read no further
}

// A seek the reader cannot take until its reopening answers: the seek waits
// for it (unless a newer one came meanwhile) and play resumes from there.
bool MediaPlayer::Worker::recoverForSeek(qint64 seekTo)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_seekTo)
            m_seekTo = seekTo;
    }
    m_resumeMs = seekTo;
    return recover();
}

bool MediaPlayer::Worker::decode(AVPacket *packet)
{
    AVFrame *frame = m_av->av_frame_alloc();
    const auto freeFrame = qScopeGuard([&] { m_av->av_frame_free(&frame); });
    if (!frame) {
        fail(kErrorOpen, QStringLiteral("Out of memory"));
        return false;
    }
    for (;;) {
        std::optional<qint64> seekTo;
        {
            std::lock_guard lock(m_mutex);
            if (m_stop)
                return false;
            seekTo = std::exchange(m_seekTo, std::nullopt);
            if (seekTo)
                m_generation = m_seekGeneration;
        }
        if (seekTo) {
            // An HLS reader refuses a seek to before its first packet.
            const int64_t target = std::max<int64_t>((*seekTo + m_startMs) * 1000, m_firstPacketUs);
            holdReader();
            // Past the end there is nothing to read: the clip ends there.
            const bool pastEnd = m_durationMs > 0 && *seekTo >= m_durationMs;
            int result = AVERROR_EOF;
            // A kept playlist is opened again at the segment playing then,
            // read from its start and shown from the time asked.
            const bool planned = !m_plan.empty();
            size_t segment = 0;
            if (!pastEnd && planned) {
                segment = segmentAt(*seekTo);
                beginRead();
                result = openAt(segment);
                endRead(result);
                if (result < 0 && !m_stopFlag && !retryable(result, m_stalled)) {
                    failOpen(result);
                    return false;
                }
            } else if (!pastEnd && !m_format) {
                // The reader's reopening has not answered yet: this one waits for it.
                if (!recoverForSeek(*seekTo))
                    return false;
                continue;
            }
            if (!pastEnd && !planned) {
                beginRead();
                result = m_av->avformat_seek_file(m_format, -1, INT64_MIN, target, target, 0);
                endRead(result);
            }
            if (m_stopFlag)
                return false;
            // Refused at the very end, the clip ends there with nothing more shown.
            const bool ended
                = result < 0 && (pastEnd || (m_durationMs > 0 && *seekTo >= m_durationMs - kEndStretchMs));
            if (ended)
                m_resumeSkip.reset();
            if (!ended && result < 0 && retryable(result, m_stalled)) {
                if (!recoverForSeek(*seekTo))
                    return false;
                continue;
            }
            // A seek the source refuses leaves the reading where it was.
            const std::optional<qint64> resumeSkip = std::exchange(m_resumeSkip, std::nullopt);
            if (result >= 0 || ended) {
                if (m_video)
                    m_av->avcodec_flush_buffers(m_video);
                if (m_audio)
                    m_av->avcodec_flush_buffers(m_audio);
                m_skipUntil = resumeSkip ? *resumeSkip : *seekTo;
                m_firstPending = true;
                m_keyMs = m_previousKeyMs = -1;
                m_damagedPicture = false;
                if (!resumeSkip) {
                    m_resumeMs = *seekTo;
                    // Where the reading now is: the end of the file after a
                    // seek to the end is the end of the clip.
                    m_lastMs = *seekTo;
                    m_shownEndMs = -1;
                    m_shownMs = *seekTo;
                }
                m_loadedMs = -1;
            }
            if (ended)
                return true; // the reader stays held until the next seek
            {
                std::lock_guard lock(m_mutex);
                m_seekAskedMs = result >= 0 && !planned ? *seekTo : -1;
                m_stretchAskedMs = planned && m_plan[segment].stretch > 0 ? m_plan[segment].startMs : -1;
            }
            releaseReader();
        }
        Read read;
        if (!nextPacket(packet, read))
            continue; // a seek or a stop, handled above
        const int result = read.result;
        if (m_stopFlag || read.failed)
            return false;
        // A playlist goes on past a segment it could not read whole; what
        // follows is read again once the network answers.
        if (read.segmentFailed) {
            if (result >= 0)
                m_av->av_packet_unref(packet);
            if (!recover())
                return false;
            continue;
        }
        // A playlist reports a stalled segment as its end.
        if (result == AVERROR_EOF && !read.stalled && read.ioError >= 0) {
            // Drain the decoders, then let the last frame run out.
            bool interrupted = false;
            for (AVCodecContext *context : {m_video, m_audio}) {
                if (!interrupted && context && m_av->avcodec_send_packet(context, nullptr) >= 0)
                    interrupted = !receive(context, frame);
            }
            if (interrupted)
                continue; // a seek or a stop, handled above
            if (m_durationMs > 0 && m_lastMs + 1000 < m_durationMs * 9 / 10) {
                // A network source ending short of its length was cut off,
                // unless it keeps ending at the same place.
                if (m_shortEndMs != m_lastMs) {
                    m_shortEndMs = m_lastMs;
                    m_shortEnds = 0;
                }
                if (!m_local && ++m_shortEnds <= kMaxShortEnds) {
                    if (!recover())
                        return false;
                    continue;
                }
                fail(kErrorFormat, QStringLiteral("The video file is truncated"));
                return false;
            }
            if (!waitFor(m_lastMs))
                continue;
            return true;
        }
        if (result < 0) {
            const int error = read.ioError < 0 ? read.ioError : result;
            if (retryable(error, read.stalled) || retryable(result, read.stalled)) {
                if (!recover())
                    return false;
                continue;
            }
            if (!m_local) {
                // A network source also reads as damaged when the network goes
                // away under the demuxer's jump to its next packet, which
                // leaves no error on the connection: the source is opened
                // again, which waits the outage out, and is damaged only if
                // it fails again before anything past that place came out.
                bool again = false;
                {
                    std::lock_guard lock(m_mutex);
                    again = m_badReadMs >= 0 && m_lastMs <= m_badReadMs;
                    if (!again)
                        m_badReadMs = m_lastMs;
                }
                if (!again) {
                    if (!recover())
                        return false;
                    continue;
                }
            }
            // A damaged stretch: read on past it.
            if (++m_badReads > kMaxBadPackets) {
                fail(kErrorFormat, QStringLiteral("The video is damaged: %1").arg(describe(result)));
                return false;
            }
            if (m_reader.joinable()) {
                // The reader stopped at the failed read and waits for it to
                // be judged, or it would never read on.
                {
                    std::lock_guard lock(m_mutex);
                    m_readerDone = false;
                }
                m_readerWake.notify_all();
            }
            continue;
        }
        m_badReads = 0;
        AVCodecContext *context = packet->stream_index == m_videoIndex   ? m_video
                                  : packet->stream_index == m_audioIndex ? m_audio
                                                                         : nullptr;
        // A network source's reader reports what it read ahead; a file of a
        // known length is there whole from the start, and told so on opening.
        if (context && !m_reader.joinable() && m_durationMs <= 0)
            reportLoaded(packet);
        if (context == m_video && (packet->flags & AV_PKT_FLAG_KEY)) {
            const int64_t stamp = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
            if (stamp != AV_NOPTS_VALUE) {
                m_previousKeyMs = m_keyMs;
                m_keyMs = millis(stamp, m_videoBase);
            }
        }
        if (context == m_audio && m_video && (m_muted || !m_normalSpeed)) {
            // Sound nobody hears is not decoded.
            m_soundSkipped = true;
            context = nullptr;
        } else if (context == m_audio && std::exchange(m_soundSkipped, false)) {
            m_av->avcodec_flush_buffers(m_audio);
        }
        if (!context) {
            m_av->av_packet_unref(packet);
            continue;
        }
        const int sent = m_av->avcodec_send_packet(context, packet);
        m_av->av_packet_unref(packet);
        if (sent < 0 && sent != AVERROR(EAGAIN)) {
            // Damaged: that packet's picture is lost, not the pictures the
            // decoder holds, as FFmpeg's own player goes on.
            if (++m_badPackets > kMaxBadPackets && !m_anyFrame) {
                fail(kErrorFormat, QStringLiteral("The video is damaged: %1").arg(describe(sent)));
                return false;
            }
            continue;
        }
        receive(context, frame); // false: a seek or a stop, handled above
    }
}

void MediaPlayer::Worker::reportLoaded(const AVPacket *packet)
{
    const int64_t stamp = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    if (stamp == AV_NOPTS_VALUE)
        return;
    const qint64 ms = millis(stamp + std::max<int64_t>(0, packet->duration),
                             m_format->streams[packet->stream_index]->time_base);
    // Once a quarter second is plenty for a bar.
    if (ms <= m_loadedMs || (m_loadedMs >= 0 && ms < m_loadedMs + 250 && ms < m_durationMs))
        return;
    m_loadedMs = ms;
    MediaPlayer *owner = m_owner;
    post([owner, ms] { owner->setLoaded(ms); });
}

bool MediaPlayer::Worker::receive(AVCodecContext *context, AVFrame *frame)
{
    for (;;) {
        const int result = m_av->avcodec_receive_frame(context, frame);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return true;
        if (result < 0)
            return true; // one bad frame; the next key frame recovers
        const bool go = handleFrame(context, frame);
        m_av->av_frame_unref(frame);
        if (!go)
            return false;
    }
}

bool MediaPlayer::Worker::handleFrame(AVCodecContext *context, AVFrame *frame)
{
    const bool video = context == m_video;
    const AVRational base = video ? m_videoBase : m_audioBase;
    const int64_t pts = frame->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE || (frame->flags & AV_FRAME_FLAG_CORRUPT))
        return true;
    // A picture the decoder made up over damage shows what pictures before
    // it showed, and so do the ones made from it: none is shown until the
    // next key picture that came out whole.
    if (video && (frame->decode_error_flags || !frame->key_frame) && (m_damagedPicture || frame->decode_error_flags)) {
        m_damagedPicture = true;
        return true;
    }
    if (video)
        m_damagedPicture = false;
    m_anyFrame = true;
    m_badPackets = 0;
    const qint64 ms = millis(pts, base);
    qint64 length = 0;
    if (video)
        length = frame->pkt_duration > 0 ? millis(frame->pkt_duration + pts, base) - ms : 40;
    else if (frame->sample_rate > 0)
        length = qint64(frame->nb_samples) * 1000 / frame->sample_rate;
    if (ms + length <= m_skipUntil)
        return true;
    m_lastMs = std::max(m_lastMs, ms + length);
    if (video) {
        if (!waitFor(ms))
            return false;
        m_resumeMs = ms;
        m_shownMs = ms;
        m_shownEndMs = ms + length;
        deliverPicture(frame, ms);
    } else if (m_video) {
        deliverSound(frame); // the pictures around it keep the pace
    } else {
        // With no picture, the sound keeps the clock.
        if (!waitFor(std::max<qint64>(0, ms - kSoundLeadMs)))
            return false;
        m_resumeMs = ms;
        m_shownMs = ms;
        deliverSound(frame);
        MediaPlayer *owner = m_owner;
        post([owner, ms, generation = m_generation] {
            if (generation == owner->m_generation)
                owner->advance(ms);
        });
    }
    return true;
}

bool MediaPlayer::Worker::waitFor(qint64 ms)
{
    std::unique_lock lock(m_mutex);
    if (m_firstPending) {
        // The first picture after opening or a seek shows at once, playing or not.
        m_firstPending = false;
        m_skipUntil = -1;
        m_anchored = false;
        return !m_stop && !m_seekTo;
    }
    for (;;) {
        if (m_stop || m_seekTo)
            return false;
        if (!m_playing) {
            m_wake.wait(lock);
            continue;
        }
        if (!m_anchored) {
            m_anchored = true;
            m_anchorTime = Clock::now();
            m_anchorMs = ms;
        }
        const auto due = m_anchorTime
                         + std::chrono::duration_cast<Clock::duration>(
                             std::chrono::duration<double, std::milli>((ms - m_anchorMs) / m_rate));
        if (Clock::now() >= due)
            return true;
        m_wake.wait_until(lock, due);
    }
}

void MediaPlayer::Worker::deliverPicture(AVFrame *frame, qint64 ms)
{
    if (frame->width <= 0 || frame->height <= 0 || frame->width > kMaxSide || frame->height > kMaxSide
        || frame->format < 0)
        return;
    // Few pictures on their way to the main thread at a time (PictureMailbox);
    // a picture given up for a seek or a stop was not going to show.
    if (!m_pictures->waitForRoom([this] {
            std::lock_guard lock(m_mutex);
            return m_stop || m_seekTo.has_value();
        }))
        return;
    PictureMailbox::Picture picture;
    picture.ms = ms;
    picture.first = !m_coverShown;
    picture.generation = m_generation;
    if (m_pictures->empty())
        picture.image = PlanarPicture::imageFromFrame(m_av, m_toImage, frame);
    // The player keeps its first picture as decoded, for its cover.
    if (picture.image.isNull() || picture.first) {
        picture.planar = PlanarPicture::fromFrame(m_av, m_scaler, frame);
        if (picture.planar.isNull() && picture.image.isNull())
            return;
    }
    m_coverShown = true;
    m_pictures->put(std::move(picture));
    MediaPlayer *owner = m_owner;
    post([owner, pictures = m_pictures] {
        if (auto shown = pictures->take())
            owner->showFrame(*shown);
    });
}

void MediaPlayer::Worker::deliverSound(AVFrame *frame)
{
    if (!m_resampler || m_muted)
        return;
    {
        std::lock_guard lock(m_mutex);
        if (m_rate != 1.0 || !m_playing)
            return;
    }
    const int capacity = frame->nb_samples + 256;
    QByteArray samples(capacity * m_outChannels * 2, Qt::Uninitialized);
    uint8_t *out[1] = {reinterpret_cast<uint8_t *>(samples.data())};
    const int converted = m_av->swr_convert(m_resampler, out, capacity,
                                            const_cast<const uint8_t **>(frame->extended_data), frame->nb_samples);
    if (converted <= 0)
        return;
    samples.truncate(converted * m_outChannels * 2);
    MediaPlayer *owner = m_owner;
    post([owner, samples] { owner->playSound(samples); });
}

} // namespace platform
