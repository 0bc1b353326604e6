/*
 * Paints a screen white, styles its navigation bar at load and again at each appearance, and
 * builds its title, back item and toast through ScreenLook. The title and the back item are put on
 * the screen's own navigation item by separate calls. A tap on the back item ends in
 * backBtnClicked, which either hands over to a replacement action or pops the screen and then runs
 * a follow-up.
 */
#include "ui/BaseViewController.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "ui/ScreenLook.h"

#include <QLabel>
#include <QPointer>

BaseViewController::BaseViewController(QWidget *parent)
    : platform::ViewController(parent)
{
}

void BaseViewController::viewDidLoad()
{
    platform::ViewController::viewDidLoad();
    configBaseViewControllerUI();
}

void BaseViewController::viewWillAppear(bool animated)
{
    platform::ViewController::viewWillAppear(animated);
    ScreenLook::styleNavigationBar(navigationController());
}

void BaseViewController::configBaseViewControllerUI()
{
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    ScreenLook::styleNavigationBar(navigationController());
}

void BaseViewController::setTitleMessage(const QString &title)
{
    m_titleMessage = title;
    navigationItem()->setTitleView(ScreenLook::titleLabel(title));
}

void BaseViewController::setLeftItemWithWithTitle(const QString &title)
{
    // The item holds the action, so a weak pointer turns a tap that comes after the screen is gone
    // into nothing.
    QPointer<BaseViewController> self(this);
    navigationItem()->setLeftBarButtonItem(
        ScreenLook::backItem(title.isEmpty() ? QStringLiteral("返回") : title, 16, [self] {
            if (self)
                self->backBtnClicked();
        }));
}

void BaseViewController::backBtnClicked()
{
    if (m_leftItemAction) {
        // A replacement action takes over whole: nothing is popped and m_popDidAction does not
        // run.
        m_leftItemAction(this);
        return;
    }
    if (auto *navigation = navigationController())
        navigation->popViewController(true);
    // The popped screen lives until control returns to the event loop.
    if (m_popDidAction)
        m_popDidAction(this);
}

platform::ProgressHUD *BaseViewController::showMessageWithHUD(const QString &message)
{
    return ScreenLook::showToast(view(), message);
}
