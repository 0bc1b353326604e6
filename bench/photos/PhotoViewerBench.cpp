// bench_photos: the photo viewer pages through 200 full-size photos
// (4000 x 3000) of the photo library in an offscreen phone window. It prints
// the time to the first picture and the time per page turn, each beside
// QImageReader decoding the same file at the same scaled size alone, and the
// same for grid thumbnails. Rounds of both sides are interleaved; each figure
// is the ratio of the two medians, within its limit; a picture that never
// shows fails the run. The whole program runs on one CPU, so the viewer's
// decoding thread and the reader alone meet the same core; the viewer still
// hands each page to its worker and back, and that handing over is counted.
#include "BenchFigures.h"

#include "platform/foundation/Sandbox.h"
#include "platform/photos/DemoPictures.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PhoneWindow.h"
#include "platform/ui/ScrollView.h"
#include "ui/CommonViewController.h"
#include "ui/THCPhotoBrowser.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kPhotos = 200;
constexpr int kDistinct = 4;
constexpr int kRounds = 5;
// The first picture also waits for the viewer's screen to be built and shown,
// which the reader alone does not do: its limit is the wider one.
constexpr double kFirstPictureLimit = 2.5;
constexpr double kPageTurnLimit = 1.3;
constexpr double kThumbnailLimit = 1.5;
const QSize kPhotoSize(4000, 3000);
const QSize kThumbPixels(77, 77);

QList<platform::PhotoAsset> g_assets;

// 200 files of four painted photos (hard links: the decoder reads each file).
QList<platform::PhotoAsset> makePhotos(const QString &folder)
{
    QDir().mkpath(folder);
    QStringList originals;
    for (int i = 0; i < kDistinct; ++i) {
        const QString path = QDir(folder).filePath(QStringLiteral("original-%1.jpg").arg(i));
        QImageWriter writer(path, "jpg");
        writer.setQuality(90);
        writer.write(platform::DemoPictures::paint(100 + i, kPhotoSize));
        originals.append(path);
    }
    QList<platform::PhotoAsset> assets;
    for (int i = 0; i < kPhotos; ++i) {
        const QString path = QDir(folder).filePath(QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
        if (::link(originals[i % kDistinct].toLocal8Bit().constData(), path.toLocal8Bit().constData()) != 0)
            QFile::copy(originals[i % kDistinct], path);
        assets.append(platform::PhotoLibrary::assetForFile(path));
    }
    return assets;
}

// Runs the event loop until the page shows a picture (or 10 s pass).
bool waitForPicture(THCZoomScrollView *page)
{
    if (!page)
        return false;
    if (!page->imageView()->image().isNull())
        return true;
    QEventLoop loop;
    QObject::connect(page->imageView(), &platform::ImageView::imageChanged, &loop, [&] {
        if (!page->imageView()->image().isNull())
            loop.quit();
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    return !page->imageView()->image().isNull();
}

double readerAlone(const platform::PhotoAsset &asset, const QSize &target, platform::PhotoLibrary::ContentMode mode)
{
    QElapsedTimer timer;
    timer.start();
    QImageReader reader(asset.path());
    reader.setScaledSize(platform::PhotoLibrary::decodeSize(reader.size(), target, mode));
    const QImage image = reader.read();
    benchmark::DoNotOptimize(image.constBits());
    return timer.nsecsElapsed() / 1e6;
}

struct Viewer
{
    platform::PhoneWindow window;
    CommonViewController *root = new CommonViewController;
    THCPhotoBrowser *browser = nullptr;

    Viewer()
    {
        window.setRootViewController(root);
        window.makeKeyAndVisible();
    }

    // From opening to the first picture on screen; -1 when it never showed.
    double open()
    {
        QList<THCPhotoModelPtr> photos;
        for (const auto &asset : std::as_const(g_assets)) {
            auto item = std::make_shared<THCPhotoModel>();
            item->asset = asset;
            photos.append(item);
        }
        QElapsedTimer timer;
        timer.start();
        browser = new THCPhotoBrowser;
        browser->setPresnetAnimateDuration(0);
        browser->setPhotoArray(photos);
        browser->presentFromViewController(root, 0);
        const bool shown = waitForPicture(browser->visiblePage(0));
        const double ms = timer.nsecsElapsed() / 1e6;
        return shown ? ms : -1;
    }

    // From the page turn to its picture on screen; -1 when it never showed.
    double turnTo(int index)
    {
        QElapsedTimer timer;
        timer.start();
        auto *pager = browser->pagingScrollView();
        pager->setContentOffset(QPointF(index * pager->width(), 0));
        const bool shown = waitForPicture(browser->visiblePage(index));
        const double ms = timer.nsecsElapsed() / 1e6;
        return shown ? ms : -1;
    }

    void close()
    {
        browser->dismiss(false);
        QCoreApplication::processEvents();
        browser = nullptr;
    }
};

void BM_ThumbnailFromLibrary(benchmark::State &state)
{
    int i = 0;
    for (auto _ : state) {
        const QImage image = platform::PhotoLibrary::imageForAsset(g_assets[i++ % kPhotos], kThumbPixels,
                                                                   platform::PhotoLibrary::ContentMode::AspectFill);
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_ThumbnailReaderAlone(benchmark::State &state)
{
    int i = 0;
    for (auto _ : state)
        readerAlone(g_assets[i++ % kPhotos], kThumbPixels, platform::PhotoLibrary::ContentMode::AspectFill);
}

BENCHMARK(BM_ThumbnailFromLibrary)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ThumbnailReaderAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    bench::keepOnOneCpu();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir home;
    platform::Sandbox::setRoot(home.path());
    std::printf("writing %d photos of %dx%d...\n", kPhotos, kPhotoSize.width(), kPhotoSize.height());
    g_assets = makePhotos(QDir(home.path()).filePath(QStringLiteral("photos")));

    Viewer viewer;
    std::vector<double> firstPicture, firstReader, turns, turnReaders, thumbs, thumbReaders;
    for (int round = 0; round < kRounds; ++round) {
        firstPicture.push_back(viewer.open());
        if (firstPicture.back() < 0) {
            std::fprintf(stderr, "bench_photos: the first photo never showed\n");
            return 2;
        }
        const QSize pagePixels = viewer.browser->visiblePage(0)->assetTargetSize();
        firstReader.push_back(readerAlone(g_assets[0], pagePixels, platform::PhotoLibrary::ContentMode::AspectFit));
        // Interleaved: one page turn, then the reader alone on the same photo.
        for (int i = 1; i < kPhotos; ++i) {
            turns.push_back(viewer.turnTo(i));
            if (turns.back() < 0) {
                std::fprintf(stderr, "bench_photos: photo %d never showed after its page turn\n", i);
                return 2;
            }
            turnReaders.push_back(readerAlone(g_assets[i], pagePixels, platform::PhotoLibrary::ContentMode::AspectFit));
        }
        viewer.close();
        for (int i = 0; i < kPhotos; i += 4) {
            QElapsedTimer timer;
            timer.start();
            const QImage thumb = platform::PhotoLibrary::imageForAsset(g_assets[i], kThumbPixels,
                                                                       platform::PhotoLibrary::ContentMode::AspectFill);
            thumbs.push_back(timer.nsecsElapsed() / 1e6);
            if (thumb.isNull()) {
                std::fprintf(stderr, "bench_photos: no thumbnail of photo %d\n", i);
                return 2;
            }
            if (thumb.width() > kThumbPixels.width() * 2 || thumb.height() > kThumbPixels.height() * 2)
                std::printf("thumbnail decoded at %dx%d, not at its size\n", thumb.width(), thumb.height());
            thumbReaders.push_back(readerAlone(g_assets[i], kThumbPixels, platform::PhotoLibrary::ContentMode::AspectFill));
        }
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\nmedians over %d rounds of %d photos (%dx%d), ratio of the medians:\n", kRounds, kPhotos,
                kPhotoSize.width(), kPhotoSize.height());
    const auto figure = [](const char *name, const char *label, const std::vector<double> &ours,
                           const std::vector<double> &reader, double limit) {
        return bench::reportMedians(name, label, ours, reader, "ms", limit, 3);
    };
    bool met = figure("photos.first-picture", "time to first picture / reader alone", firstPicture, firstReader,
                      kFirstPictureLimit);
    met = figure("photos.page-turn", "per page turn / reader alone", turns, turnReaders, kPageTurnLimit) && met;
    met = figure("photos.grid-thumbnail", "grid thumbnail / reader alone", thumbs, thumbReaders, kThumbnailLimit)
          && met;
    return met ? 0 : 1;
}
