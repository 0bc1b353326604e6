// Decoding speed of the camera SDK: the emulator's relay stream of a 720p
// clip decoded to RGB pictures through the SDK, beside a plain libavcodec
// loop over the same access units doing the same work. Pacing is off on both
// ends, and so is the SDK's backlog drop: an unpaced relay would otherwise
// keep the queue at 60 and the SDK would decode mostly key frames. Rounds of
// the two alternate, so that a busy moment of the machine weighs on both;
// prints the median frames per second of each and their ratio (the one rule
// of the pass and of the BENCH line); exits 1 when the SDK path is more than
// 1.05x slower.
#include "BenchFigures.h"

#include "CameraCloudEmulator.h"
#include "H264Clip.h"

#include "VyrSDK/VyrService/Internal/CVyrCallBackManager.h"
#include "VyrSDK/VyrService/Internal/VyrSDK.h"
#include "VyrSDK/VyrService/Internal/VyrSDKSettings.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWarmUp = 30;
constexpr int kFrames = 900;
constexpr int kRounds = 9;
constexpr double kLimit = 1.05;

double plainFps(const H264Clip &clip)
{
    const AVCodec *codec = avcodec_find_decoder_by_name("h264");
    AVCodecContext *context = avcodec_alloc_context3(codec);
    context->thread_count = 1;
    if (!codec || avcodec_open2(context, codec, nullptr) < 0)
        return 0;
    AVFrame *frame = av_frame_alloc();
    AVPacket *packet = av_packet_alloc();
    SwsContext *scaler = nullptr;
    uint8_t *rgb[4] = {};
    int stride[4] = {};
    int width = 0, height = 0, decoded = 0;
    std::vector<uint8_t> copy;
    Clock::time_point start;
    for (size_t i = 0; decoded < kWarmUp + kFrames; i = (i + 1) % clip.units.size()) {
        const auto &unit = clip.units[i];
        packet->data = reinterpret_cast<uint8_t *>(const_cast<char *>(unit.bytes.data()));
        packet->size = int(unit.bytes.size());
        if (avcodec_send_packet(context, packet) < 0)
            continue;
        while (avcodec_receive_frame(context, frame) == 0) {
            if (frame->width != width || frame->height != height) {
                width = frame->width;
                height = frame->height;
                av_freep(&rgb[0]);
                av_image_alloc(rgb, stride, width, height, AV_PIX_FMT_RGB24, 1);
                sws_freeContext(scaler);
                scaler = sws_getContext(width, height, AVPixelFormat(frame->format), width, height, AV_PIX_FMT_RGB24,
                                        SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
            }
            sws_scale(scaler, frame->data, frame->linesize, 0, height, rgb, stride);
            copy.assign(rgb[0], rgb[0] + size_t(stride[0]) * size_t(height)); // the picture the app keeps
            av_frame_unref(frame);
            if (++decoded == kWarmUp)
                start = Clock::now();
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    sws_freeContext(scaler);
    av_freep(&rgb[0]);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
    return kFrames / seconds;
}

double sdkFps(CameraCloudEmulator &emulator)
{
    std::mutex mutex;
    std::condition_variable done;
    std::atomic<int> pictures {0};
    Clock::time_point start;
    Clock::time_point end;
    std::vector<uint8_t> copy;
    CVyrCallBackManager play;
    play.onImage = [&](const VyrPicture &picture) {
        copy.assign(picture.data, picture.data + size_t(picture.stride) * size_t(picture.height));
        const int n = ++pictures;
        if (n == kWarmUp)
            start = Clock::now();
        if (n == kWarmUp + kFrames) {
            std::lock_guard lock(mutex);
            end = Clock::now();
            done.notify_all();
        }
    };
    CVyrCallBackManager stop;
    std::atomic<bool> stopped {false};
    stop.onFinished = [&] {
        std::lock_guard lock(mutex);
        stopped = true;
        done.notify_all();
    };
    VyrNetTreeSXT camera;
    camera.cameraId = "sxt-1001-1";
    camera.transpondIP = "127.0.0.1";
    camera.transpondPort = emulator.relayPort();
    VyrStartPlay(camera, false, &play);
    bool finished = false;
    {
        std::unique_lock lock(mutex);
        finished = done.wait_for(lock, std::chrono::seconds(120), [&] { return pictures >= kWarmUp + kFrames; });
    }
    if (VyrStopPlay(&stop)) {
        std::unique_lock lock(mutex);
        done.wait_for(lock, std::chrono::seconds(10), [&] { return stopped.load(); });
    }
    if (!finished)
        return 0;
    return kFrames / std::chrono::duration<double>(end - start).count();
}

} // namespace

int main()
{
    VyrSDKSettings settings;
    settings.pacing = false;
    settings.dropBacklog = false;
    VyrSetSettings(settings);

    CameraCloudEmulator::Options options;
    options.realtime = false;
    options.clipPath = ORBIT_BENCH_CAMERA_CLIP;
    options.streamWidth = 1280;
    options.streamHeight = 720;
    CameraCloudEmulator emulator(options);
    std::string error;
    if (!emulator.start(&error)) {
        std::fprintf(stderr, "bench_camera: %s\n", error.c_str());
        return 2;
    }
    H264Clip clip;
    if (!clip.load(emulator.options().clipPath, &error)) {
        std::fprintf(stderr, "bench_camera: %s\n", error.c_str());
        return 2;
    }
    std::vector<double> plain, sdk;
    for (int round = 0; round < kRounds; ++round) {
        // Which side goes first alternates too, so a drift of the machine's
        // load favours neither.
        if (round % 2 == 0) {
            plain.push_back(plainFps(clip));
            sdk.push_back(sdkFps(emulator));
        } else {
            sdk.push_back(sdkFps(emulator));
            plain.push_back(plainFps(clip));
        }
        if (plain.back() <= 0 || sdk.back() <= 0) {
            emulator.stop();
            std::fprintf(stderr, "bench_camera: a decode path produced no pictures\n");
            return 2;
        }
        std::printf("round %d: plain %.1f fps, SDK %.1f fps\n", round + 1, plain.back(), sdk.back());
    }
    emulator.stop();
    std::printf("1280x720, medians of %d interleaved rounds of %d frames:\n", kRounds, kFrames);
    const bool met = bench::reportMedians("camera.relay-decode", "camera SDK (relay stream) / plain libavcodec", sdk,
                                          plain, "fps", kLimit, 1);
    return met ? 0 : 1;
}
