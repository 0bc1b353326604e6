// Maps 10,000 pupil records from JSON through the generic RecordMapper and
// through a hand-written mapper for the same record, and prints both with
// their ratio. The generic mapper is meant to stay within 2x of hand-written
// code; the exit status is 1 when it does not.
#include "platform/foundation/RecordMapper.h"
#include "service/StudentModel.h"

#include <benchmark/benchmark.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QString>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

namespace {

constexpr int kRecords = 10000;

// Shaped like a "studentList" reply: ids as numbers, text, a missing key,
// a null, and one key the record does not have.
const QJsonArray &records()
{
    static const QJsonArray array = [] {
        QJsonArray list;
        for (int i = 0; i < kRecords; ++i) {
            QJsonObject o;
            o.insert(QStringLiteral("birthdate"), QStringLiteral("2019-03-%1").arg(1 + i % 28));
            o.insert(QStringLiteral("classId"), 1000 + i % 40);
            o.insert(QStringLiteral("className"), QStringLiteral("大%1班").arg(i % 40));
            o.insert(QStringLiteral("studentId"), 500000 + i);
            o.insert(QStringLiteral("studentName"), QStringLiteral("学生%1").arg(i));
            o.insert(QStringLiteral("parentsId"), 900000 + i);
            o.insert(QStringLiteral("wish"), QStringLiteral("快乐成长"));
            o.insert(QStringLiteral("zodica"), QStringLiteral("猪"));
            o.insert(QStringLiteral("constellation"), QJsonValue::Null);
            o.insert(QStringLiteral("studentNo"), QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0')));
            o.insert(QStringLiteral("sex"), i % 2);
            o.insert(QStringLiteral("photoPath"), QStringLiteral("upload/photo/%1.jpg").arg(i));
            o.insert(QStringLiteral("unknownKey"), true);
            list.append(o);
        }
        // Parsed from text, as replies are.
        return QJsonDocument::fromJson(QJsonDocument(list).toJson()).array();
    }();
    return array;
}

// The hand-written baseline applies the same rules as the generic mapper:
// strings as they are, numbers as decimal text, anything else left null.
QString text(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        const double real = value.toDouble();
        if (std::trunc(real) == real && std::fabs(real) < 9.2e18)
            return QString::number(value.toInteger(static_cast<qint64>(real)));
        return QString::number(real, 'f', QLocale::FloatingPointShortest);
    }
    if (value.isBool())
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    return {};
}

StudentModel byHand(const QJsonObject &o)
{
    StudentModel s;
    s.birthdate = text(o.value(QLatin1String("birthdate")));
    s.classId = text(o.value(QLatin1String("classId")));
    s.className = text(o.value(QLatin1String("className")));
    s.studentId = text(o.value(QLatin1String("studentId")));
    s.studentName = text(o.value(QLatin1String("studentName")));
    s.parentsId = text(o.value(QLatin1String("parentsId")));
    s.wish = text(o.value(QLatin1String("wish")));
    s.zodica = text(o.value(QLatin1String("zodica")));
    s.constellation = text(o.value(QLatin1String("constellation")));
    s.studentNo = text(o.value(QLatin1String("studentNo")));
    s.sex = text(o.value(QLatin1String("sex")));
    s.firstTime = text(o.value(QLatin1String("firstTime")));
    s.photoPath = text(o.value(QLatin1String("photoPath")));
    return s;
}

void BM_HandWritten(benchmark::State &state)
{
    const auto &array = records();
    for (auto _ : state) {
        QList<StudentModel> list;
        list.reserve(array.size());
        for (const auto &value : array) {
            if (value.isObject())
                list.append(byHand(value.toObject()));
        }
        benchmark::DoNotOptimize(list.data());
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_RecordMapper(benchmark::State &state)
{
    const auto &array = records();
    for (auto _ : state) {
        auto list = platform::RecordMapper::listFromJson<StudentModel>(array);
        benchmark::DoNotOptimize(list.data());
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

BENCHMARK(BM_HandWritten)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordMapper)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's time per iteration for the summary.
class Recorder final : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const auto &run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                seconds[run.benchmark_name()] = run.real_accumulated_time / double(run.iterations);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
};

bool sameResults()
{
    const auto generic = platform::RecordMapper::listFromJson<StudentModel>(records());
    for (int i = 0; i < kRecords; ++i) {
        const auto hand = byHand(records().at(i).toObject());
        const auto &g = generic.at(i);
        if (g.studentId != hand.studentId || g.className != hand.className || g.sex != hand.sex
            || g.constellation.isNull() != hand.constellation.isNull() || g.photoPath != hand.photoPath)
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (!sameResults()) {
        std::fprintf(stderr, "the generic and the hand-written mapper disagree\n");
        return 2;
    }
    benchmark::Initialize(&argc, argv);
    Recorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    benchmark::Shutdown();

    const auto hand = recorder.seconds.find("BM_HandWritten");
    const auto generic = recorder.seconds.find("BM_RecordMapper");
    if (hand == recorder.seconds.end() || generic == recorder.seconds.end())
        return 0; // filtered by --benchmark_filter
    const double ratio = generic->second / hand->second;
    std::printf("\n%d records: hand-written %.2f ms, RecordMapper %.2f ms, ratio %.2f (limit 2.00): %s\n",
                kRecords, hand->second * 1e3, generic->second * 1e3, ratio,
                ratio <= 2.0 ? "within" : "OVER");
    std::printf("BENCH mapper.records figure=%.3f baseline=%.3f unit=ms limit=2.0\n", generic->second * 1e3,
                hand->second * 1e3);
    return ratio <= 2.0 ? 0 : 1;
}

