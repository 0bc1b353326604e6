// bench_live_flood: one member's flood of 10,000 chat lines a second into
// each live screen (the classroom's chat from the broadcast kit, the stream
// page's from its chat room, a tenth of them likes there), shown in an
// offscreen phone window. A 1 ms probe timer on the main thread measures the
// longest gap between its turns. Flood rounds alternate with quiet rounds of
// the same screen, whose longest gap is the baseline: the flood's gap is
// judged as a ratio to it, which a loaded machine stretches alike, and
// 100 ms, the budget on a machine at rest, is printed beside it. Memory has
// to stay flat: the resident size may grow by at most a few MB from the end
// of the first flood round to the end of the last, and at most kMaxHearts
// hearts fly at once.
#include "BenchFigures.h"

#include "live/LiveRecords.h"
#include "live/classroom/LQFlyHeartsView.h"
#include "live/classroom/LQLivingClassroomViewController.h"
#include "live/classroom/LiveChatLines.h"
#include "live/stream/LQLivePlayerViewController.h"

#include "platform/kits/im/ImMessage.h"
#include "platform/ui/PhoneWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kLinesPerSecond = 10000;
constexpr int kFloodMs = 3000;
// Enough rounds that one stalled turn of a loaded machine does not decide the
// median, nor one late wake-up of the idle main thread a quiet round's: the
// longest gap of a quiet round alone ranged from 2 to 11 ms at rest.
constexpr int kRounds = 11;
// Set from loaded runs (1.7x to 2.7x at a load of 26 to 54 on 8 cores).
constexpr double kGapRatioLimit = 3.0;
constexpr double kGapAtRestBudgetMs = 100;
constexpr double kGrowthBudgetMb = 8;
constexpr int kMaxHearts = LQFlyHeartsView::kMaxFlying;

double residentMb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const auto fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

struct Round
{
    double longestGapMs = 0;
    double residentMb = 0;
    int mostHearts = 0;
};

// One round on `screen`: for kFloodMs, `line(n)` is called for each line due
// at the flood's rate (none in a quiet round); the loop quits once the
// screen has taken every waiting line.
Round round(QWidget *screen, const std::function<void(int)> &line, bool flood)
{
    Round result;
    auto *lines = screen->findChild<LiveChatLines *>();
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    QElapsedTimer sinceProbe;
    sinceProbe.start();
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, &loop, [&] {
        result.longestGapMs = std::max(result.longestGapMs, sinceProbe.nsecsElapsed() / 1e6);
        sinceProbe.restart();
        result.mostHearts = std::max(
            result.mostHearts, int(screen->findChildren<LQFlyHeartsView *>(Qt::FindDirectChildrenOnly).size()));
    });
    int sent = 0;
    QTimer driver;
    driver.setTimerType(Qt::PreciseTimer);
    driver.setInterval(5);
    QObject::connect(&driver, &QTimer::timeout, &loop, [&] {
        const qint64 elapsed = std::min<qint64>(clock.elapsed(), kFloodMs);
        for (const auto due = int(elapsed * kLinesPerSecond / 1000); flood && sent < due; ++sent)
            line(sent);
        if (elapsed >= kFloodMs && (!lines || lines->waiting() == 0))
            loop.quit();
    });
    probe.start();
    driver.start();
    loop.exec();
    result.residentMb = residentMb();
    return result;
}

struct Figures
{
    std::vector<double> floodGaps, quietGaps;
    double firstMb = 0, lastMb = 0;
    int mostHearts = 0;
    int rows = 0; // what the list shows after the last flood: the flood did reach it
};

Figures measure(QWidget *screen, const std::function<void(int)> &line)
{
    Figures figures;
    for (int r = 0; r < kRounds; ++r) {
        const auto quiet = round(screen, line, false);
        const auto flood = round(screen, line, true);
        figures.quietGaps.push_back(quiet.longestGapMs);
        figures.floodGaps.push_back(flood.longestGapMs);
        (r == 0 ? figures.firstMb : figures.lastMb) = flood.residentMb;
        figures.mostHearts = std::max(figures.mostHearts, flood.mostHearts);
    }
    if (const auto *lines = screen->findChild<LiveChatLines *>())
        figures.rows = int(lines->rows().size());
    return figures;
}

bool report(const char *name, const char *label, const Figures &figures, bool hearts)
{
    std::printf("  %s: %d rows in the list after the floods\n", label, figures.rows);
    if (figures.rows != LiveChatLines::kMaxRows) {
        std::printf("  %s: MISSED, the flood did not fill the list\n", label);
        return false;
    }
    bench::Figure gap{std::string("live.flood-") + name + "-gap", std::string(label) + ": longest main-thread gap",
                      bench::median(figures.floodGaps), bench::median(figures.quietGaps), "ms", kGapRatioLimit,
                      std::nullopt};
    gap.extra = "at-rest-budget=" + std::to_string(int(kGapAtRestBudgetMs));
    std::printf("  %s: longest gap %.2f ms, %s the %.0f ms budget of a machine at rest\n", label, gap.figure,
                gap.figure <= kGapAtRestBudgetMs ? "within" : "over", kGapAtRestBudgetMs);
    bool ok = bench::report(gap);
    ok = bench::report({std::string("live.flood-") + name + "-memory-growth",
                        std::string(label) + ": resident growth, first to last flood",
                        std::max(0.0, figures.lastMb - figures.firstMb), std::nullopt, "MB", std::nullopt,
                        kGrowthBudgetMb})
        && ok;
    if (hearts)
        ok = bench::report({std::string("live.flood-") + name + "-hearts", std::string(label) + ": most hearts at once",
                            double(figures.mostHearts), std::nullopt, "hearts", std::nullopt, double(kMaxHearts), 0})
            && ok;
    return ok;
}

LQEducateLiveRadioModelPtr lesson()
{
    auto record = std::make_shared<LQEducateLiveRadioModel>();
    record->liveId = QStringLiteral("42");
    record->liveName = QStringLiteral("亲子阅读：绘本怎么读才有趣");
    record->livePerson = QStringLiteral("李晓梅");
    record->state = QStringLiteral("L");
    return record;
}

const QString kLine = QStringLiteral("老师讲得真好，孩子在家也爱听故事了，请问课件在哪里下载？ %1");

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bool ok = true;
    std::printf("%d lines a second for %d ms per flood round; %d rounds each side, interleaved\n", kLinesPerSecond,
                kFloodMs, kRounds);
    {
        platform::PhoneWindow window;
        auto *classroom = new LQLivingClassroomViewController;
        classroom->setLiveVideoModel(lesson());
        window.setRootViewController(classroom);
        window.makeKeyAndVisible();
        const auto figures = measure(classroom, [classroom](int n) {
            platform::LiveChatMessage message;
            message.sender.name = QStringLiteral("[家长]小雨妈妈");
            message.sender.role = 1;
            message.text = kLine.arg(n);
            classroom->onChatMessage(message);
        });
        ok = report("classroom", "classroom", figures, false) && ok;
    }
    {
        platform::PhoneWindow window;
        auto *page = new LQLivePlayerViewController;
        page->setLiveRadioModel(lesson());
        window.setRootViewController(page);
        window.makeKeyAndVisible();
        const auto figures = measure(page, [page](int n) {
            const bool like = n % 10 == 9;
            auto message = std::make_shared<platform::ImMessage>(
                QStringLiteral("lr42"), platform::ImMessageBody::commandBody(like ? QStringLiteral("20") : kLine.arg(n)),
                platform::ImMessageType::ChatRoom);
            message->from = message->groupSenderName = QStringLiteral("user7");
            message->ext.insert(QStringLiteral("type"), like ? LQLivePlayerViewController::Like
                                                             : LQLivePlayerViewController::ChatText);
            page->addTODataSource(message);
        });
        ok = report("stream", "stream page", figures, true) && ok;
    }
    return ok ? 0 : 1;
}
