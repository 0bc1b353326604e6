/*
 * A placeholder screen: the constructor keeps the title, and viewDidLoad shows it with the left
 * button above one centred line of text.
 */
#include "app/ComingSoonViewController.h"

#include <QLabel>
#include <QVBoxLayout>

const QString ComingSoonViewController::kComingSoonText = QStringLiteral("即将开放");

ComingSoonViewController::ComingSoonViewController(const QString &title, QWidget *parent)
    : CommonViewController(parent)
    , m_screenTitle(title)
{
    // Set on construction, so it already holds when the screen is pushed.
    setHidesBottomBarWhenPushed(true);
}

void ComingSoonViewController::viewDidLoad()
{
    CommonViewController::viewDidLoad();
    setTitleMessage(m_screenTitle);
    setShowLeft(true);
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(kComingSoonText, this);
    label->setObjectName(QStringLiteral("comingSoon"));
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color: #999999; font-size: 17px;"));
    layout->addWidget(label);
}
