// bench_live: the live classroom's video area in an offscreen phone window
// playing the live clip (HLS on the media engine), with 50 barrage lines and
// 20 hearts kept flying over it. Each frame the main thread moves the sprites
// and hearts and paints the window (8 ms at the 99th percentile on a quiet
// machine). Each of our frames is followed by a baseline frame doing the same
// drawing the plainest way, one QPainter on an image: the video's picture,
// and in the overlay rounds as many text lines (each painted into its picture
// once, as the barrage does) and heart pictures moved by hand. The figures
// are the 99th percentiles (the median of the rounds) beside the baseline's,
// judged by their ratio, which holds on a busy machine as an absolute time
// cannot. Rounds with and without the overlays alternate.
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
#include <QPainterPath>
#include <QPixmap>
#include <QTimer>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int kSprites = 50;
constexpr int kHearts = 20;
constexpr int kFramesPerRound = 240; // four seconds at 60 frames a second
constexpr int kRounds = 3;
constexpr double kStreamLimit = 2.0;
constexpr double kOverlayLimit = 1.6;

// The baseline frame: the same picture, lines and hearts painted by one
// QPainter with no widgets, sprites and hearts moved by hand.
class PlainFrame
{
public:
    explicit PlainFrame(QSize size)
        : m_size(size)
    {
        m_heart = QPixmap(36, 36);
        m_heart.fill(Qt::transparent);
        QPainter heart(&m_heart);
        heart.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.moveTo(18, 33);
        path.cubicTo(-6, 14, 8, -4, 18, 10);
        path.cubicTo(28, -4, 42, 14, 18, 33);
        heart.fillPath(path, QColor(255, 90, 120));
        heart.strokePath(path, QPen(Qt::white, 1));
    }

    void draw(QImage &frame, const QImage &picture, bool overlays, qint64 elapsedMs)
    {
        QPainter painter(&frame);
        painter.fillRect(frame.rect(), Qt::black);
        if (!picture.isNull()) {
            // Scaled smoothly, as the video view scales it.
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            const QSize size = picture.size().scaled(m_size, Qt::KeepAspectRatio);
            painter.drawImage(QRect(QPoint((m_size.width() - size.width()) / 2, (m_size.height() - size.height()) / 2),
                                    size),
                              picture);
        }
        if (!overlays)
            return;
        const qreal seconds = elapsedMs / 1000.0;
        while (m_lines.size() < kSprites)
            m_lines.push_back(line(m_size.width() + (m_lines.size() % 7) * 40.0));
        for (auto &l : m_lines) {
            l.x -= l.speed * seconds;
            if (l.x + l.picture.width() < 0)
                l = line(m_size.width());
            painter.drawPixmap(QPointF(l.x, 8 + l.lane * 30), l.picture);
        }
        while (m_hearts.size() < kHearts)
            m_hearts.push_back(0.15 * m_hearts.size());
        for (int i = 0; i < kHearts; ++i) {
            qreal &age = m_hearts[i];
            age += seconds;
            if (age > 3)
                age = 0;
            painter.save();
            painter.setOpacity(std::min<qreal>(1, age / 0.5) * (1 - age / 4));
            painter.translate(620 - 30 * std::sin(age * 2 + i), 340 - age * 100);
            painter.rotate(10 * std::sin(age * 3));
            painter.scale(std::min<qreal>(1, age * 3), std::min<qreal>(1, age * 3));
            painter.drawPixmap(QPointF(-18, -36), m_heart);
            painter.restore();
        }
    }

private:
    struct Line
    {
        qreal x = 0;
        qreal speed = 40;
        int lane = 0;
        QPixmap picture;
    };

    Line line(qreal x)
    {
        const int n = ++m_made;
        Line l;
        l.x = x;
        l.speed = 40 + (n * 37) % 100;
        l.lane = n % 10;
        QFont font;
        font.setPixelSize(14);
        const QString text = QStringLiteral("[家长]小雨妈妈:老师讲得真好 %1").arg(n);
        const qreal width = std::ceil(QFontMetricsF(font).horizontalAdvance(text) + 20);
        l.picture = QPixmap(int(width), 26);
        l.picture.fill(Qt::transparent);
        QPainter painter(&l.picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 100));
        painter.drawRoundedRect(QRectF(0, 0, width, 26), 13, 13);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(10, 0, width - 20, 26), Qt::AlignVCenter | Qt::AlignLeft, text);
        return l;
    }

    QSize m_size;
    QPixmap m_heart;
    std::vector<Line> m_lines;
    std::vector<qreal> m_hearts;
    int m_made = 0;
};

struct Scene
{
    platform::PhoneWindow window{QSize(667, 375)};
    QWidget *root = new QWidget(&window);
    platform::MediaPlayer player;
    platform::VideoView *video = new platform::VideoView(root);
    QWidget *mask = new QWidget(root);
    LQBarrageRenderManager barrage;
    QImage frame{QSize(667, 375), QImage::Format_ARGB32_Premultiplied};
    QImage plainCanvas{QSize(667, 375), QImage::Format_ARGB32_Premultiplied};
    PlainFrame plain{QSize(667, 375)};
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

    struct Frames
    {
        std::vector<double> ours;
        std::vector<double> plain;
    };

    // One round of frames driven by a 16 ms timer; the loop quits when the
    // last frame is done. Each frame: move, then paint what the window shows;
    // then the baseline frame of the same picture.
    Frames round(bool overlays)
    {
        if (overlays)
            barrage.startSendBarrage();
        else
            barrage.stopSendBarrage();
        Frames frames;
        frames.ours.reserve(kFramesPerRound);
        frames.plain.reserve(kFramesPerRound);
        QEventLoop loop;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(16);
        QElapsedTimer last;
        last.start();
        QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
            const qint64 elapsed = last.restart();
            QElapsedTimer clock;
            clock.start();
            if (overlays) {
                pending = 0;
                keepOverlays();
                barrage.renderer()->advance(elapsed);
            }
            QPainter painter(&frame);
            window.render(&painter);
            painter.end();
            frames.ours.push_back(clock.nsecsElapsed() / 1e6);
            const QImage picture = video->picture();
            clock.restart();
            plain.draw(plainCanvas, picture, overlays, elapsed);
            frames.plain.push_back(clock.nsecsElapsed() / 1e6);
            if (int(frames.ours.size()) == kFramesPerRound)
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
    std::vector<double> streamP99, streamPlainP99, overlayP99, overlayPlainP99;
    for (int r = 0; r < kRounds; ++r) {
        const auto bare = scene.round(false);
        streamP99.push_back(percentile(bare.ours, 0.99));
        streamPlainP99.push_back(percentile(bare.plain, 0.99));
        const auto loaded = scene.round(true);
        overlayP99.push_back(percentile(loaded.ours, 0.99));
        overlayPlainP99.push_back(percentile(loaded.plain, 0.99));
    }
    if (scene.video->picture().isNull()) {
        std::printf("the live clip showed no picture\n");
        return 2;
    }
    std::printf("\nlive video 667x375 playing; %d rounds of %d frames each side, interleaved; frame time at the 99th "
                "percentile, median of the rounds\n",
                kRounds, kFramesPerRound);
    const auto figure = [](const char *name, const char *label, const std::vector<double> &ours,
                           const std::vector<double> &plain, double limit) {
        return bench::reportMedians(name, label, ours, plain, "ms", limit, 3);
    };
    const bool streamMet = figure("live.stream-frame-p99", "stream alone / plain picture", streamP99, streamPlainP99,
                                  kStreamLimit);
    const bool overlayMet = figure("live.overlay-frame-p99", "50 lines + 20 hearts / plain painter", overlayP99,
                                   overlayPlainP99, kOverlayLimit);
    return streamMet && overlayMet ? 0 : 1;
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
