// Run by hand or by `make bench`: build/bench/memory/bench_memory_tour and
// build/bench/memory/bench_memory_screens
//
// Both run the app tour (tools/tour: the real app, signed in against a
// private emulator, in one process) and read what it tells of its own
// resident memory (/proc/self/status). The web engine's renderer, the
// emulator and Prosody run in processes of their own and are not counted.
//
// bench_memory_tour: every stop of the tour once; the process's peak
// resident memory against its budget of 200 MB.
//
// bench_memory_screens: each heavy screen (chat, live classroom, lesson page,
// album, photo viewer) opened and closed once, so that what it loads on
// first use (fonts, FFmpeg, the decoders) is loaded, then 50 times more; the
// resident memory after the last closes (the median of five) may exceed that
// after the first ones by at most 5 MB. Each round waits for its screen to be
// ready and, once closed, for the app to hand back what it freed. One tour process a screen, side by side. Live widgets after the
// first and the last close are shown beside: a screen never deleted shows there.
//
// Each figure is printed with a BENCH line; exits 1 when one misses.
#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr double kMiB = 1024.0 * 1024.0;
constexpr double kTourBudgetMB = 200;
constexpr double kCycleBudgetMB = 5;
constexpr int kRounds = 50;
const QStringList kHeavyScreens = {
    QStringLiteral("chat-screen"),
    QStringLiteral("live-classroom"),
    QStringLiteral("lessons-recorded"),
    QStringLiteral("album"),
    QStringLiteral("widgets-photo-viewer"),
};

// Starts the tour with `arguments`, its pictures in `pictures`.
std::unique_ptr<QProcess> startTour(const QStringList &arguments, const QTemporaryDir &pictures)
{
    auto tour = std::make_unique<QProcess>();
    tour->setProcessChannelMode(QProcess::SeparateChannels);
    tour->setProgram(QStringLiteral(ORBIT_APP_TOUR_PATH));
    tour->setArguments(QStringList{QStringLiteral("--out"), pictures.path()} + arguments);
    tour->start();
    return tour;
}

// The started tour's standard output once it ended, or a null string when it
// could not run or failed.
QString finishTour(QProcess &tour)
{
    if (!tour.waitForStarted() || !tour.waitForFinished(-1)) {
        std::fprintf(stderr, "bench_memory: the tour did not run\n");
        return {};
    }
    const auto output = QString::fromUtf8(tour.readAllStandardOutput());
    const auto errors = QString::fromUtf8(tour.readAllStandardError());
    if (!errors.trimmed().isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(errors.trimmed()));
    if (tour.exitStatus() != QProcess::NormalExit || tour.exitCode() != 0) {
        std::fprintf(stderr, "bench_memory: the tour failed (status %d)\n", tour.exitCode());
        return {};
    }
    return output;
}

qint64 peakOf(const QString &output)
{
    static const QRegularExpression line(QStringLiteral("peak resident (\\d+) bytes"));
    const auto match = line.match(output);
    return match.hasMatch() ? match.captured(1).toLongLong() : 0;
}

[[maybe_unused]] int tourPeak()
{
    QTemporaryDir pictures;
    auto tour = startTour({}, pictures);
    const auto output = finishTour(*tour);
    const qint64 peak = peakOf(output);
    if (peak <= 0) {
        std::fprintf(stderr, "bench_memory_tour: the tour told no peak\n");
        return 2;
    }
    const double mb = double(peak) / kMiB;
    const bool met = mb <= kTourBudgetMB;
    std::printf("app tour, every stop in one process: peak resident %.1f MB (goal at most %.0f MB): %s\n", mb,
                kTourBudgetMB, met ? "OK" : "TOO MUCH");
    std::printf("BENCH memory.tour-peak figure=%.1f baseline=- unit=MB budget=%.0f\n", mb, kTourBudgetMB);
    return met ? 0 : 1;
}

[[maybe_unused]] int screenCycles()
{
    // One tour a screen, side by side: each process counts only its own
    // memory, and 50 rounds of five screens one after another take too long.
    std::vector<std::unique_ptr<QTemporaryDir>> folders;
    std::vector<std::unique_ptr<QProcess>> tours;
    for (const auto &screen : kHeavyScreens) {
        folders.push_back(std::make_unique<QTemporaryDir>());
        tours.push_back(startTour({QStringLiteral("--cycle"), QString::number(kRounds), screen}, *folders.back()));
    }
    QString output;
    for (auto &tour : tours) {
        const auto told = finishTour(*tour);
        if (told.isNull())
            return 2;
        output += told;
    }
    static const QRegularExpression line(QStringLiteral(
        "^cycle (\\S+) rounds=(\\d+) start=(\\d+) end=(\\d+) widgets-start=(\\d+) widgets-end=(\\d+)\\b.*$"),
        QRegularExpression::MultilineOption);
    int seen = 0;
    bool met = true;
    for (auto it = line.globalMatch(output); it.hasNext();) {
        const auto match = it.next();
        const auto name = match.captured(1);
        const double start = match.captured(3).toLongLong() / kMiB;
        const double end = match.captured(4).toLongLong() / kMiB;
        const double grown = end - start;
        const bool ok = grown <= kCycleBudgetMB;
        met = met && ok;
        ++seen;
        std::printf("%s opened and closed %s times: resident %.1f MB -> %.1f MB (%+.1f MB, goal at most %+.0f MB), "
                    "widgets %s -> %s: %s\n",
                    qPrintable(name), qPrintable(match.captured(2)), start, end, grown, kCycleBudgetMB,
                    qPrintable(match.captured(5)), qPrintable(match.captured(6)), ok ? "OK" : "TOO MUCH");
        std::printf("BENCH memory.cycle.%s figure=%.2f baseline=- unit=MB budget=%.0f start=%.1f end=%.1f "
                    "widgets=%s->%s\n",
                    qPrintable(name), grown, kCycleBudgetMB, start, end, qPrintable(match.captured(5)),
                    qPrintable(match.captured(6)));
    }
    if (seen != kHeavyScreens.size()) {
        std::fprintf(stderr, "bench_memory_screens: %d of %lld screens told their memory\n", seen,
                     qlonglong(kHeavyScreens.size()));
        return 2;
    }
    return met ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
#ifdef ORBIT_BENCH_TOUR_PEAK
    return tourPeak();
#else
    return screenCycles();
#endif
}
