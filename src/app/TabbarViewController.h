#pragma once

#include "platform/ui/TabBarController.h"

#include <QPointer>

#include "app/OrbitCampusViewController.h"
#include "ui/LQNavigationController.h"

class LQNavigationController;
class OrbitCampusViewController;

namespace platform {
class TabBarItem;
} // namespace platform

// The signed-in app: five tabs, each an LQNavigationController. The class,
// discovery and "me" tabs build their screens on their first selection. The
// delegate's selectedNavViewController follows the tab in front.
class TabbarViewController final : public platform::TabBarController,
                                   public platform::TabBarControllerDelegate
{
    Q_OBJECT

public:
    explicit TabbarViewController(QWidget *parent = nullptr);

    [[nodiscard]] OrbitCampusViewController *schoolVC() const { return m_schoolVC; }
    [[nodiscard]] LQNavigationController *classNavigationController() const { return m_classNav; }
    [[nodiscard]] bool isSameItem() const { return m_isSameItem; }

    [[nodiscard]] static platform::TabBarItem *createTabBarItem(const QString &title, const QString &image,
                                                                 const QString &selectedImage);
    void configTabBarUI();
    // What the tabs and the home draw as they are built, for a prefetch.
    [[nodiscard]] static QList<platform::ImageToDraw> picturesFor(const QSize &screen);

    void didSelectViewController(platform::TabBarController *tabBarController,
                                 platform::ViewController *controller) override;

    static inline const QString kClassItemNotification = QStringLiteral("TaBarDidSelectClassItemNotification");
    static constexpr int kClassItemTag = 6001;
    // Tab roots of other features, by class name.
    static inline const QString kPrivateMessageClass = QStringLiteral("LQPrivateMessageViewController");
    static inline const QString kBabyClassClass = QStringLiteral("LQBabyClassViewController");
    static inline const QString kProfileClass = QStringLiteral("ProfileViewController");

protected:
    void viewDidLoad() override;
    void tabBarDidSelectItem(platform::TabBar *tabBar, platform::TabBarItem *item) override;
    void willShowViewController(platform::ViewController *controller) override;

private:
    QPointer<OrbitCampusViewController> m_schoolVC;
    QPointer<LQNavigationController> m_classNav;
    bool m_isSameItem = false;
};
