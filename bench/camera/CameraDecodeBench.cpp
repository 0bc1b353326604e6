// Decoding speed of the camera SDK: the emulator's relay stream of a 720p
// clip decoded to RGB pictures through the SDK, beside a plain libavcodec
// loop over the same access units doing the same work. Pacing is off on both
// ends, and so is the SDK's backlog drop: an unpaced relay would otherwise
// keep the queue at 60 and the SDK would decode mostly key frames. Rounds of
// the two alternate, so that a busy moment of the machine weighs on both;
// prints the median frames per second of each, by the decoding thread's CPU
// time and by the wall clock, and the median of the rounds' ratios by CPU
// time (the one rule of the pass and of the BENCH line); exits 1 when the
// SDK path is more than 1.05x slower. Decoding is work for the CPU alone:
// the wall clock also counts the time other programs held the core (on a
// busy machine, a round whose thread waited), which a quiet phone does not,
// so it is shown, not judged.
//
// Both decoders run on one and the same CPU, chosen at start: the plain loop
// on the main thread pinned there for its rounds, the SDK's decoding thread
// pinned there from its first picture of each round (the picture callback
// runs on that thread). The rest of the process, the emulator's relay and the
// SDK's receiving threads, keeps to the other CPUs. On a shared virtual
// machine one CPU can run a fifth slower than another for seconds at a time;
// unpinned, whichever side the scheduler happened to put there paid alone.
// The frames counted are those the callback was handed in the timed span,
// every one of them a whole 1280x720 picture copied out, as the app keeps it.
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
#include <optional>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWarmUp = 30;
// Many short rounds rather than a few long ones: a slow spell of the CPU
// (seen lasting from one to several seconds) then spans rounds of both
// sides, instead of falling on one side's long round.
constexpr int kFrames = 400;
constexpr int kRounds = 21;
constexpr double kLimit = 1.05;

// The CPU both decoders run on, and the ones left to everything else (the
// same one when the process has no other).
struct Cpus
{
    cpu_set_t decode {};
    cpu_set_t others {};
    int decodeCpu = -1;
};

Cpus chooseCpus()
{
    Cpus cpus;
    const auto allowed = bench::allowedCpus();
    if (allowed.empty())
        return cpus;
    cpus.decodeCpu = allowed.back();
    CPU_ZERO(&cpus.decode);
    CPU_SET(cpus.decodeCpu, &cpus.decode);
    CPU_ZERO(&cpus.others);
    for (const int cpu : allowed)
        if (cpu != cpus.decodeCpu || allowed.size() == 1)
            CPU_SET(cpu, &cpus.others);
    return cpus;
}

bool pinThisThread(const cpu_set_t &set)
{
    return pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0;
}

// One round of one side: frames per second by the wall clock (the figure)
// and by the decoding thread's own CPU time.
struct Rate
{
    double wallFps = 0;
    double cpuFps = 0;
};

Rate plainFps(const H264Clip &clip, const Cpus &cpus)
{
    pinThisThread(cpus.decode);
    const AVCodec *codec = avcodec_find_decoder_by_name("h264");
    AVCodecContext *context = avcodec_alloc_context3(codec);
    context->thread_count = 1;
    if (!codec || avcodec_open2(context, codec, nullptr) < 0) {
        pinThisThread(cpus.others);
        return {};
    }
    AVFrame *frame = av_frame_alloc();
    AVPacket *packet = av_packet_alloc();
    SwsContext *scaler = nullptr;
    uint8_t *rgb[4] = {};
    int stride[4] = {};
    int width = 0, height = 0, decoded = 0;
    std::vector<uint8_t> copy;
    Clock::time_point start;
    double startCpuMs = 0;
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
            if (++decoded == kWarmUp) {
                start = Clock::now();
                startCpuMs = bench::threadCpuMs();
            }
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpuSeconds = (bench::threadCpuMs() - startCpuMs) / 1e3;
    pinThisThread(cpus.others);
    sws_freeContext(scaler);
    av_freep(&rgb[0]);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
    return {kFrames / seconds, kFrames / cpuSeconds};
}

// Empty when a picture came on the main thread: the SDK is meant to decode on
// a thread of its own, which is what this compares with the plain loop.
std::optional<Rate> sdkFps(CameraCloudEmulator &emulator, const Cpus &cpus)
{
    std::mutex mutex;
    std::condition_variable done;
    std::atomic<int> pictures {0};
    Clock::time_point start;
    Clock::time_point end;
    double startCpuMs = 0;
    double endCpuMs = 0;
    const auto mainThread = std::this_thread::get_id();
    std::atomic<bool> onMain {false};
    std::vector<uint8_t> copy;
    CVyrCallBackManager play;
    play.onImage = [&](const VyrPicture &picture) {
        const int n = ++pictures;
        if (n == 1) {
            // Called on the decoding thread, a new one each round: it moves
            // to the plain loop's CPU before the timed pictures.
            if (std::this_thread::get_id() == mainThread)
                onMain = true;
            else
                pinThisThread(cpus.decode);
        }
        copy.assign(picture.data, picture.data + size_t(picture.stride) * size_t(picture.height));
        if (n == kWarmUp) {
            start = Clock::now();
            startCpuMs = bench::threadCpuMs();
        }
        if (n == kWarmUp + kFrames) {
            endCpuMs = bench::threadCpuMs();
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
    if (onMain)
        return std::nullopt;
    if (!finished)
        return Rate {};
    return Rate {kFrames / std::chrono::duration<double>(end - start).count(),
                 kFrames / ((endCpuMs - startCpuMs) / 1e3)};
}

} // namespace

int main()
{
    VyrSDKSettings settings;
    settings.pacing = false;
    settings.dropBacklog = false;
    VyrSetSettings(settings);

    // Before the emulator starts, so that its threads, and the SDK's made
    // from this one, inherit the other CPUs.
    const Cpus cpus = chooseCpus();
    if (cpus.decodeCpu < 0 || !pinThisThread(cpus.others)) {
        std::fprintf(stderr, "bench_camera: cannot choose the decoders' CPU\n");
        return 2;
    }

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
    std::vector<double> plain, sdk, plainCpu, sdkCpu;
    for (int round = 0; round < kRounds; ++round) {
        Rate ours, theirs;
        bool onMain = false;
        // Which side goes first alternates too, so a drift of the machine's
        // load favours neither.
        bench::alternate(
            round, [&] { theirs = plainFps(clip, cpus); },
            [&] {
                const auto rate = sdkFps(emulator, cpus);
                onMain = !rate;
                ours = rate.value_or(Rate {});
            });
        if (onMain) {
            emulator.stop();
            std::fprintf(stderr, "bench_camera: the SDK called back on the main thread, not its decoding thread\n");
            return 2;
        }
        if (theirs.wallFps <= 0 || ours.wallFps <= 0 || theirs.cpuFps <= 0 || ours.cpuFps <= 0) {
            emulator.stop();
            std::fprintf(stderr, "bench_camera: a decode path produced no pictures\n");
            return 2;
        }
        plain.push_back(theirs.wallFps);
        sdk.push_back(ours.wallFps);
        plainCpu.push_back(theirs.cpuFps);
        sdkCpu.push_back(ours.cpuFps);
        std::printf("round %2d: plain %.1f fps (%.1f by its CPU time), SDK %.1f fps (%.1f by its CPU time)\n",
                    round + 1, theirs.wallFps, theirs.cpuFps, ours.wallFps, ours.cpuFps);
    }
    emulator.stop();
    std::printf("1280x720 on CPU %d, medians of %d interleaved rounds of %d frames:\n", cpus.decodeCpu, kRounds,
                kFrames);
    std::printf("  by the decoding threads' CPU time: SDK %.1f fps, plain %.1f fps, ratio %.3f\n",
                bench::median(sdkCpu), bench::median(plainCpu), bench::median(plainCpu) / bench::median(sdkCpu));
    // Judged round by round, by the decoding threads' CPU time: each round's
    // two sides ran back to back on one CPU, so the ratio of the pair is what
    // the CPU's speed of the moment weighs on least. A slow spell still falls
    // on one side of the pair now and then (two rounds of one side moved the
    // ratio of the medians by 8%); the median of the pairs' ratios leaves
    // such pairs out. The baseline shown is the plain loop's rate at that
    // ratio to the SDK's median.
    const auto pairRatioOf = [](const std::vector<double> &ours, const std::vector<double> &theirs) {
        std::vector<double> ratios;
        for (size_t i = 0; i < ours.size(); ++i)
            ratios.push_back(theirs[i] / ours[i]);
        return bench::median(ratios);
    };
    const double pairRatio = pairRatioOf(sdkCpu, plainCpu);
    const double wallPairRatio = pairRatioOf(sdk, plain);
    std::printf("  by the wall clock (shown, not judged): SDK %.1f fps, plain %.1f fps, ratio %.3f; median of the "
                "rounds' ratios %.3f\n",
                bench::median(sdk), bench::median(plain), bench::median(plain) / bench::median(sdk), wallPairRatio);
    std::printf("  median of the rounds' ratios by CPU time: %.3f\n", pairRatio);
    bench::Figure f;
    f.name = "camera.relay-decode";
    f.label = "camera SDK (relay stream) / plain libavcodec, decoding thread's CPU time";
    f.figure = bench::median(sdkCpu);
    f.baseline = f.figure * pairRatio;
    f.unit = "fps";
    f.limit = kLimit;
    f.decimals = 1;
    char extra[128];
    std::snprintf(extra, sizeof extra, "clock=thread-cpu frames=%d wall-fps=%.1f wall-ratio=%.3f", kFrames,
                  bench::median(sdk), wallPairRatio);
    f.extra = extra;
    return bench::report(f) ? 0 : 1;
}
