#include "app/TabbarViewController.h"

#include "app/AppDelegate.h"
#include "app/LQFindViewController.h"
#include "app/OrbitCampusViewController.h"
#include "ui/ScreenRegistry.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarItem.h"
#include "ui/LQNavigationController.h"

#include <QPainter>

namespace {

const QColor kTitleNormal = QColor::fromRgbF(0.36f, 0.36f, 0.36f);
const QColor kTitleSelected = QColor::fromRgbF(0.31f, 0.51f, 0.15f);

QImage barBackground(int width)
{
    // A white bar with a half-point green line along its top.
    const qreal scale = 2;
    QImage image(QSize(width, platform::TabBar::kHeight) * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::white);
    QPainter painter(&image);
    QColor line = kTitleSelected;
    line.setAlphaF(0.66f);
    painter.fillRect(QRectF(0, 0, width, 0.5), line);
    return image;
}

LQNavigationController *wrap(platform::ViewController *root, platform::TabBarItem *item)
{
    // A tab's root never hides the bar it belongs to.
    root->setHidesBottomBarWhenPushed(false);
    auto *nav = new LQNavigationController(root);
    nav->setTabBarItem(item);
    return nav;
}

} // namespace

TabbarViewController::TabbarViewController(QWidget *parent)
    : TabBarController(parent)
{
}

platform::TabBarItem *TabbarViewController::createTabBarItem(const QString &title, const QString &image,
                                                               const QString &selectedImage)
{
    auto *item = new platform::TabBarItem(title, platform::imageNamed(image), platform::imageNamed(selectedImage));
    item->setTitlePositionAdjustment(QPointF(0, -3));
    return item;
}

void TabbarViewController::viewDidLoad()
{
    TabBarController::viewDidLoad();
    setDelegate(this);

    m_schoolVC = new OrbitCampusViewController;
    auto *home = wrap(m_schoolVC, createTabBarItem(QStringLiteral("云苑"), QStringLiteral("云苑_icon_off"),
                                                  QStringLiteral("云苑_icon_on")));
    if (auto *delegate = AppDelegate::shared())
        delegate->setSelectedNavViewController(home);

    auto *messages = wrap(ScreenRegistry::make(kPrivateMessageClass, {}, QStringLiteral("私信")),
                          createTabBarItem(QStringLiteral("私信"), QStringLiteral("私信_icon_off"),
                                           QStringLiteral("私信_icon_on")));
    auto *classItem = createTabBarItem(QStringLiteral("学堂"), QStringLiteral("育儿_icon"), QStringLiteral("育儿_icon_on"));
    classItem->setTag(kClassItemTag);
    m_classNav = wrap(ScreenRegistry::make(kBabyClassClass, {}, QStringLiteral("学堂")), classItem);
    auto *find = wrap(new LQFindViewController, createTabBarItem(QStringLiteral("发现"), QStringLiteral("faxian-icon-off"),
                                                                 QStringLiteral("faxian-icon-on")));
    auto *me = wrap(ScreenRegistry::make(kProfileClass, {}, QStringLiteral("我")),
                    createTabBarItem(QStringLiteral("我"), QStringLiteral("我_icon_off"), QStringLiteral("我_icon_on")));

    setViewControllers({home, messages, m_classNav, find, me});
    configTabBarUI();
}

void TabbarViewController::configTabBarUI()
{
    QFont font;
    font.setPixelSize(10);
    tabBar()->setTitleFont(font);
    tabBar()->setTitleColors(kTitleNormal, kTitleSelected);
    tabBar()->setBackgroundImage(barBackground(qMax(width(), 375)));
    tabBar()->setShadowImage(QImage());
}

void TabbarViewController::didSelectViewController(platform::TabBarController *, platform::ViewController *controller)
{
    if (auto *delegate = AppDelegate::shared())
        delegate->setSelectedNavViewController(qobject_cast<platform::NavigationController *>(controller));
}

void TabbarViewController::tabBarDidSelectItem(platform::TabBar *, platform::TabBarItem *item)
{
    if (item->tag() == kClassItemTag && m_isSameItem) {
        m_isSameItem = false;
        platform::NotificationCenter::defaultCenter().post(kClassItemNotification);
    } else if (item->tag() != kClassItemTag) {
        m_isSameItem = true;
    }
}
