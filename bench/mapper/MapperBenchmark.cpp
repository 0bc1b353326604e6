// Maps 10,000 pupil records from JSON through the generic RecordMapper and
// through a hand-written mapper for the same record, in interleaved rounds
// (which side goes first alternates) after unmeasured warm-up rounds. The
// work is CPU-bound on one thread, so it is judged on the thread's CPU time;
// the wall-clock medians are printed beside. Both sides run on one CPU, so
// that their ratio is the code's and not that of two cores. The generic
// mapper is meant to stay within 2x of hand-written code; the exit status is
// 1 when it does not.
#include "BenchFigures.h"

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
#include <vector>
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

// One pass of each side over every record.
void handWrittenPass()
{
    const auto &array = records();
    QList<StudentModel> list;
    list.reserve(array.size());
    for (const auto &value : array) {
        if (value.isObject())
            list.append(byHand(value.toObject()));
    }
    benchmark::DoNotOptimize(list.data());
}

void recordMapperPass()
{
    auto list = platform::RecordMapper::listFromJson<StudentModel>(records());
    benchmark::DoNotOptimize(list.data());
}

constexpr int kWarmUpRounds = 3;
constexpr int kRounds = 31;
constexpr int kPassesPerRound = 3; // a round of one side lasts tens of ms, well above the clocks' grain
constexpr double kLimit = 2.0;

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

int main()
{
    bench::keepOnOneCpu();
    if (!sameResults()) {
        std::fprintf(stderr, "the generic and the hand-written mapper disagree\n");
        return 2;
    }
    std::vector<bench::Timing> hand, generic;
    const auto side = [](void (*pass)()) {
        return bench::timeOnThread([pass] {
            for (int i = 0; i < kPassesPerRound; ++i)
                pass();
        });
    };
    for (int round = 0; round < kWarmUpRounds + kRounds; ++round) {
        bench::Timing h, g;
        bench::alternate(round, [&] { h = side(handWrittenPass); }, [&] { g = side(recordMapperPass); });
        if (round >= kWarmUpRounds) {
            hand.push_back(h);
            generic.push_back(g);
        }
    }
    const auto perPass = [](const std::vector<bench::Timing> &rounds, double bench::Timing::*clock) {
        std::vector<double> values;
        for (const auto &timing : rounds)
            values.push_back(timing.*clock / kPassesPerRound);
        return values;
    };
    std::printf("%d records, median of %d interleaved rounds of %d passes, per pass:\n"
                "  wall clock: hand-written %.2f ms, RecordMapper %.2f ms, ratio %.2f\n",
                kRecords, kRounds, kPassesPerRound, bench::median(perPass(hand, &bench::Timing::wallMs)),
                bench::median(perPass(generic, &bench::Timing::wallMs)),
                bench::median(perPass(generic, &bench::Timing::wallMs))
                    / bench::median(perPass(hand, &bench::Timing::wallMs)));
    const bool met = bench::reportMedians("mapper.records", "RecordMapper / hand-written, thread CPU time",
                                          perPass(generic, &bench::Timing::cpuMs),
                                          perPass(hand, &bench::Timing::cpuMs), "ms", kLimit, 3);
    return met ? 0 : 1;
}
