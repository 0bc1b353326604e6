/*
 * Shows a title and one centred grey line of text, and offers a back item only where there is a
 * screen to return to.
 */
#include "ui/ComingSoonViewController.h"

#include "platform/ui/NavigationController.h"

#include <QLabel>
#include <QVBoxLayout>

const QString ComingSoonViewController::kComingSoonText = QStringLiteral("即将开放");

ComingSoonViewController::ComingSoonViewController(const QString &title, QWidget *parent)
    : CommonViewController(parent)
    , m_screenTitle(title)
{
    setHidesBottomBarWhenPushed(true);
}

void ComingSoonViewController::viewDidLoad()
{
    CommonViewController::viewDidLoad();
    setTitleMessage(m_screenTitle);
    // The root of a tab has nowhere to go back to.
    auto *nav = navigationController();
    // Only the first screen on the navigation stack counts as a tab root, and not when it is to be
    // dismissed. Without a navigation controller the back item is shown.
    const bool isTabRoot = nav && !nav->viewControllers().isEmpty() && nav->viewControllers().first() == this
        && !isDismiss();
    // This has to follow the base viewDidLoad, which takes the left item away.
    setShowLeft(!isTabRoot);
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(kComingSoonText, this);
    label->setObjectName(QStringLiteral("comingSoon"));
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color: #999999; font-size: 17px;"));
    layout->addWidget(label);
}
