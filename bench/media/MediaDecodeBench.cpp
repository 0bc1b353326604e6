// Decoding speed of the media player: a 10 s 720p clip decoded to pictures
// through MediaPlayer with no display pacing (a playback rate far above the
// clip's), beside a plain libavformat + libavcodec + libswscale loop doing the
// same work (the same decoder threads, the same picture format). Each round
// ends on an event (the player's end, or the loop's last picture); a player's
// teardown is waited for before the next round starts, so that it never runs
// on the next round's time. Rounds of the two alternate, and which goes first
// alternates too, so that a busy moment of the machine weighs on both. Each
// round counts the processor time of the whole process (every thread, the
// player's teardown included), what a phone's battery pays, beside the wall
// time; prints the medians of each, their ratio (the ratio of the medians, as
// the BENCH line gives it) and a BENCH line on processor time; exits 1 when
// the player's median is more than 1.05x the plain loop's.
#include "platform/media/MediaPlayer.h"

#include "BenchFigures.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

constexpr int kRounds = 31;
constexpr double kLimit = 1.05;

// Processor seconds the process has used, on all its threads.
double processorSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// A round's wall and processor seconds.
struct Round
{
    double wall = -1;
    double cpu = -1;
};

// Seconds to decode the whole clip to RGB32 pictures; frames counted in `frames`.
double plainLoop(int &frames)
{
    frames = 0;
    QElapsedTimer clock;
    clock.start();
    AVFormatContext *format = nullptr;
    if (avformat_open_input(&format, ORBIT_BENCH_CLIP, nullptr, nullptr) < 0
        || avformat_find_stream_info(format, nullptr) < 0)
        return -1;
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec *codec = avcodec_find_decoder(format->streams[index]->codecpar->codec_id);
    AVCodecContext *context = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(context, format->streams[index]->codecpar);
    context->thread_count = 2;
    avcodec_open2(context, codec, nullptr);
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    SwsContext *scaler = nullptr;
    const auto drain = [&] {
        while (avcodec_receive_frame(context, frame) >= 0) {
            scaler = sws_getCachedContext(scaler, frame->width, frame->height, AVPixelFormat(frame->format),
                                          frame->width, frame->height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr,
                                          nullptr, nullptr);
            QImage picture(frame->width, frame->height, QImage::Format_RGB32);
            uint8_t *planes[4] = {picture.bits()};
            int strides[4] = {int(picture.bytesPerLine())};
            sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
            ++frames;
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == index && avcodec_send_packet(context, packet) >= 0)
            drain();
        av_packet_unref(packet);
    }
    avcodec_send_packet(context, nullptr);
    drain();
    sws_freeContext(scaler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    avformat_close_input(&format);
    return clock.elapsed() / 1000.0;
}

// Seconds from opening to the end event, pictures counted as they reach the
// main thread; the event loop quits on the end (or an error).
double throughPlayer(int &frames)
{
    frames = 0;
    QElapsedTimer clock;
    clock.start();
    platform::MediaPlayer player;
    player.setMuted(true);
    player.setPlaybackRate(1e6);
    QEventLoop loop;
    bool failed = false;
    QObject::connect(&player, &platform::MediaPlayer::frameChanged, [&](const QImage &) { ++frames; });
    QObject::connect(&player, &platform::MediaPlayer::finished, &loop, &QEventLoop::quit);
    QObject::connect(&player, &platform::MediaPlayer::errorOccurred, [&](int, const QString &text) {
        std::fprintf(stderr, "player: %s\n", qPrintable(text));
        failed = true;
        loop.quit();
    });
    player.setSource(QUrl::fromLocalFile(QStringLiteral(ORBIT_BENCH_CLIP)));
    player.play();
    loop.exec();
    return failed ? -1 : clock.elapsed() / 1000.0;
}

// The player's round; its worker, which the player ends on a pooled thread,
// is gone before this returns, and counted.
Round playerRound(int &frames)
{
    const double cpu = processorSeconds();
    const double seconds = throughPlayer(frames);
    QThreadPool::globalInstance()->waitForDone();
    return {seconds, seconds < 0 ? -1 : processorSeconds() - cpu};
}

Round plainRound(int &frames)
{
    const double cpu = processorSeconds();
    const double seconds = plainLoop(frames);
    return {seconds, seconds < 0 ? -1 : processorSeconds() - cpu};
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    std::vector<double> plainWall, playerWall, plainCpu, playerCpu;
    int plainFrames = 0, playerFrames = 0;
    plainRound(plainFrames); // warm the caches and the libraries
    playerRound(playerFrames);
    for (int round = 0; round < kRounds; ++round) {
        Round a, b;
        if (round % 2 == 0) {
            a = plainRound(plainFrames);
            b = playerRound(playerFrames);
        } else {
            b = playerRound(playerFrames);
            a = plainRound(plainFrames);
        }
        if (a.wall <= 0 || b.wall <= 0) {
            std::fprintf(stderr, "bench_media: decoding failed\n");
            return 2;
        }
        if (playerFrames != plainFrames) {
            std::fprintf(stderr, "bench_media: the player showed %d pictures, the plain loop made %d\n", playerFrames,
                         plainFrames);
            return 2;
        }
        plainWall.push_back(a.wall);
        playerWall.push_back(b.wall);
        plainCpu.push_back(a.cpu);
        playerCpu.push_back(b.cpu);
    }
    // One rule for the pass and the table: the ratio of the two medians.
    std::printf("media decode, 10 s 720p clip, %d pictures, median of %d interleaved rounds\n", plainFrames, kRounds);
    std::printf("  plain libavformat + libavcodec loop: %.3f s processor, %.3f s wall (%.0f pictures/s)\n",
                bench::median(plainCpu), bench::median(plainWall), plainFrames / bench::median(plainWall));
    std::printf("  through MediaPlayer:                 %.3f s processor, %.3f s wall (%.0f pictures/s)\n",
                bench::median(playerCpu), bench::median(playerWall), playerFrames / bench::median(playerWall));
    std::printf("  wall time ratio: %.3f\n", bench::median(playerWall) / bench::median(plainWall));
    return bench::reportMedians("media_decode_720p", "player / plain loop, processor time", playerCpu, plainCpu,
                                "s", kLimit, 3)
               ? 0
               : 1;
}
