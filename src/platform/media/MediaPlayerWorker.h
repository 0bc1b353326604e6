#pragma once

// The worker behind MediaPlayer: private to the media engine.
#include "platform/media/FFmpeg.h"
#include "platform/media/MediaPlayer.h"
#include "platform/media/PictureMailbox.h"

#include <QImage>
#include <QHash>
#include <QSet>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace platform {

// The reading and decoding of one source, on its own thread (the video decoder
// adds threads of its own). Commands from the main thread go through the
// mutex; results go back as queued calls on the player, which Qt drops once
// the player is gone.
class MediaPlayer::Worker final : public HttpRequestWatcher
{
public:
    using Clock = std::chrono::steady_clock;

    // A network read that waits longer than this shows as buffering.
    static constexpr auto kBufferingAfter = std::chrono::milliseconds(400);
    // Sound is handed to the output this far ahead of its time, so the
    // output's buffer never runs dry between two pieces.
    static constexpr qint64 kSoundLeadMs = 300;
    // A network source is read ahead of the picture into a queue this long
    // in media time or this large, whichever comes first, also while paused.
    static constexpr qint64 kReadAheadMs = 30000;
    static constexpr qint64 kReadAheadBytes = 32 * 1024 * 1024;
    // Pictures larger than a phone can show are refused rather than
    // allocated (an 8K clip takes 700 MB).
    static constexpr int kMaxSide = 4096;
    // Pictures up to this many pixels are decoded on one thread.
    static constexpr qint64 kOneThreadArea = 640 * 480;
    // So many reads or packets in a row that fail, with no picture or sound
    // between them, make the source unreadable.
    static constexpr int kMaxBadPackets = 64;
    // A source that has never opened fails after so many tries, or once it
    // went this long without progress. A wait, opening or reading, counts
    // from the last time this many more bytes came in: a long lesson's index
    // on a slow link takes its time, a trickle of a byte a second is no
    // progress.
    static constexpr int kMaxOpenTries = 5;
    static constexpr auto kOpenGiveUp = std::chrono::seconds(20);
    static constexpr int64_t kProgressBytes = 8192;
    // FFmpeg's HTTP reader follows so many redirects, then gives up.
    static constexpr int kMaxRedirects = 8;
    // A seek the source refuses this near its end ends the clip, as one past
    // the end does: an HLS reader refuses its last moments.
    static constexpr qint64 kEndStretchMs = 1000;
    // A source that keeps ending short at the same place after so many
    // reopenings is truncated, not cut off.
    static constexpr int kMaxShortEnds = 5;
    // A segment the server refuses (a 404, say) is asked for so many times,
    // a little apart, then skipped as players do; so many skipped in a row
    // and the video fails with the server's answer.
    static constexpr int kSegmentTries = 3;
    static constexpr int kMaxSkippedSegments = 3;
    static constexpr int kSegmentRetryMs = 250;
    // A picture that waited out an outage or a seek plays on once this much
    // is read ahead (or the reading ended), one stopped by a link slower than
    // the video once twice this is: one longer wait on a tight link instead
    // of one at every larger packet.
    static constexpr qint64 kRebufferMs = 500;
    // A picture that stops again on a slow link within this of going on
    // waits for twice as much as before, up to the most.
    static constexpr auto kSteadyAfter = std::chrono::seconds(30);
    static constexpr qint64 kMaxRebufferMs = 4000;
    // A playlist's timestamps that go back, or jump ahead by more than
    // this, start a new stretch of the recording (a discontinuity, as where
    // two recordings were joined): it plays on right after the stretch
    // before, in order. A missing segment or two skipped leave a smaller gap.
    static constexpr qint64 kJumpBackMs = 500;
    static constexpr qint64 kJumpAheadMs = 10000;
    // Opening a playlist reads no more playlists than this.
    static constexpr int kMaxPlaylists = 16;
    // A playlist longer than this is refused.
    static constexpr qsizetype kMaxPlaylistBytes = 4 * 1024 * 1024;
    // The first reopening after an outage comes this soon; each next one
    // waits twice as long, up to the retry interval.
    static constexpr int kFirstRetryMs = 125;
    // The reader, riding out an outage while the picture plays on, tries
    // at least this often: the network's return is seen within it.
    static constexpr int kReconnectEveryMs = 500;

    Worker(MediaPlayer *owner, QUrl url, bool soundOutput, double rate, bool muted, int stallTimeout,
           int retryInterval, quint64 generation)
        : m_owner(owner)
        , m_url(std::move(url))
        , m_local(m_url.isLocalFile())
        , m_soundOutput(soundOutput)
        , m_rate(rate)
        , m_muted(muted)
        , m_normalSpeed(rate == 1.0)
        , m_stallTimeout(stallTimeout)
        , m_retryInterval(retryInterval)
        , m_seekGeneration(generation)
        , m_generation(generation)
    {
        m_thread = std::thread([this] { run(); });
    }

    ~Worker()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_stopFlag = true; // ends a network read at its next poll
        m_wake.notify_all();
        m_readerWake.notify_all();
        m_thread.join();
        if (m_reader.joinable())
            m_reader.join();
        dropQueue();
        release();
    }

    void setPlaying(bool playing)
    {
        {
            std::lock_guard lock(m_mutex);
            m_playing = playing;
            m_anchored = false;
        }
        m_wake.notify_all();
    }
    // `generation`: the player's count of seeks, which the pictures made
    // from there on carry.
    void seek(qint64 ms, quint64 generation)
    {
        {
            std::lock_guard lock(m_mutex);
            m_seekTo = std::max<qint64>(0, ms);
            m_seekGeneration = generation;
            m_badReadMs = -1; // a failure elsewhere is a new one
        }
        m_wake.notify_all();
    }
    void setRate(double rate)
    {
        {
            std::lock_guard lock(m_mutex);
            m_rate = rate;
            m_anchored = false;
        }
        m_normalSpeed = rate == 1.0;
        m_wake.notify_all();
    }
    void setMuted(bool muted) { m_muted = muted; }

    // The player is going away and ends this worker elsewhere: nothing more
    // is sent to it.
    void detach()
    {
        std::lock_guard lock(m_postMutex);
        m_detached = true;
    }

private:
    template <class F>
    void post(F &&call)
    {
        std::lock_guard lock(m_postMutex);
        if (!m_detached)
            QMetaObject::invokeMethod(m_owner, std::forward<F>(call), Qt::QueuedConnection);
    }
    void fail(int code, const QString &text)
    {
        MediaPlayer *owner = m_owner;
        post([owner, code, text] { owner->fail(code, text); });
    }
    QString describe(int error) const
    {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        return QString::fromUtf8(m_av->describe(error, text, sizeof text));
    }

    [[nodiscard]] bool playlist() const
    {
        return !m_local && m_url.path().endsWith(QLatin1String(".m3u8"), Qt::CaseInsensitive);
    }
    static int interrupted(void *opaque);
    // Every HTTP request the source's reader sends, also on a kept-alive
    // connection that passes no hook: a playlist asked for a second time or
    // past the limit while the source opens is stopped before it goes.
    void requesting(const char *head) override;
    // An answer to a request for a byte range is that range of the same
    // file (its length and validator as first answered), or the source
    // cannot go on where it stopped: it fails for good with words of its own.
    void answering(const char *line) override;
    void judgeAnswer();
    [[nodiscard]] bool cannotResume() const { return m_resumeRefused || m_sourceChanged; }
    void failChanged();
    // The bytes the source's connections received so far.
    [[nodiscard]] int64_t bytesReceived() const;
    // Every address a playlist opens passes here: a playlist opened twice
    // while the source opens (one naming itself or a parent) is refused, and
    // a segment that could not be opened or read whole is noted, since the
    // playlist reader would skip it.
    static int openAddress(AVFormatContext *format, AVIOContext **io, const char *url, int flags,
                           AVDictionary **options);
    static int closeAddress(AVFormatContext *format, AVIOContext *io);
    // The playlist a source opens with is read whole here and handed to the
    // playlist reader from memory: one that joins stretches at
    // discontinuities and ends is kept, to open it again from any of its
    // segments.
    int openPlaylist(AVFormatContext *format, AVIOContext **io, const char *url, int flags, AVDictionary **options);
    void planStretches(const QByteArray &text);
    // The kept playlist's segment playing at `ms` of the lesson.
    [[nodiscard]] size_t segmentAt(qint64 ms) const;
    // Opens the kept playlist again from `segment`: the playlist reader
    // seeks by the raw timestamps of a stretch that started over, so it is
    // never asked to; FFmpeg's result.
    int openAt(size_t segment);
    [[nodiscard]] bool sameStreams() const;
    int checkInterrupt();
    void beginRead();
    // A failed read keeps the buffering shown: a retry or an error follows.
    void endRead(int result);
    void showBuffering();

    bool open();
    // Opens the source into m_format; FFmpeg's result.
    int openFormat();
    void failOpen(int result);
    // Whether a failed open or read of a network source is worth another
    // try: the server stopped answering, the connection was cut or the
    // network is away. Refused, missing and unreadable sources are final; a
    // refused connection only counts as an outage once the source has played.
    [[nodiscard]] bool retryable(int result, bool stalled) const;
    // Opens the source, and again every retry interval while it does not
    // answer; false on a final error (reported) or a stop.
    bool openRetrying(bool waitFirst);
    // A segment that could not be opened: tried again here while the server
    // refuses it, up to kSegmentTries; FFmpeg's result.
    int openSegment(AVFormatContext *format, AVIOContext **io, const char *url, int flags, AVDictionary **options);
    // A file's reading after an outage: what its reader parsed is kept and
    // the next read asks the server from the byte it needs.
    void resumeFile();
    // A playlist's reading after an outage: the segment holding the next
    // packet is asked for from that packet's byte, not from its start.
    void planSegmentResume();
    void forgetSegmentsRead();
    // A segment asked for on a kept-alive connection passes no hook: each
    // segment connection's address is looked at after every read, and a new
    // one starts the next segment's count of bytes.
    void followSegments();
    // The address a segment connection asks for now, as the segments' keys.
    [[nodiscard]] QByteArray segmentAddress(const AVIOContext *io) const;
    // A segment connection whose reading failed: the playlist reader would
    // go on to the next segment on it, leaving the rest of this one out.
    [[nodiscard]] bool segmentCut() const;
    // Opens the source again, backing off to every retry interval, until it
    // answers (true, with a seek to where it stopped), a final error or a
    // stop (false).
    bool recover();
    bool recoverForSeek(qint64 seekTo);
    // Where a reopened source is read again: from the key picture before the
    // first picture not yet shown, showing none twice.
    void resumeAfterOutage();
    bool openDecoder(int index, AVCodecContext *&context);

    // One packet read, with what the reading saw.
    struct Read
    {
        AVPacket *packet = nullptr;
        int result = 0;
        bool stalled = false;
        bool segmentFailed = false;
        bool answered = false; // the server answered during the read
        int ioError = 0;
        bool failed = false; // the source failed for good (reported): nothing more comes
    };
    // The reader thread of a network source: reads ahead into the queue.
    void readAhead();
    // Whether a read the reader made failed for an outage, which it rides
    // out itself while what it read ahead still plays.
    [[nodiscard]] bool outage(const Read &read) const;
    // Whether the reader failed for good at the read it just made: the
    // server ends every answer at the same byte, or refuses segment after
    // segment (reported).
    bool failedForGood(const Read &read);
    [[nodiscard]] QString missingSegments() const;
    // After an outage: waits its turn (backing off), then sets the source to
    // go on right after the last packet read ahead; a playlist stays open
    // and jumps to the segment holding it, a file is opened again. False
    // when held, stopped or failed for good (reported; `failed` set).
    bool reconnect(bool &failed);
    // A playlist's packet on the timeline of what was read before it: its
    // stretch's timestamps moved to follow the last packet of its stream,
    // and after a seek, the stretch the seek landed in moved to start where
    // it asked for.
    void followDiscontinuities(AVPacket *packet);
    // A packet read again after a reconnection that the queue already had.
    [[nodiscard]] bool readBefore(const AVPacket *packet) const;
    // The next packet into `packet` (from the queue, or read here for a
    // file); false when a seek or a stop came first.
    bool nextPacket(AVPacket *packet, Read &read);
    // The reader stops, its queue emptied, while this thread seeks or opens
    // the source again; release() lets it go on.
    void holdReader();
    void releaseReader();
    void dropQueue();
    void run();
    // Reads and decodes until the end, an error, a seek or a stop; false on
    // an error or stop.
    bool decode(AVPacket *packet);
    bool handleFrame(AVCodecContext *context, AVFrame *frame);
    bool receive(AVCodecContext *context, AVFrame *frame);
    void reportLoaded(const AVPacket *packet);
    // Waits for the clock to reach `ms` of the media; false when a seek or a
    // stop came first.
    bool waitFor(qint64 ms);
    void deliverPicture(AVFrame *frame, qint64 ms);
    void deliverSound(AVFrame *frame);
    qint64 millis(int64_t pts, AVRational base) const
    {
        return m_av->av_rescale_q(pts, base, AVRational{1, 1000}) - m_startMs;
    }
    void release()
    {
        if (!m_av)
            return;
        m_av->avcodec_free_context(&m_video);
        m_av->avcodec_free_context(&m_audio);
        m_av->avformat_close_input(&m_format);
        m_av->sws_freeContext(m_scaler);
        m_av->sws_freeContext(m_toImage);
        m_av->swr_free(&m_resampler);
        m_scaler = nullptr;
        m_toImage = nullptr;
    }

    std::thread m_reader;
    std::condition_variable m_readerWake; // with m_mutex
    std::deque<Read> m_queue;             // with m_mutex
    qint64 m_queuedBytes = 0;
    qint64 m_readMs = -1; // end of the last packet read ahead
    // The picture's own: how much it last waited for on a slow link, and
    // when it last went on after a wait.
    qint64 m_starvedMs = kRebufferMs;
    Clock::time_point m_wentOnAt{};
    bool m_readerOutage = false; // with m_mutex: the reader rides out an outage, nothing read since
    // The reader's own: the last read ahead of each stream (its decode
    // time), and the wait before its next reconnection.
    int64_t m_lastVideoDts = AV_NOPTS_VALUE;
    int64_t m_lastAudioDts = AV_NOPTS_VALUE;
    int m_reconnectDelay = 0;
    // The reader's own: each stream's move of its timestamps (in its time
    // base), and where its next packet is due (none: the reading moved).
    struct Shift
    {
        int64_t by = 0;
        int64_t next = AV_NOPTS_VALUE;
        bool placed = false; // a packet of it was read since the reading moved
    };
    std::vector<Shift> m_shifts; // by stream, also the ones not decoded
    qint64 m_alignMs = -1; // after a seek: where it asked to go on
    qint64 m_seekAskedMs = -1; // with m_mutex: the seek the reading moved for
    // A kept playlist opened again at a segment of a later stretch: where
    // that segment starts in the lesson (none: the first stretch, whose
    // timestamps are the lesson's). With m_mutex as asked, the reader's own
    // as taken, with the move of the first packet read there.
    qint64 m_stretchAskedMs = -1;
    qint64 m_stretchAtMs = -1;
    int64_t m_placedUs = AV_NOPTS_VALUE;
    bool m_readAgain = false; // with m_mutex: a seek moved the reading, forget the above
    bool m_readerHeld = false;
    bool m_readerBusy = false;
    bool m_readerDone = false; // the source ended or failed: nothing more to read
    std::atomic<bool> m_holdFlag{false};
    std::atomic<qint64> m_shownMs{0};

    MediaPlayer *const m_owner;
    const QUrl m_url;
    const bool m_local;
    std::mutex m_postMutex;
    bool m_detached = false;
    const bool m_soundOutput;
    std::thread m_thread;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    bool m_playing = false;
    std::optional<qint64> m_seekTo;
    double m_rate;
    bool m_anchored = false;
    Clock::time_point m_anchorTime;
    qint64 m_anchorMs = 0;

    std::atomic<bool> m_stopFlag{false};
    std::atomic<bool> m_muted;
    std::atomic<bool> m_normalSpeed; // m_rate == 1, read for each packet without the lock
    std::atomic<Clock::time_point::rep> m_readStarted{};
    std::atomic<bool> m_bufferingShown{false};
    std::atomic<bool> m_stalled{false};
    // The reading thread's own: when the bytes received last grew by
    // kProgressBytes, and how many there were then (-1: not looked at yet).
    Clock::time_point m_progressAt{};
    int64_t m_progressMark = -1;
    int64_t m_closedBytes = 0; // received on the connections closed since the source opened
    QSet<const AVIOContext *> m_connections; // every one a playlist's reader opened
    // The reading thread's own: the answer whose head is being read, and
    // what the first answer for each address said of its file.
    struct Answer
    {
        QByteArray key;
        int64_t askedFrom = 0;
        int status = 0;
        int64_t rangeFrom = -1;
        int64_t total = -1;
        QByteArray validator;
    };
    Answer m_answer;
    struct Known
    {
        int64_t total = -1;
        QByteArray validator;
    };
    QHash<QByteArray, Known> m_known;
    std::atomic<bool> m_resumeRefused{false}; // a byte range answered with other bytes
    std::atomic<bool> m_sourceChanged{false}; // another length or validator than before
    const int m_stallTimeout;
    const int m_retryInterval;
    quint64 m_seekGeneration; // with m_mutex: the one m_seekTo goes with
    quint64 m_generation;     // of the last seek taken, for the pictures from there on
    bool m_opened = false;
    int m_openTries = 0;
    bool m_openingHeader = false;
    QSet<QByteArray> m_playlists;   // read while the source opened
    bool m_playlistLoop = false;
    bool m_tooManyPlaylists = false; // the loop above is a chain too long
    bool m_redirectLoop = false;
    Clock::time_point m_giveUpOpening{};
    QSet<const AVIOContext *> m_segments;
    // The kept playlist: its lines before the first segment, and each
    // segment's lines with where it starts in the lesson and its stretch.
    struct PlannedSegment
    {
        QByteArray lines;
        qint64 startMs = 0;
        int stretch = 0;
    };
    QByteArray m_planHead;
    std::vector<PlannedSegment> m_plan; // empty: none kept
    size_t m_openFrom = 0;     // the segment the next opening starts from
    bool m_topPending = false; // the opening's own playlist is not open yet
    // The segments read since the reading last moved, each with where its
    // first byte falls among the bytes the playlist reader took (the
    // packets' positions count the same bytes): after an outage the segment
    // holding the next packet is asked for from there, by byte range.
    struct SegmentRead
    {
        QByteArray key;
        QByteArray asked; // the connection's own address for it, after any redirection
        const AVIOContext *io = nullptr;
        int64_t start = 0;    // among the bytes taken
        int64_t openedAt = 0; // the connection's position as it opened
    };
    std::vector<SegmentRead> m_segmentsRead;
    int64_t m_segmentBytes = 0; // taken from the segments closed since
    int64_t m_lastVideoPos = -1; // the reader's own: where the last packet read ahead starts
    int64_t m_lastAudioPos = -1;
    QByteArray m_resumeSegment; // asked for from m_resumeByte when it opens next
    int64_t m_resumeByte = 0;
    bool m_segmentFailed = false;
    // A segment asked for on a kept-alive connection that closed before its
    // answer was read: that was one of its tries.
    QByteArray m_keptAliveTried;
    QHash<QByteArray, int> m_segmentTries; // refused segments: the server's answer
    int m_skippedInRow = 0;
    int m_segmentError = 0; // the last refusal of a segment
    std::atomic<bool> m_segmentsMissing{false};
    // The reader's own: the byte where answers last ended short, and how
    // many times in a row.
    int64_t m_shortEndByte = -1;
    int m_shortEndsAtByte = 0;
    decltype(AVFormatContext::io_open) m_defaultOpen = nullptr;
    decltype(AVFormatContext::io_close2) m_defaultClose = nullptr;

    const FFmpeg *m_av = nullptr;
    AVFormatContext *m_format = nullptr;
    AVCodecContext *m_video = nullptr;
    AVCodecContext *m_audio = nullptr;
    int m_videoIndex = -1;
    int m_audioIndex = -1;
    // Kept apart from the streams, which the reader thread's demuxer may add to.
    AVRational m_videoBase{1, 1000};
    AVRational m_audioBase{1, 1000};
    SwsContext *m_scaler = nullptr;  // to 4:2:0 planes
    SwsContext *m_toImage = nullptr; // to RGB32
    SwrContext *m_resampler = nullptr;
    int m_outRate = 0;
    int m_outChannels = 0;
    qint64 m_startMs = 0;
    int64_t m_firstPacketUs = 0; // where the last stream to start starts, in FFmpeg's time
    qint64 m_durationMs = 0;
    qint64 m_skipUntil = -1; // frames before this media time are decoded, not shown
    qint64 m_lastMs = 0;     // end of the last frame handed out
    qint64 m_shownEndMs = -1; // end of the last picture shown
    bool m_damagedPicture = false; // the pictures are made over damage until the next whole key picture
    qint64 m_keyMs = -1;      // the last key picture read, and the one before
    qint64 m_previousKeyMs = -1;
    qint64 m_shortEndMs = -1; // where the source last ended short
    qint64 m_badReadMs = -1;  // with m_mutex: where a network read last failed as damaged
    int m_shortEnds = 0;
    std::optional<qint64> m_resumeSkip; // after an outage: pictures up to here were shown
    bool m_firstPending = true;
    bool m_coverShown = false;
    // Shared with the calls posted to the player, which may run after this
    // worker is gone.
    std::shared_ptr<PictureMailbox> m_pictures = std::make_shared<PictureMailbox>();
    int m_badPackets = 0;
    int m_badReads = 0;
    bool m_anyFrame = false;
    bool m_soundSkipped = false; // unheard packets went by the sound decoder
    qint64 m_resumeMs = 0;       // where a reopened source goes on
    qint64 m_loadedMs = -1;      // the last read reported as loaded
};

} // namespace platform
