// bench_live: the live classroom's video area in an offscreen phone window
// playing the live clip (HLS on the media engine), with 50 barrage lines and
// 20 hearts kept flying over it. Each frame the main thread moves the sprites
// and hearts and paints the window; the 99th percentile of that time has to
// stay under 8 ms. Rounds with and without the overlays alternate, so both
// figures come from the same machine load.
#include "BenchFigures.h"

#include "live/classroom/LQBarrageRenderManager.h"
#include "live/classroom/LQFlyHeartsView.h"

#include "platform/media/MediaPlayer.h"
#include "platform/media/VideoView.h"
#include "platform/ui/PhoneWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPainter>
#include <QTimer>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kSprites = 50;
constexpr int kHearts = 20;
constexpr int kFramesPerRound = 240; // four seconds at 60 frames a second
constexpr int kRounds = 3;
constexpr double kLimitMs = 8.0;

struct Scene
{
    platform::PhoneWindow window{QSize(667, 375)};
    QWidget *root = new QWidget(&window);
    platform::MediaPlayer player;
    platform::VideoView *video = new platform::VideoView(root);
    QWidget *mask = new QWidget(root);
    LQBarrageRenderManager barrage;
    QImage frame{QSize(667, 375), QImage::Format_ARGB32_Premultiplied};
    int line = 0;
    int pending = 0; // handed over, not yet on the canvas

    Scene()
    {
        window.makeKeyAndVisible();
        root->setGeometry(0, 0, 667, 375);
        video->setGeometry(root->rect());
        mask->setGeometry(root->rect());
        mask->setAttribute(Qt::WA_TransparentForMouseEvents);
        root->show();
        video->setPlayer(&player);
        player.setMuted(true);
        barrage.addBarrageRendererTo(mask);
    }

    bool startStream()
    {
        QEventLoop loop;
        QObject::connect(&player, &platform::MediaPlayer::stateChanged, &loop, [&](platform::MediaPlayer::State s) {
            if (s == platform::MediaPlayer::State::Paused || s == platform::MediaPlayer::State::Failed)
                loop.quit();
        });
        QObject::connect(&player, &platform::MediaPlayer::finished, &player, [this] {
            player.seek(0); // the broadcast goes on
            player.play();
        });
        player.setSource(QUrl::fromLocalFile(QStringLiteral(ORBIT_LIVE_CLIP)));
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        loop.exec();
        if (player.state() != platform::MediaPlayer::State::Paused)
            return false;
        player.play();
        return true;
    }

    void keepOverlays()
    {
        // Lines are taken in on the main queue, after this frame.
        for (int missing = kSprites - barrage.renderer()->activeSpriteCount() - pending; missing > 0; --missing) {
            barrage.sendBarrageWithText(QStringLiteral("[家长]小雨妈妈:老师讲得真好 %1").arg(++line));
            ++pending;
        }
        while (root->findChildren<LQFlyHeartsView *>(Qt::FindDirectChildrenOnly).size() < kHearts) {
            auto *heart = new LQFlyHeartsView(QRect(0, 0, 36, 36), root);
            heart->setCenter(QPointF(620, 340));
            heart->show();
            heart->animateInView(root);
        }
    }

    // One round of frames driven by a 16 ms timer; the loop quits when the
    // last frame is done. Each frame: move, then paint what the window shows.
    std::vector<double> round(bool overlays)
    {
        if (overlays)
            barrage.startSendBarrage();
        else
            barrage.stopSendBarrage();
        std::vector<double> frames;
        frames.reserve(kFramesPerRound);
        QEventLoop loop;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(16);
        QElapsedTimer last;
        last.start();
        QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
            QElapsedTimer clock;
            clock.start();
            if (overlays) {
                pending = 0;
                keepOverlays();
                barrage.renderer()->advance(last.restart());
            }
            QPainter painter(&frame);
            window.render(&painter);
            painter.end();
            frames.push_back(clock.nsecsElapsed() / 1e6);
            if (int(frames.size()) == kFramesPerRound)
                loop.quit();
        });
        tick.start();
        loop.exec();
        if (!overlays)
            return frames;
        // Let the hearts of this round finish before the bare round.
        for (auto *heart : root->findChildren<LQFlyHeartsView *>(Qt::FindDirectChildrenOnly))
            delete heart;
        return frames;
    }
};

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[size_t(double(values.size() - 1) * p)];
}

void BM_OverlayFrame(benchmark::State &state)
{
    Scene scene;
    scene.barrage.startSendBarrage();
    scene.keepOverlays();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        scene.barrage.renderer()->advance(16);
        QPainter painter(&scene.frame);
        scene.window.render(&painter);
    }
    state.SetLabel("50 barrage lines over the video: move and paint");
}
BENCHMARK(BM_OverlayFrame)->Unit(benchmark::kMillisecond);

int measure()
{
    Scene scene;
    if (!scene.startStream()) {
        std::printf("the live clip %s did not open\n", ORBIT_LIVE_CLIP);
        return 2;
    }
    std::vector<double> bareP99, loadedP99;
    for (int r = 0; r < kRounds; ++r) {
        bareP99.push_back(percentile(scene.round(false), 0.99));
        loadedP99.push_back(percentile(scene.round(true), 0.99));
    }
    const double bare = bench::median(bareP99);
    const double loaded = bench::median(loadedP99);
    std::printf("\nlive video 667x375 playing; %d rounds of %d frames each side, interleaved\n", kRounds,
                kFramesPerRound);
    std::printf("frame p99 (median of rounds): stream alone %.3f ms, with %d barrage lines and %d hearts %.3f ms, "
                "ratio %.2f (budget %.0f ms): %s\n",
                bare, kSprites, kHearts, loaded, bare > 0 ? loaded / bare : 0.0, kLimitMs,
                loaded < kLimitMs ? "OK" : "TOO SLOW");
    std::printf("BENCH live.stream-frame-p99 figure=%.3f baseline=- unit=ms\n", bare);
    std::printf("BENCH live.overlay-frame-p99 figure=%.3f baseline=%.3f unit=ms budget=%.0f\n", loaded, bare, kLimitMs);
    return loaded <= kLimitMs ? 0 : 1;
}

} // namespace

static void initResources()
{
    Q_INIT_RESOURCE(live_room);
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    initResources();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return measure();
}
