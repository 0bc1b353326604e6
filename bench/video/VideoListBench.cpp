// bench_video: a list of 20 short-video rows in an offscreen phone window,
// scrolled top to bottom at 60 frames a second, once with every clip playing
// silently in place and once with the same rows without video. A frame's
// main-thread time is its own work (move the content, lay out the rows,
// paint the window) plus every other event the main thread handled since the
// frame before (decoded pictures arriving, repaints they ask for). Rounds of
// both sides interleave, and which goes first alternates. The rows without
// video are the baseline frame: the same list, scrolled the same way, under
// the same load of the machine; the 99th percentile with video (8 ms on a
// quiet machine) is judged by its ratio to theirs, which holds on a busy
// machine as an absolute time cannot. A pass in which no row ever showed a
// playing picture fails.
#include "BenchFigures.h"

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
constexpr double kLimit = 4.0;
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
        if (round % 2 == 0) {
            video.push_back(scrollOnce(models, true, &shown));
            plain.push_back(scrollOnce(models, false, nullptr));
        } else {
            plain.push_back(scrollOnce(models, false, nullptr));
            video.push_back(scrollOnce(models, true, &shown));
        }
        if (shown == 0) {
            std::printf("round %d: no row showed a playing picture\n", round + 1);
            return 2;
        }
        pictures += shown;
    }
    std::printf("\n%d clip rows scrolled top to bottom at %d ms a frame, %d rounds a side (interleaved)\n", kClips,
                kFrameMs, kRounds);
    std::printf("rows showing a playing picture, summed over frames: %d\n", pictures);
    const bool met = bench::reportMedians("video.list-scroll-frame-p99", "main-thread frame p99, with video / without",
                                          video, plain, "ms", kLimit, 3);
    return met ? 0 : 1;
}
