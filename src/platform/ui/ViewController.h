#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <functional>

namespace platform {

class NavigationController;
class NavigationItem;
class TabBarController;
class TabBarItem;

enum class InterfaceOrientation {
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeLeft = 4,
    LandscapeRight = 8,
};

namespace InterfaceOrientationMask {
constexpr int Portrait = int(InterfaceOrientation::Portrait);
constexpr int Landscape = int(InterfaceOrientation::LandscapeLeft) | int(InterfaceOrientation::LandscapeRight);
constexpr int AllButUpsideDown = Portrait | Landscape;
constexpr int All = AllButUpsideDown | int(InterfaceOrientation::PortraitUpsideDown);
} // namespace InterfaceOrientationMask

// A screen. The screen is its own view: `viewDidLoad` runs once, the first
// time a container or the window needs the view; will/did appear and
// disappear are driven by the container or window that shows it, never by
// Qt's show and hide. Containers own their children; a screen popped from a
// navigation stack or dismissed after a presentation is deleted afterwards.
class ViewController : public QWidget
{
    Q_OBJECT

public:
    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };

    explicit ViewController(QWidget *parent = nullptr);
    ~ViewController() override;

    [[nodiscard]] bool isViewLoaded() const { return m_viewLoaded; }
    void loadViewIfNeeded();
    // The screen's view (the screen itself), loaded on first use.
    QWidget *view();

    [[nodiscard]] QString title() const { return m_title; }
    // Also the navigation item's title, as on the phone.
    void setTitle(const QString &title);

    [[nodiscard]] NavigationItem *navigationItem();
    [[nodiscard]] TabBarItem *tabBarItem();
    void setTabBarItem(TabBarItem *item);
    [[nodiscard]] bool hasTabBarItem() const { return m_tabBarItem != nullptr; }

    [[nodiscard]] bool hidesBottomBarWhenPushed() const { return m_hidesBottomBarWhenPushed; }
    void setHidesBottomBarWhenPushed(bool hides) { m_hidesBottomBarWhenPushed = hides; }

    [[nodiscard]] ViewController *parentViewController() const { return m_parentController; }
    [[nodiscard]] NavigationController *navigationController() const;
    [[nodiscard]] TabBarController *tabBarController() const;
    [[nodiscard]] ViewController *presentingViewController() const;
    [[nodiscard]] ViewController *presentedViewController() const { return m_presented; }

    // How a presented screen stands over the one that presents it: full
    // screen hides the presenter once it is in place; over full screen keeps
    // it on view (and appeared) behind a screen that lets it show through.
    enum class ModalPresentationStyle { FullScreen, OverFullScreen };
    void setModalPresentationStyle(ModalPresentationStyle style) { m_modalPresentationStyle = style; }
    [[nodiscard]] ModalPresentationStyle modalPresentationStyle() const { return m_modalPresentationStyle; }

    // Shows `controller` over the whole window, sliding up when animated.
    // The screen in front decides the presenting context (the outermost
    // container), as on the phone. `completion` runs once it is in place.
    void presentViewController(ViewController *controller, bool animated,
                               std::function<void()> completion = {});
    // Dismisses what this screen presented, or the presentation this screen
    // (or its container) belongs to. The dismissed screen is deleted later.
    void dismissViewController(bool animated, std::function<void()> completion = {});

    [[nodiscard]] virtual bool shouldAutorotate() const { return true; }
    [[nodiscard]] virtual int supportedInterfaceOrientations() const
    {
        return InterfaceOrientationMask::AllButUpsideDown;
    }
    [[nodiscard]] virtual InterfaceOrientation preferredInterfaceOrientationForPresentation() const
    {
        return InterfaceOrientation::Portrait;
    }

    // Height of the bars that cover this screen's view at the top (status
    // and navigation bar) and bottom (tab bar); frame-laid screens start
    // their content below topLayoutGuide().
    [[nodiscard]] int topLayoutGuide() const { return m_topGuide; }
    [[nodiscard]] int bottomLayoutGuide() const { return m_bottomGuide; }
    // The part of the view between those bars.
    [[nodiscard]] QRect contentRect() const
    {
        return QRect(0, m_topGuide, width(), std::max(0, height() - m_topGuide - m_bottomGuide));
    }

    [[nodiscard]] Appearance appearance() const { return m_appearance; }
    // For containers and the window: start and end showing or hiding this
    // screen. Repeated calls for the same direction are ignored.
    void beginAppearanceTransition(bool isAppearing, bool animated);
    void endAppearanceTransition();

    // Containers: attach or detach a child screen.
    void setParentViewController(ViewController *parent) { m_parentController = parent; }
    void setLayoutGuides(int top, int bottom);

    // The screen whose orientation rules count while this one is shown.
    [[nodiscard]] virtual ViewController *childViewControllerForOrientation() const { return nullptr; }

protected:
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool animated) {}
    virtual void viewDidAppear(bool animated) {}
    virtual void viewWillDisappear(bool animated) {}
    virtual void viewDidDisappear(bool animated) {}
    virtual void viewLayoutGuidesChanged() {}

    // Containers answer the children that appear and disappear with them.
    [[nodiscard]] virtual QList<ViewController *> childViewControllersForAppearance() const { return {}; }

private:
    ViewController *outermost();

    QString m_title;
    NavigationItem *m_navigationItem = nullptr;
    TabBarItem *m_tabBarItem = nullptr;
    QPointer<ViewController> m_parentController;
    QPointer<ViewController> m_presented;
    QPointer<ViewController> m_presenting;
    Appearance m_appearance = Appearance::Disappeared;
    bool m_appearanceAnimated = false;
    bool m_viewLoaded = false;
    ModalPresentationStyle m_modalPresentationStyle = ModalPresentationStyle::FullScreen;
    bool m_hidesBottomBarWhenPushed = false;
    int m_topGuide = 0;
    int m_bottomGuide = 0;
};

} // namespace platform
