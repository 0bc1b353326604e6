/*
 * Feeds ScreenTour with sample screens built from two factories: a navigation stack around a table
 * of notices, and a tab bar controller holding five such stacks. Each registration pairs a name
 * with a factory and, except for the plain list, a second callback that takes the PhoneWindow and
 * puts an alert, toast, sheet or progress HUD over the screen. The factories build new controllers
 * on every call, so no state is shared between screens. Registration has to come before the tour
 * is asked for its names or run, as main does.
 */
#include "DemoScreens.h"

#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PhoneWindow.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/ScreenTour.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TableViewController.h"

#include <QLabel>

using namespace platform;

namespace {

// The parts are fractions of 1, not 0 to 255: 0.3, 0.5 and 0.17 come to roughly 77, 128 and 43.
const QColor kBarGreen = QColor::fromRgbF(0.3f, 0.5f, 0.17f);

void dressBar(NavigationBar *bar)
{
    bar->setBarTintColor(kBarGreen);
    bar->setTintColor(Qt::white);
    // A default QFont takes the application's font, so only the size is set here. Pixels, unlike
    // points, do not change with the screen's DPI.
    QFont title;
    title.setPixelSize(18);
    bar->setTitleTextAttributes(title, Qt::white);
}

// A list of notices, enough to scroll, in the app's look.
class DemoList final : public TableViewController
{
public:
    DemoList()
    {
        setTitle(QStringLiteral("班级通知"));
        navigationItem()->setRightBarButtonItem(new BarButtonItem(QStringLiteral("发布")));
        auto *back = new BarButtonItem(imageNamed(QStringLiteral("bar_back")));
        navigationItem()->setLeftBarButtonItem(back);
    }

protected:
    void viewDidLoad() override { tableView()->reloadData(); }

    int numberOfSectionsInTableView(TableView *) override { return 2; }
    // With the row heights below this makes 2 x 60 + 40 x 54 = 2280 points of rows, several times
    // the default 667 point screen, so the list scrolls.
    int numberOfRowsInSection(TableView *, int section) override { return section == 0 ? 2 : 40; }
    QString titleForHeaderInSection(TableView *, int section) override
    {
        return section == 0 ? QStringLiteral("待审批") : QStringLiteral("今天");
    }
    qreal heightForRowAtIndexPath(TableView *, const IndexPath &path) override { return path.section == 0 ? 60 : 54; }
    TableViewCell *cellForRowAtIndexPath(TableView *table, const IndexPath &path) override
    {
        // Both sections share one reuse identifier, so a cell may come back with the other
        // section's texts. Each branch below therefore sets both labels.
        auto *cell = table->dequeueReusableCell(QStringLiteral("notice"));
        if (!cell)
            cell = new TableViewCell(TableViewCell::Style::Subtitle, QStringLiteral("notice"));
        if (path.section == 0) {
            cell->textLabel()->setText(QStringLiteral("请假申请 %1").arg(path.row + 1));
            // The row supplies the last digit of the day: rows 0 and 1 give the 14th and 15th. The
            // pattern holds up to row 5 only; row 6 would append "10".
            cell->detailTextLabel()->setText(QStringLiteral("事假 · 2026-12-1%1").arg(path.row + 4));
        } else {
            cell->textLabel()->setText(QStringLiteral("通知 %1：明天上午九点家长会").arg(path.row + 1));
            // Spreads the counts over 0 to 30 yet keeps them the same on each run: row 10 gives
            // 30, row 11 gives 33 % 31 = 2.
            cell->detailTextLabel()->setText(QStringLiteral("已知晓: %1人").arg(path.row * 3 % 31));
        }
        cell->imageView()->setImage(imageNamed(QStringLiteral("teacherholderImage")));
        cell->setAccessoryType(TableViewCell::AccessoryType::DisclosureIndicator);
        return cell;
    }
};

NavigationController *demoStack()
{
    auto *nav = new NavigationController(new DemoList);
    dressBar(nav->navigationBar());
    return nav;
}

TabBarController *demoTabs()
{
    auto *tabs = new TabBarController;
    // Narrow literals holding UTF-8, hence fromUtf8 below. The order of the entries is the order
    // of the tabs.
    const struct { const char *title; const char *off; const char *on; } items[] = {
        {"云苑", "云苑_icon_off", "云苑_icon_on"},     {"私信", "私信_icon_off", "私信_icon_on"},
        {"学堂", "育儿_icon", "育儿_icon_on"},         {"发现", "faxian-icon-off", "faxian-icon-on"},
        {"我", "我_icon_off", "我_icon_on"},
    };
    QList<ViewController *> stacks;
    for (const auto &item : items) {
        auto *stack = demoStack();
        stack->setTabBarItem(new TabBarItem(QString::fromUtf8(item.title), imageNamed(QString::fromUtf8(item.off)),
                                            imageNamed(QString::fromUtf8(item.on))));
        // Adjusts the item set just above, so it has to follow setTabBarItem.
        stack->tabBarItem()->setTitlePositionAdjustment(QPointF(0, -3));
        stacks.append(stack);
    }
    // Goes by position: index 1 is the second entry of the table, so reordering the entries would
    // move the badge to another tab.
    stacks[1]->tabBarItem()->setBadgeValue(QStringLiteral("3"));
    tabs->setViewControllers(stacks);
    tabs->tabBar()->setTitleColors(QColor::fromRgbF(0.36f, 0.36f, 0.36f), QColor::fromRgbF(0.31f, 0.51f, 0.15f));
    tabs->tabBar()->setBarTintColor(Qt::white);
    return tabs;
}

} // namespace

void registerDemoScreens()
{
    ScreenTour::registerScreen(QStringLiteral("demo-list"), [] { return demoStack(); });
    ScreenTour::registerScreen(QStringLiteral("demo-alert"), [] { return demoStack(); }, [](PhoneWindow &) {
        auto *alert = new AlertView(QStringLiteral("提 示"), QStringLiteral("删除后不可恢复"), nullptr,
                                    QStringLiteral("取消删除"), {QStringLiteral("确定删除")});
        alert->show();
    });
    ScreenTour::registerScreen(QStringLiteral("demo-tabs"), [] { return demoTabs(); }, [](PhoneWindow &window) {
        // The toast is attached to the window's root controller, which is why this callback uses
        // its argument while the alert and the sheet leave theirs unnamed.
        ProgressHUD::toast(window.rootViewController(), QStringLiteral("发表成功"), {.durationMs = 5000});
    });
    ScreenTour::registerScreen(QStringLiteral("demo-sheet"), [] { return demoTabs(); }, [](PhoneWindow &) {
        auto *sheet = new ActionSheet(QStringLiteral("更换头像"), nullptr, QStringLiteral("取消"), QString(),
                                      {QStringLiteral("拍照"), QStringLiteral("从相册中选择")});
        sheet->show();
    });
    ScreenTour::registerScreen(QStringLiteral("demo-progress"), [] { return demoStack(); }, [](PhoneWindow &window) {
        // The HUD is added first and then set up through the pointer returned. Nothing here takes
        // it down again.
        auto *hud = ProgressHUD::showHUDAddedTo(window.rootViewController(), false);
        hud->setLabelText(QStringLiteral("正在获取"));
        hud->setDimBackground(true);
    });
}
