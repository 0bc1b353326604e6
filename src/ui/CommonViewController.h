#pragma once

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/ViewController.h"

#include <QColor>
#include <QPointer>
#include <QString>

#include <QLabel>

namespace platform {
class NavigationBar;
class NavigationItem;
class ProgressHUD;
} // namespace platform

// The base of most screens: green bar with a white title that can switch to
// a spinning "加载中..." state, a white back item that pops or (with
// isDismiss) dismisses, the 1.5-second toast and portrait only. Screens
// without a navigation controller can have a bar of their own.
class CommonViewController : public platform::ViewController
{
    Q_OBJECT

public:
    static const QString kLoadingText; // "     加载中..."
    static const QString kBackTitle;   // "返回"

    explicit CommonViewController(QWidget *parent = nullptr);
    ~CommonViewController() override;

    [[nodiscard]] bool showLeft() const { return m_showLeft; }
    void setShowLeft(bool show);
    void showLeftWithoutText();
    [[nodiscard]] bool showRight() const { return m_showRight; }
    void setShowRight(bool show);

    [[nodiscard]] QString titleMessage() const { return m_titleMessage; }
    void setTitleMessage(const QString &title);
    void startLoading();
    void stopLoading();
    [[nodiscard]] bool isLoading() const;
    [[nodiscard]] QLabel *titleLabel() const { return m_titleLabel; }
    [[nodiscard]] QLabel *loadingTitleLabel() const { return m_loadingTitleLabel; }
    [[nodiscard]] platform::ActivityIndicatorView *loadingActivityView() const { return m_loadingActivityView; }

    [[nodiscard]] bool isDismiss() const { return m_isDismiss; }
    void setIsDismiss(bool dismiss) { m_isDismiss = dismiss; }

    virtual void goBack();
    virtual void goNext() {}

    // The text toast; the HUD removes itself after 1.5 seconds.
    platform::ProgressHUD *showMessageWithHUD(const QString &message);
    void showNetworkStatusError();
    void showNetworkStatusError(const QString &message);

    // A form row: icon, a line-bordered text field (tag 100, found as the
    // row's child named "100") and an optional underline.
    [[nodiscard]] QWidget *getOneView(const QString &imageName, const QString &placeholder, bool line);

    // The screen's own bar, for screens shown without a navigation controller.
    [[nodiscard]] platform::NavigationBar *thc_navigationBar();
    [[nodiscard]] platform::NavigationItem *thc_navigationItem();
    [[nodiscard]] bool hasThc_navigationBar() const { return m_thcNavigationBar != nullptr; }
    void setThc_navLeftItemTitle(const QString &title);
    [[nodiscard]] QString thc_navLeftItemTitle() const { return m_thcNavLeftItemTitle; }
    void setThc_navBarColor(const QColor &color);
    [[nodiscard]] QColor thc_navBarColor() const { return m_thcNavBarColor; }
    void setThc_navTitle(const QString &title);
    [[nodiscard]] QString thc_navTitle() const { return m_thcNavTitle; }
    // Puts the own item on the own bar (for screens that made the item first).
    void pushThc_navigationItem();

    [[nodiscard]] bool shouldAutorotate() const override { return false; }
    [[nodiscard]] int supportedInterfaceOrientations() const override
    {
        return platform::InterfaceOrientationMask::Portrait;
    }

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void resizeEvent(QResizeEvent *event) override;
    virtual void configNavigationBarItem() {}

private:
    QString m_titleMessage;
    QPointer<QLabel> m_titleLabel;
    QPointer<QLabel> m_loadingTitleLabel;
    QPointer<platform::ActivityIndicatorView> m_loadingActivityView;
    platform::NavigationBar *m_thcNavigationBar = nullptr;
    platform::NavigationItem *m_thcNavigationItem = nullptr;
    QString m_thcNavLeftItemTitle;
    QString m_thcNavTitle;
    QColor m_thcNavBarColor;
    bool m_showLeft = false;
    bool m_showRight = false;
    bool m_isDismiss = false;
};
