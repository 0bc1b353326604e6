#include "platform/media/FFmpeg.h"
#include "platform/media/MediaPlayer.h"
#include "platform/media/PicturePool.h"
#include "platform/media/PlanarPicture.h"
#include "platform/media/VideoView.h"
#include "VoiceRecording.h"
#include "platform/foundation/MemoryUse.h"
#include "platform/ui/ViewController.h"

#include "support/EmulatorProcess.h"
#include "support/LocalHttpServer.h"
#include "support/TcpProxy.h"
#include "support/Wait.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QBuffer>
#include <QtEndian>
#include <QDir>
#include <QScopeGuard>
#include <QImage>
#include <QPointer>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThreadPool>

#include <httplib.h>

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <cstdio>
#include <memory>
#include <set>
#include <thread>
#include <utility>
#include <vector>

using platform::MediaPlayer;

namespace {

QString mediaFile(const char *name)
{
    return QStringLiteral(ORBIT_EMULATOR_MEDIA_DIR "/") + QLatin1String(name);
}

// Everything a player reported, in order.
struct Watch
{
    explicit Watch(MediaPlayer &player)
    {
        QObject::connect(&player, &MediaPlayer::positionChanged, [this](qint64 ms) { positions.push_back(ms); });
        QObject::connect(&player, &MediaPlayer::frameChanged, [this](const QImage &) { ++frames; });
        QObject::connect(&player, &MediaPlayer::bufferingChanged, [this](bool on) { buffering.push_back(on); });
        QObject::connect(&player, &MediaPlayer::finished, [this] { ++finished; });
        QObject::connect(&player, &MediaPlayer::errorOccurred, [this](int code, const QString &) { errors.push_back(code); });
    }
    std::vector<qint64> positions;
    std::vector<bool> buffering;
    std::vector<int> errors;
    int frames = 0;
    int finished = 0;
};

// Runs `act` once on the player's thread right before the next call its
// worker sent reaches the player.
class BeforeNextCall : public QObject
{
public:
    BeforeNextCall(MediaPlayer &player, std::function<void()> act)
        : m_act(std::move(act))
    {
        player.installEventFilter(this);
    }
    [[nodiscard]] bool done() const { return !m_act; }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MetaCall && m_act)
            std::exchange(m_act, nullptr)();
        return false;
    }

private:
    std::function<void()> m_act;
};

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The pictures a plain FFmpeg loop gets out of a file: every packet read is
// decoded, whatever failed before it.
int plainPictures(const QString &path)
{
    const platform::FFmpeg *av = platform::loadFFmpeg();
    AVFormatContext *format = nullptr;
    if (!av || av->avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return -1;
    int pictures = -1;
    const int index = av->avformat_find_stream_info(format, nullptr) >= 0
                          ? av->av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0)
                          : -1;
    const AVCodec *codec = index >= 0 ? av->avcodec_find_decoder(format->streams[index]->codecpar->codec_id) : nullptr;
    AVCodecContext *context = codec ? av->avcodec_alloc_context3(codec) : nullptr;
    AVPacket *packet = av->av_packet_alloc();
    AVFrame *frame = av->av_frame_alloc();
    if (context && av->avcodec_parameters_to_context(context, format->streams[index]->codecpar) >= 0
        && av->avcodec_open2(context, codec, nullptr) >= 0) {
        pictures = 0;
        const auto receive = [&] {
            while (av->avcodec_receive_frame(context, frame) >= 0) {
                pictures += (frame->flags & AV_FRAME_FLAG_CORRUPT) ? 0 : 1;
                av->av_frame_unref(frame);
            }
        };
        while (av->av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == index)
                av->avcodec_send_packet(context, packet);
            av->av_packet_unref(packet);
            receive();
        }
        av->avcodec_send_packet(context, nullptr);
        receive();
    }
    av->av_frame_free(&frame);
    av->av_packet_free(&packet);
    av->avcodec_free_context(&context);
    av->avformat_close_input(&format);
    return pictures;
}

// Each picture once, in order: every position later than the one before.
bool rising(const std::vector<qint64> &values)
{
    return std::adjacent_find(values.begin(), values.end(), std::greater_equal<>()) == values.end();
}

// 1.3 times a lesson's own rate, its bytes over its 20 s (a playlist's
// segments together).
qint64 linkRate(const char *name)
{
    const QDir media(QStringLiteral(ORBIT_EMULATOR_MEDIA_DIR));
    const QString base = QString::fromLatin1(name).section(QLatin1Char('.'), 0, 0);
    qint64 bytes = 0;
    if (QByteArray(name).endsWith(".m3u8")) {
        for (const QFileInfo &segment : media.entryInfoList({base + QStringLiteral("-*.ts")}))
            bytes += segment.size();
    } else {
        bytes = QFileInfo(media.filePath(QLatin1String(name))).size();
    }
    return bytes * 13 / 10 / 20;
}

} // namespace

TEST(MediaPlayerTest, PlaysALocalClipToItsEndInRealTime)
{
    MediaPlayer player;
    Watch watch(player);
    platform::VideoView view;
    view.resize(160, 120);
    view.setPlayer(&player);
    player.setSource(QUrl::fromLocalFile(mediaFile("clip.mp4")));
    ASSERT_SOON(player.state() == MediaPlayer::State::Paused && !player.cover().isNull(), 5000);
    EXPECT_NEAR(player.duration(), 6000, 100);
    EXPECT_EQ(player.loadedPosition(), player.duration()); // a file is there whole
    EXPECT_EQ(player.cover().size(), QSize(320, 240));
    EXPECT_TRUE(player.hasVideo());
    // Paused on the cover: nothing moves.
    QTest::qWait(300);
    EXPECT_EQ(watch.frames, 1);

    QElapsedTimer clock;
    clock.start();
    player.play();
    EXPECT_EQ(player.state(), MediaPlayer::State::Playing);
    ASSERT_SOON(watch.finished == 1, 15000);
    EXPECT_GE(clock.elapsed(), 5000); // the clip's own pace, not as fast as it decodes
    EXPECT_EQ(player.state(), MediaPlayer::State::Ended);
    EXPECT_TRUE(rising(watch.positions));
    EXPECT_GE(watch.positions.back(), 5800);
    EXPECT_GE(watch.frames, 80); // 15 a second for 6 s
    EXPECT_TRUE(watch.errors.empty());
    EXPECT_FALSE(view.picture().isNull());
    EXPECT_EQ(view.grab().toImage().pixelColor(80, 60), view.picture().scaled(160, 120).pixelColor(80, 60));

    // Play after the end starts over.
    player.setPlaybackRate(8);
    player.play();
    ASSERT_SOON(watch.finished == 2, 5000);
}

// Pictures are made RGB32 on the decoder's thread when the main thread keeps
// up, and wait as the decoder made them when it does not: a clip of red,
// green and blue bands (brightest on the right) shows its bands at their
// colours either way, as every picture shown, as the first picture kept, and
// as the view paints it.
TEST(MediaPlayerTest, PicturesShowTheClipsOwnColours)
{
    MediaPlayer player;
    platform::VideoView view;
    view.resize(240, 180);
    view.setPlayer(&player);
    std::vector<QImage> shown;
    QObject::connect(&player, &MediaPlayer::frameChanged, &player, [&](const QImage &frame) { shown.push_back(frame); });
    player.setSource(QUrl::fromLocalFile(mediaFile("short-3.mp4")));
    ASSERT_SOON(player.state() == MediaPlayer::State::Paused && !player.currentFrame().isNull(), 5000);
    const QImage painted = view.grab().toImage();
    // A busy main thread: the pictures made meanwhile wait as decoded.
    player.play();
    ASSERT_SOON(shown.size() >= 3, 5000);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::size_t beforeBusy = shown.size();
    ASSERT_SOON(shown.size() >= beforeBusy + 4, 5000);
    player.pause();
    struct Band
    {
        int y; // of 360
        QColor colour;
    };
    for (const Band &band : {Band{60, Qt::red}, Band{180, Qt::green}, Band{300, Qt::blue}}) {
        SCOPED_TRACE(band.colour.name().toStdString());
        const auto near = [&band](const QColor &seen) {
            return std::abs(seen.red() - band.colour.red()) <= 24 && std::abs(seen.green() - band.colour.green()) <= 24
                   && std::abs(seen.blue() - band.colour.blue()) <= 24;
        };
        for (std::size_t i = 0; i < shown.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_TRUE(near(shown[i].pixelColor(470, band.y)));
            // Dark on the left, as the clip is.
            EXPECT_LT(shown[i].pixelColor(10, band.y).value(), 40);
        }
        EXPECT_TRUE(near(player.cover().pixelColor(470, band.y)));
        EXPECT_TRUE(near(painted.pixelColor(235, band.y / 2)));
    }
    EXPECT_EQ(player.cover().size(), QSize(480, 360));
}

// A frame in any layout is kept in well under half its RGB32 picture's
// memory and comes back at its colours, also once the frame itself is let
// go: the decoder's limited-range and full-range 4:2:0, held as they are, and
// a 4:4:4 frame converted on the way.
TEST(PlanarPictureTest, KeepsAFrameInUnderHalfItsMemoryAtItsColours)
{
    const platform::FFmpeg *av = platform::loadFFmpeg();
    ASSERT_NE(av, nullptr);
    struct Case
    {
        AVPixelFormat format;
        int y, u, v;
        QColor colour;
        int tolerance; // a layout converted on the way loses a little
    };
    const Case cases[] = {
        {AV_PIX_FMT_YUV420P, 81, 90, 240, QColor(255, 0, 0), 6},   // red, limited range
        {AV_PIX_FMT_YUV420P, 145, 54, 34, QColor(0, 255, 0), 6},   // green, limited range
        {AV_PIX_FMT_YUVJ420P, 76, 85, 255, QColor(255, 0, 0), 6},  // red, full range
        {AV_PIX_FMT_YUV444P, 41, 240, 110, QColor(0, 0, 255), 24}, // blue, another layout
    };
    SwsContext *fromFrame = nullptr;
    SwsContext *toImage = nullptr;
    SwsContext *directImage = nullptr;
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.format));
        AVFrame *frame = av->av_frame_alloc();
        ASSERT_NE(frame, nullptr);
        frame->format = c.format;
        frame->width = 640;
        frame->height = 360;
        ASSERT_GE(av->av_frame_get_buffer(frame, 0), 0);
        const bool subsampled = c.format != AV_PIX_FMT_YUV444P;
        for (int plane = 0; plane < 3; ++plane) {
            const int rows = plane > 0 && subsampled ? 180 : 360;
            const int columns = plane > 0 && subsampled ? 320 : 640;
            for (int row = 0; row < rows; ++row)
                std::memset(frame->data[plane] + row * frame->linesize[plane], plane == 0 ? c.y : plane == 1 ? c.u : c.v,
                            columns);
        }
        std::size_t frameBytes = 0;
        for (const AVBufferRef *buffer : frame->buf)
            frameBytes += buffer ? buffer->size : 0;
        const auto picture = platform::PlanarPicture::fromFrame(av, fromFrame, frame);
        const QImage direct = platform::PlanarPicture::imageFromFrame(av, directImage, frame);
        av->av_frame_free(&frame); // the picture holds what it needs
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.size(), QSize(640, 360));
        // A 4:2:0 frame is held as it is, no copy made; another layout is
        // copied as 4:2:0. Either way well under half its RGB32 picture.
        EXPECT_EQ(picture.bytes(), subsampled ? frameBytes : 640u * 360u * 3u / 2u);
        EXPECT_LT(picture.bytes(), 640u * 360u * 4u / 2u);
        // Kept and made RGB32 later, or made RGB32 at once, the same colours.
        for (const QImage &image : {picture.toImage(av, toImage), direct}) {
            ASSERT_EQ(image.size(), QSize(640, 360));
            for (const QPoint at : {QPoint(0, 0), QPoint(320, 180), QPoint(639, 359)}) {
                const QColor seen = image.pixelColor(at);
                EXPECT_NEAR(seen.red(), c.colour.red(), c.tolerance) << at.x();
                EXPECT_NEAR(seen.green(), c.colour.green(), c.tolerance) << at.x();
                EXPECT_NEAR(seen.blue(), c.colour.blue(), c.tolerance) << at.x();
            }
        }
    }
    av->sws_freeContext(fromFrame);
    av->sws_freeContext(toImage);
    av->sws_freeContext(directImage);
}

// A main thread busy for a second (a screen being built) finds two pictures
// waiting, not a queue of the second's pictures, each holding a frame's
// memory until it is shown; the pictures then go on from the next one, none
// lost.
TEST(MediaPlayerTest, ABusyMainThreadFindsTwoPicturesWaiting)
{
    MediaPlayer player;
    Watch watch(player);
    player.setSource(QUrl::fromLocalFile(mediaFile("clip.mp4")));
    ASSERT_SOON(player.state() == MediaPlayer::State::Paused, 5000);
    player.play();
    ASSERT_SOON(watch.frames >= 3, 5000);
    QCoreApplication::processEvents();
    const int before = watch.frames;
    const std::size_t shown = watch.positions.size();

    std::this_thread::sleep_for(std::chrono::milliseconds(1000)); // the busy main thread: 15 pictures' time
    QCoreApplication::processEvents();
    EXPECT_GE(watch.frames - before, 2);
    EXPECT_LE(watch.frames - before, 3);
    ASSERT_GT(watch.positions.size(), shown);
    EXPECT_LE(watch.positions.at(shown) - watch.positions.at(shown - 1), 100); // the next picture, 67 ms on

    const int after = watch.frames;
    ASSERT_SOON(watch.frames >= after + 10, 5000);
    EXPECT_TRUE(rising(watch.positions));
}

// A seek shows the picture there first, playing or paused; paused, that
// picture alone, also when a picture made while playing is still on its way
// to the screen as the pause and the seek are asked for.
TEST(MediaPlayerTest, SeeksForwardAndBackPlayingAndPaused)
{
    MediaPlayer player;
    Watch watch(player);
    player.setSource(QUrl::fromLocalFile(mediaFile("clip.mp4")));
    ASSERT_SOON(player.state() == MediaPlayer::State::Paused, 5000);
    player.play();
    ASSERT_SOON(player.position() >= 500, 3000);

    for (const qint64 to : {4000, 1000}) {
        SCOPED_TRACE(to);
        const size_t sought = watch.positions.size();
        player.seek(to);
        ASSERT_SOON(watch.positions.size() > sought, 3000);
        EXPECT_GE(watch.positions.at(sought), to);
        EXPECT_LT(watch.positions.at(sought), to + 200);
    }

    // A silent local video's worker sends the player nothing but pictures
    // while it plays: the pause and the seek come right before the next one
    // made reaches the player.
    size_t sought = 0;
    int frames = 0;
    BeforeNextCall hook(player, [&] {
        sought = watch.positions.size();
        frames = watch.frames;
        player.pause();
        player.seek(3000);
    });
    ASSERT_SOON(hook.done() && watch.positions.size() > sought && watch.positions.back() >= 3000, 3000);
    EXPECT_EQ(watch.frames, frames + 1);
    EXPECT_EQ(watch.positions.size(), sought + 1);
    EXPECT_LT(watch.positions.back(), 3200);
    EXPECT_EQ(player.state(), MediaPlayer::State::Paused);
    // It stayed there: played on, the next picture is the one after it.
    player.play();
    ASSERT_SOON(watch.positions.size() > sought + 1, 3000);
    EXPECT_GT(watch.positions.at(sought + 1), watch.positions.at(sought));
    EXPECT_LE(watch.positions.at(sought + 1), watch.positions.at(sought) + 100);
    EXPECT_EQ(watch.finished, 0);
}

// The players' pictures: memory let go on any thread (the main thread drops
// what a worker made) serves the next picture of that size, a picture still
// held anywhere is never handed out again, the memory let go last serves
// first, and idle memory stays bounded.
TEST(PicturePoolTest, MemoryComesBackFromAnyThreadOnlyWhenNobodyHoldsItAndIdleMemoryIsBounded)
{
    auto &pool = platform::PicturePool::shared();
    const QSize odd(333, 111); // a size no other test's player makes
    QImage first = pool.take(odd);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.size(), odd);
    EXPECT_EQ(first.format(), QImage::Format_RGB32);
    EXPECT_EQ(first.bytesPerLine() % 64, 0);
    first.fill(Qt::red);
    const uchar *memory = first.constBits();

    // Held by a copy: the next picture is other memory.
    QImage shown = first;
    first = QImage();
    const QImage second = pool.take(odd);
    EXPECT_NE(second.constBits(), memory);
    EXPECT_EQ(shown.pixel(10, 10), QColor(Qt::red).rgb());

    // The last copy goes on another thread: its memory serves the next picture.
    std::thread([picture = std::move(shown)]() mutable { picture = QImage(); }).join();
    QImage third = pool.take(odd);
    EXPECT_EQ(third.constBits(), memory);

    // Of two let go, the one let go last serves first: it is the likeliest
    // still in the cache.
    QImage fourth = pool.take(odd);
    const uchar *older = third.constBits();
    const uchar *newer = fourth.constBits();
    third = QImage();
    fourth = QImage();
    const QImage fifth = pool.take(odd);
    const QImage sixth = pool.take(odd);
    EXPECT_EQ(fifth.constBits(), newer);
    EXPECT_EQ(sixth.constBits(), older);

    // Many large pictures let go at once: only a bounded amount stays.
    std::vector<QImage> large;
    for (int i = 0; i < 12; ++i)
        large.push_back(pool.take(QSize(1280, 720)));
    large.clear();
    EXPECT_GT(pool.idleBytes(), 0u);
    EXPECT_LE(pool.idleBytes(), platform::PicturePool::kMaxPlayerIdleBytes);
}

// A 720p lesson's player holds three pictures at once (shown, waiting, being
// made) and lets them all go as its clip ends: the next clip's three are that
// memory, already faulted in, not fresh pictures. Larger pictures keep no
// more idle than that, and one smaller picture let go brings the idle memory
// back to the small bound.
TEST(PicturePoolTest, ThePicturesOfOnePlayerWaitIdleForTheNextClip)
{
    QThreadPool::globalInstance()->waitForDone(); // the players of earlier tests hand back theirs
    auto &pool = platform::PicturePool::shared();
    pool.dropIdle();
    const std::vector<QSize> sizes = {{1280, 720}, {960, 540}, {640, 360}};
    for (const QSize size : sizes) {
        SCOPED_TRACE(size.width());
        std::vector<QImage> clip(3);
        std::set<const uchar *> memory;
        for (QImage &picture : clip) {
            picture = pool.take(size);
            ASSERT_FALSE(picture.isNull());
            memory.insert(picture.constBits());
        }
        const std::size_t bytes = std::size_t(clip.front().sizeInBytes());
        clip.assign(3, QImage());
        EXPECT_EQ(pool.idleBytes(), 3 * bytes);
        for (QImage &picture : clip) {
            picture = pool.take(size);
            EXPECT_EQ(memory.count(picture.constBits()), 1u);
        }
        EXPECT_EQ(pool.idleBytes(), 0u);
    }

    std::vector<QImage> large(3);
    for (QImage &picture : large)
        picture = pool.take(QSize(1920, 1080));
    large.clear();
    EXPECT_GT(pool.idleBytes(), 0u);
    EXPECT_LE(pool.idleBytes(), platform::PicturePool::kMaxPlayerIdleBytes);
    QImage small = pool.take(QSize(320, 240));
    small = QImage();
    EXPECT_LE(pool.idleBytes(), platform::PicturePool::kMaxIdleBytes);
    pool.dropIdle();
}

// A screen that played a clip closes: the pictures its player left idle go
// back to the system instead of staying resident for a player that may never
// come (the live classroom grew by them, screen after screen).
TEST(PicturePoolTest, IdlePictureMemoryIsLetGoWhenAScreenCloses)
{
    auto &pool = platform::PicturePool::shared();
    pool.dropIdle();
    auto *screen = new platform::ViewController;
    auto *player = new MediaPlayer(screen);
    auto *view = new platform::VideoView(screen);
    view->setPlayer(player);
    Watch watch(*player);
    player->setSource(QUrl::fromLocalFile(mediaFile("clip.mp4")));
    player->play();
    ASSERT_SOON(watch.frames >= 10, 5000);
    // Pictures already shown come back idle while it plays.
    ASSERT_SOON(pool.idleBytes() > 0, 5000);

    const int releases = platform::MemoryUse::releases();
    QPointer<platform::ViewController> closed(screen);
    screen->deleteLater(); // as a pop deletes it
    ASSERT_SOON(closed.isNull(), 5000);
    ASSERT_SOON(platform::MemoryUse::releases() > releases, 5000);
    EXPECT_EQ(pool.idleBytes(), 0u);
}

TEST(MediaPlayerTest, PlaysVoiceWithoutPictureKeepingTime)
{
    // A voice message: sound alone, 8 kHz mono.
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("voice.wav"));
    qint64 length = 0;
    ASSERT_NO_FATAL_FAILURE(recordVoice(wav, 1000, &length));
    MediaPlayer player;
    Watch watch(player);
    player.setSource(QUrl::fromLocalFile(wav));
    ASSERT_SOON(player.state() == MediaPlayer::State::Paused, 5000);
    EXPECT_FALSE(player.hasVideo());
    EXPECT_NEAR(player.duration(), length, 150);
    QElapsedTimer clock;
    clock.start();
    player.play();
    ASSERT_SOON(watch.finished == 1, length + 5000);
    EXPECT_GE(clock.elapsed(), length * 3 / 5); // kept time with no sound device
    EXPECT_TRUE(rising(watch.positions));
}

// Damaged and foreign files end in an error, never a crash, a hang or a
// reported end.
TEST(MediaPlayerTest, BadFilesEndInErrors)
{
    QTemporaryDir dir;
    QFile clip(mediaFile("clip.mp4"));
    ASSERT_TRUE(clip.open(QIODevice::ReadOnly));
    const QByteArray bytes = clip.readAll();
    QByteArray random(64 * 1024, '\0');
    QRandomGenerator generator(23);
    for (char &byte : random)
        byte = char(generator.bounded(256));
    QByteArray png;
    {
        QImage picture(32, 32, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
    }
    const QByteArray wide = readAll(QStringLiteral(ORBIT_MEDIA_WIDE_CLIP));
    ASSERT_FALSE(wide.isEmpty());
    const struct
    {
        const char *name;
        QByteArray content;
        int code;
        const char *says = "";
    } cases[] = {
        {"truncated.mp4", bytes.left(bytes.size() / 2), MediaPlayer::kErrorFormat},
        {"header-only.mp4", bytes.left(600), MediaPlayer::kErrorFormat},
        {"random.mp4", random, MediaPlayer::kErrorFormat},
        {"empty.mp4", QByteArray(), MediaPlayer::kErrorFormat},
        {"picture.mp4", png, MediaPlayer::kErrorFormat},
        // A playlist dressed as a clip must not make the app fetch anything.
        {"playlist.mp4", "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\nhttp://127.0.0.1:9/x.ts\n#EXT-X-ENDLIST\n",
         MediaPlayer::kErrorFormat},
        {"clip.wav", bytes.left(bytes.size() / 3), MediaPlayer::kErrorFormat},
        {"wide.mp4", wide, MediaPlayer::kErrorFormat, "too large"},
    };
    for (const auto &item : cases) {
        SCOPED_TRACE(item.name);
        const QString path = dir.filePath(QLatin1String(item.name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(item.content);
        file.close();
        MediaPlayer player;
        Watch watch(player);
        player.setPlaybackRate(50);
        player.setSource(QUrl::fromLocalFile(path));
        player.play();
        ASSERT_SOON(player.state() != MediaPlayer::State::Loading, 5000);
        player.play();
        ASSERT_SOON(player.state() == MediaPlayer::State::Failed, 10000);
        EXPECT_EQ(player.errorCode(), item.code);
        EXPECT_FALSE(player.errorText().isEmpty());
        EXPECT_TRUE(player.errorText().contains(QLatin1String(item.says))) << player.errorText().toStdString();
        EXPECT_EQ(watch.errors, std::vector<int>{item.code});
        EXPECT_EQ(watch.finished, 0);
    }
    MediaPlayer missing;
    missing.setSource(QUrl::fromLocalFile(dir.filePath(QStringLiteral("none.mp4"))));
    ASSERT_SOON(missing.state() == MediaPlayer::State::Failed, 5000);
    EXPECT_EQ(missing.errorCode(), MediaPlayer::kErrorOpen);
    MediaPlayer foreign;
    foreign.setSource(QUrl(QStringLiteral("ftp://127.0.0.1/clip.mp4")));
    ASSERT_SOON(foreign.state() == MediaPlayer::State::Failed, 5000);
    EXPECT_EQ(foreign.errorCode(), MediaPlayer::kErrorOpen);
    // A lesson or clip without an address says so instead of loading for ever.
    for (const QUrl &empty : {QUrl(), QUrl(QString())}) {
        MediaPlayer player;
        QSignalSpy errors(&player, &MediaPlayer::errorOccurred);
        player.setSource(empty);
        EXPECT_EQ(player.state(), MediaPlayer::State::Loading);
        ASSERT_TRUE(errors.wait(5000));
        EXPECT_EQ(player.state(), MediaPlayer::State::Failed);
        EXPECT_EQ(player.errorCode(), MediaPlayer::kErrorOpen);
        // stop() is how a player is emptied: no error.
        player.stop();
        EXPECT_EQ(player.state(), MediaPlayer::State::Idle);
        EXPECT_EQ(player.errorCode(), 0);
    }
}

// 60 kB of zeros mid-way through a clip, which FFmpeg's own player plays
// through: the stretch is skipped to the next readable picture, the clip
// plays to its end, and seeking works afterwards.
TEST(MediaPlayerTest, ADamagedStretchIsSkippedToTheNextReadablePicture)
{
    QTemporaryDir dir;
    QFile clip(QStringLiteral(ORBIT_MEDIA_THIN_CLIP));
    ASSERT_TRUE(clip.open(QIODevice::ReadOnly));
    QByteArray bytes = clip.readAll();
    ASSERT_GT(bytes.size(), 200 * 1024);
    bytes.replace(bytes.size() / 2 - 30 * 1024, 60 * 1024, QByteArray(60 * 1024, '\0'));
    const QString path = dir.filePath(QStringLiteral("damaged.mp4"));
    QFile damaged(path);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(bytes);
    damaged.close();

    MediaPlayer player;
    Watch watch(player);
    player.setPlaybackRate(8);
    player.setSource(QUrl::fromLocalFile(path));
    ASSERT_SOON(player.state() == MediaPlayer::State::Paused, 5000);
    const qint64 duration = player.duration();
    player.play();
    ASSERT_SOON(watch.finished == 1 || player.state() == MediaPlayer::State::Failed, 20000);
    EXPECT_TRUE(watch.errors.empty()) << player.errorText().toStdString();
    EXPECT_EQ(watch.finished, 1);
    EXPECT_TRUE(rising(watch.positions));
    // Pictures on both sides of the stretch, with a gap where it was.
    ASSERT_FALSE(watch.positions.empty());
    EXPECT_GE(watch.positions.back(), duration - 500);
    qint64 widest = 0;
    for (size_t i = 1; i < watch.positions.size(); ++i)
        widest = std::max(widest, watch.positions[i] - watch.positions[i - 1]);
    EXPECT_GT(widest, 1000); // 30 pictures a second elsewhere

    // Seek and play still obey after the damage.
    const int frames = watch.frames;
    player.seek(2000);
    ASSERT_SOON(watch.frames > frames, 5000);
    EXPECT_NEAR(player.position(), 2000, 200);
    player.play();
    ASSERT_SOON(watch.finished == 2, 20000);
}

class MediaStreamTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(m_emulator.start(&error)) << error.toStdString();
    }
    QUrl media(const char *name) const
    {
        return QUrl(m_emulator.filesBase() + QStringLiteral("/media/") + QLatin1String(name));
    }
    void setFault(const char *fault)
    {
        httplib::Client admin("127.0.0.1", m_emulator.port(QStringLiteral("admin")));
        const auto reply = admin.Post((std::string("/admin/setting?key=media.fault&value=") + fault).c_str());
        ASSERT_TRUE(reply);
        ASSERT_EQ(reply->status, 200) << reply->body;
    }

    EmulatorProcess m_emulator;
};

TEST_F(MediaStreamTest, PlaysProgressiveAndHlsFromTheServer)
{
    for (const char *name : {"clip.mp4", "clip.m3u8"}) {
        SCOPED_TRACE(name);
        MediaPlayer player;
        Watch watch(player);
        player.setPlaybackRate(3);
        QSignalSpy loaded(&player, &MediaPlayer::loadedChanged);
        player.setSource(media(name));
        ASSERT_SOON(player.state() == MediaPlayer::State::Paused, 10000);
        EXPECT_NEAR(player.duration(), 6000, 200);
        player.play();
        ASSERT_SOON(player.position() > 1000, 5000);
        // What has been read runs ahead of what is shown.
        EXPECT_GE(player.loadedPosition(), player.position());
        ASSERT_FALSE(loaded.isEmpty());
        EXPECT_EQ(loaded.last().at(0).toLongLong(), player.loadedPosition());
        player.seek(4000);
        ASSERT_SOON(watch.finished == 1, 10000);
        EXPECT_TRUE(watch.errors.empty());
        EXPECT_GE(watch.frames, 20);
    }
}

namespace {

// A seek at, just before or past the end of the stream at `url` ends it as
// playing to the end does, playing or paused (where what is left of the last
// picture runs out once played): it must not leave the player buffering for
// good, nor start it over, nor go on from where it was.
void expectASeekNearTheEndEndsIt(const QUrl &url, qint64 fromEnd, bool playing)
{
    MediaPlayer player;
    Watch watch(player);
    player.setSource(url);
    ASSERT_SOON(player.state() == MediaPlayer::State::Paused, 10000);
    if (playing) {
        player.play();
        ASSERT_SOON(player.position() >= 300, 5000);
    }
    const size_t sought = watch.positions.size();
    const int frames = watch.frames;
    player.seek(player.duration() - fromEnd);
    if (!playing) {
        // Paused, the last picture (if any is left) shows; a play ends it.
        ASSERT_SOON(watch.finished == 1 || watch.frames > frames, 8000);
        if (watch.finished == 0)
            player.play();
    }
    ASSERT_SOON(watch.finished == 1 || player.state() == MediaPlayer::State::Failed, 8000);
    EXPECT_EQ(player.state(), MediaPlayer::State::Ended) << player.errorText().toStdString();
    EXPECT_EQ(player.position(), player.duration());
    EXPECT_FALSE(player.isBuffering());
    // Nothing from the start was shown on the way.
    for (size_t i = sought; i < watch.positions.size(); ++i)
        EXPECT_GE(watch.positions[i], player.duration() - 1000) << i;
    // A play from there starts over.
    const size_t before = watch.positions.size();
    player.play();
    ASSERT_SOON(watch.positions.size() > before, 5000);
    EXPECT_LT(watch.positions.at(before), 1000);
}

} // namespace

TEST_F(MediaStreamTest, ASeekToTheEndOfAStreamEndsIt)
{
    for (const char *name : {"clip.m3u8", "clip.mp4"}) {
        for (const qint64 fromEnd : {0, 1, 20, 40, -5000}) {
            for (const bool playing : {true, false}) {
                SCOPED_TRACE(std::string(name) + ", " + std::to_string(fromEnd) + " ms before the end, "
                             + (playing ? "playing" : "paused"));
                expectASeekNearTheEndEndsIt(media(name), fromEnd, playing);
            }
        }
    }
}

// The HLS reader refuses a seek into the last moments of a playlist whose
// pictures are decoded ahead of their time (its first decoding time comes
// before its start): the clip ends there all the same.
TEST(MediaSourceTest, ASeekThePlaylistRefusesJustBeforeItsEndEndsTheClip)
{
    LocalHttpServer server;
    ASSERT_TRUE(server.server().set_mount_point("/", ORBIT_MEDIA_REORDERED_DIR));
    ASSERT_TRUE(server.start());
    for (const bool playing : {true, false}) {
        SCOPED_TRACE(playing ? "playing" : "paused");
        expectASeekNearTheEndEndsIt(server.url(QStringLiteral("/reordered.m3u8")), 20, playing);
    }
}

// A playlist's segments are read without the 5 MB the demuxer would keep to
// go back over what it may probe: a player holds its decoder and a few
// pictures, not a buffer of that size for as long as it plays.
TEST_F(MediaStreamTest, APlaylistPlaysWithoutAProbeSizedReadBuffer)
{
    // Blocks this large have pages of their own (MemoryUse::tuneAllocator).
    platform::MemoryUse::tuneAllocator();
    const auto ownPages = [] { return qint64(mallinfo2().hblkhd); };
    const qint64 before = ownPages();
    MediaPlayer player;
    Watch watch(player);
    player.setSource(media("clip.m3u8"));
    ASSERT_SOON(player.state() == MediaPlayer::State::Paused, 10000);
    player.play();
    ASSERT_SOON(watch.frames >= 10, 5000);
    // About 5 MB: the decoder, its threads' copies and the pictures; 9 MB with the buffer.
    EXPECT_LT(ownPages() - before, 7 << 20) << "bytes held: " << ownPages() - before;
}

TEST_F(MediaStreamTest, AStalledStreamBuffersThenRecovers)
{
    MediaPlayer player;
    Watch watch(player);
    player.setSource(media("clip.m3u8"));
    ASSERT_SOON(player.state() == MediaPlayer::State::Paused, 10000);
    player.play();
    ASSERT_SOON(player.position() >= 500, 5000);
    setFault("stall");
    // The clip is read ahead whole by now: the stall meets the player at its
    // next request, a jump ahead.
    player.seek(3000);
    ASSERT_SOON(player.isBuffering(), 10000);
    const qint64 stalledAt = player.position();
    QTest::qWait(1000);
    EXPECT_LE(player.position(), stalledAt + 100); // the clock waits with the stream
    setFault("none");
    ASSERT_SOON(!player.isBuffering(), 5000);
    ASSERT_SOON(watch.finished == 1, 15000);
    // On, off (a busy machine may add a short wait of its own, also paired).
    ASSERT_GE(watch.buffering.size(), 2u);
    for (size_t i = 0; i < watch.buffering.size(); ++i)
        EXPECT_EQ(watch.buffering[i], i % 2 == 0) << i;
    EXPECT_EQ(watch.buffering.size() % 2, 0u);
    EXPECT_TRUE(watch.errors.empty());
}

// An outage longer than the stall timeout: the held read is given up, the
// source is tried again every half second until the network answers, and play
// goes on where it stopped, for a progressive file and for HLS. The engine's
// timeout is shortened so that the outage spans several retries in seconds;
// bench_media_recovery measures the same path with a 20 s outage.
TEST_F(MediaStreamTest, AnOutageLongerThanTheStallTimeoutResumesWhereItStopped)
{
    for (const char *name : {"lesson-1.mp4", "lesson-1.m3u8"}) {
        SCOPED_TRACE(name);
        MediaPlayer player;
        Watch watch(player);
        player.setStallTimeout(1000);
        player.setSource(media(name));
        ASSERT_SOON(player.state() == MediaPlayer::State::Paused, 10000);
        player.play();
        ASSERT_SOON(player.position() >= 1500, 10000);
        setFault("stall");
        // The lesson is read well ahead by now: the outage meets the player
        // at its next request, a jump ahead.
        player.seek(12000);
        ASSERT_SOON(player.isBuffering(), 10000);
        const qint64 stalledAt = 12000;
        QTest::qWait(4000); // the outage: four stall timeouts
        EXPECT_TRUE(player.isBuffering());
        EXPECT_TRUE(watch.errors.empty());
        EXPECT_EQ(player.state(), MediaPlayer::State::Playing);
        const size_t before = watch.positions.size();
        QElapsedTimer back;
        back.start();
        setFault("none");
        ASSERT_SOON(watch.positions.size() > before, 10000);
        std::printf("[ figure ] %s: next picture %lld ms after the network came back\n", name,
                    static_cast<long long>(back.elapsed()));
        EXPECT_GE(watch.positions.at(before), stalledAt - 1000);
        EXPECT_LE(watch.positions.at(before), stalledAt + 1500);
        ASSERT_SOON(!player.isBuffering(), 5000);
        player.setPlaybackRate(8);
        ASSERT_SOON(watch.finished == 1, 20000);
        EXPECT_TRUE(watch.errors.empty());
    }
}

// A connection cut halfway through each body is an outage too: the file is
// asked for again from where it stopped, and plays to its end.
TEST_F(MediaStreamTest, ACutStreamIsAskedForAgainAndPlaysToItsEnd)
{
    setFault("cut");
    MediaPlayer player;
    Watch watch(player);
    player.setPlaybackRate(4);
    player.setSource(media("lesson-1.mp4"));
    ASSERT_SOON(player.state() != MediaPlayer::State::Loading, 10000);
    player.play();
    ASSERT_SOON(watch.finished == 1 || player.state() == MediaPlayer::State::Failed, 30000);
    EXPECT_TRUE(watch.errors.empty()) << player.errorText().toStdString();
    EXPECT_EQ(watch.finished, 1);
    EXPECT_GE(watch.positions.back(), 19000);
}

// Only a refused, missing or unreadable source is final.
TEST_F(MediaStreamTest, AMissingOrRefusedSourceFailsAtOnce)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    const struct
    {
        const char *name;
        QUrl url;
    } cases[] = {
        {"missing", media("none.mp4")},
        {"nobody listening", QUrl(QStringLiteral("http://127.0.0.1:%1/clip.mp4").arg(port))},
    };
    for (const auto &item : cases) {
        SCOPED_TRACE(item.name);
        MediaPlayer player;
        player.setSource(item.url);
        ASSERT_SOON(player.state() == MediaPlayer::State::Failed, 5000);
        EXPECT_EQ(player.errorCode(), MediaPlayer::kErrorOpen);
    }
}

TEST_F(MediaStreamTest, AStreamStalledFromTheStartWaitsForItAndDeletionNeverWaitsForIt)
{
    setFault("stall");
    {
        MediaPlayer player;
        Watch watch(player);
        player.setStallTimeout(1000);
        player.setSource(media("clip.mp4"));
        ASSERT_SOON(player.isBuffering(), 5000);
        QTest::qWait(3000); // three stall timeouts
        EXPECT_EQ(player.state(), MediaPlayer::State::Loading);
        EXPECT_TRUE(watch.errors.empty());
        setFault("none");
        ASSERT_SOON(player.state() == MediaPlayer::State::Paused && !player.cover().isNull(), 10000);
        EXPECT_FALSE(player.isBuffering());
        setFault("stall");
    }
    auto player = std::make_unique<MediaPlayer>();
    player->setSource(media("clip.m3u8"));
    ASSERT_SOON(player->isBuffering(), 5000);
    QElapsedTimer clock;
    clock.start();
    player.reset();
    EXPECT_LT(clock.elapsed(), 1000);
}

// The network between the player and the server goes away (every
// connection cut, new ones refused, as a phone walking out of Wi-Fi) and
// comes back, on a link at 1.3 times the lesson's own rate before, during and
// after the outage. The reading reconnects in the background the moment a
// read fails: an outage shorter than what was read ahead never stops the
// picture, and after a longer one the picture comes back within 2 s of the
// network, where it stopped, with no picture twice and none skipped.
TEST_F(MediaStreamTest, ADroppedNetworkResumesWhereThePictureStoppedWithNothingSkipped)
{
    TcpProxy relay(media("clip.mp4").port());
    ASSERT_TRUE(relay.start());
    const struct
    {
        const char *name;
        int dropMs;
        qint64 readAheadMs; // read ahead, paused, before playing (0: plays at once)
    } cases[] = {
        {"lesson-1.m3u8", 1000, 3500},
        {"lesson-1.mp4", 1000, 3500},
        {"lesson-1.m3u8", 4000, 0},
        {"lesson-1.mp4", 4000, 0},
    };
    for (const auto &item : cases) {
        const bool ahead = item.readAheadMs > 0;
        SCOPED_TRACE(std::string(item.name) + ", " + std::to_string(item.dropMs) + " ms"
                     + (ahead ? ", read ahead" : ""));
        relay.limitRate(linkRate(item.name));
        QUrl url = media(item.name);
        url.setPort(relay.port());
        MediaPlayer player;
        Watch watch(player);
        player.setSource(url);
        ASSERT_SOON(player.state() == MediaPlayer::State::Paused, 10000);
        ASSERT_SOON(player.loadedPosition() >= item.readAheadMs, 15000);
        player.play();
        ASSERT_SOON(player.position() >= 500, 10000);
        const size_t waits = watch.buffering.size();
        relay.cut();
        QTest::qWait(item.dropMs); // the outage itself, not a wait for an event
        EXPECT_TRUE(watch.errors.empty());
        EXPECT_EQ(player.state(), MediaPlayer::State::Playing);
        EXPECT_EQ(player.isBuffering(), !ahead);
        ASSERT_FALSE(watch.positions.empty());
        const qint64 stoppedAt = watch.positions.back();
        const size_t before = watch.positions.size();
        QElapsedTimer back;
        back.start();
        qint64 backMs = -1; // the first picture after the network came back
        QObject::connect(&player, &MediaPlayer::positionChanged, &player, [&] {
            if (backMs < 0)
                backMs = back.elapsed();
        });
        relay.resume();
        ASSERT_SOON(player.position() >= stoppedAt + 3000 || player.state() == MediaPlayer::State::Failed, 15000);
        EXPECT_TRUE(watch.errors.empty()) << player.errorText().toStdString();
        std::printf("[ figure ] %s, %d ms outage: next picture %lld ms after the network came back\n", item.name,
                    item.dropMs, static_cast<long long>(backMs));
        EXPECT_GE(backMs, 0);
        EXPECT_LE(backMs, 2000);
        if (ahead) // played on from what was read ahead, never waiting
            EXPECT_EQ(watch.buffering.size(), waits);
        // On from where the picture stopped: no picture twice, no stretch
        // (a segment is a second) skipped, at 25 pictures a second.
        ASSERT_GT(watch.positions.size(), before);
        EXPECT_TRUE(rising(watch.positions));
        qint64 widest = 0;
        for (size_t i = 1; i < watch.positions.size(); ++i)
            widest = std::max(widest, watch.positions[i] - watch.positions[i - 1]);
        EXPECT_LT(widest, 400);
    }
}

// The server sends faster than the lesson plays: the loaded range leads the
// picture, and grows while paused.
TEST_F(MediaStreamTest, TheLoadedRangeLeadsThePictureAndGrowsWhilePaused)
{
    TcpProxy relay(media("clip.mp4").port());
    ASSERT_TRUE(relay.start());
    relay.limitRate(300 * 1024); // 2.7 times the lesson's rate
    for (const char *name : {"lesson-1.m3u8", "lesson-1.mp4"}) {
        SCOPED_TRACE(name);
        QUrl url = media(name);
        url.setPort(relay.port());
        MediaPlayer player;
        Watch watch(player);
        player.setSource(url);
        ASSERT_SOON(player.state() == MediaPlayer::State::Paused, 10000);
        player.play();
        ASSERT_SOON(player.position() >= 2000, 10000);
        ASSERT_SOON(player.loadedPosition() >= player.position() + 2000, 10000);
        EXPECT_LT(player.loadedPosition(), player.duration()); // still coming
        player.pause();
        const qint64 position = player.position();
        const qint64 loaded = player.loadedPosition();
        ASSERT_SOON(player.loadedPosition() >= loaded + 2000, 10000);
        EXPECT_EQ(player.position(), position);
        // All of it, then played through without a wait.
        ASSERT_SOON(player.loadedPosition() == player.duration(), 20000);
        player.setPlaybackRate(8);
        player.play();
        ASSERT_SOON(watch.finished == 1, 10000);
        EXPECT_TRUE(watch.errors.empty());
    }
}

// Hostile playlists and servers, and a server that trickles: an error that
// names the cause within a bounded time, after a bounded number of spaced
// requests, never a busy loop. Every playlist asked for passes the same
// guards, also on a connection the server keeps alive, on which FFmpeg's
// playlist reader asks for the next playlist without opening anything.
TEST(MediaSourceTest, AHostilePlaylistOrServerOrATricklingServerFailsAfterBoundedTries)
{
    for (const bool keptAlive : {false, true}) {
        SCOPED_TRACE(keptAlive ? "connections kept alive" : "a connection a request");
        LocalHttpServer server;
        const QByteArray master = "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=100000\n";
        server.route(QStringLiteral("/self.m3u8"), "application/vnd.apple.mpegurl", master + "self.m3u8\n");
        server.route(QStringLiteral("/a.m3u8"), "application/vnd.apple.mpegurl", master + "b.m3u8\n");
        server.route(QStringLiteral("/b.m3u8"), "application/vnd.apple.mpegurl", master + "./a.m3u8\n");
        // Twenty playlists, each naming the next.
        for (int i = 0; i < 20; ++i)
            server.route(QStringLiteral("/chain-%1.m3u8").arg(i), "application/vnd.apple.mpegurl",
                         master + QStringLiteral("chain-%1.m3u8\n").arg(i + 1).toUtf8());
        // A chain without end, each playlist made as it is asked for.
        server.server().Get(R"(/endless-([0-9]+)\.m3u8)", [master](const httplib::Request &request,
                                                                    httplib::Response &response) {
            const QByteArray next = QByteArray::number(std::stoll(request.matches[1].str()) + 1);
            const QByteArray body = master + "endless-" + next + ".m3u8\n";
            response.set_content(body.constData(), size_t(body.size()), "application/vnd.apple.mpegurl");
        });
        server.server().Get("/redirect.mp4", [](const httplib::Request &, httplib::Response &response) {
            response.set_redirect("/redirect.mp4");
        });
        std::atomic<bool> stopping{false};
        server.server().Get("/trickle.mp4", [&stopping](const httplib::Request &, httplib::Response &response) {
            response.set_content_provider(100000, "video/mp4", [&stopping](size_t, size_t, httplib::DataSink &sink) {
                // One byte a second, until the player lets go.
                for (int tick = 0; tick < 20 && !stopping; ++tick)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                return !stopping && sink.write("\0", 1);
            });
        });
        if (keptAlive)
            server.keepConnectionsAlive(1000);
        ASSERT_TRUE(server.start());
        const auto stop = qScopeGuard([&] {
            stopping = true;
            server.stop();
        });

        const struct
        {
            const char *path;
            int code;
            const char *text;
            std::vector<std::pair<const char *, int>> requests;
        } cases[] = {
            {"/self.m3u8", MediaPlayer::kErrorFormat, "lists itself", {{"/self.m3u8", 1}}},
            {"/a.m3u8", MediaPlayer::kErrorFormat, "lists itself", {{"/a.m3u8", 1}, {"/b.m3u8", 1}}},
            {"/chain-0.m3u8", MediaPlayer::kErrorFormat, "too many nested playlists",
             {{"/chain-0.m3u8", 1}, {"/chain-15.m3u8", 1}, {"/chain-16.m3u8", 0}}},
            {"/endless-0.m3u8", MediaPlayer::kErrorFormat, "too many nested playlists",
             {{"/endless-0.m3u8", 1}, {"/endless-15.m3u8", 1}, {"/endless-16.m3u8", 0}}},
            {"/redirect.mp4", MediaPlayer::kErrorOpen, "too many redirects", {{"/redirect.mp4", 9}}},
            {"/trickle.mp4", MediaPlayer::kErrorOpen, "does not answer", {{"/trickle.mp4", 5}}},
        };
        for (const auto &item : cases) {
            SCOPED_TRACE(item.path);
            MediaPlayer player;
            player.setStallTimeout(1000);
            QElapsedTimer clock;
            clock.start();
            player.setSource(server.url(QLatin1String(item.path)));
            ASSERT_SOON(player.state() == MediaPlayer::State::Failed, 20000);
            EXPECT_LT(clock.elapsed(), 15000);
            EXPECT_EQ(player.errorCode(), item.code);
            EXPECT_TRUE(player.errorText().contains(QLatin1String(item.text))) << player.errorText().toStdString();
            for (const auto &[path, count] : item.requests)
                EXPECT_EQ(server.hits(QLatin1String(path)), count) << path;
        }
    }
}

// A server that takes the connection and never answers, and one that
// trickles a byte a second: with the engine's own timeouts, the player
// gives up within half a minute, not after five full stall timeouts.
TEST(MediaSourceTest, ASourceThatNeverAnswersOrTricklesFailsWithinHalfAMinute)
{
    QTcpServer silent; // takes connections, never reads or answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    LocalHttpServer server;
    std::atomic<bool> stopping{false};
    server.server().Get("/trickle.mp4", [&stopping](const httplib::Request &, httplib::Response &response) {
        response.set_content_provider(100000, "video/mp4", [&stopping](size_t, size_t, httplib::DataSink &sink) {
            for (int tick = 0; tick < 20 && !stopping; ++tick)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            return !stopping && sink.write("\0", 1);
        });
    });
    ASSERT_TRUE(server.start());
    const auto stop = qScopeGuard([&] {
        stopping = true;
        server.stop();
    });
    // Both at once: each waits out the same timeouts.
    MediaPlayer silentPlayer;
    MediaPlayer tricklePlayer;
    QElapsedTimer clock;
    clock.start();
    silentPlayer.setSource(QUrl(QStringLiteral("http://127.0.0.1:%1/clip.mp4").arg(silent.serverPort())));
    tricklePlayer.setSource(server.url(QStringLiteral("/trickle.mp4")));
    ASSERT_SOON(silentPlayer.state() == MediaPlayer::State::Failed && tricklePlayer.state() == MediaPlayer::State::Failed,
                40000);
    EXPECT_LT(clock.elapsed(), 30000);
    for (const MediaPlayer *player : {&silentPlayer, &tricklePlayer}) {
        EXPECT_EQ(player->errorCode(), MediaPlayer::kErrorOpen);
        // In the app's words, not FFmpeg's for a wait given up.
        EXPECT_EQ(player->errorText(), QStringLiteral("The video server does not answer"));
    }
}

// The end of the file after a seek to the very end is the end of the clip,
// paused or playing, for every clip the app's server has.
TEST(MediaPlayerTest, SeekingToTheVeryEndEndsEveryClip)
{
    QStringList clips = QDir(QStringLiteral(ORBIT_EMULATOR_MEDIA_DIR)).entryList({QStringLiteral("*.mp4")});
    ASSERT_GE(clips.size(), 5);
    for (const QString &name : std::as_const(clips)) {
        for (const bool playing : {false, true}) {
            SCOPED_TRACE(name.toStdString() + (playing ? ", playing" : ", paused"));
            expectASeekNearTheEndEndsIt(QUrl::fromLocalFile(mediaFile(name.toUtf8().constData())), 0, playing);
        }
    }
}

// A third of a lesson's chunk offsets point at the wrong bytes: each packet
// read from them is lost, and only its picture; the others play, as many
// as a plain FFmpeg loop gets out of the file.
TEST(MediaPlayerTest, ADamagedIndexLosesOnlyTheBadPacketsPictures)
{
    QByteArray bytes = readAll(mediaFile("lesson-1.mp4"));
    const qsizetype table = bytes.indexOf("stco"); // the picture's, the first track
    ASSERT_GT(table, 0);
    const auto word = [&](qsizetype at) { return qFromBigEndian<quint32>(bytes.constData() + at); };
    const quint32 chunks = word(table + 8);
    ASSERT_GT(chunks, 30u);
    QRandomGenerator generator(7);
    for (quint32 i = 0; i < chunks; i += 3)
        qToBigEndian<quint32>(generator.bounded(quint32(bytes.size())), bytes.data() + table + 12 + 4 * i);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("scrambled.mp4"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    const int plain = plainPictures(path);
    ASSERT_GT(plain, 100);
    ASSERT_LT(plain, 500); // 25 a second for 20 s: the damage shows

    MediaPlayer player;
    Watch watch(player);
    player.setPlaybackRate(8);
    player.setSource(QUrl::fromLocalFile(path));
    ASSERT_SOON(player.state() != MediaPlayer::State::Loading, 5000);
    player.play();
    ASSERT_SOON(watch.finished == 1 || player.state() == MediaPlayer::State::Failed, 20000);
    EXPECT_TRUE(watch.errors.empty()) << player.errorText().toStdString();
    EXPECT_GE(watch.frames, plain * 9 / 10) << "of " << plain;
}
