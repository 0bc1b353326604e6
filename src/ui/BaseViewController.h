#pragma once

#include "platform/ui/ViewController.h"

#include <QString>

#include <functional>

namespace platform {
class ProgressHUD;
} // namespace platform

// The base of the chat, contact, picker, web page and camera screens: green
// bar, white title, a back item whose action can be replaced or followed,
// the text toast and portrait only.
class BaseViewController : public platform::ViewController
{
    Q_OBJECT

public:
    using Action = std::function<void(BaseViewController *screen)>;

    explicit BaseViewController(QWidget *parent = nullptr);

    [[nodiscard]] QString titleMessage() const { return m_titleMessage; }
    void setTitleMessage(const QString &title);
    // A null or empty title shows "返回".
    void setLeftItemWithWithTitle(const QString &title);
    virtual void backBtnClicked();

    // Runs instead of going back.
    [[nodiscard]] const Action &leftItemAction() const { return m_leftItemAction; }
    void setLeftItemAction(Action action) { m_leftItemAction = std::move(action); }
    // Runs after the screen was popped (when leftItemAction is not set).
    [[nodiscard]] const Action &popDidAction() const { return m_popDidAction; }
    void setPopDidAction(Action action) { m_popDidAction = std::move(action); }

    platform::ProgressHUD *showMessageWithHUD(const QString &message);

    [[nodiscard]] bool shouldAutorotate() const override { return false; }
    [[nodiscard]] int supportedInterfaceOrientations() const override
    {
        return platform::InterfaceOrientationMask::Portrait;
    }

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void configBaseViewControllerUI();

private:
    QString m_titleMessage;
    Action m_leftItemAction;
    Action m_popDidAction;
};
