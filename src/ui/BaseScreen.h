#pragma once

#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "ui/ScreenLook.h"

#include <QLabel>
#include <QPointer>
#include <QString>

#include <functional>

namespace platform {
class ProgressHUD;
} // namespace platform

// What the base view and table screens share: green bar, white title, a
// back item whose action can be replaced or followed, the text toast and
// portrait only. `BackFontSize` 0 keeps the back button's default font.
template <class Screen, class Base, int BackFontSize>
class BaseScreen : public Base
{
public:
    using Action = std::function<void(Screen *screen)>;
    using Base::Base;

    [[nodiscard]] QString titleMessage() const { return m_titleMessage; }
    void setTitleMessage(const QString &title)
    {
        m_titleMessage = title;
        this->navigationItem()->setTitleView(ScreenLook::titleLabel(title));
    }

    // A null or empty title shows "返回".
    void setLeftItemWithWithTitle(const QString &title)
    {
        QPointer<Screen> self(static_cast<Screen *>(this));
        this->navigationItem()->setLeftBarButtonItem(
            ScreenLook::backItem(title.isEmpty() ? QStringLiteral("返回") : title, BackFontSize, [self] {
                if (self)
                    self->backBtnClicked();
            }));
    }

    virtual void backBtnClicked()
    {
        auto *screen = static_cast<Screen *>(this);
        if (m_leftItemAction) {
            m_leftItemAction(screen);
            return;
        }
        if (auto *navigation = this->navigationController())
            navigation->popViewController(true);
        // The popped screen lives until control returns to the event loop.
        if (m_popDidAction)
            m_popDidAction(screen);
    }

    // Runs instead of going back.
    [[nodiscard]] const Action &leftItemAction() const { return m_leftItemAction; }
    void setLeftItemAction(Action action) { m_leftItemAction = std::move(action); }
    // Runs after the screen was popped (when leftItemAction is not set).
    [[nodiscard]] const Action &popDidAction() const { return m_popDidAction; }
    void setPopDidAction(Action action) { m_popDidAction = std::move(action); }

    platform::ProgressHUD *showMessageWithHUD(const QString &message)
    {
        return ScreenLook::showToast(this->view(), message);
    }

    [[nodiscard]] bool shouldAutorotate() const override { return false; }
    [[nodiscard]] int supportedInterfaceOrientations() const override
    {
        return platform::InterfaceOrientationMask::Portrait;
    }

protected:
    void viewDidLoad() override
    {
        Base::viewDidLoad();
        configBaseViewControllerUI();
    }

    void viewWillAppear(bool animated) override
    {
        Base::viewWillAppear(animated);
        ScreenLook::styleNavigationBar(this->navigationController());
    }

    void configBaseViewControllerUI()
    {
        ScreenLook::styleNavigationBar(this->navigationController());
    }

private:
    QString m_titleMessage;
    Action m_leftItemAction;
    Action m_popDidAction;
};
