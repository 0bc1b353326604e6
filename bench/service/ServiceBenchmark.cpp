// Run by hand: build-*/bench/service/bench_service
//
// 1. Requests per second through LQHttpDownload against a private emulator,
//    next to plain QNetworkAccessManager posts of the same form; the ratio of
//    the two is the request layer's own overhead (it should stay within 1.3x).
// 2. Preparing a 12-megapixel photo for the image server (850 px, JPEG 0.8)
//    next to QImage::scaled + save of the same photo.
#include "support/EmulatorProcess.h"

#include "platform/foundation/Reachability.h"
#include "platform/foundation/Sandbox.h"
#include "service/LQHttpDownload.h"
#include "service/ServiceConfig.h"
#include "service/THCImageUploadTask.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QImageWriter>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr int kRequestsPerRound = 200;
constexpr int kInFlight = 8;
const QString kAction = QStringLiteral("appUpgrade_upgradeByFlag.action");
const QVariantMap kForm{{QStringLiteral("flag"), QStringLiteral("IOS")}};

EmulatorProcess *g_emulator = nullptr;
QString g_photoPath;
double g_layerRate = 0;
double g_plainRate = 0;

// Keeps kInFlight requests going until kRequestsPerRound have come back.
template<typename Send>
[[nodiscard]] bool runRound(Send send)
{
    int started = 0;
    int finished = 0;
    std::function<void()> next = [&] {
        ++finished;
        if (started < kRequestsPerRound) {
            ++started;
            send(next);
        }
    };
    for (; started < kInFlight; ++started)
        send(next);
    return QTest::qWaitFor([&] { return finished >= kRequestsPerRound; }, 60000);
}

void BM_LQHttpDownload(benchmark::State &state)
{
    QElapsedTimer clock;
    clock.start();
    for (auto _ : state) {
        const bool answered = runRound([](const std::function<void()> &done) {
            LQHttpDownload::download(kAction, kForm,
                                     [done](const QByteArray &, const QJsonDocument &json,
                                            const std::optional<platform::Error> &) {
                                         benchmark::DoNotOptimize(json);
                                         done();
                                     });
        });
        if (!answered) {
            state.SkipWithError("the emulator stopped answering");
            break;
        }
    }
    state.counters["requests/s"] =
        benchmark::Counter(double(state.iterations()) * kRequestsPerRound, benchmark::Counter::kIsRate);
    g_layerRate = double(state.iterations()) * kRequestsPerRound * 1000.0 / double(std::max<qint64>(1, clock.elapsed()));
}

void BM_PlainQNetworkAccessManager(benchmark::State &state)
{
    QNetworkAccessManager manager;
    const QUrl url(g_emulator->mainBase() + QLatin1Char('/') + kAction);
    QUrlQuery query;
    for (auto it = kForm.cbegin(); it != kForm.cend(); ++it)
        query.addQueryItem(it.key(), it.value().toString());
    const auto body = query.toString(QUrl::FullyEncoded).toUtf8();
    QElapsedTimer clock;
    clock.start();
    for (auto _ : state) {
        const bool answered = runRound([&](const std::function<void()> &done) {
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
        if (!answered) {
            state.SkipWithError("the emulator stopped answering");
            break;
        }
    }
    state.counters["requests/s"] =
        benchmark::Counter(double(state.iterations()) * kRequestsPerRound, benchmark::Counter::kIsRate);
    g_plainRate = double(state.iterations()) * kRequestsPerRound * 1000.0 / double(std::max<qint64>(1, clock.elapsed()));
}

void BM_PreparePhotoForImageServer(benchmark::State &state)
{
    for (auto _ : state) {
        const auto jpeg = THCImageUploadTask::imageDataForAsset(g_photoPath, false);
        benchmark::DoNotOptimize(jpeg.size());
    }
}

void BM_QImageScaledAndSave(benchmark::State &state)
{
    for (auto _ : state) {
        const QImage photo(g_photoPath);
        const auto scaled = photo.scaled(850, 850, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        scaled.save(&buffer, "JPEG", 80);
        benchmark::DoNotOptimize(jpeg.size());
    }
}

BENCHMARK(BM_LQHttpDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_PlainQNetworkAccessManager)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_PreparePhotoForImageServer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QImageScaledAndSave)->Unit(benchmark::kMillisecond)->UseRealTime();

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
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    if (g_layerRate > 0 && g_plainRate > 0) {
        const double ratio = g_plainRate / g_layerRate;
        std::printf("\nLQHttpDownload: %.0f requests/s, plain QNetworkAccessManager: %.0f requests/s, "
                    "overhead %.2fx (limit 1.30x) %s\n",
                    g_layerRate, g_plainRate, ratio, ratio <= 1.3 ? "OK" : "TOO SLOW");
    }
    return 0;
}
