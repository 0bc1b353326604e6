// Run by hand: build-*/bench/service/bench_service
//
// 1. Requests per second through LQHttpDownload against a private emulator,
//    next to plain QNetworkAccessManager posts of the same form and to the
//    emulator's own rate for that form (cpp-httplib clients on threads).
//    Rounds of the three alternate; each round runs an event loop that quits
//    on its last reply. Prints the median rates and their ratio plain/layer,
//    the request layer's own overhead (limit 1.3x).
// 2. Preparing a 12-megapixel photo for the image server (850 px, JPEG 0.8)
//    next to QImageReader decoding it straight at that size (setScaledSize,
//    the reader's cheap JPEG downscale) and saving it: the plainest way to
//    do the same work. Rounds alternate; medians and their ratio (limit 1.3x)
//    are printed.
// Every ratio is the ratio of the medians, in the pass as in the table; the
// program exits 1 when one misses its limit.
// 3. A sandbox folder lookup (every settings read and archive path asks one).
#include "BenchFigures.h"

#include "support/EmulatorProcess.h"

#include "platform/foundation/Reachability.h"
#include "platform/foundation/Sandbox.h"
#include "service/LQHttpDownload.h"
#include "service/ServiceConfig.h"
#include "service/THCImageUploadTask.h"

#include <QApplication>
#include <QBuffer>
#include <QEventLoop>
#include <QElapsedTimer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

namespace {

constexpr int kRequestsPerRound = 1000;
constexpr int kInFlight = 8;
const QString kAction = QStringLiteral("appUpgrade_upgradeByFlag.action");
const QVariantMap kForm{{QStringLiteral("flag"), QStringLiteral("IOS")}};

constexpr int kRounds = 15;
constexpr double kLimit = 1.3;

EmulatorProcess *g_emulator = nullptr;
QString g_photoPath;

using Clock = std::chrono::steady_clock;

// Keeps kInFlight requests going until kRequestsPerRound have come back, in
// an event loop that quits on the last reply. Requests per second, or 0 when
// the emulator stopped answering.
template<typename Send>
[[nodiscard]] double runRound(Send send)
{
    QEventLoop loop;
    int started = 0;
    int finished = 0;
    std::function<void()> next = [&] {
        if (++finished == kRequestsPerRound)
            loop.quit();
        else if (started < kRequestsPerRound) {
            ++started;
            send(next);
        }
    };
    bool timedOut = false;
    QTimer::singleShot(60000, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    const auto begin = Clock::now();
    for (; started < kInFlight; ++started)
        send(next);
    loop.exec();
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    return timedOut ? 0 : kRequestsPerRound / seconds;
}

double layerRound()
{
    return runRound([](const std::function<void()> &done) {
        LQHttpDownload::download(kAction, kForm,
                                 [done](const QByteArray &, const QJsonDocument &json,
                                        const std::optional<platform::Error> &) {
                                     benchmark::DoNotOptimize(json);
                                     done();
                                 });
    });
}

double plainRound(QNetworkAccessManager &manager, const QUrl &url, const QByteArray &body)
{
    return runRound([&](const std::function<void()> &done) {
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        auto *reply = manager.post(request, body);
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply, done] {
            const auto json = QJsonDocument::fromJson(reply->readAll());
            benchmark::DoNotOptimize(json);
            reply->deleteLater();
            done();
        });
    });
}

// The same form posted by kInFlight keep-alive clients on their own threads:
// what the emulator serves when no Qt client stands in between.
double emulatorRound(const std::string &path, const std::string &body)
{
    std::atomic<int> next {0};
    std::atomic<bool> failed {false};
    const int port = g_emulator->port(QStringLiteral("main"));
    const auto begin = Clock::now();
    std::vector<std::thread> clients;
    for (int i = 0; i < kInFlight; ++i) {
        clients.emplace_back([&] {
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(true);
            client.set_tcp_nodelay(true);
            while (next++ < kRequestsPerRound) {
                const auto result = client.Post(path.c_str(), body, "application/x-www-form-urlencoded");
                if (!result || result->status != 200)
                    failed = true;
                else
                    benchmark::DoNotOptimize(QJsonDocument::fromJson(QByteArray::fromStdString(result->body)));
            }
        });
    }
    for (auto &client : clients)
        client.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    return failed ? 0 : kRequestsPerRound / seconds;
}

// Interleaved rounds of the three; false when a round got no answers, else
// `met` tells whether the layer kept within its limit.
bool compareRequestRates(bool *met)
{
    QNetworkAccessManager manager;
    const QUrl url(g_emulator->mainBase() + QLatin1Char('/') + kAction);
    QUrlQuery query;
    for (auto it = kForm.cbegin(); it != kForm.cend(); ++it)
        query.addQueryItem(it.key(), it.value().toString());
    const auto body = query.toString(QUrl::FullyEncoded).toUtf8();
    const std::string path = url.path().toStdString();

    // One unmeasured round each opens the connections.
    if (layerRound() <= 0 || plainRound(manager, url, body) <= 0 || emulatorRound(path, body.toStdString()) <= 0)
        return false;
    std::vector<double> layer, plain, emulator;
    // This process's CPU time per request on each Qt side: what the client
    // costs the phone, which a loaded machine's waits do not change.
    std::vector<double> layerCpu, plainCpu;
    const auto onCpu = [](const std::function<double()> &side, std::vector<double> &rates, std::vector<double> &cpu) {
        const double before = bench::processCpuMs();
        rates.push_back(side());
        cpu.push_back((bench::processCpuMs() - before) / kRequestsPerRound);
    };
    for (int round = 0; round < kRounds; ++round) {
        bench::alternate(
            round, [&] { onCpu(layerRound, layer, layerCpu); },
            [&] { onCpu([&] { return plainRound(manager, url, body); }, plain, plainCpu); });
        emulator.push_back(emulatorRound(path, body.toStdString()));
        if (layer.back() <= 0 || plain.back() <= 0 || emulator.back() <= 0)
            return false;
    }
    std::printf("%d rounds of %d requests, %d in flight, medians:\n"
                "  LQHttpDownload:              %8.0f requests/s\n"
                "  plain QNetworkAccessManager: %8.0f requests/s\n"
                "  emulator (cpp-httplib):      %8.0f requests/s\n",
                kRounds, kRequestsPerRound, kInFlight, bench::median(layer), bench::median(plain),
                bench::median(emulator));
    std::printf("  client CPU time per request: LQHttpDownload %.3f ms, plain %.3f ms, ratio %.2f\n",
                bench::median(layerCpu), bench::median(plainCpu),
                bench::median(plainCpu) > 0 ? bench::median(layerCpu) / bench::median(plainCpu) : 0.0);
    *met = bench::reportMedians("service.requests", "LQHttpDownload / plain QNetworkAccessManager", layer, plain,
                                "req/s", kLimit, 0);
    std::printf("\n");
    return true;
}

void BM_PreparePhotoForImageServer(benchmark::State &state)
{
    for (auto _ : state) {
        const auto jpeg = THCImageUploadTask::imageDataForAsset(g_photoPath, false);
        benchmark::DoNotOptimize(jpeg.size());
    }
}

// The baseline: the reader decodes at the target size, then one JPEG save.
QByteArray readerScaledAndSaved()
{
    QImageReader reader(g_photoPath);
    reader.setScaledSize(reader.size().scaled(850, 850, Qt::KeepAspectRatio));
    const QImage scaled = reader.read();
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    scaled.save(&buffer, "JPEG", 80);
    return jpeg;
}

void BM_QImageReaderScaledAndSave(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(readerScaledAndSaved().size());
}

// Interleaved rounds of the app's preparation and the reader baseline;
// whether the preparation kept within its limit.
bool comparePhotoPreparation()
{
    constexpr int kPhotoRounds = 9;
    std::vector<double> ours, plain;
    // A round that made no JPEG did not do the work: it counts as never done.
    const auto time = [](const std::function<qsizetype()> &work) {
        QElapsedTimer timer;
        timer.start();
        const qsizetype bytes = work();
        const double ms = timer.nsecsElapsed() / 1e6;
        return bytes > 0 ? ms : 0.0;
    };
    for (int round = 0; round < kPhotoRounds; ++round) {
        ours.push_back(time([] { return THCImageUploadTask::imageDataForAsset(g_photoPath, false).size(); }));
        plain.push_back(time([] { return readerScaledAndSaved().size(); }));
        if (ours.back() <= 0 || plain.back() <= 0) {
            std::fprintf(stderr, "bench_service: round %d made no JPEG\n", round + 1);
            return false;
        }
    }
    std::printf("photo for the image server, 12 MP to 850 px JPEG, median of %d interleaved rounds:\n",
                kPhotoRounds);
    return bench::reportMedians("service.photo-preparation", "THCImageUploadTask / QImageReader scaled + save", ours,
                                plain, "ms", kLimit, 2);
}

void BM_SandboxFolderLookup(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::Sandbox::libraryPreferences());
}

BENCHMARK(BM_SandboxFolderLookup);
BENCHMARK(BM_PreparePhotoForImageServer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QImageReaderScaledAndSave)->Unit(benchmark::kMillisecond)->UseRealTime();

QString writeTwelveMegapixelPhoto(const QString &folder)
{
    QImage photo(4000, 3000, QImage::Format_RGB32);
    QPainter painter(&photo);
    QLinearGradient gradient(0, 0, 4000, 3000);
    gradient.setColorAt(0, QColor(40, 110, 200));
    gradient.setColorAt(1, QColor(240, 200, 80));
    painter.fillRect(photo.rect(), gradient);
    for (int i = 0; i < 200; ++i)
        painter.fillRect((i * 97) % 3900, (i * 53) % 2900, 100, 100, QColor::fromHsv((i * 37) % 360, 200, 220));
    painter.end();
    const auto path = folder + QStringLiteral("/photo-12mp.jpg");
    QImageWriter writer(path, "jpeg");
    writer.setQuality(92);
    writer.write(photo);
    return path;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir home;
    platform::Sandbox::setRoot(home.path());

    EmulatorProcess emulator;
    QString error;
    if (!emulator.start(&error)) {
        std::fprintf(stderr, "cannot start the emulator: %s\n", qPrintable(error));
        return 1;
    }
    g_emulator = &emulator;
    ServiceConfig::setMainBase(emulator.mainBase());
    ServiceConfig::setLiveBase(emulator.liveBase());
    platform::Reachability::shared().setStatusForTesting(platform::Reachability::Status::ViaWiFi);
    g_photoPath = writeTwelveMegapixelPhoto(home.path());

    benchmark::Initialize(&argc, argv);
    bool requestsMet = false;
    if (!compareRequestRates(&requestsMet)) {
        std::fprintf(stderr, "the emulator stopped answering\n");
        return 2;
    }
    const bool photoMet = comparePhotoPreparation();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return requestsMet && photoMet ? 0 : 1;
}
