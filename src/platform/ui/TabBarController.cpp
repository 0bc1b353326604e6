/*
 * Shows one of several child screens at a time, with a bar of their items on top. Taps come in
 * through the bar's itemTapped signal and tapItem, which asks the delegate first; the setters skip
 * that question. Both paths, and the first tab of a new list, end in select, which pairs the
 * appearance calls of the old and new screen around the switch. m_selectedIndex is the shared
 * state: it decides the layout, whether the bar is hidden, and which child answers for orientation
 * and appearance.
 */
#include "platform/ui/TabBarController.h"

#include "platform/ui/ScreenFocus.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarItem.h"

namespace platform {

namespace {

// A stack without an item of its own shows its root screen's item.
TabBarItem *tabItemOf(ViewController *controller)
{
    // When the root screen has no item either, the navigation controller's own item is used after
    // all.
    if (auto *nav = qobject_cast<NavigationController *>(controller); nav && !nav->hasTabBarItem()) {
        const auto stack = nav->viewControllers();
        if (!stack.isEmpty() && stack.first()->hasTabBarItem())
            return stack.first()->tabBarItem();
    }
    return controller->tabBarItem();
}

} // namespace

TabBarController::TabBarController(QWidget *parent)
    : ViewController(parent)
    , m_tabBar(new TabBar(this))
{
    // The signal carries an item, not an index, so the tab is found by working out each
    // controller's item again with the function that filled the bar.
    connect(m_tabBar, &TabBar::itemTapped, this, [this](TabBarItem *item) {
        for (int i = 0; i < m_controllers.size(); ++i) {
            if (tabItemOf(m_controllers.at(i)) == item) {
                tapItem(i);
                return;
            }
        }
    });
}

void TabBarController::setDelegate(TabBarControllerDelegate *delegate)
{
    m_delegate.set(delegate);
}

TabBarControllerDelegate *TabBarController::delegate() const
{
    return m_delegate.get();
}

void TabBarController::setViewControllers(const QList<ViewController *> &controllers)
{
    const auto old = m_controllers;
    auto *oldSelected = selectedViewController();
    // A selected screen that is about to be dropped gets its disappearance calls while it is still
    // a child, and just when this controller is itself on screen.
    if (oldSelected && !controllers.contains(oldSelected) && appearance() == Appearance::Appeared) {
        oldSelected->beginAppearanceTransition(false, false);
        oldSelected->endAppearanceTransition();
    }
    // Controllers missing from the new list are deleted here, so a caller must not keep using one
    // it has left out.
    for (auto *controller : old) {
        if (!controllers.contains(controller)) {
            controller->setParentViewController(nullptr);
            controller->hide();
            controller->deleteLater();
        }
    }
    m_controllers.clear();
    QList<TabBarItem *> items;
    for (auto *controller : controllers) {
        if (!controller)
            continue;
        m_controllers.append(controller);
        controller->setParentViewController(this);
        controller->setParent(this);
        controller->hide();
        items.append(tabItemOf(controller));
        // A navigation stack can gain or lose a screen that hides the bar, hence the new layout on
        // each change. The unique connection keeps a controller passed in a second time from being
        // connected twice.
        if (auto *nav = qobject_cast<NavigationController *>(controller))
            connect(nav, &NavigationController::stackChanged, this, &TabBarController::relayout,
                    Qt::UniqueConnection);
    }
    m_tabBar->setItems(items);
    // With no index set, select(0) finds no previous screen and makes no disappearance calls for
    // one.
    m_selectedIndex = -1;
    if (!m_controllers.isEmpty()) {
        // A selected screen that is also in the new list stays selected at its new index. It gets
        // no appearance calls, but it must be shown again because the loop above hid it.
        const int keep = oldSelected ? int(m_controllers.indexOf(oldSelected)) : -1;
        if (keep >= 0) {
            m_selectedIndex = keep;
            m_tabBar->setSelectedItem(tabItemOf(oldSelected));
            oldSelected->show();
        } else {
            select(0);
        }
    }
    relayout();
}

ViewController *TabBarController::selectedViewController() const
{
    if (m_selectedIndex < 0 || m_selectedIndex >= m_controllers.size())
        return nullptr;
    return m_controllers.at(m_selectedIndex);
}

void TabBarController::setSelectedIndex(int index)
{
    // The range check also covers the -1 that setSelectedViewController passes for a controller
    // that is not a tab.
    if (index < 0 || index >= m_controllers.size() || index == m_selectedIndex)
        return;
    select(index);
}

void TabBarController::setSelectedViewController(ViewController *controller)
{
    setSelectedIndex(int(m_controllers.indexOf(controller)));
}

void TabBarController::select(int index)
{
    auto *from = selectedViewController();
    auto *to = m_controllers.at(index);
    // Comes before the view is loaded, so an override can still build the screen's contents. It is
    // called off screen too.
    willShowViewController(to);
    const bool onScreen = appearance() == Appearance::Appeared;
    if (onScreen)
        to->loadViewIfNeeded(); // the view loads before any appearance call
    if (onScreen && from)
        from->beginAppearanceTransition(false, false);
    if (onScreen)
        to->beginAppearanceTransition(true, false);
    // The index has to change before relayout, which looks at the selected screen to decide
    // whether the bar is hidden.
    m_selectedIndex = index;
    relayout();
    to->show();
    to->raise();
    takeFocus(to);
    // Raising the new screen has just put it above the bar, so the bar goes back on top.
    m_tabBar->raise();
    m_tabBar->setSelectedItem(tabItemOf(to));
    if (from && from != to)
        from->hide();
    if (onScreen && from)
        from->endAppearanceTransition();
    if (onScreen)
        to->endAppearanceTransition();
}

void TabBarController::tapItem(int index)
{
    if (index < 0 || index >= m_controllers.size())
        return;
    auto *controller = m_controllers.at(index);
    // The delegate and the hook may destroy this controller, so the pointer is tested after each
    // of them before a member is touched.
    QPointer<TabBarController> self(this);
    if (auto *d = delegate(); d && !d->shouldSelectViewController(this, controller))
        return;
    if (!self)
        return;
    // A tap on the current tab switches nothing, yet the hook and the delegate still hear of it.
    if (index != m_selectedIndex)
        select(index);
    tabBarDidSelectItem(m_tabBar, tabItemOf(controller));
    if (!self)
        return;
    if (auto *d = delegate())
        d->didSelectViewController(this, controller);
}

bool TabBarController::isTabBarHidden() const
{
    auto *selected = selectedViewController();
    if (auto *nav = qobject_cast<NavigationController *>(selected)) {
        const auto stack = nav->viewControllers();
        // One such screen anywhere in the stack hides the bar, even with others pushed above it.
        for (auto *controller : stack) {
            if (controller->hidesBottomBarWhenPushed())
                return true;
        }
    }
    return false;
}

void TabBarController::relayout()
{
    const bool hidden = isTabBarHidden();
    m_tabBar->setGeometry(0, height() - TabBar::kHeight, width(), TabBar::kHeight);
    m_tabBar->setVisible(!hidden);
    m_tabBar->raise();
    // Screens fill the full height and run beneath the bar; the guide tells them how much it
    // covers, 49 when shown and 0 when hidden. Hidden tabs are sized too, so they are ready when
    // selected.
    for (auto *controller : std::as_const(m_controllers)) {
        controller->setGeometry(0, 0, width(), height());
        controller->setLayoutGuides(0, hidden ? 0 : TabBar::kHeight);
    }
}

void TabBarController::resizeEvent(QResizeEvent *)
{
    relayout();
}

QList<ViewController *> TabBarController::childViewControllersForAppearance() const
{
    if (auto *selected = selectedViewController())
        return {selected};
    return {};
}

bool TabBarController::shouldAutorotate() const
{
    auto *selected = selectedViewController();
    return selected ? selected->shouldAutorotate() : ViewController::shouldAutorotate();
}

int TabBarController::supportedInterfaceOrientations() const
{
    auto *selected = selectedViewController();
    return selected ? selected->supportedInterfaceOrientations() : ViewController::supportedInterfaceOrientations();
}

} // namespace platform
