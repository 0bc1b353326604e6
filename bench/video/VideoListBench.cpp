// bench_video: a list of 20 short-video rows in an offscreen phone window,
// scrolled top to bottom at 60 frames a second, once with every clip playing
// silently in place and once with the same rows without video. A frame's
// main-thread time is its own work (move the content, lay out the rows,
// paint the window) plus every other event the main thread handled since the
// frame before (decoded pictures arriving, repaints they ask for). Rounds of
// both sides interleave.
#include "VideoListFixture.h"

#include "platform/foundation/Sandbox.h"
#include "platform/ui/PhoneWindow.h"
#include "service/ServiceConfig.h"
#include "video/LQSmall2BigDownloadManager.h"
#include "video/LQSmallVideoPlayManager.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Times every event the main thread handles, outermost dispatches only.
class TimingApplication final : public QApplication
{
public:
    using QApplication::QApplication;
    qint64 busyNs = 0;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (m_depth > 0)
            return QApplication::notify(receiver, event);
        ++m_depth;
        QElapsedTimer clock;
        clock.start();
        const bool handled = QApplication::notify(receiver, event);
        busyNs += clock.nsecsElapsed();
        --m_depth;
        return handled;
    }

private:
    int m_depth = 0;
};

constexpr int kClips = 20;
constexpr int kRounds = 3;
constexpr int kFrameMs = 16;
constexpr qreal kStep = 8; // points per frame
constexpr double kLimitMs = 8.0;
const QString kBase = QStringLiteral("http://127.0.0.1:9");

QList<LQSmallVideoModel> cachedClips()
{
    QList<LQSmallVideoModel> models;
    QDir().mkpath(LQSmall2BigDownloadManager::cacheDirectory());
    for (int i = 0; i < kClips; ++i) {
        LQSmallVideoModel model;
        model.url = kBase;
        model.groupName = QStringLiteral("group1");
        model.fileId = QStringLiteral("bench%1.mp4").arg(i);
        model.videoPath = kBase + QStringLiteral("/group1/") + model.fileId;
        QFile::copy(QStringLiteral(ORBIT_BENCH_CLIP), LQSmall2BigDownloadManager::cachePath(model.videoPath));
        LQSmall2BigDownloadManager::sharedInstance()->addNewSessionModelWithVideoUrl(model.videoPath);
        models.append(model);
    }
    return models;
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[size_t(double(values.size() - 1) * p)];
}

// One pass top to bottom; the 99th percentile of the frame times, in ms.
double scrollOnce(const QList<LQSmallVideoModel> &models, bool withVideo, int *pictures)
{
    platform::PhoneWindow window;
    auto *screen = new VideoListScreen(models, withVideo);
    window.setRootViewController(screen);
    window.makeKeyAndVisible();
    QImage canvas(window.size(), QImage::Format_ARGB32_Premultiplied);
    auto *table = screen->table();
    const qreal bottom = table->maximumContentOffset().y();

    std::vector<double> frames;
    QEventLoop loop;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(kFrameMs);
    auto *app = static_cast<TimingApplication *>(QCoreApplication::instance());
    qint64 ownLast = 0; // the previous frame's own dispatch, counted in busyNs
    qreal y = 0;
    int shown = 0;
    bool first = true;
    QObject::connect(&ticker, &QTimer::timeout, &loop, [&] {
        QElapsedTimer clock;
        clock.start();
        // What ran on the main thread since the previous frame, that frame aside.
        const qint64 others = first ? 0 : std::max<qint64>(0, app->busyNs - ownLast);
        first = false;
        table->setContentOffset(QPointF(0, y));
        QPainter painter(&canvas);
        window.render(&painter);
        painter.end();
        const qint64 own = clock.nsecsElapsed();
        frames.push_back((own + others) / 1e6);
        app->busyNs = 0;
        ownLast = own;
        for (auto *cell : table->visibleCells()) {
            if (auto *row = dynamic_cast<VideoRowCell *>(cell); row && !row->currentFrame().isNull())
                ++shown;
        }
        y += kStep;
        if (y > bottom)
            loop.quit();
    });
    ticker.start();
    loop.exec();
    LQSmallVideoPlayManager::sharedInstance()->cancelAllVideo();
    if (pictures)
        *pictures = shown;
    return percentile(frames, 0.99);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TimingApplication app(argc, argv);
    QTemporaryDir home;
    platform::Sandbox::setRoot(home.path());
    ServiceConfig::setVideoFileBase(kBase);
    if (!QFile::exists(QStringLiteral(ORBIT_BENCH_CLIP))) {
        std::printf("the demo clip %s is missing\n", ORBIT_BENCH_CLIP);
        return 1;
    }
    const auto models = cachedClips();

    std::vector<double> video;
    std::vector<double> plain;
    int pictures = 0;
    for (int round = 0; round < kRounds; ++round) {
        int shown = 0;
        video.push_back(scrollOnce(models, true, &shown));
        pictures += shown;
        plain.push_back(scrollOnce(models, false, nullptr));
    }
    const double figure = percentile(video, 0.5);
    const double baseline = percentile(plain, 0.5);
    std::printf("\n%d clip rows scrolled top to bottom at %d ms a frame, %d rounds a side (interleaved)\n", kClips,
                kFrameMs, kRounds);
    std::printf("main-thread frame time, 99th percentile (median of rounds): with video %.2f ms (budget %.0f ms): %s;"
                " the same rows without video %.2f ms\n",
                figure, kLimitMs, figure <= kLimitMs ? "OK" : "TOO SLOW", baseline);
    std::printf("rows showing a playing picture, summed over frames: %d\n", pictures);
    // Judged against its budget: the rows without video do less work (no
    // pictures arrive), so their time is no baseline for a ratio.
    std::printf("BENCH video.list-scroll-frame-p99 figure=%.3f baseline=- unit=ms budget=%.0f\n", figure, kLimitMs);
    return figure <= kLimitMs && pictures > 0 ? 0 : 1;
}
