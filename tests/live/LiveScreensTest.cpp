// The lecture tab driven as a teacher drives it, against the emulator: the
// home fills (lessons on air, then today's lessons, then recommended
// videos), bookings from the home, the lists and "我的学堂" reach the
// server and the other screens, the lists page without repeats, and the
// summary page shows the server's detail.
#include "live/LQBabyClassViewController.h"
#include "live/LQBabyTodayClassCell.h"
#include "live/LQClassMyCell.h"
#include "live/LQClassMyViewController.h"
#include "live/LQClassReviewCell.h"
#include "live/LQLectureListViewController.h"
#include "live/LQLivingSummaryViewController.h"
#include "live/LiveLook.h"
#include "live/LiveRecords.h"
#include "live/LiveScreens.h"
#include "live/LiveTapArea.h"

#include "lessons/LQVideoKestrelOnDemandViewController.h"
#include "lessons/LQVideoOnDemandViewController.h"
#include "lessons/LQLessonShare.h"
#include "lessons/LessonScreens.h"
#include "platform/ui/NavigationItem.h"
#include "platform/foundation/Digest.h"
#include "platform/ui/CollectionViewCell.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/RefreshFooter.h"
#include "platform/ui/RefreshHeader.h"
#include "platform/ui/TableViewCell.h"
#include "service/LQHttpDownload.h"
#include "service/OCServiceStatusCode.h"
#include "service/ServiceConfig.h"
#include "support/SignedInEmulatorTest.h"
#include "support/Wait.h"
#include "ui/LQEmptyPromptView.h"
#include "ui/LQImgsScrollView.h"
#include "ui/ScreenRegistry.h"
#include "ui/UIScreenBounds.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QSet>

namespace {

// An upper limit for ASSERT_SOON, in milliseconds, not a fixed pause. The longest delay injected
// below is 4000, so a slow answer still arrives well inside it.
constexpr int kWait = 20000;

// The point is in the widget's own coordinates. QTest reads a null point, which (0, 0) is, as the
// widget's centre, so a tap meant for the very corner would land in the middle.
void tapAt(QWidget *widget, const QPoint &point)
{
    QTest::mousePress(widget, Qt::LeftButton, {}, point);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, point);
}

void tap(QWidget *widget)
{
    tapAt(widget, widget->rect().center());
}

// Scrolls first, without animation, so that the row is laid out when its cell is asked for. Cells
// are reused: after scrolling on, the same pointer may show another lesson, so use the cell before
// fetching another row. Rows are those of section 0.
platform::TableViewCell *rowCell(platform::TableView *table, int row)
{
    const auto path = platform::IndexPath::forRow(row, 0);
    table->scrollToRowAtIndexPath(path, platform::TableViewScrollPosition::Top, false);
    return table->cellForRowAtIndexPath(path);
}

// A tap on a row's title, away from its own controls.
void tapRow(platform::TableView *table, int row)
{
    // A failed ASSERT returns from this helper alone. The calling test runs on unless it wraps the
    // call in ASSERT_NO_FATAL_FAILURE.
    auto *cell = rowCell(table, row);
    ASSERT_NE(cell, nullptr);
    // The press goes to the table, not to the cell, hence the mapping into table coordinates. A
    // cell 375 wide is hit at x = 125, 20 below its top.
    tapAt(table, cell->mapTo(table, QPoint(cell->width() / 3, 20)));
}

// The load-more footer at the foot of the list, scrolled to and tapped.
void tapLoadMore(platform::TableView *table)
{
    // The footer lies behind the last row, so it can be tapped once the list stands at its
    // greatest offset. Its place is mapped after the scroll, since the scroll moves it.
    table->setContentOffset(table->maximumContentOffset());
    auto *footer = table->refreshFooter();
    ASSERT_NE(footer, nullptr);
    ASSERT_TRUE(footer->isVisible());
    tapAt(table, footer->mapTo(table, footer->rect().center()));
}

// Compares the whole text with every HUD now visible, so loading HUDs count as well as toasts.
// Callers poll it through ASSERT_SOON, because the message appears some time after the tap that
// causes it.
bool toastShows(const QString &text)
{
    for (auto *hud : platform::ProgressHUD::visibleHUDs())
        if (hud->labelText() == text)
            return true;
    return false;
}

// Counts answers of any status, refusals included, as nothing after the action's name is looked
// at. The space after the name keeps an action from matching a longer one that begins with it.
int served(const QStringList &log, const QString &action)
{
    int count = 0;
    for (const auto &line : log)
        if (line.startsWith(action + QLatin1Char(' ')))
            ++count;
    return count;
}

// Gives the index in the log, or -1 when the action is absent. As the log grows in order,
// comparing two such indexes tells which action was first served earlier.
int firstServed(const QStringList &log, const QString &action)
{
    for (int i = 0; i < log.size(); ++i)
        if (log.at(i).startsWith(action + QLatin1Char(' ')))
            return i;
    return -1;
}

} // namespace

// Runs the lecture screens on a navigation controller against an emulator that is new for each
// test. Actions are taps on widgets; results are read from the screen objects, from the shared
// lesson records and from the emulator's log. Since the log keeps growing during a test, most
// checks compare a count with one taken just before the action.
class LiveScreensTest : public SignedInEmulatorTest
{
protected:
    // Bookings, views and counts change on the server in every test.
    static void SetUpTestSuite() { SetUpTestSuiteWithAServerPerTest(); }

    void SetUp() override
    {
        SignedInEmulatorTest::SetUp();
        // A skip or fatal failure in the base's SetUp only returns from that function, so it has
        // to be asked for here before the emulator and the navigation controller are used.
        if (IsSkipped() || HasFatalFailure())
            return;
        // A function-local static runs its initializer once per process, so the screens are
        // registered before the first test that gets here and not again for later ones.
        static const bool registered = [] {
            registerLessonScreens();
            registerLiveScreens();
            return true;
        }();
        Q_UNUSED(registered);
        signIn(kTeacher);
        // The live server's session is its own: open it as the teacher now,
        // so that no earlier test's session answers for the live base.
        bool done = false;
        // The callback writes to a local by reference, so SetUp must not return before it has run;
        // the wait below sees to that. It sets the flag for an error as well: the wait is for the
        // exchange to end, whatever its outcome.
        LQHttpDownload::eduDownload(LQHttpDownload::kLoginAction,
                                    {{QStringLiteral("userName"), kTeacher},
                                     {QStringLiteral("password"), platform::md5Hex(kPassword)}},
                                    [&](const QByteArray &, const QJsonDocument &, const std::optional<platform::Error> &) {
                                        done = true;
                                    });
        ASSERT_SOON(done, kWait);
    }

    void TearDown() override
    {
        // Both registrations are static and outlive the test, and the factories set in the tests
        // capture locals by reference. They are cleared here so that this also happens when an
        // ASSERT leaves a test early, and before the base takes its screens down.
        ScreenRegistry::registerScreen(liverecords::kClassroomScreen, {});
        LQLessonShare::setSheet({});
        SignedInEmulatorTest::TearDown();
    }

    // Returns before the server has answered. Callers wait for homeFilled() and for the HUD to go
    // before they touch rows or tiles.
    LQBabyClassViewController *showHome()
    {
        auto *home = new LQBabyClassViewController;
        show(home);
        return home;
    }

    // True as soon as each of the three lists has an entry. The last requests may still be running
    // then, which is why callers also wait until the home has no HUD.
    static bool homeFilled(LQBabyClassViewController *home)
    {
        return !home->liveList().isEmpty() && !home->orderList().isEmpty() && !home->recommendList().isEmpty();
    }

    // Ends a running push or pop first, so that the top controller is the settled one. The result
    // is null when another kind of screen is on top; tests assert on that to see whether a tap
    // opened the right page.
    template<typename Screen>
    Screen *top()
    {
        m_nav->finishTransition();
        return dynamic_cast<Screen *>(m_nav->topViewController());
    }

    // Opens the entry tile `i` of a filled home.
    template<typename Screen>
    Screen *openTile(LQBabyClassViewController *home, int i)
    {
        // Tiles as used below: 0 opens the public list, 1 the replays, 2 the recorded videos, 3
        // "我的学堂". The home must be on top and filled, or the tap reaches nothing useful.
        tap(home->tile(i));
        m_nav->finishTransition();
        return top<Screen>();
    }

    // The first row (from `from`) of a table whose cell passes `match`.
    template<typename Cell>
    Cell *findRow(platform::TableView *table, int rows, const std::function<bool(Cell *)> &match, int from = 0)
    {
        // Each row is scrolled into place in turn, and the search stops at the match, so the
        // returned cell is on screen and can be tapped at once. Cells of another type are passed
        // over. The home's searches start from 1 because its row 0 is not a lesson.
        for (int row = from; row < rows; ++row)
            if (auto *cell = qobject_cast<Cell *>(rowCell(table, row)); cell && match(cell))
                return cell;
        return nullptr;
    }

    // A fresh copy of the whole log since this test's server started, sign-in included. A list
    // kept in a variable does not grow; call again to see later requests.
    static QStringList liveLog() { return emulator().servedRequests(QStringLiteral("live")); }
};

TEST_F(LiveScreensTest, HomeFillsLessonsOnAirThenTodayThenRecommended)
{
    // Taken before the home is shown, so that mid(before) leaves out what SetUp asked of the live
    // server and the indexes below concern the home alone.
    const int before = int(liveLog().size());
    auto *home = showHome();
    ASSERT_SOON(homeFilled(home) && !platform::ProgressHUD::HUDForView(home), kWait);
    const auto log = liveLog().mid(before);
    const int onAir = firstServed(log, LQBabyClassViewController::kOnAirAction);
    const int recommended = firstServed(log, LQBabyClassViewController::kRecommendAction);
    ASSERT_GE(onAir, 0);
    ASSERT_GT(recommended, onAir);
    // Today's lessons are asked for at the appearance and again after the lessons on air.
    EXPECT_GE(served(log.mid(0, recommended), LQBabyClassViewController::kTodayAction), 2);

    const int w = UIScreenBounds::width();
    // Integer division, each term cut on its own. With a width of 375: 187 for the carousel, 93
    // for the tiles and 5 more give 285.
    EXPECT_EQ(home->headView()->height(), w / 2 + w / 4 + 5);
    EXPECT_EQ(home->topView()->height(), w / 2);
    EXPECT_EQ(home->imgsArray().size(), home->liveList().size());
    EXPECT_TRUE(home->imgsArray().first().startsWith(QStringLiteral("http")));
    // One row more than there are lessons: row 0 comes before them, so lesson i of orderList() is
    // in row i + 1.
    EXPECT_EQ(home->tableView()->numberOfRowsInSection(0), home->orderList().size() + 1);
    EXPECT_LE(home->orderList().size(), 4);
    // Four recommended videos make two lines of the grid.
    ASSERT_EQ(home->recommendList().size(), 4);
    // The height of one grid item. With a width of 375: 345 / 2 / 1.6 + 47 = 154.8125. Two lines
    // with 10 added to each, plus 60 and 49, make 438.625, which is cut to 438.
    const qreal d = (w - 30) / 2.0 / 1.6 + 47;
    EXPECT_EQ(home->footView()->height(), int(2 * (d + 10) + 60 + 49));
    EXPECT_TRUE(home->footView()->isVisible());

    // A tap on the carousel opens the summary page of the lesson on air shown.
    auto *carousel = home->scrollView();
    // Read before the tap, so that the expected lesson is the one shown at that moment even if the
    // carousel moves on afterwards.
    const int page = carousel->currentPage();
    tap(carousel->slot(1));
    auto *summary = top<LQLivingSummaryViewController>();
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->liveInfoModel()->liveName, home->liveList().at(page)->liveName);
}

TEST_F(LiveScreensTest, HomePullRunsTheWholeChainAgainAndEndsItsSpinnerWithoutWaitingForTheServer)
{
    auto *home = showHome();
    ASSERT_SOON(homeFilled(home) && !platform::ProgressHUD::HUDForView(home), kWait);
    const int onAir = served(liveLog(), LQBabyClassViewController::kOnAirAction);
    const int recommended = served(liveLog(), LQBabyClassViewController::kRecommendAction);
    // Set before the pull, so that the delay falls on the chain's first request and holds back
    // everything that follows it.
    ASSERT_TRUE(emulator().injectLive(LQBabyClassViewController::kOnAirAction, QStringLiteral("delayMs"), 4000));
    auto *header = home->tableView()->refreshHeader();
    ASSERT_NE(header, nullptr);
    QElapsedTimer clock;
    clock.start();
    header->beginRefreshing();
    EXPECT_TRUE(header->isRefreshing());
    ASSERT_SOON(!header->isRefreshing(), kWait);
    // The spinner runs for about two seconds by itself, while the answer needs four. Ending near
    // 2000 thus shows that it neither stops at once nor waits for the server.
    EXPECT_GE(clock.elapsed(), 1900);
    // The spinner ended before the slow answer came; the chain still runs to its end.
    EXPECT_EQ(served(liveLog(), LQBabyClassViewController::kOnAirAction), onAir);
    // The recommended videos are the last link of the chain, so their answer shows that the
    // earlier steps ran. An exact count also rules out a second chain started by the same pull.
    ASSERT_SOON(served(liveLog(), LQBabyClassViewController::kRecommendAction) == recommended + 1, kWait);
    EXPECT_EQ(served(liveLog(), LQBabyClassViewController::kOnAirAction), onAir + 1);
    ASSERT_SOON(!platform::ProgressHUD::HUDForView(home), kWait);
    EXPECT_TRUE(homeFilled(home));
}

TEST_F(LiveScreensTest, HomeWithoutLessonsOnAirOrRecommendedShowsTheTilesAloneAndStillChains)
{
    // Two different failures: the lessons on air get a refusal in the answer's status, the
    // recommended videos an HTTP error. Neither may stop the chain or leave the HUD up.
    ASSERT_TRUE(emulator().injectLive(LQBabyClassViewController::kOnAirAction, QStringLiteral("status"), -3));
    ASSERT_TRUE(emulator().injectLive(LQBabyClassViewController::kRecommendAction, QStringLiteral("http"), 500));
    const int before = int(liveLog().size());
    auto *home = showHome();
    ASSERT_SOON(firstServed(liveLog().mid(before), LQBabyClassViewController::kRecommendAction) >= 0, kWait);
    ASSERT_SOON(!home->orderList().isEmpty() && !platform::ProgressHUD::HUDForView(home), kWait);
    const int w = UIScreenBounds::width();
    EXPECT_TRUE(home->liveList().isEmpty());
    // Without a carousel only the tile line is left: with a width of 375 that is 93 + 5 = 98.
    EXPECT_EQ(home->headView()->height(), w / 4 + 5);
    EXPECT_EQ(home->topView()->height(), 0);
    EXPECT_TRUE(home->recommendList().isEmpty());
    EXPECT_FALSE(home->footView()->isVisible());
    EXPECT_EQ(home->footView()->height(), 0);
}

TEST_F(LiveScreensTest, TodayRowBooksAndCancelsOnTheServerWithoutReloadingTheHome)
{
    auto *home = showHome();
    ASSERT_SOON(homeFilled(home) && !platform::ProgressHUD::HUDForView(home), kWait);
    auto *table = home->tableView();
    const int rows = table->numberOfRowsInSection(0);
    auto *row = findRow<LQBabyTodayClassCell>(table, rows, [](LQBabyTodayClassCell *cell) {
        return cell->orderStatusLabel()->text() == QStringLiteral("预约");
    }, 1);
    ASSERT_NE(row, nullptr);
    // The row and this variable share one record, so its type can be followed after each tap:
    // empty means not booked, "ORDER" booked.
    const auto record = row->liveRadioModel();
    EXPECT_EQ(record->status, QStringLiteral("N"));
    EXPECT_TRUE(row->timeBtn()->isVisible());
    EXPECT_EQ(row->classInfoLabel()->text(), livelook::timeRange(record->startTime, record->endTime, QStringLiteral("-")));
    const int todayRequests = served(liveLog(), LQBabyClassViewController::kTodayAction);

    // A refusal changes nothing and says nothing.
    ASSERT_TRUE(emulator().injectLive(QStringLiteral("sdOrder_order.action"), QStringLiteral("status"), -1));
    tap(row->statusContentView());
    ASSERT_SOON(served(liveLog(), QStringLiteral("sdOrder_order.action")) == 1, kWait);
    // The log shows that the server has answered, not that the app has handled the answer. The
    // pause gives a wrong change of the row time to appear before the checks.
    QTest::qWait(300);
    EXPECT_EQ(row->orderStatusLabel()->text(), QStringLiteral("预约"));
    EXPECT_TRUE(record->type.isEmpty());

    // The injected refusal was used up by the tap before, so the same tap now gets the server's
    // real answer. The label changes only with that answer, hence the wait.
    tap(row->statusContentView());
    ASSERT_SOON(row->orderStatusLabel()->text() == QStringLiteral("取消预约"), kWait);
    EXPECT_EQ(record->type, QStringLiteral("ORDER"));
    EXPECT_EQ(row->timeImageName(), QStringLiteral("todayClassStatus_light"));

    tap(row->statusContentView());
    ASSERT_SOON(row->orderStatusLabel()->text() == QStringLiteral("预约"), kWait);
    EXPECT_TRUE(record->type.isEmpty());
    EXPECT_EQ(row->timeImageName(), QStringLiteral("todayClassStatus_normal"));
    EXPECT_EQ(served(liveLog(), QStringLiteral("sdOrder_canelOrder.action")), 1);
    // The row updates itself: the home asks for today's lessons no more often.
    EXPECT_EQ(served(liveLog(), LQBabyClassViewController::kTodayAction), todayRequests);

    // The status area of a lesson on air opens its summary page.
    auto *onAir = findRow<LQBabyTodayClassCell>(table, rows, [](LQBabyTodayClassCell *cell) {
        return cell->orderStatusLabel()->text() == QStringLiteral("直播中");
    }, 1);
    ASSERT_NE(onAir, nullptr);
    // Fetched before the tap, while the cell still shows this lesson.
    const auto onAirRecord = onAir->liveRadioModel();
    tap(onAir->statusContentView());
    auto *summary = top<LQLivingSummaryViewController>();
    ASSERT_NE(summary, nullptr);
    // The same object, not merely the same lesson. This holds just after the push: the page swaps
    // in a new record once the server's detail has arrived.
    EXPECT_EQ(summary->liveInfoModel(), onAirRecord);
}

TEST_F(LiveScreensTest, PublicListBookingReachesTheServerAndTheHomeFetchesTodayAgain)
{
    auto *home = showHome();
    ASSERT_SOON(homeFilled(home) && !platform::ProgressHUD::HUDForView(home), kWait);
    auto *list = openTile<LQClassPublicViewController>(home, 0);
    ASSERT_NE(list, nullptr);
    ASSERT_SOON(list->liveList().size() == 10, kWait);
    auto *table = list->tableView();
    auto *row = findRow<LQClassReviewCell>(table, 10, [](LQClassReviewCell *cell) {
        return cell->statusLabel()->text() == QStringLiteral("预约");
    });
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->statusArea()->isVisible());
    const auto record = row->liveRadioModel();
    const int todayRequests = served(liveLog(), LQBabyClassViewController::kTodayAction);

    tap(row->statusArea());
    ASSERT_SOON(row->statusLabel()->text() == QStringLiteral("预约中"), kWait);
    EXPECT_EQ(record->type, QStringLiteral("ORDER"));
    // The booking is the server's: the home fetched today's lessons again and shows it booked.
    ASSERT_SOON(served(liveLog(), LQBabyClassViewController::kTodayAction) > todayRequests, kWait);
    LQEducateLiveRadioModelPtr homeCopy;
    // The home builds new records when it fetches again, so the lesson is looked up by its id and
    // not by pointer. The search is part of the polled condition and runs anew each time; it
    // yields null while the lesson is missing, and the && then keeps type from being read.
    ASSERT_SOON((homeCopy = [&] {
                    for (const auto &lesson : home->orderList())
                        if (lesson->liveId == record->liveId)
                            return lesson;
                    return LQEducateLiveRadioModelPtr();
                }()) && homeCopy->type == QStringLiteral("ORDER"),
                kWait);

    tap(row->statusArea());
    ASSERT_SOON(row->statusLabel()->text() == QStringLiteral("预约"), kWait);
    EXPECT_TRUE(record->type.isEmpty());

    // A row scrolled away and shown again for another lesson before the
    // answer: the booking lands on the lesson it was made for, not on the row.
    ASSERT_TRUE(emulator().injectLive(QStringLiteral("sdOrder_order.action"), QStringLiteral("delayMs"), 1500));
    tap(row->statusArea());
    // The delayed booking is logged when it is answered, so this count taken after the tap does
    // not include it yet. The wait below for a greater count therefore ends with that very answer.
    const int orders = served(liveLog(), QStringLiteral("sdOrder_order.action"));
    // Shows rows from the last to the first until the table hands this cell to another lesson.
    // Should it not be reused at all, the loop ends after row 0 and the assertion below reports
    // it.
    for (int i = 9; i >= 0 && row->liveRadioModel() == record; --i)
        rowCell(table, i);
    ASSERT_NE(row->liveRadioModel(), record);
    // What the cell shows before the late answer. Both values must be unchanged afterwards, while
    // the booking is found on the record it was made for.
    const auto shownNow = row->liveRadioModel();
    const QString labelNow = row->statusLabel()->text();
    ASSERT_SOON(served(liveLog(), QStringLiteral("sdOrder_order.action")) > orders, kWait);
    ASSERT_SOON(record->type == QStringLiteral("ORDER"), kWait);
    EXPECT_EQ(row->liveRadioModel(), shownNow);
    EXPECT_EQ(row->statusLabel()->text(), labelNow);

    // An on-air lesson's label books nothing; its row opens the summary page.
    auto *onAir = findRow<LQClassReviewCell>(table, 10, [](LQClassReviewCell *cell) {
        return cell->statusLabel()->text() == QStringLiteral("直播中");
    });
    ASSERT_NE(onAir, nullptr);
    const int ordersBefore = served(liveLog(), QStringLiteral("sdOrder_order.action"));
    tap(onAir->statusArea());
    QTest::qWait(300);
    EXPECT_EQ(served(liveLog(), QStringLiteral("sdOrder_order.action")), ordersBefore);
    EXPECT_TRUE(onAir->headUrl().toString().startsWith(ServiceConfig::liveBase()));
}

TEST_F(LiveScreensTest, ReplayListPagesWithoutRepeatsAndARefreshOvertakesALateNextPage)
{
    auto *home = showHome();
    ASSERT_SOON(homeFilled(home) && !platform::ProgressHUD::HUDForView(home), kWait);
    // While the first page is on its way the empty list says so.
    ASSERT_TRUE(emulator().injectLive(QStringLiteral("sdLive_findByEndState.action"), QStringLiteral("delayMs"), 1500));
    auto *list = openTile<LQClassReviewViewController>(home, 1);
    ASSERT_NE(list, nullptr);
    // These checks rely on the delay injected above: without it the first page could already be
    // there and the loading text gone.
    EXPECT_TRUE(list->listIsLoading());
    EXPECT_TRUE(list->emptyView()->isVisible());
    EXPECT_EQ(list->emptyView()->promptContent(), QStringLiteral("正在加载..."));
    ASSERT_SOON(list->reviewList().size() == 10, kWait);
    EXPECT_FALSE(list->listIsLoading());
    EXPECT_FALSE(list->emptyView()->isVisible());
    EXPECT_EQ(list->emptyView()->promptContent(), QStringLiteral("暂时还没有课程回顾哦"));
    auto *table = list->tableView();

    tapLoadMore(table);
    ASSERT_SOON(list->reviewList().size() > 10, kWait);
    const int all = int(list->reviewList().size());
    QSet<QString> ids;
    for (const auto &record : list->reviewList())
        ids.insert(record->liveId);
    // A set drops duplicates, so equal sizes mean that no lesson came twice. Together with the
    // limits of more than 10 and less than 20 this shows a second page that was not full.
    EXPECT_EQ(ids.size(), all);
    EXPECT_LT(all, 20);

    // The next page is empty: no more to load, the rows stay.
    const int endRequests = served(liveLog(), QStringLiteral("sdLive_findByEndState.action"));
    tapLoadMore(table);
    ASSERT_SOON(table->refreshFooter()->state() == platform::RefreshFooter::State::NoMoreData, kWait);
    EXPECT_EQ(served(liveLog(), QStringLiteral("sdLive_findByEndState.action")), endRequests + 1);
    EXPECT_EQ(list->reviewList().size(), all);

    // A refresh back to the first page: a next page answered after it is not appended.
    table->refreshHeader()->beginRefreshing();
    ASSERT_SOON(list->reviewList().size() == 10, kWait);
    // The end of the list was reached before the refresh. The mark has to go with it, or the
    // footer would not offer the second page again.
    EXPECT_NE(table->refreshFooter()->state(), platform::RefreshFooter::State::NoMoreData);
    ASSERT_TRUE(emulator().injectLive(QStringLiteral("sdLive_findByEndState.action"), QStringLiteral("delayMs"), 2500));
    tapLoadMore(table);
    // Lets the next-page request leave first, so that the delay of 2500 falls on it. Sent in the
    // same moment, the refresh might be the one held back, and nothing would be overtaken.
    QTest::qWait(200);
    table->refreshHeader()->beginRefreshing();
    const int before = served(liveLog(), QStringLiteral("sdLive_findByEndState.action"));
    // Waits for both answers, the refresh and the late page. A late page wrongly appended would
    // make the list longer than 10.
    ASSERT_SOON(served(liveLog(), QStringLiteral("sdLive_findByEndState.action")) >= before + 2, kWait);
    QTest::qWait(300);
    EXPECT_EQ(list->reviewList().size(), 10);

    // A replay opens before its view is counted.
    const auto first = list->reviewList().first();
    tapRow(table, 0);
    auto *replay = top<LQVideoKestrelOnDemandViewController>();
    ASSERT_NE(replay, nullptr);
    ASSERT_SOON(served(liveLog(), QStringLiteral("sdLive_addByLiveCount.action")) == 1, kWait);
}

TEST_F(LiveScreensTest, MyLecturesCancelsAndBooksAndTheOtherScreensFollow)
{
    // The teacher has also looked in on a lesson still to come.
    bool viewed = false;
    // Asks the server directly, without a screen, so that lesson 45 is listed as viewed but not
    // booked. The answer is awaited before the home opens, because the flag is a local of this
    // test and the lists must already contain the lesson.
    LQHttpDownload::eduDownload(QStringLiteral("sdLive_addByLiveCount.action"), {{QStringLiteral("liveId"), QStringLiteral("45")}},
                                [&](const QByteArray &, const QJsonDocument &, const std::optional<platform::Error> &) {
                                    viewed = true;
                                });
    ASSERT_SOON(viewed, kWait);

    auto *home = showHome();
    ASSERT_SOON(homeFilled(home) && !platform::ProgressHUD::HUDForView(home), kWait);
    auto *mine = openTile<LQClassMyViewController>(home, 3);
    ASSERT_NE(mine, nullptr);
    ASSERT_SOON(mine->publicList().size() >= 3 && !mine->listIsLoading(), kWait);
    EXPECT_TRUE(mine->publicBtn()->isChecked());
    auto *table = mine->tableView();
    const int rows = int(mine->publicList().size());
    // Fewer than ten: nothing more to load.
    EXPECT_EQ(table->refreshFooter(), nullptr);
    // A pull shows "正在获取" at once and fetches the same page again.
    const int liveRequests = served(liveLog(), LQClassMyViewController::kLiveAction);
    table->refreshHeader()->beginRefreshing();
    platform::ProgressHUD *hud = nullptr;
    // The HUD is stored by the polled condition itself. The count checked right after it has not
    // grown yet: the HUD is up before the server has answered the pull.
    ASSERT_SOON((hud = platform::ProgressHUD::HUDForView(mine)) != nullptr, kWait);
    EXPECT_EQ(hud->labelText(), QStringLiteral("正在获取"));
    EXPECT_EQ(served(liveLog(), LQClassMyViewController::kLiveAction), liveRequests);
    ASSERT_SOON(served(liveLog(), LQClassMyViewController::kLiveAction) == liveRequests + 1, kWait);
    ASSERT_SOON(!platform::ProgressHUD::HUDForView(mine), kWait);
    EXPECT_EQ(mine->publicList().size(), rows);

    auto *booked = findRow<LQClassMyCell>(table, rows, [](LQClassMyCell *cell) {
        return cell->statusLabel()->text() == QStringLiteral("取消预约");
    });
    ASSERT_NE(booked, nullptr);
    EXPECT_EQ(booked->headLabel()->text(), QStringLiteral("未开始"));
    EXPECT_TRUE(booked->timeLabel()->text().startsWith(QStringLiteral("时间:")));
    // Holding the shared record keeps it readable after its row has left the list.
    const auto cancelled = booked->liveRadioModel();
    const int todayRequests = served(liveLog(), LQBabyClassViewController::kTodayAction);
    tap(booked->statusContentView());
    ASSERT_SOON(toastShows(QStringLiteral("取消预约成功")), kWait);
    EXPECT_TRUE(cancelled->type.isEmpty());
    EXPECT_FALSE(mine->publicList().contains(cancelled));
    EXPECT_EQ(table->numberOfRowsInSection(0), rows - 1);
    ASSERT_SOON(served(liveLog(), LQBabyClassViewController::kTodayAction) > todayRequests, kWait);

    // The lesson looked in on is booked from its row, which stays.
    auto *toBook = findRow<LQClassMyCell>(table, rows - 1, [](LQClassMyCell *cell) {
        return cell->statusLabel()->text() == QStringLiteral("预约");
    });
    ASSERT_NE(toBook, nullptr);
    const auto record = toBook->liveRadioModel();
    EXPECT_EQ(record->liveId, QStringLiteral("45"));
    tap(toBook->statusContentView());
    ASSERT_SOON(toastShows(QStringLiteral("预约成功")), kWait);
    EXPECT_EQ(record->type, QStringLiteral("ORDER"));
    EXPECT_EQ(toBook->statusLabel()->text(), QStringLiteral("取消预约"));
    EXPECT_TRUE(mine->publicList().contains(record));

    // The server agrees: a fresh "我的学堂" lists 45 booked and no longer the cancelled lesson.
    tap(mine->bunchBtn());
    // Checked straight after the tap: the list is emptied when the tab changes, not when the new
    // answer comes, so no row of the other tab remains in between.
    EXPECT_EQ(table->numberOfRowsInSection(0), 0);
    ASSERT_SOON(!mine->bunchList().isEmpty() && !mine->listIsLoading(), kWait);
    EXPECT_TRUE(mine->publicList().isEmpty());
    EXPECT_FALSE(mine->bunchList().first()->liveDescription.isEmpty());
    tap(mine->publicBtn());
    ASSERT_SOON(!mine->publicList().isEmpty() && mine->bunchList().isEmpty() && !mine->listIsLoading(), kWait);
    bool bookedThere = false;
    for (const auto &lesson : mine->publicList()) {
        EXPECT_NE(lesson->liveId, cancelled->liveId);
        if (lesson->liveId == record->liveId)
            bookedThere = lesson->type == QStringLiteral("ORDER");
    }
    EXPECT_TRUE(bookedThere);

    // A cancelling answered after the other tab was chosen removes nothing from what is shown.
    ASSERT_TRUE(emulator().injectLive(QStringLiteral("sdOrder_canelOrder.action"), QStringLiteral("delayMs"), 1500));
    auto *late = findRow<LQClassMyCell>(table, int(mine->publicList().size()), [](LQClassMyCell *cell) {
        return cell->statusLabel()->text() == QStringLiteral("取消预约");
    });
    ASSERT_NE(late, nullptr);
    const auto lateRecord = late->liveRadioModel();
    tap(late->statusContentView());
    // The tab is changed while the cancelling is still held back for 1500 ms, so its answer meets
    // a list that no longer has the row.
    tap(mine->bunchBtn());
    ASSERT_SOON(!mine->bunchList().isEmpty(), kWait);
    const int bunchRows = int(mine->bunchList().size());
    // The record losing its type is the sign that the late answer was handled. Only after that
    // does an unchanged row count prove anything.
    ASSERT_SOON(lateRecord->type.isEmpty(), kWait);
    EXPECT_EQ(table->numberOfRowsInSection(0), bunchRows);
    EXPECT_EQ(mine->bunchList().size(), bunchRows);
    tap(mine->publicBtn());
    ASSERT_SOON(!mine->publicList().isEmpty() && !mine->listIsLoading(), kWait);
    // Book 45 again for the refusal below.
    auto *rebook = findRow<LQClassMyCell>(table, int(mine->publicList().size()), [](LQClassMyCell *cell) {
        return cell->statusLabel()->text() == QStringLiteral("预约");
    });
    ASSERT_NE(rebook, nullptr);
    tap(rebook->statusContentView());
    ASSERT_SOON(rebook->statusLabel()->text() == QStringLiteral("取消预约"), kWait);

    // A refused cancelling says so and keeps the row.
    ASSERT_TRUE(emulator().injectLive(QStringLiteral("sdOrder_canelOrder.action"), QStringLiteral("status"), -1));
    const int now = int(mine->publicList().size());
    auto *again = findRow<LQClassMyCell>(table, now, [](LQClassMyCell *cell) {
        return cell->statusLabel()->text() == QStringLiteral("取消预约");
    });
    ASSERT_NE(again, nullptr);
    tap(again->statusContentView());
    ASSERT_SOON(toastShows(QStringLiteral("取消预约失败，请稍后重试")), kWait);
    EXPECT_EQ(mine->publicList().size(), now);
}

TEST_F(LiveScreensTest, SummaryPageShowsTheServersDetailAndOpensTheClassroomOnlyOnAir)
{
    LQEducateLiveRadioModelPtr opened;
    // Records the lesson with which the classroom would be opened and returns an empty screen. The
    // factory refers to a local of this test; TearDown removes it.
    ScreenRegistry::registerScreen(liverecords::kClassroomScreen, [&opened](const QVariantMap &arguments) {
        opened = liverecords::liveRecordArgument(arguments);
        return new platform::ViewController;
    });
    auto *home = showHome();
    ASSERT_SOON(homeFilled(home) && !platform::ProgressHUD::HUDForView(home), kWait);
    auto *table = home->tableView();
    const auto listed = home->orderList().first();
    ASSERT_EQ(listed->status, QStringLiteral("L"));
    tapRow(table, 1);
    auto *summary = top<LQLivingSummaryViewController>();
    ASSERT_NE(summary, nullptr);
    // The page starts with the list's record and replaces it when the detail arrives, so a
    // different pointer marks the arrival.
    ASSERT_SOON(summary->liveInfoModel() != listed && !platform::ProgressHUD::HUDForView(summary), kWait);
    const auto detail = summary->liveInfoModel();
    EXPECT_EQ(detail->liveId, listed->liveId);
    // The two records use their fields differently: in the list, status is the lesson's own "L";
    // in the detail it is "1", and the "L" is in state.
    EXPECT_EQ(detail->status, QStringLiteral("1"));
    EXPECT_EQ(detail->state, QStringLiteral("L"));
    EXPECT_FALSE(detail->roomId.isEmpty());
    EXPECT_EQ(summary->courseNameLabel()->text(), listed->liveName);
    EXPECT_TRUE(summary->livingStateView()->isVisible());
    EXPECT_FALSE(summary->playStateLabel()->isVisible());
    // On air the button shows the views; for a lesson not yet started, further below, it shows the
    // bookings.
    EXPECT_EQ(summary->visitorNumberButton()->text(), QStringLiteral("%1人").arg(detail->liveCount));
    EXPECT_EQ(summary->summaryLabel()->text(), detail->liveDescription);
    EXPECT_TRUE(summary->sharesLesson());
    ASSERT_SOON(!summary->livingSumaryImageView()->image().isNull(), kWait);

    // Sharing: the lesson's page on the live server, its name, its introduction cut to twenty.
    std::optional<LQLessonShareContent> shared;
    LQLessonShare::setSheet([&](const LQLessonShareContent &content, std::function<void(int, const QString &)>) {
        shared = content;
    });
    auto *shareItem = summary->thc_navigationItem()->rightBarButtonItem();
    ASSERT_NE(shareItem, nullptr);
    shareItem->trigger();
    ASSERT_SOON(shared.has_value(), kWait);
    // Removed at once, as the sheet writes to a local declared just above.
    LQLessonShare::setSheet({});
    EXPECT_EQ(shared->title, detail->liveName);
    EXPECT_EQ(shared->link.toString(),
              ServiceConfig::liveBase() + QStringLiteral("/sdLive_getShareByLiveId.action?liveId=") + detail->liveId);
    // The dots follow in any case, even when the introduction has no more than twenty characters,
    // and the link comes after them without a space.
    EXPECT_EQ(shared->text, detail->liveDescription.left(20) + QStringLiteral("...") + shared->link.toString());

    tap(summary->tableHeaderView());
    m_nav->finishTransition();
    EXPECT_EQ(opened, detail);
    // Two pops, first the classroom and then the summary page, bring back the home whose tile is
    // tapped next. Each is finished before the following one starts.
    m_nav->popViewController(false);
    m_nav->finishTransition();
    m_nav->popViewController(false);
    m_nav->finishTransition();

    // A lesson not started, that may not be shared: its bookings, no classroom, no share item.
    auto *list = openTile<LQClassPublicViewController>(home, 0);
    ASSERT_NE(list, nullptr);
    ASSERT_SOON(list->liveList().size() == 10, kWait);
    // The position is looked up by id, because the order of the list is the server's. It stays -1
    // when lesson 46 is not on the first page.
    int row = -1;
    for (int i = 0; i < list->liveList().size(); ++i)
        if (list->liveList().at(i)->liveId == QStringLiteral("46"))
            row = i;
    ASSERT_GE(row, 0);
    tapRow(list->tableView(), row);
    summary = top<LQLivingSummaryViewController>();
    ASSERT_NE(summary, nullptr);
    ASSERT_SOON(summary->liveInfoModel()->status == QStringLiteral("1"), kWait);
    EXPECT_TRUE(summary->playStateLabel()->isVisible());
    EXPECT_EQ(summary->playStateLabel()->text(), QStringLiteral("直播暂未开始"));
    EXPECT_FALSE(summary->livingStateView()->isVisible());
    EXPECT_EQ(summary->visitorNumberButton()->text(), QStringLiteral("%1人").arg(summary->liveInfoModel()->orderCount));
    EXPECT_FALSE(summary->sharesLesson());
    // Forgets the classroom opened before, so that a record found at the end could come only from
    // the tap below.
    opened.reset();
    tap(summary->tableHeaderView());
    m_nav->finishTransition();
    EXPECT_EQ(top<LQLivingSummaryViewController>(), summary);
    EXPECT_FALSE(opened);
}

TEST_F(LiveScreensTest, SummaryPageKeepsItsRecordWhenTheDetailFails)
{
    // Built from the fields a list entry has, without a state, so the page has nothing but this
    // record to show when the detail fails.
    auto listed = LQEducateLiveRadioModel::liveListWithDict(QJsonObject{
        {QStringLiteral("liveId"), QStringLiteral("44")}, {QStringLiteral("liveName"), QStringLiteral("列表里的名字")},
        {QStringLiteral("status"), QStringLiteral("N")}, {QStringLiteral("allowShare"), QStringLiteral("Y")},
        {QStringLiteral("startTime"), QStringLiteral("2026-06-01 09:30:00")},
        {QStringLiteral("endTime"), QStringLiteral("2026-06-01 10:30:00")}});
    ASSERT_TRUE(emulator().injectLive(LQLivingSummaryViewController::kDetailAction, QStringLiteral("http"), 500));
    auto *summary = new LQLivingSummaryViewController;
    summary->setLiveInfoModel(listed);
    show(summary);
    ASSERT_SOON(served(liveLog(), LQLivingSummaryViewController::kDetailAction) >= 1, kWait);
    ASSERT_SOON(!platform::ProgressHUD::HUDForView(summary), kWait);
    // The same object as before: a failed detail must not replace the record, not even with an
    // empty one.
    EXPECT_EQ(summary->liveInfoModel(), listed);
    EXPECT_EQ(summary->courseNameLabel()->text(), QStringLiteral("列表里的名字"));
    // Without a state the list's status stands in: not shown as live.
    EXPECT_FALSE(summary->livingStateView()->isVisible());
    EXPECT_EQ(summary->playStateLabel()->text(), QStringLiteral("直播暂未开始"));
    EXPECT_EQ(summary->courseTimeLabel()->text(), QStringLiteral("06月01日 09:30-10:30"));
    EXPECT_TRUE(summary->sharesLesson());
}

TEST_F(LiveScreensTest, RecommendedAndRecordedVideosOpenTheirPageAndCountAPlay)
{
    auto *home = showHome();
    ASSERT_SOON(homeFilled(home) && !platform::ProgressHUD::HUDForView(home), kWait);
    // A copy by value, so its hits stay at the old count while the home's own entry goes up by
    // one.
    const auto before = home->recommendList().first();
    auto *grid = home->collectionView();
    auto *cell = grid->cellForItemAtIndexPath(platform::IndexPath{0, 0});
    ASSERT_NE(cell, nullptr);
    tapAt(grid, cell->geometry().center());
    auto *page = top<LQVideoOnDemandViewController>();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->hidesBottomBarWhenPushed());
    ASSERT_SOON(home->recommendList().first().hits == before.hits + 1, kWait);
    m_nav->popViewController(false);
    m_nav->finishTransition();

    auto *list = openTile<LQClassBunchViewController>(home, 2);
    ASSERT_NE(list, nullptr);
    ASSERT_SOON(!list->recordList().isEmpty(), kWait);
    auto *row = qobject_cast<LQClassReviewCell *>(rowCell(list->tableView(), 0));
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->statusArea()->isVisible());
    const auto record = list->recordList().first();
    // Saved as a number because record is shared with the list: its hits change in place when the
    // play is counted.
    const qint64 hits = record->hits;
    EXPECT_EQ(row->visitCountLabel()->text(), QStringLiteral("播放次数:%1").arg(hits));
    tapRow(list->tableView(), 0);
    ASSERT_NE(top<LQVideoOnDemandViewController>(), nullptr);
    ASSERT_SOON(record->hits == hits + 1, kWait);
    m_nav->popViewController(false);
    m_nav->finishTransition();
    // The cell is fetched again after the return, as the table may have given the old one to
    // another row meanwhile.
    row = qobject_cast<LQClassReviewCell *>(rowCell(list->tableView(), 0));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->visitCountLabel()->text(), QStringLiteral("播放次数:%1").arg(hits + 1));
}

// A next page the server refuses says the server's word and ends nothing:
// the footer offers the page again and the next pull brings it.
TEST_F(LiveScreensTest, ARefusedNextPageOfALectureListSaysWhyAndPagingGoesOn)
{
    auto *home = showHome();
    ASSERT_SOON(homeFilled(home) && !platform::ProgressHUD::HUDForView(home), kWait);
    auto *list = openTile<LQClassReviewViewController>(home, 1);
    ASSERT_NE(list, nullptr);
    ASSERT_SOON(list->reviewList().size() == 10, kWait);
    auto *table = list->tableView();
    const auto action = QStringLiteral("sdLive_findByEndState.action");
    const int before = served(liveLog(), action);
    ASSERT_TRUE(emulator().injectLive(action, QStringLiteral("status"), -1));
    // The helper's own assertions would only end the helper. The wrapper makes a missing footer
    // stop the test here and not at a later, misleading wait.
    ASSERT_NO_FATAL_FAILURE(tapLoadMore(table));
    ASSERT_SOON(toastShows(OCServiceStatusCode::descriptionWithCode(-1)), kWait);
    EXPECT_EQ(served(liveLog(), action), before + 1);
    EXPECT_EQ(list->reviewList().size(), 10);
    // Idle and not NoMoreData: a refusal says nothing about the end of the list. The second tap
    // then gets the page, as the injected refusal applied to one request.
    EXPECT_EQ(table->refreshFooter()->state(), platform::RefreshFooter::State::Idle);

    ASSERT_NO_FATAL_FAILURE(tapLoadMore(table));
    ASSERT_SOON(list->reviewList().size() > 10, kWait);
}

TEST(LiveSummaryTimeTest, SameDayShowsTheEndOtherwiseOnlyTheStart)
{
    // The end is shown when both times fall on the same date. The second case lasts just an hour
    // but crosses midnight, so it shows the start alone; an empty end does the same.
    const struct { const char *start, *end, *text; } cases[] = {
        {"2026-06-01 09:30:00", "2026-06-01 10:30:00", "06月01日 09:30-10:30"},
        {"2026-06-01 23:30:00", "2026-06-02 00:30:00", "06月01日 23:30"},
        {"2026-06-01 09:30:00", "", "06月01日 09:30"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.start);
        EXPECT_EQ(LQLivingSummaryViewController::timeText(QString::fromLatin1(c.start), QString::fromLatin1(c.end)),
                  QString::fromUtf8(c.text));
    }
}
