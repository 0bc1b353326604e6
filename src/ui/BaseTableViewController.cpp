/*
 * Gives table screens the shared bar style, title, back item and toast. Styling is applied on load
 * and again on each appearance, and the back item leads to backBtnClicked, where the stored
 * actions decide what happens. Drawing of the bar parts and toast is left to ScreenLook.
 */
#include "ui/BaseTableViewController.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "ui/ScreenLook.h"

#include <QLabel>
#include <QPointer>

BaseTableViewController::BaseTableViewController(platform::TableView::Style style, QWidget *parent)
    : platform::TableViewController(style, parent)
{
}

void BaseTableViewController::viewDidLoad()
{
    platform::TableViewController::viewDidLoad();
    configBaseViewControllerUI();
}

void BaseTableViewController::viewWillAppear(bool animated)
{
    platform::TableViewController::viewWillAppear(animated);
    // The bar belongs to the navigation controller and is shared by its screens, so another screen
    // may have restyled it meanwhile.
    ScreenLook::styleNavigationBar(navigationController());
}

void BaseTableViewController::configBaseViewControllerUI()
{
    // Without this Qt would not fill the widget with the Window colour set below.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    ScreenLook::styleNavigationBar(navigationController());
}

void BaseTableViewController::setTitleMessage(const QString &title)
{
    m_titleMessage = title;
    navigationItem()->setTitleView(ScreenLook::titleLabel(title));
}

void BaseTableViewController::setLeftItemWithWithTitle(const QString &title)
{
    // The bar item's callback may outlive the screen; the guarded pointer then turns a tap into
    // nothing.
    QPointer<BaseTableViewController> self(this);
    navigationItem()->setLeftBarButtonItem(
        ScreenLook::backItem(title.isEmpty() ? QStringLiteral("返回") : title, 0, [self] {
            if (self)
                self->backBtnClicked();
        }));
}

void BaseTableViewController::backBtnClicked()
{
    // A set action replaces the whole default path: there is no pop, and m_popDidAction does not
    // run.
    if (m_leftItemAction) {
        m_leftItemAction(this);
        return;
    }
    if (auto *navigation = navigationController())
        navigation->popViewController(true);
    // The popped screen lives until control returns to the event loop.
    if (m_popDidAction)
        m_popDidAction(this);
}

platform::ProgressHUD *BaseTableViewController::showMessageWithHUD(const QString &message)
{
    return ScreenLook::showToast(view(), message);
}
