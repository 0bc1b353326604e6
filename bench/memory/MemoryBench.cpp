// Run by hand or by `make bench`: build/bench/memory/bench_memory_tour and
// build/bench/memory/bench_memory_screens
//
// Both run the app tour (tools/tour: the real app, signed in against a
// private emulator, in one process) and read what it tells of its own
// resident memory (/proc/self/status). The web engine's renderer, the
// emulator and Prosody run in processes of their own and are not counted.
//
// bench_memory_tour: every stop of the tour once (with --memory, telling its
// memory after each stop); the process's peak resident memory as the kernel
// counts it (libraries' pages included) against its budget of 200 MiB, and
// its private memory (anonymous memory and dirty pages no other process
// shares: what a phone charges the app and cannot drop under pressure, see
// ResidentMemory::privateMemory) at its highest of the run against its
// budget of 56 MiB: the highest the tour's watch saw or a stop told. A phone
// ends the app at its private peak, wherever that falls; the private memory
// at the resident peak is shown beside.
//
// bench_memory_screens: each heavy screen (chat, live classroom, lesson page,
// album, photo viewer) opened and closed once, so that what it loads on
// first use (fonts, FFmpeg, the decoders) is loaded, then 50 times more; the
// resident memory after the last closes (the median of five) may exceed that
// after the first ones by at most 5 MiB. Each round waits for its screen to be
// ready and, once closed, for the app to hand back what it freed; a screen
// that was not ready in a round, or a tour that ran fewer than its 50 rounds,
// fails the figure. One tour process a screen, side by side. Live widgets
// after the first and the last close are shown beside: a screen never
// deleted shows there.
//
// Each figure is printed with a BENCH line; exits 1 when one misses.
#include "BenchFigures.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr double kMiB = 1024.0 * 1024.0;
constexpr double kTourBudgetMiB = 200;
constexpr double kPrivateBudgetMiB = 56;
constexpr double kCycleBudgetMiB = 5;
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
// could not run or failed; what it told on its error output in `errors`.
QString finishTour(QProcess &tour, QString *errors = nullptr)
{
    if (!tour.waitForStarted() || !tour.waitForFinished(-1)) {
        std::fprintf(stderr, "bench_memory: the tour did not run\n");
        return {};
    }
    const auto output = QString::fromUtf8(tour.readAllStandardOutput());
    const auto told = QString::fromUtf8(tour.readAllStandardError());
    if (!told.trimmed().isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(told.trimmed()));
    if (errors)
        *errors = told;
    if (tour.exitStatus() != QProcess::NormalExit || tour.exitCode() != 0) {
        std::fprintf(stderr, "bench_memory: the tour failed (status %d)\n", tour.exitCode());
        return {};
    }
    return output;
}

// The tour's figure told as "<what> <bytes> bytes", 0 when not told.
qint64 toldBytes(const QString &output, const QString &what)
{
    const QRegularExpression line(QRegularExpression::escape(what) + QStringLiteral(" (\\d+) bytes"));
    const auto match = line.match(output);
    return match.hasMatch() ? match.captured(1).toLongLong() : 0;
}

[[maybe_unused]] int tourPeak()
{
    QTemporaryDir pictures;
    auto tour = startTour({QStringLiteral("--memory")}, pictures);
    const auto output = finishTour(*tour);
    const qint64 peak = toldBytes(output, QStringLiteral("peak resident"));
    const qint64 held = toldBytes(output, QStringLiteral("private at the peak"));
    qint64 highest = toldBytes(output, QStringLiteral("highest"));
    // What each stop told after it: "resident <stop> <bytes> peak <bytes> private <bytes> ...".
    static const QRegularExpression stopLine(QStringLiteral("^resident (\\S+) \\d+ peak \\d+ private (\\d+)\\b"),
                                             QRegularExpression::MultilineOption);
    int stops = 0;
    QString highestStop = QStringLiteral("(between stops)");
    for (auto it = stopLine.globalMatch(output); it.hasNext();) {
        const auto match = it.next();
        ++stops;
        const qint64 bytes = match.captured(2).toLongLong();
        if (bytes > highest) {
            highest = bytes;
            highestStop = match.captured(1);
        }
    }
    if (peak <= 0 || held <= 0 || highest <= 0 || stops == 0) {
        std::fprintf(stderr, "bench_memory_tour: the tour told no peak, or no stop its memory\n");
        return 2;
    }
    std::printf("%d stops told their memory; the highest private memory %s\n", stops,
                highestStop.startsWith(QLatin1Char('(')) ? "came between stops (the watch saw it)"
                                                         : qPrintable(QStringLiteral("came after the stop ") + highestStop));
    bench::Figure resident;
    resident.name = "memory.tour-peak";
    resident.label = "app tour, every stop in one process: peak resident";
    resident.figure = double(peak) / kMiB;
    resident.unit = "MiB";
    resident.budget = kTourBudgetMiB;
    resident.decimals = 1;
    std::printf("private memory: %.1f MiB at the resident peak, %.1f MiB at its own\n", double(held) / kMiB,
                double(highest) / kMiB);
    bench::Figure only = resident;
    only.name = "memory.tour-private";
    only.label = "app tour: private, highest of the run";
    only.figure = double(highest) / kMiB;
    only.budget = kPrivateBudgetMiB;
    char atPeak[64];
    std::snprintf(atPeak, sizeof atPeak, "at-resident-peak=%.1f stops=%d", double(held) / kMiB, stops);
    only.extra = atPeak;
    const bool residentMet = bench::report(resident);
    const bool privateMet = bench::report(only);
    return residentMet && privateMet ? 0 : 1;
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
    QString errors;
    for (auto &tour : tours) {
        QString told;
        const auto out = finishTour(*tour, &told);
        if (out.isNull())
            return 2;
        output += out;
        errors += told;
    }
    static const QRegularExpression line(QStringLiteral(
        "^cycle (\\S+) rounds=(\\d+) start=(\\d+) end=(\\d+) widgets-start=(\\d+) widgets-end=(\\d+)\\b.*$"),
        QRegularExpression::MultilineOption);
    int seen = 0;
    bool met = true;
    for (auto it = line.globalMatch(output); it.hasNext();) {
        const auto match = it.next();
        const auto name = match.captured(1);
        const int rounds = match.captured(2).toInt();
        const double start = match.captured(3).toLongLong() / kMiB;
        const double end = match.captured(4).toLongLong() / kMiB;
        // The tour tells a screen that never became ready on its error output
        // and goes on; a round that could not open it ends the cycle early.
        const bool opened = !errors.contains(name + QStringLiteral(": not ready"))
                            && !errors.contains(name + QStringLiteral(": cannot"));
        if (!opened)
            std::printf("%s: not ready in some round (see the tour's errors above)\n", qPrintable(name));
        if (rounds != kRounds)
            std::printf("%s: %d of %d rounds ran\n", qPrintable(name), rounds, kRounds);
        ++seen;
        std::printf("%s opened and closed %d times: resident %.1f MiB -> %.1f MiB, widgets %s -> %s\n",
                    qPrintable(name), rounds, start, end, qPrintable(match.captured(5)), qPrintable(match.captured(6)));
        bench::Figure figure;
        figure.name = "memory.cycle." + name.toStdString();
        figure.label = name.toStdString() + ", growth over the rounds";
        figure.figure = end - start;
        figure.unit = "MiB";
        figure.budget = kCycleBudgetMiB;
        met = bench::report(figure) && opened && rounds == kRounds && met;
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
