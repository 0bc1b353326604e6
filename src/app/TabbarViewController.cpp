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

QImage barBackground()
{
    // A white bar with a half-point green line along its top. One point wide:
    // the bar stretches its background over its width.
    const qreal scale = 2;
    QImage image(QSize(1, platform::TabBar::kHeight) * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::white);
    QPainter painter(&image);
    QColor line = kTitleSelected;
    line.setAlphaF(0.66f);
    painter.fillRect(QRectF(0, 0, 1, 0.5), line);
    return image;
}

struct Tab
{
    const char *title;
    const char *image;
    const char *selectedImage;
};

// In the bar's order: the home, messages, the class, discovery, me.
constexpr Tab kTabs[] = {
    {"云苑", "云苑_icon_off", "云苑_icon_on"},
    {"私信", "私信_icon_off", "私信_icon_on"},
    {"学堂", "育儿_icon", "育儿_icon_on"},
    {"发现", "faxian-icon-off", "faxian-icon-on"},
    {"我", "我_icon_off", "我_icon_on"},
};

platform::TabBarItem *tabItem(int index)
{
    const auto &tab = kTabs[index];
    return TabbarViewController::createTabBarItem(QString::fromUtf8(tab.title), QString::fromUtf8(tab.image),
                                                  QString::fromUtf8(tab.selectedImage));
}

// A tab's root never hides the bar it belongs to.
void setTabRoot(platform::NavigationController *nav, platform::ViewController *root)
{
    root->setHidesBottomBarWhenPushed(false);
    nav->setViewControllers({root});
}

LQNavigationController *wrap(platform::ViewController *root, platform::TabBarItem *item)
{
    auto *nav = new LQNavigationController;
    if (root)
        setTabRoot(nav, root);
    nav->setTabBarItem(item);
    return nav;
}

// The root of a tab made on its first selection, by the tab's place in the bar.
platform::ViewController *makeTabRoot(int index)
{
    switch (index) {
    case 2: return ScreenRegistry::make(TabbarViewController::kBabyClassClass, {}, QStringLiteral("学堂"));
    case 3: return new LQFindViewController;
    case 4: return ScreenRegistry::make(TabbarViewController::kProfileClass, {}, QStringLiteral("我"));
    default: return nullptr;
    }
}

} // namespace

TabbarViewController::TabbarViewController(QWidget *parent)
    : TabBarController(parent)
{
}

platform::TabBarItem *TabbarViewController::createTabBarItem(const QString &title, const QString &image,
                                                               const QString &selectedImage)
{
    auto *item = platform::TabBarItem::withImagesNamed(title, image, selectedImage);
    item->setTitlePositionAdjustment(QPointF(0, -3));
    return item;
}

void TabbarViewController::viewDidLoad()
{
    TabBarController::viewDidLoad();
    setDelegate(this);

    m_schoolVC = new OrbitCampusViewController;
    auto *home = wrap(m_schoolVC, tabItem(0));
    if (auto *delegate = AppDelegate::shared())
        delegate->setSelectedNavViewController(home);

    // The messages screen is built with the home: it is also the app's
    // listener of the chat kit (the unread badge, alerts of incoming
    // messages, contact requests, a sign-in elsewhere), which must hear the
    // kit from the start. The other tabs wait for their first selection:
    // start-up builds only what the first frame shows.
    auto *messages = wrap(ScreenRegistry::make(kPrivateMessageClass, {}, QStringLiteral("私信")), tabItem(1));
    auto *classItem = tabItem(2);
    classItem->setTag(kClassItemTag);
    m_classNav = wrap(nullptr, classItem);
    auto *find = wrap(nullptr, tabItem(3));
    auto *me = wrap(nullptr, tabItem(4));

    setViewControllers({home, messages, m_classNav, find, me});
    configTabBarUI();
}

QList<platform::ImageToDraw> TabbarViewController::picturesFor(const QSize &screen)
{
    // In the order the first frame needs them: the home's pictures while its
    // screen is built, the tabs' icons when the bar first paints.
    auto images = OrbitCampusViewController::picturesFor(screen);
    for (const auto &tab : kTabs)
        images << platform::ImageToDraw{QString::fromUtf8(tab.image), {}}
               << platform::ImageToDraw{QString::fromUtf8(tab.selectedImage), {}};
    return images;
}

void TabbarViewController::configTabBarUI()
{
    QFont font;
    font.setPixelSize(10);
    tabBar()->setTitleFont(font);
    tabBar()->setTitleColors(kTitleNormal, kTitleSelected);
    tabBar()->setBackgroundImage(barBackground());
    tabBar()->setShadowImage(QImage());
}

void TabbarViewController::willShowViewController(platform::ViewController *controller)
{
    auto *nav = qobject_cast<platform::NavigationController *>(controller);
    if (!nav || !nav->viewControllers().isEmpty())
        return;
    if (auto *root = makeTabRoot(int(viewControllers().indexOf(controller))))
        setTabRoot(nav, root);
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
