/*
 * Shows a logo above a fixed text that carries the application's version. The distance of the logo
 * from the top is picked by screen height when the view loads, and resizeEvent then places both
 * labels from it.
 */
#include "account/LQUsViewController.h"

#include "platform/ui/ImageNamed.h"
#include "platform/ui/NavigationController.h"
#include "ui/UIScreenBounds.h"

#include <QApplication>
#include <QLabel>

LQUsViewController::LQUsViewController(QWidget *parent)
    : CommonViewController(parent)
    , m_logo(new QLabel(this))
    , m_texts(new QLabel(this))
{
    setHidesBottomBarWhenPushed(true);
    m_logo->setPixmap(QPixmap::fromImage(platform::imageNamed(QStringLiteral("about_logo"))));
    m_logo->setAlignment(Qt::AlignCenter);
    m_texts->setText(QStringLiteral("岚河云苑 教师版 %1\n\n老师发布通知、查看考勤、布置作业、\n管理相册与班级圈，随时与家长沟通。")
                         .arg(QApplication::applicationVersion()));
    m_texts->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_texts->setStyleSheet(QStringLiteral("color: #555555; font-size: 15px;"));
}

void LQUsViewController::viewDidLoad()
{
    CommonViewController::viewDidLoad();
    setTitleMessage(QStringLiteral("关于我们"));
    setShowLeft(true);
    setShowRight(false);
    // Upper bounds of the height bands: 568 gives 40, 667 gives 50, 736 gives 60, and a taller
    // screen such as 812 keeps the field's initial 70.
    const int h = UIScreenBounds::height();
    if (h <= 568.1)
        m_logoTop = 40;
    else if (h <= 667.1)
        m_logoTop = 50;
    else if (h <= 736.1)
        m_logoTop = 60;
}

void LQUsViewController::resizeEvent(QResizeEvent *event)
{
    CommonViewController::resizeEvent(event);
    // With a guide of 64 and a logo top of 50, the logo starts at 114 and ends at 214, and the
    // text starts at 234, 20 below it.
    const int top = topLayoutGuide() + m_logoTop;
    m_logo->setGeometry(0, top, width(), 100);
    m_texts->setGeometry(20, top + 120, width() - 40, 120);
}

void LQUsViewController::goBack()
{
    stopLoading();
    if (auto *navigation = navigationController())
        navigation->popToRootViewController(true);
}
