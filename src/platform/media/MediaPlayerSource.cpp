#include "platform/media/MediaPlayerWorker.h"

#include <QFile>
#include <QScopeGuard>

#include <cmath>
#include <cstring>

// Opening a source, and opening it again after an outage.
namespace platform {

namespace {

// Only what the app's videos and voice messages use. Local files may be any
// of the containers below but never a playlist, so a file cannot make the app
// fetch addresses or read other files; network sources get only the network
// protocols, and HLS only where the address names a playlist.
constexpr const char *kFileProtocols = "file";
constexpr const char *kNetworkProtocols = "http,https,tcp,tls";
constexpr const char *kFileFormats = "mov,mp4,m4a,3gp,3g2,mj2,mpegts,wav";
constexpr const char *kProgressiveFormats = "mov,mp4,m4a,3gp,3g2,mj2";
constexpr const char *kPlaylistFormats = "hls,mpegts";
constexpr const char *kCodecs = "h264,hevc,mpeg4,aac,mp3,pcm_s16le,pcm_u8";

bool allowedCodec(AVCodecID id)
{
    switch (id) {
    case AV_CODEC_ID_H264:
    case AV_CODEC_ID_HEVC:
    case AV_CODEC_ID_MPEG4:
    case AV_CODEC_ID_AAC:
    case AV_CODEC_ID_MP3:
    case AV_CODEC_ID_PCM_S16LE:
    case AV_CODEC_ID_PCM_U8:
        return true;
    default:
        return false;
    }
}

// The bytes a reader took from a connection: those it received, less those
// still in its buffer.
int64_t taken(const AVIOContext *io)
{
    return io->pos - (io->buf_end - io->buf_ptr);
}

// Set on a network source's reader thread, whose waits are not the picture's.
thread_local bool t_readingAhead = false;

} // namespace

int MediaPlayer::Worker::interrupted(void *opaque)
{
    return static_cast<Worker *>(opaque)->checkInterrupt();
}

int MediaPlayer::Worker::openAddress(AVFormatContext *format, AVIOContext **io, const char *url, int flags,
                                     AVDictionary **options)
{
    auto *self = static_cast<Worker *>(format->opaque);
    const QUrl address(QString::fromUtf8(url));
    const bool playlist = address.path().endsWith(QLatin1String(".m3u8"), Qt::CaseInsensitive);
    // The first address an opening asks for is the source's own playlist.
    if (std::exchange(self->m_topPending, false) && playlist)
        return self->openPlaylist(format, io, url, flags, options);
    const int result = playlist ? self->m_defaultOpen(format, io, url, flags, options)
                                : self->openSegment(format, io, url, flags, options);
    if (result >= 0)
        self->m_connections.insert(*io);
    return result;
}

int MediaPlayer::Worker::openPlaylist(AVFormatContext *format, AVIOContext **io, const char *url, int flags,
                                      AVDictionary **options)
{
    QByteArray text;
    if (m_plan.empty()) {
        AVIOContext *source = nullptr;
        int result = m_defaultOpen(format, &source, url, flags, options);
        if (result < 0)
            return result;
        m_connections.insert(source);
        const QByteArray location = segmentAddress(source);
        uint8_t chunk[16384];
        for (;;) {
            const int got = m_av->avio_read(source, chunk, int(sizeof chunk));
            if (got <= 0) {
                if (got < 0 && got != AVERROR_EOF)
                    result = got;
                break;
            }
            text.append(reinterpret_cast<const char *>(chunk), got);
            // Far more than a day of two-second segments.
            if (text.size() > kMaxPlaylistBytes) {
                result = AVERROR_INVALIDDATA;
                break;
            }
        }
        closeAddress(format, source);
        if (result < 0)
            return result;
        // Read from memory, its addresses are taken as the ones it was
        // asked by: after a redirection they are made whole from where it
        // came from.
        const QUrl asked = QUrl(QString::fromUtf8(url)).adjusted(QUrl::NormalizePathSegments);
        if (!location.isEmpty() && location != asked.toEncoded()) {
            const QUrl base(QString::fromUtf8(location));
            QByteArray whole;
            for (const QByteArray &raw : text.split('\n')) {
                QByteArray line = raw.trimmed();
                if (!line.isEmpty() && !line.startsWith('#')) {
                    line = base.resolved(QUrl(QString::fromUtf8(line))).toEncoded();
                } else if (const qsizetype at = line.indexOf("URI=\""); at >= 0) {
                    const qsizetype end = line.indexOf('"', at + 5);
                    if (end > at)
                        line.replace(at + 5, end - at - 5,
                                     base.resolved(QUrl(QString::fromUtf8(line.mid(at + 5, end - at - 5)))).toEncoded());
                }
                whole += line + '\n';
            }
            text = whole;
        }
        planStretches(text);
    }
    if (!m_plan.empty()) {
        text = m_planHead;
        for (size_t i = std::min(m_openFrom, m_plan.size() - 1); i < m_plan.size(); ++i)
            text += m_plan[i].lines;
        text += "#EXT-X-ENDLIST\n";
    }
    // Its bytes as the reader's buffer, read to their end: nothing more to read.
    auto *bytes = static_cast<uint8_t *>(m_av->av_malloc(size_t(std::max<qsizetype>(1, text.size()))));
    if (!bytes)
        return AVERROR(ENOMEM);
    std::memcpy(bytes, text.constData(), size_t(text.size()));
    AVIOContext *served = m_av->avio_alloc_context(bytes, int(text.size()), 0, nullptr, nullptr, nullptr, nullptr);
    if (!served) {
        m_av->av_free(bytes);
        return AVERROR(ENOMEM);
    }
    served->buf_end = served->buffer + text.size();
    served->pos = text.size();
    *io = served;
    return 0;
}

void MediaPlayer::Worker::planStretches(const QByteArray &text)
{
    m_plan.clear();
    m_planHead.clear();
    // Only a playlist that ends, of whole segments its lines alone describe.
    if (!text.contains("#EXT-X-ENDLIST") || !text.contains("#EXT-X-DISCONTINUITY") || text.contains("#EXT-X-STREAM-INF")
        || text.contains("#EXT-X-BYTERANGE") || text.contains("#EXT-X-KEY") || text.contains("#EXT-X-MAP"))
        return;
    std::vector<PlannedSegment> plan;
    QByteArray head;
    QByteArray lines;
    double at = 0;
    double duration = 0;
    bool joined = false;
    for (const QByteArray &raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty())
            continue;
        if (line.startsWith("#EXT-X-ENDLIST"))
            break;
        if (line.startsWith('#') && !line.startsWith("#EXTINF:") && !line.startsWith("#EXT-X-DISCONTINUITY")
            && plan.empty() && lines.isEmpty()) {
            head += line + '\n';
            continue;
        }
        lines += line + '\n';
        if (line.startsWith("#EXT-X-DISCONTINUITY")) {
            joined = !plan.empty();
        } else if (line.startsWith("#EXTINF:")) {
            duration = line.mid(8).split(',').value(0).toDouble();
        } else if (!line.startsWith('#')) {
            const int stretch = plan.empty() ? 0 : plan.back().stretch + (joined ? 1 : 0);
            plan.push_back({lines, qint64(std::llround(at * 1000)), stretch});
            at += std::max(0.0, duration);
            lines.clear();
            duration = 0;
            joined = false;
        }
    }
    if (plan.empty() || plan.back().stretch == 0)
        return;
    m_planHead = head;
    m_plan = std::move(plan);
}

size_t MediaPlayer::Worker::segmentAt(qint64 ms) const
{
    const auto after = std::upper_bound(m_plan.begin(), m_plan.end(), ms,
                                        [](qint64 at, const PlannedSegment &segment) { return at < segment.startMs; });
    return after == m_plan.begin() ? 0 : size_t(after - m_plan.begin() - 1);
}

bool MediaPlayer::Worker::sameStreams() const
{
    const auto same = [this](int index, const AVCodecContext *context, AVRational base) {
        if (index < 0)
            return true;
        if (index >= int(m_format->nb_streams))
            return false;
        const AVStream *stream = m_format->streams[index];
        return stream->codecpar->codec_id == context->codec_id && stream->time_base.num == base.num
               && stream->time_base.den == base.den;
    };
    return same(m_videoIndex, m_video, m_videoBase) && same(m_audioIndex, m_audio, m_audioBase);
}

int MediaPlayer::Worker::openAt(size_t segment)
{
    m_av->avformat_close_input(&m_format);
    m_openFrom = segment;
    const int result = openFormat();
    m_openFrom = 0;
    if (result < 0)
        return result;
    if (!sameStreams()) {
        m_sourceChanged = true; // final, in words of its own
        return AVERROR_INVALIDDATA;
    }
    return result;
}

void MediaPlayer::Worker::requesting(const char *head)
{
    // "GET <target> HTTP/1.1", then the header lines.
    const QList<QByteArray> lines = QByteArray(head).split('\n');
    const QList<QByteArray> request = lines.value(0).trimmed().split(' ');
    m_answer = Answer{};
    if (request.size() < 2)
        return;
    QByteArray host;
    int64_t from = 0;
    for (const QByteArray &line : lines) {
        const QByteArray field = line.trimmed();
        if (field.toLower().startsWith("host:"))
            host = field.mid(5).trimmed();
        else if (field.toLower().startsWith("range: bytes="))
            from = field.mid(13).split('-').value(0).toLongLong();
    }
    const QByteArray target = request.at(1);
    const QUrl address = target.startsWith('/') ? QUrl(QString::fromUtf8("http://" + host + target))
                                                : QUrl(QString::fromUtf8(target));
    const QByteArray key = address.adjusted(QUrl::NormalizePathSegments).toEncoded();
    const bool playlist = address.path().endsWith(QLatin1String(".m3u8"), Qt::CaseInsensitive);
    // A playlist changes as it is reloaded; a file does not.
    if (!playlist)
        m_answer = Answer{key, from};
    // The same playlist asked for again from where its connection broke is
    // the same request.
    if (!playlist || !m_openingHeader || from > 0)
        return;
    if (m_playlists.contains(key) || m_playlists.size() >= kMaxPlaylists) {
        m_tooManyPlaylists = !m_playlists.contains(key);
        m_playlistLoop = true; // the interrupt callback stops the request before it is written
        return;
    }
    m_playlists.insert(key);
}

void MediaPlayer::Worker::answering(const char *line)
{
    if (m_answer.key.isEmpty())
        return;
    const QByteArray field = QByteArray(line).trimmed();
    const QByteArray lower = field.toLower();
    if (field.isEmpty()) {
        judgeAnswer();
        m_answer = Answer{};
    } else if (lower.startsWith("http/")) {
        m_answer.status = field.split(' ').value(1).toInt();
    } else if (lower.startsWith("content-range:")) {
        // "bytes <first>-<last>/<length>"
        const QByteArray range = field.mid(14).trimmed();
        const int dash = range.indexOf('-');
        const int slash = range.indexOf('/');
        if (range.startsWith("bytes ") && dash > 0 && slash > dash) {
            m_answer.rangeFrom = range.mid(6, dash - 6).trimmed().toLongLong();
            bool known = false;
            const qint64 total = range.mid(slash + 1).toLongLong(&known);
            m_answer.total = known ? total : -1;
        }
    } else if (lower.startsWith("content-length:") && m_answer.total < 0 && m_answer.rangeFrom < 0) {
        m_answer.total = field.mid(15).trimmed().toLongLong();
    } else if (lower.startsWith("etag:") || lower.startsWith("last-modified:")) {
        m_answer.validator += field + '\n';
    }
}

void MediaPlayer::Worker::judgeAnswer()
{
    const Answer &answer = m_answer;
    // Redirects and refusals are judged as the reading fails.
    if (answer.status < 200 || answer.status >= 300)
        return;
    if (answer.askedFrom > 0 && (answer.status != 206 || answer.rangeFrom != answer.askedFrom)) {
        m_resumeRefused = true; // the interrupt callback stops the reading before it takes these bytes
        return;
    }
    const auto known = m_known.constFind(answer.key);
    if (known == m_known.cend()) {
        m_known.insert(answer.key, {answer.total, answer.validator});
    } else if ((answer.total >= 0 && known->total >= 0 && answer.total != known->total)
               || (!answer.validator.isEmpty() && !known->validator.isEmpty() && answer.validator != known->validator)) {
        m_sourceChanged = true;
    }
}

void MediaPlayer::Worker::failChanged()
{
    fail(kErrorNetwork, QStringLiteral("The video changed while it was opened again"));
}

int64_t MediaPlayer::Worker::bytesReceived() const
{
    if (!m_format)
        return 0;
    if (!playlist())
        return m_format->pb ? m_format->pb->bytes_read : 0;
    int64_t bytes = m_closedBytes;
    for (const AVIOContext *io : m_connections)
        bytes += io->bytes_read;
    return bytes;
}

int MediaPlayer::Worker::openSegment(AVFormatContext *format, AVIOContext **io, const char *url, int flags,
                                     AVDictionary **options)
{
    const QUrl address(QString::fromUtf8(url));
    const QByteArray key = address.adjusted(QUrl::NormalizePathSegments).toEncoded();
    // The server's answer to a segment, as final as a missing file's.
    const auto refused = [](int result) {
        return result == AVERROR_HTTP_NOT_FOUND || result == AVERROR_HTTP_FORBIDDEN
               || result == AVERROR_HTTP_UNAUTHORIZED || result == AVERROR_HTTP_BAD_REQUEST
               || result == AVERROR_HTTP_OTHER_4XX || result == AVERROR_HTTP_SERVER_ERROR;
    };
    // A cut connection is asked again from the byte where it stopped at
    // once, and no more: the reader's own reconnection asks again at least
    // every half second, where the connection's own second try would wait a
    // whole second, blind to the network coming back meanwhile.
    m_av->av_dict_set(options, "reconnect", "1", 0);
    m_av->av_dict_set(options, "reconnect_on_network_error", "1", 0);
    m_av->av_dict_set(options, "reconnect_delay_max", "0", 0);
    int64_t from = 0;
    if (!m_resumeSegment.isEmpty() && key == m_resumeSegment) {
        from = m_resumeByte;
        m_av->av_dict_set(options, "offset", QByteArray::number(qint64(from)).constData(), 0);
    }
    // One given up on is not asked for again (a seek back passes it).
    int result = m_segmentTries.value(key, 0);
    const int triedBefore = std::exchange(m_keptAliveTried, {}) == key ? 1 : 0;
    if (result == 0) {
        result = m_defaultOpen(format, io, url, flags, options);
        for (int tries = 1 + triedBefore; refused(result) && tries < kSegmentTries; ++tries) {
            std::unique_lock lock(m_mutex);
            if (m_readerWake.wait_for(lock, std::chrono::milliseconds(kSegmentRetryMs * tries),
                                      [this] { return m_stop || m_readerHeld; }))
                return AVERROR_EXIT;
            lock.unlock();
            result = m_defaultOpen(format, io, url, flags, options);
        }
        if (refused(result)) {
            m_segmentTries.insert(key, result);
            qWarning("The video's segment %s is skipped: %s", qPrintable(address.fileName()),
                     qPrintable(describe(result)));
        }
    }
    if (result >= 0) {
        m_segments.insert(*io);
        // The last few are plenty to find the one an outage cut.
        if (m_segmentsRead.size() >= 8 && !m_segmentsRead.front().io)
            m_segmentsRead.erase(m_segmentsRead.begin());
        m_segmentsRead.push_back({key, segmentAddress(*io), *io, m_segmentBytes - from, taken(*io)});
        m_resumeSegment.clear();
        m_skippedInRow = 0;
    } else if (refused(result)) {
        // Skipped, as the playlist reader goes on with the next; a run of
        // them is a video the server no longer has.
        m_segmentError = result;
        if (++m_skippedInRow >= kMaxSkippedSegments)
            m_segmentsMissing = true;
    } else {
        m_segmentFailed = true; // an outage: read again once the network answers
    }
    return result;
}

int MediaPlayer::Worker::closeAddress(AVFormatContext *format, AVIOContext *io)
{
    auto *self = static_cast<Worker *>(format->opaque);
    if (self->m_connections.remove(io))
        self->m_closedBytes += io->bytes_read;
    const bool segment = self->m_segments.remove(io);
    // A read ended by holding the reader is no failure: a seek or reopening follows.
    if (segment && io->error < 0 && io->error != AVERROR_EOF && !(io->error == AVERROR_EXIT && self->m_holdFlag))
        self->m_segmentFailed = true;
    const QByteArray asked = segment ? self->segmentAddress(io) : QByteArray();
    for (SegmentRead &read : self->m_segmentsRead) {
        if (segment && read.io == io) {
            self->m_segmentBytes += taken(io) - read.openedAt;
            read.io = nullptr;
            // The next segment was asked for on this connection and its
            // answer never read: the playlist reader asks again on a new one.
            if (!asked.isEmpty() && asked != read.asked)
                self->m_keptAliveTried = asked;
        }
    }
    return self->m_defaultClose(format, io);
}

int MediaPlayer::Worker::checkInterrupt()
{
    // A segment the network failed ends the reader's read at once, rather
    // than the playlist reader trying every segment after it.
    if (m_stopFlag.load() || m_playlistLoop || m_segmentsMissing || cannotResume()
        || (t_readingAhead && (m_holdFlag || m_segmentFailed)))
        return 1;
    if (t_readingAhead && segmentCut()) {
        m_segmentFailed = true;
        return 1;
    }
    const auto started = m_readStarted.load();
    if (started == Clock::time_point::rep{})
        return 0;
    const auto now = Clock::now();
    // Waits count from the last progress, never from the start of a read
    // that goes on receiving: a long index on a slow link is never given
    // up, nor asked for again from its start.
    const int64_t bytes = bytesReceived();
    if (m_progressMark < 0 || bytes < m_progressMark) {
        m_progressMark = bytes; // a new connection counts afresh
    } else if (bytes - m_progressMark >= kProgressBytes) {
        m_progressMark = bytes;
        m_progressAt = now;
        if (!m_opened)
            m_giveUpOpening = std::max(m_giveUpOpening, now + kOpenGiveUp);
    }
    if (!m_opened && now > m_giveUpOpening) {
        m_stalled = true;
        return 1;
    }
    const auto waited = now - Clock::time_point(Clock::duration(started));
    if (!t_readingAhead && waited > kBufferingAfter && !m_bufferingShown.exchange(true)) {
        MediaPlayer *owner = m_owner;
        post([owner] { owner->setBuffering(true); });
    }
    if (now - m_progressAt > std::chrono::milliseconds(m_stallTimeout)) {
        m_stalled = true;
        return 1;
    }
    return 0;
}

void MediaPlayer::Worker::beginRead()
{
    m_stalled = false;
    m_progressAt = Clock::now();
    m_progressMark = -1;
    m_readStarted = m_progressAt.time_since_epoch().count();
}

void MediaPlayer::Worker::endRead(int result)
{
    m_readStarted = Clock::time_point::rep{};
    // The reader's reads are not the picture's: it ends its own wait.
    if ((result < 0 && result != AVERROR_EOF) || t_readingAhead)
        return;
    if (m_bufferingShown.exchange(false)) {
        {
            std::lock_guard lock(m_mutex);
            m_anchored = false; // the clock waited with the stream
        }
        MediaPlayer *owner = m_owner;
        post([owner] { owner->setBuffering(false); });
    }
}

void MediaPlayer::Worker::showBuffering()
{
    if (!m_bufferingShown.exchange(true)) {
        MediaPlayer *owner = m_owner;
        post([owner] { owner->setBuffering(true); });
    }
}

int MediaPlayer::Worker::openFormat()
{
    const bool playlist = this->playlist();
    const QByteArray address = m_local ? QFile::encodeName(m_url.toLocalFile()) : m_url.toEncoded();
    m_format = m_av->avformat_alloc_context();
    if (!m_format)
        return AVERROR(ENOMEM);
    m_format->interrupt_callback = AVIOInterruptCB{&Worker::interrupted, this};
    m_segments.clear();
    m_connections.clear();
    m_closedBytes = 0;
    forgetSegmentsRead();
    m_playlists.clear();
    m_topPending = playlist;
    if (playlist) {
        m_format->opaque = this;
        m_defaultOpen = m_format->io_open;
        m_defaultClose = m_format->io_close2;
        m_format->io_open = &Worker::openAddress;
        m_format->io_close2 = &Worker::closeAddress;
    }
    AVDictionary *options = nullptr;
    m_av->av_dict_set(&options, "protocol_whitelist", m_local ? kFileProtocols : kNetworkProtocols, 0);
    m_av->av_dict_set(&options, "format_whitelist",
                      m_local ? kFileFormats : (playlist ? kPlaylistFormats : kProgressiveFormats), 0);
    m_av->av_dict_set(&options, "codec_whitelist", kCodecs, 0);
    if (!m_local && !playlist) {
        // A cut connection is asked again from the byte where it stopped,
        // at once and then after a second; beyond that the engine's own
        // retry opens the source again.
        m_av->av_dict_set(&options, "reconnect", "1", 0);
        m_av->av_dict_set(&options, "reconnect_on_network_error", "1", 0);
        m_av->av_dict_set(&options, "reconnect_delay_max", "1", 0);
    }
    // Segments one after another in play order, none fetched ahead while
    // the one playing is still due, on one kept-alive connection: a new
    // connection costs a round trip more before its first byte, a tenth of
    // a tight link's time for a 2 s segment on a distant one. A segment cut
    // short is seen as its reading fails, and the bytes taken from each are
    // followed, to ask for the rest of it after an outage.
    if (playlist) {
        m_av->av_dict_set(&options, "http_persistent", "1", 0);
        m_av->av_dict_set(&options, "http_multiple", "0", 0);
    }
    // A playlist's segments are read through a buffer that keeps as many
    // bytes as the source may be probed for, to go back over them, for as
    // long as it plays: 5 MB by default, in memory for a picture format that
    // shows within the first key picture.
    if (playlist)
        m_av->av_dict_set(&options, "probesize", "1048576", 0);
    beginRead();
    m_openingHeader = true;
    (void)takeHttpRedirects();
    int result = m_av->avformat_open_input(&m_format, address.constData(), nullptr, &options);
    m_openingHeader = false;
    m_redirectLoop = result == AVERROR(EIO) && takeHttpRedirects() > kMaxRedirects;
    m_av->av_dict_free(&options);
    if (result >= 0)
        result = m_av->avformat_find_stream_info(m_format, nullptr);
    endRead(result);
    if (result < 0)
        m_av->avformat_close_input(&m_format); // also frees what a failed open left
    return result;
}

bool MediaPlayer::Worker::retryable(int result, bool stalled) const
{
    if (m_local || m_stopFlag || m_playlistLoop || m_redirectLoop || m_segmentsMissing || cannotResume())
        return false;
    if (stalled)
        return true;
    switch (result) {
    case AVERROR_EXIT:
    case AVERROR(EIO):
    case AVERROR(ECONNRESET):
    case AVERROR(ECONNABORTED):
    case AVERROR(EPIPE):
    case AVERROR(ETIMEDOUT):
    case AVERROR(ENETDOWN):
    case AVERROR(ENETUNREACH):
    case AVERROR(EHOSTUNREACH):
    case AVERROR(EAGAIN):
        return true;
    // A refused connection, or one closed before any answer (a relay or
    // a proxy whose far side is away), is an outage once the source played.
    case AVERROR(ECONNREFUSED):
    case AVERROR_EOF:
        return m_opened;
    default:
        return false;
    }
}

void MediaPlayer::Worker::failOpen(int result)
{
    if (m_sourceChanged)
        failChanged();
    else if (m_resumeRefused)
        fail(kErrorOpen, QStringLiteral("The video server cannot go on from where the video stopped"));
    else if (m_segmentsMissing)
        fail(kErrorOpen, missingSegments());
    else if (m_playlistLoop && m_tooManyPlaylists)
        fail(kErrorFormat, QStringLiteral("The video's playlists go too deep: too many nested playlists"));
    else if (m_playlistLoop)
        fail(kErrorFormat, QStringLiteral("The video's playlist lists itself"));
    else if (m_redirectLoop)
        fail(kErrorOpen, QStringLiteral("Cannot open the video: too many redirects"));
    else if (result == AVERROR(ENOENT) || result == AVERROR(EACCES) || result == AVERROR_HTTP_NOT_FOUND
        || result == AVERROR_HTTP_FORBIDDEN || result == AVERROR_HTTP_UNAUTHORIZED || result == AVERROR_HTTP_BAD_REQUEST
        || result == AVERROR_HTTP_OTHER_4XX || result == AVERROR_HTTP_SERVER_ERROR || result == AVERROR(ECONNREFUSED)
        || result == AVERROR(ENOMEM))
        fail(kErrorOpen, QStringLiteral("Cannot open the video: %1").arg(describe(result)));
    else
        fail(kErrorFormat, QStringLiteral("Not a playable video: %1").arg(describe(result)));
}

bool MediaPlayer::Worker::openRetrying(bool waitFirst)
{
    int delay = std::min(kFirstRetryMs, m_retryInterval);
    for (bool wait = waitFirst;; wait = true) {
        if (wait) {
            std::unique_lock lock(m_mutex);
            if (m_wake.wait_for(lock, std::chrono::milliseconds(delay), [this] { return m_stop; }))
                return false;
            delay = std::min(delay * 2, m_retryInterval);
        }
        const int result = openFormat();
        if (m_stopFlag)
            return false;
        if (result >= 0)
            return true;
        if (!retryable(result, m_stalled)) {
            failOpen(result);
            return false;
        }
        // Once a source has played, its outage is waited out for as long as
        // the player lives; one that never answered is given up.
        if (!m_opened && (++m_openTries >= kMaxOpenTries || Clock::now() >= m_giveUpOpening)) {
            // A wait the player gave up is no message of the server's.
            fail(kErrorOpen, result == AVERROR_EXIT || m_stalled
                                 ? QStringLiteral("The video server does not answer")
                                 : QStringLiteral("The video server does not answer: %1").arg(describe(result)));
            return false;
        }
        showBuffering(); // the open's wait may have ended before it showed
    }
}

bool MediaPlayer::Worker::recover()
{
    holdReader();
    showBuffering();
    m_av->avformat_close_input(&m_format);
    m_openFrom = 0;
    if (!openRetrying(true))
        return false;
    // The same streams, or the decoders no longer fit.
    const auto sameStream = [this](int index, const AVCodecContext *context) {
        return index < 0
               || (index < int(m_format->nb_streams) && m_format->streams[index]->codecpar->codec_id == context->codec_id);
    };
    if (!sameStream(m_videoIndex, m_video) || !sameStream(m_audioIndex, m_audio)) {
        failChanged();
        return false;
    }
    if (m_videoIndex >= 0)
        m_videoBase = m_format->streams[m_videoIndex]->time_base;
    if (m_audioIndex >= 0)
        m_audioBase = m_format->streams[m_audioIndex]->time_base;
    resumeAfterOutage();
    releaseReader();
    return true;
}

void MediaPlayer::Worker::readAhead()
{
    t_readingAhead = true;
    watchHttpRequests(this);
    const auto unwatch = qScopeGuard([] { watchHttpRequests(nullptr); });
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            m_readerWake.wait(lock, [this] {
                return m_stop
                       || (!m_readerHeld && !m_readerDone && m_queuedBytes < kReadAheadBytes
                           && (m_readMs < 0 || m_readMs - m_shownMs < kReadAheadMs));
            });
            if (m_stop)
                return;
            m_readerBusy = true;
            if (std::exchange(m_readAgain, false)) {
                m_lastVideoDts = m_lastAudioDts = AV_NOPTS_VALUE;
                forgetSegmentsRead();
                m_resumeSegment.clear();
                m_reconnectDelay = 0;
                m_shifts.clear();
                m_alignMs = std::exchange(m_seekAskedMs, -1);
                m_stretchAtMs = std::exchange(m_stretchAskedMs, -1);
                m_placedUs = AV_NOPTS_VALUE;
            }
        }
        Read read;
        read.packet = m_av->av_packet_alloc();
        if (!read.packet) {
            read.result = AVERROR(ENOMEM);
        } else if (!m_format) {
            read.result = AVERROR(EIO); // an earlier reopening failed
            read.stalled = true;
        } else {
            (void)takeHttpAnswers();
            beginRead();
            read.result = m_av->av_read_frame(m_format, read.packet);
            endRead(read.result);
            read.answered = takeHttpAnswers() > 0;
            read.stalled = m_stalled;
            read.ioError = m_format->pb ? m_format->pb->error : 0;
            if (playlist())
                followSegments();
            read.segmentFailed = std::exchange(m_segmentFailed, false);
            // A packet the connection cut comes out as read, flagged damaged:
            // it is read again whole once the network answers, never queued.
            if (read.result >= 0 && !playlist()
                && (read.ioError < 0 || (read.packet->flags & AV_PKT_FLAG_CORRUPT))) {
                m_av->av_packet_unref(read.packet);
                read.result = read.ioError < 0 ? read.ioError : AVERROR(EIO);
            }
        }
        if (!m_holdFlag && outage(read)) {
            // What was read ahead plays on while the source is reached again.
            m_av->av_packet_free(&read.packet);
            bool failed = failedForGood(read);
            const bool goOn = !failed && reconnect(failed);
            std::lock_guard lock(m_mutex);
            m_readerBusy = false;
            m_readerOutage = true;
            if (!goOn && failed && !m_readerHeld && !m_stop) {
                read = Read{};
                read.result = AVERROR_EXIT;
                read.failed = true;
                m_readerDone = true;
                m_queue.push_back(read);
            }
            m_wake.notify_all();
            continue;
        }
        if (read.result >= 0 && playlist())
            followDiscontinuities(read.packet);
        if (read.result >= 0 && readBefore(read.packet)) {
            m_av->av_packet_free(&read.packet);
            std::lock_guard lock(m_mutex);
            m_readerBusy = false;
            m_wake.notify_all();
            continue;
        }
        std::lock_guard lock(m_mutex);
        m_readerBusy = false;
        if (m_readerHeld || m_stop) {
            m_av->av_packet_free(&read.packet);
        } else {
            if (read.result >= 0) {
                m_reconnectDelay = 0;
                m_readerOutage = false;
                const int64_t dts = read.packet->dts != AV_NOPTS_VALUE ? read.packet->dts : read.packet->pts;
                if (read.packet->stream_index == m_videoIndex && dts != AV_NOPTS_VALUE) {
                    m_lastVideoDts = dts;
                    m_lastVideoPos = read.packet->pos;
                } else if (read.packet->stream_index == m_audioIndex && dts != AV_NOPTS_VALUE) {
                    m_lastAudioDts = dts;
                    m_lastAudioPos = read.packet->pos;
                }
                m_queuedBytes += read.packet->size;
                const int64_t stamp = read.packet->pts != AV_NOPTS_VALUE ? read.packet->pts : read.packet->dts;
                if (stamp != AV_NOPTS_VALUE)
                    m_readMs = std::max(m_readMs, millis(stamp + std::max<int64_t>(0, read.packet->duration),
                                                         m_format->streams[read.packet->stream_index]->time_base));
                reportLoaded(read.packet);
            }
            if (read.result == AVERROR_EOF && !read.stalled && read.ioError >= 0 && !read.segmentFailed
                && m_durationMs > 0) {
                MediaPlayer *owner = m_owner; // read to its end
                const qint64 ms = m_durationMs;
                post([owner, ms] { owner->setLoaded(ms); });
            }
            if (read.result < 0 || read.segmentFailed)
                m_readerDone = true;
            m_queue.push_back(read);
        }
        m_wake.notify_all();
    }
}

bool MediaPlayer::Worker::outage(const Read &read) const
{
    if (read.result == AVERROR(ENOMEM) || !m_opened)
        return false;
    // A source that cannot go on ends the read: failed for good.
    if (cannotResume() && read.result < 0)
        return true;
    // The segments the server no longer has end the read: failed for good.
    if (read.segmentFailed || (m_segmentsMissing && read.result < 0))
        return true;
    // Right after a reconnection, a read that failed without an answer from
    // the server failed for the network: the file reader's jump to its next
    // packet reads as damaged when the new connection is refused, and as the
    // file's end when it is closed with no answer. (A playlist's end asks the
    // server nothing.)
    if (m_reconnectDelay > 0 && read.result < 0 && !read.answered && (read.result != AVERROR_EOF || !playlist()))
        return true;
    // A playlist reports a stalled segment as its end.
    if (read.result == AVERROR_EOF)
        return (read.stalled || read.ioError < 0) && retryable(read.ioError < 0 ? read.ioError : AVERROR(EIO), read.stalled);
    return read.result < 0 && (retryable(read.ioError < 0 ? read.ioError : read.result, read.stalled)
                               || retryable(read.result, read.stalled));
}

bool MediaPlayer::Worker::failedForGood(const Read &read)
{
    if (cannotResume()) {
        failOpen(read.result);
        return true;
    }
    if (m_segmentsMissing) {
        fail(kErrorOpen, missingSegments());
        return true;
    }
    // A server that answers, then ends every answer at the same byte, holds
    // a truncated file, as one whose file is damaged; a stall or an outage
    // ends no answer.
    if (playlist() || read.result >= 0 || !read.answered || read.stalled || !m_format || !m_format->pb)
        return false;
    const int64_t at = m_format->pb->pos;
    if (at != m_shortEndByte) {
        m_shortEndByte = at;
        m_shortEndsAtByte = 0;
    }
    if (++m_shortEndsAtByte < kMaxShortEnds)
        return false;
    fail(kErrorFormat, QStringLiteral("The video file is truncated"));
    return true;
}

QString MediaPlayer::Worker::missingSegments() const
{
    return QStringLiteral("The video server is missing parts of the video: %1").arg(describe(m_segmentError));
}

void MediaPlayer::Worker::resumeFile()
{
    AVIOContext *io = m_format->pb;
    if (!io)
        return;
    // The reading goes on from the byte the next packet needs, the file's
    // index kept as parsed: what the buffer holds is let go, so that the
    // jump there asks the server for that byte on a new connection, and the
    // failure is forgotten.
    io->error = 0;
    io->eof_reached = 0;
    m_av->avio_flush(io);
}

void MediaPlayer::Worker::planSegmentResume()
{
    // Every packet not read ahead yet starts after the last of its stream
    // that was; a segment holds whole transport packets of 188 bytes.
    int64_t at = -1;
    for (const int64_t pos : {m_lastVideoPos, m_lastAudioPos}) {
        if (pos >= 0)
            at = at < 0 ? pos : std::min(at, pos);
    }
    if (at < 0 || m_segmentsRead.empty())
        return; // a reconnection before found nothing more: its plan stands
    m_resumeSegment.clear();
    for (auto it = m_segmentsRead.rbegin(); it != m_segmentsRead.rend(); ++it) {
        if (it->start <= at) {
            m_resumeSegment = it->key;
            m_resumeByte = (at - it->start) / 188 * 188;
            return;
        }
    }
}

QByteArray MediaPlayer::Worker::segmentAddress(const AVIOContext *io) const
{
    uint8_t *location = nullptr;
    if (m_av->av_opt_get(const_cast<AVIOContext *>(io), "location", AV_OPT_SEARCH_CHILDREN, &location) < 0
        || !location)
        return {};
    const QUrl address(QString::fromUtf8(reinterpret_cast<const char *>(location)));
    m_av->av_free(location);
    return address.adjusted(QUrl::NormalizePathSegments).toEncoded();
}

void MediaPlayer::Worker::followSegments()
{
    for (const AVIOContext *io : std::as_const(m_segments)) {
        auto last = std::find_if(m_segmentsRead.rbegin(), m_segmentsRead.rend(),
                                 [io](const SegmentRead &read) { return read.io == io; });
        if (last == m_segmentsRead.rend())
            continue;
        const QByteArray key = segmentAddress(io);
        int64_t offset = 0; // the bytes of its answer the connection received
        if (key.isEmpty() || key == last->asked
            || m_av->av_opt_get_int(const_cast<AVIOContext *>(io), "offset", AV_OPT_SEARCH_CHILDREN, &offset) < 0)
            continue;
        // The last segment was read to its end before the next was asked for.
        const int64_t startedAt = io->pos - offset;
        m_segmentBytes += startedAt - last->openedAt;
        last->io = nullptr;
        if (m_segmentsRead.size() >= 8 && !m_segmentsRead.front().io)
            m_segmentsRead.erase(m_segmentsRead.begin());
        m_segmentsRead.push_back({key, key, io, m_segmentBytes, startedAt});
    }
}

bool MediaPlayer::Worker::segmentCut() const
{
    // A read this player ended itself (held, stalled) is dealt with where it ended.
    for (const AVIOContext *io : m_segments) {
        if (io->error < 0 && io->error != AVERROR_EOF && io->error != AVERROR_EXIT)
            return true;
    }
    return false;
}

void MediaPlayer::Worker::forgetSegmentsRead()
{
    m_segmentsRead.clear();
    m_segmentBytes = 0;
    m_lastVideoPos = m_lastAudioPos = -1;
}

void MediaPlayer::Worker::followDiscontinuities(AVPacket *packet)
{
    const int64_t dts = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
    if (packet->stream_index < 0 || packet->stream_index >= int(m_format->nb_streams) || dts == AV_NOPTS_VALUE)
        return;
    if (size_t(packet->stream_index) >= m_shifts.size())
        m_shifts.resize(size_t(packet->stream_index) + 1);
    Shift *shift = &m_shifts[size_t(packet->stream_index)];
    const AVRational base = m_format->streams[packet->stream_index]->time_base;
    const auto ticks = [&](qint64 ms) { return m_av->av_rescale_q(ms, AVRational{1, 1000}, base); };
    if (shift->next != AV_NOPTS_VALUE) {
        const int64_t at = dts + shift->by;
        if (at < shift->next - ticks(kJumpBackMs) || at > shift->next + ticks(kJumpAheadMs))
            shift->by = shift->next - dts;
    } else if (!shift->placed && m_stretchAtMs >= 0) {
        // Opened again at a segment of a later stretch: its first packet
        // is where that segment starts in the lesson, every stream moved
        // alike.
        // By its presentation time: a key picture's decoding time comes
        // before it where later pictures are decoded ahead.
        const int64_t shown = packet->pts != AV_NOPTS_VALUE ? packet->pts : dts;
        if (m_placedUs == AV_NOPTS_VALUE)
            m_placedUs = (m_stretchAtMs + m_startMs) * 1000 - m_av->av_rescale_q(shown, base, AVRational{1, AV_TIME_BASE});
        shift->by = m_av->av_rescale_q(m_placedUs, AVRational{1, AV_TIME_BASE}, base);
    } else if (m_alignMs >= 0) {
        // The playlist reader finds a seek's segment by the playlist's
        // durations: a stretch whose own timestamps are elsewhere starts
        // where the seek asked for.
        const int64_t asked = ticks(m_alignMs + m_startMs);
        const int64_t at = dts + shift->by;
        if (at < asked - ticks(kJumpAheadMs) || at > asked + ticks(kJumpAheadMs))
            shift->by = asked - dts;
    }
    if (packet->dts != AV_NOPTS_VALUE)
        packet->dts += shift->by;
    if (packet->pts != AV_NOPTS_VALUE)
        packet->pts += shift->by;
    shift->next = dts + shift->by + std::max<int64_t>(1, packet->duration);
    shift->placed = true;
}

bool MediaPlayer::Worker::readBefore(const AVPacket *packet) const
{
    const int64_t dts = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
    if (dts == AV_NOPTS_VALUE)
        return false;
    if (packet->stream_index == m_videoIndex)
        return m_lastVideoDts != AV_NOPTS_VALUE && dts <= m_lastVideoDts;
    if (packet->stream_index == m_audioIndex)
        return m_lastAudioDts != AV_NOPTS_VALUE && dts <= m_lastAudioDts;
    return false;
}

bool MediaPlayer::Worker::reconnect(bool &failed)
{
    if (m_reconnectDelay > 0) {
        std::unique_lock lock(m_mutex);
        if (m_readerWake.wait_for(lock, std::chrono::milliseconds(m_reconnectDelay),
                                  [this] { return m_stop || m_readerHeld; }))
            return false;
    }
    const int most = std::min(m_retryInterval, kReconnectEveryMs);
    m_reconnectDelay = std::clamp(m_reconnectDelay * 2, std::min(kFirstRetryMs, most), most);
    // Right after the last packet of each stream read ahead; the packets
    // read again before it are dropped as they come.
    int64_t target = AV_NOPTS_VALUE;
    const auto after = [&](int64_t dts, AVRational base) {
        if (dts == AV_NOPTS_VALUE)
            return;
        const int64_t at = m_av->av_rescale_q(dts, base, AVRational{1, AV_TIME_BASE}) + 1;
        target = target == AV_NOPTS_VALUE ? at : std::min(target, at);
    };
    after(m_lastVideoDts, m_videoBase);
    after(m_lastAudioDts, m_audioBase);
    if (target == AV_NOPTS_VALUE)
        target = (m_shownMs + m_startMs) * 1000;
    // A kept playlist is opened again from a segment of the stretch it was
    // reading, a little before the next packet: its reader would look for
    // that packet's raw time in the lesson's time.
    const bool planned = !m_plan.empty();
    size_t from = 0;
    if (planned)
        m_av->avformat_close_input(&m_format);
    if (m_format && !playlist()) {
        resumeFile();
    } else if (!m_format) {
        if (planned) {
            const qint64 next = target == AV_NOPTS_VALUE || target / 1000 < m_startMs ? m_shownMs.load()
                                                                                     : target / 1000 - m_startMs;
            const size_t at = segmentAt(next);
            from = segmentAt(std::max<qint64>(0, next - kRebufferMs));
            while (from < at && m_plan[from].stretch != m_plan[at].stretch)
                ++from;
            m_openFrom = from;
        }
        // An earlier opening failed: opened again.
        m_segmentFailed = false; // the failed reading's, or this opening would end at once
        const int result = openFormat();
        m_openFrom = 0;
        if (m_stopFlag || m_holdFlag)
            return false;
        if (result < 0) {
            if (retryable(result, m_stalled))
                return true; // the next read fails at once and tries again
            failed = true;
            failOpen(result);
            return false;
        }
        if (!sameStreams()) {
            failed = true;
            failChanged();
            return false;
        }
    }
    if (planned) {
        // The packets read again keep their stretch's move and are dropped
        // as read before; a stream none of whose packets was read yet is
        // moved as the others were, or placed where its segment starts.
        m_alignMs = -1;
        m_stretchAtMs = m_plan[from].stretch > 0 ? m_plan[from].startMs : -1;
        m_placedUs = AV_NOPTS_VALUE;
        for (size_t i = 0; i < m_shifts.size(); ++i) {
            m_shifts[i].next = AV_NOPTS_VALUE;
            if (m_shifts[i].placed && i < m_format->nb_streams)
                m_placedUs = m_av->av_rescale_q(m_shifts[i].by, m_format->streams[i]->time_base,
                                                AVRational{1, AV_TIME_BASE});
        }
        forgetSegmentsRead();
        return !m_stopFlag && !m_holdFlag;
    }
    if (playlist())
        planSegmentResume();
    // The packets read again keep their stretch's move, and are dropped
    // as read before; the next one due is found afresh.
    for (Shift &shift : m_shifts)
        shift.next = AV_NOPTS_VALUE;
    m_alignMs = -1;
    // A file's pictures with none read since the reading moved (a seek, or
    // the one before this) wait for a key picture: read from anywhere they
    // showed the next key picture instead of the one sought, or none at all
    // in the clip's last second. They go on from the key picture at or
    // before the target, those before it skipped as the seek's are.
    const bool fromKey = !playlist() && m_videoIndex >= 0 && m_lastVideoDts == AV_NOPTS_VALUE;
    beginRead();
    const int result
        = m_av->avformat_seek_file(m_format, -1, INT64_MIN, target, target, fromKey ? 0 : AVSEEK_FLAG_ANY);
    endRead(result);
    forgetSegmentsRead(); // the playlist reader counts its bytes afresh
    return !m_stopFlag && !m_holdFlag && (result >= 0 || retryable(result, m_stalled));
}

bool MediaPlayer::Worker::nextPacket(AVPacket *packet, Read &read)
{
    if (!m_reader.joinable()) {
        beginRead();
        read.result = m_av->av_read_frame(m_format, packet);
        endRead(read.result);
        read.stalled = m_stalled;
        read.ioError = m_format->pb ? m_format->pb->error : 0;
        read.segmentFailed = std::exchange(m_segmentFailed, false);
        return true;
    }
    std::unique_lock lock(m_mutex);
    const auto ready = [this] { return m_stop || m_seekTo || !m_queue.empty(); };
    if (!m_wake.wait_for(lock, kBufferingAfter, ready)) {
        lock.unlock();
        showBuffering(); // the picture waits for the network
        lock.lock();
        // On once a little is read ahead, not at the first packet: on a
        // tight link every larger packet would stop the picture again. After
        // an outage, or a seek, half a second does: the link was fast enough
        // before. A link slower than the video stops the picture with the
        // reader at work: then the picture waits for more, and twice as much
        // each time it stops again soon after it went on, up to a few seconds,
        // one longer wait instead of many; a while of playing undisturbed
        // brings the shorter wait back.
        const auto now = Clock::now();
        const bool soon = m_wentOnAt != Clock::time_point{} && now - m_wentOnAt < kSteadyAfter;
        const qint64 starved = soon ? std::min(m_starvedMs * 2, kMaxRebufferMs) : 2 * kRebufferMs;
        bool outage = m_readMs < 0;
        m_wake.wait(lock, [&] {
            outage = outage || m_readerOutage;
            return m_stop || m_seekTo || m_readerDone || m_queuedBytes >= kReadAheadBytes
                   || (!m_queue.empty() && m_readMs - m_shownMs >= (outage ? kRebufferMs : starved));
        });
        if (!outage)
            m_starvedMs = starved;
        m_wentOnAt = Clock::now();
    }
    if (m_stop || m_seekTo)
        return false;
    Read next = m_queue.front();
    m_queue.pop_front();
    if (next.result >= 0)
        m_queuedBytes -= next.packet->size;
    if ((next.result >= 0 || next.result == AVERROR_EOF) && m_bufferingShown.exchange(false)) {
        m_anchored = false; // the clock waited with the stream
        MediaPlayer *owner = m_owner;
        post([owner] { owner->setBuffering(false); });
    }
    lock.unlock();
    m_readerWake.notify_all();
    read = next;
    read.packet = nullptr;
    if (next.result >= 0)
        m_av->av_packet_move_ref(packet, next.packet);
    m_av->av_packet_free(&next.packet);
    return true;
}

void MediaPlayer::Worker::holdReader()
{
    if (!m_reader.joinable())
        return;
    std::unique_lock lock(m_mutex);
    m_readerHeld = true;
    m_holdFlag = true; // ends the reader's network read at its next poll
    m_readerWake.notify_all(); // and its wait to reconnect
    m_wake.wait(lock, [this] { return !m_readerBusy; });
    dropQueue();
    m_readerDone = false;
    m_readerOutage = false;
    m_readMs = -1;
    m_readAgain = true;
    m_segmentFailed = false; // the ended read's
}

void MediaPlayer::Worker::releaseReader()
{
    if (!m_reader.joinable())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_readerHeld = false;
        m_holdFlag = false;
    }
    m_readerWake.notify_all();
}

void MediaPlayer::Worker::dropQueue()
{
    for (Read &read : m_queue)
        m_av->av_packet_free(&read.packet);
    m_queue.clear();
    m_queuedBytes = 0;
}

void MediaPlayer::Worker::resumeAfterOutage()
{
    std::lock_guard lock(m_mutex);
    if (m_seekTo)
        return; // the user's own seek goes first
    // A playlist is read again from its first key picture at or after the
    // target, so the target is the key picture the reading had reached; a
    // file is read from the key picture before the target anyway.
    const qint64 key = m_keyMs <= m_resumeMs ? m_keyMs : m_previousKeyMs;
    const bool fromKey = playlist() && key >= 0
                         && m_shownEndMs >= 0;
    m_seekTo = fromKey ? std::max<qint64>(0, key - 1) : m_resumeMs;
    // The picture shown last is not shown again.
    if (m_shownEndMs >= 0)
        m_resumeSkip = m_shownEndMs;
}

bool MediaPlayer::Worker::open()
{
    m_av = loadFFmpeg();
    if (!m_av) {
        fail(kErrorUnavailable, QStringLiteral("The video libraries are not installed"));
        return false;
    }
    m_giveUpOpening = Clock::now() + kOpenGiveUp;
    if (!openRetrying(false))
        return false;
    m_opened = true;
    m_videoIndex = m_av->av_find_best_stream(m_format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    m_audioIndex = m_av->av_find_best_stream(m_format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    for (unsigned i = 0; i < m_format->nb_streams; ++i) {
        const AVCodecParameters *picture = m_format->streams[i]->codecpar;
        if (picture->codec_type == AVMEDIA_TYPE_VIDEO && (picture->width > kMaxSide || picture->height > kMaxSide)) {
            fail(kErrorFormat, QStringLiteral("The video's pictures are too large to show (%1 x %2)")
                                   .arg(picture->width)
                                   .arg(picture->height));
            return false;
        }
    }
    if (m_videoIndex >= 0 && !openDecoder(m_videoIndex, m_video))
        m_videoIndex = -1;
    // Sound nobody hears is not decoded, unless it keeps the clock.
    if (m_audioIndex >= 0 && m_videoIndex >= 0 && !m_soundOutput)
        m_audioIndex = -1;
    if (m_audioIndex >= 0 && !openDecoder(m_audioIndex, m_audio))
        m_audioIndex = -1;
    if (m_videoIndex < 0 && m_audioIndex < 0) {
        fail(kErrorFormat, QStringLiteral("The file holds no playable picture or sound"));
        return false;
    }
    if (m_videoIndex >= 0)
        m_videoBase = m_format->streams[m_videoIndex]->time_base;
    if (m_audioIndex >= 0)
        m_audioBase = m_format->streams[m_audioIndex]->time_base;
    m_startMs = m_format->start_time == AV_NOPTS_VALUE ? 0 : m_format->start_time / 1000;
    for (const int index : {m_videoIndex, m_audioIndex}) {
        const AVStream *stream = index >= 0 ? m_format->streams[index] : nullptr;
        if (stream && stream->start_time != AV_NOPTS_VALUE)
            m_firstPacketUs = std::max(m_firstPacketUs, m_av->av_rescale_q(stream->start_time, stream->time_base,
                                                                           AVRational{1, AV_TIME_BASE}));
    }
    m_durationMs = m_format->duration == AV_NOPTS_VALUE ? 0 : m_format->duration / 1000;
    if (m_audio && m_soundOutput) {
        m_outRate = m_audio->sample_rate;
        m_outChannels = std::min(2, m_audio->ch_layout.nb_channels);
        AVChannelLayout layout{};
        m_av->av_channel_layout_default(&layout, m_outChannels);
        if (m_outRate <= 0 || m_outChannels <= 0
            || m_av->swr_alloc_set_opts2(&m_resampler, &layout, AV_SAMPLE_FMT_S16, m_outRate, &m_audio->ch_layout,
                                         m_audio->sample_fmt, m_audio->sample_rate, 0, nullptr)
                   < 0
            || m_av->swr_init(m_resampler) < 0) {
            m_av->swr_free(&m_resampler);
            m_outRate = m_outChannels = 0;
        }
        m_av->av_channel_layout_uninit(&layout);
    }
    MediaPlayer *owner = m_owner;
    const qint64 duration = m_durationMs;
    const bool hasVideo = m_videoIndex >= 0;
    const int rate = m_outRate;
    const int channels = m_outChannels;
    post([owner, duration, hasVideo, rate, channels] { owner->opened(duration, hasVideo, rate, channels); });
    return true;
}

bool MediaPlayer::Worker::openDecoder(int index, AVCodecContext *&context)
{
    const AVCodecParameters *parameters = m_format->streams[index]->codecpar;
    if (!allowedCodec(parameters->codec_id))
        return false;
    if (parameters->codec_type == AVMEDIA_TYPE_VIDEO
        && (parameters->width <= 0 || parameters->height <= 0 || parameters->width > kMaxSide
            || parameters->height > kMaxSide))
        return false;
    const AVCodec *codec = m_av->avcodec_find_decoder(parameters->codec_id);
    if (!codec)
        return false;
    context = m_av->avcodec_alloc_context3(codec);
    if (!context || m_av->avcodec_parameters_to_context(context, parameters) < 0) {
        m_av->avcodec_free_context(&context);
        return false;
    }
    context->pkt_timebase = m_format->streams[index]->time_base;
    // A second decoding thread keeps a copy of the decoder's state and a
    // picture more in flight; a picture of up to 640x480 decodes in a few
    // milliseconds on one, well inside its frame time.
    if (parameters->codec_type == AVMEDIA_TYPE_VIDEO)
        context->thread_count = qint64(parameters->width) * parameters->height <= kOneThreadArea ? 1 : 2;
    if (m_av->avcodec_open2(context, codec, nullptr) < 0) {
        m_av->avcodec_free_context(&context);
        return false;
    }
    return true;
}

} // namespace platform
