// Run by hand: build/bench/im/bench_im
//
// One kit sends 2,000 text messages to another through a private Prosody on
// loopback, all at once; the round ends when the last one has arrived.
// Reports messages per second and the median time from send to arrival (which
// includes the wait behind the messages sent before it), and, for comparison,
// the median of 200 messages sent one at a time (each after the previous arrived).
// Each figure has a budget; a round that did not run or did not finish, or a
// figure outside its budget, makes the program exit 1.
#include "support/ProsodyProcess.h"
#include "SignedInKit.h"

#include "platform/kits/im/ImKit.h"

#include <QGuiApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QJsonArray>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace platform;

namespace {

constexpr int kMessages = 2000;
constexpr int kOneByOne = 200;
constexpr int kRounds = 5;
// The goals: a burst goes through at this rate at least, and one message at
// a time arrives within this time.
constexpr double kBurstBudgetPerSecond = 1000;
constexpr double kOneAtATimeBudgetMs = 20;

ProsodyProcess *g_server = nullptr;
QTemporaryDir *g_folders = nullptr;
std::vector<double> g_rates;
std::vector<double> g_medianLatenciesMs;
std::vector<double> g_oneByOneLatenciesMs;
QStringList g_faults; // rounds that could not run or did not finish

struct Receiver final : ImChatManagerDelegate
{
    QHash<QString, qint64> sentAtNs;
    std::vector<double> latenciesMs;
    QElapsedTimer clock;
    QEventLoop *loop = nullptr;

    int expected = kMessages;
    std::function<void()> afterEach;

    void didReceiveMessage(const ImMessagePtr &message) override
    {
        const auto sent = sentAtNs.find(message->messageId);
        if (sent == sentAtNs.end())
            return;
        latenciesMs.push_back(double(clock.nsecsElapsed() - *sent) / 1e6);
        if (int(latenciesMs.size()) == expected && loop)
            loop->quit();
        else if (afterEach)
            afterEach();
    }
};

std::unique_ptr<ImKit> signedIn(const QString &name)
{
    return signedInKit(*g_folders, *g_server, name);
}

double medianOf(std::vector<double> values);

// Signs both kits in, then runs the rounds: `start` sends, and a round ends
// when `expected` messages have arrived; `record` gets its seconds and latencies.
template <typename Start, typename Record>
void runRounds(benchmark::State &state, int expected, Start start, Record record)
{
    auto sender = signedIn(QStringLiteral("sender"));
    auto receiver = signedIn(QStringLiteral("receiver"));
    if (!sender || !receiver) {
        g_faults.append(QStringLiteral("cannot sign in"));
        state.SkipWithError("cannot sign in");
        return;
    }
    Receiver listener;
    listener.expected = expected;
    receiver->addDelegate(&listener);
    listener.clock.start();
    const std::function<void(const QString &)> sendOne = [&](const QString &text) {
        const auto sent = sender->asyncSendMessage(
            std::make_shared<ImMessage>(QStringLiteral("receiver"), ImMessageBody::textBody(text)));
        listener.sentAtNs.insert(sent->messageId, listener.clock.nsecsElapsed());
    };
    for (auto _ : state) {
        listener.sentAtNs.clear();
        listener.latenciesMs.clear();
        QEventLoop loop;
        listener.loop = &loop;
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        const qint64 started = listener.clock.nsecsElapsed();
        start(listener, sendOne);
        loop.exec();
        const double seconds = double(listener.clock.nsecsElapsed() - started) / 1e9;
        state.SetIterationTime(seconds);
        if (int(listener.latenciesMs.size()) != expected) {
            g_faults.append(QStringLiteral("%1 of %2 messages arrived").arg(listener.latenciesMs.size()).arg(expected));
            state.SkipWithError("not every message arrived");
            break;
        }
        record(seconds, listener.latenciesMs);
    }
    receiver->removeDelegate(&listener);
}

void SendTextMessages(benchmark::State &state)
{
    runRounds(
        state, kMessages,
        [](Receiver &, const std::function<void(const QString &)> &sendOne) {
            for (int i = 0; i < kMessages; ++i)
                sendOne(QStringLiteral("message %1").arg(i));
        },
        [](double seconds, const std::vector<double> &latencies) {
            g_rates.push_back(kMessages / seconds);
            g_medianLatenciesMs.push_back(medianOf(latencies));
        });
}
BENCHMARK(SendTextMessages)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kRounds);

void SendOneAtATime(benchmark::State &state)
{
    runRounds(
        state, kOneByOne,
        [](Receiver &listener, const std::function<void(const QString &)> &sendOne) {
            listener.afterEach = [sendOne] { sendOne(QStringLiteral("one")); };
            sendOne(QStringLiteral("one"));
        },
        [](double, const std::vector<double> &latencies) { g_oneByOneLatenciesMs.push_back(medianOf(latencies)); });
}
BENCHMARK(SendOneAtATime)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kRounds);

double medianOf(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir folders;
    ProsodyProcess server;
    QString error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "bench_im: %s\n", qPrintable(error));
        return 1;
    }
    QJsonArray accounts;
    for (const auto *name : {"sender", "receiver"})
        accounts.append(QJsonObject{{QStringLiteral("name"), QLatin1String(name)},
                                    {QStringLiteral("password"), QLatin1String(name) + QStringLiteral("-pw")}});
    if (!server.provision(QJsonObject{{QStringLiteral("accounts"), accounts}}, &error)) {
        std::fprintf(stderr, "bench_im: %s\n", qPrintable(error));
        return 1;
    }
    g_server = &server;
    g_folders = &folders;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\n%d text messages a round, %zu rounds, one kit to another through Prosody on loopback\n", kMessages,
                g_rates.size());
    std::printf("  median throughput in the burst:              %8.0f messages/s\n", medianOf(g_rates));
    std::printf("  median delivery latency in the burst:        %8.2f ms\n", medianOf(g_medianLatenciesMs));
    std::printf("  median delivery latency, one at a time:      %8.2f ms\n", medianOf(g_oneByOneLatenciesMs));
    // No second kit to set beside it: the figures stand alone, each with its budget.
    const double burst = medianOf(g_rates);
    const double oneAtATime = medianOf(g_oneByOneLatenciesMs);
    std::printf("BENCH im.burst figure=%.0f baseline=- unit=messages/s budget=%.0f\n", burst, kBurstBudgetPerSecond);
    std::printf("BENCH im.latency-one-at-a-time figure=%.2f baseline=- unit=ms budget=%.0f\n", oneAtATime,
                kOneAtATimeBudgetMs);
    // A round that did not run is a failure, never a figure of zero.
    if (int(g_rates.size()) != kRounds || int(g_oneByOneLatenciesMs.size()) != kRounds)
        g_faults.append(QStringLiteral("%1 and %2 of %3 rounds ran").arg(g_rates.size()).arg(g_oneByOneLatenciesMs.size()).arg(kRounds));
    if (burst < kBurstBudgetPerSecond)
        g_faults.append(QStringLiteral("im.burst %1 messages/s is under its budget of %2").arg(burst).arg(kBurstBudgetPerSecond));
    if (oneAtATime <= 0 || oneAtATime > kOneAtATimeBudgetMs)
        g_faults.append(QStringLiteral("im.latency-one-at-a-time %1 ms is outside its budget of %2").arg(oneAtATime).arg(kOneAtATimeBudgetMs));
    for (const auto &fault : std::as_const(g_faults))
        std::printf("FAILED %s\n", qPrintable(fault));
    return g_faults.isEmpty() ? 0 : 1;
}
