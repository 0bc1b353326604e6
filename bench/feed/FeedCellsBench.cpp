// bench_feed: 500 class-circle posts of mixed content (words of every
// length, one to nine pictures, clips, up to five comments and replies)
// made from their server dictionaries and laid out in the timeline's post
// cell, as the timeline does for each row that comes into view. The time
// per cell (record made, heights measured, cell filled and placed) has to
// stay within 1 ms: an absolute budget, since no plainer row does the same
// work (pictures, clips, comments and replies laid out) to set a fair ratio.
#include "feed/FriendTableViewCell.h"
#include "feed/LQFriendModel.h"
#include "platform/ui/PhoneWindow.h"
#include "ui/UIScreenBounds.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kPosts = 500;
constexpr int kCells = 8; // the cells a timeline keeps for reuse
constexpr int kRounds = 9;
constexpr double kBudgetMs = 1.0;

const QString kWords = QStringLiteral("今天小一班的孩子们在操场上放风筝，大家都玩得很开心，回家以后还给爸爸妈妈讲了风筝的故事。");

QJsonObject postDict(int i)
{
    QJsonObject body{{QStringLiteral("text"), kWords.left(4 + (i * 7) % kWords.size()).repeated(1 + i % 3)}};
    const int kind = i % 6;
    if (kind == 5) {
        body.insert(QStringLiteral("video"),
                    QJsonObject{{QStringLiteral("url"), QStringLiteral("http://127.0.0.1:9")},
                                {QStringLiteral("groupName"), QStringLiteral("group1")},
                                {QStringLiteral("fileId"), QStringLiteral("demo-short-1.mp4")},
                                {QStringLiteral("thumbnail_pic"), QString()}});
    } else if (kind > 0) {
        static const int counts[] = {0, 1, 3, 4, 9};
        QJsonArray pictures;
        for (int p = 0; p < counts[kind]; ++p)
            pictures.append(QJsonObject{{QStringLiteral("image"), QString()}, {QStringLiteral("thumbnail_pic"), QString()}});
        body.insert(QStringLiteral("pic_urls"), pictures);
    }
    QJsonArray comments;
    for (int c = 0; c < i % 6; ++c) {
        QJsonObject comment{{QStringLiteral("discussId"), c + 1}, {QStringLiteral("userId"), 100 + c},
                            {QStringLiteral("nick"), QStringLiteral("家长%1").arg(c)},
                            {QStringLiteral("contents"), kWords.left(6 + c * 9)}};
        if (c % 2 == 1) {
            comment.insert(QStringLiteral("refUserId"), 100);
            comment.insert(QStringLiteral("refNick"), QStringLiteral("家长0"));
        }
        comments.append(comment);
    }
    return {{QStringLiteral("content"), QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact))},
            {QStringLiteral("datetime"), QStringLiteral("2026-12-01 09:30:00")},
            {QStringLiteral("nick"), QStringLiteral("陈晓燕")},
            {QStringLiteral("userId"), 2},
            {QStringLiteral("talkRecordId"), i + 1},
            {QStringLiteral("praiseCount"), i % 4},
            {QStringLiteral("roleId"), 1 + i % 2},
            {QStringLiteral("disscuss"), comments}};
}

struct Scene
{
    platform::PhoneWindow window;
    std::vector<QJsonObject> dicts;
    std::vector<FriendTableViewCell *> cells;

    Scene()
    {
        window.makeKeyAndVisible();
        for (int i = 0; i < kPosts; ++i)
            dicts.push_back(postDict(i));
        for (int i = 0; i < kCells; ++i) {
            cells.push_back(new FriendTableViewCell(QStringLiteral("FriendCell"), &window));
        }
    }

    // Every post made and laid out; milliseconds per cell.
    double ours()
    {
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < kPosts; ++i) {
            const auto post = LQFriendModel::friendWithDict(dicts[size_t(i)]);
            auto *cell = cells[size_t(i % kCells)];
            cell->setFriendModel(post);
            cell->setGeometry(0, 0, UIScreenBounds::width(), int(post->cellHeight));
        }
        return clock.nsecsElapsed() / 1e6 / kPosts;
    }
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BM_LayOutPostCells(benchmark::State &state)
{
    Scene scene;
    for (auto _ : state)
        benchmark::DoNotOptimize(scene.ours());
    state.SetLabel("500 posts made and laid out");
}
BENCHMARK(BM_LayOutPostCells)->Unit(benchmark::kMillisecond)->Iterations(3);

int layOut()
{
    Scene scene;
    scene.ours(); // fonts and caches warm
    std::vector<double> ours;
    for (int round = 0; round < kRounds; ++round)
        ours.push_back(scene.ours());
    const double figure = median(ours);
    std::printf("\n%d timeline posts of mixed content, %d rounds\n", kPosts, kRounds);
    std::printf("per cell: %.4f ms, median of the rounds (budget %.1f ms): %s\n", figure, kBudgetMs,
                figure <= kBudgetMs ? "OK" : "TOO SLOW");
    std::printf("BENCH feed.post-cell-layout figure=%.4f baseline=- unit=ms budget=%.1f\n", figure, kBudgetMs);
    return figure <= kBudgetMs ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return layOut();
}
