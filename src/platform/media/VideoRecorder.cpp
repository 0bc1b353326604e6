/*
 * Records a clip in pieces on the main thread and encodes it on a worker thread. record() opens an
 * Encoder, starts its thread and has the camera source call addFrame(), while a microphone or a
 * timer calls addSound(); both queue jobs that run() writes one at a time. pause() closes the
 * running piece but keeps the Encoder, so the next record() goes on in the same file. stop() waits
 * for the worker to write everything, then emits the result. The mutex guards only the queue and
 * its two flags: the FFmpeg objects belong to the main thread before start() and after the join,
 * and to the worker between.
 */
#include "platform/media/VideoRecorder.h"

#include "platform/media/CameraCaptureSource.h"
#include "platform/media/FFmpeg.h"
#include "platform/media/Multimedia.h"

#include <QFile>
#include <QPainter>
#include <QTimer>

#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <variant>

namespace platform {

namespace {

// Shared by the microphone, the made tone and the AAC encoder, so samples pass through without
// resampling.
constexpr int kSoundRate = 44100;
constexpr int kEncoderThreads = 2;
constexpr double kTwoPi = 6.283185307179586;

// The camera picture scaled to fill `size`, edges cut, as RGB32.
QImage fitted(const QImage &picture, QSize size)
{
    // The larger of the two scale factors wins: 1280x720 into 480x360 becomes 640x360, and the
    // copy below cuts 80 columns from each side.
    const QImage scaled = picture.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return scaled.copy((scaled.width() - size.width()) / 2, (scaled.height() - size.height()) / 2, size.width(),
                       size.height())
        .convertToFormat(QImage::Format_RGB32);
}

} // namespace

// The mp4 writer, on its own thread: pictures and sound are queued by the
// main thread and written in the order they came.
class VideoRecorder::Encoder
{
public:
    struct Picture
    {
        QImage image;
        // Recorded time, pauses left out; it becomes the picture's timestamp as it stands.
        qint64 ms;
    };
    using Job = std::variant<Picture, QByteArray>;

    explicit Encoder(const Settings &settings)
        : m_settings(settings)
    {
    }
    // Closing drops whatever is still queued. The join must come before release(), because the
    // worker uses what release() frees. The thread is not joinable when open() failed or finish()
    // has already joined it.
    ~Encoder()
    {
        {
            std::lock_guard lock(m_mutex);
            m_closing = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        release();
    }

    // Opens the file and both encoders; an error text when it cannot.
    QString open(const QString &path);
    // Only after open() succeeded: run() uses the encoders and frames without checking them.
    void start() { m_thread = std::thread([this] { run(); }); }
    // Returns without waiting for the encoding, so the main thread is held up only for the push.
    void add(Job job)
    {
        {
            std::lock_guard lock(m_mutex);
            m_jobs.push_back(std::move(job));
        }
        m_wake.notify_all();
    }
    // Writes what is queued, then the end of the file; an error text or empty.
    QString finish()
    {
        {
            std::lock_guard lock(m_mutex);
            m_finishing = true;
        }
        m_wake.notify_all();
        // After the join the worker is gone, so m_error can be read without the lock.
        m_thread.join();
        return m_error;
    }

private:
    void run();
    bool writePicture(const Picture &picture);
    bool writeSound(const QByteArray &samples);
    // A null frame tells the encoder that no more input comes and brings out what it still holds.
    bool encode(AVCodecContext *context, AVStream *stream, AVFrame *frame);
    bool close();
    // Works after an open() that stopped half-way: each pointer not yet set is null, which these
    // FFmpeg calls accept. The streams and the format's own memory go with
    // avformat_free_context(), but the file in pb must be closed separately before it.
    void release()
    {
        if (!m_av)
            return;
        m_av->avcodec_free_context(&m_video);
        m_av->avcodec_free_context(&m_audio);
        m_av->av_frame_free(&m_picture);
        m_av->av_frame_free(&m_sound);
        m_av->av_packet_free(&m_packet);
        m_av->sws_freeContext(m_scaler);
        m_scaler = nullptr;
        if (m_format) {
            if (m_format->pb)
                m_av->avio_closep(&m_format->pb);
            m_av->avformat_free_context(m_format);
            m_format = nullptr;
        }
    }

    // A copy, so a later setSettings() does not reach a running recording.
    const Settings m_settings;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    bool m_finishing = false;
    bool m_closing = false;
    QString m_error;

    const FFmpeg *m_av = nullptr;
    AVFormatContext *m_format = nullptr;
    AVCodecContext *m_video = nullptr;
    AVCodecContext *m_audio = nullptr;
    AVStream *m_videoStream = nullptr;
    AVStream *m_audioStream = nullptr;
    AVFrame *m_picture = nullptr;
    AVFrame *m_sound = nullptr;
    AVPacket *m_packet = nullptr;
    SwsContext *m_scaler = nullptr;
    // Starts below zero so that a picture at 0 ms is accepted; still negative in close(), it means
    // no picture was written.
    qint64 m_lastPictureMs = -1;
    // Samples that do not yet fill an encoder frame, carried over to the next block.
    std::vector<float> m_pendingSound;
    // Counted in samples, which is the sound's time base: 44100 is one second.
    int64_t m_soundPts = 0;
};

// Runs on the caller's thread before the worker exists. On failure it returns at once and leaves
// what was made so far to release().
QString VideoRecorder::Encoder::open(const QString &path)
{
    m_av = loadFFmpeg();
    if (!m_av)
        return QStringLiteral("The video libraries are not installed");
    const QByteArray name = QFile::encodeName(path);
    if (m_av->avformat_alloc_output_context2(&m_format, nullptr, "mp4", name.constData()) < 0 || !m_format)
        return QStringLiteral("Cannot make an mp4 file");
    const AVCodec *h264 = m_av->avcodec_find_encoder_by_name("libx264");
    const AVCodec *aac = m_av->avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!h264 || !aac)
        return QStringLiteral("The H.264 or AAC encoder is missing");
    // Formats with this flag keep the codec parameters in the file header instead of the stream.
    // The encoders must know it before avcodec_open2(), which is why the format is made first.
    const bool globalHeader = m_format->oformat->flags & AVFMT_GLOBALHEADER;

    m_video = m_av->avcodec_alloc_context3(h264);
    if (!m_video)
        return QStringLiteral("Out of memory");
    // YUV 4:2:0 stores one colour sample for two by two pixels, so both sides must be even: 481
    // becomes 480.
    m_video->width = m_settings.width & ~1;
    m_video->height = m_settings.height & ~1;
    m_video->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick is a millisecond, so a picture's ms can be used directly as its pts. The frame rate
    // below is only nominal; pictures may come unevenly.
    m_video->time_base = AVRational{1, 1000};
    m_video->framerate = AVRational{m_settings.framesPerSecond, 1};
    m_video->bit_rate = m_settings.videoBitRate;
    m_video->gop_size = m_settings.framesPerSecond; // a key frame at least once a second
    m_video->max_b_frames = 0;
    // A phone-sized clip at 15 pictures a second takes a few milliseconds a
    // picture on one core; x264 would otherwise start one frame thread (each
    // with its own pictures) per half core and hold tens of megabytes.
    m_video->thread_count = kEncoderThreads;
    if (globalHeader)
        m_video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary *videoOptions = nullptr;
    m_av->av_dict_set(&videoOptions, "preset", "veryfast", 0);
    // Without it x264 holds ten pictures ahead to plan its bit rate, and each
    // thread a frame of its own in flight: megabytes of pictures for a clip
    // whose bit rate leaves nothing to plan. Each picture is then coded as it
    // comes, its slices shared by the threads.
    m_av->av_dict_set(&videoOptions, "tune", "zerolatency", 0);
    const int videoOpened = m_av->avcodec_open2(m_video, h264, &videoOptions);
    // avcodec_open2() leaves the options it did not use in the dictionary, so it is freed on
    // success and failure alike.
    m_av->av_dict_free(&videoOptions);
    if (videoOpened < 0)
        return QStringLiteral("Cannot start the H.264 encoder");

    m_audio = m_av->avcodec_alloc_context3(aac);
    if (!m_audio)
        return QStringLiteral("Out of memory");
    // Planar floats: each channel has its own plane, and with one channel there is just data[0].
    m_audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
    m_audio->sample_rate = kSoundRate;
    m_av->av_channel_layout_default(&m_audio->ch_layout, 1);
    m_audio->bit_rate = m_settings.audioBitRate;
    m_audio->time_base = AVRational{1, kSoundRate};
    if (globalHeader)
        m_audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (m_av->avcodec_open2(m_audio, aac, nullptr) < 0)
        return QStringLiteral("Cannot start the AAC encoder");

    m_videoStream = m_av->avformat_new_stream(m_format, nullptr);
    m_audioStream = m_av->avformat_new_stream(m_format, nullptr);
    if (!m_videoStream || !m_audioStream
        || m_av->avcodec_parameters_from_context(m_videoStream->codecpar, m_video) < 0
        || m_av->avcodec_parameters_from_context(m_audioStream->codecpar, m_audio) < 0)
        return QStringLiteral("Cannot make the file's tracks");
    // Only a proposal: avformat_write_header() may choose another time base, so encode() rescales
    // each packet.
    m_videoStream->time_base = m_video->time_base;
    m_audioStream->time_base = m_audio->time_base;

    m_picture = m_av->av_frame_alloc();
    m_sound = m_av->av_frame_alloc();
    m_packet = m_av->av_packet_alloc();
    if (!m_picture || !m_sound || !m_packet)
        return QStringLiteral("Out of memory");
    // av_frame_get_buffer() works out the buffer sizes from these fields, so they must be set
    // before it.
    m_picture->format = m_video->pix_fmt;
    m_picture->width = m_video->width;
    m_picture->height = m_video->height;
    m_sound->format = m_audio->sample_fmt;
    // The encoder takes sound in blocks of exactly this many samples; frame_size is known only
    // once it is open.
    m_sound->nb_samples = m_audio->frame_size > 0 ? m_audio->frame_size : 1024;
    m_sound->sample_rate = kSoundRate;
    if (m_av->av_channel_layout_copy(&m_sound->ch_layout, &m_audio->ch_layout) < 0
        || m_av->av_frame_get_buffer(m_picture, 0) < 0 || m_av->av_frame_get_buffer(m_sound, 0) < 0)
        return QStringLiteral("Out of memory");

    if (m_av->avio_open2(&m_format->pb, name.constData(), AVIO_FLAG_WRITE, nullptr, nullptr) < 0)
        return QStringLiteral("Cannot write %1").arg(path);
    AVDictionary *muxerOptions = nullptr;
    // Moves the index to the front of the file when the trailer is written, so playback can begin
    // before the whole file has arrived; the end of the file takes a second pass for it.
    m_av->av_dict_set(&muxerOptions, "movflags", "+faststart", 0);
    const int written = m_av->avformat_write_header(m_format, &muxerOptions);
    m_av->av_dict_free(&muxerOptions);
    if (written < 0)
        return QStringLiteral("Cannot write %1").arg(path);
    return {};
}

// Takes one job per turn until told to end. Closing is checked first and abandons the queue;
// finishing takes effect only when the queue is empty, so all queued jobs are handled before the
// file is ended.
void VideoRecorder::Encoder::run()
{
    for (;;) {
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [this] { return m_closing || m_finishing || !m_jobs.empty(); });
        if (m_closing)
            return;
        if (m_jobs.empty()) { // finishing, all written
            lock.unlock();
            if (m_error.isEmpty() && !close())
                m_error = QStringLiteral("Cannot finish the video file");
            return;
        }
        // Taken out under the lock but encoded after it is released, so add() never waits for a
        // picture to be encoded.
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        lock.unlock();
        if (!m_error.isEmpty())
            continue; // drop the rest; finish() reports the error
        const bool ok = std::holds_alternative<Picture>(job) ? writePicture(std::get<Picture>(job))
                                                              : writeSound(std::get<QByteArray>(job));
        if (!ok)
            m_error = QStringLiteral("Cannot encode the video");
    }
}

bool VideoRecorder::Encoder::writePicture(const Picture &picture)
{
    const QImage image = fitted(picture.image, QSize(m_video->width, m_video->height));
    // The encoder may still refer to the last picture's buffer; this gives the frame a new one in
    // that case, so that picture is not overwritten.
    if (m_av->av_frame_make_writable(m_picture) < 0)
        return false;
    // Makes the scaler once and returns the same one while the sizes stay the same. The sizes are
    // equal here, so it only converts colours; BGRA is how RGB32 lies in memory on a little-endian
    // machine.
    m_scaler = m_av->sws_getCachedContext(m_scaler, image.width(), image.height(), AV_PIX_FMT_BGRA,
                                          m_video->width, m_video->height, AV_PIX_FMT_YUV420P, SWS_BILINEAR,
                                          nullptr, nullptr, nullptr);
    if (!m_scaler)
        return false;
    const uint8_t *planes[4] = {image.constBits(), nullptr, nullptr, nullptr};
    const int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
    m_av->sws_scale(m_scaler, planes, strides, 0, image.height(), m_picture->data, m_picture->linesize);
    // Timestamps must grow; two pictures in the same millisecond keep one.
    if (picture.ms <= m_lastPictureMs)
        return true;
    m_lastPictureMs = picture.ms;
    m_picture->pts = picture.ms;
    return encode(m_video, m_videoStream, m_picture);
}

// Cuts blocks of any length into encoder frames. With frames of 1024, a block of 1764 samples
// gives one frame and leaves 740; the next 1764 make 2504, which gives two frames and leaves 456.
bool VideoRecorder::Encoder::writeSound(const QByteArray &samples)
{
    const auto *values = reinterpret_cast<const qint16 *>(samples.constData());
    // Maps 16-bit samples to -1.0 up to just under 1.0: 16384 becomes 0.5, and -32768 becomes
    // -1.0.
    for (qsizetype i = 0; i < samples.size() / 2; ++i)
        m_pendingSound.push_back(values[i] / 32768.0f);
    const size_t frameSize = size_t(m_sound->nb_samples);
    size_t used = 0;
    while (m_pendingSound.size() - used >= frameSize) {
        if (m_av->av_frame_make_writable(m_sound) < 0)
            return false;
        std::copy_n(m_pendingSound.begin() + used, frameSize, reinterpret_cast<float *>(m_sound->data[0]));
        used += frameSize;
        m_sound->pts = m_soundPts;
        m_soundPts += frameSize;
        if (!encode(m_audio, m_audioStream, m_sound))
            return false;
    }
    // Erased once after the loop, so the remaining samples are moved once and not for each frame.
    m_pendingSound.erase(m_pendingSound.begin(), m_pendingSound.begin() + used);
    return true;
}

// Sends one frame and then takes every packet that is ready, since one frame may give none or
// several. Taking them all also leaves the encoder able to accept the next frame.
bool VideoRecorder::Encoder::encode(AVCodecContext *context, AVStream *stream, AVFrame *frame)
{
    if (m_av->avcodec_send_frame(context, frame) < 0)
        return false;
    for (;;) {
        const int result = m_av->avcodec_receive_packet(context, m_packet);
        // EAGAIN means the encoder wants more input, EOF that it is empty after a null frame;
        // neither is an error.
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return true;
        if (result < 0)
            return false;
        // From the encoder's ticks to the track's: if the muxer chose 1/16000, a picture at 66 ms
        // gets 1056.
        m_av->av_packet_rescale_ts(m_packet, context->time_base, stream->time_base);
        m_packet->stream_index = stream->index;
        // Takes over the packet's data and leaves m_packet blank, ready for the next round.
        if (m_av->av_interleaved_write_frame(m_format, m_packet) < 0)
            return false;
    }
}

bool VideoRecorder::Encoder::close()
{
    // A file without a picture counts as failed; stop() tells this case apart by the missing
    // cover.
    if (m_lastPictureMs < 0)
        return false;
    // The encoders must give up their last packets before the trailer, which ends the file.
    const bool flushed = encode(m_video, m_videoStream, nullptr) && encode(m_audio, m_audioStream, nullptr);
    const bool ended = m_av->av_write_trailer(m_format) >= 0;
    // Also sets pb to null, so release() does not close it again.
    const bool closed = m_av->avio_closep(&m_format->pb) >= 0;
    return flushed && ended && closed;
}

VideoRecorder::VideoRecorder(QObject *parent)
    : QObject(parent)
{
}

VideoRecorder::~VideoRecorder()
{
    cancel();
}

qint64 VideoRecorder::duration() const
{
    // After 3000 ms in earlier pieces and 1200 ms in this one the result is 4200; time spent
    // paused is not counted.
    return m_recordedMs + (m_recording ? m_piece.elapsed() : 0);
}

bool VideoRecorder::record(const QString &path)
{
    if (m_recording)
        return true;
    // An existing encoder means the recording is paused: it goes on in its file, and `path` is not
    // used.
    if (!m_encoder) {
        CameraCaptureSource *source = m_source ? m_source.data() : CameraCaptureSource::current();
        if (!source) {
            fail(kErrorNoCamera, QStringLiteral("This device has no camera"));
            return false;
        }
        m_encoder = std::make_unique<Encoder>(m_settings);
        const QString error = m_encoder->open(path);
        if (!error.isEmpty()) {
            // The encoder goes first, so that the file is closed before it is removed.
            m_encoder.reset();
            QFile::remove(path);
            fail(loadFFmpeg() ? kErrorEncode : kErrorUnavailable, error);
            return false;
        }
        m_encoder->start();
        m_path = path;
        m_recordedMs = 0;
        m_soundSamples = 0;
        m_cover = QImage();
        // Remembered for the whole clip, so setCameraSource() during a pause does not switch
        // cameras half-way.
        m_activeSource = source;
    }
    // Set before the source starts: addFrame() ignores frames while this is false, and duration()
    // reads the timer.
    m_recording = true;
    m_piece.start();
    m_activeSource->startFrames([this](const QImage &frame) { addFrame(frame); }, m_settings.framesPerSecond);

    if (auto *devices = multimedia())
        m_microphone = devices->openSoundInput(kSoundRate, 1);
    if (m_microphone) {
        connect(m_microphone->device(), &QIODevice::readyRead, this, &VideoRecorder::addSound);
    } else {
        m_toneTimer = new QTimer(this);
        connect(m_toneTimer, &QTimer::timeout, this, &VideoRecorder::addSound);
        m_toneTimer->start(40);
    }
    return true;
}

void VideoRecorder::addFrame(const QImage &frame)
{
    // Frames that arrive after a pause or stop are dropped here.
    if (!m_recording || !m_encoder)
        return;
    const qint64 ms = duration();
    if (ms >= m_settings.maxDurationMs) {
        // Not from inside the source's frame handler, which stop() clears;
        // a second stop finds nothing left to do.
        QTimer::singleShot(0, this, &VideoRecorder::stop);
        return;
    }
    // Has the same even size as the video, and also shows stop() that at least one picture came.
    if (m_cover.isNull())
        m_cover = fitted(frame, QSize(m_settings.width & ~1, m_settings.height & ~1));
    m_encoder->add(Encoder::Picture{frame, ms});
    emit durationChanged(ms);
}

void VideoRecorder::addSound()
{
    if (!m_recording || !m_encoder)
        return;
    QByteArray samples;
    if (m_microphone) {
        samples = m_microphone->device()->readAll();
        m_soundSamples += samples.size() / 2;
    } else {
        // A quiet tone for the time recorded so far, so sound and pictures
        // stay the same length.
        const qint64 due = duration() * kSoundRate / 1000;
        // Counts from the recorded time and not from the timer's ticks, so late ticks catch up:
        // after 1764 samples at 40 ms, a tick at 85 ms is due 3748 and adds 1984.
        const qint64 count = due - m_soundSamples;
        if (count <= 0)
            return;
        samples.resize(count * 2);
        auto *values = reinterpret_cast<qint16 *>(samples.data());
        // The phase runs on from the samples already made, so blocks join without a jump in the
        // wave.
        for (qint64 i = 0; i < count; ++i)
            values[i] = qint16(3000 * std::sin(kTwoPi * 440.0 * double(m_soundSamples + i) / kSoundRate));
        m_soundSamples = due;
    }
    if (!samples.isEmpty())
        m_encoder->add(samples);
}

void VideoRecorder::stopDevices()
{
    if (m_activeSource)
        m_activeSource->stopFrames();
    m_microphone.reset();
    delete m_toneTimer;
    m_toneTimer = nullptr;
}

void VideoRecorder::pause()
{
    if (!m_recording)
        return;
    // Before m_recording is cleared, since addSound() does nothing after that and the last samples
    // would be lost.
    addSound();
    // The limit is noticed only when a frame arrives, so a piece can run over: 10030 ms is
    // reported as 10000.
    m_recordedMs = std::min(m_recordedMs + m_piece.elapsed(), m_settings.maxDurationMs);
    m_recording = false;
    stopDevices();
}

// Works from a running or a paused recording; pause() does nothing in the second case. finish()
// blocks the caller until the worker has written the queue and ended the file.
void VideoRecorder::stop()
{
    if (!m_encoder)
        return;
    pause();
    const QString error = m_encoder->finish();
    // Released before any signal, so a slot can start the next recording, and before the file may
    // be removed, so it is closed by then.
    m_encoder.reset();
    m_activeSource = nullptr;
    if (!error.isEmpty() || m_cover.isNull()) {
        QFile::remove(m_path);
        fail(m_cover.isNull() ? kErrorNothingRecorded : kErrorEncode,
             m_cover.isNull() ? QStringLiteral("Nothing was recorded") : error);
        return;
    }
    emit finished(m_path, m_cover, m_recordedMs);
}

// Unlike stop(), takes no last sound, lets the encoder drop its queue and emits nothing.
void VideoRecorder::cancel()
{
    if (!m_encoder)
        return;
    m_recording = false;
    stopDevices();
    m_encoder.reset();
    m_activeSource = nullptr;
    QFile::remove(m_path);
}

void VideoRecorder::fail(int code, const QString &text)
{
    emit errorOccurred(code, text);
}

} // namespace platform
