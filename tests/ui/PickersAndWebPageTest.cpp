/*
 * Checks two class pickers and a web page controller by pushing each onto a PhoneStack and working
 * its rows, buttons and bar items. The pickers read their classes from an archive on disk, so each
 * picker test first sets that archive with cacheClasses, then configures the picker, pushes it and
 * reads the outcome from Reports. The web tests load pages from a local server and use the page
 * title to tell which load has arrived. The share sheet is a static hook shared by all web
 * controllers, so a test that sets it clears it again.
 */
#include "WidgetFixture.h"

#include "platform/foundation/Archiver.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/WebView.h"
#include "support/LocalHttpServer.h"
#include "support/Wait.h"
#include "ui/CommonViewController.h"
#include "ui/LQSelectClassCell.h"
#include "ui/LQSelectClassViewController.h"
#include "ui/LQSelectSingleClassViewController.h"
#include "ui/THCWebViewController.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The count of 30 is a marker: the multiple choice picker reports 1 in its place, which lets a
// test tell a reported record from a cached one.
ClassModel makeClass(const QString &id, const QString &name)
{
    ClassModel record;
    record.classId = id;
    record.className = name;
    record.count = QStringLiteral("30");
    return record;
}

// The order matters, since rows and reported lists are expected to follow it.
const QList<ClassModel> kCached = {makeClass(QStringLiteral("11"), QStringLiteral("大一班")),
                                   makeClass(QStringLiteral("12"), QStringLiteral("中二班")),
                                   makeClass(QStringLiteral("13"), QStringLiteral("小三班"))};

// Deleting first means an empty list leaves no archive at all, which is the state the no-cache
// test needs. A failed ASSERT here ends only this helper, not the test that called it.
void cacheClasses(const QList<ClassModel> &classes)
{
    ClassModel::deleteSaveClass();
    if (!classes.isEmpty()) {
        ASSERT_TRUE(platform::Archiver::archiveList(classes, ClassModel::archivePath()));
    }
}

// Stands in as delegate for both pickers; the parameter lists decide which overload is called. For
// the multiple choice picker a class list and the only-self choice arrive through separate
// overloads, so a test can check that one came without the other.
struct Reports final : LQSelectClassViewControllerDelegate, SelectSingleClassViewControllerDelegate
{
    QList<QList<ClassModel>> classes;
    int onlySelf = 0;
    QList<QPair<QString, platform::IndexPath>> single;
    void selectClassViewController(LQSelectClassViewController *, const QList<ClassModel> &chosen) override
    {
        classes.append(chosen);
    }
    void selectClassViewController(LQSelectClassViewController *) override { ++onlySelf; }
    void selectClassViewController(LQSelectSingleClassViewController *, const QString &name,
                                   const platform::IndexPath &path) override
    {
        single.append({name, path});
    }
};

QStringList names(const QList<ClassModel> &records)
{
    QStringList result;
    for (const auto &record : records)
        result.append(record.className);
    return result;
}

// Works for either picker, as both offer tableView(). The result is null when there is no cell of
// this type, so callers check it before use.
template <class Picker>
LQSelectClassCell *cellAt(Picker *picker, int row)
{
    return qobject_cast<LQSelectClassCell *>(picker->tableView()->cellForRowAtIndexPath(platform::IndexPath::forRow(row, 0)));
}

template <class Picker>
void tapRow(Picker *picker, int row)
{
    auto *cell = cellAt(picker, row);
    ASSERT_NE(cell, nullptr);
    // The click is sent to the table, not to the cell, so the cell's centre is first converted to
    // the table's coordinates.
    tapAt(picker->tableView(), cell->mapTo(picker->tableView(), cell->rect().center()));
}

// One entry per class, in row order. A row without a cell counts as unticked, so the list still
// has the full length.
template <class Picker>
QList<bool> ticks(Picker *picker)
{
    QList<bool> result;
    for (int row = 0; row < picker->classArray().size(); ++row) {
        auto *cell = cellAt(picker, row);
        result.append(cell && cell->checkBoxButton()->isChecked());
    }
    return result;
}

// Fires the bar item directly, with no mouse event, so it does not depend on where the button is
// laid out.
void confirm(platform::ViewController *picker)
{
    picker->navigationItem()->rightBarButtonItem()->trigger();
}

} // namespace

TEST(LQSelectClassViewControllerTest, PreselectedTicksHeaderAndReportsInListOrder)
{
    cacheClasses(kCached);
    Reports reports;
    auto *root = new CommonViewController;
    PhoneStack stack(root);
    auto *picker = new LQSelectClassViewController;
    picker->setDelegate(&reports);
    // Given as last, then first, to show that the report follows the list and not the order of
    // selection.
    picker->setSelectedClassArray({kCached[2], kCached[0]});
    stack.push(picker);

    EXPECT_EQ(picker->headerTitleLabel()->text(), QStringLiteral("班级列表(3班)"));
    EXPECT_EQ(ticks(picker), (QList<bool>{true, false, true}));
    // Rows 0, 2, ... grey 246; rows 1, 3, ... white.
    EXPECT_EQ(cellAt(picker, 0)->backgroundColor(), QColor(246, 246, 246));
    EXPECT_EQ(cellAt(picker, 1)->backgroundColor(), QColor(Qt::white));

    // Row 0 was ticked and row 1 was not, so the two taps leave rows 1 and 2.
    tapRow(picker, 0);
    tapRow(picker, 1);
    EXPECT_EQ(ticks(picker), (QList<bool>{false, true, true}));
    confirm(picker);
    ASSERT_EQ(reports.classes.size(), 1);
    EXPECT_EQ(names(reports.classes[0]), (QStringList{QStringLiteral("中二班"), QStringLiteral("小三班")}));
    EXPECT_EQ(reports.classes[0][0].count, QStringLiteral("1"));
    // Confirming also leaves the picker; the transition is run to its end before the top of the
    // stack is read.
    stack.nav->finishTransition();
    EXPECT_EQ(stack.nav->topViewController(), root);
    // The cache itself keeps its own counts.
    EXPECT_EQ(ClassModel::restoreClass()->at(0).count, QStringLiteral("30"));
}

// Runs the footer's choices as a table. Each case opens a new picker, acts on it, confirms, and
// expects either one class list or one only-self report, never both.
TEST(LQSelectClassViewControllerTest, OnlySelfRowSelectAllAndEmptyChoice)
{
    cacheClasses(kCached);
    const struct
    {
        const char *name;
        // Opens the picker with the only-self button already ticked, as the check right after the
        // push confirms.
        bool isChoose;
        std::function<void(LQSelectClassViewController *)> act;
        QStringList classes; // reported through the class list, when onlySelf is 0
        int onlySelf;
    } cases[] = {
        {"全选 then 确定: all in cache order", false, [](LQSelectClassViewController *p) { p->selectAllButton()->click(); },
         {QStringLiteral("大一班"), QStringLiteral("中二班"), QStringLiteral("小三班")}, 0},
        {"opened chosen, 确定 at once", true, [](LQSelectClassViewController *) {}, {}, 1},
        {"仅自己可见 then a class tap leaves it", false,
         [](LQSelectClassViewController *p) {
             // The row is found by its object name. Clicking it ticks the only-self button and
             // leaves no class ticked; a later tap on a class reverses that.
             p->footView()->findChild<QPushButton *>(QStringLiteral("onlySelfRow"))->click();
             EXPECT_EQ(ticks(p), (QList<bool>{false, false, false}));
             EXPECT_TRUE(p->selectedOnlyButton()->isChecked());
             tapRow(p, 1);
             EXPECT_FALSE(p->selectedOnlyButton()->isChecked());
         },
         {QStringLiteral("中二班")}, 0},
        {"nothing ticked: an empty list, not 仅自己可见", false, [](LQSelectClassViewController *) {}, {}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // New for each case so that counts start at zero, and declared before the stack so that
        // the delegate outlives the picker's screen.
        Reports reports;
        PhoneStack stack(new CommonViewController);
        auto *picker = new LQSelectClassViewController;
        picker->setDelegate(&reports);
        picker->setIsShowFootView(true);
        picker->setIsChoose(c.isChoose);
        stack.push(picker);
        EXPECT_EQ(picker->selectedOnlyButton()->isChecked(), c.isChoose);
        // Runs after the push, because the actions click buttons and table cells that have to be
        // on screen.
        c.act(picker);
        confirm(picker);
        EXPECT_EQ(reports.onlySelf, c.onlySelf);
        if (c.onlySelf == 0) {
            // Exactly one report is expected even when nothing was ticked; the list in it is then
            // empty.
            ASSERT_EQ(reports.classes.size(), 1);
            EXPECT_EQ(names(reports.classes[0]), c.classes);
        } else {
            EXPECT_TRUE(reports.classes.isEmpty());
        }
    }
}

TEST(LQSelectClassViewControllerTest, CancelReportsNothingAndNoCacheGivesEmptyList)
{
    // Removes the archive, so the header has no number to show and the table has no rows.
    cacheClasses({});
    Reports reports;
    auto *root = new CommonViewController;
    PhoneStack stack(root);
    auto *picker = new LQSelectClassViewController;
    picker->setDelegate(&reports);
    stack.push(picker);
    EXPECT_EQ(picker->headerTitleLabel()->text(), QStringLiteral("班级列表"));
    EXPECT_EQ(picker->tableView()->numberOfRowsInSection(0), 0);
    // Going back leaves the screen as confirming does, but must not call the delegate.
    picker->backBtnClicked();
    stack.nav->finishTransition();
    EXPECT_EQ(stack.nav->topViewController(), root);
    EXPECT_TRUE(reports.classes.isEmpty());
    EXPECT_EQ(reports.onlySelf, 0);
}

// Exactly one class is ticked at a time: tapping another row moves the tick, and the report
// carries both the name and the row.
TEST(LQSelectSingleClassViewControllerTest, TickMovesAndConfirmReportsNameWithRow)
{
    cacheClasses(kCached);
    Reports reports;
    PhoneStack stack(new CommonViewController);
    auto *picker = new LQSelectSingleClassViewController;
    picker->setDelegate(&reports);
    picker->setSelectedClass(QStringLiteral("中二班"));
    picker->setSelectedIndexpath(platform::IndexPath::forRow(1, 0));
    stack.push(picker);
    EXPECT_EQ(ticks(picker), (QList<bool>{false, true, false}));
    EXPECT_EQ(picker->headerTitleLabel()->text(), QStringLiteral("班级列表(3班)"));

    tapRow(picker, 2);
    EXPECT_EQ(ticks(picker), (QList<bool>{false, false, true}));
    // A second tap on the ticked row keeps it ticked, unlike in the multiple choice picker, where
    // it would clear the row.
    tapRow(picker, 2);
    EXPECT_EQ(ticks(picker), (QList<bool>{false, false, true}));
    confirm(picker);
    ASSERT_EQ(reports.single.size(), 1);
    EXPECT_EQ(reports.single[0].first, QStringLiteral("小三班"));
    EXPECT_EQ(reports.single[0].second, platform::IndexPath::forRow(2, 0));
}

namespace {

// The titles are not ASCII, so the routes that serve these pages name utf-8 as their charset.
const QByteArray kFirst = "<html><head><title>第一页</title></head><body>1</body></html>";
const QByteArray kSecond = "<html><head><title>第二页</title></head><body>2</body></html>";

// Turns the asynchronous script call into a blocking one by running the event loop until the
// answer comes. After ten seconds without one it records a failure and returns an empty string,
// which a comparison in the caller then sees.
QString evaluate(platform::WebView *view, const QString &script)
{
    // An answer later than the wait (a busy machine) must not write into a
    // returned frame.
    struct Answer
    {
        QString value;
        bool done = false;
    };
    const auto answer = std::make_shared<Answer>();
    view->evaluateJavaScript(script, [answer](const QVariant &value) {
        answer->value = value.toString();
        answer->done = true;
    });
    if (!QTest::qWaitFor([&] { return answer->done; }, 10000))
        ADD_FAILURE() << "no answer to " << script.toStdString();
    return answer->value;
}

} // namespace

// The back button walks the web history first and leaves the page only when there is none left.
// The close item appears after the first step back, not merely because a second page was loaded.
TEST(THCWebViewControllerTest, BackStepsThroughHistoryThenCloseLeaves)
{
    LocalHttpServer server;
    server.route(QStringLiteral("/first"), "text/html; charset=utf-8", kFirst);
    server.route(QStringLiteral("/second"), "text/html; charset=utf-8", kSecond);
    ASSERT_TRUE(server.start());

    PhoneStack stack(new CommonViewController);
    auto *page = new THCWebViewController;
    page->setShowWebTitle(true);
    int dismissed = 0;
    page->setDissmissAction([&](THCWebViewController *) { ++dismissed; });
    page->setUrl(server.url(QStringLiteral("/first")).toString());
    stack.push(page);
    EXPECT_EQ(page->url(), server.url(QStringLiteral("/first")).toString());
    // The title doubles as the sign that this page, and not another one, has loaded.
    ASSERT_SOON(page->titleMessage() == QStringLiteral("第一页"), 20000);
    EXPECT_EQ(page->progressView()->height(), THCWebViewController::kProgressHeight);
    ASSERT_SOON(page->progress() == 1.0, 5000);

    // A second load stands for a followed link.
    page->setUrl(server.url(QStringLiteral("/second")));
    ASSERT_SOON(page->titleMessage() == QStringLiteral("第二页"), 20000);
    EXPECT_FALSE(page->isCloseItemShown());

    page->backBtnClicked();
    ASSERT_SOON(page->titleMessage() == QStringLiteral("第一页"), 20000);
    EXPECT_TRUE(page->isCloseItemShown());
    EXPECT_EQ(page->navigationItem()->leftBarButtonItems().size(), 3);
    // The close item is the middle one of the three items on the left.
    EXPECT_EQ(page->navigationItem()->leftBarButtonItems().at(1)->title(), THCWebViewController::kCloseTitle);
    EXPECT_EQ(dismissed, 0);

    // The title can change before the history state does. The next press leaves only if there is
    // nothing to go back to, so that is waited for.
    ASSERT_SOON(!page->webView()->canGoBack(), 5000);
    page->backBtnClicked();
    EXPECT_EQ(dismissed, 1);
}

TEST(THCWebViewControllerTest, ScannedTextIsShownAsTextAndOnlyWebAddressesLoad)
{
    LocalHttpServer server;
    server.route(QStringLiteral("/first"), "text/html; charset=utf-8", kFirst);
    ASSERT_TRUE(server.start());
    PhoneStack stack(new CommonViewController);
    auto *page = new THCWebViewController;
    stack.push(page);
    // No share item asked: only the empty placeholder on the right.
    ASSERT_NE(page->navigationItem()->rightBarButtonItem(), nullptr);
    EXPECT_EQ(page->navigationItem()->rightBarButtonItem()->customView()->size(), QSize(40, 44));

    // Connected before the load starts, so that its end cannot be missed.
    QSignalSpy finished(page->webView(), &platform::WebView::loadFinished);
    // If this were taken as markup, the script would set the title to x and vanish from the body
    // text. The two checks below rule out both.
    page->setContentString(QStringLiteral("<script>document.title='x'</script>ABC"));
    ASSERT_TRUE(finished.wait(20000));
    ASSERT_SOON(evaluate(page->webView(), QStringLiteral("document.title")) == THCWebViewController::kScanTitle, 10000);
    EXPECT_EQ(evaluate(page->webView(), QStringLiteral("document.body.innerText")),
              QStringLiteral("<script>document.title='x'</script>ABC"));

    for (const QString &refused : {QStringLiteral("file:///etc/passwd"), QStringLiteral("javascript:alert(1)"),
                                   QStringLiteral("weixin://dl/chat")}) {
        SCOPED_TRACE(refused.toStdString());
        page->setUrl(refused);
        // The view must not have moved to the refused address; comparing schemes is enough, since
        // each of these differs from the web ones.
        EXPECT_NE(page->webView()->url().scheme(), QUrl(refused).scheme());
    }
    // An ordinary address still loads after the refusals, so they leave the view usable.
    page->setUrl(server.url(QStringLiteral("/first")));
    ASSERT_SOON(evaluate(page->webView(), QStringLiteral("document.title")) == QStringLiteral("第一页"), 20000);
}

TEST(THCWebViewControllerTest, AShareTappedWhileThePageLoadsSharesThatPage)
{
    LocalHttpServer server;
    server.route(QStringLiteral("/first"), "text/html; charset=utf-8", kFirst);
    ASSERT_TRUE(server.start());
    PhoneStack stack(new CommonViewController);
    auto *page = new THCWebViewController;
    page->setShowShareItem(true);
    page->setUrl(server.url(QStringLiteral("/first")));
    stack.push(page);
    // The button itself is the bar item's custom view here, hence the cast.
    auto *share = qobject_cast<QPushButton *>(page->navigationItem()->rightBarButtonItem()->customView());
    ASSERT_NE(share, nullptr);
    std::optional<THCWebViewController::ShareRequest> asked;
    THCWebViewController::setShareSheet([&](THCWebViewController *, const THCWebViewController::ShareRequest &request) {
        asked = request;
    });
    // Pressed without waiting for the load, so the title may not be known yet; the request must
    // still carry it.
    QTest::mouseClick(share, Qt::LeftButton);
    ASSERT_SOON(asked.has_value(), 20000);
    // The hook is static and captures a local by reference, so it has to be cleared before the
    // test returns.
    THCWebViewController::setShareSheet({});
    EXPECT_EQ(asked->text, QStringLiteral("第一页"));
}

TEST(THCWebViewControllerTest, ShareTakesThePageAndOnlyATimelineShareToasts)
{
    LocalHttpServer server;
    server.route(QStringLiteral("/first"), "text/html; charset=utf-8", kFirst);
    ASSERT_TRUE(server.start());
    PhoneStack stack(new CommonViewController);
    auto *page = new THCWebViewController;
    page->setShowShareItem(true);
    page->setUrl(server.url(QStringLiteral("/first")));
    stack.push(page);
    // findChild looks at descendants and not at the object itself, so the cast below covers the
    // case where the custom view is the button.
    auto *share = page->navigationItem()->rightBarButtonItem()->customView()->findChild<QPushButton *>();
    if (!share)
        share = qobject_cast<QPushButton *>(page->navigationItem()->rightBarButtonItem()->customView());
    ASSERT_NE(share, nullptr);
    // Here the page is fully there before the share, in contrast to the test above.
    ASSERT_SOON(evaluate(page->webView(), QStringLiteral("document.title")) == QStringLiteral("第一页"), 20000);

    std::optional<THCWebViewController::ShareRequest> asked;
    THCWebViewController::setShareSheet([&](THCWebViewController *, const THCWebViewController::ShareRequest &request) {
        asked = request;
    });
    share->click();
    ASSERT_SOON(asked.has_value(), 10000);
    THCWebViewController::setShareSheet({});
    EXPECT_EQ(asked->text, QStringLiteral("第一页"));
    EXPECT_EQ(asked->link, server.url(QStringLiteral("/first")));
    // The order of the platforms counts as well as their number.
    EXPECT_EQ(asked->platforms.first(), QStringLiteral("wxsession"));
    EXPECT_EQ(asked->platforms.size(), 8);

    const struct
    {
        int code;
        const char *platform;
        bool toast;
    } cases[] = {{200, "wxtimeline", true}, {200, "qq", false}, {500, "wxtimeline", false}};
    // The toast needs both code 200 and wxtimeline; each of the last two cases breaks one of these
    // conditions.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.platform);
        // The first case leaves a toast behind. Hiding what is visible, without animation, keeps
        // it from being counted for the next case.
        for (auto *hud : platform::ProgressHUD::visibleHUDs())
            hud->hide(false);
        page->didFinishShare(c.code, QString::fromLatin1(c.platform));
        const auto huds = platform::ProgressHUD::visibleHUDs();
        // The emptiness test comes first because last() must not be called on an empty list. A HUD
        // with some other text does not count as the toast.
        EXPECT_EQ(!huds.isEmpty() && huds.last()->labelText() == THCWebViewController::kShareSuccess, c.toast);
    }
}
