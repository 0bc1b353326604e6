#pragma once

#include "platform/ui/ViewController.h"
#include "platform/ui/WeakDelegate.h"

#include <QList>
#include <QPointer>

namespace platform {

class TabBar;
class TabBarController;
class TabBarItem;

class TabBarControllerDelegate
{
public:
    virtual ~TabBarControllerDelegate() = default;
    // Answer false to refuse a tap on the tab of `controller`.
    virtual bool shouldSelectViewController(TabBarController *tabBarController, ViewController *controller)
    {
        return true;
    }
    virtual void didSelectViewController(TabBarController *tabBarController, ViewController *controller) {}
};

// Tabs of screens under one bar of items (each screen's tabBarItem()). The
// bar hides while the selected tab shows a screen that asks for it
// (hidesBottomBarWhenPushed on a screen of its navigation stack).
class TabBarController : public ViewController
{
    Q_OBJECT

public:
    explicit TabBarController(QWidget *parent = nullptr);

    void setViewControllers(const QList<ViewController *> &controllers);
    [[nodiscard]] QList<ViewController *> viewControllers() const { return m_controllers; }

    [[nodiscard]] int selectedIndex() const { return m_selectedIndex; }
    void setSelectedIndex(int index);
    [[nodiscard]] ViewController *selectedViewController() const;
    void setSelectedViewController(ViewController *controller);

    [[nodiscard]] TabBar *tabBar() const { return m_tabBar; }
    [[nodiscard]] bool isTabBarHidden() const;

    // Non-owning; forgotten when the delegate (if a QObject) is destroyed.
    void setDelegate(TabBarControllerDelegate *delegate);
    [[nodiscard]] TabBarControllerDelegate *delegate() const;

    // What a tap on an item does: ask the delegate, select, tell.
    void tapItem(int index);

    [[nodiscard]] bool shouldAutorotate() const override;
    [[nodiscard]] int supportedInterfaceOrientations() const override;
    [[nodiscard]] ViewController *childViewControllerForOrientation() const override { return selectedViewController(); }

protected:
    // Told after a tap on an item selected its tab.
    virtual void tabBarDidSelectItem(TabBar *tabBar, TabBarItem *item) {}
    // Told before a tab comes to the front, however it was selected: a tab
    // may build its screens then, on its first selection.
    virtual void willShowViewController(ViewController *controller) {}

    [[nodiscard]] QList<ViewController *> childViewControllersForAppearance() const override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void select(int index);
    void relayout();

    TabBar *const m_tabBar;
    QList<ViewController *> m_controllers;
    WeakDelegate<TabBarControllerDelegate> m_delegate;
    int m_selectedIndex = -1;
};

} // namespace platform
