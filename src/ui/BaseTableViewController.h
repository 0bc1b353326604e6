#pragma once

#include "platform/ui/TableViewController.h"

#include <QString>

#include <functional>

namespace platform {
class ProgressHUD;
} // namespace platform

// The table twin of BaseViewController (compose screens, feedback, profile
// editor); its back title keeps the button's default font.
class BaseTableViewController : public platform::TableViewController
{
    Q_OBJECT

public:
    using Action = std::function<void(BaseTableViewController *screen)>;

    explicit BaseTableViewController(platform::TableView::Style style = platform::TableView::Style::Plain, QWidget *parent = nullptr);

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
