#pragma once

#include "platform/ui/ViewController.h"

#include <QList>

class QVariantAnimation;

namespace platform {

class NavigationBar;

// A stack of screens under one bar. Push and pop slide (about 0.3 s) when
// animated; a new push or pop first finishes a running slide. The screen on
// top decides the orientation.
class NavigationController : public ViewController
{
    Q_OBJECT

public:
    explicit NavigationController(ViewController *rootViewController = nullptr, QWidget *parent = nullptr);
    ~NavigationController() override;

    [[nodiscard]] QList<ViewController *> viewControllers() const { return m_stack; }
    void setViewControllers(const QList<ViewController *> &controllers, bool animated = false);
    [[nodiscard]] ViewController *topViewController() const;
    // The top screen, or what it presents.
    [[nodiscard]] ViewController *visibleViewController() const;

    void pushViewController(ViewController *controller, bool animated);
    // The popped screens stay alive until control returns to the event loop.
    ViewController *popViewController(bool animated);
    QList<ViewController *> popToViewController(ViewController *controller, bool animated);
    QList<ViewController *> popToRootViewController(bool animated);

    [[nodiscard]] NavigationBar *navigationBar() const { return m_bar; }
    [[nodiscard]] bool isNavigationBarHidden() const { return m_barHidden; }
    void setNavigationBarHidden(bool hidden, bool animated = false);

    [[nodiscard]] bool isTransitioning() const;
    // Ends a running slide at once (tests, and before the next change).
    void finishTransition();

    [[nodiscard]] bool shouldAutorotate() const override;
    [[nodiscard]] int supportedInterfaceOrientations() const override;
    [[nodiscard]] ViewController *childViewControllerForOrientation() const override { return topViewController(); }

signals:
    // The stack changed (at the start of the slide).
    void stackChanged();

protected:
    [[nodiscard]] QList<ViewController *> childViewControllersForAppearance() const override;
    void resizeEvent(QResizeEvent *event) override;
    void viewLayoutGuidesChanged() override;

private:
    void adopt(ViewController *controller);
    void layoutChild(ViewController *controller);
    void updateBar();
    void transition(ViewController *from, ViewController *to, bool forward, bool animated,
                    QList<ViewController *> removed);

    NavigationBar *const m_bar;
    QList<ViewController *> m_stack;
    QVariantAnimation *m_animation = nullptr;
    std::function<void()> m_finishTransition;
    bool m_barHidden = false;
};

} // namespace platform
